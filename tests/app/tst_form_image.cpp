#include "app/FormImage.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>

using namespace orvex;

namespace {

// One colour throughout, so a pixel can be checked at any point even after the picture has been
// scaled.
QImage filled(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Looks the label up by its object name and gives null if there is none, which framesTheImage
// checks before use.
QLabel* image1(FormImage& form)
{
    return form.findChild<QLabel*>(QStringLiteral("Image1"));
}

} // namespace

// The picture window: an injector photo in a 1-point frame, scaled to fit between the box a
// small one is enlarged to and the screen.
class FormImageTest : public QObject
{
    Q_OBJECT

private slots:
    void framesTheImage_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("shown"); // empty: scaled down to the screen
        // Smaller than the tab's thumbnail (140 x 120): scaled up, its proportions kept.
        QTest::newRow("64 x 48: scaled up") << QSize(64, 48) << QSize(640, 480);
        QTest::newRow("a small wide one") << QSize(30, 20) << QSize(639, 426);
        QTest::newRow("a small tall one") << QSize(40, 100) << QSize(192, 480);
        QTest::newRow("as large as the box: as it is") << QSize(640, 300) << QSize(640, 300);
        QTest::newRow("larger than the screen: scaled to fit") << QSize(4000, 3000) << QSize();
        QTest::newRow("a tall one") << QSize(300, 6000) << QSize();
    }

    void framesTheImage()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, shown);
        FormImage form;
        QCOMPARE(form.objectName(), QStringLiteral("FormImage"));
        QVERIFY(!form.isVisible());

        form.showPicture(filled(picture.width(), picture.height(), qRgb(200, 10, 10)),
            QStringLiteral("Bosch 0 280 150 945"));
        QVERIFY(form.isVisible());
        QVERIFY(form.isWindow());
        QCOMPARE(form.windowModality(), Qt::NonModal);
        QCOMPARE(form.windowTitle(), QStringLiteral("Bosch 0 280 150 945"));
        QLabel* label = image1(form);
        QVERIFY(label);
        const QSize size = label->pixmap().size();
        QCOMPARE(form.size(), size + QSize(2, 2));
        if (shown.isValid()) {
            QCOMPARE(size, shown);
        } else {
            // Scaled down, its proportions kept.
            QVERIFY(size.width() < picture.width());
            QVERIFY(qAbs(double(size.width()) / size.height()
                        - double(picture.width()) / picture.height())
                < 0.02);
        }
        QCOMPARE(QRect(label->mapTo(&form, QPoint()), label->size()), QRect(QPoint(1, 1), size));
        QCOMPARE(label->pixmap().size(), size);
        // Never larger than the screen.
        QVERIFY(
            QGuiApplication::primaryScreen()->availableGeometry().contains(form.frameGeometry()));
        // Centred on the desktop.
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        QCOMPARE(form.frameGeometry().center(), centre);
        // The frame shows the window's background, the image its pixels.
        const QImage shot = form.grab().toImage();
        QCOMPARE(shot.pixelColor(1, 1), QColor(200, 10, 10));
        QCOMPARE(shot.pixelColor(size.width(), size.height()), QColor(200, 10, 10));
        QVERIFY(shot.pixelColor(0, 0) != QColor(200, 10, 10));
    }

    void escapeClosesOnRelease()
    {
        FormImage form;
        form.showPicture(filled(40, 30, qRgb(0, 0, 255)), QStringLiteral("Форсунка"));
        QTest::keyPress(&form, Qt::Key_Escape);
        // The press alone must leave the window open; the release closes it.
        QVERIFY(form.isVisible());
        QTest::keyRelease(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
    }

    void otherKeysKeepItOpen()
    {
        FormImage form;
        form.showPicture(filled(40, 30, qRgb(0, 0, 255)), QStringLiteral("Форсунка"));
        QTest::keyClick(&form, Qt::Key_Return);
        QTest::keyClick(&form, Qt::Key_Space);
        QVERIFY(form.isVisible());
    }

    void doubleClickOnTheImageCloses()
    {
        FormImage form;
        form.showPicture(filled(40, 30, qRgb(0, 0, 255)), QStringLiteral("Форсунка"));
        // A single click comes first, to show that it takes the double click to close the window.
        QTest::mouseClick(image1(form), Qt::LeftButton);
        QVERIFY(form.isVisible());
        QTest::mouseDClick(image1(form), Qt::LeftButton);
        QVERIFY(!form.isVisible());
    }

    void secondPictureUpdatesTheOpenWindow()
    {
        FormImage form;
        form.showPicture(filled(40, 30, qRgb(0, 0, 255)), QStringLiteral("Первая"));
        form.move(form.pos() + QPoint(17, 9)); // the operator moved it
        const QPoint placed = form.pos();
        QLabel* label = image1(form);

        form.showPicture(filled(700, 500, qRgb(0, 255, 0)), QStringLiteral("Вторая"));
        QVERIFY(form.isVisible());
        QCOMPARE(form.pos(), placed);
        QCOMPARE(form.windowTitle(), QStringLiteral("Вторая"));
        QCOMPARE(form.size(), QSize(702, 502));
        QCOMPARE(form.findChildren<QLabel*>().size(), 1);
        QCOMPARE(image1(form), label);
        QCOMPARE(QRect(label->mapTo(&form, QPoint()), label->size()), QRect(1, 1, 700, 500));
        QCOMPARE(form.grab().toImage().pixelColor(350, 250), QColor(0, 255, 0));
    }

    // On request the photo is shown at its own size, scrolled within a window that still fits.
    void naturalSizeOnRequest()
    {
        FormImage form;
        form.showPicture(filled(2000, 1500, qRgb(0, 0, 255)), QStringLiteral("Крупная"));
        QVERIFY(!form.naturalSize());
        form.naturalSizeAction()->trigger();
        QVERIFY(form.naturalSize());
        // The pixmap keeps all its pixels while the window stays within the screen, so the label
        // is larger than what is visible of it.
        QCOMPARE(image1(form)->pixmap().size(), QSize(2000, 1500));
        QVERIFY(
            QGuiApplication::primaryScreen()->availableGeometry().contains(form.frameGeometry()));
        // The action is attached to the picture label itself, so it can be reached from there.
        QVERIFY(image1(form)->actions().contains(form.naturalSizeAction()));
        // The next photo starts fitted again.
        form.showPicture(filled(2000, 1500, qRgb(0, 0, 255)), QStringLiteral("Крупная"));
        QVERIFY(!form.naturalSize());
        // Relies on a screen that cannot take 2000 by 1500; on a larger one the fitted picture
        // would keep its full width.
        QVERIFY(image1(form)->pixmap().width() < 2000);
    }
};

QTEST_MAIN(FormImageTest)
#include "tst_form_image.moc"

/*
 * Checks where a rectangle from the design ends up once its parent has grown. The data-driven test
 * sends each row straight to the free calculating function and compares the returned rectangle.
 * The other test registers real widgets with AnchoredPlaces, sets a growth and reads their
 * geometry back, which covers places remembered between calls and replaced halfway.
 */
#include "widgets/Anchors.h"

#include <QTest>
#include <QWidget>

using namespace orvex;

// QTest keeps column values in QVariant, so a type of the program's own must be declared before
// addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(Follow)

class AnchorsTest : public QObject
{
    Q_OBJECT

private slots:
    void followGrowth_data()
    {
        QTest::addColumn<QRect>("design");
        QTest::addColumn<Follow>("follow");
        QTest::addColumn<QSize>("growth");
        QTest::addColumn<QRect>("expected");
        const QRect r(10, 20, 100, 50);
        QTest::newRow("no growth, stretching")
            << r << Follow {Stretch, Stretch} << QSize(0, 0) << r;
        QTest::newRow("stays") << r << Follow {Stay, Stay} << QSize(300, 200) << r;
        QTest::newRow("stretches")
            << r << Follow {Stretch, Stretch} << QSize(300, 200) << QRect(10, 20, 400, 250);
        QTest::newRow("moves with the bottom right")
            << r << Follow {Move, Move} << QSize(300, 200) << QRect(310, 220, 100, 50);
        // Only the right edge gains 300, so the width goes from 100 to 400; top and bottom both
        // gain 200, so the height stays 50.
        QTest::newRow("widens at the bottom")
            << r << Follow {Stretch, Move} << QSize(300, 200) << QRect(10, 220, 400, 50);
        QTest::newRow("each axis on its own")
            << r << Follow {Move, Stretch} << QSize(300, 0) << QRect(310, 20, 100, 50);
        // 0.6 of 218 is 130.8: both edges that share 0.6 move by 131, so neighbours stay joined.
        QTest::newRow("the upper 60 %") << QRect(0, 0, 780, 321) << Follow {Stay, {0, 0.6}}
                                        << QSize(0, 218) << QRect(0, 0, 780, 452);
        QTest::newRow("below the upper 60 %") << QRect(0, 323, 95, 118) << Follow {Stay, {0.6, 0.6}}
                                              << QSize(0, 218) << QRect(0, 454, 95, 118);
        // The top gains 131 and the bottom the full 218, so the height becomes 165 + 218 - 131 =
        // 252.
        QTest::newRow("the lower 40 %") << QRect(320, 322, 455, 165) << Follow {Stretch, {0.6, 1}}
                                        << QSize(485, 218) << QRect(320, 453, 940, 252);
        // Smaller than the design shows the design: nothing shrinks below the size it was made.
        QTest::newRow("negative growth") << r << Follow {Stretch, Move} << QSize(-5, -30) << r;
    }
    void followGrowth()
    {
        QFETCH(QRect, design);
        QFETCH(Follow, follow);
        QFETCH(QSize, growth);
        QFETCH(QRect, expected);
        // The qualification is needed: inside the class the plain name finds this slot and not the
        // free function.
        QCOMPARE(orvex::followGrowth(design, follow, growth), expected);
    }

    // A control given a new design place (the bar's button per tab) stands there at the growth
    // already reached, and later growth keeps moving it.
    void newDesignAtTheCurrentGrowth()
    {
        QWidget parent;
        auto* button = new QWidget(&parent);
        auto* grid = new QWidget(&parent);
        button->setGeometry(600, 2, 99, 18);
        grid->setGeometry(0, 30, 775, 377);
        AnchoredPlaces places;
        places.add(button, {Move, Stay});
        places.add(grid, {Stretch, Stretch});
        places.setGrowth({100, 40});
        QCOMPARE(button->geometry(), QRect(700, 2, 99, 18));
        QCOMPARE(grid->geometry(), QRect(0, 30, 875, 417));
        // The new place is in design coordinates, so x 580 appears at 580 + 100 = 680 at once,
        // while design() still answers 580.
        places.setDesign(button, {580, 2, 119, 18});
        QCOMPARE(button->geometry(), QRect(680, 2, 119, 18));
        QCOMPARE(places.design(button), QRect(580, 2, 119, 18));
        places.setGrowth({0, 0});
        QCOMPARE(button->geometry(), QRect(580, 2, 119, 18));
        QCOMPARE(grid->geometry(), QRect(0, 30, 775, 377));
        // A widget that was not added has a null rectangle as its design.
        QCOMPARE(places.design(&parent), QRect());
    }
};

QTEST_MAIN(AnchorsTest)
#include "tst_anchors.moc"

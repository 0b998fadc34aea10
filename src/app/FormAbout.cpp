/*
 * Shows a modeless box with a stand's HID identity, the program's version and the open base.
 * AboutProgramClick is the way in: it refills the list from informationLines, using the
 * versionText and baseText held by the object, then shows, places or raises the box. Mouse input
 * on the list and on the address labels arrives through eventFilter, which passes it to the click
 * methods. Addresses go out through the replaceable openUrl. Closing merely hides the box, so its
 * list and position are still there at the next call.
 */
#include "app/FormAbout.h"

#include "device/Protocol.h"
#include "widgets/InterfaceFont.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScreen>

#ifndef ORVEX_VERSION_TEXT
#error "ORVEX_VERSION_TEXT comes from the top-level CMakeLists.txt"
#endif

namespace orvex {

namespace {

QString hex4(quint16 value)
{
    // Padded to four digits with zeros, then put in upper case: 0x1a2 gives "01A2".
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

// Input and output lengths are shown without the report ID byte; a device without reports of
// that kind shows 0 rather than a negative count.
QString lengthText(int length, int less)
{
    // The marker for an unknown length is tested before the subtraction, which would turn it into
    // an ordinary number.
    if (length == HidIdentity::UnknownLength)
        return QString::fromUtf8(FormAbout::UnknownLength);
    // With less = 1 a length of 65 shows "64 Bytes", while a length of 0 gives -1 and is raised to
    // 0.
    return QString::number(std::max(length - less, 0)) + QStringLiteral(" Bytes");
}

// The label only looks like a link. It holds the bare address, which Label1Click and Label2Click
// read back from it, and its clicks are caught by FormAbout::eventFilter.
QLabel* linkLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

FormAbout::FormAbout(QWidget* parent)
    : QDialog(parent)
    , versionText(programVersionText())
    , openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("О программе"));
    // Fixed size: a close button only.
    setWindowFlags(
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(interfaceFont());
    // The client area inside the 278 × 292 outer size.
    setFixedSize(270, 265);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(0, 0, 270, 193);
    // One row per line, the separator too: its two line feeds would make it three rows high and
    // push the last line out of sight.
    ListBox1->setUniformItemSizes(true);
    // Anywhere in the list, below the last line too.
    ListBox1->viewport()->installEventFilter(this);

    Label3 = new QLabel(QStringLiteral("Сайт"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->move(72, 208);
    Label2 = linkLabel(QString::fromLatin1(WebAddress), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(112, 208);
    Label4 = new QLabel(QStringLiteral("E-mail"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->move(72, 232);
    Label1 = linkLabel(QString::fromLatin1(MailAddress), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(112, 232);
    // No layout manages these labels, so each is sized to its text here; for the two links that is
    // also the area that reacts to a click.
    for (QLabel* l : {Label1, Label2, Label3, Label4})
        l->adjustSize();
    Label1->installEventFilter(this);
    Label2->installEventFilter(this);
}

QString FormAbout::programVersionText()
{
    return QStringLiteral(ORVEX_VERSION_TEXT);
}

QStringList FormAbout::informationLines(
    const HidIdentity* stand, const QString& versionText, const QString& base)
{
    QStringList lines;
    if (stand) {
        // The + binds tighter than <<, so each caption and its value are joined into one list
        // entry.
        lines << QStringLiteral("Vendor : ") + stand->manufacturer
              << QStringLiteral("Product Name : ") + stand->product
              << QStringLiteral("Serial : ") + stand->serialNumber
              << QStringLiteral("Vendor ID : ") + hex4(stand->vendorId)
              << QStringLiteral("Product ID : ") + hex4(stand->productId)
              << QStringLiteral("Version Number : ") + hex4(stand->releaseNumber)
              << QStringLiteral("Input Report Byte : ") + lengthText(stand->inputReportLength, 1)
              << QStringLiteral("Output Report Byte : ") + lengthText(stand->outputReportLength, 1)
              << QStringLiteral("FeatureReport : ") + lengthText(stand->featureReportLength, 0);
    }
    // The base line below is left out as well when there is no version text.
    if (versionText.isEmpty())
        return lines;
    // mid(4) cuts the "ver " prefix: "ver 1.2" is listed as "1.2". A text of four characters or
    // fewer leaves the caption with nothing after it.
    lines << QStringLiteral("\n\n") << QStringLiteral("Версия программы ") + versionText.mid(4)
          << QStringLiteral("Версия модуля \"Orvex\" ..")
          << QStringLiteral("Код совместимости аппаратуры ")
            + QString::number(protocol::RequiredFirmwareMinor);
    if (!base.isEmpty())
        lines << QStringLiteral("База: ") + base;
    return lines;
}

void FormAbout::AboutProgramClick(const HidIdentity* stand)
{
    // clear() deletes the old items; each new item joins the list through its constructor's parent
    // argument and is then owned by it.
    ListBox1->clear();
    for (const QString& line : informationLines(stand, versionText, baseText)) {
        auto* item = new QListWidgetItem(line, ListBox1);
        // A row too low for the separator's line feeds shows an ellipsis: it is a blank row.
        if (line.trimmed().isEmpty())
            item->setForeground(Qt::transparent);
    }
    // Tested after the refill, so the list is up to date even when the box is not brought up.
    if (versionText.isEmpty())
        return;
    if (!isVisible()) {
        show();
        // Centring is done on the first showing alone; later the box comes back where the operator
        // left it.
        if (!m_placed) {
            // Placed once shown, when the frame around it is known.
            if (const QScreen* s = screen()) {
                QRect frame = frameGeometry();
                frame.moveCenter(s->availableGeometry().center());
                move(frame.topLeft());
            }
            m_placed = true;
        }
    }
    raise();
    activateWindow();
}

void FormAbout::ListBox1DblClick()
{
    close();
}

void FormAbout::Label1Click()
{
    // The label holds a bare mail address, so the scheme is added here.
    openUrl(QUrl(QStringLiteral("mailto:") + Label1->text()));
}

void FormAbout::Label2Click()
{
    // The label's text is used as it stands, so it must remain a complete URL with its scheme.
    openUrl(QUrl(Label2->text()));
}

void FormAbout::keyPressEvent(QKeyEvent* event)
{
    // QDialog would close on the press.
    if (event->key() == Qt::Key_Escape) {
        // Consumed without closing; the matching release in keyReleaseEvent closes the box.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FormAbout::keyReleaseEvent(QKeyEvent* event)
{
    // A held key can deliver auto-repeat releases; those are passed over and the final release
    // closes the box.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        close();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

bool FormAbout::eventFilter(QObject* watched, QEvent* event)
{
    // An item view receives its mouse events on the viewport, so that is the object watched.
    // Returning true keeps the list from handling the double click as well.
    if (watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        ListBox1DblClick();
        return true;
    }
    // The event type is tested before the cast, which is valid for mouse events alone. Releases of
    // other buttons fall through to QDialog.
    if ((watched == Label1 || watched == Label2) && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        watched == Label1 ? Label1Click() : Label2Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace orvex

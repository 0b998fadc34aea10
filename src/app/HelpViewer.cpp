/*
 * Shows one topic of a local HTML help file in a window that is reused for each request, and tells
 * the operator when the file cannot be opened.
 */
#include "app/HelpViewer.h"

#include "widgets/OperatorDialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace orvex {

namespace {
constexpr int HelpContextCommand = 15;
}

HelpViewer::HelpViewer(const QString& helpPath, OperatorDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_helpPath(helpPath)
    , m_dialogs(dialogs)
    , m_browser(new QTextBrowser(this))
{
    setWindowTitle(QStringLiteral("Справка — OrvexTerminal"));
    resize(620, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    m_browser->setOpenExternalLinks(false);
}

bool HelpViewer::ApplicationHelp(int command, int data)
{
    if (command != HelpContextCommand)
        return false;
    if (!QFileInfo::exists(m_helpPath)) {
        m_dialogs.message(QStringLiteral("Справка"),
            QStringLiteral("Файл помощи не найден: %1").arg(m_helpPath), false);
        return false;
    }
    // Opened only to test that it can be read, since setSource() returns nothing that would report
    // a failure; the browser loads the file itself.
    QFile f(m_helpPath);
    if (!f.open(QIODevice::ReadOnly)) {
        m_dialogs.message(QStringLiteral("Справка"),
            QStringLiteral("Невозможно открыть файл помощи (HHCTRL.OCX)"), false);
        return false;
    }
    f.close();
    QUrl url = QUrl::fromLocalFile(m_helpPath);
    // The topic number becomes an anchor name: data 15 gives "topic15".
    url.setFragment(QStringLiteral("topic%1").arg(data));
    m_browser->setSource(url);
    m_browser->scrollToAnchor(url.fragment());
    // Reached only after both file checks, so a failed request leaves the earlier topic number and
    // page.
    m_topic = data;
    show();
    raise();
    return true;
}

} // namespace orvex

#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace orvex {

class OperatorDialogs;

// Our help: one HTML file at `HelpPath` with a section per topic number, opened by number.
class HelpViewer : public QWidget
{
    Q_OBJECT
public:
    HelpViewer(const QString& helpPath, OperatorDialogs& dialogs, QWidget* parent = nullptr);

    // Handles a help request: command 15 opens the topic `data`. Answers whether it was handled;
    // a help file that is missing or unreadable is reported to the operator.
    bool ApplicationHelp(int command, int data);

    const QString& helpPath() const { return m_helpPath; }
    QTextBrowser* browser() const { return m_browser; }
    int shownTopic() const { return m_topic; }

private:
    QString m_helpPath;
    OperatorDialogs& m_dialogs;
    QTextBrowser* m_browser;
    int m_topic = 0;
};

} // namespace orvex

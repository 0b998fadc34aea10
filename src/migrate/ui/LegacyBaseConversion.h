#pragma once

#include "migrate/ui/LegacyConversionRun.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace orvex {

class OperatorDialogs;
class Tables;

// An earlier version's base: the question at start-up when the base folder holds its tables,
// and the settings-menu command «Перенос базы прежней версии...» for one in another folder (a
// copy brought on a stick), converted into this installation's base only while that is empty.
class LegacyBaseConversion : public QObject
{
    Q_OBJECT
public:
    // What the window does around a conversion: `close` stores what was typed and closes every
    // table before their files are replaced; `open` opens them again afterwards.
    struct BaseSteps
    {
        std::function<void()> close;
        std::function<void()> open;
    };
    LegacyBaseConversion(QWidget* window, Tables& tables, OperatorDialogs& dialogs, BaseSteps steps,
        LegacyConversionRun::Convert convert = {});

    // Before the tables open at start-up. True when the base folder holds an earlier version's
    // tables: the question is put, the tables stay closed, and `open` runs after a
    // conversion; No leaves the terminal without a base and says how to convert later.
    bool offerAtStartup();
    // The menu command: the operator picks the folder of the earlier base (refused at once on a
    // server base, nothing changed).
    void MigrateBaseClick();
    // The command's work once a folder is picked.
    void convertFrom(const QString& folder);

    // The conversion in progress, or nullptr.
    LegacyConversionRun* run() const { return m_run; }

    static QString startupQuestion(const LegacySurvey& survey);
    static QString withoutBaseNotice();

signals:
    // A conversion ended, after the tables were opened again when it had closed them.
    void conversionFinished(const orvex::MigrationReport& report);

private:
    void start(const QString& source, bool closeTables);
    void finish(const MigrationReport& report, bool reopen, bool inPlace);
    // A base on a server takes no conversion: the earlier version's folder is converted as a
    // folder and then copied there. True, with the way said, when the base is one.
    bool refusedOnServer();
    // Whether this installation's open base holds any record; why not, in the operator's words.
    QString whyBaseNotEmpty() const;

    QWidget* m_window;
    Tables& m_tables;
    OperatorDialogs& m_dialogs;
    BaseSteps m_steps;
    LegacyConversionRun::Convert m_convert;
    QPointer<LegacyConversionRun> m_run;
};

} // namespace orvex

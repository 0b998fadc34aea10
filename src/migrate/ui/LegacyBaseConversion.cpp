/*
 * Leads the operator through converting an earlier version's base, either offered at start-up or
 * chosen from the menu. Both ways survey the folder, ask, and meet in start(), which launches a
 * LegacyConversionRun; its finished signal leads to finish(), which opens the tables where that is
 * right, reports the outcome and emits conversionFinished. Answers arrive through callbacks, so
 * the object may be gone or a run already started by then, and the conditions are checked again.
 * Tables closed for a run are opened again according to the flags passed from start() to finish().
 */
#include "migrate/ui/LegacyBaseConversion.h"

#include "base/BaseCapabilities.h"
#include "base/Tables.h"
#include "migrate/LegacyReport.h"
#include "widgets/OperatorDialogs.h"
#include "widgets/OrvexApplication.h"

#include <QDir>
#include <QFileInfo>

namespace orvex {

namespace {

// "1 клиент", "3 клиента", "5 клиентов".
QString counted(int n, const char* one, const char* few, const char* many)
{
    // The teens are tested first because they break the rule of the last digit: 21 takes the form
    // for one, but 11 and 112 take the form for many.
    const int tens = n % 100;
    const int units = n % 10;
    const char* word = (tens >= 11 && tens <= 14) ? many
        : units == 1                              ? one
        : (units >= 2 && units <= 4)              ? few
                                                  : many;
    return QString::number(n) + u' ' + QString::fromUtf8(word);
}

// Used for the question before the conversion and for the message after it, so the operator can
// compare the two counts.
QString contents(const LegacySurvey& survey)
{
    return counted(survey.clients, "клиент", "клиента", "клиентов") + QStringLiteral(", ")
        + counted(survey.etalons, "эталон", "эталона", "эталонов");
}

QString sameFolder(const QString& path)
{
    // The canonical path resolves links and "..", so two spellings of one folder compare equal. It
    // is empty for a folder that does not exist, and two such folders would then look the same;
    // the absolute path prevents that.
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

// Keeps the final message to a readable size: with 13 findings, ten are listed and the last line
// says "… и еще 3".
constexpr int FindingsShown = 10;

} // namespace

// The window is the parent and so owns this object. The tables and dialogs are held by reference
// and must outlive it.
LegacyBaseConversion::LegacyBaseConversion(QWidget* window, Tables& tables,
    OperatorDialogs& dialogs, BaseSteps steps, LegacyConversionRun::Convert convert)
    : QObject(window)
    , m_window(window)
    , m_tables(tables)
    , m_dialogs(dialogs)
    , m_steps(std::move(steps))
    , m_convert(std::move(convert))
{
}

// convertFrom() asks this too when the folder chosen is the base folder itself, since the
// originals are then kept in the same way.
QString LegacyBaseConversion::startupQuestion(const LegacySurvey& survey)
{
    return QStringLiteral("В папке base найдена база прежней версии программы (%1). Перенести "
                          "её? Исходные файлы будут сохранены в base/legacy-…")
        .arg(contents(survey));
}

QString LegacyBaseConversion::withoutBaseNotice()
{
    return QStringLiteral(
        "В папке base лежит база прежней версии программы; она не перенесена, и программа "
        "работает без базы: стенд виден, клиенты и эталоны недоступны.\n\nПеренести её можно "
        "позже: меню настроек, «Перенос базы прежней версии...» (папка base), или программой "
        "orvex-migrate-base в папке, где лежит base. Исходные файлы при этом сохраняются.");
}

// True means that the question was put, not that anything was converted; the outcome comes later
// through conversionFinished, or not at all if the operator declines.
bool LegacyBaseConversion::offerAtStartup()
{
    const LegacySurvey survey = surveyLegacyBase(m_tables.baseLocation());
    if (!survey.any())
        return false;
    // A QPointer becomes null when its object is destroyed, so an answer that comes too late does
    // nothing.
    QPointer<LegacyBaseConversion> self = this;
    m_dialogs.ask(
        m_window, startupQuestion(survey),
        [self] {
            // With false no tables are closed here, and finish() opens them only if the conversion
            // succeeds.
            if (self)
                self->start(self->m_tables.baseLocation(), false);
        },
        [self] {
            if (self)
                self->m_dialogs.showError(withoutBaseNotice());
        });
    return true;
}

// Shows the warning itself, so a caller that gets true has only to return.
bool LegacyBaseConversion::refusedOnServer()
{
    if (m_tables.capabilities().hasTableFolder())
        return false;
    m_dialogs.warn(LegacyReport::serverBase(m_tables.baseLocation()));
    return true;
}

void LegacyBaseConversion::MigrateBaseClick()
{
    // Before a folder is picked: on a server base there is nothing to pick it for.
    if (m_run || refusedOnServer())
        return;
    // The folder arrives in a callback, and convertFrom() checks it and the current state from the
    // beginning.
    m_dialogs.chooseFolder(m_window, QStringLiteral("Папка базы прежней версии"),
        QDir::currentPath(), [self = QPointer<LegacyBaseConversion>(this)](const QString& folder) {
            if (self)
                self->convertFrom(folder);
        });
}

// Empty means that the base can take the old records; otherwise the text goes into the warning, as
// in "клиентов: 12, форсунок: 3". The settings are not counted, because a new base already starts
// with a row there.
QString LegacyBaseConversion::whyBaseNotEmpty() const
{
    QStringList held;
    const std::pair<const Table*, const char*> tables[] = {{&m_tables.TableKl, "клиентов"},
        {&m_tables.TableEt, "эталонов"}, {&m_tables.TableCar, "автомобилей"},
        {&m_tables.TableInj, "форсунок"}, {&m_tables.TableComment, "комментариев"}};
    for (auto [table, what] : tables)
        if (table->isActive() && table->recordCount() > 0)
            held << QStringLiteral("%1: %2").arg(QString::fromUtf8(what)).arg(table->recordCount());
    return held.join(QStringLiteral(", "));
}

void LegacyBaseConversion::convertFrom(const QString& folder)
{
    // Checked once more, as the state may have changed while the folder was being chosen.
    if (m_run || refusedOnServer())
        return;
    const QString shown = QDir::toNativeSeparators(QDir(folder).absolutePath());
    const LegacySurvey survey = surveyLegacyBase(folder);
    if (!survey.any()) {
        m_dialogs.warn(
            QStringLiteral("В папке %1 нет таблиц прежней версии программы.").arg(shown));
        return;
    }
    // In place, the old tables are themselves the content of the base, so the test for an empty
    // base applies only to another folder. Without it, records already entered could be mixed up
    // with the old ones or lost.
    const bool inPlace = sameFolder(folder) == sameFolder(m_tables.baseLocation());
    if (!inPlace) {
        if (const QString held = whyBaseNotEmpty(); !held.isEmpty()) {
            m_dialogs.warn(
                QStringLiteral("Базу прежней версии можно перенести только в пустую "
                               "базу, а в базе этой установки уже есть записи (%1).\n"
                               "Папка базы: %2")
                    .arg(held,
                        QDir::toNativeSeparators(QDir(m_tables.baseLocation()).absolutePath())));
            return;
        }
    }
    const QString question = inPlace
        ? startupQuestion(survey)
        : QStringLiteral("Перенести базу прежней версии из папки %1 (%2) в базу этой "
                         "установки? Файлы в папке %1 не изменятся; их копия будет сохранена в "
                         "base/legacy-…")
              .arg(shown, contents(survey));
    QPointer<LegacyBaseConversion> self = this;
    // A second question may have been answered first, so a run that already exists stops this one.
    m_dialogs.ask(m_window, question, [self, folder] {
        if (self && !self->m_run)
            self->start(folder, true);
    });
}

// Expects the operator's consent and no other run. closeTables comes back to finish() as reopen,
// so what is closed here can be opened there.
void LegacyBaseConversion::start(const QString& source, bool closeTables)
{
    // Settled before the conversion changes the folder and then captured by value, so finish()
    // judges by the state at the start.
    const bool inPlace = sameFolder(source) == sameFolder(m_tables.baseLocation());
    // The converted tables take the place of these files: nothing may hold them meanwhile.
    if (closeTables)
        m_steps.close();
    MigrationOptions options;
    options.sourceDir = source;
    options.targetDir = m_tables.baseLocation();
    // m_convert is passed on without a move, so another conversion can be started later with the
    // same function.
    m_run = new LegacyConversionRun(m_window, options, m_convert);
    // With this object as the context, the connection ends when it is destroyed, so finish() is
    // not called on a dead object.
    connect(m_run, &LegacyConversionRun::finished, this,
        [this, closeTables, inPlace](const MigrationReport& report) {
            OrvexApplication::guard([&] { finish(report, closeTables, inPlace); });
        });
}

// The tables are opened first, then the message is shown and the signal emitted, so listeners hear
// of the outcome after the attempt to open.
void LegacyBaseConversion::finish(const MigrationReport& report, bool reopen, bool inPlace)
{
    using Outcome = MigrationReport::Outcome;
    const bool converted
        = report.outcome == Outcome::Done || report.outcome == Outcome::DoneWithFindings;
    // A base left as it was opens again as it was, unless it is still the earlier version's.
    if (converted || (reopen && !inPlace))
        OrvexApplication::guard([this] { m_steps.open(); });
    // Added to the failure messages only, to explain why the program goes on without a base and
    // how to try again.
    const QString later = inPlace ? QStringLiteral("\n\n") + withoutBaseNotice() : QString();
    if (converted) {
        // contents() reads only the two counts, so the first member of the survey built here can
        // stay empty.
        QString text = QStringLiteral("База прежней версии перенесена: %1.\nИсходные файлы "
                                      "сохранены в папке %2")
                           .arg(contents({{}, report.clients, report.etalons}),
                               QDir::toNativeSeparators(report.legacyFolder));
        if (!report.findings.isEmpty()) {
            text += QStringLiteral("\n\nЗамечания (%1), подробно в migration.txt той же папки:\n")
                        .arg(report.findings.size());
            text += report.findings.mid(0, FindingsShown).join(u'\n');
            if (report.findings.size() > FindingsShown)
                text += QStringLiteral("\n… и еще %1").arg(report.findings.size() - FindingsShown);
        }
        m_dialogs.inform(text);
    } else if (report.outcome == Outcome::Cancelled) {
        // A cancelled run is a warning because the operator chose it; a refusal is shown as an
        // error with its reasons.
        m_dialogs.warn(QStringLiteral("Перенос базы отменен: ни одна папка не изменена.") + later);
    } else {
        m_dialogs.showError(
            QStringLiteral("База прежней версии не перенесена:\n%1").arg(report.refusal) + later);
    }
    // Emitted for each outcome, cancelled and refused ones included, so a listener has to look at
    // the report.
    emit conversionFinished(report);
}

} // namespace orvex

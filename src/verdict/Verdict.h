#pragma once

#include "verdict/Grade.h"
#include "verdict/VerdictInput.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace orvex {

// The figures the verdict judges, one mark each on the terminal's pages.
enum class Figure { Resistance, Response, Opening, Depth, Flow, Cleaning, Eye };

// One figure's judgement of one injector: its grade and, when it is not «норма», the reasons
// in plain words with the numbers («подаёт на 12 % меньше остальных»). Two notes may stand
// beside «норма»: «неуверенно: …» on the opening, «восстановлена (…)» on the cleaning.
struct FigureVerdict
{
    Grade grade = Grade::NotChecked;
    QStringList reasons;
    // A short mark for a bar chart: «обрыв», «КЗ» (resistance), «не движется» (opening), «−12 %»
    // (flow off its reference), the cleaning effect's text, «нет данных» for a figure not
    // judged; empty: the grade.
    QString mark;
};

// How cleaning changed an injector's flow.
enum class CleaningEffect {
    None, // no before and after figures
    Restored, // «восстановлена»
    Improved, // «улучшилась, но вне нормы»
    Unchanged, // «без изменений»
    Worse, // «ухудшилась — перепроверить»
};
QString cleaningEffectText(CleaningEffect effect);

// Figure::Cleaning is «замена»-free: «ухудшилась — перепроверить» is «внимание»,
// «восстановлена» «норма»; «улучшилась, но вне нормы» and «без изменений» leave the grade to the
// flow (the figure stays NotChecked with the effect as its mark).
struct InjectorVerdict
{
    Grade grade = Grade::NotChecked; // the worst of its figures
    std::array<FigureVerdict, 7> figures; // by Figure
    CleaningEffect cleaning = CleaningEffect::None;
    std::optional<double> openingMs; // by the second detector, for the tables
    bool openingUnsure = false; // «неуверенно»: the two detectors differ
    QStringList reasons() const; // every figure's reasons, in Figure order
    const FigureVerdict& figure(Figure f) const { return figures[std::size_t(f)]; }
};

struct RecordVerdict
{
    std::array<InjectorVerdict, VerdictInjectors> injectors;
    QStringList notes; // about the whole set: «эталон не выбран», «эталон другого типа»
    std::optional<double> spreadBefore; // % (max − min) ÷ median of the «до» row
    std::optional<double> spreadAfter; // of the «после» row
    int count(Grade grade) const;
};

// The verdict of one record: a pure function of its figures, its etalon and the norms, so the
// terminal, the client tab, the report, the CSV and the command line never disagree.
RecordVerdict judgeRecord(const VerdictInput& input);

// Whether an etalon is of another type or injector than the client's (either unknown or empty
// counts as the same): then it is not compared, and the verdict notes «эталон другого типа».
bool etalonOfAnotherType(const QString& injector, InjectorType type, const EtalonFigures& etalon);

// «2 из 6 требуют внимания» for the client tab; «Итог: 4 форсунки исправны, 1 требует
// внимания, 1 рекомендуется заменить» for the report (only positions with figures count).
QString verdictSummary(const RecordVerdict& verdict);
QString verdictTotal(const RecordVerdict& verdict);

// The flow rule alone, for the flow grid's red marks: each typed flow's grade against the
// median of its row (nullopt where nothing is typed); below three flows nothing is marked.
std::array<Grade, VerdictInjectors> flowRowGrades(
    const std::array<std::optional<int>, VerdictInjectors>& row, const Norms& norms);

} // namespace orvex

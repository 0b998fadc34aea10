#pragma once

#include "verdict/Grade.h"
#include "verdict/Verdict.h"
#include "verdict/VerdictInput.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvex {

// What the record says beside its figures, for the conclusion's head.
struct ConclusionFacts
{
    QDateTime visit; // Date
    QString mileage; // Odometr, as typed
    QString plate; // NrAvto
    QString car;
    QString injector;
    QString flowUnit; // the settings' FlowUnit; empty: «мл»
    QStringList station; // Privat, the workshop's details
};

// One injector's line of the verdict table, as the page shows it and as the CSV writes it.
struct ConclusionRow
{
    int injector = 0; // 1 ... 6
    Grade grade = Grade::NotChecked;
    std::optional<double> rx; // Ω
    std::optional<double> minPulse; // ms, the Tx bar (the response curve's last pulse time)
    std::optional<double> opening; // ms, by the second detector
    bool openingUnsure = false;
    std::optional<int> flowBefore;
    std::optional<int> flowAfter;
    CleaningEffect cleaning = CleaningEffect::None;
    QStringList reasons;

    // The page's cells.
    QString resistanceText() const; // «12,50» or «—»
    QString timingText() const; // «открытие 1,23» / «мин. импульс 0,95» / «—»
    QString flowText(const QString& unit) const; // «95 → 118 мл» (the effect is a reason)
    QString reasonText() const; // the reasons joined with «; »
};

// The «Заключение» page without a screen: every text and row of it, composed from a record's
// verdict, its figures and what the record says, so the page, the CSV and orvex-report
// --verdict show the same table.
class ConclusionContent
{
public:
    static QString title() { return QStringLiteral("Заключение"); }
    // The page's column heads.
    static const QStringList& columns();
    // The CSV's and orvex-report's head line, and the line of one row (numbers as the curves'
    // export writes them, the resistance in single precision as the first page's bars show
    // it, reasons joined with «; » and quoted).
    static QString csvHeader();
    QStringList csvLines() const; // one per row, without the header

    // Nothing to conclude (no verdict was asked for): the report has its first page only.
    ConclusionContent() = default;
    static ConclusionContent compose(
        const ConclusionFacts& facts, const VerdictInput& input, const RecordVerdict& verdict);

    bool isComposed() const { return m_composed; }
    const QStringList& station() const { return m_station; }
    // Visit date and mileage, car, injectors and their type, the etalon used.
    const QStringList& head() const { return m_head; }
    // «Итог: 4 форсунки исправны, 1 требует внимания, 1 рекомендуется заменить».
    const QString& total() const { return m_total; }
    // The positions with any figure, in order.
    const std::vector<ConclusionRow>& rows() const { return m_rows; }
    const QString& flowUnit() const { return m_unit; }
    // «Разброс подачи: до очистки 14 %, после — 3 % (норма — не более 5 %)»; empty without
    // flows.
    const QString& spread() const { return m_spread; }
    // Which positions the operator judged by eye (tightness, spray).
    const QString& eyeNote() const { return m_eye; }
    // The verdict's notes on the whole set, but for «эталон не выбран» and «эталон другого типа»,
    // which the head's etalon line says.
    const QStringList& notes() const { return m_notes; }
    // The thresholds used, «label: value — source», for the injector type.
    const QStringList& norms() const { return m_norms; }
    bool anyReplace() const;

    // Numbers for the owner: a decimal comma, `decimals` places.
    static QString decimal(double v, int decimals);

private:
    bool m_composed = false;
    QStringList m_station, m_head, m_notes, m_norms;
    QString m_total, m_unit, m_spread, m_eye;
    std::vector<ConclusionRow> m_rows;
};

} // namespace orvex

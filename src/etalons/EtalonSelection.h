#pragma once

#include "measure/EtalonCurveSource.h"
#include "measure/Series.h"
#include "verdict/VerdictInput.h"

#include <QObject>
#include <QString>

#include <optional>

namespace orvex {

class Table;

// Which of an etalon's two curves is shown, and what the current etalon shows of itself: its
// label, resistance, TmGB and the curve of that kind. One value that the etalon tab, the terminal
// and the report all read; the etalon tab's buttons only send it the kind.
class EtalonSelection : public QObject, public EtalonCurveSource
{
    Q_OBJECT
public:
    explicit EtalonSelection(Table& etalons, QObject* parent = nullptr);

    EtalonKind kind() const override { return m_kind; }
    // Shows the kind's curve of the current etalon. A table error goes to the table session's
    // error sink, never thrown: the terminal's step and the report go on without the curve.
    void selectKind(EtalonKind kind) override;
    const Series& FastLineSeriesEtalon() const override { return m_curve; }
    QString etalonName() const override { return m_name; }

    // Whether the table stands on an etalon (a stored one, or a new one being inserted).
    bool onEtalon() const;
    double resistance() const { return m_rx; }
    // What the live verdict compares with: the current etalon's Nr, name, type, resistance,
    // both curves and nominal flow, as read by the last reload(); none off an etalon.
    const std::optional<EtalonFigures>& figures() const { return m_figures; }
    // The etalon's own overrides of the norms (its NormsOwn memo), read with the figures.
    const QString& normsOwn() const { return m_normsOwn; }
    double tmgb() const { return m_tmgb; }
    // Why the curve is missing although stored (a damaged field); empty otherwise.
    const QString& curveError() const { return m_curveError; }
    void setCurveColour(ColourNumber colour);

    // From the end of start-up on, reload() reads the table: before it, the table's position is
    // not yet the stored one.
    void setStarted() { m_started = true; }
    bool started() const { return m_started; }
    // Reads the current etalon anew. May throw the table layer's errors.
    void reload();

signals:
    void kindChanged(orvex::EtalonKind kind);
    // The label, the figures, the curve or its colour changed.
    void changed();

private:
    void loadCurve();
    void loadFigures();

    Table& m_etalons;
    EtalonKind m_kind = EtalonKind::Tx;
    Series m_curve {Series::Kind::Line, QStringLiteral("Etalon")};
    QString m_name;
    double m_rx = 0;
    std::optional<EtalonFigures> m_figures;
    QString m_normsOwn;
    double m_tmgb = 0;
    QString m_curveError;
    bool m_started = false;
};

} // namespace orvex

#pragma once

#include "measure/EtalonCurveSource.h"

namespace orvex {

// Stands in while there is no etalon table: no curve, no name, but the kind is remembered so the
// terminal's page switches behave as with a real one.
class EmptyEtalonCurveSource : public EtalonCurveSource
{
public:
    EtalonKind kind() const override { return m_kind; }
    void selectKind(EtalonKind kind) override { m_kind = kind; }
    const Series& FastLineSeriesEtalon() const override { return m_curve; }
    QString etalonName() const override { return {}; }

private:
    EtalonKind m_kind = EtalonKind::Tx;
    Series m_curve {Series::Kind::Line, QStringLiteral("Etalon")};
};

} // namespace orvex

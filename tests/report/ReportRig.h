/*
 * Sets up what a report test needs: a base with one posted client record, the station's details, a
 * flow grid filled from that record and a fake etalon source. ReportRig's constructor writes the
 * record and then fills the grid; tab() puts a new report and its tab on top of these shared
 * objects. judged() gives the latest report a verdict input built from the same constants, so
 * tab() has to be called first.
 */
#pragma once

#include "ScriptedDialogs.h"
#include "StoreFixture.h"
#include "clients/FlowGrid.h"
#include "measure/EtalonCurveSource.h"
#include "records/CurveBlobs.h"
#include "report/ui/ReportTab.h"
#include "store/Field.h"
#include "verdict/VerdictInput.h"

#include <memory>

// An etalon source with one known curve per kind, counting the kind switches.
class FakeEtalon : public orvex::EtalonCurveSource
{
public:
    FakeEtalon()
    {
        m_tx.setColour(orvex::colourNumber(0, 0, 0));
        // Five points rising from 1 to 5, against four falling from 2 to 1.25 for the other kind,
        // so the two curves cannot be taken for each other.
        for (int i = 0; i < 5; ++i)
            m_tx.add(0.1 * i, 1.0 + i);
        m_gb.setColour(orvex::colourNumber(0, 0, 0));
        for (int i = 0; i < 4; ++i)
            m_gb.add(0.5 * i, 2.0 - 0.25 * i);
    }
    orvex::EtalonKind kind() const override { return m_kind; }
    void selectKind(orvex::EtalonKind kind) override
    {
        m_kind = kind;
        // Counts each call, including one that selects the kind already set.
        ++selects;
    }
    const orvex::Series& FastLineSeriesEtalon() const override
    {
        return m_kind == orvex::EtalonKind::Tx ? m_tx : m_gb;
    }
    QString etalonName() const override { return QStringLiteral("Эталон: Bosch"); }
    // Gives either curve without switching the kind or adding to selects, so a test can compare
    // without disturbing what it measures.
    const orvex::Series& curve(orvex::EtalonKind k) const
    {
        return k == orvex::EtalonKind::Tx ? m_tx : m_gb;
    }

    int selects = 0;

private:
    orvex::EtalonKind m_kind = orvex::EtalonKind::Tx;
    orvex::Series m_tx, m_gb;
};

// A base with one known client record, its flow grid and the station's details.
struct ReportRig
{
    // What the tabs say and ask (declared first: it outlives them).
    orvex::test::ScriptedDialogs dialogs;
    // Must stay above the tables: members are initialised in the order declared, and f opens them.
    StoreFixture f;
    std::unique_ptr<orvex::Table> clients = f.open(QStringLiteral("ot_klient.DB"));
    std::unique_ptr<orvex::Table> settings = f.open(QStringLiteral("ot_orvex.DB"));
    orvex::FlowGrid flow;
    orvex::ClientFind find {*clients};
    FakeEtalon etalon;
    // One report per tab made, each as fresh as the tab.
    std::vector<std::unique_ptr<orvex::ClientReport>> reports;

    // Static, so that the lambda in judged() can read these arrays without capturing the rig.
    static constexpr double rx[] = {12.5, 12.6, 12.4, 12.7, 12.5, 12.3};
    static constexpr int before[] = {100, 120, 80, 100, 100, 100};
    static constexpr int after[] = {100, 100, 100, 100, 100, 100};

    static QString privat()
    {
        return QStringLiteral("ООО \"Форсаж-Сервис\"\nг. Самара, ул. Заводская, 12\n"
                              "тел. +7 846 555-12-34");
    }

    ReportRig()
    {
        settings->Edit();
        settings->FieldByName(QStringLiteral("Privat")).setAsString(privat());
        settings->Post();
        clients->Insert();
        set("NrAvto", QStringLiteral("A123BC"));
        set("Car", QStringLiteral("Lada Vesta"));
        set("Injector", QStringLiteral("Bosch 0280158"));
        set("Comment", QStringLiteral("Чистка ультразвуком\nЗаменить фильтр топлива"));
        clients->FieldByName(QStringLiteral("DateGraf"))
            .setAsDateTime(QDateTime(QDate(2026, 12, 15), QTime(14, 30, 5)));
        clients->FieldByName(QStringLiteral("TmGB")).setAsFloat(2.5);
        for (int k = 1; k <= 6; ++k) {
            clients->FieldByName(QStringLiteral("Rx%1").arg(k)).setAsFloat(rx[k - 1]);
            clients->FieldByName(QStringLiteral("PhA_%1").arg(k)).setAsInteger(before[k - 1]);
            clients->FieldByName(QStringLiteral("PhB_%1").arg(k)).setAsInteger(after[k - 1]);
            for (const char* mode : {"Tx", "Gb", "Cl"})
                orvex::CurveBlobs::write(*clients,
                    QStringLiteral("Data%1%2").arg(QLatin1String(mode)).arg(k), curve(k, mode));
        }
        clients->Post();
        // Comes after the flows are written. A test that changes the record or moves the cursor
        // has to fill the grid again itself.
        flow.fillFrom(*clients);
    }

    void set(const char* field, const QString& text)
    {
        clients->FieldByName(QLatin1String(field)).setAsString(text);
    }

    // A distinct curve per injector and mode, so a mix-up shows.
    static orvex::Series curve(int k, const char* mode)
    {
        // The first letter sets the x step, and an "l" as the second lifts the curve by 10. For k
        // = 2 and i = 3, "Gb" gives (0.06, 2.3) and "Cl" gives (3, 12.3).
        const double scale = mode[0] == 'T' ? 0.01 : mode[0] == 'G' ? 0.02 : 1.0;
        orvex::Series s;
        for (int i = 0; i < 50; ++i)
            s.add(i * scale, k + 0.1 * i + (mode[1] == 'l' ? 10 : 0));
        return s;
    }

    // The record's figures as the verdict takes them (what the base's record holds, etalon and
    // norms aside): the last report made is judged on them from its next build on.
    void judged()
    {
        // Needs at least one report, as back() on an empty vector is undefined. The input is built
        // anew each time the source is called.
        reports.back()->setVerdictSource([] {
            orvex::VerdictInput in;
            in.injector = QStringLiteral("Bosch 0280158");
            in.type = orvex::InjectorType::Petrol;
            in.norms = orvex::Norms::defaults(in.type);
            for (int k = 1; k <= 6; ++k) {
                orvex::InjectorFigures& f = in.injectors[std::size_t(k - 1)];
                f.rx = rx[k - 1];
                f.flowBefore = before[k - 1];
                f.flowAfter = after[k - 1];
                // Named so that the series lives through the whole loop over its points.
                const orvex::Series tx = curve(k, "Tx");
                for (const orvex::SeriesPoint& p : tx.points()) {
                    f.tx.x.push_back(p.x);
                    f.tx.y.push_back(p.y);
                }
            }
            return in;
        });
    }

    std::unique_ptr<orvex::ReportTab> tab()
    {
        // The rig keeps the report because the tab is given only a reference to it; the caller
        // owns the tab and must drop it before the rig.
        reports.push_back(
            std::make_unique<orvex::ClientReport>(*clients, *settings, flow, find, etalon));
        return std::make_unique<orvex::ReportTab>(*reports.back(), dialogs);
    }
};

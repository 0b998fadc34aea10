#pragma once

#include "report/ReportContent.h"

#include <QObject>

#include <functional>

namespace orvex {

class ClientFind;
class EtalonCurveSource;
class FlowGrid;
class Table;

// The client report as the program keeps it: the graph choice, whether the previous visit is
// compared, and the content built from the current records in one step, so the page never
// shows two records. The tab shows it, orvex-report writes it; neither holds its state.
class ClientReport : public QObject
{
    Q_OBJECT

public:
    // `find`: the search over `clients`; the comparison reads the previous visit through it,
    // so the keys it holds serve both.
    ClientReport(Table& clients, Table& settings, const FlowGrid& flow, const ClientFind& find,
        EtalonCurveSource& etalon, QObject* parent = nullptr);

    // The whole page from the current records (texts, bars and the curves of the graph choice).
    // A bad flow cell leaves its bar out with a note. A TableError empties the content (nothing
    // of the build before survives), marks it unbuilt until the next build, and is rethrown.
    void build();
    // Whether the content is a whole build (false after a build that threw).
    bool isBuilt() const { return m_built; }
    const ReportContent& content() const { return m_content; }
    // The settings' colours changed: the content as built takes them.
    void recolour();

    // The graph choice (0..2); any other index changes nothing and answers false.
    bool setGraphChoice(int choice);
    int graphChoice() const { return m_choice; }
    void setComparePrevious(bool on) { m_compare = on; }
    // What the record is judged on (its figures, its etalon, the norms of its type), asked at
    // every build; with it the report has its second page, «Заключение». It may throw
    // TableError like the rest of the build.
    using VerdictSource = std::function<VerdictInput()>;
    void setVerdictSource(VerdictSource source) { m_verdict = std::move(source); }
    bool comparePrevious() const { return m_compare; }

signals:
    // The content was built, emptied or recoloured.
    void changed();
    // The client record or the settings row moved or was read again: a page on screen follows.
    void recordsMoved();

private:
    Table& m_clients;
    Table& m_settings;
    const FlowGrid& m_flow;
    const ClientFind& m_find;
    EtalonCurveSource& m_etalon;
    int m_choice = 0;
    bool m_compare = false;
    bool m_built = true;
    VerdictSource m_verdict;
    ReportContent m_content;
};

} // namespace orvex

#pragma once

#include "measure/Series.h"

#include <qcustomplot.h>

#include <vector>

namespace orvex {

class FormattedTicker;

// The bar chart `Chart1`: one bar per entry of `BarSeries1`, each in its own colour and
// labelled below with its label and above with its value ("#.##"). A bar labelled with a channel
// number 1 ... 6 stands at that channel's place, so a channel without a bar leaves a gap rather
// than moving the others; any other bar stands in the order added.
class BarChart : public QCustomPlot
{
    Q_OBJECT
public:
    explicit BarChart(QWidget* parent = nullptr);

    void setBars(const Series& bars);
    void setTitle(const QString& title);
    // The bars came before the stand was lost: grey, with a hint, until the stand sends new ones.
    void setOld(bool old);
    bool isOld() const { return m_old; }
    QCPItemText* oldHint() const { return m_oldHint; }

    // One mark per channel place, in a row under the bars: a short text on its grade's colours,
    // the reasons as its tooltip, and, where the channel has no bar, a word in the bar's place.
    struct ChannelMark
    {
        QString text;
        QColor background;
        QColor foreground;
        QString toolTip;
        QString inPlace; // shown where the channel's bar would stand, when it has none
        bool operator==(const ChannelMark&) const = default;
    };
    // Marks of channels 1 ... n; none hides the row.
    void setChannelMarks(const std::vector<ChannelMark>& marks);
    int channelMarkCount() const { return m_markCount; }
    const ChannelMark& channelMark(int c) const { return m_channelMarks[std::size_t(c)]; }
    QCPItemText* channelMarkItem(int c) const { return m_markItems[std::size_t(c)]; }
    QCPItemText* inPlaceItem(int c) const { return m_inPlaceItems[std::size_t(c)]; }
    // The place (1 ... 6) of the i-th bar.
    double barKey(int i) const;

    QCPTextElement* title() const { return m_title; }
    int barCount() const { return m_shown; }
    QString markText(int i) const;
    QCPBars* bar(int i) const { return m_bars[std::size_t(i)]; }

protected:
    bool event(QEvent* event) override;

private:
    void paintBar(std::size_t i);
    void showOldHint();
    void showInPlace();
    void relabel();
    void placeMarks();
    bool placeTaken(int place) const;
    QCPItemText* newMarkItem(const QFont& font);

    QCPTextElement* m_title = nullptr;
    QCPItemText* m_oldHint = nullptr;
    bool m_old = false;
    std::vector<QColor> m_colours; // each bar's own colour, for when it is no longer old
    // Bars and marks are kept and reused: a bar chart changes with almost every report.
    std::vector<QCPBars*> m_bars;
    std::vector<QCPItemText*> m_marks;
    int m_shown = 0;
    QSharedPointer<QCPAxisTickerText> m_labels;
    // The row of channel marks and the words in the places of missing bars.
    std::vector<ChannelMark> m_channelMarks;
    std::vector<QCPItemText*> m_markItems;
    std::vector<QCPItemText*> m_inPlaceItems;
    std::vector<std::pair<double, QString>> m_barLabels; // each bar's place and label
    std::vector<bool> m_placeTaken; // by place 1 ... n
    int m_lastKey = 6;
    int m_markCount = 0;
};

} // namespace orvex

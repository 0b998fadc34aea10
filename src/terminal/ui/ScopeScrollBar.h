#pragma once

#include <QScrollBar>

namespace orvex {

// The scroll bar of the zoomed scope chart, drawn in a look of its own that stands out from the
// white chart whatever the widget style: a grey track, a blue handle, dark arrows. The style
// still lays out and handles the parts, so only the painting differs.
class ScopeScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit ScopeScrollBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orvex

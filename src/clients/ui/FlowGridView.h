#pragma once

#include <QTableView>

namespace orvex {

class FlowGrid;

// StringGrid1: the flow grid on screen, a view over the FlowGrid model. What is typed reaches
// the model at every key, not only when the cell is left, and every key release (in the grid or
// in its cell editor) is reported, for the write-back.
class FlowGridView : public QTableView
{
    Q_OBJECT
public:
    explicit FlowGridView(FlowGrid& grid, QWidget* parent = nullptr);

    // The current cell's colour: sky blue while the record may be changed, grey when not. The
    // owner says so whenever the record or its rules change.
    void setEditable(bool editable);
    bool editable() const { return m_editable; }
    // The model changed under the view (after a fill, a check): repaint every cell.
    void refresh();
    FlowGrid& grid() const { return m_grid; }

signals:
    void keyReleased();

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class FlowCellDelegate;
    FlowGrid& m_grid;
    bool m_editable = false;
};

} // namespace orvex

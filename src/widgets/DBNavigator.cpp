/*
 * Draws a row of record buttons and keeps them in step with one table. A click goes through run,
 * which calls the table inside reportingErrors and then refresh; the table's own signals lead to
 * refresh as well, so changes made elsewhere also show. The enabled flags do the range checking:
 * run moves by plain arithmetic on the record number and relies on refresh having disabled moves
 * that lead nowhere. Deleting is the one action split in two, since the table is touched only when
 * the dialog's answer arrives.
 */
#include "widgets/DBNavigator.h"

#include "store/Session.h"
#include "store/Table.h"
#include "store/TableErrorSink.h"
#include "widgets/OperatorDialogs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>

#include <algorithm>

namespace orvex {

namespace {

// The glyphs are drawn rather than taken from a font: the media symbols (⏮ ⏭) are missing
// from the fonts the workshops have, and a drawn glyph looks the same everywhere.
QPixmap glyph(DBNavigator::Button b, int side)
{
    // Every coordinate below is a fraction of the side, so one drawing serves all icon sizes.
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = side;
    const QColor ink(0x1f, 0x3a, 0x93);
    // The first argument is the tip and the second the base, so a tip greater than the base turns
    // the triangle to the right. Next at side 16 has its tip at x = 12 and its base at 4.48.
    auto triangle = [&](qreal left, qreal right) {
        QPainterPath path;
        path.moveTo(left, s * 0.5);
        path.lineTo(right, s * 0.2);
        path.lineTo(right, s * 0.8);
        path.closeSubpath();
        p.fillPath(path, ink);
    };
    // The bar is 0.12 of the side wide: for First it covers 0.20 to 0.32, leaving a gap of 0.02
    // before the tip at 0.34.
    auto bar = [&](qreal x) { p.fillRect(QRectF(x, s * 0.2, s * 0.12, s * 0.6), ink); };
    QPen pen(ink, s * 0.14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (b) {
    case DBNavigator::First:
        bar(s * 0.2);
        triangle(s * 0.34, s * 0.8);
        break;
    case DBNavigator::Prior:
        triangle(s * 0.25, s * 0.72);
        break;
    case DBNavigator::Next:
        triangle(s * 0.75, s * 0.28);
        break;
    case DBNavigator::Last:
        triangle(s * 0.66, s * 0.2);
        bar(s * 0.68);
        break;
    case DBNavigator::Insert:
        p.setPen(pen);
        p.drawLine(QPointF(s * 0.5, s * 0.2), QPointF(s * 0.5, s * 0.8));
        p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
        break;
    case DBNavigator::Delete:
        p.setPen(pen);
        p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
        break;
    case DBNavigator::Post:
        // The painter copies the pen, so the colour must be set before setPen.
        pen.setColor(QColor(0x1e, 0x8c, 0x2e));
        p.setPen(pen);
        p.drawPolyline(QPolygonF({QPointF(s * 0.18, s * 0.52), QPointF(s * 0.42, s * 0.76),
            QPointF(s * 0.82, s * 0.26)}));
        break;
    case DBNavigator::Cancel:
        pen.setColor(QColor(0xc6, 0x28, 0x28));
        p.setPen(pen);
        p.drawLine(QPointF(s * 0.24, s * 0.24), QPointF(s * 0.76, s * 0.76));
        p.drawLine(QPointF(s * 0.76, s * 0.24), QPointF(s * 0.24, s * 0.76));
        break;
    case DBNavigator::ButtonCount:
        break;
    }
    return pixmap;
}

QIcon glyphIcon(DBNavigator::Button b)
{
    QIcon icon;
    // QIcon picks among these by the size and pixel ratio asked for; one pixmap alone would be
    // scaled and blur.
    for (int side : {16, 24, 32})
        icon.addPixmap(glyph(b, side));
    return icon;
}

} // namespace

DBNavigator::DBNavigator(Table& table, OperatorDialogs& dialogs, const std::vector<Button>& shown,
    const std::array<QString, ButtonCount>& hints, QWidget* parent)
    : QWidget(parent)
    , m_table(table)
    , m_dialogs(dialogs)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < ButtonCount; ++i) {
        const auto b = Button(i);
        // A button left out keeps its null entry in m_buttons, which click and refresh test for.
        // The order on screen follows the enum, not the order of the shown list.
        if (std::find(shown.begin(), shown.end(), b) == shown.end())
            continue;
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setIcon(glyphIcon(b));
        button->setIconSize(QSize(16, 16));
        button->setToolTip(hints[i]);
        // A click leaves the keyboard focus in the control the operator was typing in.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        // With the ignored size policy the layout could otherwise squeeze a button below its 16 px
        // icon.
        button->setMinimumWidth(20);
        // Equal stretch and an ignored size hint give every button the same width.
        row->addWidget(button, 1);
        connect(button, &QToolButton::clicked, this, [this, b] { run(b); });
        m_buttons[i] = button;
    }
    // Edit matters here because it turns Post and Cancel on, and a filter because it can change
    // the record count.
    for (auto signal : {&Table::afterOpen, &Table::afterClose, &Table::afterInsert,
             &Table::afterEdit, &Table::afterPost, &Table::afterCancel, &Table::afterDelete,
             &Table::afterScroll, &Table::afterFilter, &Table::afterRefresh})
        connect(&m_table, signal, this, &DBNavigator::refresh);
    // The signals tell only of later changes, so the present state is read once here.
    refresh();
}

void DBNavigator::click(Button b)
{
    // QToolButton::click does nothing on a disabled button, so this path obeys the same limits as
    // the mouse.
    if (QToolButton* button = m_buttons[b])
        button->click();
}

void DBNavigator::refresh()
{
    const bool active = m_table.isActive();
    const Table::State state = m_table.state();
    // A closed table counts as empty, which turns all four moves off.
    const int count = active ? m_table.recordCount() : 0;
    const int rec = active ? m_table.recNo() : 0;
    const bool inserting = state == Table::State::Insert;
    const bool browsing = state == Table::State::Browse;
    // A new row stands on no position: it has no neighbours, but its table has ends.
    const bool back = inserting ? count > 0 : rec > 1;
    // Positions count from 1. With 5 records, row 1 can only go forward and row 5 only back;
    // during an insert First and Last stay on while Prior and Next go off.
    const bool forward = inserting ? count > 0 : rec >= 1 && rec < count;
    // The entries must stand in the order of the Button enum, as the loop below matches them by
    // index. A missing last entry would silently become false.
    const std::array<bool, ButtonCount> enabled {
        back,
        back && !inserting,
        forward && !inserting,
        forward,
        browsing,
        browsing && count > 0,
        inserting || state == Table::State::Edit,
        inserting || state == Table::State::Edit,
    };
    for (int i = 0; i < ButtonCount; ++i)
        if (m_buttons[i])
            m_buttons[i]->setEnabled(enabled[i]);
}

void DBNavigator::run(Button b)
{
    if (b == Delete) {
        // The answer may come after the navigator is gone, so the continuation holds a guarded
        // pointer instead of a bare this.
        QPointer<DBNavigator> self(this);
        const QString question
            = m_question ? m_question->deleteQuestion() : QStringLiteral("Удалить запись?");
        // This may return before the operator has answered; nothing after it may assume the record
        // is deleted.
        m_dialogs.askDelete(this, question, [self] {
            if (!self)
                return;
            reportingErrors(self->m_table.session().errorSink(), false, [&] {
                self->m_table.Delete();
                return true;
            });
            self->refresh();
        });
        return;
    }
    // A refusal by the table goes to the session's error sink instead of escaping into Qt's signal
    // delivery.
    reportingErrors(m_table.session().errorSink(), false, [&] {
        switch (b) {
        case First:
            m_table.First();
            break;
        case Prior:
            m_table.setRecNo(m_table.recNo() - 1);
            break;
        case Next:
            m_table.setRecNo(m_table.recNo() + 1);
            break;
        case Last:
            // Positions start at 1, so the record count is also the last record's position.
            m_table.setRecNo(m_table.recordCount());
            break;
        case Insert:
            m_table.Insert();
            break;
        case Post:
            m_table.Post();
            break;
        case Cancel:
            m_table.Cancel();
            break;
        // Delete has already returned above; both labels are here so that the switch names every
        // enumerator.
        case Delete:
        case ButtonCount:
            break;
        }
        return true;
    });
    // Not every outcome fires an event (a failed post stays in edit): read the state again.
    refresh();
}

} // namespace orvex

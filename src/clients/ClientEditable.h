#pragma once

#include <QObject>

namespace orvex {

// Whether the current client record may change (the record rules' KlEditable): decided by the
// client tab at each change of record or showing of the tab; the tab's grids and the lookup
// menus read it, and the flow grid follows it.
class ClientEditable : public QObject
{
    Q_OBJECT
public:
    bool KlEditable() const { return m_editable; }
    // Tells those that follow it only of a change.
    void set(bool editable);

signals:
    void changed(bool editable);

private:
    bool m_editable = false;
};

} // namespace orvex

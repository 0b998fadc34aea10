#pragma once

namespace orvex {

// Whether client records of other days may be changed. Off at every start and never stored;
// the settings dialog's check box sets it, and the record rules read it at the next change of
// record or showing of the client tab.
class PastDatePermission
{
public:
    bool permitted() const { return m_permitted; }
    void setPermitted(bool permitted) { m_permitted = permitted; }

private:
    bool m_permitted = false;
};

} // namespace orvex

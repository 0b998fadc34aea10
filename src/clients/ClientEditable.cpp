/*
 * Holds the editable flag and announces only its changes.
 */
#include "clients/ClientEditable.h"

namespace orvex {

void ClientEditable::set(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    // The flag is set already, so slots read the new value.
    emit changed(editable);
}

} // namespace orvex

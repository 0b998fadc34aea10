/*
 * Keeps the message beside its UTF-8 bytes, which back what().
 */
#include "store/TableError.h"

namespace orvex {

TableError::TableError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

} // namespace orvex

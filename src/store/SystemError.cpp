#include "store/SystemError.h"

#include <cerrno>
#include <cstring>

namespace orvex {

QString systemErrorText(int code)
{
    const QString detail = QString::fromLocal8Bit(std::strerror(code));
    switch (code) {
    case ENOSPC:
        return QStringLiteral("на диске нет места (%1)").arg(detail);
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на запись (%1)").arg(detail);
    case EROFS:
        return QStringLiteral("диск только для чтения (%1)").arg(detail);
    default:
        return QStringLiteral("ошибка файловой системы (%1)").arg(detail);
    }
}

} // namespace orvex

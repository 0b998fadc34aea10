#include "BaseLocation.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace orvex::BaseLocation {

namespace {

const QLatin1String Schemes[] = {QLatin1String("postgresql://"), QLatin1String("postgres://")};

// libpq's URI: scheme://[user[:password]@][host][:port][/dbname][?key=value&...], where the
// host may be a percent-encoded socket folder or a bracketed IPv6 address; QUrl refuses the
// former, so it is taken apart here.
const QRegularExpression& uriPattern()
{
    static const QRegularExpression re(
        QStringLiteral("^([A-Za-z]+://)(?:([^:@/?]*)(?::([^@/?]*))?@)?(\\[[^\\]]*\\]|[^:/?]*)"
                       "(?::([0-9]*))?(?:/([^?]*))?(?:\\?(.*))?$"));
    return re;
}

QString decoded(const QString& part)
{
    return QUrl::fromPercentEncoding(part.toUtf8());
}

} // namespace

bool isServer(const QString& location)
{
    for (const QLatin1String& s : Schemes)
        if (location.startsWith(s, Qt::CaseInsensitive))
            return true;
    return false;
}

QString shown(const QString& location)
{
    if (!isServer(location))
        return QDir::toNativeSeparators(QDir(location).absolutePath());
    const QRegularExpressionMatch m = uriPattern().match(location);
    if (!m.hasMatch()) {
        // Not a URI at all: everything after the scheme may be a secret.
        return location.section(QStringLiteral("://"), 0, 0) + QStringLiteral("://…");
    }
    QString text = m.captured(1);
    if (m.capturedStart(2) >= 0)
        text += m.captured(2) + QLatin1Char('@');
    text += m.captured(4);
    if (m.capturedStart(5) >= 0)
        text += QLatin1Char(':') + m.captured(5);
    if (m.capturedStart(6) >= 0)
        text += QLatin1Char('/') + m.captured(6);
    QStringList kept;
    for (const QString& item : m.captured(7).split(QLatin1Char('&'), Qt::SkipEmptyParts))
        if (decoded(item.section(QLatin1Char('='), 0, 0)) != QLatin1String("password"))
            kept << item;
    if (!kept.isEmpty())
        text += QLatin1Char('?') + kept.join(QLatin1Char('&'));
    return text;
}

ServerAddress parse(const QString& uri)
{
    ServerAddress a;
    const QRegularExpressionMatch m = uriPattern().match(uri);
    if (!isServer(uri) || !m.hasMatch()) {
        a.error = QStringLiteral("адрес базы на сервере не читается: %1 (not a PostgreSQL URI)")
                      .arg(shown(uri));
        return a;
    }
    a.user = decoded(m.captured(2));
    a.password = decoded(m.captured(3));
    a.host = decoded(m.captured(4));
    if (a.host.startsWith(QLatin1Char('[')) && a.host.endsWith(QLatin1Char(']')))
        a.host = a.host.mid(1, a.host.size() - 2);
    a.port = m.captured(5).isEmpty() ? -1 : m.captured(5).toInt();
    a.database = decoded(m.captured(6));
    static const QRegularExpression keyword(QStringLiteral("^[a-z_]+$"));
    for (const QString& item : m.captured(7).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QString key = decoded(item.section(QLatin1Char('='), 0, 0));
        const QString value = decoded(item.section(QLatin1Char('='), 1));
        if (key == QLatin1String("host") || key == QLatin1String("hostaddr"))
            a.host = value;
        else if (key == QLatin1String("port"))
            a.port = value.toInt();
        else if (key == QLatin1String("dbname"))
            a.database = value;
        else if (key == QLatin1String("user"))
            a.user = value;
        else if (key == QLatin1String("password"))
            a.password = value;
        else if (keyword.match(key).hasMatch())
            a.options << key + QLatin1Char('=') + value;
        else
            a.error = QStringLiteral("в адресе базы неизвестный параметр %1 (unknown parameter)")
                          .arg(key);
    }
    return a;
}

} // namespace orvex::BaseLocation

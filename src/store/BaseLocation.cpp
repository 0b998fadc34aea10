#include "BaseLocation.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace orvex::BaseLocation {

namespace {

const QLatin1String Schemes[] = {QLatin1String("postgresql://"), QLatin1String("postgres://")};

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
    QUrl url(location, QUrl::StrictMode);
    if (!url.isValid()) {
        // Not a URI Qt can read: cut anything between "//user:" and "@" all the same.
        QString text = location;
        static const QRegularExpression secret(QStringLiteral("^([a-z]+://[^:/@]*):[^@]*@"),
            QRegularExpression::CaseInsensitiveOption);
        return text.replace(secret, QStringLiteral("\\1@"));
    }
    url.setPassword({});
    QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("password"))) {
        query.removeAllQueryItems(QStringLiteral("password"));
        url.setQuery(query);
    }
    return url.toString(QUrl::PrettyDecoded);
}

ServerAddress parse(const QString& uri)
{
    ServerAddress a;
    const QUrl url(uri, QUrl::StrictMode);
    if (!isServer(uri) || !url.isValid()) {
        a.error = QStringLiteral("адрес базы на сервере не читается: %1 (not a PostgreSQL URI)")
                      .arg(shown(uri));
        return a;
    }
    a.host = url.host(QUrl::FullyDecoded);
    a.port = url.port(-1);
    a.database = url.path(QUrl::FullyDecoded).mid(1);
    a.user = url.userName(QUrl::FullyDecoded);
    a.password = url.password(QUrl::FullyDecoded);
    const QUrlQuery query(url);
    static const QRegularExpression keyword(QStringLiteral("^[a-z_]+$"));
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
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

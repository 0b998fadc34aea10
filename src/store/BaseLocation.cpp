/*
 * Tells a server address from a folder path, takes the address apart and hides its secrets
 * wherever it would be seen. The work on a server address rests on one splitter that cuts the raw
 * text into parts; values are percent-decoded only after the cut, so an encoded separator never
 * moves a boundary. One list of known keywords decides both what may be displayed and which
 * options are passed on. Nothing is cached between calls except constant tables and patterns, so
 * the functions can be called in any order.
 */
#include "store/BaseLocation.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace orvex::BaseLocation {

namespace {

const QLatin1String Schemes[] = {QLatin1String("postgresql://"), QLatin1String("postgres://")};

// libpq's keywords that hold nothing secret: shown as given.
bool harmless(const QString& key)
{
    // The list works by permission: a keyword missing here is masked by shown(), makes hasSecret()
    // true and, unless parse() handles it by name, is refused there. Adding one that carries a
    // secret would expose its value in messages. The match is case-sensitive, so "Host" does not
    // count as known.
    static const QStringList keys {QStringLiteral("host"), QStringLiteral("hostaddr"),
        QStringLiteral("port"), QStringLiteral("dbname"), QStringLiteral("user"),
        QStringLiteral("options"), QStringLiteral("application_name"),
        QStringLiteral("fallback_application_name"), QStringLiteral("connect_timeout"),
        QStringLiteral("client_encoding"), QStringLiteral("keepalives"),
        QStringLiteral("keepalives_idle"), QStringLiteral("keepalives_interval"),
        QStringLiteral("keepalives_count"), QStringLiteral("tcp_user_timeout"),
        QStringLiteral("sslmode"), QStringLiteral("requiressl"), QStringLiteral("sslcompression"),
        QStringLiteral("sslcert"), QStringLiteral("sslkey"), QStringLiteral("sslrootcert"),
        QStringLiteral("sslcrl"), QStringLiteral("sslcrldir"), QStringLiteral("sslsni"),
        QStringLiteral("ssl_min_protocol_version"), QStringLiteral("ssl_max_protocol_version"),
        QStringLiteral("requirepeer"), QStringLiteral("require_auth"),
        QStringLiteral("sslcertmode"), QStringLiteral("sslnegotiation"),
        QStringLiteral("gssdelegation"), QStringLiteral("min_protocol_version"),
        QStringLiteral("max_protocol_version"), QStringLiteral("channel_binding"),
        QStringLiteral("gssencmode"), QStringLiteral("krbsrvname"), QStringLiteral("gsslib"),
        QStringLiteral("service"), QStringLiteral("passfile"),
        QStringLiteral("target_session_attrs"), QStringLiteral("load_balance_hosts")};
    return keys.contains(key);
}

// Keywords whose value is a secret, in whatever case they are written.
bool secretKey(const QString& key)
{
    // Lower-casing matters for display only: "Password=x" is left out by shown(), while parse()
    // knows just the lower-case spelling and reports the other as unknown.
    const QString k = key.toLower();
    return k == QLatin1String("password") || k == QLatin1String("sslpassword");
}

QString decoded(const QString& part)
{
    return QUrl::fromPercentEncoding(part.toUtf8());
}

const QRegularExpression& hostPortPattern()
{
    // A bracketed IPv6 address or a name (a percent-encoded socket folder included), then an
    // optional port.
    static const QRegularExpression re(
        QStringLiteral("^(\\[[^\\]]*\\]|[^:\\[\\]]*)(?::([0-9]*))?$"));
    return re;
}

// libpq's URI in its raw parts: scheme://[user[:password]@][host][:port][/dbname][?key=value&...].
// `ok` is false where the parts cannot be told apart without guessing: more than one @ before
// the query, a / in the user part, an @ in a query item before its = (an unencoded @, / or ?
// in a password). Such a URI is neither used nor shown.
struct Parts
{
    // Check this before reading the rest: a split that gives up returns with the other fields
    // partly filled.
    bool ok = false;
    QString scheme; // with "://"
    bool hasUser = false;
    QString userInfo;
    QString hostPort;
    // Tells "db/" from "db", so that shown() can put the slash back even when the path is empty.
    bool hasPath = false;
    QString path;
    QStringList items; // the query's items, raw
};

Parts split(const QString& uri)
{
    Parts p;
    const qsizetype schemeEnd = uri.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return p;
    p.scheme = uri.left(schemeEnd + 3);
    const QString rest = uri.mid(schemeEnd + 3);
    // The query is cut off first, so an @ inside a parameter's value is not counted among those of
    // the user part.
    const qsizetype query = rest.indexOf(QLatin1Char('?'));
    const QString head = query < 0 ? rest : rest.left(query);
    if (query >= 0) {
        for (const QString& item : rest.mid(query + 1).split(QLatin1Char('&'))) {
            // With an unencoded ? in the password, "ann:p?w@db/base" yields the item "w@db/base",
            // whose @ has no = before it, and the URI is refused. "application_name=a@b" passes,
            // as its @ belongs to the value.
            const qsizetype at = item.indexOf(QLatin1Char('@'));
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            if (at >= 0 && (eq < 0 || at < eq))
                return p;
            if (!item.isEmpty())
                p.items << item;
        }
    }
    QString hostPart = head;
    const qsizetype ats = head.count(QLatin1Char('@'));
    if (ats > 1)
        return p;
    if (ats == 1) {
        const qsizetype at = head.indexOf(QLatin1Char('@'));
        p.userInfo = head.left(at);
        if (p.userInfo.contains(QLatin1Char('/')))
            return p;
        p.hasUser = true;
        hostPart = head.mid(at + 1);
    }
    const qsizetype slash = hostPart.indexOf(QLatin1Char('/'));
    p.hostPort = slash < 0 ? hostPart : hostPart.left(slash);
    if (slash >= 0) {
        p.hasPath = true;
        p.path = hostPart.mid(slash + 1);
    }
    // Success is set only here, after each earlier check has passed, and it also promises parse()
    // that the host pattern matches.
    p.ok = hostPortPattern().match(p.hostPort).hasMatch();
    return p;
}

// The values that must not be seen, raw and decoded; for a URI that cannot be taken apart,
// whatever stands where a password may.
QStringList secretsOf(const QString& location)
{
    QStringList secrets;
    // Both spellings are needed because a message may quote the password as typed in the URI or as
    // decoded for the connection.
    const auto add = [&](const QString& s) { secrets << s << decoded(s); };
    const Parts p = split(location);
    if (p.ok) {
        if (p.hasUser && p.userInfo.contains(QLatin1Char(':')))
            add(p.userInfo.section(QLatin1Char(':'), 1));
        for (const QString& item : p.items)
            if (!harmless(decoded(item.section(QLatin1Char('='), 0, 0))))
                add(item.section(QLatin1Char('='), 1));
    } else {
        const QString rest = location.mid(location.indexOf(QLatin1String("://")) + 3);
        // The last @ is taken, so a password that itself contains one is covered whole. Without
        // any @ the length is 0 and no password is found.
        const QString user = rest.left(std::max<qsizetype>(rest.lastIndexOf(QLatin1Char('@')), 0));
        const QString password = user.section(QLatin1Char(':'), 1);
        add(password);
        // A message may quote only a fragment of an address that was cut in the wrong place, so
        // "p/w" is hidden whole and as "p" and "w", subject to the caller's length limit.
        static const QRegularExpression separators(QStringLiteral("[@/?&=]"));
        for (const QString& piece : password.split(separators))
            add(piece);
    }
    // Longest first, so that a secret's parts never leave the rest of it behind.
    secrets.removeDuplicates();
    std::sort(secrets.begin(), secrets.end(),
        [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return secrets;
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
    const Parts p = split(location);
    if (!p.ok) {
        // Not to be taken apart: everything after the scheme may be a secret.
        return location.section(QStringLiteral("://"), 0, 0) + QStringLiteral("://…");
    }
    QString text = p.scheme;
    if (p.hasUser)
        text += p.userInfo.section(QLatin1Char(':'), 0, 0) + QLatin1Char('@');
    text += p.hostPort;
    if (p.hasPath)
        text += QLatin1Char('/') + p.path;
    QStringList kept;
    for (const QString& item : p.items) {
        const QString key = item.section(QLatin1Char('='), 0, 0);
        // The key is decoded before the test, so "pass%77ord" is recognised as well.
        if (secretKey(decoded(key)))
            continue;
        kept << (harmless(decoded(key)) ? item : key + QStringLiteral("=…"));
    }
    if (!kept.isEmpty())
        text += QLatin1Char('?') + kept.join(QLatin1Char('&'));
    return text;
}

bool hasSecret(const QString& location)
{
    if (!isServer(location))
        return false;
    const Parts p = split(location);
    if (!p.ok)
        return location.contains(QLatin1Char('@'));
    if (p.hasUser && p.userInfo.contains(QLatin1Char(':')))
        return true;
    // A parameter it does not know may be a secret spelt otherwise.
    return std::any_of(p.items.begin(), p.items.end(), [](const QString& item) {
        return !harmless(decoded(item.section(QLatin1Char('='), 0, 0)));
    });
}

QString withoutSecrets(const QString& text, const QString& location)
{
    if (!isServer(location) || !hasSecret(location))
        return text;
    QString out = text;
    // The whole address goes first: once a secret inside it had been replaced, it would no longer
    // match as a whole.
    out.replace(location, shown(location));
    // Shorter ones would mangle the words around them more than they could give away.
    for (const QString& secret : secretsOf(location))
        if (secret.size() >= 3)
            out.replace(secret, QStringLiteral("…"));
    return out;
}

// Overwrites the argument strings in place and returns the warning to show, or an empty string if
// nothing was hidden. Whoever needs the real address must copy it out of argv before this call.
QString hideInArguments(int argc, char** argv)
{
    bool found = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // The location alone, or after an option's "=" (--base=URI).
        qsizetype at = -1;
        for (const QLatin1String& s : Schemes) {
            const qsizetype i = arg.indexOf(s, 0, Qt::CaseInsensitive);
            if (i >= 0 && (at < 0 || i < at))
                at = i;
        }
        if (at < 0 || !hasSecret(arg.mid(at)))
            continue;
        found = true;
        const QByteArray replacement = (arg.left(at) + shown(arg.mid(at))).toLocal8Bit();
        const std::size_t length = std::strlen(argv[i]);
        const std::size_t kept = std::min(length, std::size_t(replacement.size()));
        std::memcpy(argv[i], replacement.constData(), kept);
        std::memset(argv[i] + kept, 0, length - kept);
    }
    if (!found)
        return {};
    return QStringLiteral(
        "Внимание: пароль базы указан в командной строке, а её видят все на этой машине (ps).\n"
        "Храните пароль в ~/.pgpass (строка сервер:порт:база:роль:пароль, права 0600), а в адресе\n"
        "оставьте роль, сервер и базу.\n"
        "(warning: a password on the command line is visible in ps; keep it in ~/.pgpass)\n");
}

ServerAddress parse(const QString& uri)
{
    ServerAddress a;
    const Parts p = split(uri);
    if (!isServer(uri) || !p.ok) {
        // arg() fills only the lowest-numbered marker, here %1, so %40, %2F and %3F come out as
        // written. A second arg() would replace the %2 of %2F.
        a.error = QStringLiteral(
            "адрес базы на сервере не читается: %1 (знаки @ / ? в имени роли или пароле пишутся "
            "%40 %2F %3F, а пароль держат в ~/.pgpass) (not a PostgreSQL URI)")
                      .arg(shown(uri));
        return a;
    }
    if (p.hasUser) {
        // The role ends at the first colon and the password is all that follows, so further colons
        // belong to the password.
        a.user = decoded(p.userInfo.section(QLatin1Char(':'), 0, 0));
        a.password = decoded(p.userInfo.section(QLatin1Char(':'), 1));
    }
    const QRegularExpressionMatch m = hostPortPattern().match(p.hostPort);
    a.host = decoded(m.captured(1));
    // Brackets only set an IPv6 address apart from its port in the URI; the host is handed on
    // without them.
    if (a.host.startsWith(QLatin1Char('[')) && a.host.endsWith(QLatin1Char(']')))
        a.host = a.host.mid(1, a.host.size() - 2);
    // -1 stands for a port not given, also when the colon is there with no digits after it.
    a.port = m.captured(2).isEmpty() ? -1 : m.captured(2).toInt();
    a.database = decoded(p.path);
    // Only a key that looks like a plain keyword is quoted in the error; anything else may be a
    // stray piece of a password and gets the message without it.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_-]{1,40}$"));
    for (const QString& item : p.items) {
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
        else if (key == QLatin1String("sslpassword") || harmless(key))
            a.options << key + QLatin1Char('=') + value;
        else if (!item.contains(QLatin1Char('=')) || !name.match(key).hasMatch())
            a.error = QStringLiteral("в адресе базы неизвестный параметр (unknown parameter)");
        else
            a.error = QStringLiteral("в адресе базы неизвестный параметр %1 (unknown parameter; "
                                     "libpq's names are in lower case)")
                          .arg(key);
    }
    return a;
}

} // namespace orvex::BaseLocation

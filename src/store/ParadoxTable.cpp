/*
 * Opens a Paradox .db table, with its .mb blob file when there is one, and gives its fields as
 * QVariants. Each way of opening ends in make(), which runs parse() to check the header and
 * collect the position of every record, picks the text decoder, and then decodes each value once
 * as a check. Later, value() and blobBytes() call decode() again, this time for the data itself.
 * Failures come in two kinds: a ValueFault concerns one value and can be listed by a lenient open,
 * while fail() throws a TableError and ends the call.
 */
#include "ParadoxTable.h"

#include "ParadoxBlobFile.h"
#include "TableError.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTime>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace orvex {

namespace {

// With this many bytes the header offsets up to 0x39 can be read. Those further on wait until
// parse() has checked the header size.
constexpr qsizetype MinHeader = 0x58;
constexpr qsizetype MbBlock = 4096;
// Paradox counts days from 1 January of year 1 as day 1; this is that day's Julian day minus one.
constexpr qint64 JulianDayZero = 1721425;
constexpr qint64 MsPerDay = 86400000;
// The .db is read whole: refuse files no real table reaches before allocating for them.
constexpr qint64 MaxFileSize = qint64(1) << 30;

quint16 le16(const char* p)
{
    // The quint8 casts keep a byte of 0x80 or more from being sign-extended as a char. The bytes
    // 34 12 give 0x1234.
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

quint32 le32(const char* p)
{
    return quint32(le16(p)) | quint32(le16(p + 2)) << 16;
}

quint64 be(const char* p, int size)
{
    // The first byte ends up highest, so 12 34 gives 0x1234. A size of up to 8 fits the result.
    quint64 v = 0;
    for (int i = 0; i < size; ++i)
        v = v << 8 | quint8(p[i]);
    return v;
}

bool allZero(const char* p, int size)
{
    return std::all_of(p, p + size, [](char c) { return c == 0; });
}

// Integers are big-endian two's complement with the sign bit flipped, so that they sort as bytes.
qint64 flippedInt(const char* p, int size)
{
    // For two bytes, 80 05 becomes 0005, which is 5. 7F FF becomes FFFF, whose sign bit is set, so
    // the bits above the value are filled with ones and the result is -1.
    const quint64 sign = quint64(1) << (size * 8 - 1);
    const quint64 raw = be(p, size) ^ sign;
    return (raw & sign) ? qint64(raw | ~(sign | (sign - 1))) : qint64(raw);
}

// Doubles: a non-negative value has its sign bit set, a negative one has all bits inverted.
double flippedDouble(const char* p)
{
    quint64 raw = be(p, 8);
    // 1.0 is stored as BF F0 00 00 00 00 00 00 and loses its top bit here. -1.0 is stored as 40 0F
    // FF FF FF FF FF FF and is inverted back to BF F0 followed by zeros.
    raw = (raw & (quint64(1) << 63)) ? raw ^ (quint64(1) << 63) : ~raw;
    double d;
    std::memcpy(&d, &raw, sizeof d);
    return d;
}

// Maps the header's type code to the letter the rest of the code switches on. An unknown code
// gives 0, which parse() refuses, so decode() meets only the letters listed here.
char typeLetter(quint8 code)
{
    switch (code) {
    case 0x01:
        return 'A';
    case 0x02:
        return 'D';
    case 0x03:
        return 'S';
    case 0x04:
        return 'I';
    case 0x05:
        return '$';
    case 0x06:
        return 'N';
    case 0x09:
        return 'L';
    case 0x0c:
        return 'M';
    case 0x0d:
        return 'B';
    case 0x0e:
        return 'F';
    case 0x0f:
        return 'O';
    case 0x10:
        return 'G';
    case 0x14:
        return 'T';
    case 0x15:
        return '@';
    case 0x16:
        return '+';
    case 0x17:
        return '#';
    case 0x18:
        return 'Y';
    default:
        return 0;
    }
}

// These five types share one layout in the record, a leader followed by ten bytes of reference,
// and so share the last part of decode().
bool isBlob(char type)
{
    return type == 'M' || type == 'B' || type == 'F' || type == 'O' || type == 'G';
}

// The size a field of this type must have, or 0 when the header chooses it.
int fixedSize(char type)
{
    switch (type) {
    case 'D':
    case 'I':
    case 'T':
    case '+':
        return 4;
    case 'S':
        return 2;
    case 'N':
    case '$':
    case '@':
        return 8;
    case 'L':
        return 1;
    case '#':
        return 17;
    default:
        return 0;
    }
}

// Names the converter for a code page: 866 gives "IBM866" and 1251 gives "windows-1251". An empty
// result means there is no mapping, and make() then falls back to its default.
QString encodingFor(int codePage)
{
    switch (codePage) {
    case 437:
    case 737:
    case 775:
    case 850:
    case 852:
    case 855:
    case 857:
    case 860:
    case 861:
    case 862:
    case 863:
    case 864:
    case 865:
    case 866:
    case 869:
        return QStringLiteral("IBM%1").arg(codePage);
    case 874:
        return QStringLiteral("windows-874");
    case 932:
        return QStringLiteral("Shift_JIS");
    case 936:
        return QStringLiteral("GBK");
    case 949:
        return QStringLiteral("EUC-KR");
    case 950:
        return QStringLiteral("Big5");
    default:
        if (codePage >= 1250 && codePage <= 1258)
            return QStringLiteral("windows-%1").arg(codePage);
        return {};
    }
}

QByteArray readFile(const QString& path, const QString& what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TableError(
            QStringLiteral("Файл %2 не открывается: %3\n(Cannot open the Paradox %1 %2)")
                .arg(what, QDir::toNativeSeparators(path), file.errorString()));
    // The size is tested before readAll(), so an oversized file is refused without its bytes being
    // loaded.
    if (file.size() > MaxFileSize)
        throw TableError(QStringLiteral("Файл %2 слишком велик для таблицы Paradox (%3 байт).\n"
                                        "(The Paradox %1 %2 is too large (%3 bytes))")
                             .arg(what, QDir::toNativeSeparators(path))
                             .arg(file.size()));
    QByteArray bytes = file.readAll();
    // readAll() reports no error by itself. Fewer bytes than the file's size is how a failed read
    // is noticed.
    if (bytes.size() != file.size())
        throw TableError(QStringLiteral("Файл %2 не читается: %3\n(Cannot read the Paradox %1 %2)")
                             .arg(what, QDir::toNativeSeparators(path), file.errorString()));
    return bytes;
}

} // namespace

ParadoxTable ParadoxTable::open(const QString& dbPath, int codePageOverride)
{
    Options options;
    options.codePageOverride = codePageOverride;
    return open(dbPath, options);
}

ParadoxTable ParadoxTable::open(const QString& dbPath, const Options& options)
{
    // The table is held in memory whole, while the blob file is only opened here and read piece by
    // piece. Having no blob file is no error at this point: decode() complains only when a value
    // needs one.
    const QByteArray db = readFile(dbPath, QStringLiteral("table"));
    std::shared_ptr<ParadoxBlobFile> mb;
    const QString mbPath = findBlobFile(dbPath);
    if (!mbPath.isEmpty())
        mb = std::make_shared<ParadoxBlobFileOnDisk>(mbPath);
    return make(db, std::move(mb), QDir::toNativeSeparators(dbPath), options);
}

ParadoxTable ParadoxTable::fromBytes(const QByteArray& db, const std::optional<QByteArray>& mb,
    const QString& name, int codePageOverride)
{
    Options options;
    options.codePageOverride = codePageOverride;
    return fromBytes(db, mb, name, options);
}

ParadoxTable ParadoxTable::fromBytes(const QByteArray& db, const std::optional<QByteArray>& mb,
    const QString& name, const Options& options)
{
    return make(db, mb ? std::make_shared<ParadoxBlobBytes>(*mb) : nullptr, name, options);
}

// The order of steps matters. parse() supplies the code page, the code page selects the decoder,
// and both the field names and the text values need that decoder.
ParadoxTable ParadoxTable::make(const QByteArray& db, std::shared_ptr<ParadoxBlobFile> mb,
    const QString& name, const Options& options)
{
    ParadoxTable table;
    table.m_name = name;
    table.m_db = db;
    table.m_mb = std::move(mb);
    // The header block tells a blob file from any other file; a file cut short keeps it.
    table.m_mbIsBlobFile
        = table.m_mb && table.m_mb->size() >= MbBlock && table.m_mb->read(0, 1).at(0) == 0;
    table.parse();
    // A caller's code page wins over the header's; 0 means no override.
    const int codePage
        = options.codePageOverride != 0 ? options.codePageOverride : table.m_codePage;
    const QString encoding = encodingFor(codePage);
    table.m_decoder = std::make_shared<QStringDecoder>(encoding.toLatin1().constData());
    if (encoding.isEmpty() || !table.m_decoder->isValid()) {
        // Code page 0 or unknown: the etalon tables this reads are Russian.
        table.m_decoder = std::make_shared<QStringDecoder>("windows-1251");
    }
    if (!table.m_decoder->isValid())
        throw TableError(QStringLiteral("Таблица Paradox %1: нет перекодировщика для кодовой "
                                        "страницы %2.\n(Paradox table %1: no text converter for "
                                        "code page %2)")
                             .arg(name)
                             .arg(codePage));
    // parse() kept each name as Latin-1, one character per byte, so toLatin1() gives back the
    // stored bytes and size() is their count. Now they can be decoded properly.
    for (ParadoxField& field : table.m_fields)
        field.name = table.text(field.name.toLatin1().constData(), field.name.size());
    // Every value is checked now, so that reading a record later cannot fail.
    for (int r = 0; r < table.m_recordCount; ++r) {
        for (int f = 0; f < int(table.m_fields.size()); ++f) {
            try {
                // With materialize false, decode() runs its checks but does not build blob values,
                // so this pass does not load every large blob.
                table.decode(r, f, false);
            } catch (const ValueFault& fault) {
                // Only a ValueFault is caught. A TableError, such as the one for a blob file that
                // belongs to another table, ends even a lenient open.
                if (!options.lenient)
                    table.fail(table.at(r, f, fault.problem));
                // Appended in ascending order of record and then field. isUnreadable() searches by
                // halves and depends on that order.
                table.m_unreadable.push_back({r, f, fault.problem.ru, fault.problem.en});
            }
        }
    }
    return table;
}

QString ParadoxTable::findBlobFile(const QString& dbPath)
{
    // Through a link, the blob file lies beside the table the link points at.
    const QString target = QFileInfo(dbPath).canonicalFilePath();
    const QFileInfo info(target.isEmpty() ? dbPath : target);
    const QString wanted = info.completeBaseName() + QStringLiteral(".mb");
    QString found;
    const QStringList names = info.dir().entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        // A name with the table's own spelling and .mb or .MB is taken at once. Any other
        // difference in case is only remembered, so for Run.db a file Run.mb wins over run.mb even
        // when run.mb is listed first.
        if (name == info.completeBaseName() + QStringLiteral(".mb")
            || name == info.completeBaseName() + QStringLiteral(".MB"))
            return info.dir().filePath(name);
        if (found.isEmpty() && name.compare(wanted, Qt::CaseInsensitive) == 0)
            found = info.dir().filePath(name);
    }
    return found;
}

int ParadoxTable::fieldIndex(const QString& name) const
{
    // The comparison is case-sensitive and uses the decoded names. With duplicate names the first
    // field is found, and -1 means there is none.
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name == name)
            return int(i);
    return -1;
}

// A quick test that needs only the start of a file plus its full size, and answers false where
// parse() would throw. It is looser than parse(): field descriptors, encryption and the data
// blocks are not looked at.
bool ParadoxTable::looksLikeTable(const QByteArray& head, qint64 fileSize)
{
    if (head.size() < MinHeader)
        return false;
    // A picture or an archive can match the version and block bytes by chance, so their own
    // signatures and a header larger than the file rule them out.
    for (const QByteArray& foreign : {QByteArray("\xff\xd8\xff"), QByteArray("\x89PNG"),
             QByteArray("GIF8"), QByteArray("%PDF"), QByteArray("PK\x03\x04"), QByteArray("BM")}) {
        if (head.startsWith(foreign))
            return false;
    }
    const char* d = head.constData();
    const quint8 version = quint8(d[0x39]);
    const quint8 blockKb = quint8(d[5]);
    const qint64 headerSize = le16(d + 2);
    const int fieldCount = le16(d + 0x21);
    return version >= 3 && version <= 12 && (d[4] == 0 || d[4] == 2)
        && (blockKb == 1 || blockKb == 2 || blockKb == 3 || blockKb == 4 || blockKb == 8
            || blockKb == 16 || blockKb == 32)
        && headerSize >= MinHeader && headerSize <= fileSize && le16(d) > 0 && fieldCount >= 1
        && fieldCount <= 255;
}

int ParadoxTable::headerRecordCount(const QByteArray& head)
{
    if (head.size() < MinHeader)
        return 0;
    // The count is an unsigned 32-bit number, so it is capped at INT_MAX before the conversion to
    // int. It is the header's own claim, not compared with the data blocks as parse() does.
    return int(std::min<quint32>(le32(head.constData() + 6), quint32(INT_MAX)));
}

// One value per field, in field order. An empty field and one listed as unreadable both come out
// as a null QVariant, so isUnreadable() is the way to tell them apart.
std::vector<QVariant> ParadoxTable::record(int index) const
{
    std::vector<QVariant> values;
    values.reserve(m_fields.size());
    for (int f = 0; f < int(m_fields.size()); ++f)
        values.push_back(value(index, f));
    return values;
}

bool ParadoxTable::isUnreadable(int record, int field) const
{
    // lower_bound finds the first entry not before (record, field), which may be a later one or
    // the end, hence the comparison that follows.
    const auto it = std::lower_bound(m_unreadable.begin(), m_unreadable.end(),
        std::make_pair(record, field), [](const Unreadable& u, const std::pair<int, int>& key) {
            return std::make_pair(u.record, u.field) < key;
        });
    return it != m_unreadable.end() && it->record == record && it->field == field;
}

QVariant ParadoxTable::value(int record, int field) const
{
    // Checked first because decode() indexes its vectors without any check of its own.
    if (record < 0 || record >= m_recordCount || field < 0 || field >= int(m_fields.size()))
        fail(Said {QStringLiteral("нет значения в записи %1, поле %2"),
            QStringLiteral("no value at record %1, field %2")}
                 .arg(record)
                 .arg(field));
    // A value listed at open gives null instead of failing again. For a table without such values
    // the emptiness test saves the search.
    if (!m_unreadable.empty() && isUnreadable(record, field))
        return {};
    try {
        return decode(record, field, true);
    } catch (const ValueFault& fault) {
        // Checked at open: the blob file changed since.
        fail(at(record, field, fault.problem));
    }
}

// Gives a blob's bytes without text decoding: a memo keeps its code page bytes and its trailing
// zeros. A graphic still loses its 8-byte prefix. A field of another type, an empty blob and an
// unreadable one all give an empty array.
QByteArray ParadoxTable::blobBytes(int record, int field) const
{
    if (record < 0 || record >= m_recordCount || field < 0 || field >= int(m_fields.size()))
        fail(Said {QStringLiteral("нет значения в записи %1, поле %2"),
            QStringLiteral("no value at record %1, field %2")}
                 .arg(record)
                 .arg(field));
    const char type = m_fields[std::size_t(field)].type;
    if (!isBlob(type) || (!m_unreadable.empty() && isUnreadable(record, field)))
        return {};
    try {
        return decode(record, field, true, true).toByteArray();
    } catch (const ValueFault& fault) {
        fail(at(record, field, fault.problem));
    }
}

// Does not return: every call ends in a TableError that carries the message in both languages.
// Code after a call can rely on the tested condition being false.
void ParadoxTable::fail(const Said& problem) const
{
    // The three texts go in with one arg() call, so a percent sign in the table's path is not
    // taken for a placeholder.
    throw TableError(QStringLiteral("Таблица Paradox %1 не читается: %2.\n(Paradox table %1: %3)")
                         .arg(m_name, problem.ru, problem.en));
}

ParadoxTable::Said ParadoxTable::at(int record, int field, const Said& problem) const
{
    const QString& name = m_fields[std::size_t(field)].name;
    // Records are counted from 0 in the code but from 1 in messages, so record 0 is reported as 1.
    return {QStringLiteral("запись %1, поле «%2»: %3").arg(record + 1).arg(name, problem.ru),
        QStringLiteral("record %1, field \"%2\": %3").arg(record + 1).arg(name, problem.en)};
}

QString ParadoxTable::text(const char* data, qsizetype size) const
{
    // Without the reset, an unfinished multi-byte character at the end of one value would spill
    // into the next. The decoder's state changes even though this method is const, so one table
    // must not decode text on two threads at once.
    m_decoder->resetState();
    return m_decoder->decode(QByteArrayView(data, size));
}

// Fills the field list, the field offsets and the record positions, or fails with the first thing
// that does not fit. The checks are ordered so that each number is tested before it is used as an
// offset, a length or a divisor.
void ParadoxTable::parse()
{
    const qsizetype size = m_db.size();
    const char* d = m_db.constData();
    // An empty file and an SQLite base are told apart before the length check, so that they get a
    // message of their own instead of "too short".
    if (size == 0)
        fail(Said {QStringLiteral("файл пуст"), QStringLiteral("the file is empty")});
    if (m_db.startsWith(QByteArrayLiteral("SQLite format 3")))
        fail(Said {QStringLiteral("это база SQLite, а не таблица Paradox"),
            QStringLiteral("the file is an SQLite database, not a Paradox table")});
    if (size < MinHeader)
        fail(Said {QStringLiteral("файл слишком короткий для таблицы Paradox (%1 байт)"),
            QStringLiteral("the file is too short to be a Paradox table (%1 bytes)")}
                 .arg(size));

    // The version sets the header's layout: from 40 on the field descriptors start at 0x78 instead
    // of 0x58, and from 70 on the space for the table name is 261 bytes instead of 79.
    const quint8 versionByte = quint8(d[0x39]);
    if (versionByte == 3)
        m_version = 30;
    else if (versionByte == 4)
        m_version = 35;
    else if (versionByte >= 5 && versionByte <= 9)
        m_version = 40;
    else if (versionByte == 10 || versionByte == 11)
        m_version = 50;
    else if (versionByte == 12)
        m_version = 70;
    else
        fail(Said {QStringLiteral("это не таблица Paradox (неизвестный байт версии %1)"),
            QStringLiteral("not a Paradox table (unknown version byte %1)")}
                 .arg(versionByte));

    m_recordSize = le16(d);
    const qsizetype headerSize = le16(d + 2);
    const quint8 fileType = quint8(d[4]);
    const quint8 blockKb = quint8(d[5]);
    const quint32 records = le32(d + 6);
    const int firstBlock = le16(d + 0x0e);
    // Read as signed, so a count above 32767 turns negative and is refused by the range check
    // below.
    const int fieldCount = qint16(le16(d + 0x21));
    const bool extended = m_version >= 40;
    const qsizetype fieldInfo = extended ? 0x78 : 0x58;

    if (fileType != 0 && fileType != 2)
        fail(Said {QStringLiteral("это не таблица данных Paradox (тип файла %1)"),
            QStringLiteral("not a Paradox data table (file type %1)")}
                 .arg(fileType));
    if (blockKb != 1 && blockKb != 2 && blockKb != 3 && blockKb != 4 && blockKb != 8
        && blockKb != 16 && blockKb != 32)
        fail(Said {QStringLiteral("неизвестный код размера блока %1"),
            QStringLiteral("unknown block size code %1")}
                 .arg(blockKb));
    // This has to come before the reads at 0x5c and 0x6a: until now the file is only known to have
    // 0x58 bytes, and the longer header guarantees 0x78.
    if (headerSize < fieldInfo || headerSize > size)
        fail(Said {QStringLiteral("заголовок в %1 байт не помещается в файл из %2 байт"),
            QStringLiteral("header size %1 does not fit the file of %2 bytes")}
                 .arg(headerSize)
                 .arg(size));
    if ((!extended && le32(d + 0x25) != 0) || (extended && le32(d + 0x5c) != 0))
        fail(Said {QStringLiteral("таблица зашифрована (защищена паролем); снимите пароль в "
                                  "Paradox и выгрузите её заново"),
            QStringLiteral("the table is encrypted (password-protected); remove the password in "
                           "Paradox and export it again")});
    if (fieldCount < 1 || fieldCount > 255)
        fail(Said {QStringLiteral("невозможное число полей %1"),
            QStringLiteral("implausible field count %1")}
                 .arg(fieldCount));
    // The record size divides below, both for the capacity of a block and for the record count in
    // each block.
    if (m_recordSize < 1)
        fail(Said {QStringLiteral("размер записи 0"), QStringLiteral("record size is 0")});
    // Older versions get 0, which leads make() to its default encoding unless the caller overrides
    // it.
    m_codePage = extended ? le16(d + 0x6a) : 0;
    m_keyed = fileType == 0;

    // Field descriptors, the name pointers (meaningless on disk), the table name, the names.
    const qsizetype tableNameSize = m_version >= 70 ? 261 : 79;
    // Start of the field names. For version 40 with 3 fields it is 120 + 6 + 4 + 12 + 79 = 221;
    // for version 70 the last term is 261 and the sum 403.
    qsizetype at = fieldInfo + 2 * fieldCount + 4 + 4 * qsizetype(fieldCount) + tableNameSize;
    // Also keeps the length given to memchr() below from being negative.
    if (at > headerSize)
        fail(Said {QStringLiteral("заголовок в %1 байт мал для %2 полей"),
            QStringLiteral("header of %1 bytes is too small for %2 fields")}
                 .arg(headerSize)
                 .arg(fieldCount));
    int offset = 0;
    for (int i = 0; i < fieldCount; ++i) {
        ParadoxField field;
        // Each descriptor is two bytes, the type code and then the size.
        const quint8 code = quint8(d[fieldInfo + 2 * i]);
        field.size = quint8(d[fieldInfo + 2 * i + 1]);
        field.type = typeLetter(code);
        // A packed decimal always takes 17 bytes; the header byte holds its digits after the point.
        if (field.type == '#')
            field.size = 17;
        if (field.type == 0)
            fail(Said {QStringLiteral("у поля %1 неизвестный код типа 0x%2"),
                QStringLiteral("field %1 has an unknown type code 0x%2")}
                     .arg(i + 1)
                     .arg(code, 2, 16, QLatin1Char('0')));
        // Types with a fixed size must match it exactly, since decode() reads that many bytes. A
        // blob field needs at least 10, because decode() takes the last ten bytes as the reference
        // and the rest as the leader. Other types need at least one byte.
        const int fixed = fixedSize(field.type);
        const bool sizeOk = fixed != 0 ? field.size == fixed
            : isBlob(field.type)       ? field.size >= 10
                                       : field.size >= 1;
        if (!sizeOk)
            fail(Said {QStringLiteral("у поля %1 типа %2 невозможный размер %3"),
                QStringLiteral("field %1 of type %2 has an impossible size %3")}
                     .arg(i + 1)
                     .arg(QLatin1Char(field.type))
                     .arg(field.size));
        // The search stops at the end of the header, so a name without its closing zero is an
        // error and does not run on into the data.
        const char* end = static_cast<const char*>(std::memchr(d + at, 0, headerSize - at));
        if (end == nullptr)
            fail(Said {QStringLiteral("имена полей выходят за заголовок"),
                QStringLiteral("the field names run past the header")});
        // Kept as raw bytes (Latin-1 holds them losslessly) until the code page is known.
        field.name = QString::fromLatin1(d + at, end - (d + at));
        at = end - d + 1;
        // The offset is stored before this field's size is added. Sizes 4, 20 and 8 give the
        // offsets 0, 4 and 24 and a total of 32.
        m_offsets.push_back(offset);
        offset += field.size;
        m_fields.push_back(field);
    }
    // An exact match means that each field lies inside its record, so decode() needs no bounds
    // check within the record.
    if (offset != m_recordSize)
        fail(Said {QStringLiteral("поля занимают %1 байт, а размер записи %2"),
            QStringLiteral("the fields take %1 bytes but the record size is %2")}
                 .arg(offset)
                 .arg(m_recordSize));

    const qsizetype blockSize = qsizetype(blockKb) * 1024;
    // Only whole blocks count, so a cut last block is not reachable and each block number accepted
    // below has all its bytes in memory.
    const qsizetype blocks = (size - headerSize) / blockSize;
    // Every block loses 6 bytes to its head. With 2 KB blocks and records of 32 bytes, 2042 / 32
    // gives 63 records, so 3 blocks hold at most 189. The product is taken in 64 bits.
    if (records > quint64(blocks) * quint64((blockSize - 6) / m_recordSize))
        fail(Said {QStringLiteral("%1 записей не помещаются в %2 блоков данных"),
            QStringLiteral("%1 records cannot fit in %2 data blocks")}
                 .arg(records)
                 .arg(blocks));

    // Follow the chain of data blocks; each starts with next, previous and the offset of its last
    // record.
    std::vector<bool> seen(std::size_t(blocks) + 1, false);
    // Blocks are numbered from 1 and 0 ends the chain, which is why the vector above has one extra
    // entry. The chain need not follow the order in the file, and the records take the order of
    // the chain.
    for (int block = firstBlock; block != 0;) {
        if (block > blocks)
            fail(Said {QStringLiteral("блок данных %1 лежит за концом файла (%2 блоков)"),
                QStringLiteral("data block %1 lies outside the file (%2 blocks)")}
                     .arg(block)
                     .arg(blocks));
        // A block met twice would otherwise keep the loop going for ever when its records are few
        // or none.
        if (seen[std::size_t(block)])
            fail(Said {QStringLiteral("цепочка блоков данных зацикливается на блоке %1"),
                QStringLiteral("the chain of data blocks loops at block %1")}
                     .arg(block));
        seen[std::size_t(block)] = true;
        // Block 1 starts right after the header, so the number is reduced by one.
        const qsizetype start = headerSize + (block - 1) * blockSize;
        const int next = le16(d + start);
        const int lastOffset = qint16(le16(d + start + 4));
        // A negative offset marks a block without records. It adds nothing, but the chain goes on
        // through it.
        if (lastOffset >= 0) {
            // The offset must fall on a record boundary, and the last record must end inside the
            // block, counting the 6 bytes of the head.
            if (lastOffset % m_recordSize != 0 || 6 + lastOffset + m_recordSize > blockSize)
                fail(Said {
                    QStringLiteral("блок данных %1 указывает невозможную область записей (%2)"),
                    QStringLiteral("data block %1 claims an impossible record area (%2)")}
                         .arg(block)
                         .arg(lastOffset));
            // The offset is that of the last record, not of the end: 320 with records of 32 bytes
            // means 11 records.
            const int count = lastOffset / m_recordSize + 1;
            // Tested before the positions are added, so the list does not grow past the header's
            // count.
            if (m_records.size() + count > records)
                fail(Said {QStringLiteral("в блоках данных больше записей, чем %1 в заголовке"),
                    QStringLiteral("the data blocks hold more records than the header's %1")}
                         .arg(records));
            // Positions are counted from the start of the file, so decode() adds only the field's
            // offset.
            for (int i = 0; i < count; ++i)
                m_records.push_back(start + 6 + qsizetype(i) * m_recordSize);
        }
        block = next;
    }
    // Too many records were refused in the loop, so this catches a chain that ends too early. From
    // here on the record count equals the number of positions, and value() relies on that for its
    // range check.
    if (m_records.size() != records)
        fail(Said {QStringLiteral("в заголовке %1 записей, а в блоках данных %2"),
            QStringLiteral("the header says %1 records but the data blocks hold %2")}
                 .arg(records)
                 .arg(m_records.size()));
    m_recordCount = int(records);
}

// Turns one stored field into a QVariant, with null for no value. A broken value throws
// ValueFault; a blob structure that contradicts the table goes to fail(). With materialize false a
// blob passes the same checks but comes back as null, and raw keeps a memo as bytes. The caller
// must have checked both indexes.
QVariant ParadoxTable::decode(int record, int fieldIndex, bool materialize, bool raw) const
{
    const ParadoxField& field = m_fields[std::size_t(fieldIndex)];
    const char* p
        = m_db.constData() + m_records[std::size_t(record)] + m_offsets[std::size_t(fieldIndex)];
    const int size = field.size;
    // All zero bytes mean no value. A real zero is not mistaken for it, because a stored number 0
    // has its sign bit set: a four-byte 0 is 80 00 00 00.
    if (allZero(p, size))
        return {};
    // A value that cannot be read: a lenient open lists it and goes on.
    const auto bad = [](const Said& problem) { throw ValueFault {problem}; };
    // A blob file that does not belong to this table: never read past.
    const auto foreign = [&](const Said& problem) { fail(at(record, fieldIndex, problem)); };

    switch (field.type) {
    case 'A': {
        // Text shorter than the field ends at a zero byte; text that fills the field has none, and
        // then the full size is taken.
        const char* end = static_cast<const char*>(std::memchr(p, 0, size));
        return text(p, end ? end - p : size);
    }
    case 'S':
    case 'I':
    case '+':
        return int(flippedInt(p, size));
    case 'N':
    case '$':
        return flippedDouble(p);
    case 'D': {
        // The bytes 80 0A F9 3B are day 719163, which gives Julian day 2440588, that is 1 January
        // 1970.
        const QDate date = QDate::fromJulianDay(JulianDayZero + flippedInt(p, 4));
        if (!date.isValid())
            bad(Said {QStringLiteral("невозможная дата"), QStringLiteral("impossible date")});
        return date;
    }
    case 'T': {
        const qint64 ms = flippedInt(p, 4);
        // Milliseconds since midnight, so the highest accepted value is 86399999.
        if (ms < 0 || ms >= MsPerDay)
            bad(Said {QStringLiteral("время суток вне диапазона (%1 мс)"),
                QStringLiteral("time of day out of range (%1 ms)")}
                    .arg(ms));
        return QTime::fromMSecsSinceStartOfDay(int(ms));
    }
    case '@': {
        const double ms = flippedDouble(p);
        // About 27 000 years either way: far beyond any real stamp, safe for the arithmetic.
        if (!std::isfinite(ms) || std::fabs(ms) > 1e7 * double(MsPerDay))
            bad(Said {QStringLiteral("метка времени вне диапазона"),
                QStringLiteral("timestamp out of range")});
        // Rounded to whole milliseconds, since the stored double may lie slightly beside one.
        const qint64 whole = qint64(std::llround(ms));
        qint64 days = whole / MsPerDay;
        qint64 rest = whole % MsPerDay;
        // Division rounds towards zero, so a stamp before day zero needs a correction: -1 ms gives
        // 0 days and a rest of -1, which becomes day -1 and 86399999 ms.
        if (rest < 0) {
            rest += MsPerDay;
            --days;
        }
        return QDateTime(
            QDate::fromJulianDay(JulianDayZero + days), QTime::fromMSecsSinceStartOfDay(int(rest)));
    }
    case 'L': {
        const quint8 b = quint8(*p);
        // A zero byte has already been returned as null, so no value, false (0x80) and true (0x81)
        // stay three different results.
        if (b != 0x80 && b != 0x81)
            bad(Said {QStringLiteral("логическое значение 0x%1 — ни «да», ни «нет»"),
                QStringLiteral("logical value 0x%1 is neither true nor false")}
                    .arg(b, 2, 16));
        return b == 0x81;
    }
    case '#': {
        // Packed decimal: sign bit and digits after the point in the first byte, then 32 digits,
        // complemented when negative.
        const quint8 head = quint8(p[0]);
        const bool positive = head & 0x80;
        const int decimals = head & 0x3f;
        // The zero test at the top misses a field whose first byte holds only the number of
        // decimals. Without the sign bit and with no digits it is empty too, while a real zero has
        // the sign bit set.
        if (!positive && allZero(p + 1, size - 1))
            return {};
        // Six bits can say up to 63, but there are only 32 digits to place the point in.
        if (decimals > 32)
            bad(Said {QStringLiteral("упакованное десятичное с %1 знаками после запятой"),
                QStringLiteral("packed decimal with %1 decimals")}
                    .arg(decimals));
        QByteArray digits;
        for (int i = 0; i < 32; ++i) {
            // Two digits to a byte, the high half first: an even i takes the upper four bits, an
            // odd i the lower four.
            int nibble = (quint8(p[1 + i / 2]) >> (i % 2 ? 0 : 4)) & 0xf;
            if (!positive)
                nibble = 0xf - nibble;
            if (nibble > 9)
                bad(Said {QStringLiteral("упакованное десятичное с цифрой %1"),
                    QStringLiteral("packed decimal with a digit %1")}
                        .arg(nibble));
            // With 2 decimals the point goes in before digit 30, so digits ending in 12345 read as
            // 123.45. With 0 decimals i does not reach 32 and no point is written.
            if (i == 32 - decimals)
                digits += '.';
            digits += char('0' + nibble);
        }
        // A double holds about 16 significant digits, so a longer decimal is rounded here.
        const double v = digits.toDouble();
        return positive ? v : -v;
    }
    case 'Y':
        return QByteArray(p, size);
    default:
        break;
    }

    // Blobs: the leader holds the first bytes inline, then offset, length and modification number.
    const int leader = size - 10;
    const quint32 offset = le32(p + leader);
    const quint32 length = le32(p + leader + 4);
    // A length of 0 is an empty blob whatever the leader and offset hold.
    if (length == 0)
        return {};
    qint64 from = -1; // in the .mb; -1: in the leader
    QByteArray single; // the value of a block of its own, read with the block's header
    // A value that fits the leader is taken from the record itself and needs no blob file. With a
    // leader of 20, 15 bytes are inline, while 200 bytes are read from the .mb.
    if (length > quint32(leader)) {
        if (!m_mb)
            foreign(Said {QStringLiteral("значение хранится в файле %1.mb, а его нет"),
                QStringLiteral("the value is stored in the blob file %1.mb, which is missing")}
                        .arg(QFileInfo(m_name).completeBaseName()));
        const ParadoxBlobFile& mb = *m_mb;
        const qint64 mbSize = mb.size();
        if (!m_mbIsBlobFile)
            foreign(Said {QStringLiteral("файл .mb рядом с таблицей — не её файл BLOB (нет "
                                         "заголовка файла BLOB)"),
                QStringLiteral("the .mb beside the table is not its blob file (no blob file "
                               "header)")});
        // The low byte of the reference is the entry within a block and the rest is the block's
        // position: 0x12005 means entry 5 of the block at 0x12000. The entry 0xFF marks a block
        // that holds a single value.
        const quint32 index = offset & 0xff;
        const qint64 block = offset & ~quint32(0xff);
        // The first 4096 bytes are the blob file's own header, so no value can start there.
        if (block < MbBlock || block % MbBlock != 0)
            foreign(Said {QStringLiteral("ссылка на BLOB по смещению %1 — не начало блока"),
                QStringLiteral("blob reference at %1 is not the start of a block")}
                        .arg(block));
        const auto pastEnd = [&] {
            bad(Said {QStringLiteral(
                          "BLOB из %1 байт по смещению %2 выходит за конец файла .mb (%3 байт)"),
                QStringLiteral(
                    "blob of %1 bytes at %2 runs past the end of the blob file (%3 bytes)")}
                    .arg(length)
                    .arg(block)
                    .arg(mbSize));
        };
        // Running past the end of the file is a fault of this one value, so a lenient open can go
        // on with a blob file that was cut short. A block that is there but contradicts the
        // reference ends the open.
        if (block >= mbSize)
            bad(Said {
                QStringLiteral("блок BLOB по смещению %1 лежит за концом файла .mb из %2 байт"),
                QStringLiteral("blob block at %1 lies outside the blob file of %2 bytes")}
                    .arg(block)
                    .arg(mbSize));
        if (index == 0xff) {
            // A block of its own: type 2, count of 4 KB blocks, length, modification, data.
            if (block + 9 > mbSize)
                pastEnd();
            // The header alone to check it, with the value when it is asked for: one read.
            char b[9];
            // The length comes from the record, so it is held against the file's size before it
            // decides how much is read. If the value does not fit, only the nine header bytes are
            // read, and the checks below then report it.
            if (materialize && block + 9 + qint64(length) <= mbSize)
                single = mb.readWithHead(block, b, 9, length);
            else
                std::memcpy(b, mb.read(block, 9).constData(), 9);
            if (b[0] != 2)
                foreign(Said {QStringLiteral("блок BLOB по смещению %1 — не блок одного значения"),
                    QStringLiteral("blob block at %1 is not a single-blob block")}
                            .arg(block));
            // The block's own count limits the value: 5000 bytes and the 9 of the header need a
            // count of at least 2, since 5009 is more than 4096.
            const qint64 span = qint64(le16(b + 1)) * MbBlock;
            if (le32(b + 3) != length || 9 + qint64(length) > span)
                foreign(Said {
                    QStringLiteral("BLOB из %1 байт по смещению %2 не помещается в свой блок"),
                    QStringLiteral("blob of %1 bytes at %2 does not fit its block")}
                            .arg(length)
                            .arg(block));
            if (block + 9 + qint64(length) > mbSize)
                pastEnd();
            from = block + 9;
        } else {
            // Shared block: type 3, then 64 entries of offset/16, length/16 (rounded up),
            // modification number and length mod 16.
            if (index >= 64)
                foreign(Said {QStringLiteral("номер BLOB %1 вне диапазона"),
                    QStringLiteral("blob index %1 is out of range")}
                            .arg(index));
            // Only the part up to the wanted entry is read. For entry 5 that is 12 + 5 * 6 = 42
            // bytes, and the entry itself starts at byte 37.
            const qint64 headSize = 12 + 5 * (qint64(index) + 1);
            if (block + headSize > mbSize)
                pastEnd();
            const QByteArray head = mb.readInBlock(block, headSize);
            const char* b = head.constData();
            if (b[0] != 3)
                foreign(Said {QStringLiteral("блок BLOB по смещению %1 — не общий блок"),
                    QStringLiteral("blob block at %1 is not a shared block")}
                            .arg(block));
            const char* entry = b + 12 + 5 * index;
            const qint64 start = qint64(quint8(entry[0])) * 16;
            const quint32 paragraphs = quint8(entry[1]);
            // The entry must agree with the length in the record. 40 bytes need 3 paragraphs,
            // being above 32 and not above 48, and a remainder of 8. The remainder is reduced on
            // both sides, so for 48 bytes an entry may say 0 or 16.
            if (paragraphs == 0 || length > paragraphs * 16 || length <= (paragraphs - 1) * 16
                || length % 16 != quint32(quint8(entry[4])) % 16)
                foreign(Said {
                    QStringLiteral("BLOB из %1 байт не совпадает со своей записью в блоке %2"),
                    QStringLiteral("blob of %1 bytes does not match its entry in block %2")}
                            .arg(length)
                            .arg(block));
            // The 64 entries end at byte 332, so data cannot start before that, and a value in a
            // shared block must end within its 4096 bytes.
            if (start < 12 + 64 * 5 || start + qint64(length) > MbBlock)
                foreign(Said {QStringLiteral("BLOB в блоке %1 выходит за границу блока"),
                    QStringLiteral("blob in block %1 runs past the block")}
                            .arg(block));
            // The block may be the last one of a file that was cut, so fitting the block does not
            // mean that the bytes are there.
            if (block + start + qint64(length) > mbSize)
                pastEnd();
            from = block + start;
        }
    }
    // Placed before the early return, so that opening the table finds it and the removal of 8
    // bytes below has enough to remove.
    if (field.type == 'G' && length < 8)
        bad(Said {QStringLiteral("картинка из %1 байт короче своего префикса"),
            QStringLiteral("graphic of %1 bytes is shorter than its prefix")}
                .arg(length));
    // The checking pass ends here, after all the tests on the reference. Its null result says only
    // that nothing was wrong, and make() does not use it. A new check on stored blobs belongs
    // above this line.
    if (!materialize)
        return {};
    // Three sources: the leader when from is still -1, the bytes already read together with a
    // single-value block's header, or a read from the shared block.
    QByteArray bytes = from < 0 ? QByteArray(p, length)
        : !single.isNull()      ? single
                                : m_mb->readInBlock(from, length);
    if (field.type == 'G')
        bytes.remove(0, 8); // the prefix holds a type word and the image's length
    // Trailing zero bytes are dropped before decoding, or they would end up as characters in the
    // text. A raw request skips both steps and gets the bytes as stored.
    if (field.type == 'M' && !raw) {
        while (bytes.endsWith('\0'))
            bytes.chop(1);
        return text(bytes.constData(), bytes.size());
    }
    return bytes;
}

} // namespace orvex

/*
 * Opens a Paradox table from disk or memory and hands out its values by record and field number.
 * The ways in end in make(), which has parse() check the header and the chain of data blocks, then
 * chooses the text decoder, decodes the field names and checks each value once. Afterwards value()
 * and blobBytes() go through decode() to recordData(), which finds a record's block from the list
 * of first records. Const reads move the block window and reset the decoder, so a table must not
 * be read from two threads at once.
 */
#include "paradox/ParadoxTable.h"

#include "paradox/ParadoxFileBytes.h"
#include "paradox/ParadoxFormat.h"
#include "store/TableError.h"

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

using namespace ParadoxFormat;

namespace {

// The data blocks read at a time: one read for many records when they are read in order.
constexpr qint64 WindowBytes = 64 * 1024;

// Gives a converter name, such as IBM866 for 866, or an empty string for a number not listed, 0
// included. A name does not prove that this Qt build has the converter, so callers test the
// decoder as well.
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

} // namespace

ParadoxTable ParadoxTable::open(const QString& dbPath, int codePageOverride)
{
    Options options;
    // An override of 0 leaves the choice to the code page in the header.
    options.codePageOverride = codePageOverride;
    return open(dbPath, options);
}

ParadoxTable ParadoxTable::open(const QString& dbPath, const Options& options)
{
    auto db = std::make_shared<ParadoxBytesOnDisk>(dbPath, ParadoxBytesOnDisk::Kind::Table);
    std::shared_ptr<ParadoxFileBytes> mb;
    const QString mbPath = findBlobFile(dbPath);
    // A table without a .mb opens with a null blob file. That is an error later, in decode(), and
    // there only when a value does not fit in its record.
    if (!mbPath.isEmpty())
        mb = std::make_shared<ParadoxBytesOnDisk>(mbPath, ParadoxBytesOnDisk::Kind::BlobFile);
    return make(std::move(db), std::move(mb), QDir::toNativeSeparators(dbPath), options);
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
    // No blob bytes at all means a missing .mb, while an empty array counts as a .mb that is not a
    // blob file. The name serves the error texts.
    return make(std::make_shared<ParadoxBytesInMemory>(db),
        mb ? std::make_shared<ParadoxBytesInMemory>(*mb) : nullptr, name, options);
}

// The .db's chain of data blocks, and the few blocks last read from the file.
struct ParadoxTable::DataBlocks
{
    std::shared_ptr<ParadoxFileBytes> file;
    qint64 headerSize = 0;
    qint64 blockSize = 0;
    qint64 blocks = 0; // whole blocks in the file after the header
    // In chain order: each block's number and the index of its first record, with the record
    // count after the last block.
    std::vector<quint16> chain;
    // One entry longer than the chain: blocks of 10, 0 and 7 records give 0, 10, 10, 17, so entry
    // i + 1 minus entry i is the count of block i.
    std::vector<int> firstRecord;

    // Consecutive blocks of the file as read by one read, from window.
    QByteArray window;
    qint64 windowAt = -1;
    // The chain position of the block recordData() last served.
    std::size_t current = 0;
    // Set once a block has passed the check in recordData(); until then `current` must not be
    // relied on.
    bool haveCurrent = false;

    // Block `block` (1-based, inside the file), its 6-byte header first.
    const char* block(int block)
    {
        // Blocks count from 1: with a header of 2048 bytes and blocks of 4096, block 3 starts at
        // 10240. The pointer returned holds until a later call moves the window.
        const qint64 at = headerSize + (block - 1) * blockSize;
        if (windowAt < 0 || at < windowAt || at + blockSize > windowAt + window.size()) {
            // Cleared first, so that a read that throws leaves no window that seems filled.
            windowAt = -1;
            const qint64 end = headerSize + blocks * blockSize;
            // The window starts at the block asked for and may end inside another one. With 3 KB
            // blocks it holds 21 whole ones and 1 KB of the next, which fails the test above and
            // is read afresh when its turn comes.
            window = file->read(at, std::min(std::max(WindowBytes, blockSize), end - at));
            windowAt = at;
        }
        return window.constData() + (at - windowAt);
    }
};

ParadoxTable ParadoxTable::make(std::shared_ptr<ParadoxFileBytes> db,
    std::shared_ptr<ParadoxFileBytes> mb, const QString& name, const Options& options)
{
    // The order of steps matters: parse() supplies the code page and the raw names, the names need
    // the decoder, and the check of the values needs fields, blocks and decoder together.
    ParadoxTable table;
    table.m_name = name;
    table.m_db = std::make_shared<DataBlocks>();
    table.m_db->file = std::move(db);
    table.m_mb = std::move(mb);
    // The header block tells a blob file from any other file; a file cut short keeps it.
    table.m_mbIsBlobFile
        = table.m_mb && table.m_mb->size() >= MbBlock && table.m_mb->read(0, 1).at(0) == 0;
    table.parse();
    // The override wins even when the header names a code page of its own.
    const int codePage
        = options.codePageOverride != 0 ? options.codePageOverride : table.m_codePage;
    const QString encoding = encodingFor(codePage);
    table.m_decoder = std::make_shared<QStringDecoder>(encoding.toLatin1().constData());
    if (encoding.isEmpty() || !table.m_decoder->isValid()) {
        // Code page 0 or unknown: the etalon tables this reads are Russian.
        table.m_decoder = std::make_shared<QStringDecoder>("windows-1251");
    }
    // Reached when windows-1251 itself has no converter, since an unknown code page, from the
    // header or the override, has already fallen back to it.
    if (!table.m_decoder->isValid())
        throw TableError(QStringLiteral("Таблица Paradox %1: нет перекодировщика для кодовой "
                                        "страницы %2.\n(Paradox table %1: no text converter for "
                                        "code page %2)")
                             .arg(name)
                             .arg(codePage));
    // In the raw name each character stands for one byte, so its length is also the byte count and
    // toLatin1() restores what the file held.
    for (ParadoxField& field : table.m_fields)
        field.name = table.text(field.name.toLatin1().constData(), field.name.size());
    // Every value is checked now, so that reading a record later cannot fail.
    for (int r = 0; r < table.m_recordCount; ++r) {
        for (int f = 0; f < int(table.m_fields.size()); ++f) {
            try {
                // The result is dropped; the call is made for what it throws. A TableError is not
                // caught here, so a missing or foreign blob file stops a lenient open too.
                table.decode(r, f, false);
            } catch (const ValueFault& fault) {
                if (!options.lenient)
                    table.fail(table.at(r, f, fault.problem));
                // The loops run by record and then by field, so the list comes out sorted, which
                // the binary search in isUnreadable() depends on.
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
    // The canonical path is empty when the file does not exist; the path as given is then used.
    const QFileInfo info(target.isEmpty() ? dbPath : target);
    const QString wanted = info.completeBaseName() + QStringLiteral(".mb");
    QString found;
    const QStringList names = info.dir().entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        // An extension in plain lower or upper case with the table's exact base name wins at once.
        // Another mix of cases is remembered and returned if the whole folder offers nothing
        // better.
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
    // The comparison is case-sensitive, and of two fields with the same name the first is found.
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name == name)
            return int(i);
    return -1;
}

bool ParadoxTable::looksLikeTable(const QByteArray& head, qint64 fileSize)
{
    // The tests below read fixed places up to 0x39, so a shorter head is refused before them. A
    // true result is a likely match, not a promise that the table opens: the password mark, the
    // field list and the block chain are left to parse().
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
    // The version, file type, block size and field count limits are those of parse(); if one side
    // changes, the other has to follow, or files would be offered that do not open.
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
    // This is the header's own claim, not compared with the data blocks. The cap keeps a count
    // above INT_MAX from turning negative in the conversion.
    return int(std::min<quint32>(le32(head.constData() + 6), quint32(INT_MAX)));
}

bool ParadoxTable::knowsCodePage(int codePage)
{
    const QString encoding = encodingFor(codePage);
    return !encoding.isEmpty() && QStringDecoder(encoding.toLatin1().constData()).isValid();
}

std::vector<QVariant> ParadoxTable::record(int index) const
{
    std::vector<QVariant> values;
    values.reserve(m_fields.size());
    // An index out of range throws from the first value(), as parse() lets no table through
    // without fields.
    for (int f = 0; f < int(m_fields.size()); ++f)
        values.push_back(value(index, f));
    return values;
}

bool ParadoxTable::isUnreadable(int record, int field) const
{
    const auto it = std::lower_bound(m_unreadable.begin(), m_unreadable.end(),
        std::make_pair(record, field), [](const Unreadable& u, const std::pair<int, int>& key) {
            return std::make_pair(u.record, u.field) < key;
        });
    // The search stops at the first entry not before the key, which may belong to a later value,
    // so both numbers are compared.
    return it != m_unreadable.end() && it->record == record && it->field == field;
}

QVariant ParadoxTable::value(int record, int field) const
{
    // A wrong index is an error, never a null value.
    if (record < 0 || record >= m_recordCount || field < 0 || field >= int(m_fields.size()))
        fail(Said {QStringLiteral("нет значения в записи %1, поле %2"),
            QStringLiteral("no value at record %1, field %2")}
                 .arg(record)
                 .arg(field));
    // A null result can thus mean a blank or, after a lenient open, a value that could not be
    // read; isUnreadable() tells the two apart.
    if (!m_unreadable.empty() && isUnreadable(record, field))
        return {};
    try {
        return decode(record, field, true);
    } catch (const ValueFault& fault) {
        // Checked at open: the blob file changed since.
        fail(at(record, field, fault.problem));
    }
}

QByteArray ParadoxTable::blobBytes(int record, int field) const
{
    if (record < 0 || record >= m_recordCount || field < 0 || field >= int(m_fields.size()))
        fail(Said {QStringLiteral("нет значения в записи %1, поле %2"),
            QStringLiteral("no value at record %1, field %2")}
                 .arg(record)
                 .arg(field));
    const char type = m_fields[std::size_t(field)].type;
    // A field that is not a blob gives an empty array, as a blank or unreadable blob does.
    if (!isBlob(type) || (!m_unreadable.empty() && isUnreadable(record, field)))
        return {};
    try {
        // With raw set, a memo comes back undecoded and with its trailing zeros. A 'G' value still
        // loses its 8-byte prefix.
        return decode(record, field, true, true).toByteArray();
    } catch (const ValueFault& fault) {
        fail(at(record, field, fault.problem));
    }
}

void ParadoxTable::fail(const Said& problem) const
{
    // The three texts go in with one arg() call, so a percent sign followed by a digit in a file
    // name is not taken for a place marker.
    throw TableError(QStringLiteral("Таблица Paradox %1 не читается: %2.\n(Paradox table %1: %3)")
                         .arg(m_name, problem.ru, problem.en));
}

ParadoxTable::Said ParadoxTable::at(int record, int field, const Said& problem) const
{
    const QString& name = m_fields[std::size_t(field)].name;
    // Records count from 0 in the code and from 1 in messages: index 0 is reported as record 1.
    return {QStringLiteral("запись %1, поле «%2»: %3").arg(record + 1).arg(name, problem.ru),
        QStringLiteral("record %1, field \"%2\": %3").arg(record + 1).arg(name, problem.en)};
}

QString ParadoxTable::text(const char* data, qsizetype size) const
{
    // The decoder is shared by all texts of the table; without the reset, half a multi-byte
    // character at the end of one value would spill into the next.
    m_decoder->resetState();
    return m_decoder->decode(QByteArrayView(data, size));
}

void ParadoxTable::parse()
{
    // Fills the fields, their offsets and the block chain. Each number taken from the file is
    // checked before it serves as an offset or a count, because decode() and recordData() index by
    // these results without testing them again.
    DataBlocks& blocks = *m_db;
    const qint64 size = blocks.file->size();
    // The header takes at most 64 KB; it is read once and not kept.
    const QByteArray head = blocks.file->read(0, std::min<qint64>(size, 0x10000));
    const char* d = head.constData();
    if (size == 0)
        fail(Said {QStringLiteral("файл пуст"), QStringLiteral("the file is empty")});
    if (head.startsWith(QByteArrayLiteral("SQLite format 3")))
        fail(Said {QStringLiteral("это база SQLite, а не таблица Paradox"),
            QStringLiteral("the file is an SQLite database, not a Paradox table")});
    // Must come before the reads at fixed offsets that follow, which all lie below 0x58 until the
    // header size has been checked.
    if (size < MinHeader)
        fail(Said {QStringLiteral("файл слишком короткий для таблицы Paradox (%1 байт)"),
            QStringLiteral("the file is too short to be a Paradox table (%1 bytes)")}
                 .arg(size));

    const quint8 versionByte = quint8(d[0x39]);
    // The number stored here selects the layout: from 40 on the header is the extended one, with a
    // code page and the field list at 0x78, and from 70 on the table name takes 261 bytes.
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
    // Read as signed, so a value from 0x8000 up turns negative and fails the range check below.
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
    // The lower bound also guarantees that the places read below at 0x5c and 0x6a, in the extended
    // layout, belong to the header.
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
    if (m_recordSize < 1)
        fail(Said {QStringLiteral("размер записи 0"), QStringLiteral("record size is 0")});
    // The older layout yields 0 here, which sends make() to windows-1251 unless there is an
    // override.
    m_codePage = extended ? le16(d + 0x6a) : 0;
    m_keyed = fileType == 0;

    // Field descriptors, the name pointers (meaningless on disk), the table name, the names.
    const qsizetype tableNameSize = m_version >= 70 ? 261 : 79;
    // With 3 fields in version 40 the names start at 120 + 6 + 4 + 12 + 79 = 221.
    qsizetype at = fieldInfo + 2 * fieldCount + 4 + 4 * qsizetype(fieldCount) + tableNameSize;
    if (at > headerSize)
        fail(Said {QStringLiteral("заголовок в %1 байт мал для %2 полей"),
            QStringLiteral("header of %1 bytes is too small for %2 fields")}
                 .arg(headerSize)
                 .arg(fieldCount));
    int offset = 0;
    for (int i = 0; i < fieldCount; ++i) {
        ParadoxField field;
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
        // decode() relies on these sizes: it reads 4 or 8 bytes of the fixed types unasked and
        // takes the last 10 bytes of a blob field for its reference.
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
        // The search stays within the header. After each name `at` is at most headerSize, so the
        // length passed is never negative, and at 0 nothing is found.
        const char* end = static_cast<const char*>(std::memchr(d + at, 0, headerSize - at));
        if (end == nullptr)
            fail(Said {QStringLiteral("имена полей выходят за заголовок"),
                QStringLiteral("the field names run past the header")});
        // Kept as raw bytes (Latin-1 holds them losslessly) until the code page is known.
        field.name = QString::fromLatin1(d + at, end - (d + at));
        at = end - d + 1;
        // Fields lie side by side: sizes 20, 2 and 8 give offsets 0, 20 and 22 and a record of 30
        // bytes.
        m_offsets.push_back(offset);
        offset += field.size;
        m_fields.push_back(field);
    }
    // Records are stepped through by the record size and fields by these offsets; if the two
    // disagreed, values would be taken from the wrong bytes.
    if (offset != m_recordSize)
        fail(Said {QStringLiteral("поля занимают %1 байт, а размер записи %2"),
            QStringLiteral("the fields take %1 bytes but the record size is %2")}
                 .arg(offset)
                 .arg(m_recordSize));

    const qint64 blockSize = qint64(blockKb) * 1024;
    // A partial block at the end of the file is not counted, so a chain that leads to it is
    // refused below.
    const qint64 blockCount = (size - headerSize) / blockSize;
    // The most the file could hold: a 4 KB block has 4090 bytes for records, so 40 of 100 bytes,
    // and 10 such blocks take 400. The INT_MAX limit lets counts and indexes be int from here on.
    if (records > quint64(blockCount) * quint64((blockSize - 6) / m_recordSize)
        || records > quint32(INT_MAX))
        fail(Said {QStringLiteral("%1 записей не помещаются в %2 блоков данных"),
            QStringLiteral("%1 records cannot fit in %2 data blocks")}
                 .arg(records)
                 .arg(blockCount));
    blocks.headerSize = headerSize;
    blocks.blockSize = blockSize;
    blocks.blocks = blockCount;

    // Follow the chain of data blocks; each starts with next, previous and the offset of its last
    // record. Block numbers take 16 bits: no chain reaches past block 65,535.
    std::vector<bool> seen(std::size_t(std::min<qint64>(blockCount, 0xffff)) + 1, false);
    quint64 found = 0;
    // Block number 0 ends the chain; a table whose first block is 0 has no data blocks.
    for (int block = firstBlock; block != 0;) {
        if (block > blockCount)
            fail(Said {QStringLiteral("блок данных %1 лежит за концом файла (%2 блоков)"),
                QStringLiteral("data block %1 lies outside the file (%2 blocks)")}
                     .arg(block)
                     .arg(blockCount));
        // Besides refusing a loop, this bounds the walk: a block is visited once at most, even
        // when the blocks are empty and the record count does not grow.
        if (seen[std::size_t(block)])
            fail(Said {QStringLiteral("цепочка блоков данных зацикливается на блоке %1"),
                QStringLiteral("the chain of data blocks loops at block %1")}
                     .arg(block));
        seen[std::size_t(block)] = true;
        const char* b = blocks.block(block);
        const int next = le16(b);
        // Signed, because a negative offset marks a block without records. Such a block stays in
        // the chain and shares its first record number with the block after it.
        const int lastOffset = qint16(le16(b + 4));
        blocks.chain.push_back(quint16(block));
        blocks.firstRecord.push_back(int(found));
        if (lastOffset >= 0) {
            // The last record must start on a record boundary and end inside the block, counting
            // the 6 bytes of the block's header.
            if (lastOffset % m_recordSize != 0 || 6 + lastOffset + m_recordSize > blockSize)
                fail(Said {
                    QStringLiteral("блок данных %1 указывает невозможную область записей (%2)"),
                    QStringLiteral("data block %1 claims an impossible record area (%2)")}
                         .arg(block)
                         .arg(lastOffset));
            // The offset is that of the last record, not the end: 300 with records of 100 bytes
            // means 4 records.
            const int count = lastOffset / m_recordSize + 1;
            // Tested in each block, so `found` never passes the header's count and its conversion
            // to int holds.
            if (found + count > records)
                fail(Said {QStringLiteral("в блоках данных больше записей, чем %1 в заголовке"),
                    QStringLiteral("the data blocks hold more records than the header's %1")}
                         .arg(records));
            found += count;
        }
        block = next;
    }
    // Catches a chain that ends too early; one that holds too much was refused in the loop.
    if (found != records)
        fail(Said {QStringLiteral("в заголовке %1 записей, а в блоках данных %2"),
            QStringLiteral("the header says %1 records but the data blocks hold %2")}
                 .arg(records)
                 .arg(found));
    // The closing entry gives the last block an end, so recordData() can look at entry i + 1 for
    // any block.
    blocks.firstRecord.push_back(int(found));
    blocks.chain.shrink_to_fit();
    blocks.firstRecord.shrink_to_fit();
    m_recordCount = int(records);
}

const char* ParadoxTable::recordData(int record) const
{
    DataBlocks& blocks = *m_db;
    const std::vector<int>& first = blocks.firstRecord;
    std::size_t i = blocks.current;
    // Neighbouring records mostly share a block and skip the search. With first records 0, 10, 10,
    // 17, record 10 leads to the third block, as the second is empty. The caller must have checked
    // that the record exists.
    if (!blocks.haveCurrent || record < first[i] || record >= first[i + 1]) {
        // The last block whose first record is not after this one: empty blocks before it share
        // its first record.
        i = std::size_t(
            std::upper_bound(first.begin(), first.end() - 1, record) - first.begin() - 1);
        // Cleared before the check, so that after a failure the next call checks the block again
        // instead of serving it.
        blocks.haveCurrent = false;
        // A block as it is served again: it must still be the one open() checked.
        const char* b = blocks.block(blocks.chain[i]);
        const int next = i + 1 < blocks.chain.size() ? blocks.chain[i + 1] : 0;
        const int count = first[i + 1] - first[i];
        // A block that held 4 records of 100 bytes must still say 300, an empty one must still be
        // negative, and the link must still name the same next block. The check covers the block's
        // header, not the records themselves.
        const int lastOffset = qint16(le16(b + 4));
        if (le16(b) != next
            || (count > 0 ? lastOffset != (count - 1) * m_recordSize : lastOffset >= 0))
            fail(Said {QStringLiteral("блок данных %1 изменился после открытия таблицы"),
                QStringLiteral("data block %1 has changed since the table was opened")}
                     .arg(blocks.chain[i]));
        blocks.current = i;
        blocks.haveCurrent = true;
    }
    // For record 12 in a block that starts with record 10, at 100 bytes each, this is byte 206 of
    // the block. The pointer leads into the window, so the next block read can invalidate it.
    return blocks.block(blocks.chain[i]) + 6 + qint64(record - first[i]) * m_recordSize;
}

} // namespace orvex

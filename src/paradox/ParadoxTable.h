#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class QStringDecoder;

namespace orvex {

class ParadoxFileBytes;

// One column of a Paradox table as its header declares it.
struct ParadoxField
{
    QString name;
    char type = 0; // Paradox letter: A N S I $ D T @ L M B F O G + # Y
    int size = 0; // bytes in the record
};

// A strict, read-only reader of a Paradox table (.db, versions 3.0 to 7) with its blob file
// (.mb). open() reads and checks everything (header, data block chain, every value, every blob
// reference into the .mb) and throws TableError naming the file and the problem, so a caller
// that gets an object can read every record without further errors.
//
// Values (a field whose bytes are all zero is NULL and comes back as a null QVariant):
//   A  QString              N $  double            S I +  int
//   D  QDate                T    QTime             @      QDateTime (local wall-clock time)
//   L  bool                 #    double (decoded from the packed decimal)
//   M  QString (blob text)  F B O G Y  QByteArray (G without its 8-byte graphic prefix)
// Text is decoded in the header's code page; code page 0 (Paradox 3.x) or one unknown to the
// converter falls back to windows-1251. A non-zero codePageOverride wins over the header, for
// tables whose header is known to lie. Copies share one text converter and the open files with
// their cached blocks: read a table (and its copies) from one thread at a time.
//
// Neither file of open() is held in memory: the data blocks of the .db are read from the file a
// few at a time (the blocks of the record asked for and the ones after them, records being read
// mostly in order) and the .mb's values when they are asked for, so that a table of 50,000
// clients costs no more memory than one of 500. What the table keeps for its records is the
// chain of data blocks, six bytes per block of the .db (at most 65,535 blocks): records are
// reached by position and the chain need not follow the file's order. Both files must stay as
// they were while the table is read; a block that is no longer what open() checked, or a file
// that has become shorter, is a TableError.
class ParadoxTable
{
public:
    struct Options
    {
        int codePageOverride = 0;
        // A value that cannot be read (a blob pointer past the end of a .mb cut short, an
        // impossible date) comes back null and is listed in unreadable() instead of refusing
        // the table. A damaged header or block chain, and a blob file that does not belong to
        // the table (missing, another file's header, a blob block that does not match its
        // pointer), are refused all the same.
        bool lenient = false;
    };
    // A value that a lenient open gave up, with the reason in Russian and in English.
    struct Unreadable
    {
        int record = 0; // 0-based
        int field = 0;
        QString ru, en;
    };

    static ParadoxTable open(const QString& dbPath, int codePageOverride = 0);
    static ParadoxTable open(const QString& dbPath, const Options& options);
    // In-memory entry point (tests, fuzzing): mb is the blob file's content, if there is one.
    static ParadoxTable fromBytes(const QByteArray& db, const std::optional<QByteArray>& mb,
        const QString& name = QStringLiteral("<memory>"), int codePageOverride = 0);
    static ParadoxTable fromBytes(const QByteArray& db, const std::optional<QByteArray>& mb,
        const QString& name, const Options& options);

    // The .mb next to dbPath, matched case-insensitively; empty when there is none.
    static QString findBlobFile(const QString& dbPath);
    // Whether the first bytes of a file (at least 0x58 of them) are a Paradox data table's
    // header, judged by its fixed bytes only: the first look of a search, not a check.
    static bool looksLikeTable(const QByteArray& head, qint64 fileSize);
    // The record count such a header states.
    static int headerRecordCount(const QByteArray& head);
    // Whether texts of this code page can be read (else they are read as windows-1251).
    static bool knowsCodePage(int codePage);

    const std::vector<ParadoxField>& fields() const { return m_fields; }
    int fieldIndex(const QString& name) const; // -1 when absent
    int recordCount() const { return m_recordCount; }
    std::vector<QVariant> record(int index) const;
    QVariant value(int record, int field) const;
    // A blob field's bytes as stored (a memo undecoded, a graphic without its prefix); empty
    // for NULL and for a value listed in unreadable().
    QByteArray blobBytes(int record, int field) const;
    // In record then field order.
    const std::vector<Unreadable>& unreadable() const { return m_unreadable; }
    bool isUnreadable(int record, int field) const;

    int codePage() const { return m_codePage; } // as the header says, 0 for none
    int version() const { return m_version; } // 30, 35, 40, 50 or 70
    bool keyed() const { return m_keyed; } // file type 0: records in key order, with a .px

private:
    ParadoxTable() = default;
    struct DataBlocks;
    static ParadoxTable make(std::shared_ptr<ParadoxFileBytes> db,
        std::shared_ptr<ParadoxFileBytes> mb, const QString& name, const Options& options);
    void parse();
    // The bytes of a record, valid until another record is asked for.
    const char* recordData(int record) const;
    QVariant decode(int record, int field, bool materialize, bool raw = false) const;
    QString text(const char* data, qsizetype size) const;
    // A problem in the operator's Russian and in English, for the message that says both.
    struct Said
    {
        QString ru, en;
        template <typename... A> Said arg(const A&... a) const
        {
            return {ru.arg(a...), en.arg(a...)};
        }
    };
    // A value that cannot be read, as decode() raises it; the table's own fault otherwise.
    struct ValueFault
    {
        Said problem;
    };
    [[noreturn]] void fail(const Said& problem) const;
    Said at(int record, int field, const Said& problem) const;

    QString m_name;
    std::shared_ptr<DataBlocks> m_db;
    std::shared_ptr<ParadoxFileBytes> m_mb;
    std::vector<ParadoxField> m_fields;
    std::vector<int> m_offsets; // of each field in a record
    std::vector<Unreadable> m_unreadable;
    int m_recordCount = 0;
    int m_recordSize = 0;
    int m_codePage = 0;
    int m_version = 0;
    bool m_keyed = false;
    bool m_mbIsBlobFile = false;
    std::shared_ptr<QStringDecoder> m_decoder;
};

} // namespace orvex

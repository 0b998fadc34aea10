#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class QStringDecoder;

namespace orvex {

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
// tables whose header is known to lie. Copies share one text converter: read a table (and its
// copies) from one thread at a time.
class ParadoxTable
{
public:
    static ParadoxTable open(const QString& dbPath, int codePageOverride = 0);
    // In-memory entry point (tests, fuzzing): mb is the blob file's content, if there is one.
    static ParadoxTable fromBytes(const QByteArray& db, const std::optional<QByteArray>& mb,
        const QString& name = QStringLiteral("<memory>"), int codePageOverride = 0);

    // The .mb next to dbPath, matched case-insensitively; empty when there is none.
    static QString findBlobFile(const QString& dbPath);

    const std::vector<ParadoxField>& fields() const { return m_fields; }
    int fieldIndex(const QString& name) const; // -1 when absent
    int recordCount() const { return m_recordCount; }
    std::vector<QVariant> record(int index) const;
    QVariant value(int record, int field) const;

    int codePage() const { return m_codePage; } // as the header says, 0 for none
    int version() const { return m_version; } // 30, 35, 40, 50 or 70

private:
    ParadoxTable() = default;
    void parse();
    QVariant decode(int record, int field, bool materialize) const;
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
    [[noreturn]] void fail(const Said& problem) const;

    QString m_name;
    QByteArray m_db;
    std::optional<QByteArray> m_mb;
    std::vector<ParadoxField> m_fields;
    std::vector<int> m_offsets; // of each field in a record
    std::vector<qsizetype> m_records; // file offset of each record, in chain order
    int m_recordCount = 0;
    int m_recordSize = 0;
    int m_codePage = 0;
    int m_version = 0;
    std::shared_ptr<QStringDecoder> m_decoder;
};

} // namespace orvex

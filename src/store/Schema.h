#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace orvex {

enum class FieldType {
    Text,
    Integer,
    Float,
    DateTime,
    Memo,
    Graph, // GraphBlob: little-endian doubles
    Blob,
    AutoInc, // read-only record number
};

bool isBlobType(FieldType type);

struct FieldDef
{
    QString name;
    FieldType type;
    int since = 1; // the base format that first had it (Schema::Format)
};

// How the records of a table are ordered for the cursor.
enum class RecordOrder {
    Added, // by rowid: the order in which records were added
    Key, // by the text key field
};

struct TableDef
{
    QString fileName; // exact, as on disk
    QString sqlName; // the SQL table inside the file
    std::vector<FieldDef> fields; // in creation order
    RecordOrder order = RecordOrder::Added;
    QString keyField; // only for RecordOrder::Key
    QString hiddenId; // internal INTEGER PRIMARY KEY that keeps rowids stable; not a field
    int since = 1; // the base format that first had it

    const FieldDef* field(const QString& name) const; // case-insensitive
};

// The seven tables of the data folder, and nothing else: every table and field name that ends
// up in SQL comes from here.
class Schema
{
public:
    // The format of a base this program makes: 1 the six tables of the first version, 2 the
    // norms table and the verdict's fields. A base of a later format is refused, an earlier
    // one upgraded on its first open.
    static constexpr int Format = 2;

    static const std::vector<TableDef>& tables();
    // The definition for a file name (case-insensitive, folder ignored), or nullptr.
    static const TableDef* forFile(const QString& fileName);
    // A field's column type in a file, and on a server.
    static QString sqlType(FieldType type);
    static QString serverType(FieldType type);
    // "name" quoted for SQL after checking it is a plain identifier.
    static QString quoted(const QString& name);
};

} // namespace orvex

#pragma once

#include <QByteArray>
#include <QHash>

#include <vector>

namespace orvex {

class Table;

// The etalons a base holds, by what they store: an import skips a record that is one of them.
// Two etalons are the same when every stored field but the number (Nr) is equal: texts and
// dates as stored, numbers by value, curves and photo byte for byte; an empty text or curve is
// the same as none, a number or date left out only the same as one left out. The
// texts and numbers of every etalon are read once; curves and photos only of an etalon whose
// other fields are the same as a new one's.
class KnownEtalons
{
public:
    explicit KnownEtalons(Table& etalons);

    // Whether the row being inserted into the table (all its values set, not posted) stores
    // what an etalon of the base stores, or one posted and noted since. Throws TableError
    // when the base cannot be read.
    bool holdsInserted();
    // The etalon just posted from that row, so that the same record again is skipped too.
    void notePosted(qint64 id);

private:
    // The texts, numbers and dates of the row being inserted, hashed.
    QByteArray insertedFields() const;
    // Whether the stored etalon `id` holds the inserted row's curves and photo.
    bool sameBlobs(qint64 id) const;
    void readAll();

    Table& m_etalons;
    bool m_read = false;
    std::vector<int> m_fieldIndexes, m_blobIndexes;
    QHash<QByteArray, std::vector<qint64>> m_byFields;
    QByteArray m_lastFields;
};

} // namespace orvex

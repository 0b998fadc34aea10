#pragma once

#include <QByteArray>

namespace orvex {

class Field;

// Byte access to one BLOB field of the current row, held for a short while. Opening for
// write empties the field and needs the row in edit or insert state; what is written is
// part of the row and stored by the next Post. Destroying the stream ends the access.
class BlobStream
{
public:
    enum class Mode { Read, Write };

    BlobStream(Field& field, Mode mode);
    BlobStream(const BlobStream&) = delete;
    BlobStream& operator=(const BlobStream&) = delete;

    // The field's length; when reading, measured before any byte is loaded.
    qint64 Size() const;
    qint64 position() const { return m_position; }
    // Copies up to count bytes from the position; 0 at the end, the buffer untouched then.
    qint64 Read(char* buffer, qint64 count);
    void Write(const char* buffer, qint64 count);
    // Copies count bytes from the source's position; count 0 copies the whole source.
    void CopyFrom(BlobStream& source, qint64 count);

private:
    void load();

    Field& m_field;
    Mode m_mode;
    QByteArray m_data; // the field's bytes when reading, loaded at the first read
    bool m_loaded = false;
    qint64 m_position = 0;
};

} // namespace orvex

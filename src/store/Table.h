#pragma once

#include "store/Schema.h"
#include "store/TextPrefix.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvex {

class Engine;
class Field;
class Session;
class TableError;

// A cursor over one table: a file of a data folder, or a table of a server base when the
// database name is a server URI. Opening reads only the row ids in record order; a row's
// fields are read when first asked for, its BLOBs one by one. Every Post is one transaction.
class Table : public QObject
{
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit Table(Session& session, QObject* parent = nullptr);
    ~Table() override;

    // The column that holds a row's id.
    QString idColumn() const;
    // Counts the times its rows were read whole (opened, or read again after another station's
    // change): what was read of them before may be stale after. Its own posts and deletes tell
    // their row through rowStored and rowDeleted instead.
    quint64 readStamp() const { return m_readStamp; }
    // The session it belongs to (where its errors that cannot be thrown go).
    Session& session() const { return m_session; }
    // A folder, or a server URI (BaseLocation).
    void setDatabaseName(const QString& location);
    const QString& databaseName() const { return m_location; }
    void setTableName(const QString& fileName);
    const QString& tableName() const { return m_fileName; }
    // The table file; for a table on a server, the server (without a password) and the table.
    QString filePath() const;
    // Opens the file read-only whatever its permissions (an import source): nothing is written
    // to it. Set before Open.
    void setOpenReadOnly(bool readOnly) { m_openReadOnly = readOnly; }

    void Open();
    void Close();
    bool isActive() const { return m_state != State::Inactive; }
    void setActive(bool active);
    State state() const { return m_state; }
    bool modified() const;
    // Why records cannot be stored in this table (its file or folder is write-protected);
    // empty when they can. Edit, Insert, Post and Delete then fail with the operator's text.
    const QString& readOnlyReason() const { return m_readOnly; }
    // Why the last Open refused the file, judged by reading it only; empty when it did not.
    const QString& refusalReason() const { return m_refusal; }

    int recordCount() const;
    // 1-based position of the current row; 0 on an empty table or while inserting.
    int recNo() const;
    // Moves to a position; does nothing (no event) when it does not exist or is current.
    void setRecNo(int recNo);
    void First();
    void Next();
    bool eof() const { return m_eof; }
    // Exact match on the key field of a lookup table.
    bool FindKey(const QString& value);
    bool FindFirst();
    // Stores a row of a lookup table holding only `value` in its key field unless one with that
    // key is there, also one another writer stored since this table was opened (then nothing is
    // written and nothing fails); the cursor goes to that row. True when this call stored it.
    bool InsertKey(const QString& value);

    void Insert();
    // On a row already in edit state this changes nothing, except for a held edit (below),
    // whose values are dropped first: controls call it before every change they make.
    void Edit();
    // A command that assigns fields and may then find nothing to store marks the row first;
    // holdUnposted() then leaves its open edit as it is but not asked for: leaving the row,
    // Post, or the next Edit return the row to the mark (a row that was browsing is cancelled)
    // instead of storing those values behind the operator's back.
    void markRow();
    void holdUnposted();
    bool isHeld() const { return m_held; }
    // A view that shows a field of its own reading (a grid's row) tells what it showed before
    // the edit changes it: on a shared base that is what the post is weighed against, as if the
    // cursor had read it. Texts a grid shows cut are not told.
    void noteShown(int fieldIndex, const QVariant& stored);
    // A view has an editor open on the current row (a grid cell being typed into): other
    // stations' changes are read in once it closes, as during an edit.
    void setViewEditing(bool editing);
    // On a server base, a post of a row another station changed or deleted since it was read
    // throws TableConflict: nothing is stored, the row is read again (or is gone) and the typed
    // values are kept for reapplyKept(). A post whose commit the server never answered (the
    // link broke) fails and keeps the row as typed; the next Post asks the server whether it
    // was stored, and then neither stores the row twice nor takes that post for another
    // station's change (the operator is told through the session's notices).
    void Post();
    void Cancel();
    void Delete();
    // The values of the last post refused by a conflict, by field name; empty when none.
    const std::vector<std::pair<QString, QVariant>>& keptValues() const { return m_kept; }
    // Those fields side by side: what was typed here, what the other station stored meanwhile
    // (as read when the post was refused), and whether they clash (both changed the field, to
    // different values). A post whose fields do not clash is not refused: it is stored over
    // the other station's values, which it leaves as they are.
    struct KeptField
    {
        QString field;
        QVariant mine;
        QVariant theirs;
        bool clash = false;
        QVariant base; // what it held when this station read it, when known
        bool baseKnown = false;
    };
    const std::vector<KeptField>& keptFields() const { return m_keptFields; }
    // Puts the kept values into their row (into a new row when it was deleted), ready to post
    // and shown by the views (afterScroll); `chosen` replaces some of them by field name, and a
    // field chosen as the other station stored it is not written. The post is checked against
    // the row as read when it was refused: a change made after that is a conflict again. The
    // kept values are then dropped.
    void reapplyKept(const std::vector<std::pair<QString, QVariant>>& chosen = {});
    void dropKept();
    // Whether the row of the kept values was deleted by the other station.
    bool keptDeleted() const { return m_keptDeleted; }
    // What the last refusal said: the record by what the operator knows it by, the table in
    // words.
    const QString& conflictText() const { return m_conflictText; }
    // Someone shows the conflicts of this table with a question of his own, the refusal in it:
    // the TableConflict thrown then says so (TableConflict::asked), and the error boundary
    // leaves it to him.
    void setConflictsAsked(bool asked) { m_conflictsAsked = asked; }
    // The record as the operator knows it: plate, car and date of a client; name, car and date
    // of an etalon; the key of a lookup value.
    QString recordTitle();
    // The table in words, as in «в таблице клиентов».
    QString tableWords() const;

    Field& FieldByName(const QString& name);
    Field* findField(const QString& name);
    int FieldCount() const { return int(m_fields.size()); }
    Field& fields(int index);

    // The stored value of the current row (SQLite's representation), and its replacement.
    // Field converts between these and the types the program works with.
    QVariant value(int fieldIndex);
    // The byte length of a BLOB field of the current row, without reading its bytes when they
    // are not loaded yet (a damaged field may be huge).
    qint64 blobSize(int fieldIndex);
    void setValue(int fieldIndex, const QVariant& stored);
    void appendBytes(int fieldIndex, const char* data, qint64 count);

    // The beginning of a text field of the current row, at most `maxChars` characters, read
    // without loading the rest: a damaged base may hold hundreds of megabytes in one field, and
    // a view shows a screenful. `cut` tells that more is stored.
    using TextPrefix = orvex::TextPrefix;
    TextPrefix textPrefix(int fieldIndex, qsizetype maxChars);

    // Values of non-BLOB fields of stored records [first, first + count) by position, for
    // grids; the cursor does not move. Texts are cut at GridTextChars characters.
    static constexpr int GridTextChars = orvex::GridTextChars;
    std::vector<std::vector<QVariant>> readRows(
        int first, int count, const std::vector<int>& fieldIndexes) const;

    // A filter narrows the cursor to some rows (TableFilter.cpp): record count, record number,
    // First, Next and setRecNo then work on those rows, in record order. Row ids that are not
    // in the table are ignored. The cursor stays on its row when that row is kept, else it goes
    // to the first one. A row stored while filtered joins the list, whatever it holds; a row
    // that no longer matches after an edit stays until the next filter. Leaving a row stores
    // it first, as any move does.
    void setRowFilter(std::vector<qint64> rowIds);
    // The filter's rows found again (after another station's change): the list becomes those
    // of `rowIds` in the table, with the current row kept, which stays current. afterFilter
    // follows when the list changed (afterScroll too when the current row is gone). Nothing
    // changes while a row is edited or without a filter.
    void refreshRowFilter(std::vector<qint64> rowIds);
    // Back to all rows, on the row that was current when the first filter was set (or on the
    // row now current with KeepRow, and there also when that first row is gone).
    enum class FilterExit { BackToStart, KeepRow };
    void clearRowFilter(FilterExit exit = FilterExit::BackToStart);
    bool isFiltered() const { return m_filter.active; }
    // The number of records without the filter.
    int unfilteredCount() const;
    // The current row's id, 0 while inserting or on an empty list.
    qint64 rowId() const;
    // Moves to the row with that id when the cursor's list holds it.
    bool locate(qint64 rowId);
    // Counts other writers' changes to the table the engine was told of (ClientFind's keys
    // read aside are stale once it moved).
    qint64 othersChangeCount() const;
    // Opens, on another thread, a connection of that thread's own that reads this table
    // (Engine::reader): called there with the name to give it.
    std::function<bool(const QString& connection)> readerOpener() const;

signals:
    void afterOpen();
    void afterClose();
    void afterInsert();
    // The current row went into edit state (not fired for an insert: afterInsert is).
    void afterEdit();
    void afterPost();
    void afterCancel();
    void afterDelete();
    // The row with this id was stored (inserted or changed), or deleted: sent just before
    // afterPost / afterDelete, for whoever keeps something per row (the search's keys).
    void rowStored(qint64 rowId);
    void rowDeleted(qint64 rowId);
    void afterScroll();
    // The cursor's list of rows was narrowed or widened (afterScroll follows).
    void afterFilter();
    // A post was refused because another station changed or deleted the row meanwhile: the row
    // shows as it is stored now, and keptValues() holds what was typed (the TableConflict
    // follows).
    void postRefused();
    // Another station changed the table's rows: they were read again, the current record kept
    // (afterScroll follows when it changed or went). Held back while a row is edited.
    void afterRefresh();
    // Sent just before afterRefresh when the other stations' notices named the rows they
    // stored or deleted: only those were read again (readStamp stays), and whoever keeps
    // something per row updates those rows alone. Without it, every row may have changed.
    void othersChangedRows(const std::vector<qint64>& rowIds);

private:
    friend class TableSql;
    // "?,?,...": `count` bound values.
    static QString placeholders(int count);
    // The connection its statements run on (the session's SQLite one, or its server's), and
    // the SQL name of a table beside it (attached under this table's alias in a file): for the
    // readers that write their own SQL, through TableSql.
    QSqlDatabase database() const;
    QString sqlName(const QString& table) const;
    void checkActive() const;
    void checkEditing(int fieldIndex) const;
    void checkWritable() const;
    struct Written
    {
        qint64 id = 0;
        int rows = 0;
    };
    // Runs one statement in a transaction of its own; returns the last inserted row id.
    Written write(const QString& sql, const QVariantList& values, const QString& what);
    void checkBrowseMode();
    void discardRow();
    void moveTo(int pos);
    void loadIds();
    void loadValues(int fieldIndex);
    // A BLOB up to this size is read with another BLOB of its row (loadValues).
    static constexpr qint64 BlobsTogether = 4 * 1024 * 1024;
    qint64 postInsert();
    // `round` counts the posts made again after another station's post came between.
    void postUpdate(int round = 0);
    // After an UPDATE that found the row at another version: returns when the other station
    // left every field changed here alone (the version is then the stored one, to post again);
    // refuses the post otherwise, and after a few rounds of others' posts in between.
    void mergeWithStored(int attempt);
    [[noreturn]] void refuseStale(bool deleted, std::vector<KeptField> fields, qint64 version);
    // The record for a message, from what is read of it already: «plate, car, date», or its id.
    QString recordName() const;
    qint64 storedVersion(qint64 id) const;
    // The version of the current row, read when anything of it is first read or edited, so
    // that a post is checked against what the views showed.
    void ensureVersion();
    // What a field held before this edit first changed it (a BLOB by its digest), when known
    // to be of the version read.
    void noteBase(int fieldIndex);
    // `rows` empty: any row may have changed.
    void othersChanged(const std::vector<qint64>& rows);
    void refreshRows();
    // The named rows read again in the cursor's list (and the filter's whole list): false
    // when they cannot be placed that way (a list in key order), then all are read.
    bool refreshNamedRows(const std::vector<qint64>& rows);
    QString sqlTable() const;
    QString orderBy() const;
    // Takes the row ids read in record order, narrowed by the filter when one is set.
    void takeIds(std::vector<qint64> ids);
    // A row stored while filtered is kept in the list.
    void admitToFilter(qint64 id);
    struct RowFilter
    {
        bool active = false;
        std::vector<qint64> all; // every row id in record order
        qint64 startRow = 0; // the row current before the first filter
    };
    RowFilter m_filter;
    [[noreturn]] void fail(const QSqlQuery& q) const;
    QString errorText(const QSqlError& error) const;
    // A post whose COMMIT went out unanswered (TablePostCheck.cpp).
    struct PostAttempt
    {
        bool inserting = false;
        qint64 rowId = 0; // the edited row; the new row's id, read before the COMMIT
        QString token; // stored with the row; empty where the table has no token column
        qint64 version = -1; // the row's version had the post been stored
        std::vector<QVariant> values; // what was sent, by field
        std::vector<char> sent;
    };
    // Adds the post's token to an INSERT's columns or an UPDATE's SETs (`placeholder` "" or
    // "=?") and notes what the statement sends.
    void stampPost(QStringList& columns, QVariantList& values, const QString& placeholder);
    // Throws the failure of a COMMIT: CommitUnanswered when the server may have stored it after
    // all (the stamped post is then kept for the next post to check), else a plain TableError.
    [[noreturn]] void failCommit(
        PostAttempt attempt, qint64 insertedId, const QString& what, const QSqlError& error);
    // Before a post: was the unanswered one stored? Then what is left to store goes onto the
    // stored row, checked against the version it got.
    void resumeUnanswered();
    PostAttempt m_attempt; // stamped for the write in progress
    std::optional<PostAttempt> m_unanswered;
    QString m_tokenColumn; // Engine::Opened::postToken

    Session& m_session;
    QString m_location;
    QString m_fileName;
    const TableDef* m_def = nullptr;
    Engine* m_engine = nullptr;
    quint64 m_readStamp = 0;
    QString m_alias; // the table as SQL names it
    QString m_handle; // what the engine closes
    QString m_readOnly;
    QString m_refusal;
    std::vector<std::unique_ptr<Field>> m_fields;
    std::vector<qint64> m_ids; // row ids in record order
    int m_pos = -1; // index into m_ids, -1 when empty
    bool m_eof = true;
    State m_state = State::Inactive;
    bool m_held = false;
    bool m_openReadOnly = false;
    qint64 m_version = -1; // the current row's version when it was read; -1 not read
    bool m_refreshPending = false; // another station changed rows during an edit
    std::vector<qint64> m_pendingRows; // the rows those changes named
    bool m_pendingWhole = false; // one of them named none: all are read
    bool m_viewEditing = false;
    bool m_storedOverOthers = false; // the last post was stored beside another station's
    std::vector<std::pair<QString, QVariant>> m_kept;
    std::vector<KeptField> m_keptFields;
    bool m_keptDeleted = false;
    qint64 m_keptRow = 0; // the row id of the kept values
    qint64 m_keptVersion = -1; // its version when the post was refused
    QString m_conflictText;
    bool m_conflictsAsked = false;
    QMetaObject::Connection m_notification;
    QMetaObject::Connection m_restored;
    struct RowMark
    {
        State state = State::Browse;
        std::vector<QVariant> values;
        std::vector<char> loaded;
        std::vector<char> changed;
    };
    RowMark m_mark;
    // The beginning of a stored text or BLOB value read incrementally; falls back to reading
    // the value through SQL where the value is no text (null is given back as no text).
    TextPrefix storedTextHead(qint64 rowId, int fieldIndex, qsizetype maxChars) const;
    // Returns a held row to its mark.
    void dropHeld();
    // The current row: values, which are read, which are changed since Edit or Insert.
    std::vector<QVariant> m_values;
    std::vector<char> m_loaded;
    std::vector<char> m_changed;
    // Per field, what it held when this edit first changed it (on a base shared by stations).
    std::vector<QVariant> m_base;
    std::vector<char> m_baseKnown;
};

} // namespace orvex

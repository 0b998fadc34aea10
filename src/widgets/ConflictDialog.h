#pragma once

#include <QDialog>
#include <QStringList>
#include <QVariant>

#include <vector>

class QComboBox;
class QLabel;
class QTableWidget;

namespace orvex {

class Table;

// The question after a post that another station's change refused (a shared server base): the
// refusal first, then every field changed here beside what the other station stored
// («на другой станции» / «здесь») and what will be stored as the operator picks it, a text
// field also both. «Сохранить» stores exactly the last column (the post is checked again:
// a station that changed the record meanwhile refuses it once more); «Не сохранять» leaves
// the record as the other station stored it. Opened window-modal, never executed.
class ConflictDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Pick { Theirs, Mine, Both };

    // Built from the table's kept fields (Table::keptFields) as they are now.
    ConflictDialog(Table& table, QWidget* parent = nullptr);

    // One line per field as the operator knows it (the curves of a record make one line).
    int lines() const { return int(m_lines.size()); }
    QString lineName(int line) const;
    bool lineClashes(int line) const;
    bool canTakeBoth(int line) const;
    void setPick(int line, Pick pick);
    Pick pick(int line) const;
    // What the columns show.
    QString theirsText(int line) const;
    QString mineText(int line) const;
    QString storedText(int line) const;
    // The field's name as the tabs show it.
    static QString shownName(const QString& field);
    // A text that takes both: the other station's with what was added here, or both one
    // after the other.
    static QString bothTexts(const QString& theirs, const QString& mine, const QVariant& base);

    QTableWidget* grid() const { return m_grid; }
    QComboBox* pickBox(int line) const;

public slots:
    void accept() override;
    void reject() override;

private:
    struct Line
    {
        QString name;
        std::vector<int> fields; // indexes into m_fields
        bool clash = false;
        bool text = false;
        Pick pick = Pick::Mine;
    };
    struct Kept
    {
        QString field;
        int type = 0; // FieldType
        QVariant mine;
        QVariant theirs;
        QVariant base;
        bool baseKnown = false;
    };
    QVariant storedValue(const Kept& kept, Pick pick) const;
    QString shown(const Line& line, bool theirs, Pick pick) const;
    void showLine(int line);

    Table& m_table;
    bool m_deleted = false;
    std::vector<Kept> m_fields;
    std::vector<Line> m_lines;
    QLabel* m_refusal = nullptr;
    QTableWidget* m_grid = nullptr;
    bool m_done = false;
};

} // namespace orvex

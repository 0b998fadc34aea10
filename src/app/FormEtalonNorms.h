#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;

namespace orvex {

class NormsBook;
class NormsEditor;
class OperatorDialogs;
class Table;

// «Нормы эталона»: the current etalon's own norms over its type's. A value that differs from the
// type's becomes an override, one equal to it or cleared removes it, «По умолчанию» removes them
// all; each change stores the etalon's NormsOwn at once. It follows the etalon table's current
// row, so the window always speaks of the etalon the tab shows. Created hidden, kept to the end.
class FormEtalonNorms : public QDialog
{
    Q_OBJECT
public:
    FormEtalonNorms(Table& etalons, NormsBook& book, OperatorDialogs& dialogs, QWidget* mainWindow);

    // The etalon tab's «Нормы эталона…»: shown over the main window, or brought to front.
    void showCentred();
    // Reads the current etalon and the norms of its type again.
    void reload();

    QLabel* LabelEtalon = nullptr; // which etalon, or why its norms cannot be edited
    NormsEditor* EditorNorms = nullptr;

private:
    void store(const QString& overrides);

    Table& m_etalons;
    NormsBook& m_book;
    QPointer<QWidget> m_mainWindow;
};

} // namespace orvex

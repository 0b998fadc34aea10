#pragma once

#include "records/NormsPage.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace orvex {

class OperatorDialogs;

// The norms of one injector type as a table the operator edits: the threshold, its value, the
// unit and where it comes from. A value is typed into its cell and taken by Enter, Tab or
// leaving the cell; a refused one says why under the table and the cell shows the norm as it
// was. The editor only checks: its owner stores what it accepts (changeAccepted, and
// defaultsRequested once the operator said Yes) and shows the norms again.
class NormsEditor : public QWidget
{
    Q_OBJECT
public:
    NormsEditor(OperatorDialogs& dialogs, QWidget* parent = nullptr);

    // What the table shows; the type list is hidden for an etalon, whose type is its own.
    void showPage(const NormsPage& page);
    const NormsPage& page() const { return m_page; }
    // The question «По умолчанию» asks first (No by default).
    void setDefaultsQuestion(const QString& text) { m_defaultsQuestion = text; }
    // Why the last typed value was refused; empty after an accepted one.
    QString refusal() const;
    // The type list's choice.
    InjectorType chosenType() const;
    void chooseType(InjectorType type);

    static constexpr int ValueColumn = 1;

    QLabel* LabelNormsType = nullptr;
    QComboBox* ComboNormsType = nullptr;
    QTableWidget* GridNorms = nullptr;
    QLabel* LabelNormsRefusal = nullptr;
    QPushButton* ButtonNormsDefaults = nullptr;

signals:
    void typeChosen(InjectorType type);
    void changeAccepted(const NormsPage::Change& change);
    void defaultsRequested();

private:
    void cellEdited(int row, int column);
    void defaultsClicked();
    void showRow(int row, const NormsPage::Row& shown);

    OperatorDialogs& m_dialogs;
    NormsPage m_page;
    QString m_defaultsQuestion;
    bool m_loading = false;
};

} // namespace orvex

#pragma once

#include <QColor>
#include <QDialog>
#include <QPointer>

#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QWindow;

namespace orvex {

class DBEdit;
class DBMemo;
class NormsBook;
class NormsEditor;
class OperatorDialogs;
class PastDatePermission;
class Table;

// A curve colour in the settings: a small rounded bar that reports the release of any mouse
// button over it.
class ColourShape : public QWidget
{
    Q_OBJECT
public:
    explicit ColourShape(QWidget* parent = nullptr);

    QColor brushColour() const { return m_colour; }
    void setBrushColour(const QColor& colour);

signals:
    void released();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor m_colour = Qt::black;
};

// Program settings: curve colours, station details, the flow unit of the report, past-record
// permission; and the norms of the verdict per injector type, on a page of their own.
// Created hidden at start-up and kept until the program ends; closing it only hides it.
// While it is open the settings row stays in edit state, so the details can be typed in; they
// are stored by the next colour change or, when typed since the window was last activated, on
// closing.
class FormSetup : public QDialog
{
    Q_OBJECT
public:
    // The norms page stores into `norms` and asks through `dialogs`.
    FormSetup(Table& settings, PastDatePermission& pastDates, NormsBook& norms,
        OperatorDialogs& dialogs, QWidget* mainWindow);
    ~FormSetup() override;

    // The Setup menu item: centred over the main window, or brought to front when open.
    void showCentred();

    // Asks the operator for a colour, starting from `start` (the shape's colour); calls `done`
    // only on a choice.
    // Replaceable so that tests can answer instead of the operator.
    using ColourPicker = std::function<void(QColor start, std::function<void(QColor)> done)>;
    ColourPicker pickColour;

    bool detailsChanged() const { return m_detailsChanged; }

    static QColor colourOf(int number);
    static int numberOf(const QColor& colour);

    void FormActivate();
    void Button1Click();
    // Picks a colour for shape `index`: the shapes follow the fields of BaseColours (six
    // channels, then the etalon).
    void ShapeClick(int index);

    // The longest flow unit: a short word such as «мл» or «см³».
    static constexpr int FlowUnitLength = 12;

    QTabWidget* PageControlSetup = nullptr; // «Основные», «Нормы»
    ColourShape* Shapes[7] = {};
    DBMemo* DBMemo1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    DBEdit* DBEditFlowUnit = nullptr; // FlowUnit, empty: «мл»
    NormsEditor* EditorNorms = nullptr; // the «Нормы» page's table

public slots:
    void reject() override;

private:
    // The window with the focus changed: coming to this dialog from a window of the program, or
    // showing it, is its activation.
    void focusWindowMoved(QWindow* now);
    void FormClose();
    void DBMemo1Change();
    void colourChosen(int index, const QColor& colour);
    void defaultPicker(QColor start, std::function<void(QColor)> done);

    Table& m_settings;
    PastDatePermission& m_pastDates;
    QPointer<QWidget> m_mainWindow;
    bool m_detailsChanged = false;
    QPointer<QWindow> m_lastFocusWindow;
    bool m_justShown = false;
};

} // namespace orvex

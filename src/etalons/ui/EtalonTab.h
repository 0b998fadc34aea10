#pragma once

#include "DBNavigator.h"
#include "EtalonCurveSource.h"
#include "Series.h"

#include <QByteArray>
#include <QTimer>
#include <QWidget>

#include <functional>

class QAction;
class QCustomPlot;
class QCPItemText;
class QLabel;
class QMenu;
class QRadioButton;

namespace orvex {

class DBEdit;
class DBGrid;
class DBMemo;
class DBRadioGroup;
class MeasurementStore;
class OperatorDialogs;
class Table;

// TabSheetEtalon, "Эталон": the etalon chart, type, needle lift, resistance, photo, comment,
// grid and navigator over the etalon table. It is also the terminal's source of the etalon
// curve of the kind its buttons select.
class EtalonTab : public QWidget, public EtalonCurveSource, private DeleteQuestion
{
    Q_OBJECT
public:
    EtalonTab(Table& etalons, MeasurementStore& store, OperatorDialogs& dialogs,
        QWidget* parent = nullptr);

    QCustomPlot* ChartEtalon = nullptr;
    DBRadioGroup* DBRadioGroup1 = nullptr;
    QLabel* Label3 = nullptr;
    DBEdit* DBEdit2 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* LabelRx = nullptr;
    QLabel* ImageEt = nullptr;
    DBMemo* DBMemo2 = nullptr;
    DBGrid* DBGridEt = nullptr;
    QRadioButton* RadioButtonTx = nullptr;
    QRadioButton* RadioButtonGb = nullptr;
    DBNavigator* DBNavigator2 = nullptr;
    QMenu* PopupMenuPicture = nullptr;
    QAction* LoadPicture = nullptr;
    QAction* ViewPicture = nullptr;

    // The lookup menus of the grid's Injector and Car columns and of the memo.
    void setLookupMenus(QMenu* injectors, QMenu* cars, QMenu* comments);
    void setCurveColour(ColourNumber colour);
    // Opens the picture window with the photo at full size (the window belongs to the program).
    std::function<void(const QImage& image, const QString& caption)> showPicture;

    // From the end of start-up on, a change of etalon refreshes the view.
    void setStarted();
    void TabSheetEtalonShow();
    void TableEtAfterScroll();
    void ShowEtalonPhoto();
    void LoadPictureClick();
    void ViewPictureClick();
    // The photo of the file chosen in the dialog into the current etalon.
    void loadPictureFrom(const QString& path);
    // What the photo area says when the stored photo cannot be shown; empty when it can.
    const QString& photoError() const { return m_photoError; }
    // Why the shown curve is missing although stored (a damaged field); empty otherwise.
    const QString& curveError() const { return m_curveError; }

    EtalonKind kind() const override;
    void selectKind(EtalonKind kind) override;
    const Series& FastLineSeriesEtalon() const override { return m_curve; }
    QString etalonName() const override { return m_name; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The navigator's question names the etalon.
    QString deleteQuestion() const override;
    void buildChart();
    void showCurve();
    void showPhotoImage();
    // Whether the table stands on an etalon (a stored one, or a new one being inserted).
    bool onEtalon() const;

    Table& m_etalons;
    MeasurementStore& m_store;
    Series m_curve {Series::Kind::Line, QStringLiteral("Etalon")};
    QString m_name;
    QImage m_photo;
    QByteArray m_photoWritten; // what pic1.jpg holds
    QString m_photoError;
    QTimer m_refreshAfterPost;
    QString m_curveError;
    QCPItemText* m_title = nullptr;
    QCPItemText* m_curveNote = nullptr;
    bool m_started = false;
};

} // namespace orvex

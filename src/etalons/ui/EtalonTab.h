#pragma once

#include "widgets/Anchors.h"
#include "widgets/DBNavigator.h"

#include <QByteArray>
#include <QImage>
#include <QTimer>
#include <QWidget>

class QAction;
class QCustomPlot;
class QCPItemText;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;

namespace orvex {

class DBEdit;
class DBGrid;
class DBMemo;
class DBRadioGroup;
class EtalonSelection;
class OperatorDialogs;
class Table;

// TabSheetEtalon, "Эталон": the etalon chart, type, needle lift, nominal flow, resistance, photo,
// comment, the button to its own norms, grid and navigator over the etalon table. It shows the
// curve of the kind the etalon selection holds; its buttons send the selection the kind.
class EtalonTab : public QWidget, private DeleteQuestion
{
    Q_OBJECT
public:
    EtalonTab(Table& etalons, EtalonSelection& selection, OperatorDialogs& dialogs,
        QWidget* parent = nullptr);

    QCustomPlot* ChartEtalon = nullptr;
    DBRadioGroup* DBRadioGroup1 = nullptr;
    QLabel* Label3 = nullptr;
    DBEdit* DBEdit2 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* LabelFlowNom = nullptr;
    DBEdit* DBEditFlowNom = nullptr; // FlowNom, the etalon's nominal flow; empty: none
    QLabel* Label5 = nullptr;
    QLabel* LabelRx = nullptr;
    QLabel* ImageEt = nullptr;
    DBMemo* DBMemo2 = nullptr;
    DBGrid* DBGridEt = nullptr;
    QRadioButton* RadioButtonTx = nullptr;
    QRadioButton* RadioButtonGb = nullptr;
    DBNavigator* DBNavigator2 = nullptr;
    QPushButton* ButtonEtalonNorms = nullptr; // «Нормы эталона…»
    QMenu* PopupMenuPicture = nullptr;
    QAction* LoadPicture = nullptr;
    QAction* ViewPicture = nullptr;

    // The share of the window's extra height that goes to the chart; the etalon grid and the
    // comment take the rest.
    static constexpr double ChartShare = 0.6;
    // The window has grown by `growth` beyond its smallest size: the chart and the grid take
    // it, the fields beside the grid move down with the chart's bottom, keeping their size.
    void setGrowth(QSize growth);
    const AnchoredPlaces& places() const { return m_places; }

    // The lookup menus of the grid's Injector and Car columns and of the memo.
    void setLookupMenus(QMenu* injectors, QMenu* cars, QMenu* comments);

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
    const QString& curveError() const;

signals:
    // The photo at full size is asked for (the picture window belongs to the program).
    void pictureRequested(const QImage& image, const QString& caption);
    // The current etalon's own norms are asked for (their window belongs to the program).
    void normsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The navigator's question names the etalon.
    QString deleteQuestion() const override;
    void buildChart();
    void showCurve();
    void showPhotoImage();
    // The chart spans the tab's width, whatever the window's growth.
    void placeChart();

    Table& m_etalons;
    EtalonSelection& m_selection;
    QImage m_photo;
    QByteArray m_photoWritten; // what pic1.jpg holds
    QString m_photoError;
    QTimer m_refreshAfterPost;
    AnchoredPlaces m_places;
    QCPItemText* m_title = nullptr;
    QCPItemText* m_curveNote = nullptr;
};

} // namespace orvex

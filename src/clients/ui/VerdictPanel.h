#pragma once

#include "clients/RecordChecks.h"
#include "verdict/Verdict.h"

#include <QWidget>

#include <array>

class QComboBox;
class QLabel;

namespace orvex {

// One injector's verdict: «3 · внимание» on the grade's colour, its reasons below it, cut to the
// width with all of them in the tooltip.
class VerdictLine : public QWidget
{
public:
    explicit VerdictLine(int injector, QWidget* parent = nullptr);
    void showVerdict(const InjectorVerdict& verdict);
    void clear();
    const QString& title() const { return m_title; }
    const QString& reasons() const { return m_reasons; }
    Grade grade() const { return m_grade; }
    bool judged() const { return !m_title.isEmpty(); }
    // The colours of a grade: background and text.
    static QColor background(Grade grade);
    static QColor foreground(Grade grade);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_injector;
    Grade m_grade = Grade::NotChecked;
    QString m_title;
    QString m_reasons;
};

// The client tab's verdict under the record grid: the client's injector type («Тип форсунки»),
// one line per injector with its grade on the grade's colour and its reasons (all of them in the
// tooltip), the summary («2 из 6 требуют внимания») and what the operator judged by eye per
// injector («Подтекание», «Факел»). It shows what it is given and tells what the operator
// picks; the tab stores it. While the record is locked its choices open no list.
class VerdictPanel : public QWidget
{
    Q_OBJECT
public:
    explicit VerdictPanel(QWidget* parent = nullptr);

    QLabel* LabelInjType = nullptr;
    QComboBox* ComboBoxInjType = nullptr;
    QLabel* LabelVerdictSummary = nullptr;
    std::array<VerdictLine*, VerdictInjectors> LabelVerdict {};
    std::array<QComboBox*, VerdictInjectors> ComboBoxLeak {};
    std::array<QComboBox*, VerdictInjectors> ComboBoxSpray {};

    // The record's own choices.
    struct Checks
    {
        InjectorType type = InjectorType::Unknown;
        std::array<EyeCheck, VerdictInjectors> leak {};
        std::array<EyeCheck, VerdictInjectors> spray {};
    };
    void showChecks(const Checks& checks);
    void setEditable(bool editable);
    void showVerdict(const RecordVerdict& verdict);
    // No record: nothing judged, nothing to pick.
    void showNoRecord();

    // The summary with the notes about the whole set («эталон не выбран»).
    static QString summaryText(const RecordVerdict& verdict);

signals:
    void injectorTypePicked(orvex::InjectorType type);
    void eyeCheckPicked(orvex::RecordChecks::Eye eye, int injector, orvex::EyeCheck check);

private:
    bool m_editable = false;
    bool m_onRecord = false;
    void applyEnabled();
};

} // namespace orvex

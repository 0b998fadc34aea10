/*
 * Shows the verdict on each injector and lets the operator pick the injector type and the two eye
 * checks. Data comes in through showChecks, showVerdict and showNoRecord; picks go out as signals.
 * showChecks and showNoRecord also settle whether a record is present, which together with
 * setEditable decides whether the choices are enabled. showVerdict leaves that alone, so a new
 * record needs showChecks as well.
 */
#include "clients/ui/VerdictPanel.h"

#include "widgets/GradeColours.h"
#include "widgets/InterfaceFont.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>

namespace orvex {

namespace {

constexpr int LabelColumnWidth = 84;
constexpr int ChoiceHeight = 20;
constexpr int LineHeight = 34;

// The texts of the eye checks, by EyeCheck: not looked at, fine, at fault.
const char* const LeakTexts[] = {"—", "нет", "подтекает"};
// The position in these arrays is the EyeCheck code: the combo boxes keep it as item data and
// showChecks uses it as the index, so reordering the texts would change what a stored check shows.
const char* const SprayTexts[] = {"—", "норма", "плохой"};

} // namespace

VerdictLine::VerdictLine(int injector, QWidget* parent)
    : QWidget(parent)
    , m_injector(injector)
{
    setObjectName(QStringLiteral("LabelVerdict%1").arg(injector));
    setFont(interfaceFont(12));
    setFixedHeight(LineHeight);
}

QColor VerdictLine::background(Grade grade)
{
    return gradeColours(grade).background;
}

QColor VerdictLine::foreground(Grade grade)
{
    return gradeColours(grade).text;
}

// The title holds at least the number and the dot, so judged() is true from here on, even for a
// grade of NotChecked, until clear() empties it.
void VerdictLine::showVerdict(const InjectorVerdict& verdict)
{
    m_grade = verdict.grade;
    m_title = QStringLiteral("%1 · %2").arg(m_injector).arg(gradeText(verdict.grade));
    m_reasons = verdict.reasons().join(QStringLiteral("; "));
    setToolTip(m_reasons.isEmpty()
            ? QStringLiteral("Форсунка %1: %2").arg(m_injector).arg(gradeText(verdict.grade))
            : QStringLiteral("Форсунка %1: %2\n%3")
                  .arg(m_injector)
                  .arg(gradeText(verdict.grade), verdict.reasons().join(u'\n')));
    update();
}

void VerdictLine::clear()
{
    m_grade = Grade::NotChecked;
    m_title.clear();
    m_reasons.clear();
    setToolTip(QString());
    update();
}

void VerdictLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, judged() ? background(m_grade) : palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::Mid));
    // A one-pixel pen draws the right and bottom edges just outside the given size, so the
    // rectangle is shrunk by one to keep them inside the widget.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    if (!judged())
        return;
    const QRect inner = r.adjusted(4, 1, -4, -1);
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(foreground(m_grade));
    const QFontMetrics fmBold(bold);
    // Splits the line into two halves: with a height of 34 the inner area is rows 1 to 32, the
    // title takes 1 to 16 and the reasons 17 to 32.
    const QRect top(inner.left(), inner.top(), inner.width(), inner.height() / 2);
    p.drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
        fmBold.elidedText(m_title, Qt::ElideRight, top.width()));
    p.setFont(font());
    p.setPen(QColor(Qt::black));
    const QRect bottom(
        inner.left(), top.bottom() + 1, inner.width(), inner.bottom() - top.bottom());
    p.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
        fontMetrics().elidedText(m_reasons, Qt::ElideRight, bottom.width()));
}

VerdictPanel::VerdictPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PanelVerdict"));
    const QFont small = interfaceFont(12);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 2, 0, 0);
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(2);
    grid->setAlignment(Qt::AlignTop);
    grid->setColumnMinimumWidth(0, LabelColumnWidth);
    auto rowLabel = [&](const QString& text, int row) {
        auto* l = new QLabel(text, this);
        l->setFont(small);
        grid->addWidget(l, row, 0);
        return l;
    };

    LabelInjType = rowLabel(QStringLiteral("Тип форсунки"), 0);
    LabelInjType->setObjectName(QStringLiteral("LabelInjType"));
    ComboBoxInjType = new QComboBox(this);
    ComboBoxInjType->setObjectName(QStringLiteral("ComboBoxInjType"));
    ComboBoxInjType->setFont(small);
    ComboBoxInjType->setFixedHeight(ChoiceHeight);
    ComboBoxInjType->setToolTip(
        QStringLiteral("Тип форсунок клиента; пусто — берётся тип эталона"));
    // The blank type goes first with code 0, so index 0 means no type of the client's own;
    // showNoRecord relies on that.
    ComboBoxInjType->addItem(QString(), 0);
    for (int code = 1; code <= InjectorTypeCount; ++code)
        ComboBoxInjType->addItem(injectorTypeText(InjectorType(code)), code);
    grid->addWidget(ComboBoxInjType, 0, 1, 1, 2);
    // activated comes only from the operator's action, not from setCurrentIndex, so showing a
    // record does not send its own values back as picks.
    connect(ComboBoxInjType, &QComboBox::activated, this, [this](int index) {
        emit injectorTypePicked(injectorTypeFromCode(ComboBoxInjType->itemData(index).toInt()));
    });

    LabelVerdictSummary = new QLabel(this);
    LabelVerdictSummary->setObjectName(QStringLiteral("LabelVerdictSummary"));
    QFont summaryFont = interfaceFont(13);
    summaryFont.setBold(true);
    LabelVerdictSummary->setFont(summaryFont);
    LabelVerdictSummary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The type list covers columns 1 and 2, so the summary takes the rest: with six injectors a
    // span of 4, columns 3 to 6.
    grid->addWidget(LabelVerdictSummary, 0, 3, 1, VerdictInjectors - 2);

    rowLabel(QStringLiteral("Итог"), 1);
    rowLabel(QStringLiteral("Подтекание"), 2);
    rowLabel(QStringLiteral("Факел"), 3);
    // k is both the injector's number and its grid column, as column 0 holds the labels; the
    // arrays start at 0, hence k - 1.
    for (int k = 1; k <= VerdictInjectors; ++k) {
        auto* line = new VerdictLine(k, this);
        LabelVerdict[std::size_t(k - 1)] = line;
        grid->addWidget(line, 1, k);
        grid->setColumnStretch(k, 1);
        const auto eyeCombo = [&](RecordChecks::Eye eye, const char* const* texts, int row) {
            auto* c = new QComboBox(this);
            c->setObjectName(QStringLiteral("ComboBox%1%2")
                                 .arg(eye == RecordChecks::Eye::Leak ? QStringLiteral("Leak")
                                                                     : QStringLiteral("Spray"))
                                 .arg(k));
            c->setFont(small);
            c->setFixedHeight(ChoiceHeight);
            for (int code = 0; code < 3; ++code)
                c->addItem(QString::fromUtf8(texts[code]), code);
            c->setToolTip(QStringLiteral("%1, форсунка %2 (— не проверялось)")
                              .arg(eye == RecordChecks::Eye::Leak ? QStringLiteral("Подтекание")
                                                                  : QStringLiteral("Факел"))
                              .arg(k));
            grid->addWidget(c, row, k);
            connect(c, &QComboBox::activated, this, [this, c, eye, k](int index) {
                emit eyeCheckPicked(eye, k, EyeCheck(c->itemData(index).toInt()));
            });
            return c;
        };
        ComboBoxLeak[std::size_t(k - 1)] = eyeCombo(RecordChecks::Eye::Leak, LeakTexts, 2);
        ComboBoxSpray[std::size_t(k - 1)] = eyeCombo(RecordChecks::Eye::Spray, SprayTexts, 3);
    }
    // Comes last because it goes through every line and combo box, which are null until the loop
    // has made them.
    showNoRecord();
}

void VerdictPanel::showChecks(const Checks& checks)
{
    m_onRecord = true;
    // Looked up by code; a type without an item gives -1, which leaves the box with nothing
    // selected.
    ComboBoxInjType->setCurrentIndex(ComboBoxInjType->findData(int(checks.type)));
    for (std::size_t i = 0; i < VerdictInjectors; ++i) {
        ComboBoxLeak[i]->setCurrentIndex(int(checks.leak[i]));
        ComboBoxSpray[i]->setCurrentIndex(int(checks.spray[i]));
    }
    applyEnabled();
}

void VerdictPanel::setEditable(bool editable)
{
    m_editable = editable;
    applyEnabled();
}

// Needs both flags. showNoRecord drops only m_onRecord, so an earlier setEditable(true) takes
// effect again at the next showChecks.
void VerdictPanel::applyEnabled()
{
    // A locked record opens no list, as its other editors.
    const bool on = m_editable && m_onRecord;
    ComboBoxInjType->setEnabled(on);
    for (std::size_t i = 0; i < VerdictInjectors; ++i) {
        ComboBoxLeak[i]->setEnabled(on);
        ComboBoxSpray[i]->setEnabled(on);
    }
}

QString VerdictPanel::summaryText(const RecordVerdict& verdict)
{
    QStringList parts {verdictSummary(verdict)};
    parts << verdict.notes;
    // An empty summary or note would leave a stray separator, so empties go before the join: «2 из
    // 6 требуют внимания» and the note «эталон не выбран» give «2 из 6 требуют внимания · эталон
    // не выбран».
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

void VerdictPanel::showVerdict(const RecordVerdict& verdict)
{
    for (std::size_t i = 0; i < VerdictInjectors; ++i)
        LabelVerdict[i]->showVerdict(verdict.injectors[i]);
    LabelVerdictSummary->setText(summaryText(verdict));
    LabelVerdictSummary->setToolTip(verdict.notes.join(u'\n'));
}

void VerdictPanel::showNoRecord()
{
    m_onRecord = false;
    for (VerdictLine* line : LabelVerdict)
        line->clear();
    LabelVerdictSummary->clear();
    LabelVerdictSummary->setToolTip(QString());
    ComboBoxInjType->setCurrentIndex(0);
    for (std::size_t i = 0; i < VerdictInjectors; ++i) {
        ComboBoxLeak[i]->setCurrentIndex(0);
        ComboBoxSpray[i]->setCurrentIndex(0);
    }
    applyEnabled();
}

} // namespace orvex

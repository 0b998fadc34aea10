/*
 * Edits the norms that belong to the etalon on the table's current row, laid over the norms of its
 * injector type. Data goes in a circle: reload reads the row and the type's norms from the book
 * into the editor, the editor reports a change, and store writes the resulting text to NormsOwn
 * and calls reload again. The table stays the one source of truth, so table and book signals
 * simply trigger another reload. They are ignored while the window is hidden, which is why
 * showCentred reloads before showing.
 */
#include "app/FormEtalonNorms.h"

#include "app/CentreOver.h"
#include "app/NormsEditor.h"
#include "records/NormsBook.h"
#include "records/TextTrim.h"
#include "store/Field.h"
#include "store/Table.h"
#include "widgets/InterfaceFont.h"
#include "widgets/OrvexApplication.h"

#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace orvex {

FormEtalonNorms::FormEtalonNorms(
    Table& etalons, NormsBook& book, OperatorDialogs& dialogs, QWidget* mainWindow)
    : QDialog(mainWindow)
    , m_etalons(etalons)
    , m_book(book)
    , m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("FormEtalonNorms"));
    setWindowTitle(QStringLiteral("Нормы эталона"));
    // Modeless, so the operator can move to another etalon while the window stays open.
    setModal(false);
    setFont(interfaceFont());
    LabelEtalon = new QLabel(this);
    LabelEtalon->setObjectName(QStringLiteral("LabelEtalon"));
    LabelEtalon->setWordWrap(true);
    EditorNorms = new NormsEditor(dialogs, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelEtalon);
    layout->addWidget(EditorNorms, 1);
    resize(600, 580);

    connect(
        EditorNorms, &NormsEditor::changeAccepted, this, [this](const NormsPage::Change& change) {
            // The change is applied to a copy of the page; the editor gets its new page from the
            // reload that follows the write.
            NormsPage page = EditorNorms->page();
            page.apply(change);
            store(NormsBook::overridesText(
                page.norms(), m_etalons.FieldByName(QStringLiteral("NormsOwn")).AsString()));
        });
    // Lines of keys this program does not know stay, as in every write of the memo.
    connect(EditorNorms, &NormsEditor::defaultsRequested, this, [this] {
        // Default-constructed norms take the place of the page's, so no own norm is left to write.
        // The old text is still passed along for the lines that must survive.
        store(NormsBook::overridesText(
            Norms(), m_etalons.FieldByName(QStringLiteral("NormsOwn")).AsString()));
    });
    // The window speaks of the etalon the tab shows, whoever moved or changed it.
    for (auto signal : {&Table::afterOpen, &Table::afterClose, &Table::afterScroll,
             &Table::afterPost, &Table::afterCancel, &Table::afterDelete, &Table::afterRefresh})
        connect(&etalons, signal, this, OrvexApplication::guarded([this] {
            if (isVisible())
                reload();
        }));
    // A change in the book can alter the type's norms under the same etalon, so the values shown
    // must be combined afresh although the row has not changed.
    connect(&book, &NormsBook::changed, this, OrvexApplication::guarded([this] {
        if (isVisible())
            reload();
    }));
}

void FormEtalonNorms::showCentred()
{
    reload();
    // A window already on screen is not centred again and stays where the operator put it. If the
    // main window is gone, the QPointer is null and centreOver uses the screen.
    if (!isVisible()) {
        show();
        centreOver(*this, m_mainWindow);
    }
    raise();
    activateWindow();
}

void FormEtalonNorms::reload()
{
    // A new etalon not yet posted counts as a row too: with recordCount() at 0 and the table in
    // Insert, its type can already be read. The isActive() test comes first, so a closed table is
    // not asked for records or fields.
    const bool onEtalon = m_etalons.isActive()
        && (m_etalons.recordCount() > 0 || m_etalons.state() == Table::State::Insert);
    const InjectorType type = onEtalon
        ? injectorTypeFromCode(m_etalons.FieldByName(QStringLiteral("InjType")).AsInteger())
        : InjectorType::Unknown;
    const QString name = onEtalon
        ? oneLine(m_etalons.FieldByName(QStringLiteral("Injector")).shownText(256), 80)
        : QString();
    if (!onEtalon)
        LabelEtalon->setText(QStringLiteral("Эталонов нет: нормы эталона задаются на вкладке "
                                            "«Эталон» для выбранного эталона."));
    else if (type == InjectorType::Unknown)
        LabelEtalon->setText(QStringLiteral("Эталон: %1. Сначала выберите его тип форсунки: "
                                            "нормы эталона отсчитываются от норм типа.")
                                 .arg(name));
    else
        LabelEtalon->setText(
            QStringLiteral("Эталон: %1. Значение, отличное от нормы типа «%2», становится "
                           "нормой этого эталона; пустое или равное норме типа — убирает её.")
                .arg(name, injectorTypeText(type)));
    // The type is also Unknown when there is no row, so this one test covers both cases. It
    // matters for store, which edits the current row without checking that there is one.
    EditorNorms->setEnabled(type != InjectorType::Unknown);
    NormsPage page;
    if (type == InjectorType::Unknown) {
        // Empty norms replace whatever the previous etalon had left in the editor.
        page.showEtalon(type, Norms(), Norms());
    } else {
        const Norms typeNorms = m_book.forType(type);
        page.showEtalon(type, typeNorms,
            NormsBook::withOverrides(
                typeNorms, m_etalons.FieldByName(QStringLiteral("NormsOwn")).AsString()));
    }
    // Both values go into one arg() call, which fills the places in a single pass: a "%2" inside
    // an etalon's name stays as typed. With chained calls the type would be put into the name.
    EditorNorms->setDefaultsQuestion(
        QStringLiteral("Убрать все собственные нормы эталона %1? Останутся нормы типа «%2».")
            .arg(name, injectorTypeText(type)));
    EditorNorms->showPage(page);
}

// Replaces the whole NormsOwn text of the current row, so the caller must pass every line that is
// to stay. The closing reload runs whether or not the window is visible and shows the norms as
// they were stored.
void FormEtalonNorms::store(const QString& overrides)
{
    m_etalons.Edit();
    m_etalons.FieldByName(QStringLiteral("NormsOwn")).setAsString(overrides);
    m_etalons.Post();
    reload();
}

} // namespace orvex

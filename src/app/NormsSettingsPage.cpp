/*
 * Connects the norms editor to the book that stores the workshop's norms. Accepted changes and
 * confirmed resets are written to the book, and reload then builds a new page from it for the
 * editor; the book's own changed signal leads to the same reload.
 */
#include "app/NormsSettingsPage.h"

#include "app/NormsEditor.h"
#include "records/NormsBook.h"
#include "widgets/OrvexApplication.h"

#include <QVBoxLayout>

namespace orvex {

NormsSettingsPage::NormsSettingsPage(NormsBook& book, OperatorDialogs& dialogs, QWidget* parent)
    : QWidget(parent)
    , m_book(book)
{
    setObjectName(QStringLiteral("TabSheetNorms"));
    m_editor = new NormsEditor(dialogs, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_editor);
    // The type is chosen before the first reload, which reads it from the editor.
    m_editor->chooseType(InjectorType::Petrol);

    NormsEditor* editor = m_editor;
    connect(editor, &NormsEditor::typeChosen, this, [this] { reload(); });
    connect(editor, &NormsEditor::changeAccepted, this, [this](const NormsPage::Change& change) {
        // The value goes to the type of the page it was checked against; a change without a value
        // stores nothing.
        if (change.value)
            m_book.setValue(m_editor->page().type(), change.key, *change.value);
        reload();
    });
    connect(editor, &NormsEditor::defaultsRequested, this, [this] {
        m_book.resetType(m_editor->page().type());
        reload();
    });
    connect(&book, &NormsBook::changed, this, OrvexApplication::guarded([this] { reload(); }));
    reload();
}

void NormsSettingsPage::reload()
{
    const InjectorType type = m_editor->chosenType();
    NormsPage page;
    page.showWorkshop(type, m_book.forType(type));
    // Set on each reload so that the question names the type now shown.
    m_editor->setDefaultsQuestion(
        QStringLiteral("Вернуть нормы типа «%1» к значениям по умолчанию? Все нормы этого типа, "
                       "измененные мастерской, будут удалены из базы.")
            .arg(injectorTypeText(type)));
    m_editor->showPage(page);
}

} // namespace orvex

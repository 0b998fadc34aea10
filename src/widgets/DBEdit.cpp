#include "widgets/DBEdit.h"

#include "store/Session.h"
#include "store/Table.h"
#include "store/TableErrorSink.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>

#include <utility>

namespace orvex {

DBEdit::DBEdit(Table& table, const QString& field, QWidget* parent)
    : QLineEdit(parent)
    , m_field(table, field)
{
    for (auto signal : {&Table::afterOpen, &Table::afterClose, &Table::afterInsert,
             &Table::afterPost, &Table::afterCancel, &Table::afterDelete, &Table::afterScroll})
        connect(&table, signal, this, &DBEdit::reload);
    connect(this, &QLineEdit::textEdited, this, &DBEdit::operatorEdited);
    // A key past the field's limit is refused by the line itself; the operator hears why once,
    // until the text changes again.
    connect(this, &QLineEdit::inputRejected, this, [this] {
        if (text().size() >= maxLength() && !std::exchange(m_toldTooLong, true))
            m_field.table().session().reportError(
                QStringLiteral("Текст длиннее %1 знаков не сохраняется: лишнее не "
                               "принято.")
                    .arg(maxLength()));
    });
    connect(this, &QLineEdit::textChanged, this, [this] { m_toldTooLong = false; });
    reload();
}

void DBEdit::setNumeric(int decimals)
{
    m_numeric = true;
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,7}([.,]\\d{0,%1})?").arg(decimals)), this));
    reload();
}

void DBEdit::reload()
{
    // The events of this field's own Edit (a held row cancelled, an insert started) must not
    // replace the operator's text.
    if (m_field.writing())
        return;
    bool cut = false;
    QString text = m_field.read(maxLength(), &cut);
    if (m_numeric)
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    m_field.lockWhileInactive(*this, !m_field.active() || cut);
    setToolTip(cut ? QStringLiteral("Текст поля длиннее %1 знаков: показано начало, изменить его "
                                    "здесь нельзя")
                         .arg(maxLength())
                   : QString());
    if (this->text() == text)
        return;
    QScopedValueRollback<bool> loading(m_loading, true);
    setText(text);
}

void DBEdit::operatorEdited(const QString& text)
{
    if (m_loading || m_field.writing())
        return;
    QString stored = text;
    // "12," is on the way to "12,5": stored as 12 meanwhile.
    if (m_numeric && (stored.endsWith(QLatin1Char(',')) || stored.endsWith(QLatin1Char('.'))))
        stored.chop(1);
    if (!m_field.write(stored))
        reload();
}

} // namespace orvex

#include "KeptValuesQuestion.h"

#include "OperatorDialogs.h"
#include "OrvexApplication.h"
#include "Table.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace orvex {

KeptValuesQuestion::KeptValuesQuestion(Table& table, QWidget* window, OperatorDialogs& dialogs)
    : QObject(window)
    , m_table(table)
    , m_window(window)
    , m_dialogs(dialogs)
{
    // Asked once the refusal itself has been shown: the post that failed is still unwinding.
    connect(&table, &Table::postRefused, this, [this] {
        QTimer::singleShot(0, this, [this] { OrvexApplication::guard([this] { ask(); }); });
    });
}

QString KeptValuesQuestion::questionText(const QStringList& fields, bool deleted)
{
    return (deleted ? QStringLiteral("Запись удалена на другой станции. Сохранить введенные "
                                     "здесь значения новой записью (поля: %1)?")
                    : QStringLiteral("Запись изменена на другой станции. Вернуть в нее введенные "
                                     "здесь значения (поля: %1)? Проверьте запись и сохраните ее; "
                                     "«Нет» оставит запись такой, как ее сохранила другая "
                                     "станция."))
        .arg(fields.join(QStringLiteral(", ")));
}

namespace {

// A field as the operator knows it from the tabs.
QString shownName(const QString& field)
{
    static const std::pair<const char*, const char*> names[]
        = {{"NrAvto", "Гос.номер"}, {"Injector", "Форсунка"}, {"Car", "Автомобиль"},
            {"Odometr", "Пробег"}, {"Comment", "Комментарий"}, {"Engine", "Двигатель"},
            {"Lx", "Ход штока"}, {"InjType", "Тип форсунки"}, {"Photo", "Фото"}, {"Date", "Дата"}};
    for (auto [name, shown] : names)
        if (field == QLatin1String(name))
            return QString::fromUtf8(shown);
    if (field.startsWith(QLatin1String("PhA_")))
        return QStringLiteral("Расход до %1").arg(field.mid(4));
    if (field.startsWith(QLatin1String("PhB_")))
        return QStringLiteral("Расход после %1").arg(field.mid(4));
    if (field.startsWith(QLatin1String("Data")))
        return QStringLiteral("графики");
    return field;
}

} // namespace

void KeptValuesQuestion::ask()
{
    if (!m_table.isActive() || m_table.keptValues().empty())
        return;
    QStringList fields;
    for (const auto& [name, value] : m_table.keptValues())
        if (const QString shown = shownName(name); !fields.contains(shown))
            fields << shown;
    QPointer<KeptValuesQuestion> self = this;
    m_dialogs.ask(
        m_window, questionText(fields, m_table.keptDeleted()),
        [self] {
            if (self && self->m_table.isActive())
                self->m_table.reapplyKept();
        },
        [self] {
            if (self)
                self->m_table.dropKept();
        });
}

} // namespace orvex

/*
 * Brings a base of an earlier format up to this version's and builds the text the operator is
 * shown. The kind of location decides the path: a server base goes straight to
 * BaseFormat::upgrade(), while a folder base first gets a copy in a new folder, whose path ends
 * the returned text.
 */
#include "backup/BaseUpgrade.h"

#include "backup/BaseCopy.h"
#include "backup/DailyBackup.h"
#include "base/BaseFormat.h"
#include "store/BaseLocation.h"
#include "store/Schema.h"

#include <QDir>
#include <QFileInfo>

namespace orvex::BaseUpgrade {

QString copyFolder(const QString& baseDir, const QDateTime& when)
{
    const QString stem = QStringLiteral("before-format-%1-%2")
                             .arg(Schema::Format)
                             .arg(when.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QDir backup(DailyBackup::folderBeside(baseDir));
    QString path = backup.filePath(stem);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = backup.filePath(stem + QStringLiteral("-%1").arg(n));
    return path;
}

QString upgradeWithCopy(const QString& location, const QDateTime& when)
{
    const QString added = QStringLiteral("добавлены таблица норм ot_norms и новые поля записей "
                                         "(тип форсунки, эталон сравнения, подтекание и факел, "
                                         "номинальный расход и нормы эталона, единица расхода)");
    if (BaseLocation::isServer(location)) {
        BaseFormat::upgrade(location);
        return QStringLiteral("База на сервере %1 обновлена до формата %2 этой версии "
                              "программы: %3. Изменения сделаны одной транзакцией; записи не "
                              "затронуты.")
            .arg(BaseLocation::shown(location))
            .arg(Schema::Format)
            .arg(added);
    }
    const QString copy = copyFolder(location, when);
    // A throw here leaves before upgrade() is reached, so the tables change only once their former
    // state is kept.
    BaseCopy::copyBase(location, copy);
    BaseFormat::upgrade(location);
    // The last two texts go in through one arg() call, which fills %2 and %3 together: a folder
    // name that itself contains something like %3 is not taken for a marker.
    return QStringLiteral("База обновлена до формата %1 этой версии программы: %2.\nКопия базы, "
                          "какой она была до обновления: %3")
        .arg(Schema::Format)
        .arg(added, QDir::toNativeSeparators(copy));
}

} // namespace orvex::BaseUpgrade

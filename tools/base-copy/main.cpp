// orvex-base-copy SRC DST: copies the whole base at SRC (a data folder or a PostgreSQL URI) to
// DST (the other kind, or the same kind elsewhere): every table in its record order, every
// value as stored. DST is made when it is not there, or may be a base without records. Exit 0:
// copied. Exit 1: failed part-way; DST is left as it was (what the copy made is removed).
// Exit 2: refused, nothing done: bad arguments, SRC is no base or cannot be read, a server
// that cannot be reached or refuses the role, DST holds records or only some of the tables, a
// folder a running terminal holds, ids the destination cannot hold. On a server every connection
// keeps the terminal's time-outs: a server silent for about 3 s ends the copy with exit 1, and a
// new folder being built beside DST is removed. A commit into a server that was never answered
// is said as such (the copy may be there or not), exit 1.
#include "base/BaseTransfer.h"
#include "store/BaseLocation.h"
#include "store/TableError.h"

#include <QCoreApplication>
#include <QTextStream>

#include <exception>
#include <malloc.h>

namespace {

const char* const Usage
    = "Использование: orvex-base-copy ОТКУДА КУДА\n"
      "Копирует всю базу: папку данных или базу PostgreSQL (postgresql://роль@сервер/база;\n"
      "пароль из ~/.pgpass) в другую папку или на сервер. Каждая таблица в своем порядке, каждое\n"
      "значение без изменений. КУДА создается, если ее нет, или это база без записей.\n"
      "Записи с любыми номерами (64 бита, и отрицательные); номер эталона (Nr) на сервере —\n"
      "32 бита: база с другими номерами туда не копируется (отказ до записи).\n"
      "Сервер, молчащий около 3 с, прерывает копирование (код 1, КУДА как была).\n"
      "Коды выхода: 0 скопировано, 1 сбой на середине (КУДА осталась как была; если сервер не\n"
      "ответил на фиксацию, копия может быть сохранена: проверьте), 2 отказ: неверные аргументы,\n"
      "ОТКУДА не база или не читается, сервер недоступен или не пускает роль, в КУДА уже есть\n"
      "записи, папка открыта в работающем терминале. Пароль держат в ~/.pgpass, не в адресе:\n"
      "командную строку видят все (ps).\n"
      "usage: orvex-base-copy SRC DST  (a folder or a PostgreSQL URI each)\n";

} // namespace

int main(int argc, char** argv)
{
    // Each slice of curves is read into fresh buffers and freed after its insert; by default
    // glibc hands that memory back to the system and faults it in again for the next slice, a
    // third of the whole copy's time. Keeping it (a few slices' worth) costs nothing.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    err << orvex::BaseLocation::hideInArguments(argc, argv);
    if (args.size() == 1
        && (args[0] == QStringLiteral("--help") || args[0] == QStringLiteral("-h"))) {
        out << Usage;
        return 0;
    }
    if (args.size() != 2 || args[0].isEmpty() || args[1].isEmpty() || args[0].startsWith(u'-')
        || args[1].startsWith(u'-')) {
        err << Usage;
        return 2;
    }
    const QString from = orvex::BaseLocation::shown(args[0]);
    const QString to = orvex::BaseLocation::shown(args[1]);
    orvex::BaseTransferProgress progress;
    progress.tableDone = [&](const QString& table, int rows) {
        out << QStringLiteral("%1: записей %2 (%2 rows)\n").arg(table).arg(rows);
        out.flush();
    };
    try {
        orvex::transferBase(args[0], args[1], progress);
    } catch (const orvex::CopyRefused& e) {
        err << QStringLiteral("База не скопирована, ничего не изменено (refused):\n") << e.message()
            << '\n';
        return 2;
    } catch (const orvex::CommitUnanswered& e) {
        err << QStringLiteral("Копия в %1 может быть сохранена или нет (commit unanswered):\n")
                   .arg(to)
            << e.message() << '\n';
        return 1;
    } catch (const orvex::TableError& e) {
        err << QStringLiteral("База не скопирована: %1 осталась как была (failed):\n").arg(to)
            << e.message() << '\n';
        return 1;
    } catch (const std::exception& e) {
        err << QStringLiteral("База не скопирована: %1 осталась как была (failed: %2)\n")
                   .arg(to, QString::fromLocal8Bit(e.what()));
        return 1;
    }
    out << QStringLiteral("скопирована база %1 в %2 (copied)\n").arg(from, to);
    return 0;
}

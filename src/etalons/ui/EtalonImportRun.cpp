#include "etalons/ui/EtalonImportRun.h"

#include "base/Tables.h"
#include "etalons/EtalonImport.h"
#include "etalons/EtalonPhoto.h"
#include "widgets/OperatorDialogs.h"
#include "widgets/OrvexApplication.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>

namespace orvex {

QString EtalonImportRun::importPath(const QString& workingDir)
{
    const QDir dir(workingDir);
    QString folder = EtalonPhoto::importFolder(dir, QStringLiteral("Import"));
    if (!QFileInfo(folder).isDir())
        folder = dir.filePath(QStringLiteral("Import"));
    // The folder keeps its trailing separator and one more joins the name: the box shows both.
    return QDir(folder).absolutePath() + QStringLiteral("//ot_etalon.db");
}

QString EtalonImportRun::questionText(int count)
{
    return QStringLiteral("Добавление новых эталонов форсунок\n\n") + QString::number(count)
        + QStringLiteral(" записей");
}

void EtalonImportRun::AddEtalonClick(
    QWidget* window, Tables& tables, const QString& workingDir, OperatorDialogs& dialogs)
{
    const QString path = importPath(workingDir);
    if (!QFileInfo(path).isFile()) {
        dialogs.message(QStringLiteral("Нет файла!"), QDir::toNativeSeparators(path), false);
        return;
    }
    // The source closes itself (TableWork with it) if open() throws, after No, and when the
    // question is dropped unanswered.
    auto source = std::make_shared<EtalonImport::ImportSource>(tables);
    const int count = source->open(path);
    QPointer<QWidget> parent = window;
    dialogs.ask(
        window, questionText(count),
        [parent, source, count, &dialogs] {
            if (!parent) {
                source->close();
                return;
            }
            new EtalonImportRun(parent, source, count, dialogs);
        },
        [source] { source->close(); }, OperatorDialogs::defaultCaption());
}

QString EtalonImportRun::outcomeText(int appended, int skipped, bool cancelled)
{
    return (cancelled ? QStringLiteral("Импорт эталонов прерван: ")
                      : QStringLiteral("Импорт эталонов окончен: "))
        + EtalonImport::outcomeText(appended, skipped) + u'.';
}

EtalonImportRun::EtalonImportRun(QWidget* window,
    std::shared_ptr<EtalonImport::ImportSource> source, int count, OperatorDialogs& dialogs)
    : QObject(window)
    , m_source(std::move(source))
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("EtalonImportRun"));
    m_dialog = new QProgressDialog(window);
    m_dialog->setWindowTitle(QStringLiteral("Импорт базы данных эталонов"));
    m_dialog->setLabelText(QStringLiteral("Добавление новых эталонов форсунок"));
    m_dialog->setCancelButtonText(QStringLiteral("Отмена"));
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    // QProgressDialog::setValue runs the event loop of a modal dialog; the bar's does not.
    m_bar = new QProgressBar(m_dialog);
    m_dialog->setBar(m_bar);
    m_bar->setRange(0, std::max(count, 1));
    m_bar->setValue(0);
    m_dialog->open();

    m_timer = new QTimer(this);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &EtalonImportRun::step);
    m_timer->start();
}

EtalonImportRun::~EtalonImportRun()
{
    if (m_dialog)
        delete m_dialog.data();
}

void EtalonImportRun::step()
{
    if (m_done)
        return;
    try {
        for (int n = 0; n < BatchSize; ++n) {
            // The count is read again before every record, as the copy loop always did.
            const bool cancelled = m_dialog && m_dialog->wasCanceled();
            if (cancelled || m_next >= m_source->recordCount()) {
                finish();
                m_dialogs.message(
                    outcomeCaption(), outcomeText(m_appended, m_skipped, cancelled), false);
                return;
            }
            m_source->appendRecord(m_next++);
            m_appended = m_source->posted();
            m_skipped = m_source->skipped();
            m_bar->setValue(std::min(m_appended + m_skipped, m_bar->maximum()));
        }
    } catch (...) {
        // The records posted so far stay, the one whose after-post step failed among them;
        // TableWork is closed before the error is shown, so the next import starts clean.
        m_appended = m_source->posted();
        m_skipped = m_source->skipped();
        finish();
        OrvexApplication::showEscaped(std::current_exception());
    }
}

void EtalonImportRun::finish()
{
    if (m_done)
        return;
    m_done = true;
    m_timer->stop();
    try {
        m_source->close();
    } catch (...) {
        OrvexApplication::showEscaped(std::current_exception());
    }
    if (m_dialog)
        m_dialog->close();
    emit finished(m_appended);
    deleteLater();
}

} // namespace orvex

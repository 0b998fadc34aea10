#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <memory>

class QProgressBar;

class QTimer;
class QWidget;

namespace orvex {

class OperatorDialogs;
class Tables;
namespace EtalonImport {
class ImportSource;
}

// "Импорт базы данных эталонов...": the file Import/ot_etalon.db of the working folder, the
// count question, then the records appended a batch per timer tick under a window-modal
// progress window that cancels between records, and a box with what was added and what was
// there already. Nothing here waits in a nested event loop.
class EtalonImportRun : public QObject
{
    Q_OBJECT
public:
    // Records appended per timer tick: the window stays responsive between batches.
    static constexpr int BatchSize = 10;

    // The menu item's handler; connect it through OrvexApplication::guarded (opening the file
    // may raise the table layer's error; TableWork is closed again before it escapes). The
    // missing file and the count question go through `dialogs`.
    static void AddEtalonClick(
        QWidget* window, Tables& tables, const QString& workingDir, OperatorDialogs& dialogs);

    // The import folder ("Import", or the existing folder of that name in another case), a
    // separator doubled, and ot_etalon.db: the path as the box shows it.
    static QString importPath(const QString& workingDir);
    static QString questionText(int count);

    ~EtalonImportRun() override;

    QProgressDialog* progressDialog() const { return m_dialog; }
    int appended() const { return m_appended; }
    int skipped() const { return m_skipped; }
    // The closing box: «Импорт эталонов окончен: добавлено 3, уже были 20.»
    static QString outcomeText(int appended, int skipped, bool cancelled);
    static QString outcomeCaption() { return QStringLiteral("Импорт базы данных эталонов"); }

signals:
    // The import is over: all records, a cancel or a failure. The object deletes itself next.
    void finished(int appended);

private:
    EtalonImportRun(QWidget* window, std::shared_ptr<EtalonImport::ImportSource> source, int count,
        OperatorDialogs& dialogs);
    void step();
    void finish();

    std::shared_ptr<EtalonImport::ImportSource> m_source;
    QPointer<QProgressDialog> m_dialog;
    QProgressBar* m_bar = nullptr;
    QTimer* m_timer = nullptr;
    int m_next = 0;
    OperatorDialogs& m_dialogs;
    int m_appended = 0;
    int m_skipped = 0;
    bool m_done = false;
};

} // namespace orvex

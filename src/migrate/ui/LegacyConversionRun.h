#pragma once

#include "migrate/LegacyBase.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>

#include <atomic>
#include <functional>
#include <thread>

class QProgressBar;

class QTimer;
class QWidget;

namespace orvex {

// Converting an earlier version's base under a window-modal progress window. The conversion
// runs on a thread of its own, so the stand's live view goes on meanwhile; "Отмена" stops it at
// its next step, and a stopped conversion leaves both folders as they were. Nothing here waits
// in a nested event loop.
class LegacyConversionRun : public QObject
{
    Q_OBJECT
public:
    using Convert = std::function<MigrationReport(const MigrationOptions&)>;

    // Starts at once; `convert` is the conversion (tests give a slow one to cancel it part-way).
    // The object belongs to `window` and deletes itself after `finished`.
    LegacyConversionRun(QWidget* window, MigrationOptions options, Convert convert = {});
    ~LegacyConversionRun() override;

    QProgressDialog* progressDialog() const { return m_dialog; }
    void cancel() { m_cancel = true; }

signals:
    // On the GUI thread, once: the conversion's report (Cancelled after a cancel).
    void finished(const orvex::MigrationReport& report);

private:
    void showProgress();
    void done(const MigrationReport& report);

    QPointer<QProgressDialog> m_dialog;
    QProgressBar* m_bar = nullptr;
    QTimer* m_poll = nullptr;
    std::atomic<bool> m_cancel = false;
    std::atomic<qint64> m_done = 0;
    std::atomic<qint64> m_total = 0;
    std::thread m_thread;
};

} // namespace orvex

#include "migrate/ui/LegacyConversionRun.h"

#include <QMetaObject>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>

#include <exception>

namespace orvex {

LegacyConversionRun::LegacyConversionRun(QWidget* window, MigrationOptions options, Convert convert)
    : QObject(window)
{
    setObjectName(QStringLiteral("LegacyConversionRun"));
    m_dialog = new QProgressDialog(window);
    m_dialog->setObjectName(QStringLiteral("LegacyConversionProgress"));
    m_dialog->setWindowTitle(QStringLiteral("Перенос базы прежней версии"));
    m_dialog->setLabelText(QStringLiteral("Перенос клиентов, эталонов и списков в новую базу..."));
    m_dialog->setCancelButtonText(QStringLiteral("Отмена"));
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setMinimumDuration(0);
    // QProgressDialog::setValue runs the event loop of a modal dialog; the bar's does not.
    m_bar = new QProgressBar(m_dialog);
    m_dialog->setBar(m_bar);
    m_bar->setRange(0, 1000);
    m_bar->setValue(0);
    connect(m_dialog, &QProgressDialog::canceled, this, [this] {
        m_cancel = true;
        m_dialog->setLabelText(QStringLiteral("Отмена: новая база удаляется, исходные файлы не "
                                              "тронуты..."));
    });
    m_dialog->open();

    // The bar follows the thread's counters four times a second: a report per block of the
    // conversion would flood the GUI thread for nothing.
    m_poll = new QTimer(this);
    m_poll->setInterval(250);
    connect(m_poll, &QTimer::timeout, this, &LegacyConversionRun::showProgress);
    m_poll->start();

    if (!convert)
        convert = &migrateLegacyBase;
    options.progress = [this](qint64 done, qint64 total) {
        m_done = done;
        m_total = total;
        return !m_cancel.load();
    };
    m_thread = std::thread([this, options = std::move(options), convert = std::move(convert)] {
        MigrationReport report;
        try {
            report = convert(options);
        } catch (const std::exception& e) {
            // Nothing may unwind out of the thread; the conversion removes what it made.
            report.outcome = MigrationReport::Outcome::Refused;
            report.refusal = QString::fromLocal8Bit(e.what());
        }
        QMetaObject::invokeMethod(
            this, [this, report] { done(report); }, Qt::QueuedConnection);
    });
}

LegacyConversionRun::~LegacyConversionRun()
{
    // The window closes while converting: the conversion stops and cleans up after itself.
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
    delete m_dialog;
}

void LegacyConversionRun::showProgress()
{
    const qint64 total = m_total;
    if (total > 0)
        m_bar->setValue(int(std::min<qint64>(1000, m_done * 1000 / total)));
}

void LegacyConversionRun::done(const MigrationReport& report)
{
    m_thread.join();
    m_poll->stop();
    m_bar->setValue(1000);
    m_dialog->hide();
    emit finished(report);
    deleteLater();
}

} // namespace orvex

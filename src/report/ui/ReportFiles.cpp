/*
 * Sends the report's pages to a PDF file or a printer. Both ways set up an A4 landscape device
 * without margins, begin a painter on it and give paintAll() their own step to a new page. The PDF
 * is painted into memory and reaches the disk only through writeWhole(), so a failure in painting
 * leaves the target untouched.
 */
#include "report/ui/ReportPainter.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <qcustomplot.h>

namespace orvex {

template <class NextPage>
bool ReportPainter::paintAll(
    QCPPainter& p, double deviceUnitsPerMm, Pages pages, NextPage next) const
{
    // A device that has been begun is already on its first page, so next() runs only between
    // pages: once for two pages.
    for (int page = 0; page < pageCount(pages); ++page) {
        if (page > 0 && !next())
            return false;
        paintPage(p, deviceUnitsPerMm, page);
    }
    return true;
}

bool ReportPainter::writePdf(const QString& path, QString* error, Pages pages) const
{
    // Written whole or not at all: a failed save keeps the PDF that was there.
    // The page is made in memory (well under a megabyte) and then written whole or not at all.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives in this inner block so that the PDF is finished before the buffer is
        // read. The painter is declared after it and is therefore destroyed first, on the early
        // returns too.
        QPdfWriter pdf(&buffer);
        pdf.setResolution(600);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
            QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        pdf.setCreator(QStringLiteral("Orvex terminal"));
        pdf.setTitle(QStringLiteral("Отчет"));
        QCPPainter p;
        if (!p.begin(&pdf)) {
            if (error)
                *error = QStringLiteral("PDF не создан");
            return false;
        }
        // Dots per inch become dots per millimetre: 600 / 25.4 is about 23.6.
        const bool all = paintAll(p, pdf.resolution() / 25.4, pages, [&] { return pdf.newPage(); });
        p.end();
        if (!all) {
            if (error)
                *error = QStringLiteral("PDF не создан");
            return false;
        }
    }
    return writeWhole(path, buffer.data(), error);
}

bool ReportPainter::writeWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        // QSaveFile would rename its temporary file over the device.
        QFile device(path);
        // Unbuffered, so the result of write() is the device's own answer; a short count is a
        // failure too.
        if (device.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
            && device.write(bytes) == bytes.size() && device.flush()
            && device.error() == QFileDevice::NoError) {
            device.close();
            return true;
        }
        if (error)
            *error = device.errorString();
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The bytes go to a temporary file that commit() renames over the target, so the old file
    // stands until that last step.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool ReportPainter::print(QPrinter& printer, Pages pages) const
{
    // Puts the origin at the paper's corner instead of the printable area's, as paintPage()
    // expects.
    printer.setFullPage(true);
    printer.setCopyCount(1);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
        QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QCPPainter p;
    if (!p.begin(&printer))
        return false;
    const bool all
        = paintAll(p, printer.resolution() / 25.4, pages, [&] { return printer.newPage(); });
    // end() comes first so that it runs even when a page failed.
    return p.end() && all;
}

} // namespace orvex

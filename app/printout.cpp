/*
 * Prints a fold list page after page under the control of WKVPrinter::print. It rewinds the list's
 * print cursor, lets the user choose a printer if asked to, then alternates between asking for a
 * further page and drawing it, with one painter open throughout. The cursor belongs to the fold
 * list window, not to the printout, so dialogInfo must come before the first hasPage. The abort
 * dialog is polled between pages.
 */
#include "app/printout.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>

#include "app/core/string_table.h"
#include "app/fold_list.h"
#include "app/messages.h"
#include "qtkit/message_box.h"
#include "qtkit/window_hints.h"

namespace wkavrin {

// ---- WKVPrintout ---------------------------------------------------------------------------------

WKVPrintout::WKVPrintout(QString title, QFoldList *window, bool scale)
    : title_(std::move(title)), window_(window), scale_(scale) {}

void WKVPrintout::dialogInfo(int &minPage, int &maxPage, int &selectFrom, int &selectTo) {
    minPage = maxPage = selectFrom = selectTo = 0;
    window_->resetPrintCursor();
}

// The page number is not used: there is a page as long as the window still has a line to print, so
// printPage has to use up lines or the loop in print would not end.
bool WKVPrintout::hasPage(int) const { return window_->hasPrintLine(); }

void WKVPrintout::printPage(QPainter &painter, QPrinter &printer, int) {
    // The printable area in device units; the painter's origin is its
    // top left corner.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const int pageWidth = std::max(1, page.width());
    const int pageHeight = std::max(1, page.height());
    QRect logical(0, 0, pageWidth, pageHeight);
    // The same painter serves all pages, so the mapping set below must not outlast this one.
    painter.save();
    if (scale_) {
        // Isotropic: the client area fits the page, keeping its proportions;
        // the page in logical units is what that scale makes of it.
        const QWidget *client = window_->viewport();
        // The lower bound of 1 keeps the divisions below defined for an empty viewport.
        const double cw = std::max(1, client->width());
        const double ch = std::max(1, client->height());
        // The smaller ratio wins, so that neither direction overflows the page. A 400 by 300
        // client on a 4800 by 6600 page gives min(12, 22) = 12 and a logical page of 400 by 550.
        const double factor = std::min(pageWidth / cw, pageHeight / ch);
        logical = QRect(0, 0, static_cast<int>(pageWidth / factor), static_cast<int>(pageHeight / factor));
        painter.setViewport(0, 0, pageWidth, pageHeight);
        painter.setWindow(logical);
    }
    linesPerPage_ = window_->printRows(painter, logical.height());
    lastPageLines_ = window_->printPage(painter, logical);
    painter.restore();
}

// ---- The abort dialog ------------------------------------------------------------------------------

WKVPrintAbortDialog::WKVPrintAbortDialog(QWidget *parent, const QString &title, const QString &device,
                                         const QString &port)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(tableText(str::PrintingCaption));
    auto *layout = new QVBoxLayout(this);
    // The arguments passed below are views of these strings, which therefore have to live until
    // the texts are formatted.
    const std::string titleText = title.toStdString();
    const std::string deviceText = device.toStdString();
    const std::string portText = port.toStdString();
    for (const QString &line : {tableText(str::NowPrinting), tableText(str::PrintingTitleOn, {std::string_view(titleText)}),
                                tableText(str::PrintingPrinterOnPort, {std::string_view(deviceText), std::string_view(portText)})}) {
        auto *label = new QLabel(line, this);
        label->setAlignment(Qt::AlignHCenter);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }
    // The page line is there but not shown.
    page_ = new QLabel(this);
    page_->hide();
    layout->addWidget(page_);
    auto *cancel = new QPushButton(tableText(str::PrintingCancel), this);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    // The click just sets a flag; print reads it between pages, so a page already begun is
    // finished.
    connect(cancel, &QAbstractButton::clicked, this, [this] { cancelled_ = true; });
    // A small fixed box, as the window manager is told too.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    qtkit::keepFixedFrameHints(this);
}

void WKVPrintAbortDialog::setPage(int page) { page_->setText(tableText(str::PrintingPage, {page})); }

// ---- WKVPrinter -------------------------------------------------------------------------------------

WKVPrinter::WKVPrinter() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

WKVPrinter::~WKVPrinter() = default;

void WKVPrinter::reportError(QWidget *parent, const WKVPrintout &printout, int reason) {
    lastError_ = reason;
    const std::string title = printout.title().toStdString();
    const std::string why = tableText(reason).toStdString();
    qtkit::showMessage(parent, tableText(str::PrintErrorCaption),
                       tableText(str::NotPrinted, {std::string_view(title), std::string_view(why)}),
                       qtkit::MessageIcon::Error, qtkit::MessageButtons::Ok);
}

bool WKVPrinter::print(QWidget *parent, WKVPrintout &printout, bool prompt) {
    lastError_ = 0;
    QPrinter &printer = *printer_;
    int minPage = 0;
    int maxPage = 0;
    int from = 0;
    int to = 0;
    printout.dialogInfo(minPage, maxPage, from, to);
    printer.setDocName(printout.title());
    printer.setPrintRange(QPrinter::AllPages);
    if (prompt) {
        QPrintDialog dialog(&printer, parent);
        dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
        dialog.setMinMax(minPage, maxPage);
        if (dialog.exec() != QDialog::Accepted) return false;
        printer.setDocName(printout.title());
    }
    // An empty list counts as success and starts no print job.
    if (!printout.hasPage(1)) return true;

    // Cleared first, so that ENOSPC seen after a failed begin is not left over from an earlier
    // call.
    errno = 0;
    QPainter painter;
    if (!painter.begin(&printer)) {
        reportError(parent, printout, errno == ENOSPC ? str::PrintOutOfDisk : str::PrintGeneralError);
        return false;
    }
    const QString file = printer.outputFileName();
    // With no printer name and the output file /tmp/a.pdf, the dialog shows PDF as device and
    // a.pdf as port; without a file the device name fills both places.
    const QString device = printer.printerName().isEmpty() ? QStringLiteral("PDF") : printer.printerName();
    WKVPrintAbortDialog abort(parent, printout.title(), device, file.isEmpty() ? device : QFileInfo(file).fileName());
    abort.show();
    int reason = 0;
    for (int page = 1; printout.hasPage(page); ++page) {
        abort.setPage(page);
        // Lets a click on Cancel reach the dialog while this loop keeps the thread busy.
        QApplication::processEvents();
        if (abort.cancelled()) {
            reason = str::PrintCanceled;
            break;
        }
        // begin has already opened the first page, so a new one is asked for from the second on.
        if (page > 1 && !printer.newPage()) {
            reason = str::PrintGeneralError;
            break;
        }
        printout.printPage(painter, printer, page);
    }
    if (reason != 0) printer.abort();
    // Ending the painter can fail too, but an earlier reason is kept.
    if (!painter.end() && reason == 0) reason = str::PrintGeneralError;
    abort.close();
    if (reason != 0) {
        reportError(parent, printout, reason);
        return false;
    }
    return true;
}

}  // namespace wkavrin

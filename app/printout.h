// Printing: WKVPrintout prints a fold list's displayed lines page by page,
// the fold list window enlarged to the page; WKVPrinter drives a printout
// through the print dialog, the abort dialog and the error report.
#pragma once

#include <QDialog>
#include <QPrinter>
#include <QString>

#include <memory>

class QLabel;
class QPainter;
class QWidget;

namespace wkavrin {

class QFoldList;

class WKVPrintout {
public:
    // scale: the window's client area is mapped onto the page.
    WKVPrintout(QString title, QFoldList *window, bool scale);

    const QString &title() const { return title_; }
    // No page range and no selection are offered (all 0); the fold list's
    // print cursor goes back to its first line.
    void dialogInfo(int &minPage, int &maxPage, int &selectFrom, int &selectTo);
    // Asked before every page, the first included.
    bool hasPage(int page) const;
    void printPage(QPainter &painter, QPrinter &printer, int page);

    // Lines on the pages printed so far, for the callers' checks.
    int lastPageLines() const { return lastPageLines_; }
    int linesPerPage() const { return linesPerPage_; }

private:
    QString title_;
    QFoldList *window_;
    bool scale_;
    int lastPageLines_ = 0;
    int linesPerPage_ = 0;
};

// The abort dialog shown while pages go to the printer.
class WKVPrintAbortDialog : public QDialog {
    Q_OBJECT
public:
    WKVPrintAbortDialog(QWidget *parent, const QString &title, const QString &device, const QString &port);
    bool cancelled() const { return cancelled_; }
    void setPage(int page);

private:
    QLabel *page_;
    bool cancelled_ = false;
};

class WKVPrinter {
public:
    WKVPrinter();
    ~WKVPrinter();
    QPrinter &printer() { return *printer_; }

    // Shows the print dialog first when prompt is set, then prints every
    // page the printout has.  A failure or a cancel is reported to the user
    // ("'Test' not printed. <reason>."); false then, and when the print
    // dialog is cancelled.
    bool print(QWidget *parent, WKVPrintout &printout, bool prompt);

    // The reason of the last failure (a string number), 0 after success.
    int lastError() const { return lastError_; }

private:
    void reportError(QWidget *parent, const WKVPrintout &printout, int reason);
    std::unique_ptr<QPrinter> printer_;
    int lastError_ = 0;
};

}  // namespace wkavrin

/*
 * Shows an HTML help document in a window that HelpService makes at the first request and keeps
 * for later ones. Contents and numbered contexts both go through show(), which brings the window
 * up and then has it load the file and scroll. The name of the loaded file is remembered, so
 * another anchor in it needs no second read.
 */
#include "qtkit/help_window.h"

#include <QFile>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace qtkit {

HelpWindow::HelpWindow(const QString &caption) : browser_(new QTextBrowser(this)) {
    setWindowTitle(caption);
    // The help window never keeps the program running by itself.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    browser_->setOpenExternalLinks(false);
    resize(560, 480);
}

bool HelpWindow::showDocument(const QString &file, const QString &anchor, const QString &missingText) {
    if (file != loadedFile_) {
        QFile input(file);
        if (!input.open(QIODevice::ReadOnly)) {
            // Forgets the earlier file, so that asking for it again reloads it over the missing
            // text.
            loadedFile_.clear();
            browser_->setPlainText(missingText);
            return false;
        }
        browser_->setHtml(QString::fromUtf8(input.readAll()));
        loadedFile_ = file;
    }
    if (anchor.isEmpty()) {
        browser_->moveCursor(QTextCursor::Start);
        browser_->verticalScrollBar()->setValue(0);
        browser_->horizontalScrollBar()->setValue(0);
    } else {
        browser_->scrollToAnchor(anchor);
    }
    return true;
}

HelpService::HelpService(QString caption, QString missingFormat)
    : caption_(std::move(caption)), missingFormat_(std::move(missingFormat)) {}

HelpService::~HelpService() { quit(); }

bool HelpService::showContents(const QString &file) { return show(file, QString()); }

bool HelpService::showContext(const QString &file, int context) {
    return show(file, QStringLiteral("context-%1").arg(context));
}

bool HelpService::show(const QString &file, const QString &anchor) {
    // The QPointer turns null when the window is deleted, so the next request makes a new one.
    if (!window_) window_ = new HelpWindow(caption_);
    // Shown first, so that the anchor is scrolled to in the laid-out page.
    window_->show();
    window_->raise();
    window_->activateWindow();
    return window_->showDocument(file, anchor, missingFormat_.arg(file));
}

// Deleting null does nothing, so the destructor may follow an earlier quit().
void HelpService::quit() { delete window_.data(); }

}  // namespace qtkit

/*
 * Builds a fixed-size window around an existing dialog and ties their closing together: the
 * dialog's signal posts a close request, and closeEvent then saves and asks the application
 * whether the window may go.
 */
#include "app/frame_window.h"

#include <QCloseEvent>
#include <QTimer>

#include "app/appli.h"
#include "app/core/string_table.h"
#include "app/dlg_main.h"
#include "app/messages.h"
#include "app/resources/pictures.h"
#include "app/settings_file.h"
#include "qtkit/window_hints.h"

namespace wkavrin {

WKVFrameWindow::WKVFrameWindow(WKVAppli &appli, WKVDlgMain *client)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      appli_(appli),
      client_(client) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tableText(str::MainCaption));
    setWindowIcon(applicationIcon());
    // The frame becomes the client's owner, so deleting the frame on close deletes the dialog too.
    client_->setParent(this);
    client_->move(0, 0);
    setFixedSize(client_->size());
    qtkit::keepFixedFrameHints(this);
    // When the dialog goes, the frame closes too (a posted close request).
    connect(client_, &WKVDlgMain::dialogClosed, this, [this] { QTimer::singleShot(0, this, &QWidget::close); });
}

void WKVFrameWindow::closeEvent(QCloseEvent *event) {
    // Saved before the question is asked, so a refused close has stored the settings as well.
    saveSettings(*client_);
    if (!appli_.canClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace wkavrin

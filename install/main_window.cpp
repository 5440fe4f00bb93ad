/*
 * Wraps the install dialog in a fixed-size top-level window and ties their lifetimes together: the
 * dialog becomes a child, and its closing closes the window, which then deletes itself.
 */
#include "install/main_window.h"

#include <QTimer>

#include "install/dlg_install.h"
#include "install/messages.h"
#include "install/resources/icon.h"

namespace kvinstall {

ITFenetrePrincipale::ITFenetrePrincipale(ITDialogInstall *client)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      client_(client) {
    // Requires a window created with new, since closing it deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tableText(str::MainCaption));
    setWindowIcon(installerIcon());
    client_->setParent(this);
    client_->move(0, 0);
    // Takes the dialog's size once, so the dialog must have its final size by now.
    setFixedSize(client_->size());
    // When the dialog closes, so does the window (a posted close request).
    connect(client_, &ITDialogInstall::dialogClosed, this, [this] { QTimer::singleShot(0, this, &QWidget::close); });
}

}  // namespace kvinstall

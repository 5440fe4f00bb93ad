/*
 * Registers the string loader, then ties the life of the window to the event loop.
 */
#include "install/appli.h"

#include <QApplication>

#include "install/main_window.h"
#include "install/resources/strings.h"
#include "qtkit/resources.h"

namespace kvinstall {

ITApplication::ITApplication(InstallEnvironment environment) : environment_(std::move(environment)) {
    qtkit::Resources resources;
    resources.string = &loadString;
    qtkit::setResources(resources);
}

// window_ is a QPointer, null once the window has been destroyed, and deleting null does nothing.
ITApplication::~ITApplication() { delete window_.data(); }

ITFenetrePrincipale *ITApplication::mainWindow() const { return window_; }

ITDialogInstall *ITApplication::installDialog() const { return dialog_; }

void ITApplication::start() {
    dialog_ = new ITDialogInstall(environment_);
    window_ = new ITFenetrePrincipale(dialog_);
    connect(window_, &QObject::destroyed, this, &ITApplication::finished);
    window_->show();
}

int ITApplication::run() {
    // Queued, so a finished() emitted before exec() has begun still ends the loop once it runs.
    connect(this, &ITApplication::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    start();
    return QApplication::exec();
}

}  // namespace kvinstall

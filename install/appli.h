// ITApplication: the installer's application object.  It makes the main
// window with the install dialog as its client and ends the program when the
// window is gone.
#pragma once

#include <QObject>
#include <QPointer>

#include "install/dlg_install.h"

namespace kvinstall {

class ITFenetrePrincipale;

class ITApplication : public QObject {
    Q_OBJECT
public:
    // Registers the installer's strings with the layer.
    explicit ITApplication(InstallEnvironment environment = InstallEnvironment::current());
    ~ITApplication() override;

    // Makes and shows the main window.
    void start();
    // start(), then the event loop until the main window is gone.
    int run();

    ITFenetrePrincipale *mainWindow() const;
    ITDialogInstall *installDialog() const;

signals:
    void finished();

private:
    InstallEnvironment environment_;
    QPointer<ITDialogInstall> dialog_;
    QPointer<ITFenetrePrincipale> window_;
};

}  // namespace kvinstall

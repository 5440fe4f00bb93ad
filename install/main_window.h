// ITFenetrePrincipale: the installer's main window.  It carries the caption
// and the icon and hosts the install dialog as its only client, sized to it,
// without sizing border or maximize box.
#pragma once

#include <QWidget>

namespace kvinstall {

class ITDialogInstall;

class ITFenetrePrincipale : public QWidget {
    Q_OBJECT
public:
    explicit ITFenetrePrincipale(ITDialogInstall *client);
    ITDialogInstall *client() const { return client_; }

private:
    ITDialogInstall *client_;
};

}  // namespace kvinstall

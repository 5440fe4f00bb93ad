// WKVFrameWindow: the main window.  It carries the caption and hosts the main
// dialog as its only client, sized to it, without maximize box or sizing
// border.  Closing it (system menu, Alt+F4) saves the settings without
// updating the window position.
#pragma once

#include <QWidget>

namespace wkavrin {

class WKVAppli;
class WKVDlgMain;

class WKVFrameWindow : public QWidget {
    Q_OBJECT
public:
    WKVFrameWindow(WKVAppli &appli, WKVDlgMain *client);
    WKVDlgMain *client() const { return client_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    WKVAppli &appli_;
    WKVDlgMain *client_;
};

}  // namespace wkavrin

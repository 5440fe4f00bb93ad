// WKVDlgAbout: the About dialog (DLG_ABOUT); it only closes on OK.
#pragma once

#include <QDialog>

#include "qtkit/dialog_builder.h"

namespace wkavrin {

class WKVDlgAbout : public QDialog {
    Q_OBJECT
public:
    explicit WKVDlgAbout(QWidget *parent);
    const qtkit::Controls &controls() const { return controls_; }

private:
    qtkit::Controls controls_;
};

}  // namespace wkavrin

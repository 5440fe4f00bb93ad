/*
 * Builds the About dialog from its template, connects OK to accept() and keeps the two credit
 * buttons from taking the focus.
 */
#include "app/dlg_about.h"

#include <QAbstractButton>

#include "app/resources/templates.h"

namespace wkavrin {

WKVDlgAbout::WKVDlgAbout(QWidget *parent) : QDialog(parent) {
    qtkit::applyFrame(*this, DLG_ABOUT);
    controls_ = qtkit::buildDialog(*this, DLG_ABOUT);
    // Needs controls_, which buildDialog() has just filled.
    connect(controls_.get<QAbstractButton>(ctl::Button::Ok), &QAbstractButton::clicked, this, &QDialog::accept);
    // The credit buttons only show their pictures.
    for (const ctl::About id : {ctl::About::LibraryCredit, ctl::About::InterfaceCredit}) {
        controls_.find(id)->setFocusPolicy(Qt::NoFocus);
    }
}

}  // namespace wkavrin

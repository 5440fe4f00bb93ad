/*
 * Fills the template's labels from the conflict data and wires the two buttons to the dialog
 * result. The recommendation is used twice: for the text at construction and for the default
 * button when shown.
 */
#include "install/dlg_conflict.h"

#include <QLabel>
#include <QPushButton>

#include "install/messages.h"
#include "install/resources/templates.h"

namespace kvinstall {

ITDialogConflit::ITDialogConflit(QWidget *parent, const ConflictData &data) : QDialog(parent), data_(data) {
    qtkit::applyFrame(*this, DLG_CONFLICT);
    controls_ = qtkit::buildDialog(*this, DLG_CONFLICT);
    using id = ctl::Conflict;
    const auto set = [this](id control, const QString &text) { controls_.get<QLabel>(control)->setText(text); };
    set(id::FileName, fromPath(data.fileName));
    set(id::CurrentSize, QString::number(data.currentSize));
    set(id::CurrentVersion, QString::fromStdString(data.currentVersion));
    set(id::NewSize, QString::number(data.newSize));
    set(id::NewVersion, QString::fromStdString(data.newVersion));
    set(id::Recommendation, tableText(data.replace ? str::RecommendReplace : str::RecommendKeep));
    // Escape also rejects a QDialog, so leaving without an answer counts as No and keeps the
    // installed file.
    connect(controls_.get<QPushButton>(ctl::Button::Yes), &QPushButton::clicked, this, &QDialog::accept);
    connect(controls_.get<QPushButton>(ctl::Button::No), &QPushButton::clicked, this, &QDialog::reject);
}

void ITDialogConflit::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    auto *recommended = controls_.get<QPushButton>(data_.replace ? ctl::Button::Yes : ctl::Button::No);
    auto *other = controls_.get<QPushButton>(data_.replace ? ctl::Button::No : ctl::Button::Yes);
    // An auto-default button becomes the default when it takes the focus. With both properties
    // off, Enter still gives the recommended answer after a move to the other button.
    other->setDefault(false);
    other->setAutoDefault(false);
    recommended->setAutoDefault(true);
    recommended->setDefault(true);
    recommended->setFocus(Qt::OtherFocusReason);
}

}  // namespace kvinstall

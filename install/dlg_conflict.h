// ITDialogConflit: the replacement dialog (DLG_CONFLICT).  It shows an
// installed shared library beside the one on the disk and recommends
// replacing it or not; Yes closes it accepted (replace), No rejected (keep).
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "qtkit/dialog_builder.h"

namespace kvinstall {

struct ConflictData {
    std::string fileName;        // target name, at most 12 characters
    std::string currentVersion;  // empty when the file has no readable version
    uint64_t currentSize = 0;
    std::string newVersion;
    uint64_t newSize = 0;
    bool replace = false;        // the recommendation
};

class ITDialogConflit : public QDialog {
    Q_OBJECT
public:
    ITDialogConflit(QWidget *parent, const ConflictData &data);
    const qtkit::Controls &controls() const { return controls_; }
    const ConflictData &data() const { return data_; }

protected:
    // Once on screen, the recommended button becomes the default and takes
    // the focus; the other is an ordinary button.
    void showEvent(QShowEvent *event) override;

private:
    qtkit::Controls controls_;
    ConflictData data_;
};

}  // namespace kvinstall

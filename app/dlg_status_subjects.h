// WKVDlgStatusSubjects: the small modal dialog that reads the subjects of one
// folder.  It calls the library's message list once, shows the folder's name
// and the number of messages read so far, enlarges the inspector's areas
// whenever the library reports progress, and lets the user stop, keeping or
// discarding what was read.
#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include <cstdint>
#include <string>

#include "app/message_areas.h"
#include "qtkit/dialog_builder.h"

namespace wkavrin {

class WKVDlgStatusSubjects : public QDialog {
    Q_OBJECT
public:
    // End codes besides 0 (the whole folder) and the library's own (5, 102).
    static constexpr int kStoppedDiscard = 1000;  // also when an area could not be enlarged
    static constexpr int kStoppedKeep = 1001;

    // inspector: the owner, whose areas are read into and enlarged.  The
    // reading starts once the dialog is on screen; exec() returns the end
    // code.
    WKVDlgStatusSubjects(QWidget *inspector, std::string folderPath, MessageListAreas &areas, const QString &folderName);

    const qtkit::Controls &controls() const { return controls_; }
    // Set when the user asked to stop, and once the reading has ended.
    bool finishing() const { return finishing_; }

    // A progress call of the library: handles pending events (so Cancel
    // works), shows the count, applies the growth rules and tells whether
    // to go on.
    bool progress();

signals:
    // After a progress call has shown its count and grown the areas.
    void progressed(uint32_t records);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void read();
    void stopRequest();
    void outOfMemory();
    void setFinishing();
    void showCount();

    std::string folderPath_;
    MessageListAreas &areas_;
    qtkit::Controls controls_;
    bool finishing_ = false;
    int chosenCode_ = 0;
    bool started_ = false;
    bool reading_ = false;
    QElapsedTimer countShown_;
};

}  // namespace wkavrin

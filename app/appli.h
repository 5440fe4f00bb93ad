// WKVAppli: the application object.  It creates the frame window and the
// main dialog, holds the settings-saved and help-used flags, and gives every
// dialog its way to the main dialog's settings.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>

namespace qtkit {
class HelpService;
}

namespace wkavrin {

class WKVDlgMain;
class WKVFrameWindow;

// The file the viewer showed last with its remember option: shown again when
// the viewer parameters change.  One for the whole program run.
struct RememberedFile {
    std::string path;
    bool thread = false;
};

class WKVAppli : public QObject {
    Q_OBJECT
public:
    // Registers the application's strings and pictures with the layer.
    WKVAppli();
    ~WKVAppli() override;

    // The application object of this program run (null when there is none).
    static WKVAppli *instance();

    // Creates the main window: clears the settings-saved flag, builds the
    // main dialog and the frame, sets the dialog up and shows the frame
    // unless the start was refused.
    void start();
    // start(), then the event loop until the main window is gone.
    int run();

    bool settingsSaved() const { return settingsSaved_; }
    void setSettingsSaved(bool saved) { settingsSaved_ = saved; }
    bool helpUsed() const { return helpUsed_; }
    void setHelpUsed(bool used) { helpUsed_ = used; }
    // Why the settings file could not be read at start-up although it is
    // there (an errno value); 0 when it was read or is missing.
    int settingsReadError() const { return settingsReadError_; }
    void setSettingsReadError(int error) { settingsReadError_ = error; }

    WKVDlgMain *mainDialog() const;
    WKVFrameWindow *frameWindow() const;

    qtkit::HelpService &help() { return *help_; }
    // Help at a numbered context (3, 4, 7, 8) for the dialogs other than the
    // main dialog; sets the help-used flag.
    void helpContext(int context);
    // Asks the help system to quit.
    void quitHelp();

    RememberedFile &rememberedFile() { return remembered_; }

    // The main window may close: quits the help system if it was used.
    bool canClose();

signals:
    // The main window is gone; the program ends.
    void finished();

private:
    bool settingsSaved_ = false;
    bool helpUsed_ = false;
    int settingsReadError_ = 0;
    RememberedFile remembered_;
    std::unique_ptr<qtkit::HelpService> help_;
    QPointer<WKVDlgMain> mainDialog_;
    QPointer<WKVFrameWindow> frame_;
};

}  // namespace wkavrin

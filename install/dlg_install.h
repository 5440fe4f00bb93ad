// ITDialogInstall: the install dialog (DLG_MAIN), the only client of the main
// window.  OK installs: the loaded-library check, the install directory, the
// eight files of the plan with the version check of the shared libraries,
// then the program group, the read-me and the warning about replaced
// libraries.  It is also the program group service's client.
#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "install/install_plan.h"
#include "install/program_group.h"
#include "qtkit/dialog_builder.h"

namespace kvinstall {

// Where the installer looks for what it needs.
struct InstallEnvironment {
    std::string programDirectory;        // the distribution disk, after the current directory
    std::string processRoot = "/proc";  // the running processes' maps
    static InstallEnvironment current();
};

class ITDialogInstall : public QWidget {
    Q_OBJECT
public:
    explicit ITDialogInstall(InstallEnvironment environment, QWidget *parent = nullptr);
    ~ITDialogInstall() override;

    // The install dialog of this program run, for the group service's
    // callback (null when there is none).
    static ITDialogInstall *current();
    // The group service's callback: an error notification shows 1011, a
    // disconnect clears the conversation.  Returns 0.
    static unsigned CallBack(GroupNotification notification);

    const qtkit::Controls &controls() const { return controls_; }
    bool libraryReplaced() const { return libraryReplaced_; }
    bool inConversation() const { return conversation_; }

    // OK: one installation attempt.
    void install();
    // Makes the program group for directory through the group service.
    void createGroup(const std::string &directory);

signals:
    // The dialog has closed (Cancel, or OK after a completed installation).
    void dialogClosed();

private:
    std::optional<std::string> takeInstallDirectory();
    bool copyPlanFile(const PlanFile &file, const std::string &installDirectory, const std::string &windows);
    bool askReplacing(const PlanFile &file, const std::string &existing);
    void openReadMe(const std::string &directory);
    void closeDialog();

    InstallEnvironment environment_;
    qtkit::Controls controls_;
    bool libraryReplaced_ = false;
    std::unique_ptr<ProgramGroupService> groupService_;
    bool conversation_ = false;
};

}  // namespace kvinstall

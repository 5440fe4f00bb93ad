/*
 * Carries out an installation from the OK button, one question or step after another. install()
 * obtains the directory, passes each plan file to copyPlanFile and then offers the program group
 * and the read-me. A step that fails shows its own message; up to the copying, it also ends the
 * attempt with the dialog still open, so OK can be pressed again. copyPlanFile records replaced
 * libraries for the closing warning, while createGroup and CallBack share the conversation flag.
 */
#include "install/dlg_install.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "install/directories.h"
#include "install/dlg_conflict.h"
#include "install/file_copy.h"
#include "install/group_commands.h"
#include "install/loaded_modules.h"
#include "install/messages.h"
#include "install/places.h"
#include "install/resources/templates.h"
#include "install/version_block.h"
#include "platform/path.h"
#include "qtkit/controls.h"
#include "qtkit/cursor.h"

namespace kvinstall {

namespace {

using qtkit::MessageAnswer;
using qtkit::MessageButtons;
using qtkit::MessageIcon;
namespace fs = kavrin::platform;

// The callback receives only a notification, so it finds its dialog here. The dialog constructed
// last is the one registered.
ITDialogInstall *gCurrent = nullptr;

constexpr const char *kOpener = "xdg-open";

// Serves only the text of the "source not found" message, so "." is enough when the path cannot be
// read.
std::string currentDirectory() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::current_path(error);
    return error ? std::string(".") : path.string();
}

QString directoryFormDetail(const DirectoryCheck &check) {
    switch (check.form) {
    case DirectoryForm::NotAbsolute: return tableText(str::NotAbsolute);
    case DirectoryForm::TooLong: return tableText(str::TooLong, {std::to_string(kMaxDirectoryLength)});
    case DirectoryForm::MeaningfulCharacter: {
        const std::string quoted = std::string("'") + check.character + "'";
        return tableText(str::MeaningfulCharacter, {quoted});
    }
    // An empty text has no detail; the main message stands alone.
    case DirectoryForm::Empty:
    case DirectoryForm::Accepted: break;
    }
    return {};
}

// A system error takes precedence over a data problem. Whatever is neither Damaged nor CutShort is
// worded as nothing copied, which covers a copy that wrote no bytes.
QString copyDetail(const CopyResult &result) {
    if (result.error) return systemReason(result.path, result.error);
    const int problem = result.problem == DataProblem::Damaged    ? str::CompressedDataDamaged
                        : result.problem == DataProblem::CutShort ? str::CompressedFileShort
                                                                  : str::NothingCopied;
    return fromPath(tableString(str::PathReason, {result.path, tableString(problem)}));
}

}  // namespace

InstallEnvironment InstallEnvironment::current() { return {kvinstall::programDirectory(), "/proc"}; }

ITDialogInstall::ITDialogInstall(InstallEnvironment environment, QWidget *parent)
    : QWidget(parent), environment_(std::move(environment)) {
    controls_ = qtkit::buildDialog(*this, DLG_MAIN);
    auto *edit = controls_.get<QLineEdit>(ctl::Main::InstallDirectory);
    qtkit::setTextLimit(edit, kMaxDirectoryLength);
    qtkit::setEditText(edit, fromPath(defaultInstallDirectory()));
    connect(controls_.get<QAbstractButton>(ctl::Button::Ok), &QAbstractButton::clicked, this, &ITDialogInstall::install);
    connect(controls_.get<QAbstractButton>(ctl::Button::Cancel), &QAbstractButton::clicked, this,
            &ITDialogInstall::closeDialog);
    gCurrent = this;
}

ITDialogInstall::~ITDialogInstall() {
    // A dialog made later may have registered itself since, and its entry must survive this
    // destructor.
    if (gCurrent == this) gCurrent = nullptr;
}

ITDialogInstall *ITDialogInstall::current() { return gCurrent; }

unsigned ITDialogInstall::CallBack(GroupNotification notification) {
    ITDialogInstall *dialog = gCurrent;
    // A notification that arrives after the dialog is gone is ignored.
    if (!dialog) return 0;
    switch (notification) {
    case GroupNotification::Error:
        showMessage(dialog, str::CannotCreateGroup, MessageIcon::Error);
        break;
    case GroupNotification::Disconnect:
        dialog->conversation_ = false;
        break;
    }
    return 0;
}

// Hides the widget but does not delete it; whoever listens to dialogClosed() decides what follows.
void ITDialogInstall::closeDialog() {
    hide();
    emit dialogClosed();
}

// Returns the directory once it exists on the disk, or nothing after the reason has been shown. A
// directory made here stays even if a later step ends the installation.
std::optional<std::string> ITDialogInstall::takeInstallDirectory() {
    // One character can take several bytes in the file-name encoding, and checkDirectoryForm
    // measures and searches those bytes.
    const QByteArray typed = QFile::encodeName(controls_.get<QLineEdit>(ctl::Main::InstallDirectory)->text());
    std::string directory(typed.constData(), static_cast<size_t>(typed.size()));
    const DirectoryCheck check = checkDirectoryForm(directory);
    if (check.form != DirectoryForm::Accepted) {
        showMessage(this, str::CannotCreateDirectory, MessageIcon::Error, MessageButtons::Ok, {},
                    directoryFormDetail(check));
        return std::nullopt;
    }
    if (const std::optional<DirectoryFailure> failed = makeDirectory(directory)) {
        showMessage(this, str::CannotCreateDirectory, MessageIcon::Error, MessageButtons::Ok, {},
                    systemReason(failed->path, failed->error));
        return std::nullopt;
    }
    return directory;
}

// Returns true when the user chooses to replace. The recommendation only steers the dialog; it
// never decides by itself.
bool ITDialogInstall::askReplacing(const PlanFile &file, const std::string &existing) {
    // Zeroed, so a failed stat shows a size of 0 instead of an undefined one.
    struct stat st {};
    ::stat(existing.c_str(), &st);
    const std::optional<FileVersion> version = readFileVersion(existing);
    ConflictData conflict;
    conflict.fileName = file.target;
    // A file without a readable version gives an empty label, while recommendReplacing still
    // receives the missing value itself.
    conflict.currentVersion = version ? formatVersion(*version) : std::string();
    conflict.currentSize = static_cast<uint64_t>(st.st_size);
    conflict.newVersion = formatVersion(file.version);
    conflict.newSize = file.size;
    conflict.replace = recommendReplacing(version, file.version);
    bool replace = false;
    {
        // The question comes while install() holds its wait cursor, so an arrow is set for as long
        // as the dialog is up. The block ends both before events are processed.
        const qtkit::ArrowCursor arrow;
        ITDialogConflit dialog(this, conflict);
        replace = dialog.exec() == QDialog::Accepted;
    }
    // Let the windows below repaint before the copy goes on.
    QCoreApplication::processEvents();
    return replace;
}

// Returns false only after a failure, which makes install() stop. Keeping an installed library
// returns true, so the remaining files are still copied.
bool ITDialogInstall::copyPlanFile(const PlanFile &file, const std::string &installDirectory,
                                   const std::string &windows) {
    std::string destination = fs::joinPath(installDirectory, file.target);
    if (file.destination == Destination::WindowsDirectory) {
        const std::string system = systemDirectory(windows);
        destination = fs::joinPath(system, file.target);
        bool found = false;
        // The Windows directory is searched before its system directory and the first regular file
        // ends the search. If both hold the library, only the copy in the Windows directory is
        // asked about.
        for (const std::string &place : {windows, system}) {
            const std::string existing = fs::joinPath(place, file.target);
            struct stat st {};
            if (::stat(existing.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            // The question comes before the source is looked for, so a library that is kept needs
            // no source file.
            if (!askReplacing(file, existing)) return true;
            libraryReplaced_ = true;
            // The library is replaced where it was found, so no second copy appears in the system
            // directory.
            destination = existing;
            found = true;
            break;
        }
        // A Windows directory has its system directory; ours is made when
        // the first library goes into it.
        if (!found) {
            if (const std::optional<DirectoryFailure> failed = makeDirectory(system)) {
                showMessage(this, str::CannotCreateFile, MessageIcon::Error, MessageButtons::Ok, {file.target},
                            systemReason(failed->path, failed->error));
                return false;
            }
        }
    }

    // The current directory is searched before the program directory, and the message below names
    // both in that order.
    const std::optional<std::string> source = findSource(file.source, environment_.programDirectory);
    if (!source) {
        showMessage(this, str::CannotOpenFile, MessageIcon::Error, MessageButtons::Ok, {file.source},
                    tableText(str::SourceNotFound, {currentDirectory(), environment_.programDirectory}));
        return false;
    }
    const CopyResult result = copyExpanded(*source, destination, file.mode);
    switch (result.step) {
    case CopyStep::Done: return true;
    case CopyStep::OpenSource:
        showMessage(this, str::CannotOpenFile, MessageIcon::Error, MessageButtons::Ok, {file.source},
                    systemReason(result.path, result.error));
        return false;
    case CopyStep::CreateTarget:
        showMessage(this, str::CannotCreateFile, MessageIcon::Error, MessageButtons::Ok, {file.target},
                    systemReason(result.path, result.error));
        return false;
    case CopyStep::Copy:
        showMessage(this, str::CannotCopyFile, MessageIcon::Error, MessageButtons::Ok, {file.source, file.target},
                    copyDetail(result));
        return false;
    }
    // Reached only for a step not listed above, which counts as a failure.
    return false;
}

// Each call makes a service of its own and drops it at the end. Failures are shown but not
// returned, so install() goes on to the read-me question either way.
void ITDialogInstall::createGroup(const std::string &directory) {
    groupService_ = std::make_unique<ProgramGroupService>(&ITDialogInstall::CallBack);
    if (!groupService_->connect(ProgramGroupService::kName, ProgramGroupService::kName)) {
        showMessage(this, str::CannotCreateGroup, MessageIcon::None, MessageButtons::Ok, {},
                    fromPath(groupService_->failure()));
        groupService_.reset();
        return;
    }
    // Set before execute(), because a Disconnect notification during that call clears it through
    // CallBack, and the icon below depends on the result.
    conversation_ = true;
    const std::string commands = groupCommandText(directory);
    if (!groupService_->execute(commands)) {
        // A service that could not write its entries has ended the
        // conversation: it answers as one that could not be reached.
        showMessage(this, str::CannotCreateGroup, conversation_ ? MessageIcon::Error : MessageIcon::None,
                    MessageButtons::Ok, {}, fromPath(groupService_->failure()));
    }
    groupService_->disconnect();
    conversation_ = false;
    groupService_.reset();
}

void ITDialogInstall::openReadMe(const std::string &directory) {
    // An argument vector, no shell: the directory is the user's text.
    QProcess opener;
    opener.setProgram(QString::fromLatin1(kOpener));
    opener.setArguments({fromPath(fs::joinPath(directory, kReadMe))});
    opener.setStandardInputFile(QProcess::nullDevice());
    // Reports only that the opener could not be started. It runs detached, so what it does with
    // the read-me afterwards is not known here.
    if (!opener.startDetached()) {
        showMessage(this, str::CannotRunWrite, MessageIcon::Exclamation, MessageButtons::Ok, {},
                    tableText(str::PathReason, {kOpener, opener.errorString().toStdString()}));
    }
}

void ITDialogInstall::install() {
    // Asks once for each loaded library. Yes moves on to the next one, No ends the attempt before
    // anything has been created or copied.
    for (const std::string &library : loadedPlanLibraries(environment_.processRoot)) {
        if (showMessage(this, str::ModuleLoaded, MessageIcon::None, MessageButtons::YesNo, {library}) ==
            MessageAnswer::No) {
            return;
        }
    }
    const std::optional<std::string> directory = takeInstallDirectory();
    if (!directory) return;

    // Held in an optional so that it can end before the closing questions; on an early return the
    // destructor ends it.
    std::optional<qtkit::WaitCursor> wait(std::in_place);
    const std::string windows = windowsDirectory();
    const std::string program = fs::joinPath(*directory, kInstalledProgram);
    // The installed program alone marks an earlier installation; other files in the directory do
    // not bring up the question.
    if (::access(program.c_str(), F_OK) == 0 &&
        showMessage(this, str::AlreadyInstalled, MessageIcon::Question, MessageButtons::YesNo) == MessageAnswer::No) {
        return;
    }
    for (const PlanFile &file : kInstallPlan) {
        // The first failure ends the attempt. Files copied before it are not removed.
        if (!copyPlanFile(file, *directory, windows)) return;
    }
    wait.reset();

    if (showMessage(this, str::CreateGroup, MessageIcon::Question, MessageButtons::YesNo) == MessageAnswer::Yes) {
        createGroup(*directory);
    }
    if (showMessage(this, str::InstalledReadNow, MessageIcon::Question, MessageButtons::YesNo) == MessageAnswer::Yes) {
        openReadMe(*directory);
    }
    // The flag is not cleared between attempts, so a library replaced in an earlier attempt that
    // failed later still brings up the warning.
    if (libraryReplaced_) showMessage(this, str::LibrariesReplaced, MessageIcon::Exclamation);
    closeDialog();
}

}  // namespace kvinstall

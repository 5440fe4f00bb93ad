// The installer as a user meets it, offscreen: the main window with the
// install dialog, installing from the disk that make dist writes into a
// scratch home (its own XDG data and config homes), with message boxes and
// replacement dialogs answered as they come up.  The installed program is
// started from the install directory; the program group is read back with
// desktop-file-validate and python-xdg.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_message_watcher.h"
#include "app_test_support.h"
#include "install_test_support.h"
#include "install/appli.h"
#include "install/dlg_conflict.h"
#include "install/dlg_install.h"
#include "install/install_plan.h"
#include "install/main_window.h"
#include "install/messages.h"
#include "install/resources/templates.h"
#include "install/version_block.h"

namespace {

using kavrin::testing::directoryNames;
using kavrin::testing::fileExists;
using kavrin::testing::MessageBoxWatcher;
using kavrin::testing::readFileBytes;
using kavrin::testing::ScratchDirectory;
using kavrin::testing::ShownMessage;
using kavrin::testing::writeFileBytes;
using namespace kvinstall;

// Compile-time path of the disk's directory. It is the installer's source directory by default and
// the source of the expected contents, so no test may change it; the copy failure test damages a
// copy instead.
const std::string kDisk = KAVRIN_DISK_DIR;

// Words for the icon part of a recorded message. Information and no icon both become "none", so an
// expectation of "none" does not tell those two apart.
std::string iconName(QMessageBox::Icon icon) {
    switch (icon) {
    case QMessageBox::Critical: return "error";
    case QMessageBox::Question: return "question";
    case QMessageBox::Warning: return "warning";
    default: return "none";
    }
}

// "text [icon]" of a table message, as the tests expect it.
std::string message(int id, const char *icon, std::initializer_list<std::string_view> args = {}) {
    // The text comes from the installer's own string table, so the tests check which message
    // appeared and with which arguments, not its wording. The " [icon]" form has to match what the
    // fixture's onMessage records, because the two are compared as whole strings.
    return tableString(id, args) + " [" + icon + "]";
}

// Returns the command's output with stderr mixed in, then a last line such as "status 0". Callers
// cut or search for that line, so its form must stay. The result is empty if the pipe cannot be
// opened.
std::string runCommand(const std::string &command) {
    std::string out;
    if (FILE *pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        // pclose gives a wait status, not an exit code, so it is decoded first; a shell ended by a
        // signal is reported as -1.
        const int status = ::pclose(pipe);
        out += "\nstatus " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return out;
}

std::string versionOf(const std::string &path) {
    const std::optional<FileVersion> v = readFileVersion(path);
    return v ? formatVersion(*v) : "none";
}

// What one replacement dialog displayed, kept as text because the dialog is gone by the time a
// test looks. poll() fills the fields by position, so their order here must match the order there.
struct ConflictSeen {
    std::string file, currentSize, currentVersion, newSize, newVersion, recommendation, defaultButton, focus;
};

// Answers replacement dialogs as they come up: Return (the default button)
// unless a button is queued.
class ConflictWatcher : public QObject {
public:
    // A timer does the looking because the test is still inside pressOk's click while the dialog
    // is up; the timer fires in whichever event loop is then running, a modal dialog's included.
    ConflictWatcher() {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
    }
    // Buttons for the coming dialogs, taken from the front, one per dialog. Once the queue is
    // empty, Return is pressed again.
    std::deque<ctl::Button> answers;
    // Grows over successive attempts: pressOk does not clear it, so a test that installs
    // repeatedly and counts dialogs has to clear it itself.
    std::vector<ConflictSeen> seen;

private:
    void poll() {
        auto *dialog = qobject_cast<ITDialogConflit *>(QApplication::activeModalWidget());
        // The property marks a dialog already handled. Without it, a tick that comes before the
        // dialog closes would record it twice and use up a second queued answer.
        if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool()) return;
        dialog->setProperty("answered", true);
        const auto text = [dialog](ctl::Conflict id) {
            return dialog->controls().get<QLabel>(id)->text().toStdString();
        };
        // Compares widget pointers rather than captions, so a button other than these two comes
        // out as "none".
        const auto name = [dialog](QPushButton *b) {
            return b == dialog->controls().get<QPushButton>(ctl::Button::Yes)   ? std::string("Yes")
                   : b == dialog->controls().get<QPushButton>(ctl::Button::No) ? std::string("No")
                                                                               : std::string("none");
        };
        QPushButton *byDefault = nullptr;
        for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
            if (b->isDefault()) byDefault = b;
        }
        // The dialog is recorded before it is answered, while its default button and focus are
        // still as the user would first see them.
        seen.push_back({text(ctl::Conflict::FileName), text(ctl::Conflict::CurrentSize),
                        text(ctl::Conflict::CurrentVersion), text(ctl::Conflict::NewSize),
                        text(ctl::Conflict::NewVersion), text(ctl::Conflict::Recommendation), name(byDefault),
                        name(qobject_cast<QPushButton *>(dialog->focusWidget()))});
        std::optional<ctl::Button> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        // The answer is given from the event loop after poll() has returned, so the dialog does
        // not close underneath this function. With the dialog as context, the call is dropped if
        // the dialog is destroyed first. The captures are by value because the locals are gone by
        // then.
        QTimer::singleShot(0, dialog, [dialog, answer] {
            if (answer) {
                dialog->controls().get<QPushButton>(*answer)->click();
            } else {
                // Return is sent to the widget with the focus, as a keyboard user would send it,
                // so the outcome depends on the dialog's real focus and default button and not on
                // what was recorded above.
                QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
            }
        });
    }
    QTimer timer_;
};

// The disk's files as msexpand expands them: what an installation must hold.
const std::map<std::string, std::string> &expectedFiles() {
    // Built on first use and then shared by the tests in this process. Keys are installed names,
    // not disk names: PARADOX.TX_ on the disk is found here under PARADOX.TXT.
    static const std::map<std::string, std::string> files = [] {
        std::map<std::string, std::string> out;
        ScratchDirectory scratch;
        for (const PlanFile &file : kInstallPlan) {
            const std::string source = kDisk + "/" + file.source;
            const std::string target = scratch.file(file.target);
            // A trailing underscore in the source name marks a compressed file. The others must
            // arrive byte for byte as they are on the disk.
            if (std::string_view(file.source).ends_with("_")) {
                // A separate program does the expanding, so the expected bytes do not come from
                // the installer's own expansion code and a mistake there cannot hide itself.
                runCommand("msexpand < '" + source + "' > '" + target + "'");
                out[file.target] = readFileBytes(target);
            } else {
                out[file.target] = readFileBytes(source);
            }
        }
        return out;
    }();
    return files;
}

// Gives a test its own directory tree, environment variables and automatic answers. A test queues
// its answers, calls pressOk, then reads shown(), details(), conflicts.seen and the files.
// GoogleTest builds a new fixture object for each test, so nothing carries over except what the
// process itself keeps, which is why the variables are restored.
class Installer : public ::testing::Test {
protected:
    Installer() {
        // "proc" and "no-data-dirs" are left empty on purpose: the first stands for a system
        // without processes, the second keeps the machine's own desktop entries out of the menu
        // that is read back. "cwd" receives the copied disk in the copy failure test.
        for (const char *dir : {"home", "data", "config", "bin", "cwd", "proc", "xdg/menus", "no-data-dirs"}) {
            std::filesystem::create_directories(root.file(dir));
        }
        // A desktop's root menu, which takes the merged menus in.
        writeFileBytes(root.file("xdg/menus/applications.menu"),
                       "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
                       "<Menu><Name>Applications</Name><DefaultAppDirs/><DefaultDirectoryDirs/>"
                       "<DefaultMergeDirs/></Menu>\n");
        // The desktop's opener: records what it was asked to open.
        writeFileBytes(root.file("bin/xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + root.file("opened") + "'\n");
        ::chmod(root.file("bin/xdg-open").c_str(), 0755);
        // These variables belong to the whole process, so they go through setEnv, which remembers
        // the old values. They must be set before an ITApplication is started.
        setEnv("HOME", root.file("home"));
        setEnv("XDG_DATA_HOME", root.file("data"));
        setEnv("XDG_CONFIG_HOME", root.file("config"));
        setEnv("XDG_CONFIG_DIRS", root.file("xdg"));
        setEnv("XDG_DATA_DIRS", root.file("no-data-dirs"));
        // The scratch "bin" comes first so that the recording xdg-open is found ahead of a real
        // one, while the system directories still supply the shell tools the tests run.
        setEnv("PATH", root.file("bin") + ":/usr/bin:/bin");
        // A test that needs other values changes them before the next ITApplication is made, since
        // the application is constructed from this structure.
        environment.programDirectory = kDisk;
        environment.processRoot = root.file("proc");  // no process maps a library
        // Called for a message box as it comes up: picks the reply, then records the box. A box
        // without a matching reply is answered No, so a test must ask for Yes explicitly.
        watcher.onMessage = [this](const ShownMessage &shown) {
            const std::string text = shown.text.toStdString();
            std::string answer = "No";
            // There is no break, so the last match wins. If two prefixes match the same text, one
            // begins with the other, and the map sorts the longer one later; the more specific
            // reply is therefore used.
            for (const auto &[prefix, reply] : replies) {
                if (text.rfind(prefix, 0) == 0) answer = reply;
            }
            watcher.setAnswer(answer == "Yes" ? QMessageBox::Yes : QMessageBox::No);
            // Both lists get one entry per box, an empty detail included, so details()[i] belongs
            // to shown()[i].
            shown_.push_back(text + " [" + iconName(shown.icon) + "]");
            details_.push_back(shown.detail.toStdString());
        };
    }

    // The application goes first, while the variables still point into the scratch tree and the
    // watchers still exist. Left to member destruction it would outlive the watchers and shown_,
    // which are declared after it and so destroyed before it.
    ~Installer() override {
        app.reset();
        for (const auto &[name, value] : savedEnv_) {
            // A variable that was not set before is removed again, which programs can tell from
            // one that is set but empty.
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

    // Only the first call for a name saves the old value. A test that sets XDG_DATA_HOME again
    // would otherwise save a scratch path as the value to restore.
    void setEnv(const std::string &name, const std::string &value) {
        if (!savedEnv_.count(name)) {
            const char *old = std::getenv(name.c_str());
            savedEnv_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    // Answers message id; it is known by its text up to its first argument.
    void answer(int id, const char *reply) {
        // The key ends at the first '%' or after 20 characters, whichever is sooner: a '%' at
        // position 8 gives 8 characters, and no '%' gives npos, so 20. Messages that agree that
        // far would share one reply.
        const std::string text = tableString(id);
        replies[text.substr(0, std::min(text.find('%'), size_t{20}))] = reply;
    }

    // Starts the installer (once) and presses OK with directory in the edit.
    void pressOk(const std::string &directory) {
        // The application is kept between calls, so a second press after a refused attempt uses
        // the same window, as a user's retry would. After a completed installation, restart() has
        // to come first.
        if (!app) {
            app = std::make_unique<ITApplication>(environment);
            app->start();
        }
        // This assertion leaves only pressOk, not the test that called it, so the caller's own
        // expectations still run after a failure here.
        ITDialogInstall *dialog = app->installDialog();
        ASSERT_TRUE(dialog);
        dialog->controls().get<QLineEdit>(ctl::Main::InstallDirectory)->setText(fromPath(directory));
        // Cleared just before the click, so shown() and details() describe the latest attempt
        // only. Replies and conflicts.seen stay as they are.
        shown_.clear();
        details_.clear();
        dialog->controls().get<QAbstractButton>(ctl::Button::Ok)->click();
        // Gives work queued during the click, such as closing the window, a chance to run before
        // the test looks at the result.
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // A complete installation closes the window, which ends the installer.
    bool ended() const { return app && !app->mainWindow(); }
    // Only destroys the application; the next pressOk builds a new one from the environment as it
    // is then.
    void restart() { app.reset(); }

    std::vector<std::string> installedNames(const std::string &dir) const { return directoryNames(dir); }
    // The listing has to match exactly, so a leftover temporary file fails the test as much as a
    // missing one. Names are given in the order directoryNames returns them, and each must be a
    // key of expectedFiles().
    void expectInstalled(const std::string &dir, const std::vector<std::string> &names) {
        EXPECT_EQ(directoryNames(dir), names);
        for (const std::string &name : names) {
            EXPECT_EQ(readFileBytes(dir + "/" + name), expectedFiles().at(name)) << name;
            struct stat st {};
            ::stat((dir + "/" + name).c_str(), &st);
            // Only the program gets execute permission; a shared library is loaded without it. The
            // mask also takes in the set-id and sticky bits, which must be clear.
            EXPECT_EQ(st.st_mode & 07777, name == "wkavrin" ? 0755u : 0644u) << name;
        }
    }
    // The Windows directory and its system directory lie under the data home set in the
    // constructor. These paths do not follow a later change of XDG_DATA_HOME.
    std::string windows() const { return root.file("data/kavrinw/windows"); }
    std::string system() const { return root.file("data/kavrinw/windows/system"); }
    // Puts an earlier copy of a library in place. Choosing a size unlike the disk's, such as
    // 150000 against 164928 for BWCC.DLL, lets a test see which copy a dialog describes.
    void putLibrary(const std::string &path, const FileVersion &version, size_t size) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writeFileBytes(path, makeStandInLibrary("test copy", version, size));
    }

    ScratchDirectory root;
    InstallEnvironment environment;
    std::unique_ptr<ITApplication> app;
    MessageBoxWatcher watcher;
    ConflictWatcher conflicts;
    // Message prefix to "Yes" or "No", normally filled through answer(). Entries last for the
    // whole test, restarts included.
    std::map<std::string, std::string> replies;
    const std::vector<std::string> &shown() const { return shown_; }
    const std::vector<std::string> &details() const { return details_; }
    // Files expected in the install directory. The two DLLs are not among them, since they go to
    // the Windows system directory.
    const std::vector<std::string> kInstalledNames = {"INFOSLCT.TXT", "PARADOX.TXT", "README.WRI",
                                                      "libkavrinw.so.1", "wkavrin", "wkavrin.hlp"};

private:
    // Values from before the first change; an empty optional means that the variable was not set.
    std::map<std::string, std::optional<std::string>> savedEnv_;
    std::vector<std::string> shown_;
    std::vector<std::string> details_;
};

// The status is the exit code, or -1 if a signal ended the program, which includes being killed at
// the deadline. runIn adds 126 for a directory that cannot be entered and 127 for a program that
// cannot be started.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// Runs program in dir with extra variables, stdout and stderr in files;
// killed after a minute.
ProgramRun runIn(const std::string &dir, const std::string &program,
                 const std::vector<std::pair<std::string, std::string>> &env) {
    // Output goes to files and not to pipes: the parent only waits and reads nothing meanwhile,
    // and a full pipe would block a talkative program until the deadline.
    ScratchDirectory logs;
    std::vector<std::string> strings;
    for (char **e = environ; *e; ++e) {
        const std::string entry(*e);
        // Inherited entries that are about to be replaced are left out, because a name that occurs
        // twice may be read with its old value. The "=" in the comparison keeps PATH from also
        // matching a longer name that begins with it.
        const bool replaced = std::any_of(env.begin(), env.end(), [&](const auto &v) {
            return entry.rfind(v.first + "=", 0) == 0;
        });
        if (!replaced) strings.push_back(entry);
    }
    for (const auto &[name, value] : env) strings.push_back(name + "=" + value);
    std::vector<char *> envp;
    // The pointers are taken only after the last string has been added: growth of the vector moves
    // the strings and would leave earlier pointers dangling.
    for (std::string &s : strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    const int out = ::open(logs.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(logs.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The environment is complete before the fork, so the child makes little more than system
    // calls until execve. That matters in a process that may have other threads, whose locks the
    // child would inherit.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        // _exit skips the exit handlers and buffered output that the child copied from the test
        // process.
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(err);
    ProgramRun run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // WNOHANG returns 0 while the program still runs, so this polls about every 20 milliseconds.
    // After a kill, the blocking waitpid collects the child so that no zombie remains.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFileBytes(logs.file("out"));
    run.err = readFileBytes(logs.file("err"));
    return run;
}

TEST_F(Installer, FirstInstallCopiesTheFilesMakesTheGroupOpensTheReadMeAndTheProgramRunsWithItsLibrary) {
    // Started here and not by pressOk, so that the window can be examined before anything is
    // installed; pressOk then finds the application and uses it.
    app = std::make_unique<ITApplication>(environment);
    app->start();
    ITFenetrePrincipale *window = app->mainWindow();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Kavrin for Windows 1.1 - Installation");
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "no sizing border";
    EXPECT_EQ(window->size(), app->installDialog()->size());
    auto *edit = app->installDialog()->controls().get<QLineEdit>(ctl::Main::InstallDirectory);
    EXPECT_EQ(edit->text().toStdString(), root.file("home") + "/kavrinw");

    answer(str::CreateGroup, "Yes");
    answer(str::InstalledReadNow, "Yes");
    const std::string dir = root.file("home/kavrinw");
    pressOk(dir);
    EXPECT_EQ(shown(), (std::vector<std::string>{message(str::CreateGroup, "question"),
                                                  message(str::InstalledReadNow, "question")}));
    EXPECT_TRUE(conflicts.seen.empty()) << "no library was installed before";
    EXPECT_TRUE(ended());
    expectInstalled(dir, kInstalledNames);
    // The libraries shared with other programs go to the system directory, not beside the program.
    EXPECT_EQ(directoryNames(system()), (std::vector<std::string>{"BWCC.DLL", "CTL3DV2.DLL"}));
    EXPECT_EQ(readFileBytes(system() + "/CTL3DV2.DLL").size(), 25808u);
    EXPECT_EQ(readFileBytes(system() + "/BWCC.DLL").size(), 164928u);
    EXPECT_EQ(versionOf(system() + "/CTL3DV2.DLL"), "2.2.0.0");
    EXPECT_EQ(versionOf(system() + "/BWCC.DLL"), "2.3.5.1");
    EXPECT_EQ(directoryNames(root.file("data/applications/kavrin-for-windows")).size(), 5u);

    // The opener runs on its own; wait for what it recorded.
    for (int i = 0; i < 500 && !fileExists(root.file("opened")); ++i) {
        // At most 500 waits of 10 milliseconds, so about five seconds before the comparison below
        // fails.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The stub writes each argument on its own line, so this equality also proves that the opener
    // got exactly one argument.
    EXPECT_EQ(readFileBytes(root.file("opened")), dir + "/README.WRI\n");

    // The installed program, started from the install directory, finds its
    // library beside it and shows its main window.
    const ProgramRun run = runIn(dir, dir + "/wkavrin",
                                 {{"QT_QPA_PLATFORM", "offscreen"},
                                  {"LD_PRELOAD", KAVRIN_MESSAGE_PROBE},
                                  {"LD_DEBUG", "libs"},
                                  {"KAVRIN_PROBE_CLOSE_AFTER_MS", "300"},
                                  {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("CLOSE|Kavrin for Windows 1.20\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("MESSAGE|"), std::string::npos) << run.out;
    // LD_DEBUG=libs makes the dynamic loader log the full path of each library it initializes on
    // stderr, which shows which copy was loaded.
    EXPECT_NE(run.err.find("calling init: " + dir + "/libkavrinw.so.1\n"), std::string::npos)
        << "the installed library, not the build's";
}

TEST_F(Installer, SecondInstallAsksBeforeOverwritingAndEqualLibrariesProposeKeepingWithNoAsDefault) {
    const std::string dir = root.file("home/kavrinw");
    pressOk(dir);
    ASSERT_TRUE(ended());
    const std::string before = readFileBytes(system() + "/BWCC.DLL");

    // No to 1006: nothing is copied and the installer waits for OK again.
    restart();
    // Makes the file differ from the disk's, so that it can be seen whether an attempt copied over
    // it.
    writeFileBytes(dir + "/README.WRI", "changed by the user");
    pressOk(dir);
    EXPECT_EQ(shown(), std::vector<std::string>{message(str::AlreadyInstalled, "question")});
    EXPECT_FALSE(ended());
    EXPECT_EQ(readFileBytes(dir + "/README.WRI"), "changed by the user");

    answer(str::AlreadyInstalled, "Yes");
    // No restart: the refused attempt left the window open, and OK is pressed in it again.
    pressOk(dir);
    EXPECT_EQ(shown(), (std::vector<std::string>{message(str::AlreadyInstalled, "question"),
                                                  message(str::CreateGroup, "question"),
                                                  message(str::InstalledReadNow, "question")}));
    // Dialogs appear in the order the libraries are handled, CTL3DV2.DLL before BWCC.DLL. Both are
    // answered with Return, hence with No, which is why no LibrariesReplaced message follows
    // above.
    ASSERT_EQ(conflicts.seen.size(), 2u);
    const ConflictSeen &ctl3d = conflicts.seen[0];
    EXPECT_EQ(ctl3d.file, "CTL3DV2.DLL");
    EXPECT_EQ(ctl3d.currentSize, "25808");
    EXPECT_EQ(ctl3d.currentVersion, "2.2.0.0");
    EXPECT_EQ(ctl3d.newSize, "25808");
    EXPECT_EQ(ctl3d.newVersion, "2.2.0.0");
    EXPECT_EQ(conflicts.seen[1].file, "BWCC.DLL");
    for (const ConflictSeen &seen : conflicts.seen) {
        EXPECT_EQ(seen.recommendation, "Not replace (choose 'No')");
        EXPECT_EQ(seen.defaultButton, "No");
        EXPECT_EQ(seen.focus, "No");
    }
    EXPECT_TRUE(ended());
    EXPECT_EQ(readFileBytes(dir + "/README.WRI"), expectedFiles().at("README.WRI"));
    // The disk's copy has the same bytes, so this only shows that the library is intact; that it
    // was not replaced shows in the missing warning.
    EXPECT_EQ(readFileBytes(system() + "/BWCC.DLL"), before);
}

TEST_F(Installer, AnInstalledBwccIsReplacedOnlyWhenOlderAndAReplacedLibraryEndsWithTheWarning) {
    struct Case {
        FileVersion installed;
        const char *recommendation;
        const char *defaultButton;
        bool replaced;
    };
    const Case cases[] = {
        {{2, 3, 5, 0}, "Replace (choose 'Yes')", "Yes", true},
        {{2, 4, 0, 0}, "Not replace (choose 'No')", "No", false},
        {{2, 3, 5, 1}, "Not replace (choose 'No')", "No", false},
    };
    for (const Case &c : cases) {
        const std::string label = formatVersion(c.installed);
        // Removing both trees makes each case a first installation: no question about an existing
        // one, and no CTL3DV2.DLL to cause a second dialog.
        std::filesystem::remove_all(root.file("data"));
        std::filesystem::remove_all(root.file("home/kavrinw"));
        putLibrary(system() + "/BWCC.DLL", c.installed, 150000);
        const std::string installed = readFileBytes(system() + "/BWCC.DLL");
        restart();
        conflicts.seen.clear();
        pressOk(root.file("home/kavrinw"));

        ASSERT_EQ(conflicts.seen.size(), 1u) << label << ": CTL3DV2.DLL was installed nowhere";
        const ConflictSeen &seen = conflicts.seen[0];
        EXPECT_EQ(seen.file, "BWCC.DLL");
        EXPECT_EQ(seen.currentSize, "150000");
        EXPECT_EQ(seen.currentVersion, label);
        EXPECT_EQ(seen.newSize, "164928");
        EXPECT_EQ(seen.newVersion, "2.3.5.1");
        EXPECT_EQ(seen.recommendation, c.recommendation) << label;
        EXPECT_EQ(seen.defaultButton, c.defaultButton) << label;
        // No answer is queued, so Return is pressed and the checks that follow show that the
        // proposed choice is also what happens.
        EXPECT_EQ(seen.focus, c.defaultButton) << label;
        std::vector<std::string> expected = {message(str::CreateGroup, "question"),
                                             message(str::InstalledReadNow, "question")};
        // The warning comes last, after the question about the read-me file.
        if (c.replaced) expected.push_back(message(str::LibrariesReplaced, "warning"));
        EXPECT_EQ(shown(), expected) << label;
        EXPECT_EQ(versionOf(system() + "/BWCC.DLL"), c.replaced ? "2.3.5.1" : label);
        if (!c.replaced) {
            EXPECT_EQ(readFileBytes(system() + "/BWCC.DLL"), installed) << label;
        }
        EXPECT_EQ(versionOf(system() + "/CTL3DV2.DLL"), "2.2.0.0") << label;
        EXPECT_TRUE(ended()) << label;
    }
}

TEST_F(Installer, ALibraryFoundInTheWindowsDirectoryIsComparedAndReplacedThere) {
    putLibrary(windows() + "/BWCC.DLL", {2, 3, 5, 0}, 160000);
    putLibrary(system() + "/BWCC.DLL", {2, 4, 0, 0}, 170000);
    const std::string inSystem = readFileBytes(system() + "/BWCC.DLL");
    pressOk(root.file("home/kavrinw"));
    ASSERT_EQ(conflicts.seen.size(), 1u);
    EXPECT_EQ(conflicts.seen[0].currentVersion, "2.3.5.0");
    EXPECT_EQ(conflicts.seen[0].currentSize, "160000");
    EXPECT_EQ(readFileBytes(windows() + "/BWCC.DLL"), expectedFiles().at("BWCC.DLL"));
    EXPECT_EQ(readFileBytes(system() + "/BWCC.DLL"), inSystem) << "the system directory is not looked at";
    EXPECT_EQ(shown().back(), message(str::LibrariesReplaced, "warning"));
}

TEST_F(Installer, NoForBothLibrariesInstallsTheOtherSixFilesWithoutTheWarning) {
    putLibrary(system() + "/CTL3DV2.DLL", {1, 0, 0, 0}, 20000);
    putLibrary(system() + "/BWCC.DLL", {2, 0, 0, 0}, 20000);
    const std::string ctl3d = readFileBytes(system() + "/CTL3DV2.DLL");
    const std::string bwcc = readFileBytes(system() + "/BWCC.DLL");
    conflicts.answers = {ctl::Button::No, ctl::Button::No};
    pressOk(root.file("home/kavrinw"));
    ASSERT_EQ(conflicts.seen.size(), 2u);
    EXPECT_EQ(conflicts.seen[0].defaultButton, "Yes") << "older ones are proposed for replacing";
    EXPECT_EQ(shown(), (std::vector<std::string>{message(str::CreateGroup, "question"),
                                                  message(str::InstalledReadNow, "question")}));
    expectInstalled(root.file("home/kavrinw"), kInstalledNames);
    EXPECT_EQ(readFileBytes(system() + "/CTL3DV2.DLL"), ctl3d);
    EXPECT_EQ(readFileBytes(system() + "/BWCC.DLL"), bwcc);
    EXPECT_TRUE(ended());
}

TEST_F(Installer, TheDirectoryIsMadeWithItsParentsAndEveryRefusedFormShows1001) {
    // An ordinary file used below as a parent directory, which makes creating the path fail in the
    // system call and not in the check of the text.
    writeFileBytes(root.file("home/file"), "x");
    const std::pair<std::string, std::string> refused[] = {
        {"", ""},
        {"kavrinw", "The install directory must be a full path, beginning with \"/\"."},
        {root.file("a[b"), "The install directory may not hold the character '['."},
        {root.file("a]b"), "The install directory may not hold the character ']'."},
        {root.file("a(b"), "The install directory may not hold the character '('."},
        {root.file("a)b"), "The install directory may not hold the character ')'."},
        {root.file("a,b"), "The install directory may not hold the character ','."},
        {root.file("a\"b"), "The install directory may not hold the character '\"'."},
        {root.file("home/file/kavrinw"), root.file("home/file") + ": Not a directory"},
    };
    // One window serves the whole list, since a refused directory leaves the installer open. For
    // the last entry the detail names the file that stands in the way, not the full path that was
    // typed.
    for (const auto &[text, detail] : refused) {
        pressOk(text);
        EXPECT_EQ(shown(), std::vector<std::string>{message(str::CannotCreateDirectory, "error")}) << text;
        EXPECT_EQ(details(), std::vector<std::string>{detail}) << text;
        EXPECT_FALSE(ended());
    }
    EXPECT_FALSE(fileExists(root.file("data/kavrinw"))) << "nothing done before the directory is good";

    // Neither a nor b exists yet, so the missing parents have to be made as well.
    pressOk(root.file("home/a/b/c"));
    EXPECT_TRUE(ended());
    expectInstalled(root.file("home/a/b/c"), kInstalledNames);
}

TEST_F(Installer, ARunningProcessWithTheLibraryMappedIsReportedBeforeAnythingIsChecked) {
    const std::string library = root.file("running/libkavrinw.so.1");
    std::filesystem::create_directories(root.file("running"));
    // The mapped file is a scratch copy that keeps the library's file name.
    std::filesystem::copy_file(KAVRIN_LIBRARY, library);
    kavrin::testing::MappedFileProcess helper(library);
    ASSERT_TRUE(helper.ready());
    // The helper is a real process, so the real process table has to be searched. This comes
    // before pressOk, which constructs the application.
    environment.processRoot = "/proc";

    pressOk(root.file("home/kavrinw"));
    const std::string loaded = message(str::ModuleLoaded, "none", {"KAVRINW.DLL"});
    EXPECT_EQ(shown(), std::vector<std::string>{loaded});
    EXPECT_FALSE(ended());
    EXPECT_FALSE(fileExists(root.file("home/kavrinw"))) << "No stops before the directory is made";

    // Yes goes on in spite of the mapped library, in the same window.
    answer(str::ModuleLoaded, "Yes");
    pressOk(root.file("home/kavrinw"));
    EXPECT_EQ(shown(), (std::vector<std::string>{loaded, message(str::CreateGroup, "question"),
                                                  message(str::InstalledReadNow, "question")}));
    EXPECT_TRUE(ended());
}

TEST_F(Installer, EveryCopyFailureShowsItsMessageStopsTheAttemptAndKeepsWhatWasThere) {
    // The copied disk serves as both working directory and program directory. The installer looks
    // in both places, so a good disk in either would supply the missing file; this is also why the
    // detail names the same directory twice.
    const std::string disk = root.file("cwd");
    const std::string dir = root.file("home/kavrinw");
    struct Case {
        const char *name;
        std::function<void()> prepare;
        std::string expected;
        std::string detail;
        // Names left in the install directory after the failure, whether copied before it or put
        // there by prepare.
        std::vector<std::string> installed;
    };
    // The lists follow the copying order: wkavrin, then wkavrin.hlp, libkavrinw.so.1, README.WRI
    // and PARADOX.TXT. A change of that order in the plan changes what is left behind in these
    // cases.
    const std::vector<Case> cases = {
        {"source_missing", [&] { std::filesystem::remove(disk + "/PARADOX.TX_"); },
         message(str::CannotOpenFile, "error", {"PARADOX.TX_"}),
         "It is neither in " + disk + " nor in " + disk + ".",
         {"README.WRI", "libkavrinw.so.1", "wkavrin", "wkavrin.hlp"}},
        {"compressed_source_cut_short",
         [&] {
             // Half of the compressed file remains, so the failure comes during expansion. The
             // older help file is there to show that a failed copy leaves the existing target as
             // it was.
             const std::string packed = readFileBytes(disk + "/WKAVRIN.HL_");
             writeFileBytes(disk + "/WKAVRIN.HL_", packed.substr(0, packed.size() / 2));
             writeFileBytes(dir + "/wkavrin.hlp", "the help of an earlier version");
         },
         message(str::CannotCopyFile, "error", {"WKAVRIN.HL_", "wkavrin.hlp"}),
         dir + "/wkavrin.hlp: The compressed file is cut short.", {"wkavrin", "wkavrin.hlp"}},
        {"target_is_a_directory", [&] { std::filesystem::create_directories(dir + "/README.WRI"); },
         message(str::CannotCreateFile, "error", {"README.WRI"}), dir + "/README.WRI: Is a directory",
         {"README.WRI", "libkavrinw.so.1", "wkavrin", "wkavrin.hlp"}},
        {"disk_full",
         [] {
             // A file size limit stands in for a full disk. 200000 bytes leave room for the
             // libraries of 25808 and 164928 bytes, so the program is the first to fail. The hard
             // limit stays unlimited so that the soft one can be raised again.
             const rlimit limit{200000, RLIM_INFINITY};
             ::setrlimit(RLIMIT_FSIZE, &limit);
         },
         message(str::CannotCopyFile, "error", {"WKAVRIN.EX_", "wkavrin"}), dir + "/wkavrin: File too large", {}},
    };
    // Passing the size limit raises SIGXFSZ, which by default would end the test program. With the
    // signal ignored, the write fails with "File too large" and the installer can report it.
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    for (const Case &c : cases) {
        std::filesystem::remove_all(disk);
        std::filesystem::remove_all(dir);
        std::filesystem::remove_all(root.file("data"));
        std::filesystem::copy(kDisk, disk);
        std::filesystem::create_directories(dir);
        environment.programDirectory = disk;
        // Entered only after the directory has been made again, since the previous one was removed
        // at the top of the loop.
        kavrin::testing::CurrentDirectory here(disk);
        c.prepare();
        // Read after prepare and before the attempt. It is empty in the cases without an earlier
        // help file, and the comparison at the end is then skipped.
        const std::string helpBefore = readFileBytes(dir + "/wkavrin.hlp");
        restart();
        pressOk(dir);
        // Lifted straight after the attempt, because the limit applies to the whole test process
        // and to files it writes later.
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &unlimited);
        EXPECT_EQ(shown(), std::vector<std::string>{c.expected}) << c.name;
        EXPECT_EQ(details(), std::vector<std::string>{c.detail}) << c.name;
        EXPECT_FALSE(ended()) << c.name;
        EXPECT_EQ(directoryNames(dir), c.installed) << c.name << ": files before the failure stay, no leftovers";
        if (!helpBefore.empty()) {
            EXPECT_EQ(readFileBytes(dir + "/wkavrin.hlp"), helpBefore) << c.name;
        }
    }
    ::signal(SIGXFSZ, previous);
}

TEST_F(Installer, TheGroupsFiveEntriesReadBackWithDesktopParsersForADirectoryWithSpaceDollarAndPercent) {
    // Space, '$', '%' and braces are special to a shell, to the Exec line of a desktop entry or to
    // both, so a missed escape changes the path that is read back.
    const std::string dir = root.file("home/Kavrin $HOME 100% {a}");
    answer(str::CreateGroup, "Yes");
    pressOk(dir);
    ASSERT_TRUE(ended());

    const std::string entries = root.file("data/applications/kavrin-for-windows");
    std::string files;
    // Single quotes keep the shell from interpreting the paths.
    for (const std::string &name : directoryNames(entries)) files += " '" + entries + "/" + name + "'";
    files += " '" + root.file("data/desktop-directories/kavrin-for-windows.directory") + "'";
    const std::string validated = runCommand(std::string(KAVRIN_DESKTOP_FILE_VALIDATE) + files);
    // "status 0" is 8 characters long; an exit code of 10 would leave "tatus 10" here and fail.
    EXPECT_EQ(validated.substr(validated.size() - 8), "status 0") << validated;
    EXPECT_EQ(validated.find("error"), std::string::npos) << validated;

    const std::string read = runCommand(std::string(KAVRIN_SYSTEM_PYTHON) + " " + KAVRIN_GROUP_CHECK +
                                        " 'Kavrin for Windows'");
    ASSERT_NE(read.find("status 0"), std::string::npos) << read;
    // The status line that runCommand appended is cut off, leaving the script's JSON alone.
    const nlohmann::json group = nlohmann::json::parse(read.substr(0, read.rfind("\nstatus")));
    EXPECT_EQ(group["menu"], "Kavrin for Windows");
    const std::string help = root.file("data/kavrin-for-windows/wkavrin.hlp.html");
    // The program's path holds a '%': it starts through a link.
    const std::string program = root.file("data/kavrin-for-windows/kavrin-for-windows");
    // nlohmann's rule for braces decides the types: a list made up of pairs that begin with a
    // string becomes an object, other lists become arrays. Exec values are thus argument lists,
    // and the order of the five entries is compared too.
    const nlohmann::json expected = {
        {{"id", "kavrin-for-windows-kavrin-for-windows.desktop"}, {"name", "Kavrin for Windows"},
         {"exec", {program}}, {"path", dir}, {"icon", "application-x-executable"}, {"type", "Application"}},
        {{"id", "kavrin-for-windows-kavrin-for-windows-help.desktop"}, {"name", "Kavrin for Windows Help"},
         {"exec", {"xdg-open", help}}, {"path", dir}, {"icon", "help-browser"}, {"type", "Application"}},
        {{"id", "kavrin-for-windows-read-me-first.desktop"}, {"name", "Read me first"},
         {"exec", {"xdg-open", dir + "/README.WRI"}}, {"path", dir}, {"icon", "x-office-document"},
         {"type", "Application"}},
        {{"id", "kavrin-for-windows-paradox-import-script.desktop"}, {"name", "Paradox\u00A9 import script"},
         {"exec", {"xdg-open", dir + "/PARADOX.TXT"}}, {"path", dir}, {"icon", "accessories-text-editor"},
         {"type", "Application"}},
        {{"id", "kavrin-for-windows-info-select-note.desktop"}, {"name", "Info Select\u00A9 note"},
         {"exec", {"xdg-open", dir + "/INFOSLCT.TXT"}}, {"path", dir}, {"icon", "accessories-text-editor"},
         {"type", "Application"}},
    };
    EXPECT_EQ(group["entries"], expected) << group.dump(1);
    // read_symlink returns the target as it is stored, so the links must hold the full installed
    // path.
    EXPECT_EQ(std::filesystem::read_symlink(help).string(), dir + "/wkavrin.hlp");
    EXPECT_EQ(std::filesystem::read_symlink(program).string(), dir + "/wkavrin");

    // GLib launches each opener entry: the opener gets exactly the file.
    const std::pair<const char *, std::string> launched[] = {
        {"kavrin-for-windows-help", help},
        {"read-me-first", dir + "/README.WRI"},
        {"paradox-import-script", dir + "/PARADOX.TXT"},
        {"info-select-note", dir + "/INFOSLCT.TXT"},
    };
    for (const auto &[entry, file] : launched) {
        // The record of the previous launch has to go first, or the wait below would end at once
        // and compare the old file name.
        std::filesystem::remove(root.file("opened"));
        const std::string result = runCommand("gio launch '" + entries + "/" + entry + ".desktop'");
        for (int i = 0; i < 500 && !fileExists(root.file("opened")); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(readFileBytes(root.file("opened")), file + "\n") << entry << ": " << result;
    }
}

TEST_F(Installer, AGroupServiceThatCannotWriteShows1011InAPlainBoxAndTheInstallationGoesOn) {
    writeFileBytes(root.file("blocked"), "a file where the data home should be");
    // With an ordinary file as the data home, no directory can be made below it.
    setEnv("XDG_DATA_HOME", root.file("blocked"));
    answer(str::CreateGroup, "Yes");
    pressOk(root.file("home/kavrinw"));
    // The Windows directory lives under the data home too: its libraries
    // fail first, so this run puts it elsewhere.
    EXPECT_EQ(shown().front(), message(str::CannotCreateFile, "error", {"CTL3DV2.DLL"}));

    setEnv("XDG_DATA_HOME", root.file("data"));
    writeFileBytes(root.file("config/menus"), "a file where the menus should be");
    restart();
    pressOk(root.file("home/kavrinw"));
    // The group is refused at the menus directory, yet the read-me question still follows.
    EXPECT_EQ(shown(), (std::vector<std::string>{message(str::CreateGroup, "question"),
                                                  message(str::CannotCreateGroup, "none"),
                                                  message(str::InstalledReadNow, "question")}));
    EXPECT_EQ(details()[1], root.file("config/menus") + ": Not a directory");
    EXPECT_TRUE(ended());

    // Connected, but an entry cannot be written: the service ends the
    // conversation, and the box is the same plain one.
    std::filesystem::remove(root.file("config/menus"));
    // The parent directory is made first, so that the obstacle is the entries' own directory and
    // nothing earlier.
    std::filesystem::create_directories(root.file("data/applications"));
    writeFileBytes(root.file("data/applications/kavrin-for-windows"), "a file where the entries should be");
    restart();
    answer(str::AlreadyInstalled, "Yes");
    pressOk(root.file("home/kavrinw"));
    // AlreadyInstalled, CreateGroup, CannotCreateGroup and InstalledReadNow, so the failure is at
    // index 2. The replacement dialogs for the libraries now present are seen by the other watcher
    // and do not count here.
    ASSERT_EQ(shown().size(), 4u);
    EXPECT_EQ(shown()[2], message(str::CannotCreateGroup, "none"));
    EXPECT_EQ(details()[2], root.file("data/applications/kavrin-for-windows") + ": Not a directory");
    EXPECT_TRUE(ended());
}

TEST_F(Installer, AReadMeOpenerThatCannotStartShows1008AndTheInstallerEnds) {
    // The scratch "proc" directory is empty, so neither the stub nor a real xdg-open can be found.
    setEnv("PATH", root.file("proc"));
    answer(str::InstalledReadNow, "Yes");
    pressOk(root.file("home/kavrinw"));
    ASSERT_EQ(shown().size(), 3u);
    EXPECT_EQ(shown()[2], message(str::CannotRunWrite, "warning"));
    // Only the beginning is compared; the rest gives the reason the start failed.
    EXPECT_EQ(details()[2].rfind("xdg-open: ", 0), 0u) << details()[2];
    EXPECT_TRUE(ended());
}

TEST_F(Installer, TheServicesCallbackShows1011ForAnErrorAndEndsTheConversationOnDisconnect) {
    app = std::make_unique<ITApplication>(environment);
    app->start();
    // CallBack is called without an object, so the current dialog has to be the one this
    // application shows.
    EXPECT_EQ(ITDialogInstall::current(), app->installDialog());
    EXPECT_EQ(ITDialogInstall::CallBack(GroupNotification::Error), 0u);
    QApplication::processEvents();
    // An error reported through the callback has the error icon, unlike the plain box for a group
    // that cannot be written during an installation.
    EXPECT_EQ(shown(), std::vector<std::string>{message(str::CannotCreateGroup, "error")});
    EXPECT_EQ(ITDialogInstall::CallBack(GroupNotification::Disconnect), 0u);
    EXPECT_FALSE(app->installDialog()->inConversation());
}

}  // namespace

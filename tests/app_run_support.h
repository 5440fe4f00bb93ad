// The main dialog and its conversion runs in process, offscreen: a started
// application in a scratch start-up directory, CIM files from our writer,
// and a watch on the status dialog of the next run.
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/appli.h"
#include "app/dlg_main.h"
#include "app/dlg_status.h"
#include "app_test_support.h"

class QAbstractButton;
class QLineEdit;

namespace kavrin::testing {

// A forum message, a forum thread of `depth` messages and an e-mail, each
// valid and distinct by its subject; junk is not a CIM file.
void writeForumMessage(const std::string &path, const std::string &subject);
void writeForumThread(const std::string &path, const std::string &subject, size_t depth);
void writeEMail(const std::string &path, const std::string &subject);
void writeJunk(const std::string &path);

// The status dialog of the next run: onShown runs when it appears (before
// its run starts), onLine after every line added to its list; when the run
// ends its state is recorded and OK is pressed.
class StatusWatch : public QObject {
public:
    StatusWatch();
    ~StatusWatch() override;

    std::function<void(wkavrin::WKVDlgStatus &)> onShown;
    std::function<void(wkavrin::WKVDlgStatus &, int line)> onLine;

    bool shown = false;
    bool finished = false;
    QStringList lines;  // "name|text", as the list holds them at the end
    QString total, processed, errors;
    bool okVisible = false;
    bool cancelVisible = false;
    Qt::CursorShape cursorAtEnd = Qt::BitmapCursor;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void record(wkavrin::WKVDlgStatus &dialog);
};

class MainDialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    wkavrin::WKVDlgMain &dialog() { return *appli->mainDialog(); }
    QAbstractButton *button(qtkit::ControlId id);
    QLineEdit *edit(wkavrin::ctl::Main id);
    void click(qtkit::ControlId id);
    // The frame is the active window, so focus moves can be seen.
    void activate();
    // The source list as the user sees it (names) and as it is kept (specs).
    QStringList shownSources();
    std::vector<std::string> sourceSpecs();
    void setSources(const std::vector<std::string> &specs);
    std::string path(const std::string &name) const { return dir.file(name); }

    ScratchDirectory dir;
    std::unique_ptr<CurrentDirectory> current;
    std::unique_ptr<wkavrin::WKVAppli> appli;
};

}  // namespace kavrin::testing

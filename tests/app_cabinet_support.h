// The cabinet inspector's tests: cabinets of messages from our writer, an
// inspector on a started application, and the inspector's lists as the user
// sees them.
#pragma once

#include <QStringList>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cabinet_window.h"
#include "app_message_watcher.h"
#include "app_run_support.h"
#include "testing/cim_writer.h"

namespace kavrin::testing {

// One message of a test folder: a forum message (kind 2) or an e-mail
// (kind 1) with these fields.
struct MessageSpec {
    std::string file;
    std::string subject;
    std::string sender = "Ann", senderId = "7007,1";
    std::string recipient = "All", recipientId = "";
    std::string section = "General";
    uint8_t kind = writer::kKindForumMessage;
    writer::CimDate created = writer::cimDate(1995, 3, 5, 12);
};
writer::Bytes messageBytes(const MessageSpec &spec);
// The folder's files: each spec, or count forum messages "Message NNN"
// (00000001.MSG ...), each a minute older than the one before.
std::vector<writer::CabinetFile> folderFiles(const std::vector<MessageSpec> &specs);
std::vector<writer::CabinetFile> numberedMessages(size_t count, const std::string &subjectTail = "");

class InspectorTest : public MainDialogTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes cabinet below dir/cim and stores its directory in the settings.
    writer::CabinetPaths makeCabinet(const writer::Cabinet &cabinet, bool store = true);
    // A cabinet with one folder "Mixed" (MIXED.FLD) holding files.
    writer::CabinetPaths makeCabinet(std::vector<writer::CabinetFile> files, bool store = true);

    // A new inspector on the main dialog; the directory selector answers
    // from locateAnswers (nothing: Cancel).
    std::unique_ptr<wkavrin::WKVCabinetInspector> makeInspector();
    // makeInspector(), opened and shown; null when opening closed it.
    std::unique_ptr<wkavrin::WKVCabinetInspector> openInspector();
    // Double-clicks the folder of that name, which reads it.
    void readFolder(wkavrin::WKVCabinetInspector &inspector, const QString &name);
    // The message list: subjects from the top.
    static QStringList subjects(const wkavrin::WKVCabinetInspector &inspector);
    static QStringList folderNames(const wkavrin::WKVCabinetInspector &inspector);
    // Highlights exactly these rows of the message list, as clicks would.
    static void highlight(wkavrin::WKVCabinetInspector &inspector, const std::vector<int> &rows);
    static QString label(const wkavrin::WKVCabinetInspector &inspector, wkavrin::ctl::Cabinet id);
    using MainDialogTest::click;
    void click(const wkavrin::WKVCabinetInspector &inspector, qtkit::ControlId id);

    MessageBoxWatcher messages{QMessageBox::Yes};
    std::vector<std::optional<std::string>> locateAnswers;
    int locateCalls = 0;
};

}  // namespace kavrin::testing

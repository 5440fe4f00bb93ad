/*
 * Turns short message specs into encoded files and a cabinet on disk, then drives the inspector
 * over it with mouse clicks. The path runs from specs to bytes, to named files, to a written
 * cabinet whose directory goes into the main dialog's settings, where the inspector looks when it
 * opens. So a cabinet is written before an inspector opens on it, and a folder is read before its
 * subjects are compared or its rows highlighted. The fixture also holds the scripted directory
 * answers and counts how often they were asked for.
 */
#include "app_cabinet_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QTest>

#include <cstdio>

#include "app/dlg_main.h"

namespace kavrin::testing {

namespace w = kavrin::writer;

w::Bytes messageBytes(const MessageSpec &spec) {
    // Any kind other than e-mail falls through to the forum form. An e-mail drops spec.section,
    // and the body texts differ ("Mail about X." against "About X."), so a search in the viewer
    // tells the two apart.
    if (spec.kind == w::kKindEMail) {
        w::EMailFile f;
        f.common.subject = spec.subject;
        f.common.created = spec.created;
        f.message.created = spec.created;
        f.message.subject = spec.subject;
        f.message.authorName = spec.sender;
        f.message.authorAddress = spec.senderId;
        f.message.primary = {w::recipient(spec.recipient, spec.recipientId)};
        f.email.contents.push_back(w::textItem(spec.subject));
        f.texts.push_back("Mail about " + spec.subject + ".\r\n");
        return w::encode(f);
    }
    w::ForumMessageFile f;
    f.common.subject = spec.subject;
    f.common.created = spec.created;
    f.commonMessage.created = spec.created;
    f.commonMessage.subject = spec.subject;
    f.commonMessage.authorName = spec.sender;
    f.commonMessage.authorAddress = spec.senderId;
    f.commonMessage.recipientName = spec.recipient;
    f.commonMessage.recipientAddress = spec.recipientId;
    f.forumMessage.sectionName = spec.section;
    f.forumMessage.forumName = w::PString("Model Railroading");
    f.text = "About " + spec.subject + ".\r\n";
    return w::encode(f);
}

std::vector<w::CabinetFile> folderFiles(const std::vector<MessageSpec> &specs) {
    std::vector<w::CabinetFile> files;
    for (const MessageSpec &spec : specs) files.push_back({spec.file, messageBytes(spec)});
    return files;
}

std::vector<w::CabinetFile> numberedMessages(size_t count, const std::string &subjectTail) {
    std::vector<MessageSpec> specs;
    for (size_t i = 1; i <= count; ++i) {
        char name[16], subject[32];
        // Eight digits, .MSG and the terminator take 13 of the 16 bytes.
        std::snprintf(name, sizeof name, "%08zu.MSG", i);
        std::snprintf(subject, sizeof subject, "Message %03zu", i);
        MessageSpec spec;
        spec.file = name;
        spec.subject = subject + subjectTail;
        // The first message is the newest: with count 20, message 1 is at 12:19 and message 20 at
        // 12:00. The hour stays within 12 to 23, so the times start over after 720 messages.
        const int minutes = static_cast<int>(count - i);
        spec.created = w::cimDate(1995, 3, 5, 12 + minutes / 60 % 12, minutes % 60);
        specs.push_back(spec);
    }
    return folderFiles(specs);
}

void InspectorTest::SetUp() { MainDialogTest::SetUp(); }

void InspectorTest::TearDown() { MainDialogTest::TearDown(); }

w::CabinetPaths InspectorTest::makeCabinet(const w::Cabinet &cabinet, bool store) {
    const w::CabinetPaths paths = w::writeCabinet(dir.file("cim"), cabinet);
    // With store false the setting keeps what it held, which the tests that locate a cabinet rely
    // on.
    if (store) dialog().setCabinetDirectory(paths.cabinetDirectory.string());
    return paths;
}

w::CabinetPaths InspectorTest::makeCabinet(std::vector<w::CabinetFile> files, bool store) {
    w::Cabinet cabinet;
    w::Folder folder;
    folder.record = {"MIXED", "FLD", "Mixed", std::nullopt};
    folder.files = std::move(files);
    cabinet.folders.push_back(std::move(folder));
    return makeCabinet(cabinet, store);
}

std::unique_ptr<wkavrin::WKVCabinetInspector> InspectorTest::makeInspector() {
    wkavrin::InspectorServices services;
    services.locateCabinet = [this](QWidget *) -> std::optional<std::string> {
        // The call is counted even when the answers have run out, and answers are used once, in
        // order. The closure holds the fixture, so the inspector must not outlive it.
        const size_t call = static_cast<size_t>(locateCalls++);
        return call < locateAnswers.size() ? locateAnswers[call] : std::nullopt;
    };
    return std::make_unique<wkavrin::WKVCabinetInspector>(dialog(), std::move(services));
}

std::unique_ptr<wkavrin::WKVCabinetInspector> InspectorTest::openInspector() {
    auto inspector = makeInspector();
    if (!inspector->openCabinet()) return nullptr;
    inspector->show();
    // Lets show and layout events through, so that the row rectangles are real before a test
    // clicks on them.
    QApplication::processEvents();
    return inspector;
}

void InspectorTest::readFolder(wkavrin::WKVCabinetInspector &inspector, const QString &name) {
    QListView *list = inspector.folderList();
    const QStringList names = folderNames(inspector);
    // folderNames() lists the rows from 0, so an index in it is the model's row. A failed
    // assertion leaves just this helper; the calling test goes on.
    const int row = static_cast<int>(names.indexOf(name));
    ASSERT_GE(row, 0) << name.toStdString();
    const QRect item = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, item.center());
}

QStringList InspectorTest::subjects(const wkavrin::WKVCabinetInspector &inspector) {
    QStringList out;
    const wkavrin::MessageListModel &model = inspector.messages();
    for (int row = 0; row < model.rowCount(); ++row) out << model.index(row, 0).data().toString();
    return out;
}

QStringList InspectorTest::folderNames(const wkavrin::WKVCabinetInspector &inspector) {
    QStringList out;
    const wkavrin::FolderListModel &model = inspector.folders();
    for (int row = 0; row < model.rowCount(); ++row) out << model.index(row, 0).data().toString();
    return out;
}

void InspectorTest::highlight(wkavrin::WKVCabinetInspector &inspector, const std::vector<int> &rows) {
    // One change, as one click or one shift-click makes.
    QItemSelection selection;
    for (const int row : rows) selection.select(inspector.messages().index(row, 0), inspector.messages().index(row, 0));
    // Without rows the selection is empty, and ClearAndSelect then just clears the highlight.
    inspector.messageList()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

QString InspectorTest::label(const wkavrin::WKVCabinetInspector &inspector, wkavrin::ctl::Cabinet id) {
    return inspector.controls().get<QLabel>(id)->text();
}

void InspectorTest::click(const wkavrin::WKVCabinetInspector &inspector, qtkit::ControlId id) {
    auto *button = inspector.controls().get<QAbstractButton>(id);
    ASSERT_NE(button, nullptr) << id.value();
    // A disabled button ignores the mouse, so this names the cause before some later check fails.
    EXPECT_TRUE(button->isEnabled()) << id.value();
    QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace kavrin::testing

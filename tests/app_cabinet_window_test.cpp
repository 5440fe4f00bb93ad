// The cabinet inspector, offscreen, on cabinets made by our writer: opening
// with and without a stored directory, a damaged and a full cabinet index,
// the seven sort keys, the information block and the viewer following the
// selection, marking, handing back, and the add button of the main dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QPointer>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/core/string_table.h"
#include "app/browser.h"
#include "app/dlg_main.h"
#include "app/dlg_viewer.h"
#include "app/fold_list.h"
#include "app/resources/templates.h"
#include "app_cabinet_support.h"
#include "app_qt_support.h"

namespace wkavrin {
namespace {

namespace w = kavrin::writer;
using kavrin::testing::folderFiles;
using kavrin::testing::InspectorTest;
using kavrin::testing::MessageSpec;
using kavrin::testing::ShownMessage;
using ctl::Cabinet;

// The lines of the viewer's fold list, one text.
std::string shownText(const QFoldList *list) {
    std::string text;
    // The newline depends on text having content: lines "a" and "b" give "a\nb", while empty lines
    // at the top leave no trace.
    for (const WKVFLItem *l = list->root(); l; l = l->next) text += (text.empty() ? "" : "\n") + std::string(l->text);
    return text;
}

// Keeps the boxes in the order they came up, so that one comparison checks their wording, their
// order and their number.
std::vector<std::string> texts(const std::vector<ShownMessage> &shown) {
    std::vector<std::string> out;
    for (const ShownMessage &m : shown) out.push_back(m.text.toStdString());
    return out;
}

// Beta goes in before alpha, so a list that shows Alpha first cannot simply be following the order
// given here.
w::Cabinet twoFolders() {
    w::Cabinet cabinet;
    w::Folder beta, alpha;
    beta.record = {"BETA", "FLD", "beta", std::nullopt};
    alpha.record = {"ALPHA", "FLD", "Alpha", std::nullopt};
    beta.files = folderFiles({{"B1.MSG", "In beta"}});
    alpha.files = folderFiles({{"A1.MSG", "In alpha"}});
    cabinet.folders = {beta, alpha};
    return cabinet;
}

// This box comes up before each request for a directory, so the number of copies tells how many
// directories were tried without success.
const std::string kNotFound =
    "I can't find the File Cabinet database! Please locate the directory containing the CABINET.DAT file...";

TEST_F(InspectorTest, OpensOnTheStoredCabinetWithBasketsFirst) {
    const w::CabinetPaths paths = makeCabinet(twoFolders());
    auto inspector = openInspector();
    ASSERT_TRUE(inspector);
    EXPECT_EQ(folderNames(*inspector), (QStringList{"In Basket", "Out Basket", "Alpha", "beta"}));
    // Rows 0 and 1 are the baskets, so row 2 is the first real folder. Its path is built from the
    // record's base name and extension (ALPHA.FLD), not from the displayed name "Alpha".
    EXPECT_EQ(inspector->folders().at(2).path, (paths.cabinetDirectory / "ALPHA.FLD").string());
    EXPECT_EQ(inspector->folders().at(0).path, paths.inBasket.string());
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(locateCalls, 0);
    EXPECT_EQ(inspector->windowTitle(), "Kavrin for Windows 1.20 - Cabinet inspector");
    // The hint line names what the control under the mouse does.
    // (The move goes to the control itself: offscreen, the main window lies
    // under the same point of the screen.)
    const auto moveOver = [](QWidget *widget) {
        // Five pixels in from the corner lies inside the widget. sendEvent() delivers the move
        // before it returns, so the hint can be read straight away without running the event loop.
        const QPointF at(5, 5);
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        // The cast is unchecked: moveOver() may be given only widgets whose window is the
        // inspector.
        return label(*static_cast<WKVCabinetInspector *>(widget->window()), Cabinet::HintLine);
    };
    // A list takes its mouse events on the viewport, so the move goes there and not to the list
    // itself.
    EXPECT_EQ(moveOver(inspector->messageList()->viewport()), "Select the files you want to process...");
    EXPECT_EQ(moveOver(inspector->folderList()->viewport()), "Double-click to list the content of a folder...");
    // Mark has no hint of its own. The folder list's hint was just on display, so the empty text
    // shows that the line is cleared and not left stale.
    EXPECT_EQ(moveOver(inspector->controls().find(Cabinet::Mark)), "");
    EXPECT_EQ(moveOver(inspector->controls().find(Cabinet::Filter)),
              "Call the message filter to list only the files matching the selected criterias...");
}

TEST_F(InspectorTest, WithoutAStoredDirectoryAsksForItAndKeepsTheChoice) {
    const w::CabinetPaths paths = makeCabinet(twoFolders(), false);
    // makeCabinet() was told not to store the directory, so the setting is emptied here to start
    // from a known state.
    dialog().setCabinetDirectory("");
    // The first answer holds no cabinet: asked again.
    locateAnswers = {dir.path(), paths.cabinetDirectory.string() + "/"};
    auto inspector = openInspector();
    ASSERT_TRUE(inspector);
    EXPECT_EQ(texts(messages.messages()), (std::vector<std::string>{kNotFound, kNotFound}));
    EXPECT_EQ(messages.messages()[0].caption, "WinKavrin 1.20 - Attention !");
    EXPECT_EQ(locateCalls, 2);
    // The answer ended in a slash and the stored setting must not: the directory is normalized
    // before it is kept.
    EXPECT_EQ(dialog().cabinetDirectory(), paths.cabinetDirectory.string());
    EXPECT_EQ(folderNames(*inspector).size(), 4);
}

TEST_F(InspectorTest, CancelInTheDirectorySelectorClosesTheInspector) {
    makeCabinet(twoFolders(), false);
    dialog().setCabinetDirectory(dir.file("nowhere"));
    auto inspector = makeInspector();
    // exec() opens the cabinet itself. locateAnswers is empty, so the first request counts as
    // Cancel and exec() returns instead of waiting for a user.
    EXPECT_EQ(inspector->exec(), QDialog::Rejected);
    EXPECT_EQ(texts(messages.messages()), std::vector<std::string>{kNotFound});
    EXPECT_EQ(locateCalls, 1);
    EXPECT_FALSE(inspector->isVisible());
    // A directory where no cabinet was found stays in the settings after Cancel. Holding Ctrl or a
    // damaged index, in the tests below, empties the setting instead.
    EXPECT_EQ(dialog().cabinetDirectory(), dir.file("nowhere"));
}

TEST_F(InspectorTest, ControlHeldWhileOpeningForgetsTheStoredDirectory) {
    const w::CabinetPaths paths = makeCabinet(twoFolders());
    QWindow *window = dialog().window()->windowHandle();
    // Ctrl must be down while openCabinet() runs, since that is when it is looked at. The result
    // is kept in a variable so that the key is up again before anything is checked.
    QTest::keyPress(window, Qt::Key_Control, Qt::ControlModifier);
    auto inspector = makeInspector();
    const bool opened = inspector->openCabinet();
    QTest::keyRelease(window, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(opened);
    // The stored directory holds a good cabinet, so this box can come up only because the
    // directory was dropped. The request that follows finds no scripted answer and counts as
    // Cancel.
    EXPECT_EQ(texts(messages.messages()), std::vector<std::string>{kNotFound});
    EXPECT_EQ(dialog().cabinetDirectory(), "");
    // Without Ctrl the stored directory is used as it is.
    dialog().setCabinetDirectory(paths.cabinetDirectory.string());
    EXPECT_TRUE(makeInspector()->openCabinet());
    // Still the one box from the first attempt: opening without Ctrl added none.
    EXPECT_EQ(messages.messages().size(), 1u);
}

TEST_F(InspectorTest, DamagedCabinetIndexForgetsTheDirectory) {
    w::Cabinet cabinet = twoFolders();
    // Only the index header changes; the folders and their files are written as usual. That
    // separates a cabinet that is found but unreadable from one that is not found.
    cabinet.header = "cim keyfile\0\0\0\0\0\0\0\0\0";
    makeCabinet(cabinet);
    auto inspector = makeInspector();
    EXPECT_EQ(inspector->exec(), QDialog::Rejected);
    EXPECT_EQ(texts(messages.messages()), std::vector<std::string>{"The File Cabinet database is probably corrupted! You'd better first 'rebuild "
                                                             "indexes' in CIM program..."});
    EXPECT_EQ(dialog().cabinetDirectory(), "");
    // A damaged index ends the opening without a request for another directory, unlike a missing
    // one.
    EXPECT_EQ(locateCalls, 0);
}

// A folder list that does not fit in its block is no damaged cabinet: the
// folders that fit are shown, with one warning, and the directory stays.
TEST_F(InspectorTest, FullFolderListShowsWhatFitsAndKeepsTheDirectory) {
    w::Cabinet cabinet;
    for (int i = 0; i < 1500; ++i) {
        w::Folder folder;
        char base[16], name[24];
        // The zero padding makes alphabetical order the same as numeric order, so Folder 0000 must
        // come right after the baskets however many entries fit.
        std::snprintf(base, sizeof base, "F%07d", i);
        std::snprintf(name, sizeof name, "Folder %04d", i);
        folder.record = {base, "FLD", name, std::nullopt};
        // The test never reads one of these folders, so their entries in the index are enough.
        folder.createDirectory = false;
        cabinet.folders.push_back(folder);
    }
    const w::CabinetPaths paths = makeCabinet(cabinet);
    auto inspector = openInspector();
    ASSERT_TRUE(inspector);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text, "Not every folder of the File Cabinet could be listed...");
    EXPECT_EQ(messages.messages()[0].caption, "WinKavrin 1.20 - Attention !");
    EXPECT_EQ(messages.messages()[0].icon, QMessageBox::Warning);
    const QStringList names = folderNames(*inspector);
    // The exact number that fits is left open. All 1500 folders and the two baskets would make
    // 1502 rows, so fewer than that proves the list was cut, and more than 100 proves that it was
    // not dropped.
    EXPECT_GT(names.size(), 100);
    EXPECT_LT(names.size(), 1502);
    EXPECT_EQ(names.mid(0, 3), (QStringList{"In Basket", "Out Basket", "Folder 0000"}));
    // Unlike a damaged index, a list that was cut short does not empty the setting.
    EXPECT_EQ(dialog().cabinetDirectory(), paths.cabinetDirectory.string());
}

// Five messages whose keys differ in the ways the comparisons care about.
std::vector<MessageSpec> sortTable() {
    // The kind keeps its default, so all five are forum messages and their section is really
    // written to the file.
    const auto spec = [](const char *file, const char *subject, const char *sender, const char *senderId,
                         const char *recipient, const char *recipientId, const char *section, w::CimDate created) {
        MessageSpec s;
        s.file = file;
        s.subject = subject;
        s.sender = sender;
        s.senderId = senderId;
        s.recipient = recipient;
        s.recipientId = recipientId;
        s.section = section;
        s.created = created;
        return s;
    };
    // Alpha and epsilon share date, sender ID, recipient, recipient ID and section, which gives
    // those keys a tie to settle. Upper and lower case are mixed in names, subjects and sections,
    // and delta has an empty recipient ID and section to show where empty values go.
    return {spec("A.MSG", "Alpha", "smith", "7007,3", "Zed", "999,1", "Layout", w::cimDate(1995, 3, 5, 12)),
            spec("B.MSG", "beta", "SMITH", "7007,12", "adam", "1000,1", "signals", w::cimDate(1995, 3, 5, 11)),
            spec("C.MSG", "Gamma", "Jones", "999,1", "Mike", "70000,1", "Layout", w::cimDate(2001, 3, 5, 9)),
            spec("D.MSG", "delta", "Smith_J", "7007,12", "bob", "", "", w::cimDate(1999, 12, 31, 23)),
            spec("E.MSG", "epsilon", "smithj", "7007,3", "Zed", "999,1", "Layout", w::cimDate(1995, 3, 5, 12))};
}

TEST_F(InspectorTest, EverySortKeyInBothOrders) {
    makeCabinet(folderFiles(sortTable()));
    auto inspector = openInspector();
    ASSERT_TRUE(inspector);
    readFolder(*inspector, "Mixed");
    struct Case {
        int key;
        QStringList order, reversed;
    };
    // Keys 0 to 6 are date, sender, recipient, sender ID, recipient ID, section and subject. The
    // part of an ID before the comma sorts by value: under key 4 the order is empty, 999, 1000,
    // 70000, where plain text would put 1000 and 70000 before 999. Apart from the date, ties keep
    // the order of the files in both directions: under key 5 Alpha, Gamma and epsilon stay in that
    // order when the list is reversed.
    const Case cases[] = {
        // Equal times: newest first puts the later one above, oldest first keeps them.
        {0, {"Gamma", "delta", "epsilon", "Alpha", "beta"}, {"beta", "Alpha", "epsilon", "delta", "Gamma"}},
        // smith = SMITH; Smith_J after SmithJ ('_' is above the letters).
        {1, {"Gamma", "Alpha", "beta", "epsilon", "delta"}, {"delta", "epsilon", "Alpha", "beta", "Gamma"}},
        {2, {"beta", "delta", "Gamma", "Alpha", "epsilon"}, {"Alpha", "epsilon", "Gamma", "delta", "beta"}},
        // 999 before 7007; 7007,12 before 7007,3.
        {3, {"Gamma", "beta", "delta", "Alpha", "epsilon"}, {"Alpha", "epsilon", "beta", "delta", "Gamma"}},
        {4, {"delta", "Alpha", "epsilon", "beta", "Gamma"}, {"Gamma", "beta", "Alpha", "epsilon", "delta"}},
        {5, {"delta", "Alpha", "Gamma", "epsilon", "beta"}, {"beta", "Alpha", "Gamma", "epsilon", "delta"}},
        {6, {"Alpha", "beta", "delta", "epsilon", "Gamma"}, {"Gamma", "epsilon", "delta", "beta", "Alpha"}},
    };
    auto *combo = inspector->controls().get<QComboBox>(Cabinet::SortKey);
    auto *reverse = inspector->controls().get<QCheckBox>(Cabinet::ReverseOrder);
    ASSERT_EQ(combo->count(), 7);
    EXPECT_EQ(combo->itemText(3), "Sender ID");
    for (const Case &c : cases) {
        // Each round ends with the box ticked, so it has to be cleared before the next key's
        // forward order is compared.
        if (reverse->isChecked()) QTest::mouseClick(reverse, Qt::LeftButton);
        combo->setCurrentIndex(c.key);
        EXPECT_EQ(subjects(*inspector), c.order) << "key " << c.key;
        QTest::mouseClick(reverse, Qt::LeftButton);
        EXPECT_EQ(subjects(*inspector), c.reversed) << "key " << c.key << " reversed";
    }
    // The key and the order outlive the inspector.
    combo->setCurrentIndex(4);
    // Closing is what stores the settings, and closing by reject() is enough; OK is not needed.
    inspector->reject();
    EXPECT_EQ(dialog().sortSettings().inspectorKey, 4);
    // The last round of the loop left the box ticked, hence 1.
    EXPECT_EQ(dialog().sortSettings().inspectorReverse, 1);
    auto again = openInspector();
    EXPECT_EQ(again->controls().get<QComboBox>(Cabinet::SortKey)->currentIndex(), 4);
    EXPECT_TRUE(again->controls().get<QCheckBox>(Cabinet::ReverseOrder)->isChecked());
}

TEST_F(InspectorTest, ClosingKeepsThePositionForNextTime) {
    makeCabinet(twoFolders());
    auto inspector = openInspector();
    ASSERT_TRUE(inspector);
    inspector->move(123, 45);
    // The position is read back after the events have run and compared with itself later, because
    // a window system may place the window elsewhere than at 123, 45.
    QApplication::processEvents();
    const QPoint at = inspector->pos();
    click(*inspector, ctl::Button::Cancel);
    EXPECT_EQ(inspector->result(), QDialog::Rejected);
    EXPECT_EQ(dialog().cabinetInspectorPosition().left, at.x());
    EXPECT_EQ(dialog().cabinetInspectorPosition().top, at.y());
    // This inspector is neither opened nor shown, so the stored position must already be applied
    // when it is constructed.
    auto again = makeInspector();
    EXPECT_EQ(again->pos(), at);
}

TEST_F(InspectorTest, InformationBlockAndViewerFollowTheSelection) {
    // The three subjects begin with A, B and C, so sorting by subject fixes the rows: 0 is the
    // mail, 1 the forum message and 2 the thread.
    MessageSpec mail{"MAIL.PLX", "A note"};
    mail.kind = w::kKindEMail;
    mail.sender = "Tom Whitaker";
    mail.senderId = "72345,1010";
    mail.recipient = "Harold";
    mail.recipientId = "76543,2101";
    mail.created = w::cimDate(2001, 3, 5, 9);
    MessageSpec forum{"FORUM.MSG", "B forum"};
    forum.section = "Signals";
    std::vector<w::CabinetFile> files = folderFiles({mail, forum});
    w::ForumThreadFile thread = w::replyChainThread(2);
    thread.common.subject = "C thread";
    files.push_back({"TALK.THD", w::encode(thread)});
    const w::CabinetPaths paths = makeCabinet(files);
    const std::string folder = paths.folders[0].string();

    auto inspector = openInspector();
    ASSERT_TRUE(inspector);
    readFolder(*inspector, "Mixed");
    // Index 6 is the subject key. The date order would put the mail of 2001 and the others in rows
    // that depend on their times.
    inspector->controls().get<QComboBox>(Cabinet::SortKey)->setCurrentIndex(6);
    ASSERT_EQ(subjects(*inspector), (QStringList{"A note", "B forum", "C thread"}));

    highlight(*inspector, {0});
    EXPECT_EQ(label(*inspector, Cabinet::SenderName), "Tom Whitaker");
    EXPECT_EQ(label(*inspector, Cabinet::SenderId), "72345,1010");
    EXPECT_EQ(label(*inspector, Cabinet::RecipientName), "Harold");
    EXPECT_EQ(label(*inspector, Cabinet::RecipientId), "76543,2101");
    // The year is shown as years since 1900: 2001 gives 101, and 1995 below gives 95.
    EXPECT_EQ(label(*inspector, Cabinet::Date), "03/05/101");
    EXPECT_EQ(label(*inspector, Cabinet::TypeName), "E-Mail");
    // The spec still carries the default section "General", but messageBytes() writes no section
    // into an e-mail.
    EXPECT_EQ(label(*inspector, Cabinet::Section), "");
    highlight(*inspector, {1});
    EXPECT_EQ(label(*inspector, Cabinet::TypeName), "Forum msg");
    EXPECT_EQ(label(*inspector, Cabinet::Section), "Signals");
    EXPECT_EQ(label(*inspector, Cabinet::Date), "03/05/95");
    // Highlighting alone fills the information block; the viewer waits for the View button or a
    // double click.
    EXPECT_FALSE(inspector->viewer().isOpen());

    // The viewer shows the highlighted message and follows the selection.
    click(*inspector, ctl::Button::View);
    ASSERT_TRUE(inspector->viewer().isOpen());
    // The list is remembered so that a later check can tell whether the same viewer is still in
    // use.
    QFoldList *lines = inspector->viewer().viewer()->foldList();
    // The remembered file tells which message the viewer loaded, independent of the text on
    // display.
    EXPECT_EQ(appli->rememberedFile().path, folder + "/FORUM.MSG");
    EXPECT_NE(shownText(lines).find("About B forum."), std::string::npos) << shownText(lines);
    highlight(*inspector, {2});
    EXPECT_EQ(appli->rememberedFile().path, folder + "/TALK.THD");
    EXPECT_TRUE(appli->rememberedFile().thread);
    EXPECT_EQ(label(*inspector, Cabinet::TypeName), "Forum thrd");
    // Select without Clear adds row 0 to the highlighted row 2. highlight() would replace the
    // selection and never give the two rows needed here.
    inspector->messageList()->selectionModel()->select(inspector->messages().index(0, 0), QItemSelectionModel::Select);
    for (const Cabinet id : {Cabinet::SenderName, Cabinet::SenderId, Cabinet::RecipientName, Cabinet::RecipientId,
                             Cabinet::Date, Cabinet::TypeName, Cabinet::Section})
        EXPECT_EQ(label(*inspector, id), "") << static_cast<int>(id);
    EXPECT_EQ(shownText(lines), "I can display only one file at a time...");
    inspector->messageList()->selectionModel()->clearSelection();
    // No selection leaves the viewer open but without a single line, not even the notice shown for
    // two files.
    EXPECT_EQ(lines->root(), nullptr);
    // A double click views the message; an open viewer only comes forward.
    QListView *list = inspector->messageList();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(inspector->messages().index(0, 0)).center());
    // The same fold list as before means that the double click reused the open viewer instead of
    // making a second one.
    EXPECT_EQ(inspector->viewer().viewer()->foldList(), lines);
    EXPECT_EQ(appli->rememberedFile().path, folder + "/MAIL.PLX");
    EXPECT_NE(shownText(lines).find("Mail about A note."), std::string::npos);
    // The viewer closes with the inspector.
    const QPointer<WKVDlgViewer> viewer = inspector->viewer().viewer();
    inspector->reject();
    QApplication::processEvents();
    EXPECT_TRUE(viewer.isNull() || !viewer->isVisible());
}

// Six messages M1..M6, listed by subject.
class HandBack : public InspectorTest {
protected:
    void SetUp() override {
        // The base class comes first: makeCabinet() stores its directory in the main dialog, which
        // has to exist by then.
        InspectorTest::SetUp();
        std::vector<MessageSpec> specs;
        // Row i holds message M(i+1), so row 0 is M1 and row 5 is M6. The extension is written
        // ".Msg" to catch a change of case in the names handed back.
        for (int i = 1; i <= 6; ++i) specs.push_back({"M" + std::to_string(i) + ".Msg", "M" + std::to_string(i)});
        paths = makeCabinet(folderFiles(specs));
        inspector = openInspector();
        // A failed assertion in SetUp() keeps the test body from running, so the tests can use
        // inspector without checking it.
        ASSERT_TRUE(inspector);
        readFolder(*inspector, "Mixed");
        inspector->controls().get<QComboBox>(Cabinet::SortKey)->setCurrentIndex(6);
        ASSERT_EQ(subjects(*inspector), (QStringList{"M1", "M2", "M3", "M4", "M5", "M6"}));
    }
    // The inspector goes before the main dialog that owns it.
    void TearDown() override {
        inspector.reset();
        InspectorTest::TearDown();
    }
    void mark(const std::vector<int> &rows) {
        // The highlight is replaced first, so Mark acts on exactly these rows and not on ones left
        // from an earlier step.
        highlight(*inspector, rows);
        click(*inspector, Cabinet::Mark);
    }
    // The handed-back files' names, as on disk.
    std::vector<std::string> chosenNames() {
        std::vector<std::string> names;
        for (const std::string &p : inspector->chosenFiles()) {
            // Checks the directory here so that the tests can compare bare file names.
            EXPECT_EQ(std::filesystem::path(p).parent_path(), paths.folders[0]);
            names.push_back(std::filesystem::path(p).filename().string());
        }
        return names;
    }
    w::CabinetPaths paths;
    std::unique_ptr<WKVCabinetInspector> inspector;
};

TEST_F(HandBack, AsksWhetherToIncludeHighlightedAndGivesTheTwoOrders) {
    const std::string question =
        "You have selected (highlighted) 3 messages and marked 3 others. Do you want to include the highlited items too?";
    struct Case {
        QMessageBox::StandardButton answer;
        std::vector<std::string> files;
    };
    // Marked are M3, M4 and M6; highlighted are M1, M3 and M5. Yes puts the highlighted files that
    // are not marked first, from the top (M1, M5), and then the marked ones from the bottom (M6,
    // M4, M3). M3 is in both groups but comes back once, among the marked. No leaves just the
    // marked ones.
    const Case cases[] = {
        {QMessageBox::Yes, {"M1.Msg", "M5.Msg", "M6.Msg", "M4.Msg", "M3.Msg"}},
        {QMessageBox::No, {"M6.Msg", "M4.Msg", "M3.Msg"}},
    };
    mark({2, 3, 5});
    EXPECT_TRUE(inspector->messages().index(2, 0).data(MessageListModel::MarkedRole).toBool());
    EXPECT_FALSE(inspector->messages().index(1, 0).data(MessageListModel::MarkedRole).toBool());
    // M3 is marked as well as highlighted, yet the question still speaks of 3 highlighted and 3
    // others: the overlap is not taken off either number.
    highlight(*inspector, {0, 2, 4});
    // Cancel: the inspector stays open.
    messages.setAnswer(QMessageBox::Cancel);
    click(*inspector, ctl::Button::Ok);
    EXPECT_TRUE(inspector->isVisible());
    EXPECT_TRUE(inspector->chosenFiles().empty());
    for (const Case &c : cases) {
        // OK has closed the inspector in the round before, so it is shown again. The marks and the
        // highlight are still there, and the list of chosen files is built anew and not added to.
        inspector->show();
        messages.setAnswer(c.answer);
        click(*inspector, ctl::Button::Ok);
        EXPECT_EQ(messages.messages().back().text.toStdString(), question);
        EXPECT_EQ(messages.messages().back().buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(inspector->result(), QDialog::Accepted);
        EXPECT_EQ(chosenNames(), c.files);
    }
    // One question per press of OK: Cancel, Yes and No.
    EXPECT_EQ(messages.messages().size(), 3u);
}

TEST_F(HandBack, OnlyMarkedHighlightedAsksNothing) {
    mark({2, 3, 5});
    // Both highlighted rows are already marked, so including them would change nothing and the
    // question is left out. The marked files come from the bottom up, as after a No.
    highlight(*inspector, {2, 3});
    click(*inspector, ctl::Button::Ok);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(chosenNames(), (std::vector<std::string>{"M6.Msg", "M4.Msg", "M3.Msg"}));
}

TEST_F(HandBack, HighlightedOnlyComeTopToBottomAndUnmarkWorks) {
    mark({1, 4});
    highlight(*inspector, {1, 4});
    click(*inspector, Cabinet::Unmark);
    // The rows are given out of order to show that the list decides the order, not the sequence of
    // highlighting. A mark left on M2 or M5 would bring up the question and fail the next check.
    highlight(*inspector, {4, 0, 2});
    click(*inspector, ctl::Button::Ok);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(chosenNames(), (std::vector<std::string>{"M1.Msg", "M3.Msg", "M5.Msg"}));
}

TEST_F(HandBack, NothingChosenClosesWithOkAndNoFiles) {
    highlight(*inspector, {});
    click(*inspector, ctl::Button::Ok);
    // The result is Accepted although the list is empty, so a caller has to look at the files as
    // well as the result.
    EXPECT_EQ(inspector->result(), QDialog::Accepted);
    EXPECT_TRUE(inspector->chosenFiles().empty());
}

TEST_F(HandBack, MarksSurviveResortingAndAreLostWithANewRead) {
    mark({0});
    inspector->controls().get<QComboBox>(Cabinet::SortKey)->setCurrentIndex(0);
    QTest::mouseClick(inspector->controls().get<QCheckBox>(Cabinet::ReverseOrder), Qt::LeftButton);
    int marked = 0;
    // Sorting may move the marked message, so the marks are counted over all six rows instead of
    // looked for in row 0.
    for (int row = 0; row < 6; ++row) marked += inspector->messages().index(row, 0).data(MessageListModel::MarkedRole).toBool();
    EXPECT_EQ(marked, 1);
    // Reading the folder again replaces the records, and the marks go with the old ones.
    readFolder(*inspector, "Mixed");
    marked = 0;
    for (int row = 0; row < 6; ++row) marked += inspector->messages().index(row, 0).data(MessageListModel::MarkedRole).toBool();
    EXPECT_EQ(marked, 0);
}

TEST_F(InspectorTest, FilterBeforeAnyFolderIsRefused) {
    makeCabinet(twoFolders());
    auto inspector = openInspector();
    ASSERT_TRUE(inspector);
    // No folder has been read, so there are no records to filter and a box comes up instead of the
    // filter dialog.
    click(*inspector, Cabinet::Filter);
    EXPECT_EQ(texts(messages.messages()), std::vector<std::string>{"No folder has been selected!\nPlease retry..."});
    // Mark, Unmark and OK work on the empty list.
    click(*inspector, Cabinet::Mark);
    click(*inspector, ctl::Button::Ok);
    EXPECT_TRUE(inspector->chosenFiles().empty());
}

// Folder paths that long fill the strings area before the first progress
// call: the library says so, the records read so far stay and a later
// filter lists them.
TEST_F(InspectorTest, AFullAreaIsReportedAndItsRecordsKept) {
    std::string deep = dir.path();
    // Fifteen parts of 251 characters with their slash add 3765 characters to every path. A single
    // part stays at 250 because common file systems limit a name to 255.
    for (int i = 0; i < 15; ++i) deep += "/" + std::string(250, static_cast<char>('a' + i));
    w::Cabinet cabinet;
    w::Folder folder;
    folder.record = {"LONG", "FLD", "Long paths", std::nullopt};
    folder.files = kavrin::testing::numberedMessages(20);
    cabinet.folders.push_back(folder);
    // Cuts off the base directory and its slash, since writeCabinet() is given that base
    // separately.
    cabinet.directoryName = deep.substr(dir.path().size() + 1) + "/CABINET";
    // Called directly because makeCabinet() would put the cabinet below dir/cim; the directory
    // then has to be stored by hand.
    const w::CabinetPaths paths = w::writeCabinet(dir.path(), cabinet);
    dialog().setCabinetDirectory(paths.cabinetDirectory.string());
    auto inspector = openInspector();
    ASSERT_TRUE(inspector);
    readFolder(*inspector, "Long paths");
    EXPECT_EQ(texts(messages.messages()), std::vector<std::string>{"Pb DLL_GetMessageList 102..."});
    // The list stays empty after the failed read, though the records that fit are still in the
    // areas.
    EXPECT_TRUE(subjects(*inspector).isEmpty());
    ASSERT_TRUE(inspector->hasRecords());
    // The bounds are loose because the number that fits depends on the length of the base
    // directory. Some of the 20 messages must be kept, but fewer than half.
    const size_t kept = inspector->areas().records().size();
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, 10u);
    // The filter's OK lists them.
    kavrin::testing::onNextModal([](QWidget *filter) { QTest::mouseClick(filter->findChild<QAbstractButton *>("DLG_FILTER.1"), Qt::LeftButton); });
    click(*inspector, Cabinet::Filter);
    EXPECT_EQ(static_cast<size_t>(subjects(*inspector).size()), kept);
}

// The add button in cabinet mode opens the inspector; OK appends the chosen
// files to the source list, their paths exactly as on disk.
TEST_F(InspectorTest, AddButtonInCabinetModeAppendsTheChosenFiles) {
    const w::CabinetPaths paths = makeCabinet(folderFiles({{"Note.Msg", "A note"}, {"OTHER.MSG", "Other"}}));
    dialog().setChecked(ctl::Main::CabinetSelector, true);
    dialog().setChecked(ctl::Main::ClassicSelector, false);
    // The add button runs the inspector modally, so the steps inside it must be in place before
    // the click below.
    kavrin::testing::onNextModal([this](QWidget *modal) {
        auto *inspector = qobject_cast<WKVCabinetInspector *>(modal);
        ASSERT_NE(inspector, nullptr);
        readFolder(*inspector, "Mixed");
        inspector->controls().get<QComboBox>(Cabinet::SortKey)->setCurrentIndex(6);
        // Sorted by subject, row 0 is "A note", the file Note.Msg. Its mixed case shows whether
        // the path reaches the source list unchanged, and OTHER.MSG must not come along.
        highlight(*inspector, {0});
        QTest::mouseClick(inspector->controls().get<QAbstractButton>(ctl::Button::Ok), Qt::LeftButton);
    });
    click(ctl::Main::AddSources);
    EXPECT_EQ(sourceSpecs(), std::vector<std::string>{(paths.folders[0] / "Note.Msg").string()});
    EXPECT_EQ(dialog().selectorMode(), 1);
}

// Runs action once a window of type W is on screen; the watch ends with the
// test.
template <class W>
class WhenShown : public QObject {
public:
    explicit WhenShown(std::function<void(W &)> action) : action_(std::move(action)) {
        // A timer also runs inside the event loop of a modal dialog, so the watch works while the
        // test is held up in a click.
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *window = qobject_cast<W *>(widget);
                if (!window || !window->isVisible()) continue;
                // Stopped before the action, because the action may itself run events; a live
                // timer could then start it a second time.
                timer_.stop();
                action_(*window);
                // The action may close or delete windows, so the list of widgets is not walked any
                // further.
                return;
            }
        });
        timer_.start();
    }

private:
    std::function<void(W &)> action_;
    // Declared after action_ and so destroyed before it: no tick can find the action gone.
    QTimer timer_;
};

// Without a stored directory the add button's inspector asks for the
// cabinet with the selector's directory mode, which opens in the current
// directory and finds CABINET.DAT there.
TEST_F(InspectorTest, AddButtonLocatesTheCabinetWithTheDirectorySelector) {
    const w::CabinetPaths paths = makeCabinet(twoFolders(), false);
    dialog().setCabinetDirectory("");
    // The object stays alive until the end of the test, so the selector opened by the click starts
    // in the cabinet's directory.
    kavrin::testing::CurrentDirectory inCabinet(paths.cabinetDirectory.string());
    QStringList shownFolders;
    QString selectorCaption;
    // This watch just notes the caption and presses nothing. The selector is ended by the Yes with
    // which the fixture answers the question about the CABINET.DAT it found.
    WhenShown<WKVBrowser> selector([&](WKVBrowser &b) { selectorCaption = b.windowTitle(); });
    WhenShown<WKVCabinetInspector> inspector([&](WKVCabinetInspector &i) {
        shownFolders = folderNames(i);
        // Without this Cancel the modal inspector would stay open and the click on the add button
        // would never return.
        QTest::mouseClick(i.controls().get<QAbstractButton>(ctl::Button::Cancel), Qt::LeftButton);
    });
    click(ctl::Main::AddSources);
    EXPECT_EQ(selectorCaption, "WinKavrin 1.20 - CompuServe path?");
    EXPECT_EQ(texts(messages.messages()),
              (std::vector<std::string>{kNotFound, "I've found a CABINET.DAT file in the current directory! Is it OK?"}));
    EXPECT_EQ(shownFolders, (QStringList{"In Basket", "Out Basket", "Alpha", "beta"}));
    // The located directory is kept although the inspector itself was cancelled; Cancel only
    // leaves the source list empty.
    EXPECT_EQ(dialog().cabinetDirectory(), paths.cabinetDirectory.string());
    EXPECT_TRUE(sourceSpecs().empty());
}

TEST_F(InspectorTest, CancelInTheRealDirectorySelectorClosesTheInspector) {
    dialog().setCabinetDirectory("");
    bool inspectorShown = false;
    WhenShown<WKVBrowser> selector([](WKVBrowser &b) {
        // Cancels the real selector, where the other tests use the scripted answers of
        // makeInspector().
        QTest::mouseClick(b.controls().get<QAbstractButton>(ctl::Button::Cancel), Qt::LeftButton);
    });
    WhenShown<WKVCabinetInspector> inspector([&](WKVCabinetInspector &i) {
        inspectorShown = true;
        // Not expected to run. If the inspector does appear, closing it lets the test end with a
        // failed check instead of hanging in the modal dialog.
        i.reject();
    });
    click(ctl::Main::AddSources);
    EXPECT_FALSE(inspectorShown);
    // One box and no second: Cancel ends the search instead of asking again.
    EXPECT_EQ(texts(messages.messages()), std::vector<std::string>{kNotFound});
    EXPECT_EQ(dialog().cabinetDirectory(), "");
}

}  // namespace
}  // namespace wkavrin

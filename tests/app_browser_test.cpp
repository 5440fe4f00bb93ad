// The classic file and directory selector, offscreen on a scratch tree that
// is the home directory: the tree read level by level, expanding and
// collapsing, the file list's two orders, the results of its three uses and
// how the main dialog takes them, the watched file's question, the settings
// it keeps, and directories that cannot be read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/browser.h"
#include "app/dlg_viewer.h"
#include "app/fold_list.h"
#include "app/core/string_table.h"
#include "app/resources/pictures.h"
#include "app/resources/templates.h"
#include "app/settings_file.h"
#include "app_message_watcher.h"
#include "app_qt_support.h"
#include "app_run_support.h"
#include "filesystem_user.h"
#include "platform/places.h"
#include "qtkit/help_window.h"

namespace wkavrin {
namespace {

namespace fs = std::filesystem;
using kavrin::testing::MessageBoxWatcher;
using ctl::Browser;
using ctl::Button;
using ctl::Main;

constexpr int64_t kJune1995 = 803219696;  // 1995-06-15 12:34:56 UTC

// Shared fixture for the selector tests: a scratch home directory with a known tree, HOME pointed
// at it, and at most one selector owned by browser_. Tests either open the selector directly with
// open() and look at it while it stays up, or let the main dialog open it and act on it through
// withNextSelector().
class Selector : public kavrin::testing::MainDialogTest {
protected:
    // The order matters. The old HOME is saved before it is overwritten, the tree stands and HOME
    // points to it before the base SetUp runs, and the current directory is set last because the
    // selector opens in it.
    void SetUp() override {
        const char *home = std::getenv("HOME");
        savedHome_ = home ? std::optional<std::string>(home) : std::nullopt;
        home_ = dir.file("home");
        // Mail and mail, A and b are there to tell byte order from an order that ignores case, so
        // the scratch file system has to keep Mail and mail apart. cim/mail/2024 gives the opening
        // directory something to expand, and .hidden must not show up.
        for (const char *d : {"cim/mail/2024", "cim/forum", "Mail", "mail", "A", "b", ".hidden/inside", "cabinet",
                              "secret/inner"}) {
            fs::create_directories(home_ + "/" + d);
        }
        // Three stamps a known distance apart: old at the base time, mid an hour later, NEW a day
        // later. With the newest on top this lists NEW, mid, old, which is not the order of the
        // names. x.msg belongs to another file type, and .hidden.plx must stay out of the lists.
        touch("cim/mail/old.plx", kJune1995);
        touch("cim/mail/NEW.plx", kJune1995 + 86400);
        touch("cim/mail/mid.plx", kJune1995 + 3600);
        touch("cim/mail/x.msg", kJune1995);
        touch("cim/mail/.hidden.plx", kJune1995);
        touch("cabinet/cabinet.dat", kJune1995);
        touch("secret/letter.plx", kJune1995);
        ::setenv("HOME", home_.c_str(), 1);
        MainDialogTest::SetUp();
        fs::current_path(home_ + "/cim/mail");
    }
    // The selector was built on dialog(), so it goes before the base class takes its things down.
    // A HOME that was unset before is unset again rather than left empty.
    void TearDown() override {
        browser_.reset();
        MainDialogTest::TearDown();
        if (savedHome_) {
            ::setenv("HOME", savedHome_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }

    // Writes a one-byte file and sets access and modification time to the given second with no
    // fraction, so that equal arguments give equal stamps. A failed assertion here leaves this
    // helper but not the calling test.
    void touch(const std::string &name, int64_t seconds) {
        const std::string file = home_ + "/" + name;
        kavrin::testing::writeFileBytes(file, "x");
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }

    // Shows the selector without a modal loop, so the test goes on while it is open. The reference
    // holds until browser_ is reset or the next open() replaces it. An empty watched name means
    // that no file is looked for.
    WKVBrowser &open(bool filesMode, std::string watched = {}) {
        browser_ = std::make_unique<WKVBrowser>(dialog(), &dialog(), QStringLiteral("Test"), filesMode, std::move(watched),
                                                str::CabinetFoundHere);
        browser_->show();
        QApplication::processEvents();
        return *browser_;
    }

    // The directory list as "depth name" lines, as the user sees them.
    static std::vector<std::string> rows(const WKVBrowser &b) {
        std::vector<std::string> out;
        for (int row = 0; row < b.directories().rowCount(); ++row) {
            const WKVDirectory *d = b.directories().node(row);
            out.push_back(std::to_string(d->depth()) + " " + d->name);
        }
        return out;
    }
    // Looks a row up by full path because names repeat in the tree, such as the two called mail. A
    // miss is reported as a failure but the test runs on with -1. Row numbers shift when a level
    // above them opens or closes, so fetch them again after such a step.
    static int rowOf(const WKVBrowser &b, const std::string &path) {
        for (int row = 0; row < b.directories().rowCount(); ++row) {
            if (b.directories().node(row)->path() == path) return row;
        }
        ADD_FAILURE() << "no row for " << path;
        return -1;
    }
    // visualRect() answers in viewport coordinates, so the click has to go to the viewport and not
    // to the list widget itself.
    static void clickRow(QListView *list, int row) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
    // A real double click: a click, then the second press as a double click.
    static void doubleClickRow(QListView *list, int row) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Turned into an image because QPixmap has no comparison by content, while QImage has one.
    static QImage folderPicture(const WKVBrowser &b, int row) {
        return b.directories().index(row, 0).data(Qt::DecorationRole).value<QPixmap>().toImage();
    }
    static QStringList fileNames(const WKVBrowser &b) {
        QStringList names;
        for (int row = 0; row < b.files().rowCount(); ++row) names << b.files().index(row, 0).data().toString();
        return names;
    }
    // Clears first and then adds row by row, so listeners see each state in between: for two rows,
    // none, then one, then both. The order of the numbers given here is not an order the selector
    // has to keep.
    static void selectFiles(WKVBrowser &b, const std::vector<int> &rows) {
        QItemSelectionModel *selection = b.fileList()->selectionModel();
        selection->clearSelection();
        for (const int row : rows) selection->select(b.files().index(row, 0), QItemSelectionModel::Select);
    }
    static void press(WKVBrowser &b, qtkit::ControlId id) {
        QTest::mouseClick(b.controls().get<QAbstractButton>(id), Qt::LeftButton);
    }
    // Runs with the selector that the next click opens.
    static void withNextSelector(std::function<void(WKVBrowser &)> action) {
        // Register the action before the click that opens the selector, since that click comes
        // back only after the dialog has ended. If the next modal widget is not a selector, the
        // check fails and the action is skipped.
        kavrin::testing::onNextModal([action = std::move(action)](QWidget *modal) {
            auto *b = qobject_cast<WKVBrowser *>(modal);
            ASSERT_NE(b, nullptr);
            action(*b);
        });
    }

    std::string home_;
    std::optional<std::string> savedHome_;
    std::unique_ptr<WKVBrowser> browser_;
};

// ---- The tree ------------------------------------------------------------------------

TEST_F(Selector, OpensInTheCurrentDirectoryUnderTheHomePlaceWithNamesAsOnDisk) {
    WKVBrowser &b = open(true);
    // The home place and every directory above the current one are read, in
    // byte order, hidden ones left out; the current one stays collapsed.
    EXPECT_EQ(rows(b), (std::vector<std::string>{"0 " + home_, "1 A", "1 Mail", "1 b", "1 cabinet", "1 cim", "2 forum",
                                                 "2 mail", "1 mail", "1 secret"}));
    ASSERT_NE(b.selectedDirectory(), nullptr);
    EXPECT_EQ(b.selectedDirectory()->path(), home_ + "/cim/mail");
    // 2024 lies below this directory but has no row yet. That there is something to expand is
    // known before the level is opened.
    EXPECT_FALSE(b.selectedDirectory()->expanded());
    EXPECT_TRUE(b.selectedDirectory()->hasSubdirectories);
    EXPECT_EQ(b.controls().get<QLineEdit>(Browser::Path)->text().toStdString(), home_ + "/cim/mail");

    // The places: the root, the home directory, the mounts; home is chosen.
    const auto places = kavrin::platform::userPlaces();
    // What follows the first two places depends on the mounts of the machine, so beyond the count
    // only the root and the home directory are checked.
    ASSERT_GE(places.size(), 2u);
    ASSERT_EQ(b.placeList()->count(), static_cast<int>(places.size()));
    EXPECT_EQ(b.placeList()->itemText(0), "/");
    EXPECT_EQ(b.placeList()->itemText(1).toStdString(), home_);
    EXPECT_EQ(b.placeList()->currentIndex(), 1);
    EXPECT_EQ(b.fileTypeList()->currentText(), "E-Mail messages (*.plx)");
}

TEST_F(Selector, PlusMinusAndDoubleClickExpandAndCollapseOneLevel) {
    WKVBrowser &b = open(false);
    QListView *list = b.directoryList();
    const int mail = rowOf(b, home_ + "/cim/mail");
    const std::vector<std::string> collapsed = rows(b);
    std::vector<std::string> expanded = collapsed;
    // mail stands at row 7 of the ten collapsed rows, so its one child at depth 3 goes in at row 8
    // and makes eleven.
    expanded.insert(expanded.begin() + mail + 1, "3 2024");

    list->setFocus();
    QTest::keyClick(list, '-');  // collapsed already: nothing
    EXPECT_EQ(rows(b), collapsed);
    QTest::keyClick(list, '+');
    EXPECT_EQ(rows(b), expanded);
    // Three pictures are told apart: 60 for an expanded directory, 50 for a collapsed one with
    // subdirectories, and 40 for one without any, such as forum.
    EXPECT_EQ(folderPicture(b, mail), picture(60).toImage());
    QTest::keyClick(list, '+');  // expanded already: nothing
    EXPECT_EQ(rows(b), expanded);
    QTest::keyClick(list, '-');
    EXPECT_EQ(rows(b), collapsed);
    EXPECT_EQ(folderPicture(b, mail), picture(50).toImage());
    EXPECT_EQ(folderPicture(b, rowOf(b, home_ + "/cim/forum")), picture(40).toImage());

    doubleClickRow(list, mail);
    EXPECT_EQ(rows(b), expanded);
    doubleClickRow(list, mail);
    EXPECT_EQ(rows(b), collapsed);

    // Collapsing a level frees its whole depth.
    const int cim = rowOf(b, home_ + "/cim");
    // The double clicks left mail as the current row, so this opens it again and gives eleven
    // rows. Collapsing cim then has to take away forum, mail and the 2024 below mail, three rows,
    // which leaves eight: two fewer than the ten at the start.
    QTest::keyClick(list, '+');
    clickRow(list, cim);
    QTest::keyClick(list, '-');
    EXPECT_EQ(b.directories().rowCount(), static_cast<int>(collapsed.size()) - 2);
    EXPECT_EQ(b.selectedDirectory()->path(), home_ + "/cim");
    // Other characters keep the list's own handling: "m" goes to "mail".
    QTest::keyClick(list, 'm');
    // The list's key search starts after the current row and ignores case. With cim current it
    // meets mail before it could wrap round to Mail, which stands above cim.
    EXPECT_EQ(b.directories().node(list->currentIndex().row())->name, "mail");
    // A null override cursor shows that a wait cursor, if one was set while directories were read,
    // has been taken back.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Selector, ChoosingAnotherPlaceOpensItsOwnPath) {
    WKVBrowser &b = open(true);
    b.placeList()->setCurrentIndex(0);
    ASSERT_NE(b.selectedDirectory(), nullptr);
    EXPECT_EQ(b.selectedDirectory()->path(), "/");
    EXPECT_EQ(b.controls().get<QLineEdit>(Browser::Path)->text(), "/");
    // The root is read: its directories are there, collapsed.
    const std::vector<std::string> shown = rows(b);
    EXPECT_EQ(shown.front(), "0 /");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "1 tmp"), shown.end());
    // Each line begins with the depth, so a leading 2 would mean that a directory below the root
    // had been opened as well.
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const std::string &r) { return r[0] == '2'; }), 0);
}

// ---- The file list --------------------------------------------------------------------

TEST_F(Selector, FileListOrdersByDateOnlyAndKeepsChangesInTheSettings) {
    // Three files with one and the same stamp, two hours after the base time, so they fall between
    // mid and NEW and show how ties are ordered.
    touch("cim/mail/p.plx", kJune1995 + 7200);
    touch("cim/mail/q.plx", kJune1995 + 7200);
    touch("cim/mail/r.plx", kJune1995 + 7200);
    WKVBrowser &b = open(true);
    // Equal stamps: the later put in comes first with newest on top.
    EXPECT_EQ(fileNames(b), (QStringList{"NEW.plx", "r.plx", "q.plx", "p.plx", "mid.plx", "old.plx"}));
    EXPECT_TRUE(b.controls().get<QAbstractButton>(Browser::NewestOnTop)->isChecked());

    // The selection has to follow the files and not the row numbers: after the change of order
    // q.plx moves from row 2 to 3 and NEW.plx from row 0 to 5, which is what selectedFileRows()
    // must give.
    selectFiles(b, {0, 2});  // NEW.plx and q.plx
    press(b, Browser::OldestOnTop);
    EXPECT_EQ(fileNames(b), (QStringList{"old.plx", "mid.plx", "p.plx", "q.plx", "r.plx", "NEW.plx"}));
    EXPECT_EQ(dialog().sortSettings().classicOrder, 1);
    EXPECT_EQ(b.selectedFileRows(), (std::vector<int>{3, 5}));

    // Another type lists its own files; "All files" every one.
    b.fileTypeList()->setCurrentIndex(1);
    EXPECT_EQ(fileNames(b), QStringList{"x.msg"});
    b.fileTypeList()->setCurrentIndex(5);
    // Seven are the six .plx files and x.msg. The hidden .hidden.plx is not listed even under this
    // type.
    EXPECT_EQ(fileNames(b).size(), 7);

    // The order is written with the settings and the next opening uses it.
    browser_.reset();
    // The selector is already gone here, so the order must have been handed to the main dialog.
    // The leading 1 in the expected Sort line is the classicOrder checked above.
    appli->setSettingsSaved(false);
    saveSettings(dialog());
    EXPECT_NE(kavrin::testing::readFileBytes(dir.file("wkavrin.ini")).find("[Sort]=1,0,0\r\n"), std::string::npos);
    WKVBrowser &again = open(true);
    EXPECT_TRUE(again.controls().get<QAbstractButton>(Browser::OldestOnTop)->isChecked());
    EXPECT_EQ(fileNames(again).front(), "old.plx");
}

// The fast sort gives the list that putting the files in one at a time by
// the compare rule gives, for every mix of equal and different stamps.
TEST(FileListOrder, SortEqualsInsertionByTheCompareRule) {
    // A fixed seed makes each run draw the same lists, so a round number in a failure message can
    // be found again.
    std::mt19937 rng(11);
    for (const FileOrder order : {FileOrder::NewestOnTop, FileOrder::OldestOnTop}) {
        for (int round = 0; round < 200; ++round) {
            std::vector<WKVFile> files;
            const size_t count = rng() % 40;
            for (size_t i = 0; i < count; ++i) {
                // Date and time each take three values, which gives nine possible stamps for up to
                // 39 files, so ties are frequent. The running number in the name tells tied files
                // apart, and a count of 0 covers the empty list.
                files.push_back(WKVFile{static_cast<uint16_t>(rng() % 3), static_cast<uint16_t>(rng() % 3),
                                        "f" + std::to_string(i)});
            }
            std::vector<WKVFile> reference;
            for (const WKVFile &f : files) {
                // The file moves down past each entry it comes after and stops at the first one it
                // does not. On equal stamps the rule says no for newest on top, so the later file
                // lands above, and yes for oldest on top, so it lands below.
                size_t at = 0;
                while (at < reference.size() && comesAfter(f, reference[at], order)) ++at;
                reference.insert(reference.begin() + static_cast<std::ptrdiff_t>(at), f);
            }
            // Both ways of filling are held against the same reference: assign() gets the whole
            // list at once, add() one file at a time. Comparing whole entries, names included,
            // also pins the order of ties.
            FileList sorted;
            sorted.assign(files, order);
            FileList inserted;
            for (const WKVFile &f : files) inserted.add(f, order);
            for (size_t row = 0; row < files.size(); ++row) {
                ASSERT_EQ(sorted.at(row), reference[row]) << "round " << round << " row " << row;
                ASSERT_EQ(inserted.at(row), reference[row]) << "round " << round << " row " << row;
            }
        }
    }
}

TEST(FileListOrder, CompareRuleLooksAtDateThenTimeOnly) {
    const WKVFile older{10, 5, "z"};
    const WKVFile newer{10, 6, "a"};
    const WKVFile sameAsOlder{10, 5, "a"};
    // Its time, 0, is smaller than that of newer, 6, but its date, 11 against 10, decides first.
    const WKVFile nextDay{11, 0, "m"};
    EXPECT_TRUE(comesAfter(older, newer, FileOrder::NewestOnTop));
    EXPECT_FALSE(comesAfter(newer, older, FileOrder::NewestOnTop));
    EXPECT_FALSE(comesAfter(sameAsOlder, older, FileOrder::NewestOnTop));
    EXPECT_TRUE(comesAfter(newer, nextDay, FileOrder::NewestOnTop));
    EXPECT_TRUE(comesAfter(newer, older, FileOrder::OldestOnTop));
    // Equal stamps answer true here although the name a sorts before z. A rule that says yes to
    // equals is not a strict order, so comesAfter() cannot be handed to std::sort as it stands.
    EXPECT_TRUE(comesAfter(sameAsOlder, older, FileOrder::OldestOnTop));
    EXPECT_FALSE(comesAfter(older, newer, FileOrder::OldestOnTop));
    EXPECT_TRUE(comesAfter(nextDay, newer, FileOrder::OldestOnTop));
}

// ---- Results and the main dialog -------------------------------------------------------------

struct FilesCase {
    // Also becomes the test's name through the lambda at the end of the instantiation, so it must
    // be unique and made of ASCII letters, digits and underscores.
    const char *defect;
    std::vector<int> selected;  // rows of NEW.plx, mid.plx, old.plx
    std::vector<std::string> entries;  // below the current directory
};

// Uses WithParamInterface because Selector already derives from the test base class; TestWithParam
// would bring in that base a second time.
class FilesModeResults : public Selector, public ::testing::WithParamInterface<FilesCase> {};

TEST_P(FilesModeResults, BecomeSourceEntriesInTheOrderReturned) {
    setSources({"/first.plx"});
    click(Main::ClassicSelector);
    // Runs while the click on AddSources below is still waiting for the selector. For the case {2,
    // 0} old.plx is selected before NEW.plx, yet the entries must come as NEW.plx, old.plx, in the
    // order of the list.
    withNextSelector([&](WKVBrowser &b) {
        EXPECT_EQ(b.windowTitle(), "WinKavrin 1.20 - Source files selector");
        EXPECT_EQ(fileNames(b), (QStringList{"NEW.plx", "mid.plx", "old.plx"}));
        selectFiles(b, GetParam().selected);
        press(b, Button::Ok);
    });
    click(Main::AddSources);
    // The entry that was there before has to stay in front of the ones the selector adds.
    std::vector<std::string> expected{"/first.plx"};
    for (const std::string &e : GetParam().entries) expected.push_back(home_ + "/cim/mail/" + e);
    EXPECT_EQ(sourceSpecs(), expected);
    EXPECT_EQ(fs::current_path().string(), home_ + "/cim/mail");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilesModeResults,
    ::testing::Values(FilesCase{"none_chosen_gives_the_pattern", {}, {"*.plx"}},
                      FilesCase{"all_chosen_gives_the_pattern_so_later_files_count", {0, 1, 2}, {"*.plx"}},
                      FilesCase{"some_chosen_come_top_to_bottom", {2, 0}, {"NEW.plx", "old.plx"}},
                      FilesCase{"one_chosen", {1}, {"mid.plx"}}),
    [](const auto &param) { return std::string(param.param.defect); });

TEST_F(Selector, CancelAddsNothing) {
    click(Main::ClassicSelector);
    withNextSelector([&](WKVBrowser &b) {
        // A file is chosen first, so an entry would be added if Cancel were taken for OK.
        selectFiles(b, {0});
        press(b, Button::Cancel);
    });
    click(Main::AddSources);
    EXPECT_TRUE(sourceSpecs().empty());
}

TEST_F(Selector, DestinationReceivesADeepDirectoryOrARoot) {
    withNextSelector([&](WKVBrowser &b) {
        EXPECT_EQ(b.windowTitle(), "WinKavrin 1.20 - Destination path selector");
        clickRow(b.directoryList(), rowOf(b, home_ + "/cim/forum"));
        press(b, Button::Ok);
    });
    click(Main::DestinationSelector);
    EXPECT_EQ(edit(Main::DestinationPath)->text().toStdString(), home_ + "/cim/forum");
    // The next opening starts where the last OK was.
    EXPECT_EQ(fs::current_path().string(), home_ + "/cim/forum");

    // OK in the first round made cim/forum the current directory of the process, and this second
    // opening has to start from there. Choosing place 0 then selects the root itself, without a
    // click in the tree.
    withNextSelector([&](WKVBrowser &b) {
        EXPECT_EQ(b.selectedDirectory()->path(), home_ + "/cim/forum");
        b.placeList()->setCurrentIndex(0);
        press(b, Button::Ok);
    });
    click(Main::DestinationSelector);
    EXPECT_EQ(edit(Main::DestinationPath)->text(), "/");
}

TEST_F(Selector, DirectoryModeHidesTheFileSideAndNarrowsToIt) {
    WKVBrowser &b = open(false);
    for (const qtkit::ControlId id : {qtkit::ControlId(Button::View), qtkit::ControlId(Browser::FileTypeGroup),
                                      qtkit::ControlId(Browser::FileType), qtkit::ControlId(Browser::FilesGroup),
                                      qtkit::ControlId(Browser::Files), qtkit::ControlId(Browser::SortLine),
                                      qtkit::ControlId(Browser::SortLabel), qtkit::ControlId(Browser::NewestOnTop),
                                      qtkit::ControlId(Browser::OldestOnTop)}) {
        EXPECT_FALSE(b.controls().find(id)->isVisible()) << id.value();
    }
    // The hidden file group still keeps its x position, so the narrowed width can be worked out
    // from it. The loop below checks that the controls which stay are not cut off by that edge.
    EXPECT_EQ(b.width(), b.controls().find(Browser::FilesGroup)->x() + 4);
    for (const qtkit::ControlId id : {qtkit::ControlId(Browser::Directories), qtkit::ControlId(Browser::Drives),
                                      qtkit::ControlId(Button::Ok), qtkit::ControlId(Button::Help)}) {
        EXPECT_TRUE(b.controls().find(id)->isVisible()) << id.value();
        EXPECT_LE(b.controls().find(id)->geometry().right(), b.width()) << id.value();
    }
}

TEST_F(Selector, KeepsItsPositionFromOneOpeningToTheNext) {
    // The last two numbers, 5 and 6, must come back unchanged. Only the first two follow the
    // window when it is moved.
    dialog().setClassicSelectorPosition(WindowPosition{123, 77, 5, 6});
    WKVBrowser &b = open(true);
    EXPECT_EQ(b.pos(), QPoint(123, 77));
    b.move(150, 160);
    press(b, Button::Cancel);
    EXPECT_EQ(dialog().classicSelectorPosition(), (WindowPosition{150, 160, 5, 6}));
}

TEST_F(Selector, HelpOpensTheHelpWindowAndCountsAsUsed) {
    WKVBrowser &b = open(true);
    EXPECT_FALSE(appli->helpUsed());
    press(b, Button::Help);
    EXPECT_TRUE(appli->helpUsed());
    ASSERT_NE(appli->help().window(), nullptr);
    EXPECT_TRUE(appli->help().window()->isVisible());
}

// ---- The watched file ---------------------------------------------------------------------------

TEST_F(Selector, WatchedFileAsksAndYesActsAsOk) {
    // The answer is No at first and is switched to Yes inside the action. The file on disk is
    // called cabinet.dat and the watched name is CABINET.DAT, so the match must ignore case, while
    // the question shows the watched spelling.
    MessageBoxWatcher watcher(QMessageBox::No);
    std::optional<std::string> chosen;
    withNextSelector([&](WKVBrowser &b) {
        // No keeps the selector open where it is.
        clickRow(b.directoryList(), rowOf(b, home_ + "/cabinet"));
        EXPECT_EQ(watcher.messages().size(), 1u);
        EXPECT_TRUE(b.isVisible());
        watcher.setAnswer(QMessageBox::Yes);
        // Goes to another directory and back, because clicking the row that is already selected
        // would be no change of directory. The second visit asks again, and Yes ends the selector
        // without a click on OK.
        clickRow(b.directoryList(), rowOf(b, home_ + "/cim"));
        clickRow(b.directoryList(), rowOf(b, home_ + "/cabinet"));
    });
    chosen = chooseWatchedDirectory(dialog(), &dialog(), QStringLiteral("WinKavrin 1.20 - CompuServe path?"),
                                    "CABINET.DAT", str::CabinetFoundHere);
    ASSERT_EQ(watcher.messages().size(), 2u);
    EXPECT_EQ(watcher.messages()[0].caption, "WinKavrin 1.20 - Attention !");
    EXPECT_EQ(watcher.messages()[0].text, "I've found a CABINET.DAT file in the current directory! Is it OK?");
    EXPECT_EQ(watcher.messages()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(watcher.messages()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(chosen, home_ + "/cabinet");
}

TEST_F(Selector, WatchedFileInTheOpeningDirectoryAsksOnceTheSelectorIsUp) {
    fs::current_path(home_ + "/cabinet");
    bool selectorShown = false;
    MessageBoxWatcher watcher(QMessageBox::Yes);
    // Looks, at the moment the question appears, whether a selector is visible among the top-level
    // windows. A question asked before the window is up would leave selectorShown false.
    watcher.onMessage = [&](const kavrin::testing::ShownMessage &) {
        for (QWidget *w : QApplication::topLevelWidgets()) selectorShown = selectorShown || (qobject_cast<WKVBrowser *>(w) && w->isVisible());
    };
    const std::optional<std::string> chosen =
        chooseWatchedDirectory(dialog(), &dialog(), QStringLiteral("x"), "CABINET.DAT", str::CabinetFoundHere);
    ASSERT_EQ(watcher.messages().size(), 1u);
    EXPECT_TRUE(selectorShown);
    EXPECT_EQ(chosen, home_ + "/cabinet");
}

TEST_F(Selector, WithoutAWatchedNameNothingIsAsked) {
    fs::current_path(home_ + "/cabinet");
    MessageBoxWatcher watcher(QMessageBox::Yes);
    WKVBrowser &b = open(false);
    // Runs the event loop for a moment, so that a question posted for after the opening would have
    // time to appear. The current directory does hold cabinet.dat.
    QTest::qWait(30);
    EXPECT_TRUE(watcher.messages().empty());
    EXPECT_TRUE(b.isVisible());
}

// ---- The file viewer -------------------------------------------------------------------------

class SelectorViewer : public Selector {
protected:
    // Adds a real e-mail and a real thread of three messages, since the files made by touch() hold
    // a single byte and give the viewer nothing to show.
    void SetUp() override {
        Selector::SetUp();
        kavrin::testing::writeEMail(home_ + "/cim/mail/real.plx", "Timetables");
        kavrin::testing::writeForumThread(home_ + "/cim/mail/talk.thd", "Steam", 3);
    }
    // Follows the next links from the root item and does not go down into sub-items.
    static std::vector<std::string> lines(const WKVDlgViewer *viewer) {
        std::vector<std::string> out;
        for (const WKVFLItem *l = viewer->foldList()->root(); l; l = l->next) out.emplace_back(l->text);
        return out;
    }
    // Gives -1 when the name is not listed, so check the result before using it as a row.
    static int rowOfFile(const WKVBrowser &b, const QString &name) {
        return static_cast<int>(fileNames(b).indexOf(name));
    }
};

TEST_F(SelectorViewer, FollowsTheSelectionAndClosesWithTheSelector) {
    WKVBrowser &b = open(true);
    ASSERT_EQ(b.viewer(), nullptr);
    const int real = rowOfFile(b, "real.plx");
    ASSERT_GE(real, 0);
    selectFiles(b, {real});
    press(b, Button::View);
    // A QPointer turns null when the viewer is destroyed, which is what the last check of this
    // test relies on.
    QPointer<WKVDlgViewer> viewer = b.viewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    const std::vector<std::string> shown = lines(viewer);
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(std::find_if(shown.begin(), shown.end(), [](const std::string &l) { return l.find("Timetables") != std::string::npos; }),
              shown.end());
    // The selector is modal to the main window only, so the viewer it opened
    // takes input.
    EXPECT_EQ(b.windowModality(), Qt::WindowModal);
    // Having no parent keeps the viewer out of the selector's modal block, but it also means that
    // Qt does not delete it along with the selector. The selector has to close it itself.
    EXPECT_EQ(viewer->parentWidget(), nullptr);

    // Several files: the notice line; none: an empty list with its own text.
    selectFiles(b, {rowOfFile(b, "old.plx"), real});
    EXPECT_EQ(lines(viewer), std::vector<std::string>{"I can display only one file at a time..."});
    selectFiles(b, {});
    EXPECT_TRUE(lines(viewer).empty());
    EXPECT_EQ(viewer->foldList()->windowTitle(), "No file to display...");
    // Another directory: its files, none chosen.
    selectFiles(b, {real});
    clickRow(b.directoryList(), rowOf(b, home_ + "/cim"));
    EXPECT_TRUE(lines(viewer).empty());

    // View again only brings the same viewer forward.
    press(b, Button::View);
    EXPECT_EQ(b.viewer(), viewer.data());

    browser_.reset();
    QApplication::processEvents();
    EXPECT_TRUE(viewer.isNull()) << "the selector closes the viewer it opened";
}

TEST_F(SelectorViewer, DoubleClickOpensTheViewerOnAThreadAsATree) {
    WKVBrowser &b = open(true);
    b.fileTypeList()->setCurrentIndex(2);  // forum threads
    ASSERT_EQ(fileNames(b), QStringList{"talk.thd"});
    doubleClickRow(b.fileList(), 0);
    ASSERT_NE(b.viewer(), nullptr);
    // Every message of the reply chain, open, one below the other.
    int messages = 0;
    // nextDisplayed() goes through the items as shown, so a message inside a closed branch would
    // be missed and the count would fall below 3. Items without a message are not counted.
    for (const WKVFLItem *l = b.viewer()->foldList()->root(); l; l = QFoldList::nextDisplayed(l)) messages += l->message ? 1 : 0;
    EXPECT_EQ(messages, 3);
    // A change of order shows the same one file again.
    press(b, Browser::OldestOnTop);
    EXPECT_NE(b.viewer()->foldList()->root(), nullptr);
}

// ---- Directories that cannot be read ---------------------------------------------------------

TEST_F(Selector, UnreadableDirectoryGivesAnEmptyLevelAndFileListAndSaysWhy) {
    // The other user must be able to pass through the scratch directory to reach the home
    // directory, while secret is left to its owner alone. Both modes are set before the change of
    // user.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((home_ + "/secret").c_str(), 0700), 0);
    fs::current_path(home_);
    kavrin::testing::FilesystemUser nobody;
    // Where the change of user does not work, the directory would stay readable and the checks
    // below would mean nothing.
    if (!nobody.active()) GTEST_SKIP() << "cannot act as another user here";
    MessageBoxWatcher watcher;
    WKVBrowser &b = open(true);
    const int secret = rowOf(b, home_ + "/secret");
    // secret does contain inner, but as it cannot be read it counts as having no subdirectories.
    // In the same way letter.plx is there, and yet the file list must be empty.
    EXPECT_FALSE(b.directories().node(secret)->hasSubdirectories);
    clickRow(b.directoryList(), secret);
    EXPECT_EQ(b.files().rowCount(), 0);
    EXPECT_EQ(b.fileListNotice().toStdString(),
              "The directory " + home_ + "/secret cannot be read: Permission denied...");
    const int before = b.directories().rowCount();
    doubleClickRow(b.directoryList(), secret);
    // One message after a single click and a double click: selecting the directory only sets the
    // notice above the files, and the attempt to expand it brings up the box.
    ASSERT_EQ(watcher.messages().size(), 1u);
    EXPECT_EQ(watcher.messages()[0].text.toStdString(),
              "The directory " + home_ + "/secret cannot be read: Permission denied...");
    EXPECT_EQ(b.directories().rowCount(), before);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A readable directory clears the notice.
    clickRow(b.directoryList(), rowOf(b, home_ + "/cim"));
    EXPECT_TRUE(b.fileListNotice().isEmpty());
}

}  // namespace
}  // namespace wkavrin

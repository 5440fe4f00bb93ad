// Conversion runs through the status dialog, offscreen, over CIM files from
// our writer: the outputs against the library's own for the same arguments,
// the result lines and counts, Cancel, closing, the cursor, and runs whose
// outputs would be their own sources or cannot be created.
#include <gtest/gtest.h>

#include <kavrinw.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/string_table.h"
#include "app/resources/templates.h"
#include "app_message_watcher.h"
#include "app_qt_support.h"
#include "app_run_support.h"

namespace wkavrin {
namespace {

using kavrin::testing::directoryNames;
using kavrin::testing::MessageBoxWatcher;
using kavrin::testing::readFileBytes;
using kavrin::testing::StatusWatch;
using kavrin::testing::writeEMail;
using kavrin::testing::writeForumMessage;
using kavrin::testing::writeForumThread;
using kavrin::testing::writeJunk;

// The defaults' flags word: standard header, message text, ANSI, wrap, TABs.
constexpr uint16_t kDefaultFlags = Header | MessageText | AnsiCharset | LineWrap | ExpandTabs;

// Each test gets two source folders, a and b, an empty out as the destination and a separate
// expected. A test picks sources and options, presses Run, then reads what the StatusWatch
// gathered and compares out with what the library writes for the same arguments.
class StatusRun : public kavrin::testing::MainDialogTest {
protected:
    // The base SetUp comes first because the lines after it already use its dialog and its path().
    void SetUp() override {
        MainDialogTest::SetUp();
        // The reference files go to expected and not to out, so a listing of out shows what the
        // run itself produced.
        for (const char *sub : {"a", "b", "out", "expected"}) std::filesystem::create_directory(path(sub));
        // Upper and lower case names are mixed on purpose: result lines show names in lower case,
        // while output files keep the case on disk. Three files in a and two in b give the five
        // reports that CancelRun counts on.
        writeForumMessage(path("a/FIRST.MSG"), "First");
        writeForumMessage(path("a/second.msg"), "Second");
        writeForumThread(path("a/talk.thd"), "Talk in a", 3);
        writeForumThread(path("b/LONG.THD"), "Long talk", 4);
        writeEMail(path("b/note.plx"), "A note");
        dialog().setText(ctl::Main::DestinationPath, QString::fromStdString(path("out")));
    }
    // Both mode buttons are set explicitly, so the mode does not depend on one button clearing the
    // other.
    void intoSingleFile(const char *name, bool append = false) {
        dialog().setChecked(ctl::Main::IntoMultipleFiles, false);
        dialog().setChecked(ctl::Main::IntoSingleFile, true);
        dialog().setChecked(ctl::Main::Append, append);
        dialog().setText(ctl::Main::SingleFileName, name);
    }
    void withExtension(const char *extension) {
        dialog().setChecked(ctl::Main::SameNames, false);
        dialog().setChecked(ctl::Main::OtherExtension, true);
        dialog().setText(ctl::Main::Extension, extension);
    }
    // Tests read the outcome as soon as this returns. They assert finished first, so a run that
    // did not end stops the test there and not in a string of misleading comparisons.
    void run() { QTest::mouseClick(button(ctl::Main::Run), Qt::LeftButton); }

    // What the library writes itself for these arguments.
    std::string libraryOutput(const std::string &name, std::vector<std::string> specs, uint16_t flags = kDefaultFlags) {
        // With AppendOutput among the flags, the caller has to put the starting content into this
        // file before the call.
        const std::string output = path("expected/" + name);
        std::vector<const char *> list;
        // The list holds pointers into specs, so the loop must go by reference. A copy per turn
        // would leave each pointer dangling before the call below.
        for (const std::string &spec : specs) list.push_back(spec.c_str());
        // The null pointer ends the list for the library, which gets no count.
        list.push_back(nullptr);
        EXPECT_EQ(KAVRINMAIN(flags, 0, 80, 8, output.c_str(), list.data(), nullptr), KAVRIN_OK) << name;
        return readFileBytes(output);
    }

    // Maps each name to its bytes, so comparing two snapshots shows added, removed and changed
    // files alike.
    std::map<std::string, std::string> snapshot(const std::string &sub) {
        std::map<std::string, std::string> files;
        for (const std::string &name : directoryNames(path(sub))) files[name] = readFileBytes(path(sub + "/" + name));
        return files;
    }

    // Gathers what the dialog of a run showed. A test with two runs declares a second watch,
    // because finished is already true in this one after the first.
    StatusWatch status;
    // Answers every box (an unexpected one must not hang the test).
    MessageBoxWatcher messages{QMessageBox::No};
};

TEST_F(StatusRun, SingleFileGetsOneCallWithTheEntriesAsTheyStand) {
    // The middle entry matches nothing and brings up the one box. The patterns ignore case: *.MSG
    // finds FIRST.MSG and second.msg, *.thd finds LONG.THD, which makes the total of 3.
    setSources({path("a/*.MSG"), path("missing/*.msg"), path("b/*.thd")});
    intoSingleFile("all.txt");
    // On a desktop the new dialog becomes the active window.
    status.onShown = [](WKVDlgStatus &d) { d.activateWindow(); };
    run();
    ASSERT_EQ(messages.messages().size(), 1u) << "1010, answered No";
    ASSERT_TRUE(status.finished);
    EXPECT_EQ(directoryNames(path("out")), std::vector<std::string>{"all.txt"});
    const std::string got = readFileBytes(path("out/all.txt"));
    // After the No the run goes on without the missing entry, so the reference call is given only
    // the other two, in the same order.
    EXPECT_EQ(got, libraryOutput("all.txt", {path("a/*.MSG"), path("b/*.thd")}));
    // Equality alone would also hold if both outputs lacked the second entry, so a text from b is
    // looked for as well.
    EXPECT_NE(got.find("Long talk"), std::string::npos);
    EXPECT_EQ(status.lines, (QStringList{"first.msg|Ok...", "second.msg|Ok...", "long.thd|Ok..."}));
    EXPECT_EQ(status.total, "3");
    EXPECT_EQ(status.processed, "3");
    // Without errors the field stays blank; it does not show 0.
    EXPECT_EQ(status.errors, "");
    EXPECT_TRUE(status.okVisible);
    EXPECT_FALSE(status.cancelVisible);
    EXPECT_EQ(status.cursorAtEnd, Qt::ArrowCursor);
}

TEST_F(StatusRun, SingleFileWithAppendAddsToTheFileAsTheLibraryDoes) {
    setSources({path("b/note.plx")});
    intoSingleFile("mail.txt", true);
    // Both files start with the same bytes before either side appends. A run that replaced the
    // file would lose the first line and differ from the reference.
    kavrin::testing::writeFileBytes(path("out/mail.txt"), "kept\r\n");
    kavrin::testing::writeFileBytes(path("expected/mail.txt"), "kept\r\n");
    run();
    ASSERT_TRUE(status.finished);
    EXPECT_EQ(readFileBytes(path("out/mail.txt")),
              libraryOutput("mail.txt", {path("b/note.plx")}, kDefaultFlags | AppendOutput));
}

TEST_F(StatusRun, MultipleFilesGetOneCallPerFileWithAnotherExtension) {
    // A name without an extension: the new one is added to it, giving README.txt, and nothing is
    // cut off.
    writeEMail(path("b/README"), "Read me");
    writeJunk(path("b/junk.plx"));
    setSources({path("a/*.*"), path("b/*")});
    withExtension("txt");
    // Clearing Ansi is what takes AnsiCharset out of the flags word used for the reference outputs
    // below.
    dialog().setChecked(ctl::Main::Ansi, false);
    dialog().setChecked(ctl::Main::Oem, true);
    run();
    ASSERT_TRUE(status.finished);
    // The junk file's output is empty, so the library removes it.
    EXPECT_EQ(directoryNames(path("out")),
              (std::vector<std::string>{"FIRST.txt", "LONG.txt", "README.txt", "note.txt", "second.txt", "talk.txt"}));
    // The cast is needed because ~ and & work on int after promotion.
    const auto flags = static_cast<uint16_t>(kDefaultFlags & ~AnsiCharset);
    for (const auto &[source, output] : std::vector<std::pair<std::string, std::string>>{
             {"a/FIRST.MSG", "FIRST.txt"}, {"a/second.msg", "second.txt"}, {"a/talk.thd", "talk.txt"},
             {"b/LONG.THD", "LONG.txt"}, {"b/note.plx", "note.txt"}, {"b/README", "README.txt"}}) {
        EXPECT_EQ(readFileBytes(path("out/" + output)), libraryOutput(output, {path(source)}, flags)) << source;
    }
    // Lines come entry by entry, and within an entry by name without regard to case, so junk
    // precedes LONG and README comes last. The directory listing above sorts by bytes and puts
    // capitals first.
    EXPECT_EQ(status.lines, (QStringList{"first.msg|Ok...", "second.msg|Ok...", "talk.thd|Ok...",
                                         "junk.plx|Error: Invalid file format...", "long.thd|Ok...",
                                         "note.plx|Ok...", "readme|Ok..."}));
    EXPECT_EQ(status.total, "7");
    // A file that fails still counts as processed: 3 from a and 4 from b give 7, with junk.plx as
    // the one error.
    EXPECT_EQ(status.processed, "7");
    EXPECT_EQ(status.errors, "1");
    EXPECT_EQ(dialog().counters().errors, 1);
    EXPECT_EQ(sourceSpecs(), (std::vector<std::string>{path("a/*.*"), path("b/*")})) << "the entries stay as they were";
}

// The case of a typed name is the case of the file the run writes.
TEST_F(StatusRun, TypedNamesKeepTheirCaseInTheRun) {
    setSources({path("a/*.msg")});
    dialog().setChecked(ctl::Main::SameNames, false);
    dialog().setChecked(ctl::Main::OtherExtension, true);
    // The extension is typed key by key, not set through withExtension(), so anything the field
    // does to typed characters would show in the output names.
    QTest::keyClicks(edit(ctl::Main::Extension), "TXT");
    run();
    ASSERT_TRUE(status.finished);
    EXPECT_EQ(directoryNames(path("out")), (std::vector<std::string>{"FIRST.TXT", "second.TXT"}));

    StatusWatch second;
    // Switches the mode and empties the name field, so that it holds nothing but the characters
    // typed next.
    intoSingleFile("");
    QTest::keyClicks(edit(ctl::Main::SingleFileName), "All.TXT");
    run();
    ASSERT_TRUE(second.finished);
    // The two outputs of the first run are still there, so the listing has three names.
    EXPECT_EQ(directoryNames(path("out")), (std::vector<std::string>{"All.TXT", "FIRST.TXT", "second.TXT"}));
}

// Names that are not UTF-8 reach the library as the bytes on disk: a picked
// destination, and a file name and extension read from the settings.
TEST_F(StatusRun, BytesOfPickedAndLoadedNamesReachTheLibraryAsTheyAre) {
    // The byte E9 at the end of a name is not valid UTF-8. A detour through a text type that
    // expects UTF-8 would change it, and the file would get another name or not be found.
    const std::string latin1 = path("out/caf\xe9");
    std::filesystem::create_directory(latin1);
    // Stands in for the folder picker and returns the raw bytes. It refers to latin1, which lives
    // until the test ends.
    dialog().setDestinationSelector([&] { return std::optional<std::string>(latin1); });
    QTest::mouseClick(button(ctl::Main::DestinationSelector), Qt::LeftButton);
    SettingsValues loaded;
    loaded.singleFileName = "n\xe9.txt";
    loaded.extension = "\xe9";
    // The settings path takes the names as byte strings, which setText() with its QString could
    // not carry unchanged.
    dialog().applySettingsField(SettingsField::SingleFileName, loaded);
    dialog().applySettingsField(SettingsField::Extension, loaded);
    setSources({path("a/*.msg")});
    dialog().setChecked(ctl::Main::SameNames, false);
    dialog().setChecked(ctl::Main::OtherExtension, true);
    run();
    ASSERT_TRUE(status.finished);
    EXPECT_EQ(directoryNames(latin1), (std::vector<std::string>{"FIRST.\xe9", "second.\xe9"}));

    StatusWatch second;
    intoSingleFile("");
    // Has to come after intoSingleFile(""), which has just overwritten the name loaded earlier.
    dialog().applySettingsField(SettingsField::SingleFileName, loaded);
    run();
    ASSERT_TRUE(second.finished);
    // Only contents are compared, so the reference file can have a plain name.
    EXPECT_EQ(readFileBytes(latin1 + "/n\xe9.txt"), libraryOutput("all.txt", {path("a/*.msg")}));
}

TEST_F(StatusRun, SameNamesIntoTheSourceDirectoryLeaveEverySourceUntouched) {
    const auto before = snapshot("a");
    setSources({path("a/*.msg"), path("a/talk.thd")});
    // The destination ends in a slash while the sources are given without a doubled one, so the
    // check for an output that is its own source must not hang on how the path is spelled.
    dialog().setText(ctl::Main::DestinationPath, QString::fromStdString(path("a/")));
    run();
    ASSERT_TRUE(status.finished);
    EXPECT_EQ(snapshot("a"), before);
    const QString skipped = QString::fromUtf8(loadString(str::OutputIsSourceSkipped).value());
    EXPECT_EQ(status.lines, (QStringList{"first.msg|" + skipped, "second.msg|" + skipped, "talk.thd|" + skipped}));
    EXPECT_EQ(status.processed, "3");
    // A skipped file counts both as processed and as an error, hence 3 and 3.
    EXPECT_EQ(status.errors, "3");
}

TEST_F(StatusRun, AnotherExtensionThatNamesALaterSourceSkipsOnlyThatFile) {
    // a/talk.msg would become a/talk.thd, which a later entry converts.
    writeForumMessage(path("a/talk.msg"), "Talk as a message");
    // Taken after talk.msg is added, since the comparison after the run covers that file too.
    const auto before = snapshot("a");
    // The clash is with a file from the second entry. Looking only at the file being converted, or
    // at those already done, would miss it and overwrite talk.thd before its turn.
    setSources({path("a/talk.msg"), path("a/*.thd")});
    dialog().setText(ctl::Main::DestinationPath, QString::fromStdString(path("a")));
    withExtension("thd");
    run();
    ASSERT_TRUE(status.finished);
    EXPECT_EQ(snapshot("a"), before);
    const QString skipped = QString::fromUtf8(loadString(str::OutputIsSourceSkipped).value());
    // talk.thd's own output is itself as well.
    EXPECT_EQ(status.lines, (QStringList{"talk.msg|" + skipped, "talk.thd|" + skipped}));
}

TEST_F(StatusRun, SingleFileThatIsOneOfTheSourcesIsNotTouched) {
    setSources({path("a/*.msg")});
    dialog().setText(ctl::Main::DestinationPath, QString::fromStdString(path("a")));
    // second.msg is matched by the source pattern and is the output too. With Append on, a run
    // that went ahead would add text to the end of a source.
    intoSingleFile("second.msg", true);
    const auto before = snapshot("a");
    run();
    ASSERT_TRUE(status.finished);
    EXPECT_EQ(snapshot("a"), before);
    // In single file mode the whole run is refused, so there is one line, named after the output,
    // and not one for each source.
    EXPECT_EQ(status.lines,
              QStringList{"second.msg|" + QString::fromUtf8(loadString(str::OutputIsSourceSkipped).value())});
    EXPECT_EQ(status.errors, "1");
}

// A call the library refuses as a whole gets one line: the output's name, the
// reason in full after it, the output's path and the text in its tooltip.
struct WholeRunFailureCase {
    // Also becomes the test's name in the suite, so it may hold only letters, digits and
    // underscores.
    const char *defect;
    bool append;
    // Puts the obstacle at the output path before the run starts.
    std::function<void(const std::string &output)> make;
    const char *text;
};

// Found by googletest through the argument's namespace, so it must stay next to the type. Without
// it a failing case would be printed as raw bytes.
void PrintTo(const WholeRunFailureCase &c, std::ostream *os) { *os << c.defect; }

class WholeRunFailure : public StatusRun, public ::testing::WithParamInterface<WholeRunFailureCase> {};

TEST_P(WholeRunFailure, GetsOneReadableLineNamingTheOutput) {
    const WholeRunFailureCase &c = GetParam();
    const std::string output = path("out/00006002.PLX");
    c.make(output);
    // Read after make(), so the comparison at the end is with the obstacle as it stood just before
    // the run.
    const std::string before = readFileBytes(output);
    setSources({path("a/*.msg")});
    intoSingleFile("00006002.PLX", c.append);
    QString toolTip;
    ResultLineLayout layout;
    // Tooltip and layout are taken while the dialog is open. After run() the test uses only these
    // copies.
    status.onLine = [&](WKVDlgStatus &d, int line) {
        const QModelIndex index = d.results().index(line, 0);
        toolTip = index.data(Qt::ToolTipRole).toString();
        QListView *list = d.resultList();
        QStyleOptionViewItem option;
        option.initFrom(list);
        // The row is rebuilt with the list's own width, font and row height, so shownText tells
        // whether the text would be cut at the size the user sees.
        const QRect item(0, 0, list->viewport()->width(), list->itemDelegate()->sizeHint(option, index).height());
        layout = layoutResultLine(option.fontMetrics, item, index.data(ResultListModel::NameRole).toString(),
                                  index.data(ResultListModel::TextRole).toString());
    };
    run();
    ASSERT_TRUE(status.finished);
    EXPECT_EQ(status.lines, QStringList{QStringLiteral("00006002.plx|") + c.text});
    EXPECT_EQ(toolTip, QString::fromStdString(output) + "\n" + c.text);
    EXPECT_EQ(layout.shownText, c.text) << "the whole text shows";
    // The text may not start before the name ends, or the two would be drawn over each other.
    EXPECT_GE(layout.text.left(), layout.name.left() + QFontMetrics(dialog().font()).horizontalAdvance("00006002.plx"));
    // Two sources match, but the refused call counts as one processed item and one error.
    EXPECT_EQ(status.processed, "1");
    EXPECT_EQ(status.errors, "1");
    EXPECT_EQ(readFileBytes(output), before) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeRunFailure,
    ::testing::Values(
        WholeRunFailureCase{"output_is_a_directory", false,
                            [](const std::string &output) { std::filesystem::create_directory(output); },
                            "Cannot create the output file: Is a directory..."},
        WholeRunFailureCase{"output_is_a_cim_file", false,
                            [](const std::string &output) { writeEMail(output, "Kept mail"); },
                            "Not replaced: the output is a CIM message file..."},
        WholeRunFailureCase{"output_is_a_cim_file_appended_to", true,
                            [](const std::string &output) { writeForumThread(output, "Kept thread", 2); },
                            "Not replaced: the output is a CIM message file..."},
        WholeRunFailureCase{"output_links_to_a_cim_file", false,
                            [](const std::string &output) {
                                // The message file lies under another name and the output is only
                                // a link to it. Writing through the link would destroy it, so the
                                // refusal must be the same as for the file itself.
                                writeEMail(output + ".real", "Kept mail");
                                std::filesystem::create_symlink(output + ".real", output);
                            },
                            "Not replaced: the output is a CIM message file..."}),
    [](const auto &param) { return std::string(param.param.defect); });

TEST_F(StatusRun, MultipleFilesWhoseOutputCannotBeWrittenSayWhichAndGoOn) {
    // Into another cabinet folder with the same names: the CIM file there stays.
    writeForumMessage(path("a/third.msg"), "Third");
    // Same names are the default here, so a/second.msg would be written over this message file.
    writeForumMessage(path("out/second.msg"), "Another second");
    std::filesystem::create_directory(path("out/third.msg"));
    const std::string kept = readFileBytes(path("out/second.msg"));
    setSources({path("a/*.msg")});
    QStringList toolTips;
    status.onLine = [&](WKVDlgStatus &d, int line) {
        toolTips << d.results().index(line, 0).data(Qt::ToolTipRole).toString();
    };
    run();
    ASSERT_TRUE(status.finished);
    const QString cim = "Not replaced: the output is a CIM message file...";
    const QString directory = "Cannot create the output file: Is a directory...";
    EXPECT_EQ(status.lines, (QStringList{"first.msg|Ok...", "second.msg|" + cim, "third.msg|" + directory}));
    // A converted file has just its text as the tooltip. A failed one has the full output path, a
    // line break and then the reason.
    EXPECT_EQ(toolTips, (QStringList{"Ok...", QString::fromStdString(path("out/second.msg")) + "\n" + cim,
                                     QString::fromStdString(path("out/third.msg")) + "\n" + directory}));
    EXPECT_EQ(status.errors, "2");
    EXPECT_EQ(readFileBytes(path("out/second.msg")), kept);
    // The first file is converted as usual even though the two after it fail.
    EXPECT_EQ(readFileBytes(path("out/FIRST.MSG")), libraryOutput("FIRST.MSG", {path("a/FIRST.MSG")}));
}

// Twenty-five reports into a list that holds twenty rows.
TEST_F(StatusRun, ListOfTwentyRowsShowsTheLatestTwentyOfTwentyFiveReportsWithoutScrolling) {
    std::filesystem::create_directory(path("many"));
    for (int i = 1; i <= 25; ++i) {
        // Padding to two digits, as in M07.MSG, makes the order by name the same as the order by
        // number, which the expected lines rely on.
        const std::string name = QStringLiteral("M%1.MSG").arg(i, 2, 10, QLatin1Char('0')).toStdString();
        // Both junk files fall within the last twenty, 6 to 25, so both error lines must still be
        // in the list at the end.
        if (i == 7 || i == 21) {
            writeJunk(path("many/" + name));
        } else {
            writeForumMessage(path("many/" + name), name);
        }
    }
    setSources({path("many/*.msg")});
    intoSingleFile("many.txt");
    int itemHeight = 0;
    status.onShown = [&](WKVDlgStatus &d) {
        QListView *list = d.resultList();
        QStyleOptionViewItem option;
        option.initFrom(list);
        itemHeight = list->itemDelegate()->sizeHint(option, QModelIndex()).height();
        // Leaves room for twenty and a half rows inside the frame: at a row height of 16 that is
        // 328 pixels. The half row must not count as a place for a twenty-first line.
        list->resize(list->width(), 20 * itemHeight + itemHeight / 2 + 2 * list->frameWidth());
    };
    int scrolled = 0;
    // Keeps the highest scroll position over all reports, so a list that scrolled for a moment and
    // came back would be noticed too.
    status.onLine = [&](WKVDlgStatus &d, int) { scrolled = std::max(scrolled, d.resultList()->verticalScrollBar()->value()); };
    run();
    ASSERT_TRUE(status.finished);
    // The height is set only in onShown, so this also proves that the list was resized before the
    // reports came.
    ASSERT_GT(itemHeight, 0);
    QStringList expected;
    // Of 25 reports the oldest five are gone: 25 - 20 + 1 = 6 is the first one left. The counts
    // below still cover all 25.
    for (int i = 6; i <= 25; ++i) {
        expected << QStringLiteral("m%1.msg|%2").arg(i, 2, 10, QLatin1Char('0'))
                        .arg(i == 7 || i == 21 ? "Error: Invalid file format..." : "Ok...");
    }
    EXPECT_EQ(status.lines, expected);
    EXPECT_EQ(status.total, "25");
    EXPECT_EQ(status.processed, "25");
    EXPECT_EQ(status.errors, "2");
    EXPECT_EQ(scrolled, 0);
}

// What the list shows on screen: how many of its rows, from the top, hold
// any ink.  The screen is the window's backing store, so this is what was
// last painted, not what the model holds.
int rowsOnScreen(WKVDlgStatus &d, QImage *shot = nullptr) {
    QListView *list = d.resultList();
    QWidget *viewport = list->viewport();
    // The grab is taken from the dialog's window, so the viewport's corner is needed in the
    // dialog's coordinates.
    const QPoint at = viewport->mapTo(&d, QPoint(0, 0));
    const QImage image = d.screen()->grabWindow(d.winId(), at.x(), at.y(), viewport->width(), viewport->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    if (shot) *shot = image;
    QStyleOptionViewItem option;
    option.initFrom(list);
    const int itemHeight = list->itemDelegate()->sizeHint(option, QModelIndex()).height();
    int rows = 0;
    // Only whole rows are looked at. With an image 100 pixels high and rows of 16, tops run from 0
    // to 80, which allows six rows at most.
    for (int top = 0; top + itemHeight <= image.height(); top += itemHeight, ++rows) {
        bool ink = false;
        // One pixel darker than mid grey is enough for a row to count, which assumes dark text on
        // a light background. The first row without any ends the count.
        for (int y = top; y < top + itemHeight && !ink; ++y)
            for (int x = 0; x < image.width() && !ink; ++x) ink = qGray(image.pixel(x, y)) < 128;
        if (!ink) break;
    }
    return rows;
}

// The parameter is true for one output file and false for one per source.
class LatestReports : public StatusRun, public ::testing::WithParamInterface<bool> {};

TEST_P(LatestReports, AreOnScreenWhileTheLibraryRuns) {
    std::filesystem::create_directory(path("many"));
    // Numbers start at 11, so all names have two digits and sort in the order they are written.
    for (int i = 1; i <= 15; ++i) writeForumMessage(path("many/M" + std::to_string(10 + i) + ".MSG"), "M");
    setSources({path("many/*.msg")});
    if (GetParam()) intoSingleFile("many.txt");
    std::vector<int> shown;
    size_t fit = 0;
    int shownAtEnd = -1;
    QImage screenAtEnd, drawnAtEnd;
    status.onShown = [&](WKVDlgStatus &d) {
        // The handler runs long after onShown has returned, so it takes a pointer to the dialog by
        // value. The locals it refers to belong to the test body, which outlasts the run.
        QObject::connect(&d, &WKVDlgStatus::runFinished, &d, [&, dialog = &d] {
            // The screen is read before grab() paints the viewport anew into its own image. If the
            // two are equal, nothing was still waiting to be painted.
            shownAtEnd = rowsOnScreen(*dialog, &screenAtEnd);
            drawnAtEnd = dialog->resultList()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        });
    };
    status.onLine = [&](WKVDlgStatus &d, int) {
        // Each report comes later than the repaint interval after the last.
        QThread::msleep(60);
        // The model keeps no more lines than the list has room for, so its largest size is the
        // number of rows that fit.
        fit = std::max(fit, d.results().size());
        shown.push_back(rowsOnScreen(d));
    };
    run();
    ASSERT_TRUE(status.finished);
    ASSERT_EQ(shown.size(), 15u);
    ASSERT_GT(fit, 2u);
    // With room for all fifteen no line would ever be dropped, and the test would not reach the
    // case of a full list.
    ASSERT_LT(fit, 15u);
    // When report n arrives, the n - 1 before it are on screen, as many as fit.
    std::vector<int> expected;
    // The count starts at 0 because the report just arriving is not painted yet. If ten rows fit,
    // the values run from 0 to 9 and then stay at 10 for the last five reports.
    for (size_t n = 0; n < shown.size(); ++n) expected.push_back(static_cast<int>(std::min(n, fit)));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shownAtEnd, static_cast<int>(fit));
    EXPECT_TRUE(screenAtEnd == drawnAtEnd) << "the last report is on screen when the run ends";
}

INSTANTIATE_TEST_SUITE_P(Modes, LatestReports, ::testing::Values(true, false),
                         [](const auto &param) { return std::string(param.param ? "single_file" : "multiple_files"); });

struct CancelCase {
    const char *defect;
    bool single;
    QMessageBox::StandardButton answer;
    // Lines expected at the end: all 5 sources after No, or 2 after Yes, since Cancel is pressed
    // at the second report.
    int lines;
};

class CancelRun : public StatusRun, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelRun, StopsAtTheNextReportOnlyAfterYes) {
    setSources({path("a/*.*"), path("b/*.*")});
    if (GetParam().single) intoSingleFile("all.txt");
    // Replaces the No that the fixture's watcher gives by default.
    messages.setAnswer(GetParam().answer);
    const auto &watcher = messages;
    // A start value that no check below expects, so the test fails if the second report never
    // comes.
    Qt::CursorShape duringRun = Qt::BitmapCursor;
    Qt::CursorShape overCancel = Qt::BitmapCursor;
    status.onLine = [&](WKVDlgStatus &d, int line) {
        if (line != 1) return;
        duringRun = d.cursor().shape();
        QAbstractButton *cancel = d.controls().get<QAbstractButton>(ctl::Button::Cancel);
        overCancel = cancel->cursor().shape();
        // Pressed while the library waits for the reply to this report.
        QTimer::singleShot(0, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
    };
    run();
    ASSERT_TRUE(status.finished);
    ASSERT_EQ(watcher.messages().size(), 1u);
    EXPECT_EQ(watcher.messages()[0].text, "Do you really want to abort the process?");
    EXPECT_EQ(watcher.messages()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(watcher.messages()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    // After Yes the second report keeps its line and the run stops there, so the lines and the
    // processed count agree at 2.
    EXPECT_EQ(status.lines.size(), GetParam().lines);
    EXPECT_EQ(status.processed, QString::number(GetParam().lines));
    EXPECT_TRUE(status.okVisible);
    EXPECT_FALSE(status.cancelVisible);
    EXPECT_EQ(duringRun, Qt::WaitCursor);
    EXPECT_EQ(overCancel, Qt::ArrowCursor);
    EXPECT_EQ(status.cursorAtEnd, Qt::ArrowCursor);
}

INSTANTIATE_TEST_SUITE_P(Cases, CancelRun,
                         ::testing::Values(CancelCase{"single_file_yes", true, QMessageBox::Yes, 2},
                                           CancelCase{"single_file_no_goes_on", true, QMessageBox::No, 5},
                                           CancelCase{"multiple_files_yes", false, QMessageBox::Yes, 2},
                                           CancelCase{"multiple_files_no_goes_on", false, QMessageBox::No, 5}),
                         [](const auto &param) { return std::string(param.param.defect); });

TEST_F(StatusRun, CloseIsRefusedDuringTheRunAndEscapeAsksToAbort) {
    setSources({path("a/*.*")});
    const auto &watcher = messages;
    bool visibleAfterClose = false;
    status.onLine = [&](WKVDlgStatus &d, int line) {
        if (line != 0) return;
        // Runs from the event loop in the middle of the run. Visibility is read between close()
        // and Escape, so it shows the effect of close() alone.
        QTimer::singleShot(0, &d, [&d, &visibleAfterClose] {
            d.close();
            visibleAfterClose = d.isVisible();
            QTest::keyClick(&d, Qt::Key_Escape);
        });
    };
    run();
    ASSERT_TRUE(status.finished);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(status.lines.size(), 3) << "the run went on to its end";
    // Just one box for the two actions: close() is ignored without a question, and only Escape
    // asks. The watcher answers No, so all three files are converted.
    ASSERT_EQ(watcher.messages().size(), 1u);
    EXPECT_EQ(watcher.messages()[0].text, "Do you really want to abort the process?");
}

// ---- The dialog on its own: reports handed to it directly ----------------------

class StatusReports : public kavrin::testing::MainDialogTest {};

TEST_F(StatusReports, CodesGetTheirTextsAndOnlyNonZeroCodesCountAsErrors) {
    // Nothing is converted here, so an empty destination is enough.
    WKVDlgStatus d(dialog(), RunDestination{});
    const struct {
        uint16_t code;
        // Names come as twelve characters filled up with blanks and are cut at the first blank:
        // "A.MSG" with seven blanks gives a.msg, and "MY FILE.MSG " gives only my.
        const char *name12;
        const char *line;
    } reports[] = {
        {0, "ABCDEFGH.MSG", "abcdefgh.msg|Ok..."},
        {ResultFileNotFound, "A.MSG       ", "a.msg|Error: File not found..."},
        {ResultInvalidFormat, "B.THD       ", "b.thd|Error: Invalid file format..."},
        {ResultCannotOpen, "C.PLX       ", "c.plx|Error opening file..."},
        {ResultHeaderUnreadable, "D.NWS       ", "d.nws|Error reading message header..."},
        {ResultTextUnreadable, "E.ART       ", "e.art|Error reading message body..."},
        {7, "MY FILE.MSG ", "my|Invalid code... Resource file corrupted???"},
    };
    QStringList expected;
    for (const auto &r : reports) {
        EXPECT_TRUE(d.report(r.code, r.name12));
        expected << r.line;
    }
    // Such a report adds no line and no count: the checks below still find seven of each.
    EXPECT_TRUE(d.report(0, nullptr)) << "a report without a name goes on";
    QStringList lines;
    for (int row = 0; row < d.results().rowCount(); ++row) lines << d.results().index(row, 0).data().toString();
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(d.controls().get<QLabel>(ctl::Status::Processed)->text(), "7");
    // Six of the seven codes are not zero. Code 7 has no text of its own but counts as an error
    // like the others.
    EXPECT_EQ(d.controls().get<QLabel>(ctl::Status::Errors)->text(), "6");
    EXPECT_EQ(dialog().counters().processed, 7);
}

TEST_F(StatusReports, ResultStringsWithoutTheirBarAreFound) {
    EXPECT_TRUE(resultStringsWellFormed(&loadString));
    // Changes a single string and passes the rest through, so a false result can only come from
    // that one. It has a blank where the bar should be.
    const auto damaged = [](int id) -> std::optional<std::string_view> {
        if (id == 2004) return "103 Error opening file...";
        return loadString(id);
    };
    EXPECT_FALSE(resultStringsWellFormed(damaged));
    // A string that is absent altogether must be reported just like a malformed one.
    const auto missing = [](int id) -> std::optional<std::string_view> {
        if (id == 2006) return std::nullopt;
        return loadString(id);
    };
    EXPECT_FALSE(resultStringsWellFormed(missing));
}

TEST_F(StatusReports, DialogFollowsItsTemplateAndShowsTheTotal) {
    // Set before the dialog is built, because no report follows that could bring the total up to
    // date.
    dialog().counters().total = 42;
    WKVDlgStatus d(dialog(), RunDestination{});
    EXPECT_EQ(d.windowTitle(), "Kavrin for Windows 1.20 - Process running...");
    // The template's size is in dialog units, which depend on the font, so the pixel size is
    // worked out from the dialog's own font.
    EXPECT_EQ(d.size(), qtkit::DialogUnits(d.font()).toPixels(240, 189));
    EXPECT_FALSE(d.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(d.controls().get<QLabel>(ctl::Status::Total)->text(), "42");
    EXPECT_EQ(d.controls().get<QLabel>(ctl::Status::Processed)->text(), "");
    // The dialog is never shown, so isVisible() would be false for both buttons. isVisibleTo()
    // tells which would appear if it were.
    EXPECT_TRUE(d.controls().find(ctl::Button::Cancel)->isVisibleTo(&d));
    EXPECT_FALSE(d.controls().find(ctl::Button::Ok)->isVisibleTo(&d));
}

}  // namespace
}  // namespace wkavrin

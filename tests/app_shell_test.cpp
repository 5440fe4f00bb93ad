// The application shell in process, offscreen: start-up and the two ways to
// end the program, the settings file they read and write, the main window,
// the main dialog's template and defaults, About, help and the hint line.
#include <gtest/gtest.h>

#include <kavrinw.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTextBrowser>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/appli.h"
#include "app/core/string_table.h"
#include "app/dlg_about.h"
#include "app/dlg_main.h"
#include "app/frame_window.h"
#include "app/resources/templates.h"
#include "app_message_watcher.h"
#include "app_qt_support.h"
#include "app_test_support.h"
#include "qtkit/controls.h"
#include "qtkit/help_window.h"

namespace wkavrin {
namespace {

using kavrin::testing::fileExists;
using kavrin::testing::readFileBytes;
using kavrin::testing::writeFileBytes;
// Inside wkavrin, these names win over the library's flag names.
using ctl::Main;

const std::string kDefaultFile(kavrin::testing::kDefaultSettingsFile);

// Changes the first match only. When the pattern is absent it records a failure and returns the
// text unchanged, so a test whose pattern no longer fits the settings text does not pass
// unnoticed.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A file from a good run with every kind of value off its default.
const std::string kCustomFile =
    "[Version]=1,20\r\n"
    "[Destination Path]=/data/Out,all.txt,asc,1,2,0\r\n"
    "[Parameters]=5,72,2,0,1,0,1,0,0,1,0,0,1,1,0,4\r\n"
    "[Viewer Parameters]=100,0,1,0,0,0,1,0,1,0,4\r\n"
    "[CompuServe File Cabinet]=0,/cim/cabinet\r\n"
    "[Windows Positions]=200,150,10,20,30,40,50,60,70,80,90,100,5,6,400,300\r\n"
    "[Sort]=1,6,1\r\n"
    "[Viewer Font]=DejaVu Sans Mono,-16,120,700,1\r\n"
    "[Source Files]=\r\n"
    "/cim/mail/*.plx\r\n"
    "/cim/forum/topic.thd\r\n";

// Tests call start() themselves, because a settings file has to be in place before the application
// reads it.
class Shell : public ::testing::Test {
protected:
    // The application is destroyed here rather than with the members, so that the events it leaves
    // behind are handled while the scratch directory still exists.
    void TearDown() override {
        appli.reset();
        QApplication::processEvents();
    }

    void start() {
        appli = std::make_unique<wkavrin::WKVAppli>();
        // Connected before start(), so that an end brought about during start-up is noticed too.
        QObject::connect(appli.get(), &wkavrin::WKVAppli::finished, [this] { finished = true; });
        appli->start();
    }
    // Handles events while it waits and returns as soon as the flag is set; false means that 5000
    // ms went by without the finished signal.
    bool waitUntilFinished() { return QTest::qWaitFor([this] { return finished; }, 5000); }

    wkavrin::WKVDlgMain &dialog() { return *appli->mainDialog(); }
    wkavrin::WKVFrameWindow &frame() { return *appli->frameWindow(); }
    QAbstractButton *button(qtkit::ControlId id) { return dialog().controls().get<QAbstractButton>(id); }
    void click(qtkit::ControlId id) { QTest::mouseClick(button(id), Qt::LeftButton); }

    // The comparison is on raw bytes, so line ends and characters that are not UTF-8 count as
    // well.
    std::string settings() const { return readFileBytes(dir.file("wkavrin.ini")); }
    void writeSettings(const std::string &bytes) const { writeFileBytes(dir.file("wkavrin.ini"), bytes); }

    // Declaration order matters: the current directory is initialised from dir and must be
    // destroyed before it.
    kavrin::testing::ScratchDirectory dir;
    kavrin::testing::CurrentDirectory current{dir.path()};
    std::unique_ptr<wkavrin::WKVAppli> appli;
    bool finished = false;
};

TEST_F(Shell, FirstStartWithoutSettingsFileWritesTheDefaultsAndFramePositionAtExit) {
    start();
    ASSERT_TRUE(frame().isVisible());
    EXPECT_EQ(dialog().startupDirectory(), std::filesystem::current_path().string());
    frame().move(123, 45);
    writeFileBytes(dir.file("viewer.tmp"), "left over");

    click(Main::Exit);
    ASSERT_TRUE(waitUntilFinished());
    // Of the whole default file just two numbers differ: -32768,0 has become 123,45, the place the
    // frame was moved to. Exit therefore takes the position from the frame at the end.
    EXPECT_EQ(settings(), replaced(kDefaultFile, "[Windows Positions]=-32768,0,", "[Windows Positions]=123,45,"));
    EXPECT_FALSE(fileExists(dir.file("viewer.tmp"))) << "Exit removes the viewer's temporary file";
    EXPECT_EQ(kavrin::testing::directoryNames(dir.path()), std::vector<std::string>{"wkavrin.ini"});
}

TEST_F(Shell, CloseThroughTheFrameWritesThePositionReadAtStartUp) {
    writeSettings(kCustomFile);
    start();
    ASSERT_TRUE(frame().isVisible());
    EXPECT_EQ(frame().pos(), QPoint(200, 150)) << "the recorded position is applied";
    frame().move(10, 10);
    writeFileBytes(dir.file("viewer.tmp"), "kept");

    frame().close();
    ASSERT_TRUE(waitUntilFinished());
    // The frame stood at 10,10 when it was closed, yet the file still says 200,150: closing this
    // way does not pick up the new position. Other tests rely on this when they close the frame
    // and expect the file back byte for byte.
    EXPECT_EQ(settings(), kCustomFile);
    EXPECT_TRUE(fileExists(dir.file("viewer.tmp"))) << "only Exit removes the viewer's temporary file";
}

TEST_F(Shell, RecordedPositionOutsideTheScreenIsAppliedUnchanged) {
    writeSettings(replaced(kCustomFile, "[Windows Positions]=200,150,", "[Windows Positions]=-3000,20000,"));
    start();
    // Neither coordinate is clamped to the screen, so -3000,20000 comes back exactly as written.
    EXPECT_EQ(frame().pos(), QPoint(-3000, 20000));
}

TEST_F(Shell, CustomFileSetsTheControlsAndMembers) {
    writeSettings(kCustomFile);
    start();
    wkavrin::WKVDlgMain &d = dialog();
    // The line "/data/Out,all.txt,asc,1,2,0" is followed here field by field: three texts, then 1
    // for a single file, 2 for another extension and 0 for no appending. The default line ends in
    // 2,1,1 and gives the opposite three choices.
    EXPECT_EQ(d.text(Main::DestinationPath), "/data/Out");
    EXPECT_EQ(d.text(Main::SingleFileName), "all.txt");
    EXPECT_EQ(d.text(Main::Extension), "asc");
    EXPECT_TRUE(d.isChecked(Main::IntoSingleFile));
    EXPECT_FALSE(d.isChecked(Main::IntoMultipleFiles));
    EXPECT_TRUE(d.isChecked(Main::OtherExtension));
    // Into a single file: the multiple-file choices are disabled, Append is not.
    EXPECT_FALSE(button(Main::SameNames)->isEnabled());
    EXPECT_FALSE(button(Main::OtherExtension)->isEnabled());
    EXPECT_FALSE(d.control<QLineEdit>(Main::Extension)->isEnabled());
    EXPECT_TRUE(button(Main::Append)->isEnabled());
    EXPECT_FALSE(d.isChecked(Main::Append));
    EXPECT_TRUE(d.isChecked(Main::Oem));
    EXPECT_TRUE(d.isChecked(Main::FormfeedSeparated));
    EXPECT_FALSE(d.isChecked(Main::LineSeparated));
    EXPECT_TRUE(d.isChecked(Main::MaximumHeader));
    EXPECT_TRUE(d.isChecked(Main::MessageMap));
    EXPECT_FALSE(d.isChecked(Main::MessageText));
    EXPECT_TRUE(d.isChecked(Main::LineWrap));
    EXPECT_TRUE(d.control<QLineEdit>(Main::LeftMargin)->isEnabled());
    EXPECT_FALSE(d.isChecked(Main::ExpandTabs));
    EXPECT_FALSE(d.control<QLineEdit>(Main::TabSize)->isEnabled()) << "TAB size only with Expand TABs";
    // A greyed edit keeps its value: the 4 that ends the [Parameters] line is shown although
    // Expand TABs is off.
    EXPECT_EQ(d.text(Main::TabSize), "4");
    EXPECT_TRUE(d.isChecked(Main::ClassicSelector));
    EXPECT_EQ(d.cabinetDirectory(), "/cim/cabinet");
    EXPECT_EQ(d.viewerParameters().lineLength, 100);
    EXPECT_EQ(d.sortSettings().inspectorKey, 6);
    // These are the last four numbers of the [Windows Positions] line; the first two, 200,150,
    // belong to the frame.
    EXPECT_EQ(d.fileViewerPosition(), (wkavrin::WindowPosition{5, 6, 400, 300}));
    EXPECT_EQ(d.viewerFont().family(), "DejaVu Sans Mono");
    // The font line holds the height as -16, and its magnitude becomes the pixel size; 700 gives
    // bold and the final 1 italic.
    EXPECT_EQ(d.viewerFont().pixelSize(), 16);
    EXPECT_EQ(d.viewerFont().weight(), QFont::Bold);
    EXPECT_TRUE(d.viewerFont().italic());
    EXPECT_EQ(d.fontSelection().pointSize, 100);
    EXPECT_EQ(d.fontSelection().logicalFont.quality, 2);

    // An ASSERT, because the lines below index both entries and would reach past the end of a
    // shorter list.
    ASSERT_EQ(d.sources().size(), 2u);
    QListView *list = d.sourceList();
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "*.plx") << "the list shows name parts only";
    EXPECT_EQ(list->model()->index(1, 0).data().toString(), "topic.thd");
    EXPECT_EQ(d.sources().at(1).spec, "/cim/forum/topic.thd");
}

// Rejected files: the defaults apply to everything they cover; the
// destination, file name, extension and cabinet directory keep what was
// read before the failure; the file is replaced at the end.
struct RejectedCase {
    // Also becomes the test's name suffix, so it may hold only letters, digits and underscores.
    const char *defect;
    std::string file;
    // The complete file expected after closing: the defaults plus whichever texts had been read
    // before the failure.
    std::string writtenAtClose;
    // Expected in the edit right after start-up; empty when the file is rejected before its
    // destination line.
    const char *destination;
};

// Shell already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RejectedFile : public Shell, public ::testing::WithParamInterface<RejectedCase> {};

TEST_P(RejectedFile, IsReplacedWithTheDefaultsAtExit) {
    const RejectedCase &c = GetParam();
    writeSettings(c.file);
    start();
    wkavrin::WKVDlgMain &d = dialog();
    // kCustomFile chooses otherwise for the output target, the names, appending, the separator,
    // the header and the selector. The checks below therefore tell defaults that were applied from
    // values left over from a partly read file.
    EXPECT_EQ(d.text(Main::DestinationPath), c.destination);
    EXPECT_TRUE(d.isChecked(Main::IntoMultipleFiles));
    EXPECT_TRUE(d.isChecked(Main::SameNames));
    EXPECT_TRUE(d.isChecked(Main::Append));
    // Append is checked but greyed, because the defaults write into multiple files under the same
    // names; with a single file, as in kCustomFile, the button is enabled.
    EXPECT_FALSE(button(Main::Append)->isEnabled());
    EXPECT_TRUE(button(Main::OtherExtension)->isEnabled());
    EXPECT_TRUE(d.isChecked(Main::LineSeparated));
    EXPECT_TRUE(d.isChecked(Main::StandardHeader));
    EXPECT_TRUE(button(Main::StandardHeader)->isEnabled());
    EXPECT_TRUE(d.isChecked(Main::LineWrap));
    EXPECT_TRUE(d.control<QLineEdit>(Main::LineLength)->isEnabled());
    EXPECT_TRUE(d.control<QLineEdit>(Main::TabSize)->isEnabled());
    EXPECT_TRUE(d.isChecked(Main::CabinetSelector));
    EXPECT_EQ(d.text(Main::LeftMargin), "0");
    EXPECT_EQ(d.mainWindowPosition().left, wkavrin::kNoPosition);
    EXPECT_EQ(d.sources().size(), 0u) << "a rejected file gives no source entries";

    frame().close();
    ASSERT_TRUE(waitUntilFinished());
    EXPECT_EQ(settings(), c.writtenAtClose);
}

// Each case fails further down the file, so more of it survives. A wrong version stops at the
// first line and nothing is kept. A left margin of 25 fails after the destination line:
// "/data/Out,all.txt,asc" stays while 1,2,0 turns into the default 2,1,1, and the later "/cab"
// never reaches the result. A font weight of 901 fails after the cabinet line, so "/cim/cabinet"
// stays too, but its selector goes from 0 to the default 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedFile,
    ::testing::Values(
        RejectedCase{"other_version", replaced(kCustomFile, "[Version]=1,20", "[Version]=1,21"), kDefaultFile, ""},
        // Database export read as 1 clears the header boxes at once; the
        // defaults must bring them back.
        RejectedCase{"left_margin_25_after_destination",
                     replaced(replaced(kCustomFile, "[Parameters]=5,", "[Parameters]=25,"), "/cim/cabinet", "/cab"),
                     replaced(kDefaultFile, "[Destination Path]=,,,2,1,1", "[Destination Path]=/data/Out,all.txt,asc,2,1,1"),
                     "/data/Out"},
        RejectedCase{"font_after_database_export_and_cabinet",
                     replaced(replaced(kCustomFile, "0,1,0,0,1,1,0,4", "0,0,1,0,1,1,0,4"), ",700,1", ",901,1"),
                     replaced(replaced(kDefaultFile, "[Destination Path]=,,,2,1,1",
                                       "[Destination Path]=/data/Out,all.txt,asc,2,1,1"),
                              "[CompuServe File Cabinet]=1,", "[CompuServe File Cabinet]=1,/cim/cabinet"),
                     "/data/Out"}),
    [](const ::testing::TestParamInfo<RejectedCase> &param) { return std::string(param.param.defect); });

// The destination, file name and extension texts go back to the file as they
// came from it when the user did not change them.
struct EditTextsCase {
    const char *defect;
    std::string destinationLine;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// bytes of the struct.
void PrintTo(const EditTextsCase &c, std::ostream *os) { *os << c.defect; }

class LoadedEditTexts : public Shell, public ::testing::WithParamInterface<EditTextsCase> {};

TEST_P(LoadedEditTexts, AreWrittenBackAsTheyWere) {
    const std::string file =
        replaced(kCustomFile, "[Destination Path]=/data/Out,all.txt,asc,1,2,0", GetParam().destinationLine);
    writeSettings(file);
    start();
    frame().close();
    ASSERT_TRUE(waitUntilFinished());
    // Input and expected output are the same string, so the whole file must survive the round
    // trip, not just the destination line. Closing through the frame matters here, since Exit
    // would store the frame's current position.
    EXPECT_EQ(settings(), file);
}

// A lone \xe9 is not valid UTF-8, and an ordinary decoding would turn it into a replacement
// character and lose the byte. When adding cases, mind that a hex escape swallows every hex digit
// after it: \xe9 may be followed by a comma, a dot, x or t, but not directly by a to f or a digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadedEditTexts,
    ::testing::Values(EditTextsCase{"upper_case_single_file", "[Destination Path]=/Data/OUT,ALL.TXT,Asc,1,2,0"},
                      EditTextsCase{"upper_case_multiple_files", "[Destination Path]=/data/Out,All.Txt,TXT,2,2,1"},
                      // Latin-1 names are legal names here; they are not UTF-8.
                      EditTextsCase{"latin1_bytes", "[Destination Path]=/data/caf\xe9,n\xe9.txt,\xe9x,1,2,0"},
                      EditTextsCase{"utf8_and_latin1_mixed",
                                    "[Destination Path]=/data/caf\xc3\xa9/n\xe9,\xc3\xa9t\xe9.txt,t\xe9,2,2,1"}),
    [](const auto &param) { return std::string(param.param.defect); });

TEST_F(Shell, TextTypedAroundAKeptByteIsSavedWithTheByte) {
    writeSettings(replaced(kCustomFile, "/data/Out,", "/data/n\xe9,"));
    start();
    QLineEdit *destination = dialog().control<QLineEdit>(Main::DestinationPath);
    destination->setFocus();
    // Puts the cursor after the text with nothing selected, so the typed characters are appended
    // instead of replacing the path.
    destination->end(false);
    QTest::keyClicks(destination, "/Sub");
    frame().close();
    ASSERT_TRUE(waitUntilFinished());
    // The edit's text mixes a kept byte with typed characters: n, the byte e9 and "/Sub" must come
    // out in that order, with e9 still a single byte.
    EXPECT_EQ(settings(), replaced(kCustomFile, "/data/Out,", "/data/n\xe9/Sub,"));
}

TEST_F(Shell, SettingsFileThatIsALinkIsWrittenThroughIt) {
    std::filesystem::create_directory(dir.file("conf"));
    writeFileBytes(dir.file("conf/real.ini"), replaced(kCustomFile, "[Version]=1,20", "[Version]=1,21"));
    std::filesystem::create_symlink("conf/real.ini", dir.file("wkavrin.ini"));
    start();
    frame().close();
    ASSERT_TRUE(waitUntilFinished());
    // Renaming a new file over wkavrin.ini would replace the link with a regular file and leave
    // conf/real.ini as it was, so both the link and its target are checked.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("wkavrin.ini")));
    EXPECT_EQ(readFileBytes(dir.file("conf/real.ini")), kDefaultFile) << "the rejected file is replaced";
    EXPECT_EQ(kavrin::testing::directoryNames(dir.file("conf")), std::vector<std::string>{"real.ini"});
}

TEST_F(Shell, SettingsThatCannotBeSavedAreNamedWithTheReason) {
    // A settings file that cannot be read is not replaced, and saying so is
    // all the program can do.
    std::filesystem::create_directory(dir.file("wkavrin.ini"));
    // Set up before start(), so that the emptiness check below covers start-up: the unreadable
    // file is reported when saving fails, not when it is read.
    kavrin::testing::MessageBoxWatcher watcher;
    start();
    EXPECT_TRUE(watcher.messages().empty());
    frame().close();
    ASSERT_TRUE(waitUntilFinished());
    ASSERT_EQ(watcher.messages().size(), 1u);
    EXPECT_EQ(watcher.messages()[0].caption, "WinKavrin 1.20 - Attention !");
    EXPECT_EQ(watcher.messages()[0].text.toStdString(),
              "The settings could not be saved in " + dir.file("wkavrin.ini") + ": Is a directory...");
    EXPECT_EQ(watcher.messages()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(watcher.messages()[0].buttons, QMessageBox::Ok);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("wkavrin.ini")));
    // The directory must still stand under its name, with no temporary file beside it from the
    // failed save.
    EXPECT_EQ(kavrin::testing::directoryNames(dir.path()), std::vector<std::string>{"wkavrin.ini"});
}

TEST_F(Shell, DatabaseExportReadFromTheFileClearsTheHeaderControlsAtOnce) {
    // Standard header and message text are 1 in the file, but the export
    // format read after them clears and greys them.
    writeSettings(replaced(kDefaultFile, "[Parameters]=0,80,1,1,0,0,0,1,1,0,0,0,1,0,1,8",
                           "[Parameters]=0,80,1,1,0,0,0,1,0,0,1,0,0,0,0,8"));
    start();
    wkavrin::WKVDlgMain &d = dialog();
    EXPECT_TRUE(d.isChecked(Main::DatabaseExport));
    // The file already holds 0 for line wrap and Expand TABs, so for those two the greyed state is
    // the telling part; the standard header and message text also have to lose their check marks.
    for (const Main id : {Main::StandardHeader, Main::MessageText, Main::LineWrap, Main::ExpandTabs}) {
        EXPECT_FALSE(d.isChecked(id)) << static_cast<int>(id);
        EXPECT_FALSE(button(id)->isEnabled()) << static_cast<int>(id);
    }
    EXPECT_FALSE(d.control<QLineEdit>(Main::LineLength)->isEnabled());
    frame().close();
    ASSERT_TRUE(waitUntilFinished());
    // Compared with the file that was read, the fourth and eighth values have gone from 1 to 0:
    // the cleared boxes are saved as cleared, not as they were loaded.
    EXPECT_EQ(settings(), replaced(kDefaultFile, "[Parameters]=0,80,1,1,0,0,0,1,1,0,0,0,1,0,1,8",
                                   "[Parameters]=0,80,1,0,0,0,0,0,0,0,1,0,0,0,0,8"));
}

TEST_F(Shell, FailedLibraryInitialisationSaysSoEndsAndStillWritesTheSettings) {
    // The library is taken already, so the program's own initialisation fails.
    ASSERT_EQ(KAVRININIT(), KAVRIN_OK);
    kavrin::testing::MessageBoxWatcher watcher;
    writeSettings(kCustomFile);
    start();
    // start() returns normally in this case; the failure shows in the frame staying hidden and in
    // the finished signal.
    EXPECT_FALSE(frame().isVisible());
    ASSERT_TRUE(waitUntilFinished());
    ASSERT_EQ(watcher.messages().size(), 1u);
    EXPECT_EQ(watcher.messages()[0].caption, "WinKavrin 1.20 - Attention !");
    EXPECT_EQ(watcher.messages()[0].text, "Not enough memory...");
    EXPECT_EQ(watcher.messages()[0].icon, QMessageBox::Critical);
    // Written with the values read, and not left in the library's hands.
    EXPECT_EQ(settings(), kCustomFile);
    // The KAVRININIT() at the top has no matching exit call in the test, because the program's
    // shutdown has already released the library. This call proves it: with nothing left to
    // release, it reports that the library is not initialised.
    EXPECT_EQ(KAVRINEXIT(), KAVRIN_NOT_INITIALISED) << "the dialog released the library when it went";
}

TEST_F(Shell, MainWindowHasTheCaptionNoMaximizeBoxAndTheDialogsSize) {
    start();
    EXPECT_EQ(frame().windowTitle(), "Kavrin for Windows 1.20");
    EXPECT_FALSE(frame().windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(frame().windowFlags() & Qt::WindowMinimizeButtonHint);
    // Equal minimum and maximum sizes fix the window's size, so the user cannot drag its edges.
    EXPECT_EQ(frame().minimumSize(), frame().maximumSize()) << "no sizing border";
    EXPECT_EQ(frame().size(), dialog().size());
    EXPECT_FALSE(frame().windowIcon().isNull());
    // The template's 350 by 278 are dialog units, which scale with the font; the expected pixels
    // are therefore computed from the dialog's own font and not written down as constants.
    EXPECT_EQ(dialog().size(), qtkit::DialogUnits(dialog().font()).toPixels(350, 278));
}

TEST_F(Shell, MainDialogHasEveryControlOfItsTemplate) {
    start();
    for (const qtkit::ControlTemplate &c : wkavrin::DLG_MAIN.controls) {
        // Controls without an id cannot be told apart by a lookup, so they are left out.
        if (c.id == qtkit::kNoId) continue;
        // EXPECT rather than ASSERT, so one run lists all the missing controls by id.
        EXPECT_NE(dialog().controls().find(c.id), nullptr) << c.id.value();
    }
    EXPECT_EQ(button(Main::IntoSingleFile)->text(), "Into a single &file:");
    EXPECT_EQ(button(Main::Run)->text(), "&Run");
    EXPECT_EQ(button(Main::Exit)->text(), "&Exit");
    EXPECT_EQ(qtkit::textLimit(dialog().control<QLineEdit>(Main::DestinationPath)), 4095);
    EXPECT_EQ(qtkit::textLimit(dialog().control<QLineEdit>(Main::SingleFileName)), 12);
    EXPECT_EQ(qtkit::textLimit(dialog().control<QLineEdit>(Main::Extension)), 3);
    EXPECT_EQ(qtkit::textLimit(dialog().control<QLineEdit>(Main::TabSize)), 2);
    // The case of a name is part of it: none of the three edits changes it.
    for (const auto &[id, typed] : {std::pair{Main::DestinationPath, "/home/Ann"}, std::pair{Main::SingleFileName, "ALL.Txt"},
                                    std::pair{Main::Extension, "TXT"}}) {
        QLineEdit *edit = dialog().control<QLineEdit>(id);
        edit->setFocus();
        QTest::keyClicks(edit, typed);
        // Comparing with the typed text alone works because there is no settings file and the
        // edits start out empty. The samples also fit the limits checked above; "TXT" fills the
        // three characters of the extension exactly.
        EXPECT_EQ(edit->text(), typed);
    }
}

TEST_F(Shell, AboutDialogCreditsTheRolesAndClosesOnOk) {
    start();
    QStringList texts;
    QString caption;
    // Registered before the click on About, because the dialog has to be answered while that click
    // is still being handled. The locals captured by reference are filled in by then, and the
    // checks after the click can use them.
    kavrin::testing::onNextModal([&](QWidget *modal) {
        caption = modal->windowTitle();
        for (const QLabel *label : modal->findChildren<QLabel *>()) texts << label->text();
        // Caption and texts are taken from whatever modal window appears, but OK is pressed only
        // on the About dialog; a wrong window still leaves its caption for the check below.
        if (auto *about = qobject_cast<wkavrin::WKVDlgAbout *>(modal)) {
            QTest::mouseClick(about->controls().get<QAbstractButton>(ctl::Button::Ok), Qt::LeftButton);
        }
    });
    click(Main::About);
    EXPECT_EQ(caption, "About Kavrin for Windows 1.20");
    EXPECT_TRUE(texts.contains("Conversion program (DLL)..."));
    EXPECT_TRUE(texts.contains("Windows interface..."));
    // Two labels carry this same text, one for each of the two roles checked above.
    EXPECT_EQ(texts.count("The Kavrin developers"), 2);
    EXPECT_TRUE(texts.contains("into most database managers, such as Access® or Paradox®..."));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "OK closed it";
}

TEST_F(Shell, HelpOpensTheContentsAndQuitsWithTheProgram) {
    // The document goes into the start-up directory under the name the program looks for; without
    // it, the help window shows an error text instead of the contents.
    std::filesystem::copy_file(KAVRIN_HELP_DOCUMENT, dir.file("wkavrin.hlp"));
    start();
    click(ctl::Button::Help);
    qtkit::HelpWindow *window = appli->help().window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(appli->helpUsed());
    EXPECT_TRUE(window->browser()->toPlainText().contains("Source files"));
    // Every dialog's context is in the document.
    for (const int context : {3, 4, 7, 8}) {
        EXPECT_TRUE(window->browser()->document()->toHtml().contains(QStringLiteral("context-%1").arg(context)))
            << context;
    }
    // The raw pointer would dangle once the window is destroyed. QPointer turns null at that
    // moment, which is what the last check needs.
    QPointer<qtkit::HelpWindow> watched(window);
    click(Main::Exit);
    ASSERT_TRUE(waitUntilFinished());
    EXPECT_TRUE(watched.isNull()) << "the help window closes with the program";
}

TEST_F(Shell, MissingHelpFileGetsAClearMessageAndLeavesHelpUnused) {
    start();
    // This comes first on purpose: it sets the flag to true, so the false after the click on Help
    // can only come from the main dialog and not from a flag that was never set.
    appli->helpContext(4);
    EXPECT_TRUE(appli->helpUsed()) << "the other dialogs set the flag whatever the result";
    click(ctl::Button::Help);
    EXPECT_FALSE(appli->helpUsed()) << "the main dialog keeps the help result";
    const QString shown = appli->help().window()->browser()->toPlainText();
    EXPECT_TRUE(shown.contains("cannot be found")) << shown.toStdString();
    // The message must give the full path in the start-up directory, so the user can see where the
    // file was expected.
    EXPECT_TRUE(shown.contains(QString::fromStdString(dir.file("wkavrin.hlp"))));
}

TEST_F(Shell, HintLineFollowsTheMouse) {
    start();
    QLabel *line = dialog().control<QLabel>(ctl::Main::HintLine);
    QTest::mouseMove(button(Main::AddSources), QPoint(3, 3));
    // The hint arrives through events, so the test polls for up to 1000 ms instead of comparing at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return line->text() == "Call the file selector to add new source files..."; }, 1000))
        << line->text().toStdString();
    QTest::mouseMove(button(Main::ExpandTabs), QPoint(3, 3));
    // An empty line proves something only because the previous step left a hint in it: the old
    // text has to be cleared, not merely never set.
    EXPECT_TRUE(QTest::qWaitFor([&] { return line->text().isEmpty(); }, 1000)) << "Expand TABs has no hint";
    // A list view receives its mouse events on the viewport, the child widget that covers its
    // contents, so the move is aimed there and not at the view.
    QTest::mouseMove(dialog().sourceList()->viewport(), QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return line->text() == "The list of source files to convert..."; }, 1000));
}

}  // namespace
}  // namespace wkavrin

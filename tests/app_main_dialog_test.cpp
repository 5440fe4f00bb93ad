// The main dialog's behaviour, driven by control id offscreen: the enabling
// rules, the focus moves, the source list commands, the run options and the
// checks before a run with their messages.
#include <gtest/gtest.h>

#include <kavrinw.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolTip>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/resources/templates.h"
#include "app_message_watcher.h"
#include "app_qt_support.h"
#include "app_run_support.h"

namespace wkavrin {
namespace {

using kavrin::testing::MessageBoxWatcher;
using kavrin::testing::StatusWatch;
using kavrin::testing::writeForumMessage;
// Inside wkavrin, these names win over the library's flag names.
using ctl::Main;

// Adds state queries to the shared dialog fixture. They look controls up by id and use the result
// without a null check, so an id must belong to a control of the dialog.
class MainDialog : public kavrin::testing::MainDialogTest {
protected:
    bool enabled(qtkit::ControlId id) { return dialog().controls().find(id)->isEnabled(); }
    // The controls an output format governs, with their state as
    // "checked" (c) and "enabled" (e) letters: "ce", "c-", "-e", "--".
    std::string state(Main id) {
        // An edit has no check mark and gets "-" in the first place, so its state is "-e" or "--".
        const bool isEdit = edit(id) != nullptr;
        return std::string(isEdit ? "-" : (dialog().isChecked(id) ? "c" : "-")) + (enabled(id) ? "e" : "-");
    }
};

// ---- Output format rules ------------------------------------------------------

struct FormatCase {
    // Also becomes the test's name, so it must be unique in its table and use only letters, digits
    // and underscores.
    const char *defect;
    std::vector<Main> clicks;  // from the defaults
    // States of 5025, 5032, 5009, 5007, 5010, 6009, 5020, 5003, 5004, 5030, 5031.
    std::vector<std::string> states;
};

// The order ties each control to its place in the states lists: the 7th is LineWrap with its two
// edits at 8 and 9, the 10th ExpandTabs with its edit at 11. Moving an entry here means moving it
// in each case.
constexpr Main kGoverned[] = {Main::StandardHeader, Main::MinimumHeader, Main::MaximumHeader, Main::MessageText, Main::MessageMap, Main::StripEmptyLines,
                             Main::LineWrap,       Main::LeftMargin,    Main::LineLength,    Main::ExpandTabs,  Main::TabSize};

class FormatRules : public MainDialog, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatRules, SetTheGovernedControls) {
    // Clicks go through the dialog's own rules, one after the other, so a case can show what an
    // earlier format leaves behind for the next one.
    for (const Main id : GetParam().clicks) click(id);
    std::vector<std::string> states;
    for (const Main id : kGoverned) states.push_back(state(id));
    // Compared as a whole list, so a failure shows the states of all eleven controls together.
    EXPECT_EQ(states, GetParam().states);
}

// An edit is usable only while its check box is checked. After DatabaseExport and then
// LineSeparated, LineWrap and ExpandTabs are enabled but unchecked ("-e"), so margin, length and
// tab size stay "--". The first database case checks StripEmptyLines beforehand to show that an
// existing mark is cleared and not just greyed.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatRules,
    ::testing::Values(
        FormatCase{"defaults_all_usable", {}, {"ce", "-e", "-e", "ce", "-e", "-e", "ce", "-e", "-e", "ce", "-e"}},
        FormatCase{"database_export_clears_and_greys_everything",
                   {Main::StripEmptyLines, Main::DatabaseExport},
                   {"--", "--", "--", "--", "--", "--", "--", "--", "--", "--", "--"}},
        FormatCase{"line_separated_after_database_enables_but_leaves_unchecked",
                   {Main::DatabaseExport, Main::LineSeparated},
                   {"-e", "-e", "-e", "-e", "-e", "-e", "-e", "--", "--", "-e", "--"}},
        FormatCase{"tapcis_keeps_wrap_strip_and_tab_usable",
                   {Main::StripEmptyLines, Main::TapcisFormat},
                   {"--", "--", "--", "--", "--", "ce", "ce", "-e", "-e", "ce", "-e"}},
        FormatCase{"tapcis_after_database_greys_margin_and_tab_size_while_unchecked",
                   {Main::DatabaseExport, Main::TapcisFormat},
                   {"--", "--", "--", "--", "--", "-e", "-e", "--", "--", "-e", "--"}},
        FormatCase{"formfeed_after_tapcis_enables_the_header_boxes",
                   {Main::TapcisFormat, Main::FormfeedSeparated},
                   {"-e", "-e", "-e", "-e", "-e", "-e", "ce", "-e", "-e", "ce", "-e"}},
        FormatCase{"wrap_and_tab_off_grey_their_edits",
                   {Main::LineWrap, Main::ExpandTabs},
                   {"ce", "-e", "-e", "ce", "-e", "-e", "-e", "--", "--", "-e", "--"}},
        FormatCase{"wrap_and_tab_on_again_enable_their_edits",
                   {Main::LineWrap, Main::ExpandTabs, Main::LineWrap, Main::ExpandTabs},
                   {"ce", "-e", "-e", "ce", "-e", "-e", "ce", "-e", "-e", "ce", "-e"}}),
    [](const auto &param) { return std::string(param.param.defect); });

// ---- Header and text/map rules ----------------------------------------------------

struct CheckRuleCase {
    const char *defect;
    std::vector<Main> clicks;
    // The complete set: one of the five that is checked but not listed fails the case as much as a
    // listed one that is not checked.
    std::set<Main> checked;  // among 5025, 5032, 5009, 5007, 5010
};

class CheckRules : public MainDialog, public ::testing::WithParamInterface<CheckRuleCase> {};

TEST_P(CheckRules, LeaveOnlyTheseChecked) {
    // The same id twice checks and then unchecks a control, or the reverse if it was checked by
    // default.
    for (const Main id : GetParam().clicks) click(id);
    std::set<Main> checked;
    for (const Main id : {Main::StandardHeader, Main::MinimumHeader, Main::MaximumHeader, Main::MessageText, Main::MessageMap}) {
        if (dialog().isChecked(id)) checked.insert(id);
    }
    EXPECT_EQ(checked, GetParam().checked);
}

// The defaults are StandardHeader and MessageText. In the case with MinimumHeader clicked twice,
// the first click takes the mark from StandardHeader and the second removes it, so no header is
// left and only MessageText remains. Headers exclude each other, and so do text and map, but
// either group may be empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckRules,
    ::testing::Values(
        CheckRuleCase{"minimum_unchecks_standard", {Main::MinimumHeader}, {Main::MinimumHeader, Main::MessageText}},
        CheckRuleCase{"maximum_unchecks_standard", {Main::MaximumHeader}, {Main::MaximumHeader, Main::MessageText}},
        CheckRuleCase{"standard_unchecks_maximum", {Main::MaximumHeader, Main::StandardHeader}, {Main::StandardHeader, Main::MessageText}},
        CheckRuleCase{"maximum_unchecks_minimum", {Main::MinimumHeader, Main::MaximumHeader}, {Main::MaximumHeader, Main::MessageText}},
        CheckRuleCase{"unchecking_standard_leaves_no_header", {Main::StandardHeader}, {Main::MessageText}},
        CheckRuleCase{"unchecking_minimum_checks_nothing_back", {Main::MinimumHeader, Main::MinimumHeader}, {Main::MessageText}},
        CheckRuleCase{"map_unchecks_text", {Main::MessageMap}, {Main::StandardHeader, Main::MessageMap}},
        CheckRuleCase{"text_unchecks_map", {Main::MessageMap, Main::MessageText}, {Main::StandardHeader, Main::MessageText}},
        CheckRuleCase{"both_text_and_map_may_be_off", {Main::MessageText}, {Main::StandardHeader}}),
    [](const auto &param) { return std::string(param.param.defect); });

// ---- Single and multiple files ------------------------------------------------------

TEST_F(MainDialog, SingleFileRulesMoveTheFocusToTheFileNameAndMultipleFilesUndoThem) {
    // hasFocus() is true only in an active window, so the dialog must be activated before the
    // focus is checked.
    activate();
    EXPECT_FALSE(enabled(Main::Append)) << "the defaults are into multiple files";
    click(Main::IntoSingleFile);
    EXPECT_TRUE(edit(Main::SingleFileName)->hasFocus());
    EXPECT_TRUE(enabled(Main::Append));
    // The three controls for naming multiple files are greyed, while Append, which belongs to a
    // single file, became usable. The second half of the test checks the reverse.
    EXPECT_FALSE(enabled(Main::SameNames));
    EXPECT_FALSE(enabled(Main::OtherExtension));
    EXPECT_FALSE(enabled(Main::Extension));

    click(Main::IntoMultipleFiles);
    EXPECT_FALSE(enabled(Main::Append));
    EXPECT_TRUE(enabled(Main::SameNames));
    EXPECT_TRUE(enabled(Main::OtherExtension));
    EXPECT_TRUE(enabled(Main::Extension));
    EXPECT_TRUE(dialog().isChecked(Main::IntoMultipleFiles));
    EXPECT_FALSE(dialog().isChecked(Main::IntoSingleFile));
}

TEST_F(MainDialog, ClickIntoTheFileNameSwitchesToASingleFileAndEnablesAppend) {
    activate();
    // A real mouse click on the edit and not a click by control id, because it is the edit's own
    // event that has to switch the choice.
    QTest::mouseClick(edit(Main::SingleFileName), Qt::LeftButton);
    EXPECT_TRUE(dialog().isChecked(Main::IntoSingleFile));
    EXPECT_FALSE(dialog().isChecked(Main::IntoMultipleFiles));
    EXPECT_TRUE(enabled(Main::Append));
    EXPECT_FALSE(enabled(Main::Extension));
    // The case of a name is part of it.
    QTest::keyClicks(edit(Main::SingleFileName), "ALL.TXT");
    EXPECT_EQ(edit(Main::SingleFileName)->text(), "ALL.TXT");
}

TEST_F(MainDialog, OtherExtensionTakesTheFocusAndTheExtensionEditChecksIt) {
    activate();
    click(Main::OtherExtension);
    EXPECT_TRUE(edit(Main::Extension)->hasFocus());

    // Goes back to SameNames, so that the click into the edit has a choice to change.
    click(Main::SameNames);
    EXPECT_FALSE(dialog().isChecked(Main::OtherExtension));
    QTest::mouseClick(edit(Main::Extension), Qt::LeftButton);
    EXPECT_TRUE(dialog().isChecked(Main::OtherExtension));
    EXPECT_FALSE(dialog().isChecked(Main::SameNames));
}

// ---- The source list ------------------------------------------------------------------

// The list shows name parts only; the mouse over an item shows where it reads.
TEST_F(MainDialog, TwoEntriesShownAlikeAreToldApartByTheirTooltips) {
    setSources({"/cim/forum/one/*.*", "/cim/forum/two/*.*"});
    EXPECT_EQ(shownSources(), (QStringList{"*.*", "*.*"}));
    activate();
    QListView *list = dialog().sourceList();
    // The second row comes first, so its tooltip has to be replaced by that of the first row,
    // although both items show the same text.
    for (const int row : {1, 0}) {
        QToolTip::hideText();
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        // Two moves inside the item, 3 pixels apart, so that the last one is a real movement even
        // if the pointer was already near.
        QTest::mouseMove(list->viewport(), at - QPoint(3, 0));
        QTest::mouseMove(list->viewport(), at);
        const QString expected = row == 0 ? "/cim/forum/one/*.*" : "/cim/forum/two/*.*";
        // Qt shows a tooltip after a delay, so the test polls for up to 3 seconds. The text is
        // compared as well, since a tip left from the other row would also be visible.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible() && QToolTip::text() == expected; }, 3000))
            << row << " " << QToolTip::text().toStdString();
    }
    QToolTip::hideText();
}

TEST_F(MainDialog, RemoveSelectedDeletesOnlyThoseWithRedrawingOff) {
    setSources({"/cim/a/*.MSG", "/cim/b/one.thd", "/cim/c/*.PLX", "/cim/d/two.nws"});
    QListView *list = dialog().sourceList();
    // Rows 1 and 3 are not neighbours: once row 1 is gone, the other selected entry has moved to
    // row 2. The entries left over show whether the shift was taken into account.
    list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::Select);
    list->selectionModel()->select(list->model()->index(3, 0), QItemSelectionModel::Select);
    std::vector<bool> redrawDuringRemoval;
    // Samples the redraw state just before rows leave the model. Checking it after the click would
    // say nothing, because redrawing is on again by then.
    QObject::connect(list->model(), &QAbstractItemModel::rowsAboutToBeRemoved,
                     [&] { redrawDuringRemoval.push_back(list->updatesEnabled()); });

    click(Main::RemoveSources);
    EXPECT_EQ(sourceSpecs(), (std::vector<std::string>{"/cim/a/*.MSG", "/cim/c/*.PLX"}));
    EXPECT_EQ(shownSources(), (QStringList{"*.MSG", "*.PLX"})) << "only the name parts are shown";
    // Two entries, because the two separate rows leave in two removals, both with redrawing off.
    EXPECT_EQ(redrawDuringRemoval, (std::vector<bool>{false, false}));
    EXPECT_TRUE(list->updatesEnabled());
}

TEST_F(MainDialog, EmptyTheListAsksFirstAndOnlyYesEmptiesIt) {
    setSources({"/cim/a/*.MSG", "/cim/b/one.thd"});
    // The watcher answers the box while click() is still inside it. The same watcher takes both
    // answers, so its messages add up to two.
    MessageBoxWatcher watcher(QMessageBox::No);
    click(Main::EmptySources);
    EXPECT_EQ(dialog().sources().size(), 2u);
    watcher.setAnswer(QMessageBox::Yes);
    click(Main::EmptySources);
    EXPECT_EQ(dialog().sources().size(), 0u);
    EXPECT_EQ(dialog().sourceList()->model()->rowCount(), 0);

    ASSERT_EQ(watcher.messages().size(), 2u);
    EXPECT_EQ(watcher.messages()[0].caption, "WinKavrin 1.20 - Attention !");
    EXPECT_EQ(watcher.messages()[0].text, "Do you really want to empty the source files list?");
    EXPECT_EQ(watcher.messages()[0].icon, QMessageBox::Question);
    EXPECT_EQ(watcher.messages()[0].buttons, QMessageBox::Yes | QMessageBox::No);
}

TEST_F(MainDialog, SelectorButtonsStayDisabledUntilTheirSelectorsExist) {
    // The application gives the dialog its selectors; without them the
    // buttons are disabled.
    EXPECT_TRUE(enabled(Main::AddSources));
    EXPECT_TRUE(enabled(Main::DestinationSelector));
    // An empty function takes the selector away, and the button is greyed at once.
    dialog().setSourceSelector({});
    dialog().setDestinationSelector({});
    EXPECT_FALSE(enabled(Main::AddSources));
    EXPECT_FALSE(enabled(Main::DestinationSelector));

    std::vector<int16_t> modes;
    // The selector below captures chosen by reference, so the test changes what the next call
    // returns by changing this variable. An empty optional stands for a cancelled selection.
    std::optional<std::vector<std::string>> chosen = std::vector<std::string>{"/cim/x/a.msg", "/cim/x/*.thd"};
    dialog().setSourceSelector([&](int16_t mode) {
        modes.push_back(mode);
        return chosen;
    });
    dialog().setDestinationSelector([] { return std::optional<std::string>("/home/Ann/out"); });
    setSources({"/cim/first.plx"});
    click(Main::AddSources);
    click(Main::ClassicSelector);
    chosen.reset();  // Cancel
    click(Main::AddSources);
    // The first call gets mode 1. The click on ClassicSelector changes it to 0, which the second
    // call receives.
    EXPECT_EQ(modes, (std::vector<int16_t>{1, 0}));
    EXPECT_EQ(dialog().selectorMode(), 0);
    // Chosen entries go after those already listed, in the order returned, and the cancelled
    // second call adds nothing.
    EXPECT_EQ(sourceSpecs(), (std::vector<std::string>{"/cim/first.plx", "/cim/x/a.msg", "/cim/x/*.thd"}));

    activate();
    click(Main::DestinationSelector);
    EXPECT_EQ(edit(Main::DestinationPath)->text(), "/home/Ann/out");
    EXPECT_TRUE(edit(Main::DestinationPath)->hasFocus());
}

// ---- Run options ------------------------------------------------------------------------

// The rules from the controls to the run options are the Qt-free mapping's
// (core_run_options_test); here, that the dialog hands it every control.
TEST_F(MainDialog, RunOptionsReadEveryOutputControl) {
    // setChecked sets the marks without running the rules that a click would, so combinations can
    // be made here that clicking would not leave. The marks are set against the defaults, so a
    // control that is not read shows up as a wrong field.
    for (const Main id : {Main::MinimumHeader, Main::MessageMap, Main::FormfeedSeparated, Main::Oem, Main::StripEmptyLines,
                          Main::Append, Main::IntoSingleFile})
        dialog().setChecked(id, true);
    for (const Main id : {Main::StandardHeader, Main::MaximumHeader, Main::MessageText, Main::Ansi, Main::LineWrap,
                          Main::ExpandTabs})
        dialog().setChecked(id, false);
    dialog().setText(Main::LeftMargin, "3");
    // Not a number, so outputChoice() must give no value for the line length and not 0.
    dialog().setText(Main::LineLength, "x");
    dialog().setText(Main::TabSize, "4");
    const OutputChoice c = dialog().outputChoice();
    EXPECT_TRUE(c.minimumHeader && c.messageMap && c.formfeedSeparated && c.stripEmptyLines && c.append &&
                c.intoSingleFile);
    EXPECT_FALSE(c.standardHeader || c.maximumHeader || c.messageText || c.lineWrap || c.expandTabs ||
                 c.databaseExport || c.tapcisFormat);
    EXPECT_EQ(c.charset, kavrin::Charset::Oem);
    EXPECT_EQ(c.leftMargin, 3);
    EXPECT_EQ(c.lineLength, std::nullopt);
    EXPECT_EQ(c.tabSize, 4);
    // The dialog's own result must equal what the mapping makes of the same choice, so the dialog
    // adds no rules of its own.
    EXPECT_EQ(dialog().runOptions(), runOptions(c));
    // IntoSingleFile and Oem were set too but have no flag in the expected word; neither have the
    // margin and the tab size.
    EXPECT_EQ(kavrin::flagsWord(dialog().runOptions()), MinimumHeader | MessageMap | FormfeedSeparated |
                                                            StripEmptyLines | AppendOutput);

    // Two formats checked (a settings file can say so): the one that wins
    // in the converters is the run's only format.
    dialog().setChecked(Main::TapcisFormat, true);
    dialog().setChecked(Main::Ansi, true);
    // Both formats stay checked in the raw choice; it is runOptions() that settles on one, here
    // TapcisFormat over FormfeedSeparated.
    EXPECT_TRUE(dialog().outputChoice().tapcisFormat && dialog().outputChoice().formfeedSeparated);
    EXPECT_EQ(dialog().runOptions().format, kavrin::Format::TapcisFormat);
    EXPECT_EQ(dialog().outputChoice().charset, kavrin::Charset::Ansi);
}

// ---- Run checks ---------------------------------------------------------------------------

// A valid run state: one forum message, destination out/, into multiple files.
class RunChecks : public MainDialog {
protected:
    // Builds a state that passes the checks, so that a test can change one thing and know what its
    // message comes from. The directories must exist before the dialog is pointed at them.
    void SetUp() override {
        MainDialog::SetUp();
        std::filesystem::create_directory(path("in"));
        std::filesystem::create_directory(path("out"));
        writeForumMessage(path("in/one.msg"), "One");
        setSources({path("in/*.msg")});
        dialog().setText(Main::DestinationPath, QString::fromStdString(path("out")));
        activate();
    }
    // Clicks Run and answers every box with answer; the texts shown, in order.
    QStringList run(QMessageBox::StandardButton answer = QMessageBox::NoButton) {
        // Lives for this one click. It has to exist before the click, because a message box keeps
        // click() from returning until it is answered.
        MessageBoxWatcher watcher(answer);
        click(ctl::Main::Run);
        QStringList texts;
        for (const auto &m : watcher.messages()) texts << m.text;
        // Kept in the fixture so that a test can look at icons and buttons afterwards. The next
        // run() replaces them.
        messages = watcher.messages();
        return texts;
    }
    // The widget that has the focus whenever the main window is active (the
    // offscreen platform does not activate it again after a message box).
    bool focusReturnsTo(Main id) { return dialog().window()->focusWidget() == dialog().controls().find(id); }
    StatusWatch status;
    std::vector<kavrin::testing::ShownMessage> messages;
};

struct CheckCase {
    const char *defect;
    // Receives the scratch directory as an argument because the table is built when the tests are
    // registered, before any fixture has a directory.
    std::function<void(WKVDlgMain &, const std::string &scratch)> setup;
    const char *message;  // nullptr: the run starts
    std::optional<Main> focus;  // none: not checked
};

class RunCheckTable : public RunChecks, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(RunCheckTable, ShowsItsMessageOrStartsTheRun) {
    // Called after SetUp, so each case starts from the valid state and names just its difference
    // from it.
    GetParam().setup(dialog(), dir.path());
    const QStringList texts = run();
    if (GetParam().message) {
        // The whole list is compared: exactly one message, so the checks stop at the first that
        // fails.
        EXPECT_EQ(texts, QStringList{GetParam().message});
        EXPECT_FALSE(status.shown) << "no run after a failed check";
        // The EXPECT above does not end the test, so messages can still be empty here when no box
        // came up.
        if (!messages.empty()) {
            EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
        }
        if (GetParam().focus) {
            EXPECT_TRUE(focusReturnsTo(*GetParam().focus));
        }
    } else {
        EXPECT_TRUE(texts.isEmpty()) << texts.join('/').toStdString();
        // Tested straight after run(), so the conversion must be over by the time the click on Run
        // returns.
        EXPECT_TRUE(status.finished);
    }
}

void setEdit(WKVDlgMain &d, Main id, const char *text) { d.setText(id, QString::fromUtf8(text)); }

// Limits are tried from just outside: 21 for a margin of 0 to 20, 64 and 256 for a length of 65 to
// 255, and 1 for a tab size of 2 to 32. Cases without a focus id leave the focus unchecked.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunCheckTable,
    ::testing::Values(
        CheckCase{"valid_state_runs", [](WKVDlgMain &, const std::string &) {}, nullptr, std::nullopt},
        CheckCase{"left_margin_21_with_wrap",
                  [](WKVDlgMain &d, const std::string &) { setEdit(d, Main::LeftMargin, "21"); },
                  "The left margin must be between 0 and 20! Please re-enter a valid number...", Main::LeftMargin},
        CheckCase{"left_margin_not_a_number_with_wrap",
                  [](WKVDlgMain &d, const std::string &) { setEdit(d, Main::LeftMargin, "a"); },
                  "The left margin must be between 0 and 20! Please re-enter a valid number...", Main::LeftMargin},
        CheckCase{"line_length_64_with_wrap",
                  [](WKVDlgMain &d, const std::string &) { setEdit(d, Main::LineLength, "64"); },
                  "The line length must be between 65 and 255! Please re-enter a valid number...", Main::LineLength},
        CheckCase{"line_length_256_with_wrap",
                  [](WKVDlgMain &d, const std::string &) { setEdit(d, Main::LineLength, "256"); },
                  "The line length must be between 65 and 255! Please re-enter a valid number...", Main::LineLength},
        CheckCase{"margin_checked_before_length",
                  [](WKVDlgMain &d, const std::string &) {
                      // Both values are out of range, and a single message about the margin is
                      // expected, which fixes the order of the two checks.
                      setEdit(d, Main::LeftMargin, "30");
                      setEdit(d, Main::LineLength, "30");
                  },
                  "The left margin must be between 0 and 20! Please re-enter a valid number...", Main::LeftMargin},
        CheckCase{"margin_99_and_length_10_pass_without_wrap",
                  [](WKVDlgMain &d, const std::string &) {
                      // Both values would be refused with wrapping on. Without it they are not
                      // used, so they must not stop the run.
                      d.setChecked(Main::LineWrap, false);
                      setEdit(d, Main::LeftMargin, "99");
                      setEdit(d, Main::LineLength, "10");
                  },
                  nullptr, std::nullopt},
        CheckCase{"tab_size_1_with_expand_tabs",
                  [](WKVDlgMain &d, const std::string &) { setEdit(d, Main::TabSize, "1"); },
                  "The TAB size must be between 2 and 32! Please re-enter a valid number...", Main::TabSize},
        CheckCase{"tab_size_33_passes_without_expand_tabs",
                  [](WKVDlgMain &d, const std::string &) {
                      // One above the limit of 32, but not checked while tabs are not expanded.
                      d.setChecked(Main::ExpandTabs, false);
                      setEdit(d, Main::TabSize, "33");
                  },
                  nullptr, std::nullopt},
        CheckCase{"empty_source_list", [](WKVDlgMain &d, const std::string &) { d.sources().clear(); },
                  "Source files missing! Please retry...", std::nullopt},
        CheckCase{"first_entry_matches_nothing_though_the_second_does",
                  [](WKVDlgMain &d, const std::string &scratch) {
                      d.sources().clear();
                      // This pattern matches nothing, while the next would find one.msg. The run
                      // is refused all the same: a match further down the list does not make up
                      // for a first entry without one.
                      d.sources().append(scratch + "/in/*.thd");
                      d.sources().append(scratch + "/in/*.msg");
                  },
                  "No source file can be found! Please retry...", std::nullopt},
        CheckCase{"empty_destination", [](WKVDlgMain &d, const std::string &) { setEdit(d, Main::DestinationPath, ""); },
                  "Destination path missing! Please retry...", std::nullopt},
        CheckCase{"destination_that_does_not_exist",
                  [](WKVDlgMain &d, const std::string &scratch) {
                      d.setText(Main::DestinationPath, QString::fromStdString(scratch + "/nowhere"));
                  },
                  "Destination path doesn't exist! Please retry...", std::nullopt},
        CheckCase{"destination_that_is_a_file",
                  [](WKVDlgMain &d, const std::string &scratch) {
                      // The path exists but is a file, so a test for existence alone would let it
                      // through.
                      d.setText(Main::DestinationPath, QString::fromStdString(scratch + "/in/one.msg"));
                  },
                  "Destination path doesn't exist! Please retry...", std::nullopt},
        CheckCase{"destination_with_trailing_slash_runs",
                  [](WKVDlgMain &d, const std::string &scratch) {
                      d.setText(Main::DestinationPath, QString::fromStdString(scratch + "/out/"));
                  },
                  nullptr, std::nullopt},
        CheckCase{"root_destination_passes_the_directory_test",
                  [](WKVDlgMain &d, const std::string &) {
                      // The message expected here comes from the check after the destination,
                      // which shows that "/" was accepted as a directory. With the file name left
                      // empty the run stops there and writes nothing into the root.
                      setEdit(d, Main::DestinationPath, "/");
                      d.setChecked(Main::IntoMultipleFiles, false);
                      d.setChecked(Main::IntoSingleFile, true);
                  },
                  "Export file name missing! Please retry...", Main::SingleFileName},
        CheckCase{"single_file_without_a_name",
                  [](WKVDlgMain &d, const std::string &) {
                      // The destination is still the valid one from SetUp, so the empty file name
                      // is the only thing left to refuse.
                      d.setChecked(Main::IntoMultipleFiles, false);
                      d.setChecked(Main::IntoSingleFile, true);
                      d.singleFileRules();
                  },
                  "Export file name missing! Please retry...", Main::SingleFileName}),
    [](const auto &param) { return std::string(param.param.defect); });

TEST_F(RunChecks, MissingExtensionAnsweredNoKeepsTheFocusOnTheExtension) {
    // The extension edit stays empty, and that matters only with OtherExtension checked; the valid
    // state of SetUp runs without the question.
    dialog().setChecked(Main::SameNames, false);
    dialog().setChecked(Main::OtherExtension, true);
    EXPECT_EQ(run(QMessageBox::No), QStringList{"The file extension is missing! Go on anyway?"});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    // No ends the command before the status window appears, and the focus goes to the edit that
    // needs a value.
    EXPECT_FALSE(status.shown);
    EXPECT_TRUE(focusReturnsTo(Main::Extension));
}

TEST_F(RunChecks, MissingExtensionAnsweredYesWritesNamesEndingInADot) {
    dialog().setChecked(Main::SameNames, false);
    dialog().setChecked(Main::OtherExtension, true);
    EXPECT_EQ(run(QMessageBox::Yes), QStringList{"The file extension is missing! Go on anyway?"});
    EXPECT_TRUE(status.finished);
    // The output name is the base name, a dot and the extension. With an empty extension one.msg
    // becomes "one." and the dot stays.
    EXPECT_EQ(kavrin::testing::directoryNames(path("out")), std::vector<std::string>{"one."});
}

TEST_F(RunChecks, RootDestinationIsPassedOnAsTheRoot) {
    // Nothing is written into / itself: the file name leads below it.
    const std::filesystem::path target =
        std::filesystem::temp_directory_path() / ("kavrin-root-" + std::to_string(::getpid()));
    // The leading slash is dropped because the destination "/" supplies it: a target of
    // /tmp/kavrin-root-42 gives "tmp/kavrin-root-42/All.txt". The process id in the name keeps
    // runs at the same time apart.
    const std::string relative = target.string().substr(1) + "/All.txt";
    std::filesystem::create_directory(target);
    dialog().setText(Main::DestinationPath, "/");
    dialog().setChecked(Main::IntoMultipleFiles, false);
    dialog().setChecked(Main::IntoSingleFile, true);
    dialog().setText(Main::SingleFileName, QString::fromStdString(relative));
    EXPECT_TRUE(run().isEmpty());
    EXPECT_TRUE(status.finished);
    // A destination that lost its slash on the way would send the file to a path relative to the
    // working directory, and it would not be found here.
    EXPECT_TRUE(kavrin::testing::fileExists("/" + relative));
    // The directory is outside the fixture's scratch directory, so the test removes it itself. The
    // checks above are EXPECTs, which let a failed test get this far.
    std::filesystem::remove_all(target);
}

// Entries examined last to first; the question comes once, at the first
// invalid one met.
class InvalidSources : public RunChecks {
protected:
    void SetUp() override {
        RunChecks::SetUp();
        std::filesystem::create_directory(path("in2"));
        writeForumMessage(path("in/two.msg"), "Two");
        writeForumMessage(path("in2/three.msg"), "Three");
        // Valid and invalid entries alternate: a pattern matching two files, a directory that does
        // not exist, a single file, and another directory that does not exist. Invalid entries
        // thus stand both last and between valid ones.
        setSources({path("in/*.msg"), path("gone/*.msg"), path("in2/three.msg"), path("also-gone/x.msg")});
    }
    const char *question = "Some source files or directories are invalid!\nDo you want to remove them from the list?";
};

TEST_F(InvalidSources, YesRemovesEveryInvalidEntryAndRuns) {
    // One question for two invalid entries: the answer given for the first one met also holds for
    // the other.
    EXPECT_EQ(run(QMessageBox::Yes), QStringList{question});
    EXPECT_EQ(messages[0].icon, QMessageBox::Question);
    EXPECT_EQ(messages[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(sourceSpecs(), (std::vector<std::string>{path("in/*.msg"), path("in2/three.msg")}));
    ASSERT_TRUE(status.finished);
    EXPECT_EQ(status.total, "3");
    EXPECT_EQ(status.processed, "3");
    EXPECT_EQ(dialog().counters().total, 3);
}

TEST_F(InvalidSources, NoKeepsThemAllAndRunsWithTheValidOnes) {
    EXPECT_EQ(run(QMessageBox::No), QStringList{question});
    // The invalid entries are still listed after the run; No skips them for the conversion without
    // touching the list.
    EXPECT_EQ(sourceSpecs().size(), 4u);
    ASSERT_TRUE(status.finished);
    EXPECT_EQ(status.total, "3");
    // The files are converted in the order of the source list, one.msg and two.msg from the first
    // entry and then three.msg, although the entries are examined from the last to the first.
    EXPECT_EQ(status.lines, (QStringList{"one.msg|Ok...", "two.msg|Ok...", "three.msg|Ok..."}));
    EXPECT_EQ(kavrin::testing::directoryNames(path("out")),
              (std::vector<std::string>{"one.msg", "three.msg", "two.msg"}));
}

TEST_F(InvalidSources, CancelEndsTheCommandWithoutAnotherMessage) {
    EXPECT_EQ(run(QMessageBox::Cancel), QStringList{question});
    // Cancel leaves the list as it was, with the invalid entries in it.
    EXPECT_EQ(sourceSpecs().size(), 4u);
    EXPECT_FALSE(status.shown);
}

TEST_F(InvalidSources, YesOnAListOfOnlyInvalidEntriesLeavesItEmpty) {
    setSources({path("gone/*.msg"), path("also-gone/x.msg")});
    // Removing both entries empties the list after the run command has begun, so the test for an
    // empty list has to come after the removal as well. It gives the second message, and no run
    // follows on an empty list.
    EXPECT_EQ(run(QMessageBox::Yes), (QStringList{question, "Source files missing! Please retry..."}));
    EXPECT_TRUE(sourceSpecs().empty());
}

}  // namespace
}  // namespace wkavrin

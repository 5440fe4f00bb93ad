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
using namespace ctl::main;

class MainDialog : public kavrin::testing::MainDialogTest {
protected:
    bool enabled(int id) { return dialog().controls().find(id)->isEnabled(); }
    // The controls an output format governs, with their state as
    // "checked" (c) and "enabled" (e) letters: "ce", "c-", "-e", "--".
    std::string state(int id) {
        const bool isEdit = edit(id) != nullptr;
        return std::string(isEdit ? "-" : (dialog().isChecked(id) ? "c" : "-")) + (enabled(id) ? "e" : "-");
    }
};

// ---- Output format rules ------------------------------------------------------

struct FormatCase {
    const char *defect;
    std::vector<int> clicks;  // from the defaults
    // States of 5025, 5032, 5009, 5007, 5010, 6009, 5020, 5003, 5004, 5030, 5031.
    std::vector<std::string> states;
};

constexpr int kGoverned[] = {StandardHeader, MinimumHeader, MaximumHeader, MessageText, MessageMap, StripEmptyLines,
                             LineWrap,       LeftMargin,    LineLength,    ExpandTabs,  TabSize};

class FormatRules : public MainDialog, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatRules, SetTheGovernedControls) {
    for (const int id : GetParam().clicks) click(id);
    std::vector<std::string> states;
    for (const int id : kGoverned) states.push_back(state(id));
    EXPECT_EQ(states, GetParam().states);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatRules,
    ::testing::Values(
        FormatCase{"defaults_all_usable", {}, {"ce", "-e", "-e", "ce", "-e", "-e", "ce", "-e", "-e", "ce", "-e"}},
        FormatCase{"database_export_clears_and_greys_everything",
                   {StripEmptyLines, DatabaseExport},
                   {"--", "--", "--", "--", "--", "--", "--", "--", "--", "--", "--"}},
        FormatCase{"line_separated_after_database_enables_but_leaves_unchecked",
                   {DatabaseExport, LineSeparated},
                   {"-e", "-e", "-e", "-e", "-e", "-e", "-e", "--", "--", "-e", "--"}},
        FormatCase{"tapcis_keeps_wrap_strip_and_tab_usable",
                   {StripEmptyLines, TapcisFormat},
                   {"--", "--", "--", "--", "--", "ce", "ce", "-e", "-e", "ce", "-e"}},
        FormatCase{"tapcis_after_database_greys_margin_and_tab_size_while_unchecked",
                   {DatabaseExport, TapcisFormat},
                   {"--", "--", "--", "--", "--", "-e", "-e", "--", "--", "-e", "--"}},
        FormatCase{"formfeed_after_tapcis_enables_the_header_boxes",
                   {TapcisFormat, FormfeedSeparated},
                   {"-e", "-e", "-e", "-e", "-e", "-e", "ce", "-e", "-e", "ce", "-e"}},
        FormatCase{"wrap_and_tab_off_grey_their_edits",
                   {LineWrap, ExpandTabs},
                   {"ce", "-e", "-e", "ce", "-e", "-e", "-e", "--", "--", "-e", "--"}},
        FormatCase{"wrap_and_tab_on_again_enable_their_edits",
                   {LineWrap, ExpandTabs, LineWrap, ExpandTabs},
                   {"ce", "-e", "-e", "ce", "-e", "-e", "ce", "-e", "-e", "ce", "-e"}}),
    [](const auto &param) { return std::string(param.param.defect); });

// ---- Header and text/map rules ----------------------------------------------------

struct CheckRuleCase {
    const char *defect;
    std::vector<int> clicks;
    std::set<int> checked;  // among 5025, 5032, 5009, 5007, 5010
};

class CheckRules : public MainDialog, public ::testing::WithParamInterface<CheckRuleCase> {};

TEST_P(CheckRules, LeaveOnlyTheseChecked) {
    for (const int id : GetParam().clicks) click(id);
    std::set<int> checked;
    for (const int id : {StandardHeader, MinimumHeader, MaximumHeader, MessageText, MessageMap}) {
        if (dialog().isChecked(id)) checked.insert(id);
    }
    EXPECT_EQ(checked, GetParam().checked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckRules,
    ::testing::Values(
        CheckRuleCase{"minimum_unchecks_standard", {MinimumHeader}, {MinimumHeader, MessageText}},
        CheckRuleCase{"maximum_unchecks_standard", {MaximumHeader}, {MaximumHeader, MessageText}},
        CheckRuleCase{"standard_unchecks_maximum", {MaximumHeader, StandardHeader}, {StandardHeader, MessageText}},
        CheckRuleCase{"maximum_unchecks_minimum", {MinimumHeader, MaximumHeader}, {MaximumHeader, MessageText}},
        CheckRuleCase{"unchecking_standard_leaves_no_header", {StandardHeader}, {MessageText}},
        CheckRuleCase{"unchecking_minimum_checks_nothing_back", {MinimumHeader, MinimumHeader}, {MessageText}},
        CheckRuleCase{"map_unchecks_text", {MessageMap}, {StandardHeader, MessageMap}},
        CheckRuleCase{"text_unchecks_map", {MessageMap, MessageText}, {StandardHeader, MessageText}},
        CheckRuleCase{"both_text_and_map_may_be_off", {MessageText}, {StandardHeader}}),
    [](const auto &param) { return std::string(param.param.defect); });

// ---- Single and multiple files ------------------------------------------------------

TEST_F(MainDialog, SingleFileRulesMoveTheFocusToTheFileNameAndMultipleFilesUndoThem) {
    activate();
    EXPECT_FALSE(enabled(Append)) << "the defaults are into multiple files";
    click(IntoSingleFile);
    EXPECT_TRUE(edit(SingleFileName)->hasFocus());
    EXPECT_TRUE(enabled(Append));
    EXPECT_FALSE(enabled(SameNames));
    EXPECT_FALSE(enabled(OtherExtension));
    EXPECT_FALSE(enabled(Extension));

    click(IntoMultipleFiles);
    EXPECT_FALSE(enabled(Append));
    EXPECT_TRUE(enabled(SameNames));
    EXPECT_TRUE(enabled(OtherExtension));
    EXPECT_TRUE(enabled(Extension));
    EXPECT_TRUE(dialog().isChecked(IntoMultipleFiles));
    EXPECT_FALSE(dialog().isChecked(IntoSingleFile));
}

TEST_F(MainDialog, ClickIntoTheFileNameSwitchesToASingleFileAndEnablesAppend) {
    activate();
    QTest::mouseClick(edit(SingleFileName), Qt::LeftButton);
    EXPECT_TRUE(dialog().isChecked(IntoSingleFile));
    EXPECT_FALSE(dialog().isChecked(IntoMultipleFiles));
    EXPECT_TRUE(enabled(Append));
    EXPECT_FALSE(enabled(Extension));
    // Typed names are lowered.
    QTest::keyClicks(edit(SingleFileName), "ALL.TXT");
    EXPECT_EQ(edit(SingleFileName)->text(), "all.txt");
}

TEST_F(MainDialog, OtherExtensionTakesTheFocusAndTheExtensionEditChecksIt) {
    activate();
    click(OtherExtension);
    EXPECT_TRUE(edit(Extension)->hasFocus());

    click(SameNames);
    EXPECT_FALSE(dialog().isChecked(OtherExtension));
    QTest::mouseClick(edit(Extension), Qt::LeftButton);
    EXPECT_TRUE(dialog().isChecked(OtherExtension));
    EXPECT_FALSE(dialog().isChecked(SameNames));
}

// ---- The source list ------------------------------------------------------------------

TEST_F(MainDialog, RemoveSelectedDeletesOnlyThoseWithRedrawingOff) {
    setSources({"/cim/a/*.MSG", "/cim/b/one.thd", "/cim/c/*.PLX", "/cim/d/two.nws"});
    QListView *list = dialog().sourceList();
    list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::Select);
    list->selectionModel()->select(list->model()->index(3, 0), QItemSelectionModel::Select);
    std::vector<bool> redrawDuringRemoval;
    QObject::connect(list->model(), &QAbstractItemModel::rowsAboutToBeRemoved,
                     [&] { redrawDuringRemoval.push_back(list->updatesEnabled()); });

    click(RemoveSources);
    EXPECT_EQ(sourceSpecs(), (std::vector<std::string>{"/cim/a/*.MSG", "/cim/c/*.PLX"}));
    EXPECT_EQ(shownSources(), (QStringList{"*.MSG", "*.PLX"})) << "only the name parts are shown";
    EXPECT_EQ(redrawDuringRemoval, (std::vector<bool>{false, false}));
    EXPECT_TRUE(list->updatesEnabled());
}

TEST_F(MainDialog, EmptyTheListAsksFirstAndOnlyYesEmptiesIt) {
    setSources({"/cim/a/*.MSG", "/cim/b/one.thd"});
    MessageBoxWatcher watcher(QMessageBox::No);
    click(EmptySources);
    EXPECT_EQ(dialog().sources().size(), 2u);
    watcher.setAnswer(QMessageBox::Yes);
    click(EmptySources);
    EXPECT_EQ(dialog().sources().size(), 0u);
    EXPECT_EQ(dialog().sourceList()->model()->rowCount(), 0);

    ASSERT_EQ(watcher.messages().size(), 2u);
    EXPECT_EQ(watcher.messages()[0].caption, "WinKavrin 1.20 - Attention !");
    EXPECT_EQ(watcher.messages()[0].text, "Do you really want to empty the source files list?");
    EXPECT_EQ(watcher.messages()[0].icon, QMessageBox::Question);
    EXPECT_EQ(watcher.messages()[0].buttons, QMessageBox::Yes | QMessageBox::No);
}

TEST_F(MainDialog, SelectorButtonsStayDisabledUntilTheirSelectorsExist) {
    EXPECT_FALSE(enabled(AddSources));
    EXPECT_FALSE(enabled(DestinationSelector));

    std::vector<int16_t> modes;
    std::optional<std::vector<std::string>> chosen = std::vector<std::string>{"/cim/x/a.msg", "/cim/x/*.thd"};
    dialog().setSourceSelector([&](int16_t mode) {
        modes.push_back(mode);
        return chosen;
    });
    dialog().setDestinationSelector([] { return std::optional<std::string>("/home/Ann/out"); });
    setSources({"/cim/first.plx"});
    click(AddSources);
    click(ClassicSelector);
    chosen.reset();  // Cancel
    click(AddSources);
    EXPECT_EQ(modes, (std::vector<int16_t>{1, 0}));
    EXPECT_EQ(dialog().selectorMode(), 0);
    EXPECT_EQ(sourceSpecs(), (std::vector<std::string>{"/cim/first.plx", "/cim/x/a.msg", "/cim/x/*.thd"}));

    activate();
    click(DestinationSelector);
    EXPECT_EQ(edit(DestinationPath)->text(), "/home/Ann/out");
    EXPECT_TRUE(edit(DestinationPath)->hasFocus());
}

// ---- Run options ------------------------------------------------------------------------

struct OptionsCase {
    const char *defect;
    std::set<int> on;   // check boxes and radio buttons set, all others cleared
    const char *margin, *length, *tab;
    RunOptions expected;
};

class RunOptionsTable : public MainDialog, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(RunOptionsTable, BuildTheFlagsWordAndNumbers) {
    for (const int id : {StandardHeader, MinimumHeader, MaximumHeader, MessageText, MessageMap, LineSeparated,
                         FormfeedSeparated, DatabaseExport, TapcisFormat, Ansi, Oem, LineWrap, StripEmptyLines,
                         ExpandTabs, Append, IntoSingleFile, IntoMultipleFiles}) {
        dialog().setChecked(id, GetParam().on.count(id) != 0);
    }
    dialog().setText(LeftMargin, GetParam().margin);
    dialog().setText(LineLength, GetParam().length);
    dialog().setText(TabSize, GetParam().tab);
    const RunOptions got = dialog().runOptions();
    EXPECT_EQ(got.flags, GetParam().expected.flags) << std::hex << got.flags;
    EXPECT_EQ(got.leftMargin, GetParam().expected.leftMargin);
    EXPECT_EQ(got.lineLength, GetParam().expected.lineLength);
    EXPECT_EQ(got.tabSize, GetParam().expected.tabSize);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunOptionsTable,
    ::testing::Values(
        OptionsCase{"defaults",
                    {StandardHeader, MessageText, LineSeparated, Ansi, LineWrap, ExpandTabs, Append, IntoMultipleFiles},
                    "0", "80", "8", {0x0B03, 0, 80, 8}},
        OptionsCase{"maximum_wins_over_standard_and_minimum",
                    {StandardHeader, MinimumHeader, MaximumHeader, Oem},
                    "0", "80", "8", {0x0004, 0, 80, 8}},
        OptionsCase{"minimum_only_without_standard", {MinimumHeader, MessageMap}, "0", "80", "8", {0x0018, 0, 80, 8}},
        OptionsCase{"minimum_is_dropped_beside_standard", {StandardHeader, MinimumHeader}, "0", "80", "8",
                    {0x0001, 0, 80, 8}},
        OptionsCase{"formfeed_strip_and_append_into_a_single_file",
                    {FormfeedSeparated, StripEmptyLines, Append, IntoSingleFile},
                    "3", "70", "4", {0x1420, 3, 70, 4}},
        OptionsCase{"append_is_ignored_into_multiple_files", {Append, IntoMultipleFiles, TapcisFormat}, "0", "80", "8",
                    {0x0040, 0, 80, 8}},
        OptionsCase{"database_export", {DatabaseExport}, "0", "80", "8", {0x0080, 0, 80, 8}},
        OptionsCase{"numbers_that_are_not_numbers_take_their_defaults", {}, "x1", "", "-4", {0, 0, 80, 8}},
        OptionsCase{"tab_size_outside_2_to_32_is_8", {}, "20", "255", "33", {0, 20, 255, 8}},
        OptionsCase{"tab_size_limits_pass", {}, "0", "65", "32", {0, 0, 65, 32}},
        OptionsCase{"out_of_range_numbers_pass_unchecked_for_the_library", {}, "99", "999", "1", {0, 99, 999, 8}},
        OptionsCase{"blanks_around_a_number", {}, " 5 ", " 72", "2 ", {0, 5, 72, 2}}),
    [](const auto &param) { return std::string(param.param.defect); });

// ---- Run checks ---------------------------------------------------------------------------

// A valid run state: one forum message, destination out/, into multiple files.
class RunChecks : public MainDialog {
protected:
    void SetUp() override {
        MainDialog::SetUp();
        std::filesystem::create_directory(path("in"));
        std::filesystem::create_directory(path("out"));
        writeForumMessage(path("in/one.msg"), "One");
        setSources({path("in/*.msg")});
        dialog().setText(DestinationPath, QString::fromStdString(path("out")));
        activate();
    }
    // Clicks Run and answers every box with answer; the texts shown, in order.
    QStringList run(QMessageBox::StandardButton answer = QMessageBox::NoButton) {
        MessageBoxWatcher watcher(answer);
        click(ctl::main::Run);
        QStringList texts;
        for (const auto &m : watcher.messages()) texts << m.text;
        messages = watcher.messages();
        return texts;
    }
    // The widget that has the focus whenever the main window is active (the
    // offscreen platform does not activate it again after a message box).
    bool focusReturnsTo(int id) { return dialog().window()->focusWidget() == dialog().controls().find(id); }
    StatusWatch status;
    std::vector<kavrin::testing::ShownMessage> messages;
};

struct CheckCase {
    const char *defect;
    std::function<void(WKVDlgMain &, const std::string &scratch)> setup;
    const char *message;  // nullptr: the run starts
    int focus;            // qtkit::kNoId: not checked
};

class RunCheckTable : public RunChecks, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(RunCheckTable, ShowsItsMessageOrStartsTheRun) {
    GetParam().setup(dialog(), dir.path());
    const QStringList texts = run();
    if (GetParam().message) {
        EXPECT_EQ(texts, QStringList{GetParam().message});
        EXPECT_FALSE(status.shown) << "no run after a failed check";
        if (!messages.empty()) {
            EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
        }
        if (GetParam().focus != qtkit::kNoId) {
            EXPECT_TRUE(focusReturnsTo(GetParam().focus));
        }
    } else {
        EXPECT_TRUE(texts.isEmpty()) << texts.join('/').toStdString();
        EXPECT_TRUE(status.finished);
    }
}

void setEdit(WKVDlgMain &d, int id, const char *text) { d.setText(id, QString::fromUtf8(text)); }

INSTANTIATE_TEST_SUITE_P(
    Cases, RunCheckTable,
    ::testing::Values(
        CheckCase{"valid_state_runs", [](WKVDlgMain &, const std::string &) {}, nullptr, qtkit::kNoId},
        CheckCase{"left_margin_21_with_wrap",
                  [](WKVDlgMain &d, const std::string &) { setEdit(d, LeftMargin, "21"); },
                  "The left margin must be between 0 and 20! Please re-enter a valid number...", LeftMargin},
        CheckCase{"left_margin_not_a_number_with_wrap",
                  [](WKVDlgMain &d, const std::string &) { setEdit(d, LeftMargin, "a"); },
                  "The left margin must be between 0 and 20! Please re-enter a valid number...", LeftMargin},
        CheckCase{"line_length_64_with_wrap",
                  [](WKVDlgMain &d, const std::string &) { setEdit(d, LineLength, "64"); },
                  "The line length must be between 65 and 255! Please re-enter a valid number...", LineLength},
        CheckCase{"line_length_256_with_wrap",
                  [](WKVDlgMain &d, const std::string &) { setEdit(d, LineLength, "256"); },
                  "The line length must be between 65 and 255! Please re-enter a valid number...", LineLength},
        CheckCase{"margin_checked_before_length",
                  [](WKVDlgMain &d, const std::string &) {
                      setEdit(d, LeftMargin, "30");
                      setEdit(d, LineLength, "30");
                  },
                  "The left margin must be between 0 and 20! Please re-enter a valid number...", LeftMargin},
        CheckCase{"margin_99_and_length_10_pass_without_wrap",
                  [](WKVDlgMain &d, const std::string &) {
                      d.setChecked(LineWrap, false);
                      setEdit(d, LeftMargin, "99");
                      setEdit(d, LineLength, "10");
                  },
                  nullptr, qtkit::kNoId},
        CheckCase{"tab_size_1_with_expand_tabs",
                  [](WKVDlgMain &d, const std::string &) { setEdit(d, TabSize, "1"); },
                  "The TAB size must be between 2 and 32! Please re-enter a valid number...", TabSize},
        CheckCase{"tab_size_33_passes_without_expand_tabs",
                  [](WKVDlgMain &d, const std::string &) {
                      d.setChecked(ExpandTabs, false);
                      setEdit(d, TabSize, "33");
                  },
                  nullptr, qtkit::kNoId},
        CheckCase{"empty_source_list", [](WKVDlgMain &d, const std::string &) { d.sources().clear(); },
                  "Source files missing! Please retry...", qtkit::kNoId},
        CheckCase{"first_entry_matches_nothing_though_the_second_does",
                  [](WKVDlgMain &d, const std::string &scratch) {
                      d.sources().clear();
                      d.sources().append(scratch + "/in/*.thd");
                      d.sources().append(scratch + "/in/*.msg");
                  },
                  "No source file can be found! Please retry...", qtkit::kNoId},
        CheckCase{"empty_destination", [](WKVDlgMain &d, const std::string &) { setEdit(d, DestinationPath, ""); },
                  "Destination path missing! Please retry...", qtkit::kNoId},
        CheckCase{"destination_that_does_not_exist",
                  [](WKVDlgMain &d, const std::string &scratch) {
                      d.setText(DestinationPath, QString::fromStdString(scratch + "/nowhere"));
                  },
                  "Destination path doesn't exist! Please retry...", qtkit::kNoId},
        CheckCase{"destination_that_is_a_file",
                  [](WKVDlgMain &d, const std::string &scratch) {
                      d.setText(DestinationPath, QString::fromStdString(scratch + "/in/one.msg"));
                  },
                  "Destination path doesn't exist! Please retry...", qtkit::kNoId},
        CheckCase{"destination_with_trailing_slash_runs",
                  [](WKVDlgMain &d, const std::string &scratch) {
                      d.setText(DestinationPath, QString::fromStdString(scratch + "/out/"));
                  },
                  nullptr, qtkit::kNoId},
        CheckCase{"root_destination_passes_the_directory_test",
                  [](WKVDlgMain &d, const std::string &) {
                      setEdit(d, DestinationPath, "/");
                      d.setChecked(IntoMultipleFiles, false);
                      d.setChecked(IntoSingleFile, true);
                  },
                  "Export file name missing! Please retry...", SingleFileName},
        CheckCase{"single_file_without_a_name",
                  [](WKVDlgMain &d, const std::string &) {
                      d.setChecked(IntoMultipleFiles, false);
                      d.setChecked(IntoSingleFile, true);
                      d.singleFileRules();
                  },
                  "Export file name missing! Please retry...", SingleFileName}),
    [](const auto &param) { return std::string(param.param.defect); });

TEST_F(RunChecks, MissingExtensionAnsweredNoKeepsTheFocusOnTheExtension) {
    dialog().setChecked(SameNames, false);
    dialog().setChecked(OtherExtension, true);
    EXPECT_EQ(run(QMessageBox::No), QStringList{"The file extension is missing! Go on anyway?"});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_FALSE(status.shown);
    EXPECT_TRUE(focusReturnsTo(Extension));
}

TEST_F(RunChecks, MissingExtensionAnsweredYesWritesNamesEndingInADot) {
    dialog().setChecked(SameNames, false);
    dialog().setChecked(OtherExtension, true);
    EXPECT_EQ(run(QMessageBox::Yes), QStringList{"The file extension is missing! Go on anyway?"});
    EXPECT_TRUE(status.finished);
    EXPECT_EQ(kavrin::testing::directoryNames(path("out")), std::vector<std::string>{"one."});
}

TEST_F(RunChecks, RootDestinationIsPassedOnAsTheRoot) {
    // The file name edit lowers what it gets, so the target directory below
    // the root must have a lower-case path; nothing is written into / itself.
    const std::filesystem::path target =
        std::filesystem::temp_directory_path() / ("kavrin-root-" + std::to_string(::getpid()));
    const std::string relative = target.string().substr(1) + "/all.txt";
    if (QString::fromStdString(relative) != QString::fromStdString(relative).toLower()) {
        GTEST_SKIP() << "temporary directory with upper-case letters";
    }
    std::filesystem::create_directory(target);
    dialog().setText(DestinationPath, "/");
    dialog().setChecked(IntoMultipleFiles, false);
    dialog().setChecked(IntoSingleFile, true);
    dialog().setText(SingleFileName, QString::fromStdString(relative));
    EXPECT_TRUE(run().isEmpty());
    EXPECT_TRUE(status.finished);
    EXPECT_TRUE(kavrin::testing::fileExists("/" + relative));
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
        setSources({path("in/*.msg"), path("gone/*.msg"), path("in2/three.msg"), path("also-gone/x.msg")});
    }
    const char *question = "Some source files or directories are invalid!\nDo you want to remove them from the list?";
};

TEST_F(InvalidSources, YesRemovesEveryInvalidEntryAndRuns) {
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
    EXPECT_EQ(sourceSpecs().size(), 4u);
    ASSERT_TRUE(status.finished);
    EXPECT_EQ(status.total, "3");
    EXPECT_EQ(status.lines, (QStringList{"one.msg|Ok...", "two.msg|Ok...", "three.msg|Ok..."}));
    EXPECT_EQ(kavrin::testing::directoryNames(path("out")),
              (std::vector<std::string>{"one.msg", "three.msg", "two.msg"}));
}

TEST_F(InvalidSources, CancelEndsTheCommandWithoutAnotherMessage) {
    EXPECT_EQ(run(QMessageBox::Cancel), QStringList{question});
    EXPECT_EQ(sourceSpecs().size(), 4u);
    EXPECT_FALSE(status.shown);
}

TEST_F(InvalidSources, YesOnAListOfOnlyInvalidEntriesLeavesItEmpty) {
    setSources({path("gone/*.msg"), path("also-gone/x.msg")});
    EXPECT_EQ(run(QMessageBox::Yes), (QStringList{question, "Source files missing! Please retry..."}));
    EXPECT_TRUE(sourceSpecs().empty());
}

}  // namespace
}  // namespace wkavrin

/*
 * Runs the main conversion window: it builds the controls, loads and applies the settings, keeps
 * the option controls consistent and starts a run. Clicks arrive through the handlers made in
 * connectCommands, which either carry out a command or call one of the rule methods that enable,
 * disable or uncheck other controls. The check states and edit texts are themselves the stored
 * state: collectSettings and outputChoice read them afresh, and applySettingsField writes them
 * back one field at a time. setupWindow has to succeed before the dialog is used, and exitCommand
 * records the window position before it saves.
 */
#include "app/dlg_main.h"

#include <kavrinw.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "app/appli.h"
#include "app/dlg_about.h"
#include "app/dlg_status.h"
#include "app/messages.h"
#include "app/resources/templates.h"
#include "app/core/run_plan.h"
#include "app/settings_file.h"
#include "platform/dir_search.h"
#include "platform/path.h"
#include "qtkit/controls.h"
#include "qtkit/help_window.h"
#include "qtkit/hint_line.h"

namespace wkavrin {

namespace {

using ctl::Main;

// Paths take as much as the system allows; the other limits are the edits'.
constexpr int kPathLimit = PATH_MAX - 1;
constexpr int kSingleFileNameLimit = 12;
constexpr int kExtensionLimit = 3;
// The limits from here on count characters, not values. A short text can still be empty or out of
// range, so runCommand checks the numbers again.
constexpr int kLeftMarginLimit = 2;
constexpr int kLineLengthLimit = 3;
constexpr int kTabSizeLimit = 2;

// Asks getcwd with a buffer that doubles while the answer is ERANGE, so a directory deeper than
// PATH_MAX still fits. Other errors, such as a removed directory, give "." and names joined to it
// then stay relative.
std::string currentDirectory() {
    std::string dir(PATH_MAX, '\0');
    while (::getcwd(dir.data(), dir.size()) == nullptr) {
        if (errno != ERANGE) return ".";
        dir.resize(dir.size() * 2);
    }
    // getcwd ends the path with a null character inside the larger buffer. Without this cut the
    // string would keep the padding, and a name joined to it would land behind null characters.
    dir.resize(std::char_traits<char>::length(dir.c_str()));
    return dir;
}

// Clamps instead of wrapping: a window at x = 40000 is stored as 32767, where a plain cast would
// give -25536.
int16_t toInt16(int value) { return static_cast<int16_t>(std::clamp(value, INT16_MIN, INT16_MAX)); }

}  // namespace

// The start-up directory is read once, in the initialiser list, so the settings, help and
// temporary file paths do not move if the working directory changes later.
WKVDlgMain::WKVDlgMain(WKVAppli &appli, QWidget *parent)
    : QWidget(parent), appli_(appli), startupDirectory_(currentDirectory()) {
    appli_.setHelpUsed(false);
    controls_ = qtkit::buildDialog(*this, DLG_MAIN);
    // The brushes must be set before the item delegate is created below, because it is given both
    // of them.
    highlightBrush_ = palette().highlight();
    windowBrush_ = palette().base();

    QListView *list = sourceList();
    list->setModel(&sources_);
    list->setItemDelegate(new SourceItemDelegate(highlightBrush_, windowBrush_, list));
    hintLine_ = new qtkit::HintLine(this, control<QLabel>(Main::HintLine), str::HintBase);
    connectCommands();
    // No selector yet: the two buttons wait for theirs.
    enable(Main::AddSources, false);
    enable(Main::DestinationSelector, false);
}

// Ties the buttons to their handlers through clicked, which Qt emits for a user's click but not
// for setChecked. Rules and loaded settings can therefore change check states without starting
// further handlers, and code that needs a rule after setChecked has to call it itself.
void WKVDlgMain::connectCommands() {
    // The id is a generic parameter because the Help button comes from another enumeration than
    // the rest.
    const auto onClick = [this](auto id, auto handler) {
        connect(controls_.get<QAbstractButton>(id), &QAbstractButton::clicked, this, handler);
    };
    onClick(Main::AddSources, [this] { addSourcesCommand(); });
    onClick(Main::RemoveSources, [this] { removeSelectedCommand(); });
    onClick(Main::EmptySources, [this] { emptySourcesCommand(); });
    onClick(Main::DestinationSelector, [this] { destinationCommand(); });
    onClick(Main::Run, [this] { runCommand(); });
    onClick(Main::About, [this] { aboutCommand(); });
    onClick(Main::Exit, [this] { exitCommand(); });
    onClick(ctl::Button::Help, [this] { helpCommand(); });

    // Moving the focus to the name edit also brings eventFilter into play, which checks the same
    // option and applies the same rule again; the repetition changes nothing.
    onClick(Main::IntoSingleFile, [this] {
        singleFileRules();
        control<QWidget>(Main::SingleFileName)->setFocus();
    });
    onClick(Main::IntoMultipleFiles, [this] { multipleFilesRules(); });
    onClick(Main::OtherExtension, [this] {
        if (isChecked(Main::OtherExtension)) control<QWidget>(Main::Extension)->setFocus();
    });
    for (const Main id : {Main::LineSeparated, Main::FormfeedSeparated}) onClick(id, [this] { textFormatRules(); });
    onClick(Main::DatabaseExport, [this] {
        if (isChecked(Main::DatabaseExport)) databaseExportRules();
    });
    onClick(Main::TapcisFormat, [this] {
        if (isChecked(Main::TapcisFormat)) tapcisRules();
    });
    // The id is captured by value, since the loop variable is gone by the time a click arrives.
    for (const Main id : {Main::StandardHeader, Main::MinimumHeader, Main::MaximumHeader}) onClick(id, [this, id] { headerRule(id); });
    for (const Main id : {Main::MessageText, Main::MessageMap}) onClick(id, [this, id] { textMapRule(id); });
    onClick(Main::LineWrap, [this] { wrapRule(); });
    onClick(Main::ExpandTabs, [this] { tabRule(); });

    // Makes eventFilter see the events of these two edits, so that entering one selects the option
    // it belongs to.
    for (const Main id : {Main::SingleFileName, Main::Extension}) control<QWidget>(id)->installEventFilter(this);
}

// Entering the file name edit chooses the single file, and entering the extension edit chooses the
// other extension, whether by mouse, keyboard or setFocus. The event is always passed on to the
// base class, so the edit still gets its focus.
bool WKVDlgMain::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == control<QObject>(Main::SingleFileName)) {
            setChecked(Main::IntoSingleFile, true);
            setChecked(Main::IntoMultipleFiles, false);
            // setChecked emits no clicked signal, so the rule has to be applied by hand here.
            singleFileRules();
        } else if (watched == control<QObject>(Main::Extension)) {
            setChecked(Main::SameNames, false);
            setChecked(Main::OtherExtension, true);
        }
    }
    return QWidget::eventFilter(watched, event);
}

WKVDlgMain::~WKVDlgMain() { KAVRINEXIT(); }

std::string WKVDlgMain::startupPath(std::string_view name) const {
    return kavrin::platform::joinPath(startupDirectory_, name);
}

QListView *WKVDlgMain::sourceList() const { return control<QListView>(Main::SourceList); }

// The order matters: the version is compared before any other library call or settings access, and
// the settings are in place before the position and the font are taken from them. Each failure
// shows its message, closes the dialog and skips the remaining steps.
bool WKVDlgMain::setupWindow() {
    setWindowTitle(QString());

    int16_t major = 0;
    int16_t minor = 0;
    KAVRINVER(&major, &minor);
    // Both numbers must be equal, so a library with a higher minor version is refused just like an
    // older one.
    if (major != KAVRINW_VERSION_MAJOR || minor != KAVRINW_VERSION_MINOR) {
        // A run that refuses to start leaves the settings file as it is.
        appli_.setSettingsSaved(true);
        // The values go in as the expected major and minor, followed by those the library
        // reported.
        showMessage(this, str::IncorrectLibrary, qtkit::MessageIcon::Error, qtkit::MessageButtons::Ok,
                    {KAVRINW_VERSION_MAJOR, KAVRINW_VERSION_MINOR, major, minor});
        closeDialog();
        return false;
    }

    // The defaults are used only when loadSettings reports failure; they are not laid under a
    // successful load.
    if (!loadSettings(*this)) applyDefaults();
    setTextLimits();

    if (KAVRININIT() != 0) {
        showMessage(this, str::NotEnoughMemory, qtkit::MessageIcon::Error);
        closeDialog();
        return false;
    }

    // Applied as recorded, even outside the screen.
    if (mainWindowPosition_.left != kNoPosition) window()->move(mainWindowPosition_.left, mainWindowPosition_.top);

    buildViewerFont();
    return true;
}

void WKVDlgMain::setTextLimits() {
    qtkit::setTextLimit(control<QLineEdit>(Main::DestinationPath), kPathLimit);
    qtkit::setTextLimit(control<QLineEdit>(Main::SingleFileName), kSingleFileNameLimit);
    qtkit::setTextLimit(control<QLineEdit>(Main::Extension), kExtensionLimit);
    qtkit::setTextLimit(control<QLineEdit>(Main::LeftMargin), kLeftMarginLimit);
    qtkit::setTextLimit(control<QLineEdit>(Main::LineLength), kLineLengthLimit);
    qtkit::setTextLimit(control<QLineEdit>(Main::TabSize), kTabSizeLimit);
}

// The selector's data and the font itself come from the same logical font, so both describe the
// same choice. The saved font values must be loaded before this runs.
void WKVDlgMain::buildViewerFont() {
    const LogicalFont logical = viewerLogicalFont(viewerFontValues_);
    fontSelection_ = viewerFontSelection(logical);
    viewerFont_ = makeFont(logical);
}

// An id without a matching button reads as unchecked, and setChecked ignores it in the same way.
bool WKVDlgMain::isChecked(Main id) const {
    const auto *button = control<QAbstractButton>(id);
    return button && button->isChecked();
}

void WKVDlgMain::setChecked(Main id, bool checked) {
    if (auto *button = control<QAbstractButton>(id)) button->setChecked(checked);
}

// Tries edit, label and button in turn and returns an empty text when the id is none of them.
// setText covers edits and labels only, so a button's caption cannot be changed through it.
QString WKVDlgMain::text(Main id) const {
    if (const auto *edit = control<QLineEdit>(id)) return edit->text();
    if (const auto *label = control<QLabel>(id)) return label->text();
    if (const auto *button = control<QAbstractButton>(id)) return button->text();
    return {};
}

void WKVDlgMain::setText(Main id, const QString &text) {
    if (auto *edit = control<QLineEdit>(id)) {
        qtkit::setEditText(edit, text);
    } else if (auto *label = control<QLabel>(id)) {
        label->setText(text);
    }
}

void WKVDlgMain::enable(Main id, bool enabled) {
    if (QWidget *widget = controls_.find(id)) widget->setEnabled(enabled);
}

void WKVDlgMain::clear(Main id) {
    setChecked(id, false);
    enable(id, false);
}

// Turns the controls and members into the values that applySettingsField understands. The version
// fields are not filled here and keep what SettingsValues gives them. Disabled controls are read
// like enabled ones, so a text in a disabled edit is kept too.
SettingsValues WKVDlgMain::collectSettings() const {
    SettingsValues v;
    v.destinationPath = toLocalText(text(Main::DestinationPath));
    v.singleFileName = toLocalText(text(Main::SingleFileName));
    v.extension = toLocalText(text(Main::Extension));
    // Pairs of options are stored as 1 or 2 by looking at the first button alone; 2 therefore also
    // stands for neither being checked. The cabinet selector further down uses 1 and 0 instead.
    v.outputFiles = isChecked(Main::IntoSingleFile) ? 1 : 2;
    v.outputNames = isChecked(Main::SameNames) ? 1 : 2;
    v.append = isChecked(Main::Append);

    v.leftMargin = toLocalText(text(Main::LeftMargin));
    v.lineLength = toLocalText(text(Main::LineLength));
    v.charset = isChecked(Main::Ansi) ? 1 : 2;
    v.standardHeader = isChecked(Main::StandardHeader);
    v.maximumHeader = isChecked(Main::MaximumHeader);
    v.minimumHeader = isChecked(Main::MinimumHeader);
    v.messageMap = isChecked(Main::MessageMap);
    v.messageText = isChecked(Main::MessageText);
    v.lineSeparated = isChecked(Main::LineSeparated);
    v.formfeedSeparated = isChecked(Main::FormfeedSeparated);
    v.databaseExport = isChecked(Main::DatabaseExport);
    v.tapcisFormat = isChecked(Main::TapcisFormat);
    v.lineWrap = isChecked(Main::LineWrap);
    v.stripEmptyLines = isChecked(Main::StripEmptyLines);
    v.expandTabs = isChecked(Main::ExpandTabs);
    v.tabSize = toLocalText(text(Main::TabSize));

    v.viewer = viewerParameters_;
    v.cabinetSelector = isChecked(Main::CabinetSelector) ? 1 : 0;
    v.cabinetDirectory = cabinetDirectory_;
    // This is the last recorded position, not the current one; exitCommand refreshes it before
    // saving.
    v.mainWindow = mainWindowPosition_;
    v.classicSelector = classicSelectorPosition_;
    v.cabinetInspector = cabinetInspectorPosition_;
    v.fileViewer = fileViewerPosition_;
    v.sort = sort_;
    v.font = viewerFontValues_;
    // Only the file specification of each entry is kept, in list order.
    for (const WKVCIMFile &entry : sources_.entries()) v.sourceEntries.push_back(entry.spec);
    return v;
}

// Applies exactly one field and leaves the others alone, so a caller can go through the fields one
// by one. The order of calls counts: the database and TAPCIS rules uncheck options, but a field
// applied after them can check its box again.
void WKVDlgMain::applySettingsField(SettingsField field, const SettingsValues &v) {
    using F = SettingsField;
    ViewerParameters &viewer = viewerParameters_;
    switch (field) {
    // These fields touch neither a control nor a member here. There is no default label, so a
    // compiler that warns about unhandled enumerators can point at a newly added field.
    case F::VersionMajor:
    case F::VersionMinor:
    case F::SourceFiles:
    case F::Count:
        break;
    case F::DestinationPath: setText(Main::DestinationPath, fromLocalText(v.destinationPath)); break;
    case F::SingleFileName: setText(Main::SingleFileName, fromLocalText(v.singleFileName)); break;
    case F::Extension: setText(Main::Extension, fromLocalText(v.extension)); break;
    case F::OutputFiles:
        // Each button is compared with its own number, so a value outside the pair, such as 3,
        // leaves neither of them set by this code.
        setChecked(Main::IntoSingleFile, v.outputFiles == 1);
        setChecked(Main::IntoMultipleFiles, v.outputFiles == 2);
        break;
    case F::OutputNames:
        setChecked(Main::SameNames, v.outputNames == 1);
        setChecked(Main::OtherExtension, v.outputNames == 2);
        break;
    case F::Append: setChecked(Main::Append, v.append == 1); break;
    case F::LeftMargin: setText(Main::LeftMargin, fromLocalText(v.leftMargin)); break;
    case F::LineLength: setText(Main::LineLength, fromLocalText(v.lineLength)); break;
    case F::Charset:
        setChecked(Main::Ansi, v.charset == 1);
        setChecked(Main::Oem, v.charset == 2);
        break;
    case F::StandardHeader: setChecked(Main::StandardHeader, v.standardHeader == 1); break;
    case F::MaximumHeader: setChecked(Main::MaximumHeader, v.maximumHeader == 1); break;
    case F::MinimumHeader: setChecked(Main::MinimumHeader, v.minimumHeader == 1); break;
    case F::MessageMap: setChecked(Main::MessageMap, v.messageMap == 1); break;
    case F::MessageText: setChecked(Main::MessageText, v.messageText == 1); break;
    case F::LineSeparated:
        setChecked(Main::LineSeparated, v.lineSeparated == 1);
        // The rule runs only for a format that is on. Running it for a 0 would enable the header
        // and text boxes again after a database export had disabled them.
        if (v.lineSeparated == 1) textFormatRules();
        break;
    case F::FormfeedSeparated:
        setChecked(Main::FormfeedSeparated, v.formfeedSeparated == 1);
        if (v.formfeedSeparated == 1) textFormatRules();
        break;
    case F::DatabaseExport:
        setChecked(Main::DatabaseExport, v.databaseExport == 1);
        if (v.databaseExport == 1) databaseExportRules();
        break;
    case F::TapcisFormat:
        setChecked(Main::TapcisFormat, v.tapcisFormat == 1);
        if (v.tapcisFormat == 1) tapcisRules();
        break;
    case F::LineWrap: setChecked(Main::LineWrap, v.lineWrap == 1); break;
    case F::StripEmptyLines: setChecked(Main::StripEmptyLines, v.stripEmptyLines == 1); break;
    case F::ExpandTabs: setChecked(Main::ExpandTabs, v.expandTabs == 1); break;
    case F::TabSize: setText(Main::TabSize, fromLocalText(v.tabSize)); break;
    case F::ViewerLineLength: viewer.lineLength = v.viewer.lineLength; break;
    case F::ViewerGenerateMessage: viewer.generateMessage = v.viewer.generateMessage; break;
    case F::ViewerStandardHeader: viewer.standardHeader = v.viewer.standardHeader; break;
    case F::ViewerMaximumHeader: viewer.maximumHeader = v.viewer.maximumHeader; break;
    case F::ViewerMinimumHeader: viewer.minimumHeader = v.viewer.minimumHeader; break;
    case F::ViewerLineWrap: viewer.lineWrap = v.viewer.lineWrap; break;
    case F::ViewerAlwaysOnTop: viewer.alwaysOnTop = v.viewer.alwaysOnTop; break;
    case F::ViewerThreadsTree: viewer.threadsTree = v.viewer.threadsTree; break;
    case F::ViewerStripEmptyLines: viewer.stripEmptyLines = v.viewer.stripEmptyLines; break;
    case F::ViewerExpandTabs: viewer.expandTabs = v.viewer.expandTabs; break;
    case F::ViewerTabSize: viewer.tabSize = v.viewer.tabSize; break;
    case F::CabinetSelector:
        setChecked(Main::CabinetSelector, v.cabinetSelector == 1);
        setChecked(Main::ClassicSelector, v.cabinetSelector == 0);
        break;
    case F::CabinetDirectory: cabinetDirectory_ = v.cabinetDirectory; break;
    case F::MainWindowLeft: mainWindowPosition_.left = v.mainWindow.left; break;
    case F::MainWindowTop: mainWindowPosition_.top = v.mainWindow.top; break;
    case F::MainWindowWidth: mainWindowPosition_.width = v.mainWindow.width; break;
    case F::MainWindowHeight: mainWindowPosition_.height = v.mainWindow.height; break;
    case F::ClassicSelectorLeft: classicSelectorPosition_.left = v.classicSelector.left; break;
    case F::ClassicSelectorTop: classicSelectorPosition_.top = v.classicSelector.top; break;
    case F::ClassicSelectorWidth: classicSelectorPosition_.width = v.classicSelector.width; break;
    case F::ClassicSelectorHeight: classicSelectorPosition_.height = v.classicSelector.height; break;
    case F::CabinetInspectorLeft: cabinetInspectorPosition_.left = v.cabinetInspector.left; break;
    case F::CabinetInspectorTop: cabinetInspectorPosition_.top = v.cabinetInspector.top; break;
    case F::CabinetInspectorWidth: cabinetInspectorPosition_.width = v.cabinetInspector.width; break;
    case F::CabinetInspectorHeight: cabinetInspectorPosition_.height = v.cabinetInspector.height; break;
    case F::FileViewerLeft: fileViewerPosition_.left = v.fileViewer.left; break;
    case F::FileViewerTop: fileViewerPosition_.top = v.fileViewer.top; break;
    case F::FileViewerWidth: fileViewerPosition_.width = v.fileViewer.width; break;
    // The reader forgets a too small viewer's left once the height is read.
    case F::FileViewerHeight:
        fileViewerPosition_.height = v.fileViewer.height;
        fileViewerPosition_.left = v.fileViewer.left;
        break;
    case F::SortClassicOrder: sort_.classicOrder = v.sort.classicOrder; break;
    case F::SortInspectorKey: sort_.inspectorKey = v.sort.inspectorKey; break;
    case F::SortInspectorReverse: sort_.inspectorReverse = v.sort.inspectorReverse; break;
    case F::FontFaceName: viewerFontValues_.faceName = v.font.faceName; break;
    case F::FontHeight: viewerFontValues_.height = v.font.height; break;
    case F::FontPointSize: viewerFontValues_.pointSize = v.font.pointSize; break;
    case F::FontWeight: viewerFontValues_.weight = v.font.weight; break;
    case F::FontItalic: viewerFontValues_.italic = v.font.italic; break;
    }
}

// Sends a default-constructed SettingsValues through applySettingsField, so defaults and loaded
// values take the same path. The loop relies on the field enumerators being numbered without gaps
// from 0 up to kSettingsFieldCount.
void WKVDlgMain::applyDefaults() {
    const SettingsValues defaults;
    for (size_t i = 0; i < kSettingsFieldCount; ++i) {
        const auto field = static_cast<SettingsField>(i);
        if (field == SettingsField::DestinationPath || field == SettingsField::SingleFileName ||
            field == SettingsField::Extension || field == SettingsField::CabinetDirectory) {
            continue;
        }
        applySettingsField(field, defaults);
    }
    // Into multiple files: Append checked and disabled.
    multipleFilesRules();
    // Applying the wrap and TAB fields only sets their check boxes, so the edits that depend on
    // them are brought into line here.
    wrapRule();
    tabRule();
}

// Changes only what is enabled, not what is checked: the names option chosen earlier is still
// there when the user goes back to multiple files.
void WKVDlgMain::singleFileRules() {
    enable(Main::SameNames, false);
    enable(Main::OtherExtension, false);
    enable(Main::Extension, false);
    enable(Main::Append, true);
}

// The counterpart of singleFileRules; it must touch the same four controls, or one would stay
// disabled after a switch. Append keeps its check state while disabled, and outputChoice still
// reads it.
void WKVDlgMain::multipleFilesRules() {
    enable(Main::SameNames, true);
    enable(Main::OtherExtension, true);
    enable(Main::Extension, true);
    enable(Main::Append, false);
}

// Enables the options without checking any. After a switch from database export, LineWrap is
// enabled but unchecked, so wrapRule leaves the margin and line length edits disabled until the
// user checks it.
void WKVDlgMain::textFormatRules() {
    for (const Main id : {Main::StandardHeader, Main::MaximumHeader, Main::MinimumHeader, Main::MessageText, Main::MessageMap, Main::LineWrap, Main::StripEmptyLines}) {
        enable(id, true);
    }
    wrapRule();
    enable(Main::ExpandTabs, true);
    tabRule();
}

// Disabling alone would not be enough, because outputChoice and runCommand look at check states
// and not at whether a box is enabled; the options are therefore unchecked as well. Returning to a
// text format does not bring the old checks back.
void WKVDlgMain::databaseExportRules() {
    for (const Main id : {Main::StandardHeader, Main::MaximumHeader, Main::MinimumHeader, Main::MessageText, Main::MessageMap, Main::StripEmptyLines, Main::LineWrap,
                         Main::ExpandTabs}) {
        clear(id);
    }
    // The edits are only disabled and keep their texts. With LineWrap and ExpandTabs unchecked,
    // runCommand does not check these numbers.
    for (const Main id : {Main::LineLength, Main::LeftMargin, Main::TabSize}) enable(id, false);
}

// Stands between the two other rules: the header and text or map choices are cleared as for the
// database, while the layout options stay open as for text.
void WKVDlgMain::tapcisRules() {
    for (const Main id : {Main::StandardHeader, Main::MaximumHeader, Main::MinimumHeader, Main::MessageText, Main::MessageMap}) clear(id);
    enable(Main::StripEmptyLines, true);
    enable(Main::LineWrap, true);
    wrapRule();
    enable(Main::ExpandTabs, true);
    tabRule();
}

// The two edits follow the check box. It must run again after each change of LineWrap made by
// code, since only a click calls it by itself.
void WKVDlgMain::wrapRule() {
    const bool wrap = isChecked(Main::LineWrap);
    enable(Main::LeftMargin, wrap);
    enable(Main::LineLength, wrap);
}

void WKVDlgMain::tabRule() { enable(Main::TabSize, isChecked(Main::ExpandTabs)); }

// The file choice is settled here by disabling one group without enabling the other, so it expects
// controls that are still enabled. After a switch from single to multiple files it would leave
// both groups disabled; multipleFilesRules is the one for that case.
void WKVDlgMain::loadedStateRules() {
    wrapRule();
    tabRule();
    if (isChecked(Main::IntoSingleFile)) {
        for (const Main id : {Main::SameNames, Main::OtherExtension, Main::Extension}) enable(id, false);
    } else {
        enable(Main::Append, false);
    }
}

// Checking the minimum header while the standard header is on leaves only the minimum one.
// Unchecking returns at once, so having no header at all is allowed. The setChecked calls emit no
// clicked signal and do not lead back here.
void WKVDlgMain::headerRule(Main id) {
    if (!isChecked(id)) return;
    for (const Main other : {Main::StandardHeader, Main::MinimumHeader, Main::MaximumHeader}) {
        if (other != id) setChecked(other, false);
    }
}

// The same for the pair of text and map: at most one stays checked after a click, and neither may
// be.
void WKVDlgMain::textMapRule(Main id) {
    if (!isChecked(id)) return;
    setChecked(id == Main::MessageText ? Main::MessageMap : Main::MessageText, false);
}

// Takes the controls as they are, without range checks; runCommand makes those before it opens the
// status dialog.
OutputChoice WKVDlgMain::outputChoice() const {
    OutputChoice c;
    c.standardHeader = isChecked(Main::StandardHeader);
    c.minimumHeader = isChecked(Main::MinimumHeader);
    c.maximumHeader = isChecked(Main::MaximumHeader);
    c.messageText = isChecked(Main::MessageText);
    c.messageMap = isChecked(Main::MessageMap);
    c.formfeedSeparated = isChecked(Main::FormfeedSeparated);
    c.databaseExport = isChecked(Main::DatabaseExport);
    c.tapcisFormat = isChecked(Main::TapcisFormat);
    c.charset = isChecked(Main::Ansi) ? kavrin::Charset::Ansi : kavrin::Charset::Oem;
    c.lineWrap = isChecked(Main::LineWrap);
    c.stripEmptyLines = isChecked(Main::StripEmptyLines);
    c.expandTabs = isChecked(Main::ExpandTabs);
    c.append = isChecked(Main::Append);
    c.intoSingleFile = isChecked(Main::IntoSingleFile);
    c.leftMargin = dialogNumber(toLocalText(text(Main::LeftMargin)));
    c.lineLength = dialogNumber(toLocalText(text(Main::LineLength)));
    c.tabSize = dialogNumber(toLocalText(text(Main::TabSize)));
    return c;
}

// The namespace is needed: inside the class the plain name would find this member, which takes no
// argument, and hide the free function.
kavrin::Options WKVDlgMain::runOptions() const { return wkavrin::runOptions(outputChoice()); }

void WKVDlgMain::setSourceSelector(ChooseSources selector) {
    sourceSelector_ = std::move(selector);
    // Tests the member, since the parameter has been moved from. Setting an empty selector
    // disables the button again.
    enable(Main::AddSources, static_cast<bool>(sourceSelector_));
}

void WKVDlgMain::setDestinationSelector(ChooseDestination selector) {
    destinationSelector_ = std::move(selector);
    enable(Main::DestinationSelector, static_cast<bool>(destinationSelector_));
}

void WKVDlgMain::addSourcesCommand() {
    if (!sourceSelector_) return;
    selectorMode_ = isChecked(Main::CabinetSelector) ? 1 : 0;
    // The wait cursor until the selector's window is up and takes its own.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // A zero timer fires once an event loop runs again, which may be the selector's own, so the
    // restore comes after its window has started. Qt keeps override cursors on a stack, so each
    // set needs exactly one restore, also on Cancel.
    QTimer::singleShot(0, this, [] { QGuiApplication::restoreOverrideCursor(); });
    const std::optional<std::vector<std::string>> chosen = sourceSelector_(selectorMode_);
    // No value means Cancel, while an empty list is a valid answer that adds nothing.
    if (!chosen) return;
    for (const std::string &spec : *chosen) sources_.append(spec);
}

void WKVDlgMain::removeSelectedCommand() {
    QListView *list = sourceList();
    std::vector<int> rows;
    // The rows are copied out as plain numbers before anything is removed, because model indexes
    // do not stay valid once rows go.
    for (const QModelIndex &index : list->selectionModel()->selectedIndexes()) rows.push_back(index.row());
    removeSourceRows(std::move(rows));
}

void WKVDlgMain::removeSourceRows(std::vector<int> rows) {
    // One redraw for the whole change, however many rows go.
    QListView *list = sourceList();
    list->setUpdatesEnabled(false);
    sources_.remove(std::move(rows));
    list->setUpdatesEnabled(true);
}

void WKVDlgMain::emptySourcesCommand() {
    // Closing the question with an answer other than Yes leaves the list as it is.
    if (showMessage(this, str::EmptySourceList, qtkit::MessageIcon::Question, qtkit::MessageButtons::YesNo) ==
        qtkit::MessageAnswer::Yes) {
        sources_.clear();
    }
}

void WKVDlgMain::destinationCommand() {
    if (!destinationSelector_) return;
    const std::optional<std::string> chosen = destinationSelector_();
    if (!chosen) return;
    setText(Main::DestinationPath, fromLocalText(*chosen));
    control<QWidget>(Main::DestinationPath)->setFocus();
}

// The focus moves only after the message has been answered, so the user lands in the edit to
// correct. Returning void lets runCommand refuse and leave in one statement.
void WKVDlgMain::refuse(int textId, std::optional<Main> focusId) {
    showMessage(this, textId, qtkit::MessageIcon::Error);
    if (focusId) control<QWidget>(*focusId)->setFocus();
}

// Goes through the checks one after another and stops at the first that fails, so the user sees
// one message at a time. Nothing is converted until all have passed.
void WKVDlgMain::runCommand() {
    if (isChecked(Main::LineWrap)) {
        const std::optional<uint16_t> margin = dialogNumber(toLocalText(text(Main::LeftMargin)));
        // The empty result is tested first, so a text that gives no number is refused with the
        // same message as one out of range.
        if (!margin || *margin > KAVRINW_MAX_LEFT_MARGIN) return refuse(str::LeftMarginRange, Main::LeftMargin);
        const std::optional<uint16_t> length = dialogNumber(toLocalText(text(Main::LineLength)));
        if (!length || *length < KAVRINW_MIN_LINE_LENGTH || *length > KAVRINW_MAX_LINE_LENGTH) {
            return refuse(str::LineLengthRange, Main::LineLength);
        }
    }
    if (isChecked(Main::ExpandTabs)) {
        const std::optional<uint16_t> tab = dialogNumber(toLocalText(text(Main::TabSize)));
        if (!tab || *tab < KAVRINW_MIN_TAB_SIZE || *tab > KAVRINW_MAX_TAB_SIZE)
            return refuse(str::TabSizeRange, Main::TabSize);
    }
    // This may remove entries, so the test for an empty list has to follow it. False means the
    // user cancelled, and the run ends without another message.
    if (!checkSourceEntries()) return;
    if (sources_.size() == 0) return refuse(str::SourceFilesMissing);
    // Only the first entry must match a file here; the size test above makes at(0) valid.
    if (entryMatches(sources_.at(0).spec).empty()) return refuse(str::NoSourceFileFound);

    const std::string destination = toLocalText(text(Main::DestinationPath));
    if (destination.empty()) return refuse(str::DestinationMissing);
    if (!destinationExists(destination)) return refuse(str::DestinationDoesNotExist);

    RunDestination run;
    run.directory = destinationDirectory(destination);
    run.singleFile = isChecked(Main::IntoSingleFile);
    run.singleFileName = toLocalText(text(Main::SingleFileName));
    run.otherExtension = isChecked(Main::OtherExtension);
    run.extension = toLocalText(text(Main::Extension));
    if (run.singleFile) {
        // A single file needs a name. With multiple files an empty extension is merely questioned:
        // Yes goes on with it, another answer leads back to the edit. With the same names kept,
        // the extension is not looked at.
        if (run.singleFileName.empty()) return refuse(str::ExportNameMissing, Main::SingleFileName);
    } else if (run.otherExtension && run.extension.empty()) {
        if (showMessage(this, str::ExtensionMissing, qtkit::MessageIcon::Error, qtkit::MessageButtons::YesNo) !=
            qtkit::MessageAnswer::Yes) {
            control<QWidget>(Main::Extension)->setFocus();
            return;
        }
    }

    // The status dialog takes over the destination, so run must not be used after this line. exec
    // returns when that dialog has closed.
    WKVDlgStatus status(*this, std::move(run));
    status.exec();
}

// Starts the counters afresh, then adds up the files of each entry whose directory exists. The
// question comes up at the first invalid entry, and its answer holds for the rest. On No the
// invalid entries stay in the list but add nothing to the total.
bool WKVDlgMain::checkSourceEntries() {
    counters_ = RunCounters{};
    bool asked = false;
    bool removeInvalid = false;
    std::vector<int> invalid;
    // The index is tested before it is lowered, which keeps the unsigned value from wrapping
    // inside the loop: three entries give 2, 1, 0, and an empty list gives no pass.
    for (size_t i = sources_.size(); i-- > 0;) {
        const std::string &spec = sources_.at(i).spec;
        if (entryDirectoryExists(spec)) {
            counters_.total += static_cast<int>(kavrin::platform::countFiles(spec));
            continue;
        }
        if (!asked) {
            asked = true;
            const qtkit::MessageAnswer answer = showMessage(this, str::RemoveInvalidSources, qtkit::MessageIcon::Question,
                                                            qtkit::MessageButtons::YesNoCancel);
            // Cancel leaves the list untouched, because removal waits until the loop is over.
            if (answer == qtkit::MessageAnswer::Cancel) return false;
            removeInvalid = answer == qtkit::MessageAnswer::Yes;
        }
        if (removeInvalid) invalid.push_back(static_cast<int>(i));
    }
    // Removing after the loop keeps the collected indexes right. With entries 1 and 3 of four
    // invalid and Yes answered, the list holds 3 and 1, and both go in one call.
    if (!invalid.empty()) removeSourceRows(std::move(invalid));
    return true;
}

void WKVDlgMain::exitCommand() {
    const QWidget *frame = window();
    // Qt's x and y include the window frame, as does the move in setupWindow, so the window does
    // not creep by its border from one session to the next.
    mainWindowPosition_.left = toInt16(frame->x());
    mainWindowPosition_.top = toInt16(frame->y());
    // The result is ignored, since the viewer's temporary file need not exist.
    std::remove(viewerTemporaryPath().c_str());
    // Must come after the position has been stored, or the file would get the previous one.
    saveSettings(*this);
    if (appli_.helpUsed()) appli_.quitHelp();
    closeDialog();
}

void WKVDlgMain::aboutCommand() {
    WKVDlgAbout about(this);
    about.exec();
}

// The flag takes the result of this call, and exitCommand uses it to decide whether help has to be
// closed.
void WKVDlgMain::helpCommand() { appli_.setHelpUsed(appli_.help().showContents(fromLocalText(helpPath()))); }

// Hides the dialog and tells its listeners, but deletes nothing, so callers such as setupWindow
// can still return normally afterwards.
void WKVDlgMain::closeDialog() {
    hide();
    emit dialogClosed();
}

}  // namespace wkavrin

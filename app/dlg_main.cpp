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
#include "app/run_plan.h"
#include "app/settings_file.h"
#include "platform/dir_search.h"
#include "platform/path.h"
#include "qtkit/controls.h"
#include "qtkit/help_window.h"
#include "qtkit/hint_line.h"

namespace wkavrin {

namespace {

using namespace ctl::main;

// Paths take as much as the system allows; the other limits are the edits'.
constexpr int kPathLimit = PATH_MAX - 1;
constexpr int kSingleFileNameLimit = 12;
constexpr int kExtensionLimit = 3;
constexpr int kLeftMarginLimit = 2;
constexpr int kLineLengthLimit = 3;
constexpr int kTabSizeLimit = 2;

std::string currentDirectory() {
    std::string dir(PATH_MAX, '\0');
    while (::getcwd(dir.data(), dir.size()) == nullptr) {
        if (errno != ERANGE) return ".";
        dir.resize(dir.size() * 2);
    }
    dir.resize(std::char_traits<char>::length(dir.c_str()));
    return dir;
}

int16_t toInt16(int value) { return static_cast<int16_t>(std::clamp(value, INT16_MIN, INT16_MAX)); }

}  // namespace

QString fromLocalText(std::string_view text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toLocalText(const QString &text) { return text.toLocal8Bit().toStdString(); }

WKVDlgMain::WKVDlgMain(WKVAppli &appli, QWidget *parent)
    : QWidget(parent), appli_(appli), startupDirectory_(currentDirectory()) {
    appli_.setHelpUsed(false);
    controls_ = qtkit::buildDialog(*this, DLG_MAIN);
    highlightBrush_ = palette().highlight();
    windowBrush_ = palette().base();

    QListView *list = sourceList();
    list->setModel(&sources_);
    list->setItemDelegate(new SourceItemDelegate(highlightBrush_, windowBrush_, list));
    hintLine_ = new qtkit::HintLine(this, control<QLabel>(HintLine), str::HintBase);
    connectCommands();
    // No selector yet: the two buttons wait for theirs.
    enable(AddSources, false);
    enable(DestinationSelector, false);
}

void WKVDlgMain::connectCommands() {
    const auto onClick = [this](int id, auto handler) {
        connect(control<QAbstractButton>(id), &QAbstractButton::clicked, this, handler);
    };
    onClick(AddSources, [this] { addSourcesCommand(); });
    onClick(RemoveSources, [this] { removeSelectedCommand(); });
    onClick(EmptySources, [this] { emptySourcesCommand(); });
    onClick(DestinationSelector, [this] { destinationCommand(); });
    onClick(ctl::main::Run, [this] { runCommand(); });
    onClick(About, [this] { aboutCommand(); });
    onClick(Exit, [this] { exitCommand(); });
    onClick(ctl::Help, [this] { helpCommand(); });

    onClick(IntoSingleFile, [this] {
        singleFileRules();
        control<QWidget>(SingleFileName)->setFocus();
    });
    onClick(IntoMultipleFiles, [this] { multipleFilesRules(); });
    onClick(OtherExtension, [this] {
        if (isChecked(OtherExtension)) control<QWidget>(Extension)->setFocus();
    });
    for (const int id : {LineSeparated, FormfeedSeparated}) onClick(id, [this] { textFormatRules(); });
    onClick(DatabaseExport, [this] {
        if (isChecked(DatabaseExport)) databaseExportRules();
    });
    onClick(TapcisFormat, [this] {
        if (isChecked(TapcisFormat)) tapcisRules();
    });
    for (const int id : {StandardHeader, MinimumHeader, MaximumHeader}) onClick(id, [this, id] { headerRule(id); });
    for (const int id : {MessageText, MessageMap}) onClick(id, [this, id] { textMapRule(id); });
    onClick(LineWrap, [this] { wrapRule(); });
    onClick(ExpandTabs, [this] { tabRule(); });

    for (const int id : {SingleFileName, Extension}) control<QWidget>(id)->installEventFilter(this);
}

bool WKVDlgMain::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == control<QObject>(SingleFileName)) {
            setChecked(IntoSingleFile, true);
            setChecked(IntoMultipleFiles, false);
            singleFileRules();
        } else if (watched == control<QObject>(Extension)) {
            setChecked(SameNames, false);
            setChecked(OtherExtension, true);
        }
    }
    return QWidget::eventFilter(watched, event);
}

WKVDlgMain::~WKVDlgMain() { KAVRINEXIT(); }

std::string WKVDlgMain::startupPath(std::string_view name) const {
    return kavrin::platform::joinPath(startupDirectory_, name);
}

QListView *WKVDlgMain::sourceList() const { return control<QListView>(SourceList); }

bool WKVDlgMain::setupWindow() {
    setWindowTitle(QString());

    int16_t major = 0;
    int16_t minor = 0;
    KAVRINVER(&major, &minor);
    if (major != KAVRINW_VERSION_MAJOR || minor != KAVRINW_VERSION_MINOR) {
        // A run that refuses to start leaves the settings file as it is.
        appli_.setSettingsSaved(true);
        showMessage(this, str::IncorrectLibrary, qtkit::MessageIcon::Error, qtkit::MessageButtons::Ok,
                    {KAVRINW_VERSION_MAJOR, KAVRINW_VERSION_MINOR, major, minor});
        closeDialog();
        return false;
    }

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
    qtkit::setTextLimit(control<QLineEdit>(DestinationPath), kPathLimit);
    qtkit::setTextLimit(control<QLineEdit>(SingleFileName), kSingleFileNameLimit);
    qtkit::setTextLimit(control<QLineEdit>(Extension), kExtensionLimit);
    qtkit::setTextLimit(control<QLineEdit>(LeftMargin), kLeftMarginLimit);
    qtkit::setTextLimit(control<QLineEdit>(LineLength), kLineLengthLimit);
    qtkit::setTextLimit(control<QLineEdit>(TabSize), kTabSizeLimit);
}

void WKVDlgMain::buildViewerFont() {
    const LogicalFont logical = viewerLogicalFont(viewerFontValues_);
    fontSelection_ = viewerFontSelection(logical);
    viewerFont_ = makeFont(logical);
}

bool WKVDlgMain::isChecked(int id) const {
    const auto *button = control<QAbstractButton>(id);
    return button && button->isChecked();
}

void WKVDlgMain::setChecked(int id, bool checked) {
    if (auto *button = control<QAbstractButton>(id)) button->setChecked(checked);
}

QString WKVDlgMain::text(int id) const {
    if (const auto *edit = control<QLineEdit>(id)) return edit->text();
    if (const auto *label = control<QLabel>(id)) return label->text();
    if (const auto *button = control<QAbstractButton>(id)) return button->text();
    return {};
}

void WKVDlgMain::setText(int id, const QString &text) {
    if (auto *edit = control<QLineEdit>(id)) {
        qtkit::setEditText(edit, text);
    } else if (auto *label = control<QLabel>(id)) {
        label->setText(text);
    }
}

void WKVDlgMain::enable(int id, bool enabled) {
    if (QWidget *widget = controls_.find(id)) widget->setEnabled(enabled);
}

void WKVDlgMain::clear(int id) {
    setChecked(id, false);
    enable(id, false);
}

SettingsValues WKVDlgMain::collectSettings() const {
    SettingsValues v;
    v.destinationPath = toLocalText(text(DestinationPath));
    v.singleFileName = toLocalText(text(SingleFileName));
    v.extension = toLocalText(text(Extension));
    v.outputFiles = isChecked(IntoSingleFile) ? 1 : 2;
    v.outputNames = isChecked(SameNames) ? 1 : 2;
    v.append = isChecked(Append);

    v.leftMargin = toLocalText(text(LeftMargin));
    v.lineLength = toLocalText(text(LineLength));
    v.charset = isChecked(Ansi) ? 1 : 2;
    v.standardHeader = isChecked(StandardHeader);
    v.maximumHeader = isChecked(MaximumHeader);
    v.minimumHeader = isChecked(MinimumHeader);
    v.messageMap = isChecked(MessageMap);
    v.messageText = isChecked(MessageText);
    v.lineSeparated = isChecked(LineSeparated);
    v.formfeedSeparated = isChecked(FormfeedSeparated);
    v.databaseExport = isChecked(DatabaseExport);
    v.tapcisFormat = isChecked(TapcisFormat);
    v.lineWrap = isChecked(LineWrap);
    v.stripEmptyLines = isChecked(StripEmptyLines);
    v.expandTabs = isChecked(ExpandTabs);
    v.tabSize = toLocalText(text(TabSize));

    v.viewer = viewerParameters_;
    v.cabinetSelector = isChecked(CabinetSelector) ? 1 : 0;
    v.cabinetDirectory = cabinetDirectory_;
    v.mainWindow = mainWindowPosition_;
    v.classicSelector = classicSelectorPosition_;
    v.cabinetInspector = cabinetInspectorPosition_;
    v.fileViewer = fileViewerPosition_;
    v.sort = sort_;
    v.font = viewerFontValues_;
    for (const WKVCIMFile &entry : sources_.entries()) v.sourceEntries.push_back(entry.spec);
    return v;
}

void WKVDlgMain::applySettingsField(SettingsField field, const SettingsValues &v) {
    using F = SettingsField;
    ViewerParameters &viewer = viewerParameters_;
    switch (field) {
    case F::VersionMajor:
    case F::VersionMinor:
    case F::SourceFiles:
    case F::Count:
        break;
    case F::DestinationPath: setText(DestinationPath, fromLocalText(v.destinationPath)); break;
    case F::SingleFileName: setText(SingleFileName, fromLocalText(v.singleFileName)); break;
    case F::Extension: setText(Extension, fromLocalText(v.extension)); break;
    case F::OutputFiles:
        setChecked(IntoSingleFile, v.outputFiles == 1);
        setChecked(IntoMultipleFiles, v.outputFiles == 2);
        break;
    case F::OutputNames:
        setChecked(SameNames, v.outputNames == 1);
        setChecked(OtherExtension, v.outputNames == 2);
        break;
    case F::Append: setChecked(Append, v.append == 1); break;
    case F::LeftMargin: setText(LeftMargin, fromLocalText(v.leftMargin)); break;
    case F::LineLength: setText(LineLength, fromLocalText(v.lineLength)); break;
    case F::Charset:
        setChecked(Ansi, v.charset == 1);
        setChecked(Oem, v.charset == 2);
        break;
    case F::StandardHeader: setChecked(StandardHeader, v.standardHeader == 1); break;
    case F::MaximumHeader: setChecked(MaximumHeader, v.maximumHeader == 1); break;
    case F::MinimumHeader: setChecked(MinimumHeader, v.minimumHeader == 1); break;
    case F::MessageMap: setChecked(MessageMap, v.messageMap == 1); break;
    case F::MessageText: setChecked(MessageText, v.messageText == 1); break;
    case F::LineSeparated:
        setChecked(LineSeparated, v.lineSeparated == 1);
        if (v.lineSeparated == 1) textFormatRules();
        break;
    case F::FormfeedSeparated:
        setChecked(FormfeedSeparated, v.formfeedSeparated == 1);
        if (v.formfeedSeparated == 1) textFormatRules();
        break;
    case F::DatabaseExport:
        setChecked(DatabaseExport, v.databaseExport == 1);
        if (v.databaseExport == 1) databaseExportRules();
        break;
    case F::TapcisFormat:
        setChecked(TapcisFormat, v.tapcisFormat == 1);
        if (v.tapcisFormat == 1) tapcisRules();
        break;
    case F::LineWrap: setChecked(LineWrap, v.lineWrap == 1); break;
    case F::StripEmptyLines: setChecked(StripEmptyLines, v.stripEmptyLines == 1); break;
    case F::ExpandTabs: setChecked(ExpandTabs, v.expandTabs == 1); break;
    case F::TabSize: setText(TabSize, fromLocalText(v.tabSize)); break;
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
        setChecked(CabinetSelector, v.cabinetSelector == 1);
        setChecked(ClassicSelector, v.cabinetSelector == 0);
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
    wrapRule();
    tabRule();
}

void WKVDlgMain::singleFileRules() {
    enable(SameNames, false);
    enable(OtherExtension, false);
    enable(Extension, false);
    enable(Append, true);
}

void WKVDlgMain::multipleFilesRules() {
    enable(SameNames, true);
    enable(OtherExtension, true);
    enable(Extension, true);
    enable(Append, false);
}

void WKVDlgMain::textFormatRules() {
    for (const int id : {StandardHeader, MaximumHeader, MinimumHeader, MessageText, MessageMap, LineWrap, StripEmptyLines}) {
        enable(id, true);
    }
    wrapRule();
    enable(ExpandTabs, true);
    tabRule();
}

void WKVDlgMain::databaseExportRules() {
    for (const int id : {StandardHeader, MaximumHeader, MinimumHeader, MessageText, MessageMap, StripEmptyLines, LineWrap,
                         ExpandTabs}) {
        clear(id);
    }
    for (const int id : {LineLength, LeftMargin, TabSize}) enable(id, false);
}

void WKVDlgMain::tapcisRules() {
    for (const int id : {StandardHeader, MaximumHeader, MinimumHeader, MessageText, MessageMap}) clear(id);
    enable(StripEmptyLines, true);
    enable(LineWrap, true);
    wrapRule();
    enable(ExpandTabs, true);
    tabRule();
}

void WKVDlgMain::wrapRule() {
    const bool wrap = isChecked(LineWrap);
    enable(LeftMargin, wrap);
    enable(LineLength, wrap);
}

void WKVDlgMain::tabRule() { enable(TabSize, isChecked(ExpandTabs)); }

void WKVDlgMain::loadedStateRules() {
    wrapRule();
    tabRule();
    if (isChecked(IntoSingleFile)) {
        for (const int id : {SameNames, OtherExtension, Extension}) enable(id, false);
    } else {
        enable(Append, false);
    }
}

void WKVDlgMain::headerRule(int id) {
    if (!isChecked(id)) return;
    for (const int other : {StandardHeader, MinimumHeader, MaximumHeader}) {
        if (other != id) setChecked(other, false);
    }
}

void WKVDlgMain::textMapRule(int id) {
    if (!isChecked(id)) return;
    setChecked(id == MessageText ? MessageMap : MessageText, false);
}

RunOptions WKVDlgMain::runOptions() const {
    const bool standard = isChecked(StandardHeader);
    const bool maximum = isChecked(MaximumHeader);
    const std::pair<bool, uint16_t> bits[] = {
        {standard && !maximum, ::Header},
        {isChecked(MessageText), ::MessageText},
        {maximum, ::MaximumHeader},
        {isChecked(MinimumHeader) && !maximum && !standard, ::MinimumHeader},
        {isChecked(MessageMap), ::MessageMap},
        {isChecked(FormfeedSeparated), ::FormfeedSeparated},
        {isChecked(TapcisFormat), ::TapcisFormat},
        {isChecked(DatabaseExport), ::DatabaseExport},
        {isChecked(Ansi), ::AnsiCharset},
        {isChecked(LineWrap), ::LineWrap},
        {isChecked(StripEmptyLines), ::StripEmptyLines},
        {isChecked(ExpandTabs), ::ExpandTabs},
        {isChecked(Append) && isChecked(IntoSingleFile), ::AppendOutput},
    };
    RunOptions options;
    for (const auto &[set, bit] : bits) {
        if (set) options.flags = static_cast<uint16_t>(options.flags | bit);
    }
    readRunNumbers(options, toLocalText(text(LeftMargin)), toLocalText(text(LineLength)), toLocalText(text(TabSize)));
    return options;
}

void WKVDlgMain::setSourceSelector(ChooseSources selector) {
    sourceSelector_ = std::move(selector);
    enable(AddSources, static_cast<bool>(sourceSelector_));
}

void WKVDlgMain::setDestinationSelector(ChooseDestination selector) {
    destinationSelector_ = std::move(selector);
    enable(DestinationSelector, static_cast<bool>(destinationSelector_));
}

void WKVDlgMain::addSourcesCommand() {
    if (!sourceSelector_) return;
    selectorMode_ = isChecked(CabinetSelector) ? 1 : 0;
    // The wait cursor until the selector's window is up and takes its own.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QTimer::singleShot(0, this, [] { QGuiApplication::restoreOverrideCursor(); });
    const std::optional<std::vector<std::string>> chosen = sourceSelector_(selectorMode_);
    if (!chosen) return;
    for (const std::string &spec : *chosen) sources_.append(spec);
}

void WKVDlgMain::removeSelectedCommand() {
    QListView *list = sourceList();
    std::vector<int> rows;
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
    if (showMessage(this, str::EmptySourceList, qtkit::MessageIcon::Question, qtkit::MessageButtons::YesNo) ==
        qtkit::MessageAnswer::Yes) {
        sources_.clear();
    }
}

void WKVDlgMain::destinationCommand() {
    if (!destinationSelector_) return;
    const std::optional<std::string> chosen = destinationSelector_();
    if (!chosen) return;
    setText(DestinationPath, fromLocalText(*chosen));
    control<QWidget>(DestinationPath)->setFocus();
}

void WKVDlgMain::refuse(int textId, int focusId) {
    showMessage(this, textId, qtkit::MessageIcon::Error);
    if (focusId != qtkit::kNoId) control<QWidget>(focusId)->setFocus();
}

void WKVDlgMain::runCommand() {
    if (isChecked(LineWrap)) {
        const std::optional<uint16_t> margin = dialogNumber(toLocalText(text(LeftMargin)));
        if (!margin || *margin > kMaxLeftMargin) return refuse(str::LeftMarginRange, LeftMargin);
        const std::optional<uint16_t> length = dialogNumber(toLocalText(text(LineLength)));
        if (!length || *length < kMinLineLength || *length > kMaxLineLength) {
            return refuse(str::LineLengthRange, LineLength);
        }
    }
    if (isChecked(ExpandTabs)) {
        const std::optional<uint16_t> tab = dialogNumber(toLocalText(text(TabSize)));
        if (!tab || *tab < kMinTabSize || *tab > kMaxTabSize) return refuse(str::TabSizeRange, TabSize);
    }
    if (!checkSourceEntries()) return;
    if (sources_.size() == 0) return refuse(str::SourceFilesMissing, qtkit::kNoId);
    if (entryMatches(sources_.at(0).spec).empty()) return refuse(str::NoSourceFileFound, qtkit::kNoId);

    const std::string destination = toLocalText(text(DestinationPath));
    if (destination.empty()) return refuse(str::DestinationMissing, qtkit::kNoId);
    if (!destinationExists(destination)) return refuse(str::DestinationDoesNotExist, qtkit::kNoId);

    RunDestination run;
    run.directory = destinationDirectory(destination);
    run.singleFile = isChecked(IntoSingleFile);
    run.singleFileName = toLocalText(text(SingleFileName));
    run.otherExtension = isChecked(OtherExtension);
    run.extension = toLocalText(text(Extension));
    if (run.singleFile) {
        if (run.singleFileName.empty()) return refuse(str::ExportNameMissing, SingleFileName);
    } else if (run.otherExtension && run.extension.empty()) {
        if (showMessage(this, str::ExtensionMissing, qtkit::MessageIcon::Error, qtkit::MessageButtons::YesNo) !=
            qtkit::MessageAnswer::Yes) {
            control<QWidget>(Extension)->setFocus();
            return;
        }
    }

    WKVDlgStatus status(*this, std::move(run));
    status.exec();
}

bool WKVDlgMain::checkSourceEntries() {
    counters_ = RunCounters{};
    bool asked = false;
    bool removeInvalid = false;
    std::vector<int> invalid;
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
            if (answer == qtkit::MessageAnswer::Cancel) return false;
            removeInvalid = answer == qtkit::MessageAnswer::Yes;
        }
        if (removeInvalid) invalid.push_back(static_cast<int>(i));
    }
    if (!invalid.empty()) removeSourceRows(std::move(invalid));
    return true;
}

void WKVDlgMain::exitCommand() {
    const QWidget *frame = window();
    mainWindowPosition_.left = toInt16(frame->x());
    mainWindowPosition_.top = toInt16(frame->y());
    std::remove(viewerTemporaryPath().c_str());
    saveSettings(*this);
    if (appli_.helpUsed()) appli_.quitHelp();
    closeDialog();
}

void WKVDlgMain::aboutCommand() {
    WKVDlgAbout about(this);
    about.exec();
}

void WKVDlgMain::helpCommand() { appli_.setHelpUsed(appli_.help().showContents(fromLocalText(helpPath()))); }

void WKVDlgMain::closeDialog() {
    hide();
    emit dialogClosed();
}

}  // namespace wkavrin

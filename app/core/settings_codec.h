// The settings file wkavrin.ini as text: the reader turns its lines into
// values (field by field, in the order the application applies them) and the
// writer turns values back into lines.  No file access and no Qt here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wkavrin {

// A window left position of this value means that none is recorded.
constexpr int16_t kNoPosition = -32768;

struct WindowPosition {
    int16_t left = kNoPosition;
    int16_t top = 0;
    int16_t width = 0;
    int16_t height = 0;
    friend bool operator==(const WindowPosition &, const WindowPosition &) = default;
};

// The file viewer's own conversion and display switches (0/1 unless noted).
struct ViewerParameters {
    int16_t lineLength = 80;  // 20..32000
    int16_t generateMessage = 1;
    int16_t standardHeader = 1;
    int16_t maximumHeader = 0;
    int16_t minimumHeader = 0;
    int16_t lineWrap = 1;
    int16_t alwaysOnTop = 0;
    int16_t threadsTree = 1;
    int16_t stripEmptyLines = 0;
    int16_t expandTabs = 1;
    int16_t tabSize = 8;  // 2..32
    friend bool operator==(const ViewerParameters &, const ViewerParameters &) = default;
};

struct SortSettings {
    int16_t classicOrder = 0;      // 0 newest on top, 1 oldest on top
    int16_t inspectorKey = 0;      // 0..6, strings 5001..5007
    int16_t inspectorReverse = 0;  // 0/1
    friend bool operator==(const SortSettings &, const SortSettings &) = default;
};

struct ViewerFontValues {
    std::string faceName = "System";
    int16_t height = -13;  // logical units; negative: character height
    int16_t pointSize = 100;  // tenths of a point
    int16_t weight = 400;
    int16_t italic = 0;  // the italic byte, 0 upright
    friend bool operator==(const ViewerFontValues &, const ViewerFontValues &) = default;
};

// Everything the file holds, with the defaults of a first start.  Texts of
// edits are kept as texts: the writer writes them as the user typed them.
struct SettingsValues {
    std::string destinationPath;
    std::string singleFileName;
    std::string extension;
    int16_t outputFiles = 2;  // 1 into a single file, 2 into multiple files
    int16_t outputNames = 1;  // 1 with the same names, 2 with another extension
    int16_t append = 1;

    std::string leftMargin = "0";
    std::string lineLength = "80";
    int16_t charset = 1;  // 1 ANSI, 2 OEM
    int16_t standardHeader = 1;
    int16_t maximumHeader = 0;
    int16_t minimumHeader = 0;
    int16_t messageMap = 0;
    int16_t messageText = 1;
    int16_t lineSeparated = 1;
    int16_t formfeedSeparated = 0;
    int16_t databaseExport = 0;
    int16_t tapcisFormat = 0;
    int16_t lineWrap = 1;
    int16_t stripEmptyLines = 0;
    int16_t expandTabs = 1;
    std::string tabSize = "8";

    ViewerParameters viewer;

    int16_t cabinetSelector = 1;  // 1 filing cabinet, 0 classic
    std::string cabinetDirectory;

    WindowPosition mainWindow;
    WindowPosition classicSelector;
    WindowPosition cabinetInspector;
    WindowPosition fileViewer;

    SortSettings sort;
    ViewerFontValues font;

    std::vector<std::string> sourceEntries;

    friend bool operator==(const SettingsValues &, const SettingsValues &) = default;
};

// The fields in the order the reader takes them and the application applies
// them.  Count is one past the last.
enum class SettingsField : uint8_t {
    VersionMajor,
    VersionMinor,
    DestinationPath,
    SingleFileName,
    Extension,
    OutputFiles,
    OutputNames,
    Append,
    LeftMargin,
    LineLength,
    Charset,
    StandardHeader,
    MaximumHeader,
    MinimumHeader,
    MessageMap,
    MessageText,
    LineSeparated,
    FormfeedSeparated,
    DatabaseExport,
    TapcisFormat,
    LineWrap,
    StripEmptyLines,
    ExpandTabs,
    TabSize,
    ViewerLineLength,
    ViewerGenerateMessage,
    ViewerStandardHeader,
    ViewerMaximumHeader,
    ViewerMinimumHeader,
    ViewerLineWrap,
    ViewerAlwaysOnTop,
    ViewerThreadsTree,
    ViewerStripEmptyLines,
    ViewerExpandTabs,
    ViewerTabSize,
    CabinetSelector,
    CabinetDirectory,
    MainWindowLeft,
    MainWindowTop,
    MainWindowWidth,
    MainWindowHeight,
    ClassicSelectorLeft,
    ClassicSelectorTop,
    ClassicSelectorWidth,
    ClassicSelectorHeight,
    CabinetInspectorLeft,
    CabinetInspectorTop,
    CabinetInspectorWidth,
    CabinetInspectorHeight,
    FileViewerLeft,
    FileViewerTop,
    FileViewerWidth,
    FileViewerHeight,
    SortClassicOrder,
    SortInspectorKey,
    SortInspectorReverse,
    FontFaceName,
    FontHeight,
    FontPointSize,
    FontWeight,
    FontItalic,
    SourceFiles,
    Count
};
constexpr size_t kSettingsFieldCount = static_cast<size_t>(SettingsField::Count);

// Limits of the reader.  The writer never produces more than
// kMaxSourceEntriesWritten entries; a file with more than kMaxSettingsLines
// stored lines, or any line longer than kMaxSettingsLineLength characters, is
// rejected.
constexpr size_t kMaxSettingsLines = 110;
constexpr size_t kMaxSettingsLineLength = 8191;
constexpr size_t kMaxSourceEntriesWritten = 100;
// A viewer position smaller than this is not used (its left is forgotten).
constexpr int16_t kMinViewerWidth = 300;
constexpr int16_t kMinViewerHeight = 150;

struct SettingsReadResult {
    // True when every keyed line was found and every value was in range.
    bool accepted = false;
    // The fields read and found valid, in SettingsField order.  values holds
    // what was read for these and the defaults for all others, so a caller
    // can apply exactly the values read before a failure.
    size_t fieldsRead = 0;
    SettingsValues values;

    bool wasRead(SettingsField field) const { return static_cast<size_t>(field) < fieldsRead; }
};

// lines: the file's lines without their line ends; lastLineComplete: whether
// the last one ended with a line end (a last line without one is not taken).
SettingsReadResult readSettings(const std::vector<std::string> &lines, bool lastLineComplete);

// The whole file, with LF line ends (the text file layer writes CR LF).
std::string writeSettings(const SettingsValues &values);

// A numeric field as the reader reads it: optional white space, optional
// sign, digits up to the first other character (none: 0), kept to 16 bits.
int16_t readSettingsNumber(std::string_view field);

}  // namespace wkavrin

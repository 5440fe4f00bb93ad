/*
 * Converts between the lines of the settings file and a SettingsValues. Reading is driven by
 * kFields: readSettings collects the usable lines, walks the table row by row, looks up each key's
 * line once, and checks and stores one field at a time until the end or the first failure.
 * writeSettings does not use the table but spells out the same layout by hand, so a field that is
 * added or moved has to be changed in the table, in the writer and in SettingsField together.
 */
#include "app/core/settings_codec.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "platform/path.h"

namespace wkavrin {

namespace {

// The keys in the order the reader looks them up (and the writer writes them).
enum Key : uint8_t { KVersion, KDestination, KParameters, KViewer, KCabinet, KPositions, KSort, KFont, KSources };
// Indexed by Key, so both must keep the same order. The closing "]=" is part of each key, so the
// text after a key begins with field 1. The number of keys also tells readSettings where the
// source entries begin.
constexpr std::array<std::string_view, 9> kKeys = {
    "[Version]=",          "[Destination Path]=", "[Parameters]=", "[Viewer Parameters]=",
    "[CompuServe File Cabinet]=", "[Windows Positions]=", "[Sort]=", "[Viewer Font]=",
    "[Source Files]=",
};

// How a field is checked and where it goes: a number within min..max; a
// number that is only checked; a text taken as it stands; a number within
// min..max kept as the text of an edit; a field that only has to exist.
enum class Kind : uint8_t { Number, Check, Text, NumberText, Marker };

using NumberSlot = int16_t &(*)(SettingsValues &);
using TextSlot = std::string &(*)(SettingsValues &);

// One row of the reading table. numberSlot is set for Number, textSlot for Text and NumberText;
// Check and Marker rows have neither, and readSettings calls no slot for them. min and max are
// inclusive and count only for the numeric kinds.
struct FieldSpec {
    SettingsField field;
    Key key;
    uint8_t number;  // field number on its line, from 1
    Kind kind;
    int16_t min;
    int16_t max;
    NumberSlot numberSlot;
    TextSlot textSlot;
};

constexpr int16_t kMin16 = -32768;
constexpr int16_t kMax16 = 32767;

// Each macro fills both slot columns, one of them with nullptr, so the macro in a row has to suit
// its Kind. The lambdas capture nothing and so convert to plain function pointers, which can reach
// nested members such as viewer.tabSize.
#define KV_NUM(member) [](SettingsValues &v) -> int16_t & { return v.member; }, nullptr
#define KV_TEXT(member) nullptr, [](SettingsValues &v) -> std::string & { return v.member; }

using F = SettingsField;
// The row order decides which values survive a failure: a bad Charset still leaves the line length
// that was read before it. The version rows come first, so a file with another version is turned
// down before any value is stored.
constexpr FieldSpec kFields[] = {
    {F::VersionMajor, KVersion, 1, Kind::Check, 1, 1, nullptr, nullptr},
    {F::VersionMinor, KVersion, 2, Kind::Check, 20, 20, nullptr, nullptr},
    {F::DestinationPath, KDestination, 1, Kind::Text, 0, 0, KV_TEXT(destinationPath)},
    {F::SingleFileName, KDestination, 2, Kind::Text, 0, 0, KV_TEXT(singleFileName)},
    {F::Extension, KDestination, 3, Kind::Text, 0, 0, KV_TEXT(extension)},
    {F::OutputFiles, KDestination, 4, Kind::Number, 1, 2, KV_NUM(outputFiles)},
    {F::OutputNames, KDestination, 5, Kind::Number, 1, 2, KV_NUM(outputNames)},
    {F::Append, KDestination, 6, Kind::Number, 0, 1, KV_NUM(append)},
    {F::LeftMargin, KParameters, 1, Kind::NumberText, 0, 20, KV_TEXT(leftMargin)},
    {F::LineLength, KParameters, 2, Kind::NumberText, 65, 255, KV_TEXT(lineLength)},
    {F::Charset, KParameters, 3, Kind::Number, 1, 2, KV_NUM(charset)},
    {F::StandardHeader, KParameters, 4, Kind::Number, 0, 1, KV_NUM(standardHeader)},
    {F::MaximumHeader, KParameters, 5, Kind::Number, 0, 1, KV_NUM(maximumHeader)},
    {F::MinimumHeader, KParameters, 6, Kind::Number, 0, 1, KV_NUM(minimumHeader)},
    {F::MessageMap, KParameters, 7, Kind::Number, 0, 1, KV_NUM(messageMap)},
    {F::MessageText, KParameters, 8, Kind::Number, 0, 1, KV_NUM(messageText)},
    {F::LineSeparated, KParameters, 9, Kind::Number, 0, 1, KV_NUM(lineSeparated)},
    {F::FormfeedSeparated, KParameters, 10, Kind::Number, 0, 1, KV_NUM(formfeedSeparated)},
    {F::DatabaseExport, KParameters, 11, Kind::Number, 0, 1, KV_NUM(databaseExport)},
    {F::TapcisFormat, KParameters, 12, Kind::Number, 0, 1, KV_NUM(tapcisFormat)},
    {F::LineWrap, KParameters, 13, Kind::Number, 0, 1, KV_NUM(lineWrap)},
    {F::StripEmptyLines, KParameters, 14, Kind::Number, 0, 1, KV_NUM(stripEmptyLines)},
    {F::ExpandTabs, KParameters, 15, Kind::Number, 0, 1, KV_NUM(expandTabs)},
    // The edit holds two characters, and anything typed there must survive the
    // next start, so every two-character number is accepted (the run itself
    // checks 2..32).
    {F::TabSize, KParameters, 16, Kind::NumberText, -9, 99, KV_TEXT(tabSize)},
    {F::ViewerLineLength, KViewer, 1, Kind::Number, 20, 32000, KV_NUM(viewer.lineLength)},
    {F::ViewerGenerateMessage, KViewer, 2, Kind::Number, 0, 1, KV_NUM(viewer.generateMessage)},
    {F::ViewerStandardHeader, KViewer, 3, Kind::Number, 0, 1, KV_NUM(viewer.standardHeader)},
    {F::ViewerMaximumHeader, KViewer, 4, Kind::Number, 0, 1, KV_NUM(viewer.maximumHeader)},
    {F::ViewerMinimumHeader, KViewer, 5, Kind::Number, 0, 1, KV_NUM(viewer.minimumHeader)},
    {F::ViewerLineWrap, KViewer, 6, Kind::Number, 0, 1, KV_NUM(viewer.lineWrap)},
    {F::ViewerAlwaysOnTop, KViewer, 7, Kind::Number, 0, 1, KV_NUM(viewer.alwaysOnTop)},
    {F::ViewerThreadsTree, KViewer, 8, Kind::Number, 0, 1, KV_NUM(viewer.threadsTree)},
    {F::ViewerStripEmptyLines, KViewer, 9, Kind::Number, 0, 1, KV_NUM(viewer.stripEmptyLines)},
    {F::ViewerExpandTabs, KViewer, 10, Kind::Number, 0, 1, KV_NUM(viewer.expandTabs)},
    {F::ViewerTabSize, KViewer, 11, Kind::Number, 2, 32, KV_NUM(viewer.tabSize)},
    {F::CabinetSelector, KCabinet, 1, Kind::Number, 0, 1, KV_NUM(cabinetSelector)},
    {F::CabinetDirectory, KCabinet, 2, Kind::Text, 0, 0, KV_TEXT(cabinetDirectory)},
    {F::MainWindowLeft, KPositions, 1, Kind::Number, kMin16, kMax16, KV_NUM(mainWindow.left)},
    {F::MainWindowTop, KPositions, 2, Kind::Number, kMin16, kMax16, KV_NUM(mainWindow.top)},
    {F::MainWindowWidth, KPositions, 3, Kind::Number, 0, kMax16, KV_NUM(mainWindow.width)},
    {F::MainWindowHeight, KPositions, 4, Kind::Number, 0, kMax16, KV_NUM(mainWindow.height)},
    {F::ClassicSelectorLeft, KPositions, 5, Kind::Number, kMin16, kMax16, KV_NUM(classicSelector.left)},
    {F::ClassicSelectorTop, KPositions, 6, Kind::Number, kMin16, kMax16, KV_NUM(classicSelector.top)},
    {F::ClassicSelectorWidth, KPositions, 7, Kind::Number, 0, kMax16, KV_NUM(classicSelector.width)},
    {F::ClassicSelectorHeight, KPositions, 8, Kind::Number, 0, kMax16, KV_NUM(classicSelector.height)},
    {F::CabinetInspectorLeft, KPositions, 9, Kind::Number, kMin16, kMax16, KV_NUM(cabinetInspector.left)},
    {F::CabinetInspectorTop, KPositions, 10, Kind::Number, kMin16, kMax16, KV_NUM(cabinetInspector.top)},
    {F::CabinetInspectorWidth, KPositions, 11, Kind::Number, 0, kMax16, KV_NUM(cabinetInspector.width)},
    {F::CabinetInspectorHeight, KPositions, 12, Kind::Number, 0, kMax16, KV_NUM(cabinetInspector.height)},
    {F::FileViewerLeft, KPositions, 13, Kind::Number, kMin16, kMax16, KV_NUM(fileViewer.left)},
    {F::FileViewerTop, KPositions, 14, Kind::Number, kMin16, kMax16, KV_NUM(fileViewer.top)},
    {F::FileViewerWidth, KPositions, 15, Kind::Number, 0, kMax16, KV_NUM(fileViewer.width)},
    {F::FileViewerHeight, KPositions, 16, Kind::Number, 0, kMax16, KV_NUM(fileViewer.height)},
    {F::SortClassicOrder, KSort, 1, Kind::Number, 0, 1, KV_NUM(sort.classicOrder)},
    {F::SortInspectorKey, KSort, 2, Kind::Number, 0, 6, KV_NUM(sort.inspectorKey)},
    {F::SortInspectorReverse, KSort, 3, Kind::Number, 0, 1, KV_NUM(sort.inspectorReverse)},
    {F::FontFaceName, KFont, 1, Kind::Text, 0, 0, KV_TEXT(font.faceName)},
    {F::FontHeight, KFont, 2, Kind::Number, -256, 256, KV_NUM(font.height)},
    {F::FontPointSize, KFont, 3, Kind::Number, 0, 1280, KV_NUM(font.pointSize)},
    {F::FontWeight, KFont, 4, Kind::Number, 0, 900, KV_NUM(font.weight)},
    {F::FontItalic, KFont, 5, Kind::Number, 0, 255, KV_NUM(font.italic)},
    {F::SourceFiles, KSources, 1, Kind::Marker, 0, 0, nullptr, nullptr},
};
#undef KV_NUM
#undef KV_TEXT

// A field added to SettingsField without a row here, or a row without a field, stops the build.
static_assert(std::size(kFields) == kSettingsFieldCount);
// wasRead compares a field's enum value with the number of rows done, which works only while row i
// describes field i.
constexpr bool fieldsInOrder() {
    for (size_t i = 0; i < std::size(kFields); ++i) {
        if (static_cast<size_t>(kFields[i].field) != i) return false;
    }
    return true;
}
static_assert(fieldsInOrder(), "the table drives the reading order");

// The size test comes first because substr would cut a shorter line to its own length without
// complaint.
bool startsWithFolded(std::string_view line, std::string_view key) {
    return line.size() >= key.size() && kavrin::platform::equalsFolded(line.substr(0, key.size()), key);
}

// Field n of the text after a key: skip n-1 commas, then up to the next comma.
std::optional<std::string_view> fieldOf(std::string_view rest, unsigned number) {
    for (unsigned n = 1; n < number; ++n) {
        const size_t comma = rest.find(',');
        if (comma == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(comma + 1);
    }
    // With no further comma, find gives npos and substr takes the whole rest. In "a,,c" field 2 is
    // empty but present, while field 4 is nothing.
    return rest.substr(0, rest.find(','));
}

// The range from tab to carriage return takes in line feed, vertical tab and form feed, the white
// space of the C locale, whatever locale is set.
bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// Never fails, so the caller has to check the range, and it checks the value after the cut to 16
// bits: "65537" gives 1, "40000" gives -25536 and "12x" gives 12.
int16_t readSettingsNumber(std::string_view field) {
    size_t i = 0;
    while (i < field.size() && isCSpace(field[i])) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    // Accumulates modulo 2^32 as a 32-bit long does, then keeps 16 bits.
    uint32_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10u + static_cast<uint32_t>(field[i] - '0');
    }
    // Unsigned arithmetic keeps this defined for every value: 5 becomes 0xFFFFFFFB, whose low half
    // 0xFFFB reads as -5.
    if (negative) value = 0u - value;
    return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFFu));
}

// Works in two passes: the first collects the usable lines, the second takes the fields from them.
// Each early return hands back the result as it stands, with accepted still false; a failure in
// the first pass leaves fieldsRead at 0 and the values at their defaults.
SettingsReadResult readSettings(const std::vector<std::string> &lines, bool lastLineComplete) {
    SettingsReadResult result;

    size_t count = lines.size();
    // Dropped before the checks below, so an unfinished last line cannot reject the file by its
    // length either.
    if (!lastLineComplete && count > 0) --count;
    // Views into the caller's lines, not copies; what goes into the result is copied out as
    // strings and numbers.
    std::vector<std::string_view> stored;
    stored.reserve(std::min(count, kMaxSettingsLines));
    for (size_t i = 0; i < count; ++i) {
        std::string_view line = lines[i];
        // Measures the line before trimming and before the comment test, so an overlong comment
        // rejects the file too.
        if (line.size() > kMaxSettingsLineLength) return result;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        // Skipped lines neither count towards the line limit nor shift the positions by which
        // source entries are found. Leading blanks are already gone, so an indented ';' also
        // starts a comment.
        if (line.empty() || line.front() == ';') continue;
        // Tested before the push, so 110 stored lines pass and the 111th rejects the file.
        if (stored.size() == kMaxSettingsLines) return result;
        stored.push_back(line);
    }

    // Keeps the text after each key, so a line is searched for once although up to 16 fields share
    // it. No value means not looked up yet; a key with nothing after it gives an empty view, which
    // still counts as found.
    std::array<std::optional<std::string_view>, kKeys.size()> keyed;
    for (const FieldSpec &spec : kFields) {
        auto &rest = keyed[spec.key];
        if (!rest) {
            const std::string_view key = kKeys[spec.key];
            // The keys are looked for among all stored lines, so their order in the file does not
            // matter here, and of two lines with the same key the first is used.
            for (std::string_view line : stored) {
                if (startsWithFolded(line, key)) {
                    rest = line.substr(key.size());
                    break;
                }
            }
            if (!rest) return result;
        }
        const std::optional<std::string_view> field = fieldOf(*rest, spec.number);
        // A missing field ends the read, but an empty one does not: as a text it stays empty, and
        // as a number it reads as 0, which then has to pass the range. Empty OutputFiles fails
        // (1..2), empty Append passes (0..1).
        if (!field) return result;

        switch (spec.kind) {
        case Kind::Number:
        case Kind::Check:
        case Kind::NumberText: {
            const int16_t value = readSettingsNumber(*field);
            // Returns before anything is stored, so the member keeps its default.
            if (value < spec.min || value > spec.max) return result;
            if (spec.kind == Kind::Number) {
                spec.numberSlot(result.values) = value;
            } else if (spec.kind == Kind::NumberText) {
                // Stores the number's plain form, not the field itself: " 08" becomes "8", and an
                // empty left margin becomes "0".
                spec.textSlot(result.values) = std::to_string(value);
            }
            break;
        }
        case Kind::Text:
            spec.textSlot(result.values).assign(*field);
            break;
        // Nothing to store: finding the key's line is the whole test, as field 1 exists even when
        // no text follows the key.
        case Kind::Marker:
            break;
        }
        // Reached only by a valid field, so after a failure fieldsRead is the index of the field
        // that failed.
        ++result.fieldsRead;

        // The height is the last of the viewer's four values, so only now can the size be judged
        // and the left already stored be withdrawn. A size of 299 by 400 sets left to kNoPosition
        // and leaves top, width and height alone; 300 by 150 is kept.
        if (spec.field == SettingsField::FileViewerHeight) {
            WindowPosition &viewer = result.values.fileViewer;
            if (viewer.width < kMinViewerWidth || viewer.height < kMinViewerHeight) viewer.left = kNoPosition;
        }
    }

    // The writer puts the marker ninth; whatever is stored after the first
    // nine lines is a source entry.
    for (size_t i = kKeys.size(); i < stored.size(); ++i) result.values.sourceEntries.emplace_back(stored[i]);
    // All nine keys were found by now, each on a line of its own, so stored holds at least nine
    // lines; with exactly nine there are no source entries.
    result.accepted = true;
    return result;
}

namespace {

// leadingComma says whether a field already stands before the numbers: {1, 20} gives "1,20"
// without it and ",1,20" with it.
void appendNumbers(std::string &out, std::initializer_list<int> numbers, bool leadingComma) {
    bool comma = leadingComma;
    for (int n : numbers) {
        if (comma) out.push_back(',');
        out += std::to_string(n);
        comma = true;
    }
}

// The order left, top, width, height has to match the four rows that each window has in kFields.
void appendPosition(std::string &out, const WindowPosition &p, bool leadingComma) {
    appendNumbers(out, {p.left, p.top, p.width, p.height}, leadingComma);
}

}  // namespace

// Writes the values as they are, without a range check; the checks come when readSettings takes
// the file in again. The keyed lines go out in Key order, ahead of the source entries, because the
// reader knows those entries only by their position.
std::string writeSettings(const SettingsValues &v) {
    std::string out;
    // Only an estimate to save reallocations; the string still grows when the texts need more.
    out.reserve(512 + v.destinationPath.size() + v.cabinetDirectory.size());

    out += kKeys[KVersion];
    // Must agree with the two Check rows of kFields, or readSettings stops at the version line.
    appendNumbers(out, {1, 20}, false);
    out += '\n';

    out += kKeys[KDestination];
    out += v.destinationPath;
    out += ',';
    out += v.singleFileName;
    out += ',';
    out += v.extension;
    appendNumbers(out, {v.outputFiles, v.outputNames, v.append}, true);
    out += '\n';

    out += kKeys[KParameters];
    out += v.leftMargin;
    out += ',';
    out += v.lineLength;
    appendNumbers(out,
                  {v.charset, v.standardHeader, v.maximumHeader, v.minimumHeader, v.messageMap, v.messageText,
                   v.lineSeparated, v.formfeedSeparated, v.databaseExport, v.tapcisFormat, v.lineWrap,
                   v.stripEmptyLines, v.expandTabs},
                  true);
    // The margin and line length are fields 1 and 2, the list gives 3 to 15, and the TAB size,
    // kept as text and so not part of the list, is field 16.
    out += ',';
    out += v.tabSize;
    out += '\n';

    const ViewerParameters &p = v.viewer;
    out += kKeys[KViewer];
    appendNumbers(out,
                  {p.lineLength, p.generateMessage, p.standardHeader, p.maximumHeader, p.minimumHeader, p.lineWrap,
                   p.alwaysOnTop, p.threadsTree, p.stripEmptyLines, p.expandTabs, p.tabSize},
                  false);
    out += '\n';

    out += kKeys[KCabinet];
    appendNumbers(out, {v.cabinetSelector}, false);
    out += ',';
    out += v.cabinetDirectory;
    out += '\n';

    out += kKeys[KPositions];
    // Only the first window goes without a leading comma; the four together make up fields 1 to 16
    // of one line.
    appendPosition(out, v.mainWindow, false);
    appendPosition(out, v.classicSelector, true);
    appendPosition(out, v.cabinetInspector, true);
    appendPosition(out, v.fileViewer, true);
    out += '\n';

    out += kKeys[KSort];
    appendNumbers(out, {v.sort.classicOrder, v.sort.inspectorKey, v.sort.inspectorReverse}, false);
    out += '\n';

    out += kKeys[KFont];
    out += v.font.faceName;
    // The face name is field 1, so the numbers need a leading comma and become fields 2 to 5.
    appendNumbers(out, {v.font.height, v.font.pointSize, v.font.weight, v.font.italic}, true);
    out += '\n';

    out += kKeys[KSources];
    out += '\n';
    // Entries past the 100th are left out. With the nine keyed lines that makes 109 lines at most,
    // within the reader's limit of 110.
    const size_t entries = std::min(v.sourceEntries.size(), kMaxSourceEntriesWritten);
    for (size_t i = 0; i < entries; ++i) {
        out += v.sourceEntries[i];
        out += '\n';
    }
    return out;
}

}  // namespace wkavrin

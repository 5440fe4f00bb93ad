// The desktop application's string table: every text it shows, by number.
// Texts are UTF-8; "\n" in a text is a line break.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace wkavrin {

// Numbers that code refers to by name.  Hints are kHintBase + control id.
namespace str {
constexpr int MainCaption = 1001;
constexpr int SourceFilesMissing = 1002;
constexpr int DestinationMissing = 1003;
constexpr int AttentionCaption = 1004;
constexpr int NotEnoughMemory = 1005;
constexpr int NoSourceFileFound = 1006;
constexpr int DestinationDoesNotExist = 1007;
constexpr int LineLengthRange = 1008;
constexpr int LeftMarginRange = 1009;
constexpr int RemoveInvalidSources = 1010;
constexpr int ExportNameMissing = 1011;
constexpr int ExtensionMissing = 1012;
constexpr int AbortProcess = 1013;
constexpr int DestinationSelectorCaption = 1014;
constexpr int SourceSelectorCaption = 1015;
constexpr int OnlyOneFile = 1018;
constexpr int NoFileToDisplay = 1019;
constexpr int IncorrectLibrary = 1020;
constexpr int CabinetNotFound = 1021;
constexpr int CabinetCorrupted = 1022;
constexpr int CompuServePathCaption = 1023;
constexpr int KeepSubjects = 1024;
constexpr int NoMoreMemory = 1025;
constexpr int MessageListProblem = 1026;
constexpr int NoFolderSelected = 1027;
constexpr int BadDateFormat = 1028;
constexpr int DatesInverted = 1029;
constexpr int CabinetFoundHere = 1030;
constexpr int EmptySourceList = 1031;
constexpr int IncludeHighlighted = 1032;
constexpr int TabSizeRange = 1033;
constexpr int ViewerLineLengthRange = 1034;

// "code|text" entries of the status dialog, one per library result code.
constexpr int FirstResultText = 2001;
constexpr int ResultTextCount = 6;
// Results of the run itself, shown as they are (no code part).
constexpr int OutputIsSourceSkipped = 2007;
constexpr int OutputNotCreated = 2008;  // %s: the system's reason
constexpr int OutputIsCimFile = 2009;
// A message of its own: %s the settings file, %s the system's reason.
constexpr int SettingsNotSaved = 2010;
// The selector's directory that cannot be read: %s the directory, %s the reason.
constexpr int DirectoryUnreadable = 2012;
// The folder list did not fit in its block; the folders that fit are shown.
constexpr int CabinetListIncomplete = 2011;

// "display|pattern|short name|type" entries of the CIM file types.
constexpr int FirstFileType = 4000;
constexpr int FileTypeCount = 6;

constexpr int FirstSortKey = 5001;
constexpr int SortKeyCount = 7;

constexpr int HintBase = 10000;

// Texts the application shows that have no number of their own in the
// string table's numbered ranges: status fallbacks, printing, help,
// captions of the picture buttons (ButtonCaptionBase + button id).
constexpr int InvalidResultCode = 20001;
constexpr int ResourceFileError = 20002;
constexpr int PrintingCaption = 20010;
constexpr int NowPrinting = 20011;
constexpr int PrintingTitleOn = 20012;
constexpr int PrintingPrinterOnPort = 20013;
constexpr int PrintingCancel = 20014;
constexpr int PrintingPage = 20015;
constexpr int NotPrinted = 20016;
constexpr int PrintErrorCaption = 20017;
constexpr int PrintOutOfMemory = 20018;
constexpr int PrintOutOfDisk = 20019;
constexpr int PrintCanceled = 20020;
constexpr int PrintAbortedInManager = 20021;
constexpr int PrintGeneralError = 20022;
constexpr int PrintDocumentTitle = 20023;
constexpr int DriveItem = 20030;
constexpr int FontDescription = 20031;
constexpr int FontSample = 20032;
constexpr int HelpCaption = 20040;
constexpr int HelpFileMissing = 20041;  // %s: the help file
constexpr int ButtonCaptionBase = 21000;
}  // namespace str

// The text of a string number, or nothing when the table has none.
std::optional<std::string_view> loadString(int id);

// Every number of the table in ascending order (for tests and tools).
struct StringEntry {
    int id;
    std::string_view text;
};
const StringEntry *stringTableBegin();
const StringEntry *stringTableEnd();

// printf-style formatting of a table text with typed arguments: %d takes a
// number, %s a text, %c a character; %% is a percent sign.  A conversion
// without a matching argument stays as it is, so a damaged text can never
// read past its arguments.
using TextArg = std::variant<long long, std::string_view, char>;
std::string formatText(std::string_view format, std::initializer_list<TextArg> args);

}  // namespace wkavrin

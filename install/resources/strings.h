// The installer's string table: every text it shows, by number.  Texts are
// UTF-8.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kvinstall {

namespace str {
constexpr int CannotCreateDirectory = 1001;
constexpr int AttentionCaption = 1002;
constexpr int CannotCreateFile = 1003;      // %s: target name
constexpr int CannotOpenFile = 1004;        // %s: source name
constexpr int CannotCopyFile = 1005;        // %s, %s: source and target names
constexpr int AlreadyInstalled = 1006;
constexpr int InstalledReadNow = 1007;
constexpr int CannotRunWrite = 1008;
constexpr int LibrariesReplaced = 1009;
constexpr int CreateGroup = 1010;
constexpr int CannotCreateGroup = 1011;
constexpr int ModuleLoaded = 1012;          // %s: the library's file name

constexpr int RecommendReplace = 2001;
constexpr int RecommendKeep = 2002;
constexpr int MainCaption = 2003;

// The second line of a message box: what went wrong, in the system's words.
constexpr int PathReason = 20001;           // %s: path or program, %s: the system's reason
constexpr int NotAbsolute = 20002;
constexpr int MeaningfulCharacter = 20003;  // %s: the character
constexpr int SourceNotFound = 20004;       // %s, %s: the two places searched
constexpr int NothingCopied = 20005;
constexpr int CompressedDataDamaged = 20006;
constexpr int CompressedFileShort = 20007;
constexpr int NotADirectory = 20009;
constexpr int TooLong = 20010;              // %s: the limit
}  // namespace str

// The text of a string number, or nothing when the table has none.
std::optional<std::string_view> loadString(int id);

// A table text with each %s replaced by the next argument; %% is a percent
// sign.  A %s without an argument stays as it is.
std::string formatString(std::string_view format, std::initializer_list<std::string_view> args);
std::string tableString(int id, std::initializer_list<std::string_view> args = {});

}  // namespace kvinstall

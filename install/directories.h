// The install directory: which texts the installer accepts, and making the
// directory with every missing parent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvinstall {

// Why a directory text is refused; Accepted when it may be used.
enum class DirectoryForm { Accepted, Empty, NotAbsolute, TooLong, MeaningfulCharacter };
struct DirectoryCheck {
    DirectoryForm form = DirectoryForm::Accepted;
    char character = 0;  // the first of [ ] ( ) , " found
};

// An install directory must be a full path ("/" first), at most
// kMaxDirectoryLength bytes, and hold none of [ ] ( ) , " : the program
// group's command text is built from it, and there those characters would
// end a field or a command.
DirectoryCheck checkDirectoryForm(std::string_view directory);

// Where making a directory failed and why (errno).
struct DirectoryFailure {
    std::string path;
    int error = 0;
};

// Makes path a directory unless it is one: its parent first (up to the last
// '/' after the leading one), then the path itself.  A path that exists but
// is no directory fails.
// Returns nothing on success.
std::optional<DirectoryFailure> makeDirectory(const std::string &path);

}  // namespace kvinstall

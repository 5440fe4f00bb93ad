// Names of the files and directories the tool writes.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace kavrin::cli {

// The output name of a source in the multiple-files mode: the same name, or
// with `ext` in place of the text after its last '.' (appended after a '.'
// when it has none): a.msg with txt gives a.txt, README gives README.txt.
std::string outputName(std::string_view sourceName, const std::string *ext);

// A UTF-8 text as one file-system name that every common system accepts:
// path separators, control characters and the characters Windows forbids
// become '_', leading and trailing blanks and dots go; never empty.
std::string safeFileName(std::string_view utf8);

// Hands out names that differ from every earlier one, also when the file
// system ignores case: "Name", "Name (2)", "Name (3)" ... with the number
// before the extension of a file name.
class UniqueNames {
public:
    // Names that are taken from the start (compared without case).
    void reserve(std::string_view name);
    std::string take(std::string_view wanted, bool keepExtension);

private:
    std::set<std::string> taken_;  // folded
};

}  // namespace kavrin::cli

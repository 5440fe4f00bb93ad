// Text for people and programs: CIM texts (Windows-1252) and paths turned
// into UTF-8, made safe for a terminal, and laid out as aligned tables.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "export/common_text.h"

namespace kavrin::cli {

// A CIM text (Windows-1252) in UTF-8.
std::string utf8FromAnsi(std::string_view ansi);

// UTF-8 text in Windows-1252, so it can be compared with CIM texts.  Text
// that is not valid UTF-8, or holds a character Windows-1252 lacks, is kept
// as it is (it then matches only the very same bytes).
std::string ansiFromUtf8(std::string_view utf8);

// Valid UTF-8, and a path as UTF-8 text (Windows-1252 when it is not).
using rescue::isValidUtf8;
using rescue::pathText;

// A path as index and JSON output give it, so that a script can always find
// the file: valid UTF-8 stays as it is, except that every '%' and every byte
// that is not part of valid UTF-8 is written as %XX (upper-case hex).
std::string escapedPath(std::string_view path);

// UTF-8 text with every control character (C0, DEL, C1) replaced by '?', so
// that what a file holds cannot drive the terminal.  Tabs are kept on
// request.
std::string terminalSafe(std::string_view utf8, bool keepTabs = false);

// Characters (code points) of UTF-8 text: its width in a terminal.
size_t displayWidth(std::string_view utf8);

// Columns separated by two spaces, each as wide as its widest cell; the last
// column is not padded.  Cells are UTF-8 and are made terminal-safe.
class Table {
public:
    explicit Table(std::vector<std::string> headers);
    void addRow(std::vector<std::string> cells);
    void print(std::FILE *out) const;
    bool empty() const { return rows_.empty(); }

private:
    std::vector<std::vector<std::string>> rows_;  // headers first
};

}  // namespace kavrin::cli

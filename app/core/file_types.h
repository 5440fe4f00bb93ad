// The CIM file types of the string table (4000 to 4005): what the file type
// list of the classic selector shows and searches for, and the short names
// and kind numbers that the cabinet inspector and the message filter use.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wkavrin {

struct CimFileType {
    std::string display;    // "E-Mail messages (*.plx)"
    std::string pattern;    // "*.plx"
    std::string shortName;  // "E-Mail"; empty for all files
    int kind = 0;           // the library's file kind; 0 for all files
};

// One "display|pattern|short name|kind" entry; nothing when it has fewer
// than four fields, an empty pattern, or a kind that is neither empty nor a
// number.
std::optional<CimFileType> parseFileType(std::string_view entry);

// The six types of the string table in their order; an entry that does not
// parse is left out.
std::vector<CimFileType> fileTypes();

}  // namespace wkavrin

// The pages of the web archive for the files of a folder: one page per
// e-mail, forum message, display article and news story with its header
// fields and text, and one page per forum thread with its reply tree and
// every message as a section of its own.
#pragma once

#include <optional>
#include <string>

#include "export/html_lists.h"
#include "kavrin/library.h"

namespace kavrin::html {

// A page of the folder next to this one.
struct Neighbour {
    std::string page;     // relative to the top of the archive
    std::string subject;  // UTF-8
};

// Where a file's page stands in the archive; every path is relative to the
// top of the archive, with '/' between components.
struct PagePlace {
    std::string page;
    std::string folderPage;
    std::string topPage;
    std::string folderName;               // UTF-8
    std::string source;                   // the file's path in the cabinet, as text
    FolderEntry entry;                    // its line on the folder page, shown when the file cannot be read
    std::optional<Neighbour> previous, next;  // in the folder page's order
};

// How the pages read the files: UTF-8 texts, soft line breaks as the
// converter joins them, no wrap (the browser wraps a line that does not
// fit); tabs and empty lines as the export's options say.
ReadOptions pageReadOptions(bool expandTabs, int16_t tabSize, bool stripEmptyLines);

// The page of a file: read with the library (and, for a thread, its thread
// map), whatever the file holds; a file that cannot be read gets a page that
// says so, with its line from the folder page.
std::string filePage(Library &library, const std::string &path, const PagePlace &place, const ReadOptions &options);

// The same from what the library gave.
std::string messagePage(const CimDocument &document, const PagePlace &place);
std::string threadPage(const CimDocument &document, const ThreadMap &map, const PagePlace &place);

}  // namespace kavrin::html

// The list pages of the web archive: the top page with the folders and
// baskets, and one page per folder with its messages as a table.  Built from
// plain values, which the command line takes from the export's plan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "export/html_page.h"

namespace kavrin::html {

// The page names the archive uses in each directory.
inline constexpr std::string_view kIndexPage = "index.html";

// One entry of a folder directory as the folder page shows it.
struct FolderEntry {
    std::string name;           // the file name in the folder directory, as text
    uint16_t kind = 0;          // FileKind; 0 for an entry that is no listed message
    std::string date;           // "YYYY-MM-DDTHH:MM:SS", empty when unknown
    std::string from, to, subject, section;  // UTF-8
    std::string page;           // its page, relative to the folder page; empty when it has none
    std::string problem;        // why it was not read, or read only in part; empty when it was
};

struct FolderListing {
    std::string name;                  // the folder's name, UTF-8
    std::string location;              // its directory in the cabinet, as text
    std::string unreadable;            // why the directory could not be read; empty when it was
    std::vector<FolderEntry> entries;  // in directory order
};

// The order of a folder page: the entries with a date, newest first (ties in
// directory order), then those without.  Indexes into entries.  Message
// pages take their neighbours from the same order.
std::vector<size_t> dateOrder(const std::vector<FolderEntry> &entries);

// The folder page: its messages in a table (date, type, from, to, subject,
// section) in date order, which the headings or #sort=COLUMN re-sort, and
// the entries that are no message or could not be read, with the reason.
// topPage is the URL of the archive's top page from the folder page.
std::string folderPage(const FolderListing &folder, const std::string &topPage);

// One folder on the top page.
struct FolderSummary {
    std::string name;          // UTF-8
    std::string page;          // its page, relative to the top page
    size_t messages = 0;       // entries with a kind
    size_t problems = 0;       // entries with a problem
    std::string first, last;   // the dates of the oldest and newest message, ISO; empty when none
    std::string unreadable;    // why the directory could not be read
};

// The top page: every folder and basket with its message count and the
// range of its dates.  cabinet names the exported cabinet directory.
std::string topPage(const std::string &cabinet, const std::vector<FolderSummary> &folders);

// The top page's line of a folder, from its listing.
FolderSummary summarise(const FolderListing &folder, std::string page);

// "E-mail", "Forum message", "Forum thread", "Display article", "News story";
// "CIM file" for another kind.
std::string_view kindText(uint16_t kind);

// An ISO date as a page shows it: "1995-03-05 14:03".
std::string shownDate(std::string_view iso);

}  // namespace kavrin::html

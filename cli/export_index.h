// The index of an export: one row for every entry of every folder, whether
// it was converted or not, written as index.csv and index.jsonl.  The columns
// are one table (exportIndexColumns), so a new column is added in one place
// and both files carry it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/outcome.h"
#include "cli/output_file.h"

namespace kavrin::cli {

inline constexpr std::string_view kCsvIndex = "index.csv";
inline constexpr std::string_view kJsonIndex = "index.jsonl";

struct IndexRow {
    std::optional<size_t> job;  // the conversion job, none for an entry not converted
    std::string folder;         // UTF-8, as every text field; the paths are bytes
    std::string source;         // absolute
    std::string cabinetPath;    // relative to the directory that holds the cabinet and the baskets
    std::string output;         // relative to OUT_DIR; empty when nothing was written
    std::string html;           // its page of the web archive, relative to OUT_DIR; empty when none
    std::vector<std::string> mail;  // the mail files of its messages, relative to OUT_DIR; empty when none
    std::string type;
    std::optional<std::string> date;        // none when the stored date is no real date, or there is none
    std::optional<std::string> storedDate;  // the six stored numbers, for every message listed
    std::string sender, senderId, recipient, recipientId, subject, forum, section;
    std::optional<uint16_t> result;
    std::string resultText;
    FileStatus status = FileStatus::Failed;
    std::string reason;          // empty when converted
    std::optional<uint64_t> size;
    std::string sha256;
};

// One field of a row: text (a string in JSON), a number, nothing (empty in
// CSV, null in JSON), or a list of texts (an array in JSON, the texts on
// lines of their own in CSV).
struct IndexValue {
    enum class Kind { Text, Number, Null, List };
    Kind kind = Kind::Text;
    std::string text;
    std::vector<std::string> list{};
};

struct IndexColumn {
    std::string_view name;
    IndexValue (*value)(const IndexRow &row);
};

const std::vector<IndexColumn> &exportIndexColumns();

// The two forms of a row, each with its line end.
std::string csvHeaderLine();
std::string csvLine(const IndexRow &row);
std::string jsonLine(const IndexRow &row);

// Writes both index files under outDir, each complete or not at all: the
// lines kept from an interrupted run, then the rows.
struct IndexLines {
    std::vector<std::string> csv;   // without the header line
    std::vector<std::string> json;
};
std::optional<OutputFailure> writeExportIndex(const std::string &outDir, const IndexLines &kept,
                                              const std::vector<IndexRow> &rows);

// The lines of the index files an interrupted export left (both files, as
// many lines in each); nothing when they are missing or do not agree.
std::optional<IndexLines> readExportIndex(const std::string &outDir);

}  // namespace kavrin::cli

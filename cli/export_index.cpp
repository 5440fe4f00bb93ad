/*
 * Turns the rows of an export into two parallel files, CSV and JSON lines, and reads back the
 * lines such files already hold. One column table drives both forms: each column's function takes
 * a row to an IndexValue, which csvLine and jsonLine then render in their own way. Lines read back
 * stay raw text with their ends, so a resumed export can put them before its new rows without
 * parsing them. The header line doubles as a format check on reading.
 */
#include "cli/export_index.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/text.h"
#include "platform/path.h"

namespace kavrin::cli {

namespace {

IndexValue text(std::string value) { return IndexValue{IndexValue::Kind::Text, std::move(value)}; }
// Paths are bytes and need not be UTF-8, while dump() in jsonLine throws on invalid UTF-8 by
// default, so they go through escapedPath first.
IndexValue path(const std::string &value) { return text(escapedPath(value)); }
template <typename T>
IndexValue number(const std::optional<T> &value) {
    // The number travels as decimal text: csvLine writes it as it is and jsonLine parses it back.
    return value ? IndexValue{IndexValue::Kind::Number, std::to_string(*value)} : IndexValue{IndexValue::Kind::Null, {}};
}
IndexValue text(const std::optional<std::string> &value) {
    // The dereferenced value is a plain string, so this picks the overload above and does not
    // recurse.
    return value ? text(*value) : IndexValue{IndexValue::Kind::Null, {}};
}

std::string csvField(std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
    std::string out = "\"";
    for (char c : field) {
        // A quote inside the field is doubled: a"b becomes "a""b".
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// The records of a file, each with its end: LF for JSON lines, CR LF outside
// quotes for CSV (a quoted field may hold line ends).  A last record without
// its end is not kept.
std::vector<std::string> recordsOf(const std::string &path, bool csv) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    // A file that can't be opened leaves the buffer empty, so the result is no records, not an
    // error.
    all << in.rdbuf();
    const std::string bytes = all.str();
    std::vector<std::string> records;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A doubled quote flips the state twice and leaves it as it was, so escaped quotes need no
        // case of their own.
        if (csv && bytes[i] == '"') quoted = !quoted;
        if (quoted || bytes[i] != '\n' || (csv && (i == 0 || bytes[i - 1] != '\r'))) continue;
        records.push_back(bytes.substr(start, i + 1 - start));
        start = i + 1;
    }
    return records;
}

}  // namespace

const std::vector<IndexColumn> &exportIndexColumns() {
    using R = const IndexRow &;
    // The order here is the column order in CSV and the key order in JSON. Adding, renaming or
    // moving a column changes the header, and readExportIndex then refuses indexes written before
    // the change.
    static const std::vector<IndexColumn> columns = {
        {"folder", [](R r) { return text(r.folder); }},
        {"source", [](R r) { return path(r.source); }},
        {"output", [](R r) { return path(r.output); }},
        {"html", [](R r) { return path(r.html); }},
        {"mail", [](R r) {
             IndexValue v{IndexValue::Kind::List, {}, {}};
             for (const std::string &file : r.mail) v.list.push_back(escapedPath(file));
             return v;
         }},
        {"type", [](R r) { return text(r.type); }},
        {"date", [](R r) { return text(r.date); }},
        {"stored_date", [](R r) { return text(r.storedDate); }},
        {"sender", [](R r) { return text(r.sender); }},
        {"sender_id", [](R r) { return text(r.senderId); }},
        {"recipient", [](R r) { return text(r.recipient); }},
        {"recipient_id", [](R r) { return text(r.recipientId); }},
        {"subject", [](R r) { return text(r.subject); }},
        {"forum", [](R r) { return text(r.forum); }},
        {"section", [](R r) { return text(r.section); }},
        {"result", [](R r) { return number(r.result); }},
        {"result_text", [](R r) { return text(r.resultText); }},
        {"status", [](R r) { return text(std::string(statusName(r.status))); }},
        {"reason", [](R r) { return text(r.reason); }},
        {"cabinet_path", [](R r) { return path(r.cabinetPath); }},
        {"size", [](R r) { return number(r.size); }},
        {"sha256", [](R r) { return text(r.sha256); }},
    };
    return columns;
}

std::string csvHeaderLine() {
    std::string line;
    for (const IndexColumn &c : exportIndexColumns()) line += (line.empty() ? "" : ",") + std::string(c.name);
    return line + "\r\n";
}

std::string csvLine(const IndexRow &row) {
    std::string line;
    bool first = true;
    for (const IndexColumn &c : exportIndexColumns()) {
        // A flag, not line.empty(), because an empty first field must still be followed by its
        // comma.
        if (!first) line.push_back(',');
        first = false;
        IndexValue v = c.value(row);
        if (v.kind == IndexValue::Kind::List) {
            // Two files a and b become a, LF, b in one field, which csvField then quotes because
            // of the line end.
            for (const std::string &item : v.list) v.text += (v.text.empty() ? "" : "\n") + item;
        }
        line += csvField(v.text);
    }
    return line + "\r\n";
}

std::string jsonLine(const IndexRow &row) {
    // The ordered type keeps the keys in table order; the plain json type would sort them by name.
    nlohmann::ordered_json line;
    for (const IndexColumn &c : exportIndexColumns()) {
        IndexValue v = c.value(row);
        switch (v.kind) {
        case IndexValue::Kind::Text: line[std::string(c.name)] = std::move(v.text); break;
        case IndexValue::Kind::Number: line[std::string(c.name)] = std::stoull(v.text); break;
        case IndexValue::Kind::Null: line[std::string(c.name)] = nullptr; break;
        case IndexValue::Kind::List: line[std::string(c.name)] = std::move(v.list); break;
        }
    }
    // dump() without an indent escapes line ends inside strings, so the LF added here is the only
    // one in the record, as recordsOf relies on.
    return line.dump() + "\n";
}

std::optional<OutputFailure> writeExportIndex(const std::string &outDir, const IndexLines &kept,
                                              const std::vector<IndexRow> &rows) {
    std::string csv = csvHeaderLine(), json;
    // Kept lines are appended unchanged, so each must still carry its own line end.
    for (const std::string &line : kept.csv) csv += line;
    for (const std::string &line : kept.json) json += line;
    for (const IndexRow &row : rows) {
        csv += csvLine(row);
        json += jsonLine(row);
    }
    // If the CSV fails, the JSON file is not attempted; if only the JSON fails, the new CSV is
    // already written.
    if (auto failed = writeWholeFile(platform::joinPath(outDir, kCsvIndex), csv)) return failed;
    return writeWholeFile(platform::joinPath(outDir, kJsonIndex), json);
}

std::optional<IndexLines> readExportIndex(const std::string &outDir) {
    IndexLines lines;
    std::vector<std::string> csv = recordsOf(platform::joinPath(outDir, kCsvIndex), true);
    lines.json = recordsOf(platform::joinPath(outDir, kJsonIndex), false);
    // The comparison includes the CR LF, and an empty list covers a missing CSV as well as one
    // without a complete record.
    if (csv.empty() || csv.front() != csvHeaderLine()) return std::nullopt;
    csv.erase(csv.begin());
    lines.csv = std::move(csv);
    // Only the counts are compared, not the contents of the lines.
    if (lines.csv.size() != lines.json.size()) return std::nullopt;
    return lines;
}

}  // namespace kavrin::cli

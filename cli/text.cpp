/*
 * Converts text between UTF-8 and Windows-1252 and prepares it for scripts, terminals and tables.
 * The loops over UTF-8 share one scheme: decodeUtf8 moves pos past a character, and on failure
 * they handle the byte at pos alone or give up on the whole text. Table cleans cells as rows
 * arrive, so print only has to measure and pad.
 */
#include "cli/text.h"

#include <algorithm>
#include <map>
#include <optional>

#include "export/common_text.h"
#include "platform/cp1252.h"

namespace kavrin::cli {

namespace {

using rescue::decodeUtf8;

constexpr char kReplacement = '?';

// Built on the first call by running the byte-to-character mapping backwards, then shared. Bytes
// below 0x80 are left out because ansiFromUtf8 copies those before it looks here.
const std::map<char32_t, char> &ansiOfCodePoint() {
    static const std::map<char32_t, char> table = [] {
        std::map<char32_t, char> t;
        for (unsigned b = 0x80; b < 0x100; ++b) t.emplace(platform::cp1252CodePoint(static_cast<uint8_t>(b)), static_cast<char>(b));
        return t;
    }();
    return table;
}

bool isControl(char32_t cp, bool keepTabs) {
    if (cp == '\t') return !keepTabs;
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

}  // namespace

std::string utf8FromAnsi(std::string_view ansi) { return platform::cp1252ToUtf8(ansi); }

std::string ansiFromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        const std::optional<char32_t> cp = decodeUtf8(utf8, pos);
        // The input goes back whole and the part already converted is dropped, so a result never
        // mixes the two encodings.
        if (!cp) return std::string(utf8);
        if (*cp < 0x80) {
            out.push_back(static_cast<char>(*cp));
            continue;
        }
        const auto &table = ansiOfCodePoint();
        const auto found = table.find(*cp);
        if (found == table.end()) return std::string(utf8);
        out.push_back(found->second);
    }
    return out;
}

std::string escapedPath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    auto escape = [&](unsigned char b) {
        out.push_back('%');
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    };
    for (size_t pos = 0; pos < path.size();) {
        const size_t start = pos;
        // A failed decode has to leave pos at the bad byte, which is escaped alone before decoding
        // resumes after it: the bytes 61 E9 25 become a%E9%25.
        if (!decodeUtf8(path, pos)) {
            escape(static_cast<unsigned char>(path[pos++]));
        } else if (path[start] == '%') {
            escape('%');
        } else {
            out.append(path.substr(start, pos - start));
        }
    }
    return out;
}

std::string terminalSafe(std::string_view utf8, bool keepTabs) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        const size_t start = pos;
        const std::optional<char32_t> cp = decodeUtf8(utf8, pos);
        if (!cp) {
            out.push_back(kReplacement);
            ++pos;
        } else if (isControl(*cp, keepTabs)) {
            out.push_back(kReplacement);
        } else {
            out.append(utf8.substr(start, pos - start));
        }
    }
    return out;
}

size_t displayWidth(std::string_view utf8) {
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        // Continuation bytes (10xxxxxx) are not counted, so C3 A9 has width 1.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

Table::Table(std::vector<std::string> headers) { rows_.push_back(std::move(headers)); }

void Table::addRow(std::vector<std::string> cells) {
    for (std::string &cell : cells) cell = terminalSafe(cell);
    // Short rows gain empty cells and long ones lose the excess, because print reads one cell per
    // header from each row.
    cells.resize(rows_.front().size());
    rows_.push_back(std::move(cells));
}

void Table::print(std::FILE *out) const {
    const size_t columns = rows_.front().size();
    std::vector<size_t> widths(columns, 0);
    for (const auto &row : rows_)
        for (size_t c = 0; c < columns; ++c) widths[c] = std::max(widths[c], displayWidth(row[c]));
    std::string line;
    for (const auto &row : rows_) {
        line.clear();
        for (size_t c = 0; c < columns; ++c) {
            line += row[c];
            if (c + 1 == columns) break;
            // widths[c] is the maximum over these same cells, so the unsigned subtraction cannot
            // wrap; a 3-wide cell in a 5-wide column gets 4 blanks.
            line.append(widths[c] - displayWidth(row[c]) + 2, ' ');
        }
        // Trailing blanks of empty last cells carry nothing.
        while (!line.empty() && line.back() == ' ') line.pop_back();
        line.push_back('\n');
        std::fputs(line.c_str(), out);
    }
}

}  // namespace kavrin::cli

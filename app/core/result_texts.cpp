/*
 * Parses the numbered result strings into a table on the first call, then answers each lookup by a
 * linear search of it. The table is a function-local static that lives until the program ends, so
 * the views handed out stay valid.
 */
#include "app/core/result_texts.h"

#include <array>
#include <cstdlib>

#include "app/core/string_table.h"

namespace wkavrin {

namespace {

constexpr size_t kMaxTextLength = 80;  // what the status dialog loads of a string

struct Entry {
    long code = -1;  // -1: unusable (its string had no "|")
    std::string text;
};

struct ResultTable {
    Entry fallback;
    std::array<Entry, str::ResultTextCount> entries;

    ResultTable() {
        fallback.code = 0;
        fallback.text = std::string(loadString(str::InvalidResultCode).value_or(""));
        for (int i = 0; i < str::ResultTextCount; ++i) {
            // The limit counts the code and the bar too: after "2|", 78 characters of text are
            // left.
            const std::string_view s =
                loadString(str::FirstResultText + i).value_or("").substr(0, kMaxTextLength);
            const size_t bar = s.find('|');
            if (bar == std::string_view::npos) break;  // this entry and the rest stay unusable
            const std::string before(s.substr(0, bar));
            entries[i].code = std::atol(before.c_str());
            entries[i].text = std::string(s.substr(bar + 1));
        }
    }
};

}  // namespace

std::string_view resultText(uint16_t code) {
    static const ResultTable table;
    // An unusable entry holds -1, which no uint16_t equals, so it cannot match; of duplicate codes
    // the first wins.
    for (const Entry &e : table.entries)
        if (e.code == code) return e.text;
    return table.fallback.text;
}

}  // namespace wkavrin

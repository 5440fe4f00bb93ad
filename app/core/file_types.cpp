/*
 * Splits string table entries at their bars into file type records, and builds the type list from
 * consecutive string numbers, skipping those that are absent or do not parse.
 */
#include "app/core/file_types.h"

#include <charconv>

#include "app/core/string_table.h"

namespace wkavrin {

std::optional<CimFileType> parseFileType(std::string_view entry) {
    std::string_view parts[4];
    for (size_t i = 0; i < 4; ++i) {
        // The last field takes all that remains, bars included: in "a|b|c|1|2" the kind reads
        // "1|2" and the number test below refuses the entry.
        const size_t bar = i < 3 ? entry.find('|') : std::string_view::npos;
        if (i < 3 && bar == std::string_view::npos) return std::nullopt;
        parts[i] = entry.substr(0, bar);
        entry = bar == std::string_view::npos ? std::string_view() : entry.substr(bar + 1);
    }
    if (parts[1].empty()) return std::nullopt;
    CimFileType type{std::string(parts[0]), std::string(parts[1]), std::string(parts[2]), 0};
    if (!parts[3].empty()) {
        const char *end = parts[3].data() + parts[3].size();
        const auto [ptr, ec] = std::from_chars(parts[3].data(), end, type.kind);
        // The number must fill the whole field: "1x" stops short of end, and a value too large for
        // an int sets ec.
        if (ec != std::errc() || ptr != end) return std::nullopt;
    }
    return type;
}

std::vector<CimFileType> fileTypes() {
    std::vector<CimFileType> types;
    for (int i = 0; i < str::FileTypeCount; ++i) {
        const std::optional<std::string_view> entry = loadString(str::FirstFileType + i);
        if (!entry) continue;
        if (std::optional<CimFileType> type = parseFileType(*entry)) types.push_back(std::move(*type));
    }
    return types;
}

}  // namespace wkavrin

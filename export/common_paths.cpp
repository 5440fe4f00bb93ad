/*
 * Turns paths into relative links. Both paths are cut at '/', the leading directories they share
 * are dropped, one "../" is written for each directory left on the starting side, and the rest of
 * the target is percent-encoded component by component.
 */
#include "export/common_paths.h"

#include <vector>

#include "export/common_text.h"

namespace kavrin::rescue {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::vector<std::string_view> components(std::string_view path) { return splitAt(path, '/'); }

}  // namespace

std::string percentEncodedPath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size() + path.size() / 4);
    for (const char ch : path) {
        // A plain char may be negative, and shifting it would give an index outside kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '/' || isUnreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string relativeUrl(std::string_view fromFile, std::string_view toFile) {
    const std::vector<std::string_view> from = components(fromFile);
    const std::vector<std::string_view> to = components(toFile);
    // The directories both lie in (the last component of each is a file).
    size_t common = 0;
    while (common + 1 < from.size() && common + 1 < to.size() && from[common] == to[common]) ++common;
    std::string url;
    // From "a/b/x.html" to "a/c/y.html" common is 1: one "../" leaves b, then "c/y.html" follows,
    // giving "../c/y.html".
    for (size_t i = common; i + 1 < from.size(); ++i) url += "../";
    for (size_t i = common; i < to.size(); ++i) {
        if (i > common) url.push_back('/');
        url += percentEncodedPath(to[i]);
    }
    return url;
}

}  // namespace kavrin::rescue

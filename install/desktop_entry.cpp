/*
 * Builds escaped text byte by byte. An Exec line gets two layers, quoting per argument and then
 * string escaping over the whole line, and a reader undoes them in reverse.
 */
#include "install/desktop_entry.h"

namespace kvinstall {

std::string escapeDesktopString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        // Only the first byte is treated so: two leading spaces become "\s" and a plain space.
        case ' ': out += i == 0 ? "\\s" : " "; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::string desktopExecLine(const std::vector<std::string> &arguments) {
    std::string line;
    for (const std::string &argument : arguments) {
        if (!line.empty()) line.push_back(' ');
        line.push_back('"');
        for (const char c : argument) {
            // A backslash in an argument ends as four: doubled here, then each doubled again by
            // escapeDesktopString.
            if (c == '"' || c == '`' || c == '$' || c == '\\') line.push_back('\\');
            if (c == '%') line.push_back('%');
            line.push_back(c);
        }
        line.push_back('"');
    }
    return escapeDesktopString(line);
}

std::string escapeXml(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::string nameSlug(std::string_view utf8) {
    std::string slug;
    bool gap = false;
    for (const char c : utf8) {
        const bool digit = c >= '0' && c <= '9';
        const bool upper = c >= 'A' && c <= 'Z';
        if (digit || upper || (c >= 'a' && c <= 'z')) {
            // The dash waits for the next letter or digit, so runs at either end leave none, and
            // text without letters or digits gives an empty slug.
            if (gap && !slug.empty()) slug.push_back('-');
            gap = false;
            slug.push_back(upper ? static_cast<char>(c - 'A' + 'a') : c);
        } else {
            gap = true;
        }
    }
    return slug;
}

}  // namespace kvinstall

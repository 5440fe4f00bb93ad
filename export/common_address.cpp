/*
 * Recognises the two stored address forms that have an e-mail equivalent and rewrites them.
 * emailAddress trims the text, tries the user ID form first and then the prefixed form, whose
 * remainder must pass isMailAddress; anything else gives nothing.
 */
#include "export/common_address.h"

#include "platform/path.h"

namespace kavrin::rescue {

namespace {

constexpr std::string_view kCompuServeDomain = "@compuserve.com";
constexpr std::string_view kInternetPrefix = "INTERNET:";
// Characters an atom of an address may hold besides letters and digits.
constexpr std::string_view kAtomSpecials = "!#$%&'*+-/=?^_`{|}~";

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text, so it lives no longer than that text.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Atoms joined by single dots, no dot at either end.
bool isDotAtom(std::string_view text) {
    if (text.empty() || text.front() == '.' || text.back() == '.') return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '.') {
            // i - 1 cannot fall below 0 here, because a leading dot was rejected above.
            if (text[i - 1] == '.') return false;
        } else if (!isAtomChar(text[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool isAtomChar(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c)) return true;
    return kAtomSpecials.find(c) != std::string_view::npos;
}

bool isCompuServeId(std::string_view stored) {
    const std::string_view id = trimmed(stored);
    const size_t comma = id.find(',');
    // A comma at either end would leave one number empty. A second comma needs no check of its
    // own, since the loop below rejects it as a non-digit.
    if (comma == std::string_view::npos || comma == 0 || comma + 1 == id.size()) return false;
    for (size_t i = 0; i < id.size(); ++i)
        if (i != comma && !isDigit(id[i])) return false;
    return true;
}

bool isMailAddress(std::string_view text) {
    const size_t at = text.find('@');
    // Exactly one '@' is accepted; an empty part on either side of it fails in isDotAtom.
    if (at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos) return false;
    return isDotAtom(text.substr(0, at)) && isDotAtom(text.substr(at + 1));
}

std::optional<std::string> emailAddress(std::string_view stored) {
    const std::string_view text = trimmed(stored);
    if (isCompuServeId(text)) {
        std::string address(text);
        address[address.find(',')] = '.';
        return address + std::string(kCompuServeDomain);
    }
    // Strictly longer, so every index of the prefix exists in text and at least one character
    // follows it.
    if (text.size() > kInternetPrefix.size()) {
        bool prefixed = true;
        for (size_t i = 0; i < kInternetPrefix.size(); ++i)
            prefixed = prefixed && platform::foldAscii(text[i]) == platform::foldAscii(kInternetPrefix[i]);
        const std::string_view rest = trimmed(text.substr(kInternetPrefix.size()));
        if (prefixed && isMailAddress(rest)) return std::string(rest);
    }
    return std::nullopt;
}

}  // namespace kavrin::rescue

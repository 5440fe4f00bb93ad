/*
 * Makes a mailbox from a name and a stored address. mailbox first asks emailAddress for a real
 * address; failing that, invalidMailbox builds one at kInvalidDomain, with a local part that
 * localPartOf derives from the display name. Whatever could not serve as an address stays readable
 * in the display name.
 */
#include "export/mail_address.h"

#include "export/common_address.h"

namespace kavrin::rescue {

namespace {

constexpr size_t kLocalPartMax = 64;
constexpr std::string_view kNobody = "unknown";

// The Latin letters of U+00C0..U+00FF without their accents; "" for the
// two signs among them.
constexpr std::string_view kLatin1Letters[64] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I",  "I",   // C0
    "D", "N", "O", "O", "O", "O", "O",  "",  "O", "U", "U", "U", "U", "Y", "TH", "ss",  // D0
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",   // E0
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y",   // F0
};

// The letters of Windows-1252 beyond Latin-1 (U+0152.., U+0160.., U+0178..).
struct Letter {
    char32_t codePoint;
    std::string_view ascii;
};
constexpr Letter kOtherLetters[] = {{0x152, "OE"}, {0x153, "oe"}, {0x160, "S"}, {0x161, "s"},
                                    {0x178, "Y"},  {0x17D, "Z"},  {0x17E, "z"}, {0x192, "f"}};

bool isKept(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The ASCII letters of the character at text[i] (advancing i past it), or ""
// when it has none.
std::string_view asciiOf(std::string_view text, size_t &i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        ++i;
        return isKept(static_cast<char>(lead)) ? text.substr(i - 1, 1) : std::string_view{};
    }
    // A stray continuation byte (0x80 to 0xBF) counts as one byte, so i moves forward on every
    // call.
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // A sequence cut off by the end of the text is shortened; a lone two-byte lead then has length
    // 1, and text[i + 1] below is not read.
    if (i + length > text.size()) length = text.size() - i;
    char32_t cp = 0;
    // Both tables end below U+0800, so only two-byte sequences need decoding: C3 A9 gives (3 << 6)
    // | 0x29 = 0xE9, entry 41, "e". Other lengths leave cp at 0, which matches nothing.
    if (length == 2) cp = (static_cast<char32_t>(lead & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
    i += length;
    if (cp >= 0xC0 && cp <= 0xFF) return kLatin1Letters[cp - 0xC0];
    for (const Letter &l : kOtherLetters)
        if (l.codePoint == cp) return l.ascii;
    return {};
}

}  // namespace

std::string localPartOf(std::string_view utf8) {
    std::string out;
    bool gap = false;
    for (size_t i = 0; i < utf8.size() && out.size() < kLocalPartMax;) {
        const std::string_view letters = asciiOf(utf8, i);
        if (letters.empty()) {
            gap = true;
            continue;
        }
        // The '.' is written only once another letter follows, so none leads or trails: "Zoë (B)"
        // becomes "Zoe.B".
        if (gap && !out.empty()) out.push_back('.');
        gap = false;
        out += letters;
    }
    // The last step can overshoot, by a '.' and a two-letter replacement at most. Cutting 65
    // characters to 64 can leave that '.' at the end, hence the loop after it.
    if (out.size() > kLocalPartMax) out.resize(kLocalPartMax);
    while (!out.empty() && out.back() == '.') out.pop_back();
    return out.empty() ? std::string(kNobody) : out;
}

MailAddress invalidMailbox(std::string_view name) {
    const std::string shown = headerText(name);
    const std::string display = shown.empty() ? std::string(kUnknownPerson) : shown;
    return MailAddress{display, localPartOf(display) + "@" + std::string(kInvalidDomain)};
}

MailAddress mailbox(std::string_view name, std::string_view stored) {
    const std::string shownName = headerText(name);
    if (const auto address = emailAddress(stored)) return MailAddress{shownName, *address};
    const std::string shownAddress = headerText(stored);
    if (shownAddress.empty()) return invalidMailbox(shownName);
    if (shownName.empty()) return invalidMailbox(shownAddress);
    MailAddress m = invalidMailbox(shownName);
    // Added after the address is built, so the local part comes from the name alone.
    m.name += " (" + shownAddress + ")";
    return m;
}

}  // namespace kavrin::rescue

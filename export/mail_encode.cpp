#include "export/mail_encode.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "export/common_address.h"
#include "export/common_text.h"

namespace kavrin::rescue {

namespace {

// The line length mail should keep to, and the most quoted-printable and
// base64 lines hold.
constexpr size_t kFoldColumn = 78;
// The most a line may hold without an encoding (RFC 5322), line end aside.
constexpr size_t kLongestLine = 998;
constexpr size_t kEncodedLine = 76;
// An encoded word is at most 75 characters: "=?utf-8?q?", text, "?=".
constexpr size_t kEncodedWordMax = 75;
constexpr std::string_view kWordStart = "=?utf-8?q?";
constexpr std::string_view kWordEnd = "?=";
constexpr size_t kQuotedUtf8Max = 4 * 3;  // one character of four bytes, each =XX
// A word this long cannot be folded and would crowd the 998 characters a line
// may hold; it goes into encoded words, which can be.
constexpr size_t kLongestPlainWord = 900;
constexpr std::string_view kMboxSeparator = "From ";

constexpr char kHex[] = "0123456789ABCDEF";

// Characters an encoded word in a phrase may show as they are besides
// letters and digits.
constexpr std::string_view kEncodedWordPlain = "!*+-/";

// An address as it may stand in a header, or the stand-in of one that
// may not.
std::string checkedAddress(const std::string &address) {
    return isMailAddress(address) ? address : "unknown@" + std::string(kInvalidDomain);
}

bool isMessageId(std::string_view id) {
    return id.size() > 2 && id.front() == '<' && id.back() == '>' && isMailAddress(id.substr(1, id.size() - 2));
}

bool isLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isPrintableAscii(unsigned char c) { return c >= 0x20 && c < 0x7F; }
bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

void appendHex(std::string &out, unsigned char byte) {
    out.push_back('=');
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
}

std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    for (std::string_view word : splitAt(text, ' ')) words.emplace_back(word);
    return words;
}

// A word of unstructured text that cannot stand as it is: not ASCII, taken
// for an encoded word by a reader, or too long to fit a line.
bool needsEncoding(std::string_view word) {
    return !isAscii(word) || word.find("=?") != std::string_view::npos || word.size() > kLongestPlainWord;
}

// Whether the bytes from pos on read "From " or ">From ", ">>From ", ...
bool startsMboxSeparator(std::string_view bytes, size_t pos) {
    while (pos < bytes.size() && bytes[pos] == '>') ++pos;
    return bytes.substr(pos, kMboxSeparator.size()) == kMboxSeparator;
}

}  // namespace

std::string_view lineEndText(LineEnd end) { return end == LineEnd::CrLf ? "\r\n" : "\n"; }

std::string headerText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x20 || c == 0x7F) {
            out.push_back(' ');
        } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
            out.push_back(' ');  // a C1 control, U+0080..U+009F
            ++i;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') + 1 - first);
}

std::vector<std::string> encodedWords(std::string_view utf8, size_t firstRoom) {
    const size_t frame = kWordStart.size() + kWordEnd.size();
    size_t room = firstRoom >= frame + kQuotedUtf8Max ? std::min(firstRoom, kEncodedWordMax) : kEncodedWordMax;
    std::vector<std::string> words;
    std::string text;
    auto finish = [&] {
        words.push_back(std::string(kWordStart) + text + std::string(kWordEnd));
        text.clear();
        room = kEncodedWordMax;
    };
    std::string character;
    for (size_t i = 0; i < utf8.size();) {
        // One character: its lead byte and the continuation bytes after it.
        character.clear();
        size_t j = i;
        do {
            const auto c = static_cast<unsigned char>(utf8[j]);
            if (c == ' ') character.push_back('_');
            else if (c < 0x80 && (isLetterOrDigit(static_cast<char>(c)) || kEncodedWordPlain.find(static_cast<char>(c)) != std::string_view::npos))
                character.push_back(static_cast<char>(c));
            else appendHex(character, c);
            ++j;
        } while (j < utf8.size() && isContinuationByte(static_cast<unsigned char>(utf8[j])) &&
                 j - i < kQuotedUtf8Max / 3);
        if (!text.empty() && frame + text.size() + character.size() > room) finish();
        text += character;
        i = j;
    }
    if (!text.empty() || words.empty()) finish();
    return words;
}

std::vector<std::string> phraseWords(std::string_view utf8) {
    const std::string name = headerText(utf8);
    if (name.empty()) return {};
    bool atoms = true, printable = true;
    for (char c : name) {
        atoms = atoms && (c == ' ' || isAtomChar(c));
        printable = printable && isPrintableAscii(static_cast<unsigned char>(c));
    }
    const bool encodedLooking = name.find("=?") != std::string::npos;
    if (!printable || encodedLooking || name.size() > kLongestPlainWord) return encodedWords(name);
    if (atoms) {
        std::vector<std::string> words;
        for (std::string &w : splitWords(name))
            if (!w.empty()) words.push_back(std::move(w));
        return words;
    }
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return {quoted};
}

void HeaderWriter::write(std::string_view name, const std::vector<Token> &tokens) {
    std::string line = std::string(name) + ":";
    bool first = true;
    for (const Token &t : tokens) {
        // A fold takes the place of the blank before a token; never before an
        // empty one (two blanks in a row), which would leave a blank line.
        if (!first && !t.text.empty() && line.size() + 1 + t.text.size() > kFoldColumn) {
            out_ += line;
            out_ += end_;
            line.clear();
        }
        line.push_back(' ');
        line += t.text;
        first = false;
    }
    out_ += line;
    out_ += end_;
}

void HeaderWriter::text(std::string_view name, std::string_view utf8) {
    const std::string value = headerText(utf8);
    const std::vector<std::string> words = splitWords(value);
    std::vector<Token> tokens;
    // Runs of words that need encoding go into encoded words together, with
    // the blanks between them, as a reader joins encoded words without the
    // blanks that separate them.
    for (size_t i = 0; i < words.size();) {
        if (!needsEncoding(words[i])) {
            tokens.push_back(Token{words[i]});
            ++i;
            continue;
        }
        std::string run = words[i];
        size_t next = i + 1;
        for (;;) {
            size_t k = next;
            while (k < words.size() && words[k].empty()) ++k;
            if (k == words.size() || !needsEncoding(words[k])) break;
            run += std::string(k - next + 1, ' ') + words[k];
            next = k + 1;
        }
        const size_t used = tokens.empty() ? name.size() + 2 : 0;
        for (std::string &w : encodedWords(run, used == 0 ? kEncodedWordMax : kFoldColumn - used))
            tokens.push_back(Token{std::move(w)});
        i = next;
    }
    write(name, tokens);
}

void HeaderWriter::addresses(std::string_view name, const std::vector<MailAddress> &list) {
    if (list.empty()) return;
    std::vector<Token> tokens;
    for (size_t i = 0; i < list.size(); ++i) {
        std::vector<std::string> words = phraseWords(list[i].name);
        const std::string address = checkedAddress(list[i].address);
        words.push_back(words.empty() ? address : "<" + address + ">");
        if (i + 1 < list.size()) words.back().push_back(',');
        // A mailbox that fits a line stays on one: folds go between mailboxes.
        std::string whole;
        for (const std::string &w : words) whole += (whole.empty() ? "" : " ") + w;
        if (whole.size() < kFoldColumn) {
            tokens.push_back(Token{std::move(whole)});
        } else {
            for (std::string &w : words) tokens.push_back(Token{std::move(w)});
        }
    }
    write(name, tokens);
}

void HeaderWriter::ids(std::string_view name, const std::vector<std::string> &list) {
    std::vector<Token> tokens;
    for (const std::string &id : list)
        if (isMessageId(id)) tokens.push_back(Token{id});
    if (!tokens.empty()) write(name, tokens);
}

void HeaderWriter::field(std::string_view name, std::string_view ascii) {
    std::vector<Token> tokens;
    for (std::string &w : splitWords(headerText(ascii))) tokens.push_back(Token{std::move(w)});
    write(name, tokens);
}

TransferEncoding bodyEncoding(std::string_view text) {
    if (text.empty()) return TransferEncoding::SevenBit;
    if (text.back() != '\n') return TransferEncoding::QuotedPrintable;
    bool ascii = true;
    size_t lineStart = 0;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (i == lineStart && startsMboxSeparator(text, i)) return TransferEncoding::QuotedPrintable;
        if (c == '\n') {
            lineStart = ++i;
            continue;
        }
        size_t next = i;
        if (c < 0x80 ? !isPrintableAscii(c) && c != '\t' : !decodeUtf8(text, next))
            return TransferEncoding::QuotedPrintable;
        next = c < 0x80 ? i + 1 : next;
        if (next - lineStart > kLongestLine) return TransferEncoding::QuotedPrintable;
        ascii = ascii && c < 0x80;
        i = next;
    }
    return ascii ? TransferEncoding::SevenBit : TransferEncoding::EightBit;
}

std::string encodeBody(std::string_view text, TransferEncoding encoding, LineEnd end) {
    if (encoding == TransferEncoding::QuotedPrintable) return quotedPrintable(text, end);
    if (end == LineEnd::Lf) return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    const std::string_view eol = lineEndText(end);
    for (char c : text) {
        if (c == '\n') out += eol;
        else out.push_back(c);
    }
    return out;
}

std::string quotedPrintable(std::string_view bytes, LineEnd end) {
    // Bytes that stand for themselves anywhere on a line.
    static constexpr auto kPlain = [] {
        std::array<bool, 256> plain{};
        for (unsigned c = 33; c <= 126; ++c) plain[c] = c != '=';
        return plain;
    }();
    const std::string_view eol = lineEndText(end);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8 + 16);
    size_t column = 0;  // of the physical line being written
    for (size_t i = 0; i < bytes.size();) {
        const size_t lineStart = i;
        size_t lineEnd = bytes.find('\n', i);
        const bool hardBreak = lineEnd != std::string_view::npos;
        if (!hardBreak) lineEnd = bytes.size();
        const std::string_view line = bytes.substr(0, lineEnd);
        auto softBreak = [&] {
            out += '=';
            out += eol;
            column = 0;
        };
        while (i < lineEnd) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            const bool blank = c == ' ' || c == '\t';
            // A blank at the end of a line would be lost: it is encoded.
            const bool plain = kPlain[c] || (blank && i + 1 < lineEnd);
            if (plain && !(column == 0 && (c == 'F' || c == '>') && startsMboxSeparator(line, i))) {
                // A run of plain bytes, as much as the line has room for.
                const size_t limit = std::min(lineEnd, i + (kEncodedLine - 1 - column));
                size_t j = i + 1;
                while (j < limit) {
                    const auto d = static_cast<unsigned char>(bytes[j]);
                    if (!(kPlain[d] || ((d == ' ' || d == '\t') && j + 1 < lineEnd))) break;
                    ++j;
                }
                out.append(bytes.data() + i, j - i);
                column += j - i;
                i = j;
            } else {
                // Room for the '=' of a soft break stays on every line.
                if (column + 3 > kEncodedLine - 1) softBreak();
                appendHex(out, c);
                column += 3;
                ++i;
            }
            if (column >= kEncodedLine - 1 && i < lineEnd) softBreak();
        }
        if (hardBreak) {
            out += eol;
            ++i;
        } else if (lineEnd > lineStart) {
            out += '=';  // the text ends without a line end: none is added
            out += eol;
        }
        column = 0;
    }
    return out;
}

std::string base64(std::string_view bytes, LineEnd end) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string_view eol = lineEndText(end);
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4 + (bytes.size() / 57 + 1) * eol.size());
    size_t column = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kAlphabet[(group >> 18) & 0x3F]);
        out.push_back(kAlphabet[(group >> 12) & 0x3F]);
        out.push_back(i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 0x3F] : '=');
        out.push_back(i + 2 < bytes.size() ? kAlphabet[group & 0x3F] : '=');
        column += 4;
        if (column == kEncodedLine) {
            out += eol;
            column = 0;
        }
    }
    if (column > 0) out += eol;
    return out;
}

}  // namespace kavrin::rescue

/*
 * Turns a MailMessage into mail text and, for mbox, puts a separator line before it, quotes lines
 * that look like one, and closes it with a blank line. renderMessage builds one string, partly
 * through a HeaderWriter that holds a reference to it, so the order of the calls is the order of
 * the output. Body and attachments are encoded before the first Content-Type field is written,
 * because that field goes with the body's encoding or names a boundary that none of them may
 * contain. The text depends on the message and the line end alone, so rendering it again gives the
 * same bytes.
 */
#include "export/mail_message.h"

#include <array>
#include <cstdio>

#include "export/common_address.h"
#include "platform/path.h"

namespace kavrin::rescue {

namespace {

// Indexed by the result of weekday(), so Sunday has to come first.
constexpr std::array<const char *, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char *, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int kMonthsPerYear = 12, kHoursPerDay = 24, kMinutesPerHour = 60, kSecondsPerMinute = 60;

// The sender of an mbox separator line when a message names none.
constexpr std::string_view kNoSender = "MAILER-DAEMON";
// In quoted-printable a '=' is followed by two hex digits or a line end, and base64 has no '_', so
// "=_" can only turn up in a body sent as 7bit or 8bit.
constexpr std::string_view kBoundaryStem = "=_kavrin_";
// Characters a parameter value may hold unencoded (RFC 2231 attribute-char).
constexpr std::string_view kParameterPlain = "!#$&+-.^_`|~";

struct MediaType {
    std::string_view extension;
    std::string_view type;
};
// Extensions stand without the dot, as mediaTypeOf compares what follows the last dot of a name.
constexpr MediaType kMediaTypes[] = {
    {"gif", "image/gif"},          {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
    {"png", "image/png"},          {"bmp", "image/bmp"},         {"pcx", "image/x-pcx"},
    {"tif", "image/tiff"},         {"tiff", "image/tiff"},       {"txt", "text/plain"},
    {"asc", "text/plain"},         {"htm", "text/html"},         {"html", "text/html"},
    {"zip", "application/zip"},    {"arj", "application/x-arj"}, {"lzh", "application/x-lzh"},
    {"pdf", "application/pdf"},    {"doc", "application/msword"}, {"rtf", "application/rtf"},
    {"wav", "audio/wav"},          {"mid", "audio/midi"},        {"exe", "application/octet-stream"},
};

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table, so it must be 1 to 12; isRealTime tests it before calling.
int daysInMonth(int month, int year) {
    static constexpr int kDays[kMonthsPerYear] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// 0 for Sunday (the proleptic Gregorian calendar; Sakamoto's method).
int weekday(int year, int month, int day) {
    static constexpr int kOffsets[kMonthsPerYear] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as the end of the year before, which puts the leap day last. 1
    // January 2000 is reckoned with 1999: 1999 + 499 - 19 + 4 + 0 + 1 = 2484, and 2484 % 7 = 6, a
    // Saturday.
    if (month < 3) year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + kOffsets[month - 1] + day) % 7;
}

// The date writers index the name tables with the result, so a month or day out of range must not
// get past here. The reference returned is to the argument or to the static epoch, so it holds no
// longer than the argument does.
const MailTime &orEpoch(const MailTime &time) {
    static const MailTime epoch;
    return isRealTime(time) ? time : epoch;
}

// FNV-1a: a boundary that depends only on the message.
uint64_t fnv1a(std::string_view bytes, uint64_t hash = 14695981039346656037ull) {
    // A hash passed in carries on from an earlier result. The multiplication is meant to wrap at
    // 64 bits.
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// A filename parameter: quoted when it is plain printable ASCII, else in the
// RFC 2231 form with the bytes of its UTF-8 percent-encoded.
std::string filenameParameter(std::string_view utf8) {
    // Line ends and other control characters turn into blanks here, before the quoted form copies
    // the name unencoded.
    const std::string name = headerText(utf8);
    // An empty name counts as not plain and gives "filename*=utf-8''" with nothing after it.
    bool plain = !name.empty();
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        plain = plain && u >= 0x20 && u < 0x7F && c != '"' && c != '\\' && c != '%';
    }
    if (plain) return "filename=\"" + name + "\"";
    static constexpr char kHex[] = "0123456789ABCDEF";
    // "é 1.txt" becomes "filename*=utf-8''%C3%A9%201.txt": the blank is encoded too, as this form
    // has no quotes to hold it.
    std::string out = "filename*=utf-8''";
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (letterOrDigit || (u < 0x80 && kParameterPlain.find(c) != std::string_view::npos)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 0x0F]);
        }
    }
    return out;
}

// Serves the header of a message without attachments and the header of the first part of one with
// them.
void textPartFields(HeaderWriter &h, TransferEncoding encoding) {
    h.field("Content-Type", "text/plain; charset=\"utf-8\"");
    h.field("Content-Transfer-Encoding", encoding == TransferEncoding::SevenBit   ? "7bit"
                                         : encoding == TransferEncoding::EightBit ? "8bit"
                                                                                  : "quoted-printable");
}

}  // namespace

// The order matters: the month is tested before daysInMonth uses it as an index. A leap second
// (second 60) does not pass, so the date writers replace such a time as a whole.
bool isRealTime(const MailTime &t) {
    return t.month >= 1 && t.month <= kMonthsPerYear && t.day >= 1 && t.day <= daysInMonth(t.month, t.year) &&
           t.hour >= 0 && t.hour < kHoursPerDay && t.minute >= 0 && t.minute < kMinutesPerHour && t.second >= 0 &&
           t.second < kSecondsPerMinute && t.year >= 1;
}

MailTime utcTime(std::time_t seconds) {
    // tm counts years from 1900 and months from 0, MailTime from year 0 and month 1.
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    return MailTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string rfc5322Date(const MailTime &time, std::string_view zone) {
    const MailTime &t = orEpoch(time);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d ", kWeekdays[weekday(t.year, t.month, t.day)],
                  t.day, kMonths[t.month - 1], t.year, t.hour, t.minute, t.second);
    return text + std::string(zone);
}

// The day is padded with a blank, not a zero, as asctime does: "Sat Jan  1 00:00:00 2000". No zone
// is written.
std::string asctimeDate(const MailTime &time) {
    const MailTime &t = orEpoch(time);
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %04d", kWeekdays[weekday(t.year, t.month, t.day)],
                  kMonths[t.month - 1], t.day, t.hour, t.minute, t.second, t.year);
    return text;
}

// Only the last extension counts: "a.zip.bak" is looked up as "bak", which is not listed, and gets
// the general type, as does a name without a dot. The view returned points to constant text, not
// into fileName.
std::string_view mediaTypeOf(std::string_view fileName) {
    const size_t dot = fileName.find_last_of('.');
    if (dot != std::string_view::npos)
        for (const MediaType &m : kMediaTypes)
            if (platform::equalsFolded(fileName.substr(dot + 1), m.extension)) return m.type;
    return "application/octet-stream";
}

std::string renderMessage(const MailMessage &m, LineEnd end) {
    const std::string_view eol = lineEndText(end);
    std::string out;
    HeaderWriter h(out, end);
    h.addresses("From", {m.from});
    h.addresses("To", m.to);
    h.addresses("Cc", m.cc);
    h.addresses("Bcc", m.bcc);
    h.text("Subject", m.subject);
    h.field("Date", rfc5322Date(m.date, m.zone));
    // ids() drops an ID that is not well formed, and the whole field when none is left, so a
    // message can come out without a Message-ID.
    h.ids("Message-ID", {m.messageId});
    h.ids("In-Reply-To", m.inReplyTo);
    h.ids("References", m.references);
    // Only the value is cleaned on the way; the name is written as it is and must already be a
    // legal field name.
    for (const auto &[name, value] : m.extraFields) h.text(name, value);
    h.field("MIME-Version", "1.0");

    // A body is lines: its last one ends like the others.
    std::string text = m.body;
    // Without this, bodyEncoding would choose quoted-printable for any text that lacks a final
    // line end, however plain. An empty body stays empty.
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    const TransferEncoding encoding = bodyEncoding(text);
    const std::string body = encodeBody(text, encoding, end);
    if (m.attachments.empty()) {
        textPartFields(h, encoding);
        out += eol;
        out += body;
        return out;
    }

    std::vector<std::string> parts;
    for (const MailAttachment &a : m.attachments) parts.push_back(base64(a.bytes, end));
    // A boundary that none of the parts holds.
    std::string boundary;
    // The first try hashes the message ID; each further one hashes "+" onto the last salt, so the
    // boundary differs between tries but not between runs.
    for (uint64_t salt = fnv1a(m.messageId);; salt = fnv1a("+", salt)) {
        // Sixteen hex digits and the terminating NUL.
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(salt));
        boundary = std::string(kBoundaryStem) + hex;
        bool unique = body.find(boundary) == std::string::npos;
        for (const std::string &p : parts) unique = unique && p.find(boundary) == std::string::npos;
        if (unique) break;
    }
    // The quotes are needed, as '=' may not stand in an unquoted parameter value.
    h.field("Content-Type", "multipart/mixed; boundary=\"" + boundary + "\"");
    out += eol;
    // The line end before a delimiter belongs to the delimiter, so each part
    // gets one more: its own last line end stays part of its content.
    const std::string delimiter = "--" + boundary;
    out += delimiter;
    out += eol;
    textPartFields(h, encoding);
    out += eol;
    out += body;
    for (size_t i = 0; i < parts.size(); ++i) {
        out += eol;
        out += delimiter;
        out += eol;
        h.field("Content-Type", std::string(m.attachments[i].contentType));
        h.field("Content-Disposition", "attachment; " + filenameParameter(m.attachments[i].fileName));
        h.field("Content-Transfer-Encoding", "base64");
        out += eol;
        out += parts[i];
    }
    out += eol;
    // The "--" after the boundary marks the end of the last part.
    out += delimiter + "--";
    out += eol;
    return out;
}

std::string mboxSeparator(const MailMessage &m) {
    // A blank or line end in the sender would upset the fields of the separator line, so an
    // address that does not pass the check is replaced.
    const std::string_view sender = isMailAddress(m.from.address) ? std::string_view(m.from.address) : kNoSender;
    return "From " + std::string(sender) + " " + asctimeDate(m.date) + "\n";
}

namespace {

// Whether a line of the message begins with "From " after any number of '>'.
bool holdsSeparatorLine(std::string_view message) {
    // Each hit is followed back over its '>' to see whether they start a line: ">>From " at a line
    // start counts, "see >From " does not.
    for (size_t at = message.find("From "); at != std::string_view::npos; at = message.find("From ", at + 1)) {
        size_t start = at;
        while (start > 0 && message[start - 1] == '>') --start;
        if (start == 0 || message[start - 1] == '\n') return true;
    }
    return false;
}

}  // namespace

// Lines that already have a '>' get one more, so a reader that takes one off restores them all:
// "From me" becomes ">From me", and ">From me" becomes ">>From me". A body from renderMessage
// holds no such line, as bodyEncoding sends it as quoted-printable, which encodes the line's first
// character.
std::string mboxQuoted(std::string_view message) {
    if (!holdsSeparatorLine(message)) return std::string(message);
    std::string out;
    out.reserve(message.size());
    for (size_t start = 0; start < message.size();) {
        size_t end = message.find('\n', start);
        // The line feed is copied with its line; a last line without one runs to the end of the
        // message.
        end = end == std::string_view::npos ? message.size() : end + 1;
        size_t pos = start;
        while (pos < end && message[pos] == '>') ++pos;
        if (message.substr(pos, 5) == "From ") out.push_back('>');
        out.append(message.substr(start, end - start));
        start = end;
    }
    return out;
}

std::string mboxEntry(const MailMessage &m) {
    std::string out = mboxSeparator(m);
    const std::string message = renderMessage(m, LineEnd::Lf);
    out += holdsSeparatorLine(message) ? mboxQuoted(message) : message;
    if (out.back() != '\n') out.push_back('\n');
    // The blank line sets this entry off from the separator line of the next.
    out.push_back('\n');
    return out;
}

}  // namespace kavrin::rescue

// One mail message from plain values, as RFC 5322 and MIME bytes, alone (a
// .eml file) or as an entry of an mbox in the mboxrd form.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/mail_encode.h"

namespace kavrin::rescue {

// A moment as the fields of a calendar date and time; no zone.
struct MailTime {
    int year = 1970;  // full year
    int month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Whether the fields name a real moment (month 1..12, a day the month has,
// hour 0..23, minute and second 0..59).
bool isRealTime(const MailTime &time);
// The time of a moment in UTC.
MailTime utcTime(std::time_t seconds);

// "Sun, 05 Mar 1995 14:03:09 -0000" for a real moment; the zone as given
// ("-0000": local time of an unknown zone, "+0000": UTC).
std::string rfc5322Date(const MailTime &time, std::string_view zone);
// "Sun Mar  5 14:03:09 1995", the date of an mbox separator line.
std::string asctimeDate(const MailTime &time);

// A file carried along with a message.
struct MailAttachment {
    std::string fileName;     // UTF-8, as the receiver is to see it
    std::string contentType;  // "image/gif", ...
    std::string bytes;
};

struct MailMessage {
    MailAddress from;
    std::vector<MailAddress> to, cc, bcc;
    MailTime date;
    std::string zone = "-0000";
    std::string subject;                  // UTF-8
    std::string messageId;                // "<...>"
    std::vector<std::string> inReplyTo;   // at most one "<...>"
    std::vector<std::string> references;  // "<...>", oldest first
    // Further fields in this order (names fixed ASCII, values UTF-8).
    std::vector<std::pair<std::string, std::string>> extraFields;
    std::string body;                     // UTF-8, lines ended by LF (a last line without one gets one)
    std::vector<MailAttachment> attachments;
};

// The message: header fields, MIME structure and body, every line ended by
// the line end.  Without attachments the body is a text/plain part of its
// own; with them a multipart/mixed whose first part is the text.
std::string renderMessage(const MailMessage &message, LineEnd end);

// "From SENDER DATE\n": the separator line of an mbox before a message.
std::string mboxSeparator(const MailMessage &message);

// The message as an entry of an mbox in the mboxrd form: the separator line,
// the message (LF line ends) with every line that begins with "From ", or
// with '>' characters followed by "From ", quoted by one more '>', and the
// empty line that ends an entry.
std::string mboxEntry(const MailMessage &message);

// The mboxrd quoting of message bytes (LF line ends).
std::string mboxQuoted(std::string_view message);

// The media type of a file by its extension ("A.GIF" gives image/gif);
// application/octet-stream for one not known.
std::string_view mediaTypeOf(std::string_view fileName);

}  // namespace kavrin::rescue

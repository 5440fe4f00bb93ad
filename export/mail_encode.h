// The encodings of a mail message: header fields folded to the usual line
// length with non-ASCII text in RFC 2047 encoded words, address lists and
// message IDs, a body in the transfer encoding that keeps it legal, and
// base64 for attached files.
//
// Everything from a CIM file is outside input: the header writers never let a
// line end, a NUL or any other control character of a value reach a header,
// raw or encoded.  Values are UTF-8 (a stray byte that is not UTF-8 is
// encoded like any other non-ASCII byte, so nothing breaks the framing).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavrin::rescue {

// Lines of a message end in LF (mbox, the Unix form) or CR LF (a .eml file,
// the form of mail on the wire).
enum class LineEnd { Lf, CrLf };
std::string_view lineEndText(LineEnd end);

// A CIM text made fit for a header value: every control character (C0 with
// CR, LF, NUL and TAB, DEL, and the C1 controls U+0080..U+009F) becomes a
// space, and blanks at either end go.
std::string headerText(std::string_view utf8);

// The reserved domain of the addresses made up for people and services
// without a mail address: no mail can reach it.
inline constexpr std::string_view kInvalidDomain = "compuserve.invalid";

// One mailbox: a display name (UTF-8, may be empty) and an address
// (local-part@domain of dot-atoms; one that is not is written as
// unknown@compuserve.invalid).
struct MailAddress {
    std::string name;
    std::string address;
    friend bool operator==(const MailAddress &, const MailAddress &) = default;
};

// Writes header fields into a message, each folded at 78 columns where it can
// be (between words, addresses and IDs), ended by the line end.
class HeaderWriter {
public:
    HeaderWriter(std::string &out, LineEnd end) : out_(out), end_(lineEndText(end)) {}

    // An unstructured field (Subject, X-...): ASCII words as they are, a
    // value with other characters (or one that looks encoded already) as
    // encoded words.  The value goes through headerText first.
    void text(std::string_view name, std::string_view utf8);
    // A field of mailboxes (From, To, Cc, Bcc); nothing for an empty list.
    void addresses(std::string_view name, const std::vector<MailAddress> &list);
    // A field of message IDs ("<local@domain>" of dot-atoms; others are left
    // out); nothing for an empty list.
    void ids(std::string_view name, const std::vector<std::string> &list);
    // A field whose value the caller built from fixed ASCII text.
    void field(std::string_view name, std::string_view ascii);

private:
    // Tokens are joined by one blank each, which a fold may take the place of.
    struct Token {
        std::string text;
    };
    void write(std::string_view name, const std::vector<Token> &tokens);

    std::string &out_;
    std::string_view end_;
};

// A display name as a phrase: atoms as they are, a quoted string where it
// holds special characters, encoded words where it holds non-ASCII.  One
// entry per word that may be folded between.
std::vector<std::string> phraseWords(std::string_view utf8);

// RFC 2047 "Q" encoded words of UTF-8 text, each at most 75 characters and
// each holding whole characters; safe in a phrase and in unstructured text.
// The first word is kept within firstRoom characters where it can be.
std::vector<std::string> encodedWords(std::string_view utf8, size_t firstRoom = 75);

// How a body goes into the message.
enum class TransferEncoding {
    SevenBit,         // printable ASCII and tabs, lines within 998 characters, as they are
    EightBit,         // the same with UTF-8 beyond ASCII: the text stays readable and searchable
    QuotedPrintable,  // anything else (a longer line, a control character): every line short
};

// The encoding a UTF-8 text body needs.  Quoted-printable also for a text
// with a line that an mbox reader would take for (or unquote into) a
// message separator ("From ", ">From "), so that no reader changes it, and
// for a text whose last line has no line end (quoted-printable can end it
// with a soft break), so that none is added.
TransferEncoding bodyEncoding(std::string_view text);

// The body in that encoding, each line ended by the line end (LF in text
// ends a line).
std::string encodeBody(std::string_view text, TransferEncoding encoding, LineEnd end);

// Quoted-printable lines of at most 76 characters.  No line begins with
// "From " or ">From " (the first character is encoded then).
std::string quotedPrintable(std::string_view bytes, LineEnd end);

// Base64 in lines of 76 characters.
std::string base64(std::string_view bytes, LineEnd end);

}  // namespace kavrin::rescue

// The encodings of the mail writer: header fields, encoded words, address
// lists, bodies, dates and the mbox form, from plain values.  Short outputs
// are checked byte for byte; hostile values are read back by Python's email
// and mailbox packages, which must find exactly the fields and the framing
// that were written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "export/common_address.h"
#include "export/mail_address.h"
#include "export/mail_encode.h"
#include "export/mail_message.h"
#include "export_mail_support.h"
#include "testing/cim_writer.h"

namespace kavrin::rescue {
namespace {

namespace fs = std::filesystem;
using mailtest::fieldNames;
using mailtest::fieldOf;

// The text is taken while h still lives, so all that a test expects must be in out by the time
// write returns. Line ends are LF here, which keeps the expected strings short.
std::string headers(const std::function<void(HeaderWriter &)> &write) {
    std::string out;
    HeaderWriter h(out, LineEnd::Lf);
    write(h);
    return out;
}

// The bytes an encoded word stands for (its text between "=?utf-8?q?" and
// "?=" decoded).
std::string decodedWord(const std::string &word) {
    std::string out;
    // The prefix "=?utf-8?q?" is 10 characters and the closing "?=" is 2, hence the 10 and the 12.
    // A word with another charset or in base64 form would be cut at the wrong place.
    const std::string text = word.substr(10, word.size() - 12);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') out.push_back(' ');
        else if (text[i] == '=') {
            // Two hex digits follow the '='. Skipping 2 here and 1 in the loop header passes the
            // whole escape: "=C3" yields the byte 0xC3.
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else out.push_back(text[i]);
    }
    return out;
}

// Checks structure only: a lead byte and the right number of continuation bytes. That is enough to
// catch a character cut between two encoded words, as a lone C3 asks for two bytes and finds one,
// and a leading A9 gives n == 0.
bool wholeUtf8(const std::string &bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > bytes.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Each control character becomes a blank of its own, so CR LF leaves two blanks, and trimming
// comes after that, so "\r\n" ends up empty. Only the ESC of "\x1b[31m" goes; its printable rest
// stays. U+00A0 lies just past the C1 controls and is kept.
TEST(MailHeaderText, ControlCharactersBecomeBlanksAndTheEndsAreTrimmed) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"  Re: hello  ", "Re: hello"},
        {"a\r\nBcc: x@example.com", "a  Bcc: x@example.com"},
        {std::string("a\0b", 3), "a b"},
        {"tab\there", "tab here"},
        {"\x1b[31mred\x7f", "[31mred"},
        {"\xC2\x85next line", "next line"},  // U+0085, a C1 control
        {"Caf\xC3\xA9 \xC2\xA0ok", "Caf\xC3\xA9 \xC2\xA0ok"},
        {"\r\n", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(headerText(c.in), c.out) << c.in;
}

TEST(MailEncodedWords, HoldWholeCharactersAndStayWithin75) {
    EXPECT_EQ(encodedWords("Caf\xC3\xA9 Notes"), std::vector<std::string>{"=?utf-8?q?Caf=C3=A9_Notes?="});
    // '_', '=' and '?' have a meaning of their own inside an encoded word, so as plain text they
    // must be escaped, or the reader would see a blank, an escape or the end of the word.
    EXPECT_EQ(encodedWords("a_b=c?d"), std::vector<std::string>{"=?utf-8?q?a=5Fb=3Dc=3Fd?="});

    std::string long_;
    for (int i = 0; i < 40; ++i) long_ += "\xC3\xA9";        // é, six characters each when encoded
    long_ += "\xF0\x9F\x98\x80 \xE2\x94\x80\xE2\x95\x90";  // a four-byte character, two box lines
    // The second argument limits the first word alone, which has to share its line with the field
    // name; later words may use the full 75. Framing takes 12 characters, so 30 leaves 18, room
    // for three é at six each, and 75 leaves 63, room for ten.
    const std::vector<std::string> words = encodedWords(long_, 30);
    std::string joined;
    for (const std::string &w : words) {
        EXPECT_LE(w.size(), 75u) << w;
        EXPECT_TRUE(wholeUtf8(decodedWord(w))) << w;
        joined += decodedWord(w);
    }
    EXPECT_LE(words.front().size(), 30u);
    // The words are joined with nothing between them, because readers drop the blank between
    // neighbouring encoded words. A blank of the text must therefore be carried inside a word.
    EXPECT_EQ(joined, long_);
}

TEST(MailHeaderWriter, WritesFieldsFoldedAndEncoded) {
    // Only the word that needs it is encoded; the blank after it and "Notes" stay plain.
    EXPECT_EQ(headers([](HeaderWriter &h) { h.text("Subject", "Caf\xC3\xA9 Notes"); }),
              "Subject: =?utf-8?q?Caf=C3=A9?= Notes\n");
    // Text that a reader would take for an encoded word is encoded itself.
    EXPECT_EQ(headers([](HeaderWriter &h) { h.text("Subject", "a =?x?q?y?= b"); }),
              "Subject: a =?utf-8?q?=3D=3Fx=3Fq=3Fy=3F=3D?= b\n");
    // Neighbouring words that need encoding share their encoded words.
    EXPECT_EQ(headers([](HeaderWriter &h) { h.text("Subject", "\xC3\xA9t\xC3\xA9  \xC3\xA0 Paris"); }),
              "Subject: =?utf-8?q?=C3=A9t=C3=A9__=C3=A0?= Paris\n");
    // The first entry brings the line to 49 characters and the second needs 42 more, which would
    // make 91, so the field folds there. Parentheses would start a comment in an address, so
    // "(unknown)" is quoted, while a non-ASCII name becomes an encoded word outside quotes. An
    // empty name leaves the bare address. An address that could end the field is replaced as a
    // whole, and the name beside it is kept.
    EXPECT_EQ(headers([](HeaderWriter &h) {
                  h.addresses("To", {{"Harold Pemberton", "76543.2101@compuserve.com"},
                                     {"(unknown)", "unknown@compuserve.invalid"},
                                     {"", "ann@example.org"},
                                     {"Say \"hi\" \\ bye", "a@b.invalid"},
                                     {"Ingrid S\xC3\xB8rensen", "75012.3344@compuserve.com"},
                                     {"Eve", "eve@example.org>\r\nBcc: x@y.z"}});
              }),
              "To: Harold Pemberton <76543.2101@compuserve.com>,\n"
              " \"(unknown)\" <unknown@compuserve.invalid>, ann@example.org,\n"
              " \"Say \\\"hi\\\" \\\\ bye\" <a@b.invalid>,\n"
              " =?utf-8?q?Ingrid_S=C3=B8rensen?= <75012.3344@compuserve.com>,\n"
              " Eve <unknown@compuserve.invalid>\n");
    // Values that are not message ids are left out one by one. When none remains, the field is not
    // written at all, which is why In-Reply-To is missing from the expected text.
    EXPECT_EQ(headers([](HeaderWriter &h) {
                  h.ids("References", {"<1.a@forum.compuserve.invalid>", "<bad id>", "<2.b@forum.compuserve.invalid>"});
                  h.ids("In-Reply-To", {"not an id"});
              }),
              "References: <1.a@forum.compuserve.invalid> <2.b@forum.compuserve.invalid>\n");

    // A long plain subject folds between its words and unfolds to itself.
    std::string subject;
    for (int i = 0; i < 30; ++i) subject += "word" + std::to_string(i) + " ";
    // The blank at the end has to go, since it would be trimmed from the field and the comparison
    // below would fail.
    subject.pop_back();
    const std::string folded = headers([&](HeaderWriter &h) { h.text("Subject", subject); });
    std::string unfolded;
    size_t start = 0;
    for (size_t end; (end = folded.find('\n', start)) != std::string::npos; start = end + 1) {
        // The length leaves out the line end. Unfolding removes just the line break, so the blank
        // that starts a continuation line is the blank that stood between the two words.
        EXPECT_LE(end - start, 78u);
        unfolded += folded.substr(start, end - start);
    }
    EXPECT_EQ(unfolded, "Subject: " + subject);
}

// A text goes out as it is only if it ends in a line end, has no line over 998 bytes, no lone CR
// and no line that starts with "From " after any number of '>'. Then ASCII is 7bit and valid UTF-8
// is 8bit; otherwise quoted-printable is used. The limit counts bytes, not characters: 997 'x' and
// one é make 999. An empty text counts as 7bit.
TEST(MailBody, EncodingByContent) {
    const struct {
        std::string text;
        TransferEncoding encoding;
    } cases[] = {
        {"", TransferEncoding::SevenBit},
        {"hello\n\tindented\n", TransferEncoding::SevenBit},
        {"no line end", TransferEncoding::QuotedPrintable},
        {"h\xC3\xA9llo \xE2\x94\x80\n", TransferEncoding::EightBit},
        {"h\xC3llo\n", TransferEncoding::QuotedPrintable},  // not UTF-8
        {std::string(999, 'x') + "\n", TransferEncoding::QuotedPrintable},
        {std::string(998, 'x') + "\nx\n", TransferEncoding::SevenBit},
        {std::string(997, 'x') + "\xC3\xA9\n", TransferEncoding::QuotedPrintable},  // 999 bytes
        {"\xC2\x85 a C1 control\n", TransferEncoding::EightBit},
        {"x\nFrom here\n", TransferEncoding::QuotedPrintable},
        {">>From here\n", TransferEncoding::QuotedPrintable},
        {" From here\n", TransferEncoding::SevenBit},
        {"a\rb\n", TransferEncoding::QuotedPrintable},
    };
    for (const auto &c : cases) EXPECT_EQ(bodyEncoding(c.text), c.encoding) << c.text;
}

TEST(MailBody, QuotedPrintableKeepsEveryLineShortAndNoneASeparator) {
    // A blank at a line end is escaped because mail systems may strip it. Escaping the 'F' or the
    // '>' keeps the line from looking like an mbox separator. The last "=" is a soft break, which
    // tells the decoder that the text had no line end there.
    EXPECT_EQ(quotedPrintable("trailing \nFrom here\n>From there\nend", LineEnd::Lf),
              "trailing=20\n=46rom here\n=3EFrom there\nend=\n");
    // A line holds at most 76 characters, and the '=' of the soft break is one of them, so 75 are
    // left for text.
    EXPECT_EQ(quotedPrintable(std::string(100, 'a') + "\n", LineEnd::CrLf),
              std::string(75, 'a') + "=\r\n" + std::string(25, 'a') + "\r\n");
    EXPECT_EQ(quotedPrintable("caf\xC3\xA9 = ok\n", LineEnd::Lf), "caf=C3=A9 =3D ok\n");
    // The explicit length keeps the NUL in the string. A CR that is not part of a line end is
    // escaped, or a reader could take it for one.
    EXPECT_EQ(quotedPrintable(std::string("a\0b\rc\n", 6), LineEnd::Lf), "a=00b=0Dc\n");
    // A soft break never leaves "From " at the start of the next line.
    EXPECT_EQ(quotedPrintable(std::string(75, 'x') + "From y\n", LineEnd::Lf),
              std::string(75, 'x') + "=\n=46rom y\n");
    // An escape is never split by a soft break.
    EXPECT_EQ(quotedPrintable(std::string(74, 'x') + "\xC3\xA9\n", LineEnd::Lf),
              std::string(74, 'x') + "=\n=C3=A9\n");
    EXPECT_EQ(quotedPrintable("\n\n", LineEnd::Lf), "\n\n");
}

TEST(MailBody, Base64) {
    EXPECT_EQ(base64("", LineEnd::Lf), "");
    EXPECT_EQ(base64("f", LineEnd::Lf), "Zg==\n");
    EXPECT_EQ(base64("fo", LineEnd::Lf), "Zm8=\n");
    EXPECT_EQ(base64("foobar", LineEnd::CrLf), "Zm9vYmFy\r\n");
    // 57 bytes are 19 groups of three and give 19 * 4 = 76 characters, a full line. The 58th byte
    // in the next check opens a second line, padded with "==".
    EXPECT_EQ(base64(std::string(57, '\0'), LineEnd::Lf), std::string(76, 'A') + "\n");
    EXPECT_EQ(base64(std::string(58, '\xFF'), LineEnd::Lf), std::string(76, '/') + "\n/w==\n");
}

TEST(MailDates, Rfc5322AndMboxForms) {
    // The weekday is worked out from the date, since the value holds none. The zone is the
    // caller's text, added as it is; "-0000" says that the local zone is unknown.
    EXPECT_EQ(rfc5322Date({1995, 3, 5, 14, 3, 9}, "-0000"), "Sun, 05 Mar 1995 14:03:09 -0000");
    EXPECT_EQ(rfc5322Date({2000, 2, 29, 0, 0, 0}, "+0000"), "Tue, 29 Feb 2000 00:00:00 +0000");
    EXPECT_EQ(rfc5322Date({2225, 12, 31, 23, 59, 59}, "-0000"), "Sat, 31 Dec 2225 23:59:59 -0000");
    // The day is padded with a blank here and with a zero in the header form. Readers of mbox
    // separators expect this layout.
    EXPECT_EQ(asctimeDate({1995, 3, 5, 14, 3, 9}), "Sun Mar  5 14:03:09 1995");
    EXPECT_EQ(asctimeDate({2001, 9, 20, 18, 0, 0}), "Thu Sep 20 18:00:00 2001");
    EXPECT_TRUE(isRealTime({1996, 2, 29, 23, 59, 59}));
    // One field is out of range in each value. 1900 is not a leap year although it divides by 4,
    // while 2000 above is one.
    for (const MailTime &t : {MailTime{1995, 2, 29}, MailTime{1995, 13, 1}, MailTime{1995, 0, 1},
                              MailTime{1995, 4, 31}, MailTime{1995, 1, 1, 24}, MailTime{1995, 1, 1, 0, 60},
                              MailTime{1900, 2, 29}})
        EXPECT_FALSE(isRealTime(t)) << t.year << "-" << t.month << "-" << t.day;
    // 1970 has 365 days, so the sum lands on 1 January 1971, and 3661 seconds are one hour, one
    // minute and one second.
    const MailTime epochPlus = utcTime(86400 * 365 + 3661);
    EXPECT_EQ(rfc5322Date(epochPlus, "+0000"), "Fri, 01 Jan 1971 01:01:01 +0000");
}

TEST(MailMbox, QuotingAddsOneMarkToEverySeparatorLikeLine) {
    // Lines that already carry marks get one more, so that a reader who removes one mark gets the
    // text back: ">From b" becomes ">>From b". "From" without its blank is no separator and stays,
    // and a last line without a line end is still quoted.
    EXPECT_EQ(mboxQuoted("From a\n>From b\nx From c\n>>From d\nFrom\nFrom "), ">From a\n>>From b\nx From c\n>>>From d\nFrom\n>From ");
}

// A pair of numbers swaps its comma for a dot under compuserve.com, and the INTERNET: prefix is
// matched in either case. Blanks around the value are dropped, but line breaks or a second '@'
// make it no address, instead of being cleaned into one.
TEST(MailAddresses, CompuServeIdsAndInternetAddresses) {
    const struct {
        std::string stored;
        std::optional<std::string> address;
    } cases[] = {
        {"70551,34", "70551.34@compuserve.com"},
        {" 76543,2101 ", "76543.2101@compuserve.com"},
        {"INTERNET:ann@example.org", "ann@example.org"},
        {"internet: Bob.Smith@mail.example.co.uk ", "Bob.Smith@mail.example.co.uk"},
        {"INTERNET:not an address", std::nullopt},
        {"INTERNET:a@b@c", std::nullopt},
        {"INTERNET:a..b@c", std::nullopt},
        {"INTERNET:ann@example.org\r\nBcc: x@y", std::nullopt},
        {"MCIMAIL:123-4567", std::nullopt},
        {"70551,", std::nullopt},
        {",34", std::nullopt},
        {"70551,34,1", std::nullopt},
        {"7055a,34", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(emailAddress(c.stored), c.address) << c.stored;

    // Where the stored value gives no address, a placeholder under the reserved .invalid domain is
    // built from the name, so it can never reach a real mailbox. Accents are folded to plain
    // letters and runs of other characters become one dot; if nothing is left, as with the box
    // lines, "unknown" is used. A stored value that is no address is kept in the name, in
    // parentheses after it or alone.
    const struct {
        std::string name, stored;
        MailAddress mailbox;
    } people[] = {
        {"Bill Armitage", "70551,34", {"Bill Armitage", "70551.34@compuserve.com"}},
        {"", "INTERNET:ann@example.org", {"", "ann@example.org"}},
        {"Harold", "MCIMAIL:123", {"Harold (MCIMAIL:123)", "Harold@compuserve.invalid"}},
        {"All", "", {"All", "All@compuserve.invalid"}},
        {"", "", {"(unknown)", "unknown@compuserve.invalid"}},
        {"", "SYSOP", {"SYSOP", "SYSOP@compuserve.invalid"}},
        {"Ingrid S\xC3\xB8rensen", "", {"Ingrid S\xC3\xB8rensen", "Ingrid.Sorensen@compuserve.invalid"}},
        {"Fran\xC3\xA7ois  O'Brien-Smith", "", {"Fran\xC3\xA7ois  O'Brien-Smith", "Francois.O.Brien-Smith@compuserve.invalid"}},
        {"\xE2\x94\x80\xE2\x94\x80", "", {"\xE2\x94\x80\xE2\x94\x80", "unknown@compuserve.invalid"}},
        {"Evil\r\nBcc: x@y", "", {"Evil  Bcc: x@y", "Evil.Bcc.x.y@compuserve.invalid"}},
    };
    for (const auto &p : people) {
        const MailAddress m = mailbox(p.name, p.stored);
        EXPECT_EQ(m.name, p.mailbox.name) << p.name;
        EXPECT_EQ(m.address, p.mailbox.address) << p.name;
        // Placeholders must be well-formed addresses as well, as they are written to the same
        // fields as real ones.
        EXPECT_TRUE(isMailAddress(m.address)) << m.address;
    }
    // 64 is the longest local part that SMTP allows.
    EXPECT_EQ(localPartOf(std::string(100, 'a')).size(), 64u);
}

// ---- Hostile values, read back by Python ----------------------------------------------

std::string repeated(const std::string &text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

// The name also becomes the name of the case's .eml file, so it must be unique and fit for a path.
// An empty fileName means no attachment; an empty body asks hostileMessage to build one from the
// message's own boundary.
struct Hostile {
    std::string name;  // of the case
    std::string subject, sender, extra, body, fileName;
};

const std::vector<Hostile> &hostileCases() {
    // Values with a NUL are given an explicit length, which must be kept in step with the literal,
    // because construction from a plain literal stops at the NUL. A case's position sets its
    // message id and the seconds of its date.
    static const std::vector<Hostile> cases = {
        {"subject_with_crlf_and_a_field", "Hello\r\nBcc: victim@example.com", "Ann", "x", "text\n", ""},
        {"subject_with_lone_lf_and_from_line", "Hello\nFrom evil@example.com Sun Mar  5 14:03:09 1995", "Ann", "x",
         "text\n", ""},
        {"subject_with_nul", std::string("Hel\0lo", 6), "Ann", "x", "text\n", ""},
        {"subject_that_is_a_from_line", "From me", "Ann", "x", "text\n", ""},
        {"subject_that_looks_encoded", "=?utf-8?q?spoof=0D=0ABcc=3A_x?=", "Ann", "x", "text\n", ""},
        {"name_with_lf_and_from_line", "s", "Ann\nFrom evil@example.com", "x", "text\n", ""},
        {"name_with_cr_quotes_and_backslash", "s", "A\r\"B\" \\C", "x", "text\n", ""},
        {"name_with_nul_and_non_ascii", "s", std::string("S\xC3\xB8ren\0x", 8), "x", "text\n", ""},
        {"field_value_with_crlf", "s", "Ann", "CABINET/A.FLD/1.MSG\r\nContent-Type: text/html", "text\n", ""},
        {"body_with_from_lines", "s", "Ann", "x", "From here\n>From there\n>>From everywhere\nFrom", ""},
        {"body_with_nul_cr_and_formfeed", "s", "Ann", "x", std::string("a\0b\rc\x0C\n", 7), ""},
        {"body_with_the_boundary_it_would_get", "s", "Ann", "x", "", "A.TXT"},
        {"long_non_ascii_subject", std::string(60, 'x') + repeated("\xC3\xA9 ", 100) + "\r\n", "Ann", "x", "t\n", ""},
        {"file_name_with_crlf_and_quotes", "s", "Ann", "x", "text\n", "A\"B\r\nContent-Type: x/y.GIF"},
    };
    return cases;
}

MailMessage hostileMessage(const Hostile &c, size_t index) {
    MailMessage m;
    // The sender's name is cleaned here, while the recipient gets it raw, so the writer has to
    // clean that one itself.
    m.from = MailAddress{headerText(c.sender), "ann@example.org"};
    m.to = {MailAddress{c.sender, "70551.34@compuserve.com"}};
    m.date = MailTime{1995, 3, 5, 14, 3, static_cast<int>(index % 60)};
    m.subject = c.subject;
    m.messageId = "<" + std::to_string(index) + ".hostile@forum.compuserve.invalid>";
    m.extraFields = {{"X-Kavrin-Source", c.extra}};
    m.body = c.body;
    // NUL, CR and LF in the data would show any treatment of the attachment as text.
    if (!c.fileName.empty()) m.attachments.push_back(MailAttachment{c.fileName, "image/gif", std::string("GIF89a\0\r\n", 9)});
    // The message is rendered once with its empty body to learn the boundary, then given a body
    // line equal to that delimiter, so the next rendering has to choose another. This needs the
    // attachment added above: without one there is no boundary to find. The 10 is the length of
    // boundary=" with its quote.
    if (c.body.empty()) {
        // The delimiter the message would have, as a line of its own text.
        const std::string rendered = renderMessage(m, LineEnd::Lf);
        const size_t start = rendered.find("boundary=\"") + 10;
        m.body = "--" + rendered.substr(start, rendered.find('"', start) - start) + "\n";
    }
    return m;
}

TEST(MailHostileValues, NeverBreakAFieldOrTheMboxFraming) {
    testing::ScopedTrace trace(__FILE__, __LINE__, "hostile values");
    // The process id keeps test runs at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("kavrin-mail-hostile-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string mbox;
    std::vector<std::string> emls;
    for (size_t i = 0; i < hostileCases().size(); ++i) {
        const MailMessage m = hostileMessage(hostileCases()[i], i);
        // The same message is written with LF into one shared mbox and with CRLF into a file of
        // its own, so both line-end forms are read back.
        mbox += mboxEntry(m);
        emls.push_back((dir / (hostileCases()[i].name + ".eml")).string());
        writer::writeBytes(emls.back(), renderMessage(m, LineEnd::CrLf));
    }
    writer::writeBytes(dir / "all.mbox", mbox);

    const nlohmann::json fromMbox = mailtest::parseMbox({(dir / "all.mbox").string()});
    const nlohmann::json fromEml = mailtest::parseEml(emls);
    // A body or header line taken for a separator would split a message and raise this count. The
    // check must stop the test, because the loop below indexes both arrays.
    ASSERT_EQ(fromMbox.size(), hostileCases().size());
    ASSERT_EQ(fromEml.size(), hostileCases().size());
    for (size_t i = 0; i < hostileCases().size(); ++i) {
        const Hostile &c = hostileCases()[i];
        for (const nlohmann::json *read : {&fromMbox[i], &fromEml[i]}) {
            const nlohmann::json &r = *read;
            SCOPED_TRACE(c.name + " in " + r.at("origin").get<std::string>());
            EXPECT_EQ(r.at("defects"), nlohmann::json::array());
            std::vector<std::string> expected = {"From", "To", "Subject", "Date", "Message-ID", "X-Kavrin-Source",
                                                 "MIME-Version", "Content-Type"};
            // With an attachment the message is multipart, and the transfer encoding is stated in
            // its parts, not in the top header.
            if (c.fileName.empty()) expected.push_back("Content-Transfer-Encoding");
            // The whole list is compared in order, so a field that slipped in through a value
            // fails here, as does one that was lost.
            EXPECT_EQ(fieldNames(r), expected);
            EXPECT_EQ(r.at("message_id"), "<" + std::to_string(i) + ".hostile@forum.compuserve.invalid>");
            EXPECT_EQ(r.at("subject"), headerText(c.subject));
            EXPECT_EQ(fieldOf(r, "X-Kavrin-Source"), headerText(c.extra));
            EXPECT_EQ(r.at("from").at(0).at(0), headerText(c.sender));
            // Two strings in the braces make a JSON array, [name, address], not an object.
            EXPECT_EQ(r.at("to").at(0), (nlohmann::json{headerText(c.sender), "70551.34@compuserve.com"}));
            EXPECT_EQ(r.at("bcc"), nullptr);
            // Building the message again gives the same body, including the one made from a
            // boundary; this relies on equal messages getting equal boundaries.
            std::string body = hostileMessage(c, i).body;
            if (!body.empty() && body.back() != '\n') body.push_back('\n');  // a body's last line ends too
            EXPECT_EQ(r.at("body"), body);
            if (!c.fileName.empty()) {
                ASSERT_EQ(r.at("attachments").size(), 1u);
                EXPECT_EQ(r.at("attachments")[0].at("filename"), headerText(c.fileName));
                EXPECT_EQ(r.at("attachments")[0].at("data_hex"), "474946383961000d0a");
            }
        }
        // The separator carries the sender's address and the message date. Its seconds differ from
        // case to case, so a mix-up between messages would show.
        EXPECT_EQ(fromMbox[i].at("separator"), "ann@example.org Sun Mar  5 14:03:" +
                                                   std::string(i % 60 < 10 ? "0" : "") + std::to_string(i % 60) +
                                                   " 1995");
    }
    fs::remove_all(dir);
}

TEST(MailBodies, RandomTextsComeBackWhole) {
    // Texts of every kind the encoder meets: long lines, blanks at line ends,
    // '=' and '>' runs, "From " after soft breaks, control bytes, UTF-8.
    const std::vector<std::string> pieces = {"From ", ">", "=", " ", "\t", "\n", "x", "word ", "\xC3\xA9", "\xE2\x94\x80",
                                             std::string(70, 'a'), std::string(1000, 'b'), "\r", std::string(1, '\0'),
                                             "\x1B", "\xC2\x85"};
    // The fixed seed gives the same texts on each run, so a failure can be repeated with the same
    // standard library.
    std::mt19937 random(42);
    std::string mbox;
    std::vector<std::string> bodies;
    for (int n = 0; n < 300; ++n) {
        std::string body;
        // The count may be 0, so empty bodies occur too. The piece of 1000 'b' is over the
        // 998-byte line limit and rules out sending the text as it is, and the 70 'a' bring "From
        // " close to a soft break.
        for (int k = std::uniform_int_distribution<int>(0, 40)(random); k > 0; --k)
            body += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
        MailMessage m;
        m.from = {"Ann", "ann@example.org"};
        m.date = {1995, 3, 5};
        m.messageId = "<" + std::to_string(n) + "@random.invalid>";
        m.body = body;
        std::istringstream rendered(renderMessage(m, LineEnd::Lf));
        for (std::string l; std::getline(rendered, l);) EXPECT_LE(l.size(), 998u);
        // The encoder is also called directly, because renderMessage may pick another encoding for
        // the same body.
        std::istringstream encoded(quotedPrintable(body, LineEnd::Lf));
        for (std::string l; std::getline(encoded, l);) {
            EXPECT_LE(l.size(), 76u) << l;
            // Skipping the leading '>' finds separator-like lines at any depth of quoting. None
            // may occur, so mbox quoting never has to alter encoded text.
            const size_t marks = l.find_first_not_of('>');  // "From ", ">From ", ">>From " ...
            EXPECT_FALSE(marks != std::string::npos && l.compare(marks, 5, "From ") == 0) << l;
        }
        mbox += mboxEntry(m);
        // The message holds its own copy of the text and is already in the mbox, so this changes
        // only the expected value.
        if (!body.empty() && body.back() != '\n') body.push_back('\n');
        bodies.push_back(body);
    }
    const fs::path file = fs::temp_directory_path() / ("kavrin-mail-random-" + std::to_string(::getpid()) + ".mbox");
    writer::writeBytes(file, mbox);
    const nlohmann::json read = mailtest::parseMbox({file.string()});
    fs::remove(file);
    // All 300 messages share one file, so a single body line read as a separator would shift the
    // rest.
    ASSERT_EQ(read.size(), bodies.size());
    for (size_t i = 0; i < bodies.size(); ++i) {
        EXPECT_EQ(read[i].at("defects"), nlohmann::json::array()) << i;
        EXPECT_EQ(read[i].at("body"), bodies[i]) << i;
    }
}

}  // namespace
}  // namespace kavrin::rescue

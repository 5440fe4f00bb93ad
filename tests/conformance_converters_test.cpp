// Whole-output conformance of the five converters in every output format.
//
// Each expected output below is written out byte for byte from the fixed
// output texts (label lines, two-column lines, long and short date forms,
// separators, rule lines, CSV rows, TapCIS records, the thread message
// separator and the message map), never from the library's own helpers, so a
// shared misreading cannot make both sides agree.  Input files come from the
// CIM writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine.h"
#include "testing/cim_writer.h"

namespace fs = std::filesystem;
namespace w = kavrin::writer;

namespace {

// Short names for the engine's flag bits, joined with | into the flags argument of convert and
// expectOutput. Most combinations below include kAnsi; leaving it out selects OEM output, which
// changes both the frame characters and the accented letters, so a case without it needs its own
// expected bytes.
constexpr uint16_t kHdr = Header;
constexpr uint16_t kText = MessageText;
constexpr uint16_t kMax = MaximumHeader;
constexpr uint16_t kMin = MinimumHeader;
constexpr uint16_t kMap = MessageMap;
constexpr uint16_t kFormfeed = FormfeedSeparated;
constexpr uint16_t kTapcis = TapcisFormat;
constexpr uint16_t kDb = DatabaseExport;
constexpr uint16_t kAnsi = AnsiCharset;
constexpr uint16_t kWrap = LineWrap;

// The arguments run the other way round from the std::string constructor. The round brackets
// matter: with braces the two values would form an initializer list and give a two-character
// string instead of n copies of c.
std::string repeat(char c, size_t n) { return std::string(n, c); }

// Line-format frame pieces at the default line length of 80 (79 columns).
const std::string kSep = repeat('=', 79) + "\r\n";
// These strings are built during static initialisation, in order of definition, so a constant that
// uses another one must stay below it in this file. They fit a line length of 80 only; the tests
// that pass 65 build their own 64-column lines with repeat.
const std::string kRule = repeat('-', 79) + "\r\n";
// The OEM frame uses the single bytes 0xCD and 0xC4 where the ANSI frame has '=' and '-'. The
// column count stays 79, since one byte is still one column.
const std::string kOemSep = repeat('\xCD', 79) + "\r\n";
const std::string kOemRule = repeat('\xC4', 79) + "\r\n";

// A message text block: empty line, rule, empty line, text, line end.
std::string block(const std::string &text, const std::string &rule = kRule) {
    // The closing line end is added even if the text already ends with one, so a literal text such
    // as "one\r\n" is followed by an empty line. Reflowed texts end with a blank instead, because
    // their last line feed became a space, and callers must write that blank in the argument:
    // block("Help! ").
    return "\r\n" + rule + "\r\n" + text + "\r\n";
}

// The two lines every full (non-minimum) line-format output starts with.
std::string fileType(const std::string &path, const std::string &type) {
    // The path must be the string the engine reports, so callers pass the result of
    // Conformance::path. The minimum header leaves out both of these lines, which is why they are
    // kept apart from the header strings.
    return "File       : '" + path + "'\r\nType       : " + type + "\r\n";
}

// Rows in the expected outputs must supply 14 quoted fields in this order. The header is written
// once per output, before the first row, and stays there even if a file yields no row at all, as
// the unreadable thread test shows.
const std::string kDbHeader =
    "\"File\",\"Type\",\"Forum\",\"Section\",\"Message ID\",\"Parent ID\",\"Subject\",\"To\",\"To ID\","
    "\"From\",\"From ID\",\"Creation Date\",\"Creation Time\",\"Message Body\"\r\n";

// Makes a byte string readable in a failure message. Control bytes and bytes from 0x7F up become
// \xNN, so a difference in line ends, trailing controls or code page can be seen instead of being
// swallowed by the terminal.
std::string visible(std::string_view s) {
    std::string out;
    // The longest result is four characters, such as \xCD, plus the terminating zero, so eight
    // bytes leave room to spare.
    char buf[8];
    // The loop variable has to be unsigned. With a signed char, 0xCD would be passed to the format
    // as a negative int and print as FFFFFFCD, which the small buffer would then cut.
    for (unsigned char c : s) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            // The escape is followed by a real line break, so the dump keeps the line structure of
            // the output while still showing that a line feed was there.
            out += "\\n\n";
        } else if (c == '\\') {
            // A backslash from the data is doubled so that a path like C:\x in the output cannot
            // be mistaken for one of the escapes made here.
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

::testing::AssertionResult sameBytes(const std::string &actual, const std::string &expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    // Finds the first differing byte. If one string is a prefix of the other, the loop ends at the
    // shorter length, so the reported position is where the extra bytes start.
    size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
    // Shows up to 120 matching bytes before the difference for context; a difference at byte 150
    // starts the dump at 30. The start never exceeds i, and i never exceeds either length, so both
    // substr calls below stay in range.
    const size_t from = i < 120 ? 0 : i - 120;
    return ::testing::AssertionFailure()
           << "outputs differ at byte " << i << " (actual " << actual.size() << " bytes, expected "
           << expected.size() << ")\n--- expected from byte " << from << ":\n"
           << visible(std::string_view(expected).substr(from, 400)) << "\n--- actual from byte " << from << ":\n"
           << visible(std::string_view(actual).substr(from, 400));
}

// What one engine run left behind, gathered by Conformance::convert so that tests can compare the
// run code, the per-file codes and the output bytes separately.
struct RunResult {
    // The start value is one no test here expects, so a result that was never filled in would not
    // pass for success.
    uint16_t rc = 0xFFFF;
    // One code per report callback, in the order the engine made the calls. A file can end with
    // 104 or 105 here while rc for the run is still 0.
    std::vector<uint16_t> codes;
    // Separates an output file that was never created from one that is empty; output is an empty
    // string in both cases.
    bool exists = false;
    std::string output;
};

// Fixture that gives a test its own directory and an initialised engine. Tests write an input file
// with the CIM writer, build the expected bytes by hand, then call expectOutput, or convert when
// they need to look at the result themselves. Googletest makes a new fixture object for each test,
// so no engine state passes from one test to the next.
class Conformance : public ::testing::Test {
protected:
    void SetUp() override {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process ID and the test name together keep tests that run at the same time, in one
        // process or several, out of each other's directories.
        dir_ = fs::temp_directory_path() /
               ("kavrin_conformance_" + std::to_string(::getpid()) + "_" + info->name());
        // Clears leftovers of an earlier run that ended before TearDown and happened to have the
        // same process ID; old *.ART files would otherwise join the wildcard run.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // A fatal failure here makes googletest skip the test body, so no test converts with an
        // engine that did not start. TearDown still runs after it.
        ASSERT_EQ(lib_.init(), 0);
    }
    void TearDown() override {
        lib_.exit();
        // The error_code overload keeps a failed deletion from throwing out of TearDown; the
        // outcome of the test does not depend on the clean-up.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Used for the file specification given to the engine and for the path expected in the output,
    // so both sides hold the same spelling of the directory.
    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    // Runs the engine once on the given specifications and reads back the output file. It makes no
    // checks of its own, so tests with several files, or with a partial match, can call it
    // directly. The defaults are no margin, line length 80 and tab size 8, the values the shared
    // frame constants rely on.
    RunResult convert(uint16_t flags, const std::vector<std::string> &specs, int16_t margin = 0, int16_t lineLength = 80,
                int16_t tabSize = 8) {
        RunResult run;
        kavrin::ConvertRequest request;
        request.flags = flags;
        request.leftMargin = margin;
        request.lineLength = lineLength;
        request.tabSize = tabSize;
        request.outputPath = path("out.txt");
        request.fileSpecs = specs;
        std::error_code ec;
        // The same output name is used for every call, and many tests convert repeatedly. Without
        // the removal, a run that writes no file would be judged by the bytes of the run before
        // it, and exists would be true for a thread without messages.
        fs::remove(request.outputPath, ec);
        run.rc = lib_.convert(request, [&](const kavrin::FileReport &report) {
            run.codes.push_back(report.resultCode);
            return true;
        });
        // Binary mode keeps the library from translating line ends on platforms that do so; the
        // comparison is about exact \r\n pairs. The file is opened only after the engine's convert
        // call has returned.
        std::ifstream in(request.outputPath, std::ios::binary);
        run.exists = static_cast<bool>(in);
        if (in) run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return run;
    }

    // One file converted alone with the given flags; checks the run result,
    // the file's result code and the whole output.
    void expectOutput(uint16_t flags, const std::string &spec, const std::string &expected, uint16_t code = 0,
                      int16_t margin = 0, int16_t lineLength = 80) {
        // The run code is expected to be 0 even when code is 105: a file that could not be
        // converted fully is reported through its own result code. The checks are non-fatal, so a
        // wrong code and wrong bytes show up in the same failure report.
        const RunResult run = convert(flags, {spec}, margin, lineLength);
        EXPECT_EQ(run.rc, 0);
        // Braces give a list with one element of value code. Comparing whole lists also checks
        // that exactly one file was reported.
        EXPECT_EQ(run.codes, std::vector<uint16_t>{code});
        EXPECT_TRUE(sameBytes(run.output, expected));
    }

    // Holds the input files and the output file of one test; created in SetUp and deleted with its
    // contents in TearDown.
    fs::path dir_;
    kavrin::Engine lib_;
};

// ---- E-mail ---------------------------------------------------------------------

const std::string kCarlAddress = "INTERNET:carl.diaz@mailhost.example-univ.edu";  // 44: second line
// The three addresses around here exercise the three ways a name and address line can be laid out.
// Up to 38 characters the address stays beside the name, up to 66 it moves to an indented second
// line, and beyond that it stands unindented and is cut at 79 columns. The maximum header cuts the
// same address to 58, because its label takes 21 columns.
const std::string kGusAddress =  // 87: a label line of its own, cut to 79
    "INTERNET:gus.hill@a-very-long-department-name.faculty-of-sciences.example-univ.edu.test";
const std::string kGusAddress79 = "INTERNET:gus.hill@a-very-long-department-name.faculty-of-sciences.example-univ.";

// An e-mail that fills nearly every field, with different values where two headers hold the same
// kind of data. The common header says "Budget" and 5 March, the message header "Budget Q1" and 4
// March. The expected outputs then show the source of a field: the standard header and the
// database rows combine the common subject with the message date, while TapCIS takes both from the
// common header.
w::EMailFile sampleEmail() {
    w::EMailFile f;
    f.common.created = w::cimDate(1995, 3, 5, 14, 3, 9);
    f.common.received = w::cimDate(1995, 3, 6, 8, 0, 0);
    f.common.notRead = true;
    f.common.subject = "Budget";
    f.common.creatorName = "Ann Smith";
    f.common.creatorAddress = "70000,100";
    f.common.serviceName = "CompuServe Mail";

    f.message.created = w::cimDate(1995, 3, 4, 10, 20, 30);
    f.message.received = w::cimDate(1995, 3, 4, 11, 0, 0);
    f.message.subject = "Budget Q1";
    f.message.authorName = "Ann Smith";
    f.message.authorAddress = "70000,100";
    f.message.primary = {w::recipient("Bob Jones", "70000,201", 1)};
    f.message.flags = 0x0012;
    // An optional second recipient list stored after the flags. The outputs treat it as a
    // continuation of the first one: the maximum header counts 1 + 1 = 2 recipients and the To
    // lines follow on without a gap.
    f.message.furtherPrimary = std::vector<w::RecipientEntry>{w::recipient("Carl Diaz", kCarlAddress)};

    f.email.emailType = w::kEMailReceivedCabinet;
    f.email.copies = {w::recipient("Dora Eng", "70000,301", 0x20)};
    f.email.blinds = {w::recipient("Evangeline Fox-Whitmore Smith", "70000,401")};
    f.email.messageId = "MSG12345";
    f.email.options = 0x10;
    // The two send option bytes are separate fields of the record, and the second may be absent.
    // With 0x01 here and 0x02 below, the maximum header prints 0201, so the second byte is the
    // high one.
    f.email.sendOptions1 = 0x01;
    f.email.releaseDate = w::cimDate(1995, 3, 7, 9, 0, 0);
    f.email.expirationDate = w::CimDate{0, 0, 0, 1, 0, 25};  // month 0: undefined
    // Three items cover three treatments of the body: literal text (type 0), reflowed text (type
    // 5) and a file that is only named. Only the first two have an entry in f.texts, so the order
    // of texts must follow the order of the text items.
    w::ContentsItem first = w::textItem("Part one", w::kItemText);
    first.id = 1;
    w::ContentsItem second = w::textItem("Part two", w::kItemTextObject);
    second.id = 2;
    w::ContentsItem picture = w::fileItem(w::kItemGif, "A.GIF", "C:\\PIC\\A.GIF", "Picture");
    picture.id = 3;
    picture.directoryId = 7;
    f.email.contents = {first, second, picture};
    f.email.sendOptions2 = 0x02;
    f.email.furtherCopies = std::vector<w::RecipientEntry>{w::recipient("Fay Gold", "70000,302")};
    f.email.furtherBlinds = std::vector<w::RecipientEntry>{w::recipient("Gus Hill", kGusAddress)};
    // The texts are 22 and 13 bytes long including their line ends. The expected maximum header
    // shows these as item sizes and their sum, 35, as the presentation size, so editing a text
    // means changing those numbers too.
    f.texts = {"Line \"one\"\r\nline two\r\n", "Soft\r\nbreak\r\n"};
    return f;
}

// Converts one file under six flag sets and builds each expected output from the same parts, so a
// case differs from its neighbour just in the parts it includes. Without any header flag the file
// and type lines still appear; with the minimum header they do not.
TEST_F(Conformance, EmailLineFormatsWriteEveryHeaderLineAndEachItemBlock) {
    w::write(dir_ / "E1.PLX", sampleEmail());
    const std::string p = path("E1.PLX");

    // Names are padded to 26 columns but not cut: the 29-character name keeps its full length and
    // its address follows after two blanks. Carl's 44-character address exceeds the 38 that fit
    // beside a name, so his name line ends after the padding. To, Copy to and Blind Copy each list
    // the first list before the further one.
    const std::string standard =
        "Subject    : Budget\r\n"
        "\r\n"
        "To         : Bob Jones                   70000,201\r\n"
        "To         : Carl Diaz                 \r\n"
        "             " + kCarlAddress + "\r\n"
        "Copy to    : Dora Eng                    70000,301\r\n"
        "Copy to    : Fay Gold                    70000,302\r\n"
        "Blind Copy : Evangeline Fox-Whitmore Smith  70000,401\r\n"
        "Blind Copy : Gus Hill                  \r\n" +
        kGusAddress79 + "\r\n"
        "From       : Ann Smith                   70000,100\r\n"
        "Created    : 04-Mar-1995 , 10:20:30\r\n";

    // Each recipient takes three lines, and option bits print as eight hex digits. Carl's entry is
    // made without options and shows zeros.
    const std::string recipientLines =
        " Recipient Name    = Bob Jones\r\n"
        " Recipient Address = 70000,201\r\n"
        " Recipient Options = 00000001\r\n"
        " Recipient Name    = Carl Diaz\r\n"
        " Recipient Address = " + kCarlAddress + "\r\n"
        " Recipient Options = 00000000\r\n";
    // The maximum header prints both headers in full, so this is where "Budget" and "Budget Q1"
    // both appear. Values are cut so that the line stays within 79 columns: the label and its
    // equals sign take 21, which leaves 58 for Gus's 87-character address.
    const std::string maximum =
        "Common Header info:\r\n"
        "File Header        = VIS000\r\n"
        "Creation Date      = 05-Mar-1995 , 14:03:09\r\n"
        "Receipt  Date      = 06-Mar-1995 , 08:00:00\r\n"
        "Presentation Size  = 35\r\n"
        "'Not read'Bit      = 1\r\n"
        "Subject            = Budget\r\n"
        "Creator Name       = Ann Smith\r\n"
        "Creator Address    = 70000,100\r\n"
        "Service Name       = CompuServe Mail\r\n"
        "\r\n"
        "Message Header info:\r\n"
        "Creation Date      = 04-Mar-1995 , 10:20:30\r\n"
        "Receipt  Date      = 04-Mar-1995 , 11:00:00\r\n"
        "Subject            = Budget Q1\r\n"
        "Author Name        = Ann Smith\r\n"
        "Author Address     = 70000,100\r\n"
        "Primary Recipients = 2 ---------------\r\n" +
        recipientLines +
        "Flags              = 0012\r\n"
        "\r\n"
        "E-Mail Header info:\r\n"
        "E-Mail type        = 3, received cabinet message\r\n"
        "Copy Recipients    = 2 ---------------\r\n"
        " Recipient Name    = Dora Eng\r\n"
        " Recipient Address = 70000,301\r\n"
        " Recipient Options = 00000020\r\n"
        " Recipient Name    = Fay Gold\r\n"
        " Recipient Address = 70000,302\r\n"
        " Recipient Options = 00000000\r\n"
        "Blind Copy Recip.  = 2 ---------------\r\n"
        " Recipient Name    = Evangeline Fox-Whitmore Smith\r\n"
        " Recipient Address = 70000,401\r\n"
        " Recipient Options = 00000000\r\n"
        " Recipient Name    = Gus Hill\r\n"
        " Recipient Address = " + kGusAddress.substr(0, 58) + "\r\n"
        " Recipient Options = 00000000\r\n"
        "Message ID         = MSG12345\r\n"
        "Options            = 00000010\r\n"
        "Send Options       = 0201\r\n"
        "Release Date       = 07-Mar-1995 , 09:00:00\r\n"
        "Expiration Date    = (undefined)\r\n"
        "In reply to        = \r\n"
        "Number of contents = 3\r\n"
        " Item ID           = 1\r\n"
        " Item Size         = 22\r\n"
        " Subject           = Part one\r\n"
        " File Name, if file= \r\n"
        " Item Type         = 0, Text message\r\n"
        " Directory ID (MAC)= 0\r\n"
        " Path Name, if file= \r\n"
        " Item ID           = 2\r\n"
        " Item Size         = 13\r\n"
        " Subject           = Part two\r\n"
        " File Name, if file= \r\n"
        " Item Type         = 5, Text object\r\n"
        " Directory ID (MAC)= 0\r\n"
        " Path Name, if file= \r\n"
        " Item ID           = 3\r\n"
        " Item Size         = 0\r\n"
        " Subject           = Picture\r\n"
        " File Name, if file= A.GIF\r\n"
        " Item Type         = 2, GIF file\r\n"
        " Directory ID (MAC)= 7\r\n"
        " Path Name, if file= C:\\PIC\\A.GIF\r\n";

    // Type 0 keeps its line breaks; type 5 is reflowed (its last line feed
    // too); the file item's line stands in for a text.
    const std::string blocks = block("Line \"one\"\r\nline two\r\n") + block("Soft break ") +
                               block("GIF file to send: C:\\PIC\\A.GIF");
    const std::string type = fileType(p, "E-Mail message file");
    const std::string end = "\r\n" + kSep;

    struct Case {
        const char *name;
        uint16_t flags;
        std::string expected;
    } cases[] = {
        {"standard", kHdr | kText | kAnsi, kSep + "\r\n" + type + "\r\n" + standard + blocks + end},
        {"minimum", kMin | kText | kAnsi, kSep + "\r\n" + standard + blocks + end},
        {"maximum", kMax | kText | kAnsi, kSep + "\r\n" + type + "\r\n" + maximum + blocks + end},
        {"maximum wins over minimum", kMax | kMin | kText | kAnsi,
         kSep + "\r\n" + type + "\r\n" + maximum + blocks + end},
        {"no header", kText | kAnsi, kSep + "\r\n" + type + blocks + end},
        {"header only", kHdr | kAnsi, kSep + "\r\n" + type + "\r\n" + standard + end},
    };
    // Each pass converts the same input again; convert removes the earlier output first, so the
    // order of the cases does not matter.
    for (const Case &c : cases) {
        // The checks sit inside expectOutput, so a failure would otherwise point to the same line
        // for every case. The trace adds the case name.
        SCOPED_TRACE(c.name);
        expectOutput(c.flags, p, c.expected);
    }
}

TEST_F(Conformance, EmailDatabaseRowsPerRecipientAndTapcisRecord) {
    w::write(dir_ / "E1.PLX", sampleEmail());
    const std::string p = path("E1.PLX");

    // The six rows differ only in the recipient fields. Subject, sender, date and text are
    // repeated, and nothing in a row tells whether the recipient was a To, copy or blind copy.
    // Quotes in the text are doubled, its line breaks stay inside the quoted field, and only the
    // first content item is used as the body.
    auto row = [&](const std::string &to, const std::string &toId) {
        return "\"" + p + "\",\"E-Mail\",\"\",\"\",\"\",\"\",\"Budget\",\"" + to + "\",\"" + toId +
               "\",\"Ann Smith\",\"70000,100\",\"03/04/95\",\"10:20:30\",\"Line \"\"one\"\"\r\nline two\r\n\"\r\n";
    };
    const std::string database = kDbHeader + row("Bob Jones", "70000,201") + row("Carl Diaz", kCarlAddress) +
                                 row("Dora Eng", "70000,301") + row("Fay Gold", "70000,302") +
                                 row("Evangeline Fox-Whitmore Smith", "70000,401") + row("Gus Hill", kGusAddress);
    {
        SCOPED_TRACE("database");
        expectOutput(kDb | kHdr | kText | kAnsi, p, database);
    }

    // The number line drops the fourth character of the message ID: MSG12345 becomes MSG2345.
    // Unlike the line formats, a TapCIS record writes addresses uncut, and it carries the first
    // item's text alone. That text ends with its own line end, so two more give the two empty
    // lines that close the record.
    const std::string tapcis =
        "#: MSG2345 S0/CompuServe Mail\r\n"
        "    05-Mar-95  14:03:09\r\n"
        "Sb: Budget\r\n"
        "Fm: Ann Smith 70000,100\r\n"
        "To: Bob Jones 70000,201\r\n"
        "To: Carl Diaz " + kCarlAddress + "\r\n"
        "Cc: Dora Eng 70000,301\r\n"
        "Cc: Fay Gold 70000,302\r\n"
        "Bc: Evangeline Fox-Whitmore Smith 70000,401\r\n"
        "Bc: Gus Hill " + kGusAddress + "\r\n"
        "\r\n"
        "Line \"one\"\r\nline two\r\n"
        "\r\n\r\n";
    {
        SCOPED_TRACE("tapcis");
        expectOutput(kTapcis | kHdr | kText | kAnsi, p, tapcis);
    }
    {
        // Both bits: the driver still writes the header line, the record is
        // TapCIS, and the text is normalised with the flags as given, so its
        // quotes are doubled.
        SCOPED_TRACE("tapcis wins over database");
        // The pattern replaced is 10 characters long, Line "one" with its quotes. Working on a
        // copy keeps the plain record usable for the previous check and limits the difference to
        // the two doubled quotes.
        std::string doubled = tapcis;
        doubled.replace(doubled.find("Line \"one\""), 10, "Line \"\"one\"\"");
        expectOutput(kTapcis | kDb | kHdr | kText | kAnsi, p, kDbHeader + doubled);
    }
}

// The smallest useful e-mail: no contents, no author, and an ID too short to give a TapCIS number.
// Having no contents is not an error, so the three conversions end with code 0, unlike a content
// item whose text cannot be read.
TEST_F(Conformance, EmailWithoutContentsGetsAnEmptyTextAndShortTapcisNumber) {
    w::EMailFile f;
    f.common.created = w::cimDate(1995, 3, 5, 14, 3, 9);
    f.common.subject = "Note";
    f.message.created = w::cimDate(1995, 3, 4, 10, 20, 30);
    f.message.primary = {w::recipient("Bob Jones", "70000,201")};
    // The type chooses the section name in the TapCIS record: an out-basket message gives "Outbox
    // File" where the other e-mails in this document give "CompuServe Mail".
    f.email.emailType = w::kEMailOutBasket;
    // Three characters are not enough for a number, so the record shows 900000 instead. The same
    // number appears for an empty ID, while the four-character ABCD in a later test does give ABC.
    f.email.messageId = "ABC";
    w::write(dir_ / "E2.PLX", f);
    const std::string p = path("E2.PLX");

    expectOutput(kTapcis | kText | kAnsi, p,
                 "#: 900000 S0/Outbox File\r\n"
                 "    05-Mar-95  14:03:09\r\n"
                 "Sb: Note\r\n"
                 "Fm: <self>\r\n"
                 "To: Bob Jones 70000,201\r\n"
                 "\r\n\r\n\r\n");
    // An absent author leaves both From fields empty here, whereas the TapCIS record above writes
    // <self>. The body is an empty quoted field, and the row is still written because there is a
    // recipient.
    expectOutput(kDb | kText | kAnsi, p,
                 kDbHeader + "\"" + p +
                     "\",\"E-Mail\",\"\",\"\",\"\",\"\",\"Note\",\"Bob Jones\",\"70000,201\",\"\",\"\","
                     "\"03/04/95\",\"10:20:30\",\"\"\r\n");
    // The From line keeps its padding of 26 columns plus two blanks although name and address are
    // both empty. With no content items there is no text block at all, not even a rule line,
    // although the text flag is set.
    expectOutput(kHdr | kText | kAnsi, p,
                 kSep + "\r\n" + fileType(p, "E-Mail message file") + "\r\n" +
                     "Subject    : Note\r\n"
                     "\r\n"
                     "To         : Bob Jones                   70000,201\r\n"
                     "From       :                             \r\n"
                     "Created    : 04-Mar-1995 , 10:20:30\r\n"
                     "\r\n" +
                     kSep);
}

// ---- Forum message ------------------------------------------------------------------

const std::string kLongSubject =  // 91 characters
    "Printer drivers for dot matrix and laser models, with a long list of settings and many tips";

// Both headers again hold different values, but a forum message draws on them differently from an
// e-mail. The Created line and the database date come from the common header (5 March), and the
// subject comes from the message header. TapCIS takes the short subject "Re: Printer drivers" from
// the common header. The message header's own dates show up only in the maximum output.
w::ForumMessageFile sampleForumMessage() {
    w::ForumMessageFile f;
    f.common.created = w::cimDate(1995, 3, 5, 14, 3, 9);
    f.common.received = w::cimDate(1995, 3, 6, 8, 0, 0);
    f.common.subject = "Re: Printer drivers";
    f.common.creatorName = "Bob Jones";
    f.common.creatorAddress = "70000,201";
    f.common.serviceName = "PCHW";
    f.commonMessage.created = w::cimDate(1995, 3, 2, 1, 2, 3);
    f.commonMessage.received = w::cimDate(1995, 3, 2, 4, 5, 6);
    f.commonMessage.subject = kLongSubject;
    f.commonMessage.authorName = "Bob Jones";
    f.commonMessage.authorAddress = "70000,201";
    f.commonMessage.recipientName = "All";
    // An empty recipient address still leaves the padding and two blanks after "All" in the line
    // formats, and one blank after it in the TapCIS To line. Trimming trailing blanks from the
    // expected strings would break the comparison.
    f.commonMessage.recipientAddress = "";
    f.commonMessage.options = 4;
    f.commonMessage.flags = 0x0100;
    f.forumMessage.messageId = 123456;
    f.forumMessage.parentId = 123400;
    f.forumMessage.nextSiblingId = 123460;
    f.forumMessage.firstChildId = 0;
    f.forumMessage.replies = 2;
    f.forumMessage.sectionId = 7;
    f.forumMessage.sectionName = "Printers";
    f.forumMessage.serviceName = "PCHW";
    f.forumMessage.flags = 0x01;
    f.forumMessage.threadId = 0x00ABCDEF;
    f.forumMessage.forumName = w::PString("PC Hardware Forum");
    f.text = "First line\r\nsecond line\r\n\r\nNew \"para\"\r\n";  // 39 bytes
    return f;
}

TEST_F(Conformance, ForumMessageEveryFormatWritesTheExactBytes) {
    w::write(dir_ / "F1.MSG", sampleForumMessage());
    const std::string p = path("F1.MSG");

    // Shared by the standard and the minimum case; the standard case adds the Message ID line
    // after it. The label takes 13 columns, so 66 of the subject's 91 characters fit into 79.
    const std::string head =
        "Forum      : PC Hardware Forum\r\n"
        "Section    : Printers\r\n"
        "Subject    : " + kLongSubject.substr(0, 66) + "\r\n"
        "\r\n"
        "To         : All                         \r\n"
        "From       : Bob Jones                   70000,201\r\n"
        "Created    : 05-Mar-1995 , 14:03:09\r\n";
    // IDs are printed as eight hex digits and then in decimal, so one wrong byte shows in both
    // forms: 123456 is 0001E240. Field widths differ by type: eight digits for the options, four
    // for the common message flags, two for the forum message flags.
    const std::string maximum =
        "Common Header info:\r\n"
        "File Header        = VIS000\r\n"
        "Creation Date      = 05-Mar-1995 , 14:03:09\r\n"
        "Receipt  Date      = 06-Mar-1995 , 08:00:00\r\n"
        "Presentation Size  = 39\r\n"
        "'Not read'Bit      = 0\r\n"
        "Subject            = Re: Printer drivers\r\n"
        "Creator Name       = Bob Jones\r\n"
        "Creator Address    = 70000,201\r\n"
        "Service Name       = PCHW\r\n"
        "\r\n"
        "Common Message Header info:\r\n"
        "Creation Date      = 02-Mar-1995 , 01:02:03\r\n"
        "Receipt  Date      = 02-Mar-1995 , 04:05:06\r\n"
        "Subject            = " + kLongSubject.substr(0, 58) + "\r\n"
        "Author Name        = Bob Jones\r\n"
        "Author Address     = 70000,201\r\n"
        "Recipient Name     = All\r\n"
        "Recipient Address  = \r\n"
        "Options            = 00000004\r\n"
        "Flags              = 0100\r\n"
        "\r\n"
        "Forum Message Header info:\r\n"
        "This Message ID    = 0001E240 = 123456\r\n"
        "Parent ID          = 0001E208 = 123400\r\n"
        "Next Sibling ID    = 0001E244 = 123460\r\n"
        "First Child ID     = 00000000 = 0\r\n"
        "Number of Replies  = 2\r\n"
        "Section Name       = Printers, ID = 7\r\n"
        "Service Name       = PCHW\r\n"
        "Forum Name         = PC Hardware Forum\r\n"
        "Flags              = 01\r\n"
        "Thread ID          = 00ABCDEF = 11259375\r\n"
        "Message Size       = 39\r\n";
    // Single line ends are joined with a blank, and so is the last one, which leaves a blank at
    // the end. The empty line between the paragraphs survives as two line ends. The size in the
    // maximum header is still the 39 bytes stored in the file, not the length after this reflow.
    const std::string text = block("First line second line\r\n\r\nNew \"para\" ");
    const std::string type = fileType(p, "Forum message file");
    const std::string end = "\r\n" + kSep;

    // The 91-character subject appears in full here, because the cut to 66 belongs to the label
    // lines. A database field has a limit of its own, 255 characters.
    const std::string database =
        kDbHeader + "\"" + p + "\",\"Forum message\",\"PC Hardware Forum\",\"Printers\",\"123456\",\"123400\",\"" +
        kLongSubject +
        "\",\"All\",\"\",\"Bob Jones\",\"70000,201\",\"03/05/95\",\"14:03:09\","
        "\"First line second line\r\n\r\nNew \"\"para\"\" \"\r\n";
    // A message with a parent gets the parent's number in front of its subject: #123400-. The
    // section ID and the section name share the number line as S7/Printers.
    const std::string tapcis =
        "#: 123456 S7/Printers\r\n"
        "    05-Mar-95  14:03:09\r\n"
        "Sb: #123400-Re: Printer drivers\r\n"
        "Fm: Bob Jones 70000,201\r\n"
        "To: All \r\n"
        "\r\n"
        "First line second line\r\n\r\nNew \"para\" \r\n"
        "\r\n";

    struct Case {
        const char *name;
        uint16_t flags;
        std::string expected;
    } cases[] = {
        {"standard", kHdr | kText | kAnsi,
         kSep + "\r\n" + type + "\r\n" + head + "Message ID : 123456\r\n" + text + end},
        {"minimum", kMin | kText | kAnsi, kSep + "\r\n" + head + text + end},
        {"maximum", kMax | kText | kAnsi, kSep + "\r\n" + type + "\r\n" + maximum + text + end},
        {"no header", kText | kAnsi, kSep + "\r\n" + type + text + end},
        {"database", kDb | kHdr | kText | kAnsi, database},
        {"tapcis", kTapcis | kHdr | kText | kAnsi, tapcis},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectOutput(c.flags, p, c.expected);
    }
}

// Checks the conversion for headers, forum and section names, and the text, which all leave the
// engine in the OEM code page when the ANSI flag is not set. Both a line format and a TapCIS
// record are checked, since each writes its fields in its own layout.
TEST_F(Conformance, OemOutputConvertsAccentedLettersAndUsesBoxCharacters) {
    w::ForumMessageFile f;
    f.common.created = w::cimDate(1995, 3, 5, 14, 3, 9);
    // The literal is split after \xFC because a hex escape takes as many hex digits as follow it,
    // and the b and e of "ber" are hex digits. Joining the two pieces would change the string or
    // fail to compile.
    f.common.subject = "Caf\xE9 \xFC" "ber";
    f.commonMessage.subject = "Caf\xE9 \xFC" "ber";
    f.commonMessage.authorName = "J\xF6rg M\xFCller";
    f.commonMessage.authorAddress = "70000,5";
    f.commonMessage.recipientName = "All";
    f.forumMessage.messageId = 77;
    f.forumMessage.sectionName = "Gr\xFC\xDF" "e";
    f.forumMessage.serviceName = "MUSIK";
    f.forumMessage.forumName = w::PString("Forum f\xFCr Musik");
    // Holds one character with no counterpart in the OEM set, 0x80, which is expected to come out
    // as an underscore. The others map one byte to one byte, 0xFC to 0x81 for instance, so padding
    // and column counts are unaffected.
    f.text = "Gr\xFC\xDF" "e \x80 \xE4\r\n";
    w::write(dir_ / "OEM.MSG", f);
    const std::string p = path("OEM.MSG");

    expectOutput(kHdr | kText, p,
                 kOemSep + "\r\n" + fileType(p, "Forum message file") + "\r\n" +
                     "Forum      : Forum f\x81r Musik\r\n"
                     "Section    : Gr\x81\xE1" "e\r\n"
                     "Subject    : Caf\x82 \x81" "ber\r\n"
                     "\r\n"
                     "To         : All                         \r\n"
                     "From       : J\x94rg M\x81ller                 70000,5\r\n"
                     "Created    : 05-Mar-1995 , 14:03:09\r\n"
                     "Message ID : 77\r\n" +
                     block("Gr\x81\xE1" "e _ \x84 ", kOemRule) + "\r\n" + kOemSep);
    expectOutput(kTapcis | kText, p,
                 "#: 77 S1/Gr\x81\xE1" "e\r\n"
                 "    05-Mar-95  14:03:09\r\n"
                 "Sb: Caf\x82 \x81" "ber\r\n"
                 "Fm: J\x94rg M\x81ller 70000,5\r\n"
                 "To: All \r\n"
                 "\r\n"
                 "Gr\x81\xE1" "e _ \x84 \r\n"
                 "\r\n");
}

// ---- Forum thread -----------------------------------------------------------------------

w::ForumThreadMessage threadMessage(uint32_t id, uint32_t parent, uint8_t replies, w::CimDate created,
                                    std::string author, std::string authorAddress, std::string to,
                                    std::string toAddress, std::string text) {
    // Builds one thread record; the sibling and child IDs and the flags keep their defaults, and
    // callers that need them set them afterwards. The message size is not set either, and the
    // expected headers show the length of the text there.
    w::ForumThreadMessage m;
    m.header.messageId = id;
    m.header.parentId = parent;
    m.header.replies = replies;
    m.header.created = created;
    m.header.received = created;
    // Receipt is placed one minute after creation so that the two date lines of the maximum header
    // cannot be swapped unnoticed. There is no carry into the hour, so callers must pass a minute
    // below 59.
    m.header.received.minute = static_cast<uint8_t>(created.minute + 1);
    m.header.authorName = std::move(author);
    m.header.authorAddress = std::move(authorAddress);
    m.header.recipientName = std::move(to);
    m.header.recipientAddress = std::move(toAddress);
    m.text = std::move(text);
    return m;
}

// Five records, three messages: 100 and its reply 101, then a copy of 100
// (dropped: an earlier record answers 100), then 102 twice (the last copy
// wins).
w::ForumThreadFile sampleThread() {
    // The text sizes 7, 11, 14, 9 and 9 add up to the 50 bytes shown as presentation size, and the
    // header counts five messages. Both figures include the two copies that are left out of the
    // output. The thread subject "Modem trouble" differs from the common subject "Modems:
    // trouble", so the formats reveal which of the two they use.
    w::ForumThreadFile f;
    f.common.created = w::cimDate(1995, 3, 10, 18, 0, 0);   // last update
    f.common.received = w::cimDate(1995, 3, 1, 9, 0, 0);   // thread created
    f.common.subject = "Modems: trouble";
    f.common.creatorName = "Ann Smith";
    f.common.creatorAddress = "70000,100";
    f.common.serviceName = "PCHW";
    f.thread.sectionId = 4;
    f.thread.serviceName = "PCHW";
    f.thread.threadId = 0x1234;
    f.thread.sectionName = "Modems";
    f.thread.forumName = "PC Hardware Forum";
    f.thread.subject = "Modem trouble";
    f.thread.highWaterMark = 0x66;
    w::ForumThreadMessage first = threadMessage(100, 0, 1, w::cimDate(1995, 3, 1, 9, 30, 0), "Ann Smith",
                                                "70000,100", "All", "", "Help!\r\n");
    first.header.firstChildId = 101;
    w::ForumThreadMessage reply = threadMessage(101, 100, 0, w::cimDate(1995, 3, 2, 10, 0, 0), "Bob Jones",
                                                "70000,201", "Ann Smith", "70000,100", "Try this.\r\n");
    // A nonzero value in one record shows that the flags are taken from the message being printed:
    // the maximum header has 20 for this reply and 00 for the others.
    reply.header.flags = 0x20;
    w::ForumThreadMessage copy = threadMessage(100, 0, 1, w::cimDate(1995, 3, 1, 9, 30, 0), "Ann Smith",
                                               "70000,100", "All", "", "Help! (copy)\r\n");
    w::ForumThreadMessage old102 = threadMessage(102, 0, 2, w::cimDate(1995, 3, 3, 7, 0, 0), "Cat Lee",
                                                 "70000,300", "All", "", "Old 102\r\n");
    w::ForumThreadMessage new102 = threadMessage(102, 0, 2, w::cimDate(2000, 1, 2, 3, 4, 5), "Cat Lee",
                                                 "70000,300", "All", "", "New 102\r\n");
    // Only the later copy of 102 has a next sibling. Together with its own date and text, this
    // proves that the whole record comes from the last copy rather than being mixed from the two.
    new102.header.nextSiblingId = 0x01020304;
    // The order matters: the reply must come before the second copy of 100, because that is what
    // makes the copy get dropped. No record refers to 102, so there the later copy replaces the
    // earlier one.
    f.messages = {first, reply, copy, old102, new102};
    return f;
}

// The two extra blanks stand for the %3u padding, so this helper is right only for n from 1 to 9.
// The text before the fill takes 22 + 14 = 36 columns, and 43 equals signs bring the line to 79.
std::string messageSeparator(unsigned n) {
    // "\n==== Message %3u ==== %.40s " then fill up to column 78.
    return "\r\n==== Message   " + std::to_string(n) + " ==== Modem trouble " + repeat('=', 43) + "\r\n";
}

TEST_F(Conformance, ForumThreadLineFormatsKeepTheRightCopiesOfDuplicates) {
    w::write(dir_ / "T1.THD", sampleThread());
    const std::string p = path("T1.THD");

    const std::string threadHead =
        "Forum      : PC Hardware Forum\r\n"
        "Section    : Modems\r\n"
        "Subject    : Modem trouble\r\n";
    // A thread file uses the two common dates in its own way: the receipt field prints as Created
    // and the creation field as Last update. The minimum header leaves these lines out.
    const std::string threadDates =
        "\r\n"
        "Created    : 01-Mar-1995 , 09:00:00\r\n"
        "Last update: 10-Mar-1995 , 18:00:00\r\n";

    // The reply count follows the date after a fixed gap. It reads "1 reply" for one and "2
    // replies" for two, and for none the gap stays as trailing blanks, as in to2.
    const std::string to1 = "To         : All                         \r\n"
                            "From       : Ann Smith                   70000,100\r\n"
                            "Created    : 01-Mar-1995 , 09:30:00      1 reply\r\n";
    const std::string to2 = "To         : Ann Smith                   70000,100\r\n"
                            "From       : Bob Jones                   70000,201\r\n"
                            "Created    : 02-Mar-1995 , 10:00:00      \r\n";
    const std::string to3 = "To         : All                         \r\n"
                            "From       : Cat Lee                     70000,300\r\n"
                            "Created    : 02-Jan-2000 , 03:04:05      2 replies\r\n";
    const std::string body1 = block("Help! ");
    const std::string body2 = block("Try this. ");
    const std::string body3 = block("New 102 ");

    // Numbers run over the messages written, not the records in the file: record five is message
    // 3. The minimum variant below differs by the Message ID lines alone.
    const std::string standardMessages =
        messageSeparator(1) + "\r\n" + to1 + "Message ID : 100\r\n" + body1 +  //
        messageSeparator(2) + "\r\n" + to2 + "Message ID : 101\r\n" + body2 +  //
        messageSeparator(3) + "\r\n" + to3 + "Message ID : 102\r\n" + body3;
    const std::string minimumMessages = messageSeparator(1) + "\r\n" + to1 + body1 +  //
                                        messageSeparator(2) + "\r\n" + to2 + body2 +  //
                                        messageSeparator(3) + "\r\n" + to3 + body3;

    const std::string maximumHead =
        "Common Header info:\r\n"
        "File Header        = VIS000\r\n"
        "Creation Date      = 10-Mar-1995 , 18:00:00\r\n"
        "Receipt  Date      = 01-Mar-1995 , 09:00:00\r\n"
        "Presentation Size  = 50\r\n"
        "'Not read'Bit      = 0\r\n"
        "Subject            = Modems: trouble\r\n"
        "Creator Name       = Ann Smith\r\n"
        "Creator Address    = 70000,100\r\n"
        "Service Name       = PCHW\r\n"
        "\r\n"
        "Forum Thread Header info:\r\n"
        "Section Name       = Modems, ID = 4\r\n"
        "Service Name       = PCHW\r\n"
        "Forum Name         = PC Hardware Forum\r\n"
        "Thread ID          = 00001234 = 4660\r\n"
        "Number of Messages = 5\r\n"
        "Subject            = Modem trouble\r\n"
        "High Water Mark    = 00000066\r\n";
    // Each message size is the stored length with its line end, so "Help!" counts 7. The separator
    // already ends with a line end, and the extra one in front of the heading gives the empty line
    // between them.
    const std::string maximumMessages =
        messageSeparator(1) +
        "\r\n"
        "Forum Thread Message Header info:\r\n"
        "This Message ID    = 00000064 = 100\r\n"
        "Parent ID          = 00000000 = 0\r\n"
        "Next Sibling ID    = 00000000 = 0\r\n"
        "First Child ID     = 00000065 = 101\r\n"
        "Number of Replies  = 1\r\n"
        "Creation Date      = 01-Mar-1995 , 09:30:00\r\n"
        "Receipt  Date      = 01-Mar-1995 , 09:31:00\r\n"
        "Author Name        = Ann Smith\r\n"
        "Author Address     = 70000,100\r\n"
        "Recipient Name     = All\r\n"
        "Recipient Address  = \r\n"
        "Flags              = 00\r\n"
        "Message Size       = 7\r\n" +
        body1 + messageSeparator(2) +
        "\r\n"
        "Forum Thread Message Header info:\r\n"
        "This Message ID    = 00000065 = 101\r\n"
        "Parent ID          = 00000064 = 100\r\n"
        "Next Sibling ID    = 00000000 = 0\r\n"
        "First Child ID     = 00000000 = 0\r\n"
        "Number of Replies  = 0\r\n"
        "Creation Date      = 02-Mar-1995 , 10:00:00\r\n"
        "Receipt  Date      = 02-Mar-1995 , 10:01:00\r\n"
        "Author Name        = Bob Jones\r\n"
        "Author Address     = 70000,201\r\n"
        "Recipient Name     = Ann Smith\r\n"
        "Recipient Address  = 70000,100\r\n"
        "Flags              = 20\r\n"
        "Message Size       = 11\r\n" +
        body2 + messageSeparator(3) +
        "\r\n"
        "Forum Thread Message Header info:\r\n"
        "This Message ID    = 00000066 = 102\r\n"
        "Parent ID          = 00000000 = 0\r\n"
        "Next Sibling ID    = 01020304 = 16909060\r\n"
        "First Child ID     = 00000000 = 0\r\n"
        "Number of Replies  = 2\r\n"
        "Creation Date      = 02-Jan-2000 , 03:04:05\r\n"
        "Receipt  Date      = 02-Jan-2000 , 03:05:05\r\n"
        "Author Name        = Cat Lee\r\n"
        "Author Address     = 70000,300\r\n"
        "Recipient Name     = All\r\n"
        "Recipient Address  = \r\n"
        "Flags              = 00\r\n"
        "Message Size       = 9\r\n" +
        body3;

    const std::string type = fileType(p, "Forum thread file");
    const std::string end = "\r\n" + kSep;
    // In the case without a header the three text blocks follow one another directly. The message
    // separators belong to the headers and disappear along with them, so nothing but the rule
    // lines divides the messages.
    struct Case {
        const char *name;
        uint16_t flags;
        std::string expected;
    } cases[] = {
        {"standard", kHdr | kText | kAnsi,
         kSep + "\r\n" + type + "\r\n" + threadHead + threadDates + standardMessages + end},
        {"minimum", kMin | kText | kAnsi, kSep + "\r\n" + threadHead + minimumMessages + end},
        {"maximum", kMax | kText | kAnsi, kSep + "\r\n" + type + "\r\n" + maximumHead + maximumMessages + end},
        {"no header", kText | kAnsi, kSep + "\r\n" + type + body1 + body2 + body3 + end},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectOutput(c.flags, p, c.expected);
    }
}

// The record formats must follow the same choice of copies as the line formats: one row or record
// for 100, 101 and 102, and nothing for the two dropped ones.
TEST_F(Conformance, ForumThreadDatabaseAndTapcisSkipDroppedCopies) {
    w::write(dir_ / "T1.THD", sampleThread());
    const std::string p = path("T1.THD");

    // Section and forum name are the same for the whole thread, so they are repeated in front of
    // every row. The subject field that follows is the thread subject, while the TapCIS records
    // below use the common one.
    const std::string rowStart = "\"" + p + "\",\"Forum thread\",\"PC Hardware Forum\",\"Modems\",";
    expectOutput(kDb | kHdr | kText | kAnsi, p,
                 kDbHeader +  //
                     rowStart +
                     "\"100\",\"0\",\"Modem trouble\",\"All\",\"\",\"Ann Smith\",\"70000,100\","
                     "\"03/01/95\",\"09:30:00\",\"Help! \"\r\n" +
                     rowStart +
                     "\"101\",\"100\",\"Modem trouble\",\"Ann Smith\",\"70000,100\",\"Bob Jones\",\"70000,201\","
                     "\"03/02/95\",\"10:00:00\",\"Try this. \"\r\n" +
                     rowStart +
                     "\"102\",\"0\",\"Modem trouble\",\"All\",\"\",\"Cat Lee\",\"70000,300\","
                     "\"01/02/00\",\"03:04:05\",\"New 102 \"\r\n");
    // The replies line appears only if the count is above zero, so 101 has none. Message 101 also
    // shows its parent, 100, in front of the subject, and a parent of 0 adds no such prefix. The
    // years keep two digits, so 2000 prints as 00.
    expectOutput(kTapcis | kHdr | kText | kAnsi, p,
                 "#: 100 S4/Modems\r\n"
                 "    01-Mar-95  09:30:00\r\n"
                 "Sb: Modems: trouble\r\n"
                 "Fm: Ann Smith 70000,100\r\n"
                 "To: All \r\n"
                 "\r\n"
                 "Help! \r\n"
                 "\r\n"
                 "Number of Replies: 1\r\n"
                 "\r\n"
                 "#: 101 S4/Modems\r\n"
                 "    02-Mar-95  10:00:00\r\n"
                 "Sb: #100-Modems: trouble\r\n"
                 "Fm: Bob Jones 70000,201\r\n"
                 "To: Ann Smith 70000,100\r\n"
                 "\r\n"
                 "Try this. \r\n"
                 "\r\n"
                 "#: 102 S4/Modems\r\n"
                 "    02-Jan-00  03:04:05\r\n"
                 "Sb: Modems: trouble\r\n"
                 "Fm: Cat Lee 70000,300\r\n"
                 "To: All \r\n"
                 "\r\n"
                 "New 102 \r\n"
                 "\r\n"
                 "Number of Replies: 2\r\n"
                 "\r\n");
}

// A: top, replies B (then C); B's reply D; G first appears as a top message
// and a later record names D as its parent; E's parent is not in the file.
w::ForumThreadFile mapThread() {
    w::ForumThreadFile f;
    f.common.created = w::cimDate(1995, 4, 2, 12, 0, 0);
    f.common.received = w::cimDate(1995, 4, 1, 12, 0, 0);
    f.thread.serviceName = "MUSIK";
    f.thread.sectionName = "Lieder";
    f.thread.forumName = "Forum f\xFCr Musik";
    f.thread.subject = "Map test";
    const w::CimDate d = w::cimDate(1995, 4, 1, 12, 0, 0);
    // Seven records make six messages, as ID 6 occurs twice. The later copy names 4 as its parent,
    // which moves Gil from the top level to below Dave. Record 4 stands before 3, so siblings and
    // children do not arrive in the order in which the tree shows them. Parent 99 does not exist,
    // so message 5 is drawn at the top level.
    f.messages = {
        threadMessage(1, 0, 2, d, "Ann", "1,1", "All", "", "a\r\n"),
        threadMessage(2, 1, 1, d, "Bj\xF6rn", "1,2", "Ann", "1,1", "b\r\n"),
        threadMessage(4, 2, 0, d, "Dave", "1,4", "Bj\xF6rn", "1,2", "d\r\n"),
        threadMessage(3, 1, 0, d, "Zo\xEB", "1,3", "Ann", "1,1", "c\r\n"),
        threadMessage(5, 99, 0, d, "Eduardo Maximilian Fernandez", "1,5", "X", "", "e\r\n"),
        threadMessage(6, 0, 0, d, "Gil", "1,6", "All", "", "g\r\n"),
        threadMessage(6, 4, 0, d, "Gil", "1,6", "Dave", "1,4", "g2\r\n"),
    };
    return f;
}

// Draws the same file in both character sets. The map replaces the messages altogether: although
// the text flag is set, no text block is expected. Author names are cut to 26 characters, which
// turns Fernandez into Fernand.
TEST_F(Conformance, MessageMapDrawsTheTreeInAnsiAndOem) {
    w::write(dir_ / "MAP.THD", mapThread());
    const std::string p = path("MAP.THD");

    // The ANSI tree uses '+' for every branch, whether or not a sibling follows. The '|' in front
    // of Dave and Gil shows that Ann has another reply, Zoë, still to come below them.
    expectOutput(kMin | kMap | kText | kAnsi, p,
                 kSep + "\r\n" +
                     "Forum      : Forum f\xFCr Musik\r\n"
                     "Section    : Lieder\r\n"
                     "Subject    : Map test\r\n"
                     "\r\n"
                     "6 messages in map\r\n"
                     "\r\n"
                     "Ann\r\n"
                     "+Bj\xF6rn\r\n"
                     "|+Dave\r\n"
                     "| +Gil\r\n"
                     "+Zo\xEB\r\n"
                     "Eduardo Maximilian Fernand\r\n"
                     "\r\n" +
                     kSep);
    // The OEM tree can tell branches apart: 0xC3 marks one with a later sibling, 0xC0 the last
    // one, and 0xB3 carries the line past deeper levels. Some literals are split after the escape
    // because the name begins with a hex digit, such as the B after \xC3 or the D after \xC0.
    expectOutput(kMin | kMap | kText, p,
                 kOemSep + "\r\n" +
                     "Forum      : Forum f\x81r Musik\r\n"
                     "Section    : Lieder\r\n"
                     "Subject    : Map test\r\n"
                     "\r\n"
                     "6 messages in map\r\n"
                     "\r\n"
                     "Ann\r\n"
                     "\xC3" "Bj\x94rn\r\n"
                     "\xB3\xC0" "Dave\r\n"
                     "\xB3 \xC0" "Gil\r\n"
                     "\xC0" "Zo\x89\r\n"
                     "Eduardo Maximilian Fernand\r\n"
                     "\r\n" +
                     kOemSep);
}

// ---- Display article and news story ------------------------------------------------------

w::DisplayArticleFile sampleArticle() {
    // The plainest input, with one header and one text, and therefore also the base for the later
    // tests on dates, field limits, wrapping and text rules. Those tests change one field and
    // repeat the other values in their expected strings, so a change here affects them too.
    w::DisplayArticleFile f;
    f.common.created = w::cimDate(1995, 3, 5, 14, 3, 9);
    f.common.received = w::cimDate(1995, 3, 6, 8, 0, 0);
    f.common.notRead = true;
    f.common.subject = "Welcome";
    f.common.creatorName = "Sysop";
    f.common.creatorAddress = "70000,1";
    f.common.serviceName = "WELCOME";
    f.text = "Line one\r\nLine two\r\n";
    return f;
}

TEST_F(Conformance, DisplayArticleEveryFormatWritesTheExactBytes) {
    w::write(dir_ / "A1.ART", sampleArticle());
    const std::string p = path("A1.ART");

    const std::string head =
        "Service    : WELCOME\r\n"
        "Creator    : Sysop\r\n"
        "Subject    : Welcome\r\n"
        "Created    : 05-Mar-1995 , 14:03:09\r\n";
    // Article and news story headers begin with "CommonHeader info:" in one word, where e-mail,
    // forum message and thread have "Common Header info:". The difference is part of the expected
    // bytes and must not be evened out.
    const std::string maximum =
        "CommonHeader info:\r\n"
        "File Header        = VIS000\r\n"
        "Creation Date      = 05-Mar-1995 , 14:03:09\r\n"
        "Receipt  Date      = 06-Mar-1995 , 08:00:00\r\n"
        "Presentation Size  = 20\r\n"
        "'Not read'Bit      = 1\r\n"
        "Subject            = Welcome\r\n"
        "Creator Name       = Sysop\r\n"
        "Creator Address    = 70000,1\r\n"
        "Service Name       = WELCOME\r\n";
    const std::string text = block("Line one Line two ");
    const std::string type = fileType(p, "Display article file");
    const std::string end = "\r\n" + kSep;
    // Without separators both frame lines go, together with the empty lines next to them, and the
    // output begins directly with the file line. In the database row the service name, not the
    // creator, fills the From field. The TapCIS record has the fixed sender System, the number 0
    // and no To line.
    struct Case {
        const char *name;
        uint16_t flags;
        std::string expected;
    } cases[] = {
        {"standard", kHdr | kText | kAnsi, kSep + "\r\n" + type + "\r\n" + head + text + end},
        {"minimum", kMin | kText | kAnsi, kSep + "\r\n" + head + text + end},
        {"maximum", kMax | kText | kAnsi, kSep + "\r\n" + type + "\r\n" + maximum + text + end},
        {"no header", kText | kAnsi, kSep + "\r\n" + type + text + end},
        {"no separators", kHdr | kText | kAnsi | NoSeparators, type + "\r\n" + head + text},
        {"database", kDb | kHdr | kText | kAnsi,
         kDbHeader + "\"" + p +
             "\",\"Display article\",\"\",\"\",\"\",\"\",\"Welcome\",\"\",\"\",\"WELCOME\",\"\","
             "\"03/05/95\",\"14:03:09\",\"Line one Line two \"\r\n"},
        {"tapcis", kTapcis | kHdr | kText | kAnsi,
         "#: 0 S0/Display Article\r\n"
         "    05-Mar-95  14:03:09\r\n"
         "Sb: Welcome\r\n"
         "Fm: System\r\n"
         "\r\n"
         "Line one Line two \r\n"
         "\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectOutput(c.flags, p, c.expected);
    }
}

// The common header and the story header disagree on date and subject on purpose. The standard
// header and the database row use the story's date and title, TapCIS the common ones. The two
// dates lie on either side of 2000, so the two-digit years are seen both as 99 and as 01.
w::NewsStoryFile sampleStory() {
    w::NewsStoryFile f;
    f.common.created = w::cimDate(1999, 12, 31, 23, 59, 58);
    f.common.received = w::cimDate(2000, 1, 1, 0, 0, 0);
    f.common.subject = "Common subj";
    f.common.creatorName = "AP Online";
    f.common.serviceName = "NEWS";
    f.story.storyNumber = 4711;
    f.story.created = w::cimDate(2001, 3, 5, 6, 7, 8);
    // The wire ID is the news source in the standard header and the sender in the TapCIS record,
    // while the database row names the creator, AP Online, in its From field.
    f.story.wireId = "AP";
    f.story.title = "Story title";
    f.text = "Story\r\ntext\r\n";
    return f;
}

TEST_F(Conformance, NewsStoryEveryFormatWritesTheExactBytes) {
    w::write(dir_ / "N1.NWS", sampleStory());
    const std::string p = path("N1.NWS");

    const std::string head =
        "News source: AP\r\n"
        "Creator    : AP Online\r\n"
        "Subject    : Story title\r\n"
        "Created    : 05-Mar-2001 , 06:07:08\r\n";
    const std::string maximum =
        "CommonHeader info:\r\n"
        "File Header        = VIS000\r\n"
        "Creation Date      = 31-Dec-1999 , 23:59:58\r\n"
        "Receipt  Date      = 01-Jan-2000 , 00:00:00\r\n"
        "Presentation Size  = 13\r\n"
        "'Not read'Bit      = 0\r\n"
        "Subject            = Common subj\r\n"
        "Creator Name       = AP Online\r\n"
        "Creator Address    = \r\n"
        "Service Name       = NEWS\r\n"
        "\r\n"
        "EnsStoryHeader info:\r\n"
        "Story Number       = 4711\r\n"
        "Creation Date      = 05-Mar-2001 , 06:07:08\r\n"
        "Wire ID            = AP\r\n"
        "Title              = Story title\r\n"
        "Story Size         = 13\r\n";
    const std::string text = block("Story text ");
    const std::string type = fileType(p, "News story file");
    const std::string end = "\r\n" + kSep;
    struct Case {
        const char *name;
        uint16_t flags;
        std::string expected;
    } cases[] = {
        {"standard", kHdr | kText | kAnsi, kSep + "\r\n" + type + "\r\n" + head + text + end},
        {"minimum", kMin | kText | kAnsi, kSep + "\r\n" + head + text + end},
        {"maximum", kMax | kText | kAnsi, kSep + "\r\n" + type + "\r\n" + maximum + text + end},
        {"no header", kText | kAnsi, kSep + "\r\n" + type + text + end},
        {"database", kDb | kHdr | kText | kAnsi,
         kDbHeader + "\"" + p +
             "\",\"News story\",\"\",\"\",\"\",\"\",\"Story title\",\"\",\"\",\"AP Online\",\"\","
             "\"03/05/01\",\"06:07:08\",\"Story text \"\r\n"},
        {"tapcis", kTapcis | kHdr | kText | kAnsi,
         "#: 4711 S0/News\r\n"
         "    31-Dec-99  23:59:58\r\n"
         "Sb: Common subj\r\n"
         "Fm: AP\r\n"
         "\r\n"
         "Story text \r\n"
         "\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectOutput(c.flags, p, c.expected);
    }
}

// One month value is carried through the three date forms. An unknown month makes the long form
// undefined as a whole. The database form prints the number as it stands, even 13, and TapCIS
// replaces just the month by 000. Month 12 is the last valid one and shows where the limit lies.
TEST_F(Conformance, DatesWithMonthOutsideTheTableInEveryForm) {
    struct Case {
        uint8_t month;
        std::string longForm, dbDate, tapcisMonth;
    } cases[] = {
        {0, "(undefined)", "00/05/95", "000"},
        {13, "(undefined)", "13/05/95", "000"},
        {12, "05-Dec-1995 , 14:03:09", "12/05/95", "Dec"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.month));
        w::DisplayArticleFile f = sampleArticle();
        f.common.created.month = c.month;
        w::write(dir_ / "D.ART", f);
        const std::string p = path("D.ART");
        // No text flag is given, so the header is checked without a text block and the closing
        // separator follows after one empty line.
        expectOutput(kMin | kAnsi, p,
                     kSep + "\r\n" +
                         "Service    : WELCOME\r\n"
                         "Creator    : Sysop\r\n"
                         "Subject    : Welcome\r\n"
                         "Created    : " + c.longForm + "\r\n"
                         "\r\n" + kSep);
        expectOutput(kTapcis | kText | kAnsi, p,
                     "#: 0 S0/Display Article\r\n"
                     "    05-" + c.tapcisMonth + "-95  14:03:09\r\n"
                     "Sb: Welcome\r\n"
                     "Fm: System\r\n"
                     "\r\n"
                     "Line one Line two \r\n"
                     "\r\n");
        expectOutput(kDb | kText | kAnsi, p,
                     kDbHeader + "\"" + p +
                         "\",\"Display article\",\"\",\"\",\"\",\"\",\"Welcome\",\"\",\"\",\"WELCOME\",\"\",\"" +
                         c.dbDate + "\",\"14:03:09\",\"Line one Line two \"\r\n");
    }
}

// The limit applies to the field after its quotes have been doubled, and the cut must not leave
// half of a pair, since a lone quote would end the field early for a CSV reader. The three cases
// cover a cut between pairs, a cut that would split one, and a field that just fits.
TEST_F(Conformance, DatabaseFieldIsCutAt255AfterQuoteDoublingButNeverInsideAPair) {
    struct Case {
        const char *name;
        // 128 quotes double to 256 characters. A plain cut at 255 would keep an odd quote, so the
        // expected field steps back to 254.
        std::string subject, field;
    } cases[] = {
        {"100 quotes in 200 characters", [] {
             std::string s;
             for (int i = 0; i < 100; ++i) s += "a\"";
             return s;
         }(),
         [] {
             // Each a" grows to three characters, so the 200-character subject becomes 300. The
             // limit of 255 holds exactly 85 such groups, and no pair is split.
             std::string s;
             for (int i = 0; i < 85; ++i) s += "a\"\"";
             return s;
         }()},
        {"128 quotes", repeat('"', 128), repeat('"', 254)},
        {"255 plain characters", repeat('x', 255), repeat('x', 255)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w::DisplayArticleFile f = sampleArticle();
        f.common.subject = c.subject;
        w::write(dir_ / "Q.ART", f);
        const std::string p = path("Q.ART");
        expectOutput(kDb | kText | kAnsi, p,
                     kDbHeader + "\"" + p + "\",\"Display article\",\"\",\"\",\"\",\"\",\"" + c.field +
                         "\",\"\",\"\",\"WELCOME\",\"\",\"03/05/95\",\"14:03:09\",\"Line one Line two \"\r\n");
    }
}

// ---- Runs of several files, margins and wrapping ------------------------------------------

TEST_F(Conformance, TwoFileRunsAreSeparatedByFormfeedOrByFramedSeparatorLines) {
    // The second file has another subject and text, so the expected output also fixes the order of
    // the wildcard run: A.ART before B.ART.
    w::DisplayArticleFile second = sampleArticle();
    second.common.subject = "Second";
    second.text = "Other\r\n";
    w::write(dir_ / "A.ART", sampleArticle());
    w::write(dir_ / "B.ART", second);
    const std::string a = path("A.ART");
    const std::string b = path("B.ART");
    const std::string aOut = fileType(a, "Display article file") + "\r\n" +
                             "Service    : WELCOME\r\n"
                             "Creator    : Sysop\r\n"
                             "Subject    : Welcome\r\n"
                             "Created    : 05-Mar-1995 , 14:03:09\r\n" +
                             block("Line one Line two ");
    const std::string bOut = fileType(b, "Display article file") + "\r\n" +
                             "Service    : WELCOME\r\n"
                             "Creator    : Sysop\r\n"
                             "Subject    : Second\r\n"
                             "Created    : 05-Mar-1995 , 14:03:09\r\n" +
                             block("Other ");

    RunResult run = convert(kHdr | kText | kAnsi | kFormfeed, {path("*.ART")});
    EXPECT_EQ(run.rc, 0);
    // The extra brackets around the list are needed because the preprocessor would take the comma
    // between the braces for a separator between macro arguments.
    EXPECT_EQ(run.codes, (std::vector<uint16_t>{0, 0}));
    // The formfeed stands between the files only, not after the last one, and takes the place of
    // both frame lines. In the framed run below, the closing line of the first file and the
    // opening line of the second stand next to each other.
    EXPECT_TRUE(sameBytes(run.output, aOut + "\f" + bOut));

    run = convert(kHdr | kText | kAnsi, {path("*.ART")});
    EXPECT_EQ(run.codes, (std::vector<uint16_t>{0, 0}));
    EXPECT_TRUE(sameBytes(run.output, kSep + "\r\n" + aOut + "\r\n" + kSep + kSep + "\r\n" + bOut + "\r\n" + kSep));
}

// A line length of 65 gives 64 columns, and the margin of 4 comes on top of them instead of
// narrowing the text. Label lines are cut, not wrapped: 13 columns of label leave 51 for the
// subject, which here ends with a blank before "library".
TEST_F(Conformance, LineWrapWritesTheMarginBeforeEveryLineAndBreaksAtTheLineLength) {
    w::DisplayArticleFile f = sampleArticle();
    f.common.subject = "An announcement about the new forum layout and the library files";  // 64
    // The paragraphs test three break rules. A break at a blank drops the blank, as after
    // "farmer". The 70 letters A have no break point and are cut after 64. The rest, AAAAAA and a
    // blank with 56 B and the hyphen, fills 7 + 56 + 1 = 64 columns, so the hyphen stays at the
    // end of the line.
    f.text = "The quick brown fox jumps over the lazy dog while the farmer watches from a distance.\r\n"
             "\r\n" +
             repeat('A', 70) + " " + repeat('B', 56) + "-CCCC end\r\n";
    w::write(dir_ / "W.ART", f);
    const std::string p = path("W.ART");
    const std::string m = "    ";

    // Empty lines of the frame are written without a margin, but the empty line inside the text
    // does get one.
    const std::string expected =
        m + repeat('=', 64) + "\r\n" +
        "\r\n" +
        m + "File       : '" + p + "'\r\n" +
        m + "Type       : Display article file\r\n" +
        "\r\n" +
        m + "Service    : WELCOME\r\n" +
        m + "Creator    : Sysop\r\n" +
        m + "Subject    : An announcement about the new forum layout and the \r\n" +
        m + "Created    : 05-Mar-1995 , 14:03:09\r\n" +
        "\r\n" +
        m + repeat('-', 64) + "\r\n" +
        "\r\n" +
        m + "The quick brown fox jumps over the lazy dog while the farmer\r\n" +
        m + "watches from a distance.\r\n" +
        m + "\r\n" +
        m + repeat('A', 64) + "\r\n" +
        m + "AAAAAA " + repeat('B', 56) + "-\r\n" +
        m + "CCCC end \r\n" +
        "\r\n" +
        m + repeat('=', 64) + "\r\n";
    expectOutput(kHdr | kText | kAnsi | kWrap, p, expected, 0, 4, 65);
}


// ---- E-mail item texts, unknown types and optional record tails -------------------------

w::EMailFile compactEmail() {
    // A short e-mail with a single recipient and no contents, used where the item texts or record
    // tails are what matters. kCompactHead and compactMaximum spell out its values, so the three
    // must be changed together.
    w::EMailFile f;
    f.common.created = w::cimDate(1995, 3, 5, 14, 3, 9);
    f.common.received = w::cimDate(1995, 3, 6, 8, 0, 0);
    f.common.subject = "S";
    f.message.created = w::cimDate(1995, 3, 4, 10, 20, 30);
    f.message.received = w::cimDate(1995, 3, 4, 11, 0, 0);
    f.message.subject = "S";
    f.message.authorName = "Ann";
    f.message.authorAddress = "1,1";
    f.message.primary = {w::recipient("Bob", "1,2")};
    return f;
}

const std::string kCompactHead =
    "Subject    : S\r\n"
    "\r\n"
    "To         : Bob                         1,2\r\n"
    "From       : Ann                         1,1\r\n"
    "Created    : 04-Mar-1995 , 10:20:30\r\n";

// Stores a size that does not match the real text, which lets a test give the reader a wrong size
// without building a large file.
w::ContentsItem sized(w::ContentsItem item, uint32_t size) {
    item.size = size;
    return item;
}

w::ContentsItem named(w::ContentsItem item, std::string fileName) {
    item.fileName = std::move(fileName);
    return item;
}

// An item's text is found by reading on through the file, so a wrong size affects the items after
// it. An item that cannot be read ends the file with 105, and the blocks written before it stay in
// the output; the GIF item behind the failing text in the third case gets no line.
TEST_F(Conformance, EmailItemTextsFollowTheSizeAndFileNameRules) {
    struct Case {
        const char *name;
        std::vector<w::ContentsItem> contents;
        std::vector<std::string> texts;
        // Extra bytes after the last text. A sole text item takes them as well, so "xyz" joins the
        // block although the item size says 3.
        std::string trailer;
        std::string blocks;
        // A size of 65504 fails without reading, so no block is expected. A size of 65503 is
        // accepted and takes the 10 bytes that are left; the second item then finds nothing, and
        // the code is 105 although one block was written. Unknown item types are no error: they
        // put a fixed line in place of the text and the code stays 0.
        uint16_t code;
    } cases[] = {
        {"the only item takes the rest of the file whatever its size says",
         {sized(w::textItem(), 3)}, {"abc\r\ndef\r\n"}, "xyz", block("abc\r\ndef\r\nxyz"), 0},
        {"the only item with nothing after the headers is unreadable", {w::textItem()}, {}, "", "", 105},
        {"a text item with a file name swallows the rest; the next text finds the end",
         {named(w::textItem(), "NOTE.TXT"), w::textItem("", w::kItemTextObject),
          w::fileItem(w::kItemGif, "A.GIF", "C:\\A.GIF")},
         {"one\r\n", "two\r\n"}, "", block("one\r\ntwo\r\n"), 105},
        {"an item size at the buffer size is unreadable without reading",
         {sized(w::textItem(), 65504), w::textItem()}, {"one\r\n", "two\r\n"}, "", "", 105},
        {"an item size just below the buffer size reads what there is",
         {sized(w::textItem(), 65503), w::textItem()}, {"one\r\n", "two\r\n"}, "", block("one\r\ntwo\r\n"), 105},
        {"file items of every type stand in their own lines",
         {w::fileItem(1, "X", "C:\\X"), w::fileItem(w::kItemBinary, "B.BIN", "C:\\B.BIN"),
          w::fileItem(w::kItemTextFile, "T.TXT", "C:\\T.TXT"), w::fileItem(w::kItemJpeg, "J.JPG", "C:\\J.JPG"),
          w::fileItem(w::kItemMacBinary, "M", "C:\\M")},
         {}, "",
         block("Unknown item type identifier.") + block("Binary file to send: C:\\B.BIN") +
             block("Text file to send: C:\\T.TXT") + block("JPEG file to send: C:\\J.JPG") +
             block("Unknown item type identifier."),
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w::EMailFile f = compactEmail();
        f.email.contents = c.contents;
        f.texts = c.texts;
        f.trailer = c.trailer;
        w::write(dir_ / "I.PLX", f);
        expectOutput(kMin | kText | kAnsi, path("I.PLX"), kSep + "\r\n" + kCompactHead + c.blocks + "\r\n" + kSep,
                     c.code);
    }
}

// The record formats use the first text alone, so there is no partial output to keep when it
// fails. The rows and the record are written with a fixed message as the body, and the file still
// ends with 105.
TEST_F(Conformance, EmailUnreadableFirstTextStillGetsItsRowsAndRecord) {
    w::EMailFile f = compactEmail();
    // A second recipient shows that the replacement text goes into every row, not just the first.
    f.message.primary.push_back(w::recipient("Cy", "1,3"));
    f.email.contents = {sized(w::textItem(), 65504), w::textItem()};
    f.texts = {"one\r\n", "two\r\n"};
    w::write(dir_ / "R.PLX", f);
    const std::string p = path("R.PLX");
    auto row = [&](const std::string &to, const std::string &toId) {
        return "\"" + p + "\",\"E-Mail\",\"\",\"\",\"\",\"\",\"S\",\"" + to + "\",\"" + toId +
               "\",\"Ann\",\"1,1\",\"03/04/95\",\"10:20:30\",\"<Read error in message body>\"\r\n";
    };
    expectOutput(kDb | kText | kAnsi, p, kDbHeader + row("Bob", "1,2") + row("Cy", "1,3"), 105);
    expectOutput(kTapcis | kText | kAnsi, p,
                 "#: 900000 S0/CompuServe Mail\r\n"
                 "    05-Mar-95  14:03:09\r\n"
                 "Sb: S\r\n"
                 "Fm: Ann 1,1\r\n"
                 "To: Bob 1,2\r\n"
                 "To: Cy 1,3\r\n"
                 "\r\n"
                 "<Read error in message body>\r\n"
                 "\r\n",
                 105);
}

// The maximum header of the compact e-mail with its variable lines given.
std::string compactMaximum(const std::string &flagsLine, const std::string &emailType, const std::string &messageId,
                           const std::string &sendOptions, const std::string &items) {
    // The fixed part assumes an e-mail made by compactEmail with no texts, hence a presentation
    // size of 0, and the writer's default release and expiration dates. flagsLine is a complete
    // line with its line end, or empty if the record has no flags. items starts with the "Number
    // of contents" line.
    return "Common Header info:\r\n"
           "File Header        = VIS000\r\n"
           "Creation Date      = 05-Mar-1995 , 14:03:09\r\n"
           "Receipt  Date      = 06-Mar-1995 , 08:00:00\r\n"
           "Presentation Size  = 0\r\n"
           "'Not read'Bit      = 0\r\n"
           "Subject            = S\r\n"
           "Creator Name       = \r\n"
           "Creator Address    = \r\n"
           "Service Name       = \r\n"
           "\r\n"
           "Message Header info:\r\n"
           "Creation Date      = 04-Mar-1995 , 10:20:30\r\n"
           "Receipt  Date      = 04-Mar-1995 , 11:00:00\r\n"
           "Subject            = S\r\n"
           "Author Name        = Ann\r\n"
           "Author Address     = 1,1\r\n"
           "Primary Recipients = 1 ---------------\r\n"
           " Recipient Name    = Bob\r\n"
           " Recipient Address = 1,2\r\n"
           " Recipient Options = 00000000\r\n" +
           flagsLine +
           "\r\n"
           "E-Mail Header info:\r\n"
           "E-Mail type        = " + emailType + "\r\n"
           "Copy Recipients    = 0 ---------------\r\n"
           "Blind Copy Recip.  = 0 ---------------\r\n"
           "Message ID         = " + messageId + "\r\n"
           "Options            = 00000000\r\n"
           "Send Options       = " + sendOptions + "\r\n"
           "Release Date       = 01-Jan-1995 , 12:00:00\r\n"
           "Expiration Date    = 01-Jan-1995 , 12:00:00\r\n"
           "In reply to        = \r\n" +
           items;
}

// Optional fields that are absent leave their mark in the header: there is no Flags line, and one
// send option byte prints as two digits, 7F, instead of four. Unknown type numbers are printed
// with the word unknown and do not stop the conversion.
TEST_F(Conformance, EmailMaximumHeaderShowsAbsentTailsAndUnknownTypes) {
    w::EMailFile f = compactEmail();
    f.email.emailType = 9;
    f.email.messageId = "ABCD";
    f.email.sendOptions1 = 0x7F;
    w::ContentsItem odd = w::fileItem(1, "", "", "x");
    odd.id = 4;
    // The header listing knows type 255 as a MAC binary file, but the text part has no line for it
    // and prints the one for unknown types. The two outputs must therefore be expected separately.
    w::ContentsItem mac = w::fileItem(w::kItemMacBinary, "M", "C:\\M");
    mac.id = 5;
    f.email.contents = {odd, mac};
    w::write(dir_ / "U.PLX", f);
    const std::string p = path("U.PLX");
    const std::string items =
        "Number of contents = 2\r\n"
        " Item ID           = 4\r\n"
        " Item Size         = 0\r\n"
        " Subject           = x\r\n"
        " File Name, if file= \r\n"
        " Item Type         = 1, unknown\r\n"
        " Directory ID (MAC)= 0\r\n"
        " Path Name, if file= \r\n"
        " Item ID           = 5\r\n"
        " Item Size         = 0\r\n"
        " Subject           = \r\n"
        " File Name, if file= M\r\n"
        " Item Type         = 255, MAC binary file\r\n"
        " Directory ID (MAC)= 0\r\n"
        " Path Name, if file= C:\\M\r\n";
    expectOutput(kMax | kText | kAnsi, p,
                 kSep + "\r\n" + fileType(p, "E-Mail message file") + "\r\n" +
                     compactMaximum("", "9, unknown", "ABCD", "7F", items) +
                     block("Unknown item type identifier.") + block("Unknown item type identifier.") + "\r\n" +
                     kSep);
    // A message ID of four characters loses its fourth: nothing follows.
    expectOutput(kTapcis | kText | kAnsi, p,
                 "#: ABC S0/CompuServe Mail\r\n"
                 "    05-Mar-95  14:03:09\r\n"
                 "Sb: S\r\n"
                 "Fm: Ann 1,1\r\n"
                 "To: Bob 1,2\r\n"
                 "\r\n"
                 "Unknown item type identifier.\r\n"
                 "\r\n");
}

// Checks how a record's length decides which optional fields are read, and that the reader goes on
// at the right place afterwards. If the extra bytes were not skipped, the next record and the item
// texts would be read from the wrong position.
TEST_F(Conformance, EmailOptionalTailsAreReadWhileTheRecordLengthLastsAndExtraBytesSkipped) {
    {
        SCOPED_TRACE("every tail present, then bytes the fields do not cover");
        w::EMailFile f = compactEmail();
        f.message.furtherPrimary = std::vector<w::RecipientEntry>{w::recipient("Cy", "1,3")};
        f.message.extra = "XYZ";
        f.email.furtherCopies = std::vector<w::RecipientEntry>{w::recipient("Di", "1,4")};
        f.email.furtherBlinds = std::vector<w::RecipientEntry>{w::recipient("Ed", "1,5")};
        f.email.extra = "JUNK";
        f.email.contents = {w::textItem(), w::textItem()};
        f.texts = {"one\r\n", "two\r\n"};
        w::write(dir_ / "T.PLX", f);
        expectOutput(kMin | kText | kAnsi, path("T.PLX"),
                     kSep + "\r\n" +
                         "Subject    : S\r\n"
                         "\r\n"
                         "To         : Bob                         1,2\r\n"
                         "To         : Cy                          1,3\r\n"
                         "Copy to    : Di                          1,4\r\n"
                         "Blind Copy : Ed                          1,5\r\n"
                         "From       : Ann                         1,1\r\n"
                         "Created    : 04-Mar-1995 , 10:20:30\r\n" +
                         block("one\r\n") + block("two\r\n") + "\r\n" + kSep);
    }
    {
        // The record length ends one byte into the flags word: the word is
        // still read (fewer than L bytes were used before it), nothing is
        // skipped after it and the further list is not looked for.
        SCOPED_TRACE("a length that ends inside the flags word");
        w::EMailFile f = compactEmail();
        f.message.flags = 0x0102;
        w::Layout layout;
        // Encodes the message only to learn where the flags word lies. It must come after the
        // flags are set, as the field has to be present to have an offset.
        w::encode(f.message, &layout);
        // The length does not count its own two bytes, so they are taken off the offset, and one
        // is added to end inside the flags. With the flags at offset 40, for instance, the length
        // would be 39: 38 bytes of earlier fields and one byte of the word.
        f.message.length = static_cast<uint16_t>(layout.offset("flags") - 2 + 1);
        f.email.sendOptions1 = 0x01;
        f.email.sendOptions2 = 0x02;
        w::write(dir_ / "L.PLX", f);
        const std::string p = path("L.PLX");
        // The e-mail header after the shortened record is expected to be complete, with both send
        // option bytes as 0201. This proves that the reader consumed the whole flags word and did
        // not lose its place.
        expectOutput(kMax | kAnsi, p,
                     kSep + "\r\n" + fileType(p, "E-Mail message file") + "\r\n" +
                         compactMaximum("Flags              = 0102\r\n", "0, untyped message", "", "0201",
                                        "Number of contents = 0\r\n") +
                         "\r\n" + kSep);
    }
}

// ---- Forum message tails and size limits ---------------------------------------------

std::string forumMinimum(const std::string &forum, const std::string &blocks) {
    // The values are those of sampleForumMessage under the minimum header. The caller supplies the
    // forum name, which depends on the optional tail, and the blocks, which are empty when the
    // text cannot be read.
    return kSep + "\r\n" + "Forum      : " + forum + "\r\n" +
           "Section    : Printers\r\n"
           "Subject    : " + kLongSubject.substr(0, 66) + "\r\n"
           "\r\n"
           "To         : All                         \r\n"
           "From       : Bob Jones                   70000,201\r\n"
           "Created    : 05-Mar-1995 , 14:03:09\r\n" +
           blocks + "\r\n" + kSep;
}

TEST_F(Conformance, ForumMessageTailsAndTextSizeLimits) {
    const std::string text = block("First line second line\r\n\r\nNew \"para\" ");
    struct Case {
        const char *name;
        bool keepForumName;
        std::string extra;
        // Left empty, the record keeps the true size of 39. A set value is written as it is: 0 and
        // anything from 65504 up is refused, while 65503 is accepted and yields the 39 bytes that
        // are there.
        std::optional<uint32_t> messageSize;
        std::string forum, blocks;
        uint16_t code;
    } cases[] = {
        {"no forum name: the service name stands in", false, "", {}, "PCHW", text, 0},
        {"a forum name, then bytes the fields do not cover", true, "EXTRA", {}, "PC Hardware Forum", text, 0},
        {"bytes after the message size are the forum name", false, std::string("\x03" "ABC" "ZZ"), {}, "ABC", text,
         0},
        {"a message size of 0 is unreadable", true, "", 0u, "PC Hardware Forum", "", 105},
        {"a message size at the buffer size is unreadable", true, "", 65504u, "PC Hardware Forum", "", 105},
        {"a message size of 70000 is unreadable", true, "", 70000u, "PC Hardware Forum", "", 105},
        {"a message size just below the buffer size reads what there is", true, "", 65503u, "PC Hardware Forum",
         text, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w::ForumMessageFile f = sampleForumMessage();
        if (!c.keepForumName) f.forumMessage.forumName.reset();
        // These bytes follow the last field written. In the third case there is no forum name, so
        // they are read as one: a length byte of 3, then ABC, and the two Z are skipped. The
        // literal is split because the A after \x03 is a hex digit.
        f.forumMessage.extra = c.extra;
        f.forumMessage.messageSize = c.messageSize;
        w::write(dir_ / "M.MSG", f);
        expectOutput(kMin | kText | kAnsi, path("M.MSG"), forumMinimum(c.forum, c.blocks), c.code);
    }
}

// Optional fields carry no tag, so the reader takes whatever bytes follow the options as flags,
// provided the record length covers them.
TEST_F(Conformance, CommonMessageHeaderBytesAfterTheOptionsAreItsFlags) {
    w::ForumMessageFile f = sampleForumMessage();
    f.commonMessage.flags.reset();
    // The length is given explicitly because the string ends with a zero byte, which the plain
    // constructor would drop. The first two bytes are read low byte first and give 1234; the third
    // is left over and skipped.
    f.commonMessage.extra = std::string("\x34\x12\x00", 3);
    w::write(dir_ / "C.MSG", f);
    const RunResult run = convert(kMax | kAnsi, {path("C.MSG")});
    EXPECT_EQ(run.codes, std::vector<uint16_t>{0});
    EXPECT_NE(run.output.find("Options            = 00000004\r\nFlags              = 1234\r\n\r\n"),
              std::string::npos)
        << visible(run.output);

    // With neither flags nor extra bytes, the record ends at the options, and the Flags line is
    // expected to vanish rather than to show zero.
    f.commonMessage.extra.clear();
    w::write(dir_ / "C.MSG", f);
    const RunResult without = convert(kMax | kAnsi, {path("C.MSG")});
    EXPECT_NE(without.output.find("Options            = 00000004\r\n\r\nForum Message Header info:\r\n"),
              std::string::npos)
        << visible(without.output);
}

// ---- Article and news story size limits ----------------------------------------------

TEST_F(Conformance, ArticleAndStoryTextLimits) {
    const std::string articleHead =
        "Service    : WELCOME\r\n"
        "Creator    : Sysop\r\n"
        "Subject    : Welcome\r\n"
        "Created    : 05-Mar-1995 , 14:03:09\r\n";
    struct ArticleCase {
        // An article has no size field of its own, so the presentation size of the common header
        // governs the text. The limit is the same as for forum messages: 65504 fails, 65503 reads
        // the 20 bytes there are, and 0 fails.
        uint32_t presentation;
        std::string blocks;
        uint16_t code;
    } articles[] = {
        {65504, "", 105},
        {65503, block("Line one Line two "), 0},
        {0, "", 105},
    };
    for (const ArticleCase &c : articles) {
        SCOPED_TRACE(c.presentation);
        w::DisplayArticleFile f = sampleArticle();
        f.common.presentationSize = c.presentation;
        w::write(dir_ / "A.ART", f);
        expectOutput(kMin | kText | kAnsi, path("A.ART"), kSep + "\r\n" + articleHead + c.blocks + "\r\n" + kSep,
                     c.code);
    }

    const std::string storyHead =
        "News source: AP\r\n"
        "Creator    : AP Online\r\n"
        "Subject    : Story title\r\n"
        "Created    : 05-Mar-2001 , 06:07:08\r\n";
    struct StoryCase {
        const char *name;
        uint32_t storySize;
        // A news story holds a second length in front of its text, and both are checked. It has to
        // be at least 1 and no larger than the story size: 13 against 12 fails, 13 against 13
        // passes. Left empty, it follows the real text.
        std::optional<uint32_t> textLength;
        std::string blocks;
        uint16_t code;
    } stories[] = {
        {"story size at the buffer size", 65504, {}, "", 105},
        {"story size just below the buffer size", 65503, {}, block("Story text "), 0},
        {"text length above the story size", 12, 13u, "", 105},
        {"text length equal to the story size", 13, 13u, block("Story text "), 0},
        {"text length 0", 13, 0u, "", 105},
    };
    for (const StoryCase &c : stories) {
        SCOPED_TRACE(c.name);
        w::NewsStoryFile f = sampleStory();
        f.story.storySize = c.storySize;
        f.textLength = c.textLength;
        w::write(dir_ / "N.NWS", f);
        expectOutput(kMin | kText | kAnsi, path("N.NWS"), kSep + "\r\n" + storyHead + c.blocks + "\r\n" + kSep,
                     c.code);
    }
}

// ---- Thread edge cases ---------------------------------------------------------------

TEST_F(Conformance, ThreadReadsTheTextOfASkippedCopyAndStopsWhenItIsUnreadable) {
    // A copy that will not be printed still has its text read, as the next record lies behind it.
    // The first copy of 7 is empty and therefore unreadable, so the file ends there and message 9
    // is never reached.
    w::ForumThreadFile f;
    f.thread.forumName = "F";
    f.thread.sectionName = "S";
    f.thread.subject = "Chain";
    const w::CimDate d = w::cimDate(1995, 3, 1, 9, 30, 0);
    f.messages = {
        threadMessage(7, 0, 0, d, "Ann", "1,1", "All", "", ""),  // an earlier copy: skipped, and empty
        threadMessage(9, 0, 0, d, "Bob", "1,2", "All", "", "nine\r\n"),
        threadMessage(7, 0, 0, d, "Ann", "1,1", "All", "", "seven\r\n"),
    };
    w::write(dir_ / "S.THD", f);
    const std::string head = "Forum      : F\r\nSection    : S\r\nSubject    : Chain\r\n";
    expectOutput(kMin | kText | kAnsi, path("S.THD"), kSep + "\r\n" + head + "\r\n" + kSep, 105);
    // The column header is written before the file's own records, so it remains as the whole
    // output even though the thread gives no row.
    expectOutput(kDb | kText | kAnsi, path("S.THD"), kDbHeader, 105);

    // The same thread with a readable first copy converts 9, then the last 7.
    f.messages[0].text = "old seven\r\n";
    w::write(dir_ / "S.THD", f);
    // Message 7 comes after 9, because it is written where its last copy stands, not where its ID
    // first appears.
    expectOutput(kText | kAnsi, path("S.THD"),
                 kSep + "\r\n" + fileType(path("S.THD"), "Forum thread file") + block("nine ") + block("seven ") +
                     "\r\n" + kSep);
}

// A thread without records gets the code for unreadable text, and it ends before any output is
// written, so the output file does not exist. That differs from an unreadable text inside a
// thread, where the head and the frame lines are present.
TEST_F(Conformance, ThreadWithoutMessagesWritesNothing) {
    w::ForumThreadFile f;
    f.thread.subject = "Empty";
    w::write(dir_ / "E.THD", f);
    const RunResult run = convert(kHdr | kText | kAnsi, {path("E.THD")});
    EXPECT_EQ(run.codes, std::vector<uint16_t>{ResultTextUnreadable});
    EXPECT_FALSE(run.exists);
}

TEST_F(Conformance, ThreadMessageSeparatorFillFollowsTheSubjectLengthAndLineLength) {
    const w::CimDate d = w::cimDate(1995, 3, 1, 9, 30, 0);
    const std::string subject50 = "Fifty characters of subject text, counted exactly.";
    const std::string subject71 = subject50 + " Twenty more of them.";
    // The expected fill is worked out from these lengths, so a slip in the sample strings stops
    // the test here instead of showing up as a wrong separator.
    ASSERT_EQ(subject50.size(), 50u);
    ASSERT_EQ(subject71.size(), 71u);
    const std::string lines = "To         : All                         \r\n"
                              "From       : Ann                         1,1\r\n"
                              "Created    : 01-Mar-1995 , 09:30:00      \r\n";
    // The subject is cut to 40 characters, but the fill is counted from its full length. For 50
    // characters that is 22 + 50 + 1 = 73, so 6 signs are added and the line ends short of the
    // edge, at column 69. For 71 characters the sum is already 94, so there is no fill, only the
    // blank.
    struct Case {
        std::string subject, subjectLine, separator;
    } cases[] = {
        {subject50, subject50, "==== Message   1 ==== " + subject50.substr(0, 40) + " " + repeat('=', 6)},
        {subject71, subject71.substr(0, 66), "==== Message   1 ==== " + subject71.substr(0, 40) + " "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.subject);
        w::ForumThreadFile f;
        f.thread.forumName = "F";
        f.thread.sectionName = "S";
        f.thread.subject = c.subject;
        f.messages = {threadMessage(1, 0, 0, d, "Ann", "1,1", "All", "", "x\r\n")};
        w::write(dir_ / "X.THD", f);
        expectOutput(kMin | kAnsi, path("X.THD"),
                     kSep + "\r\n" + "Forum      : F\r\nSection    : S\r\nSubject    : " + c.subjectLine + "\r\n" +
                         "\r\n" + c.separator + "\r\n" + "\r\n" + lines + "\r\n" + kSep);
    }

    // With a margin of 2 and L = 65 the fill ends at column 63, counted
    // without the margin.
    w::write(dir_ / "T1.THD", sampleThread());
    const std::string p = path("T1.THD");
    const RunResult run = convert(kMin | kAnsi | kWrap, {p}, 2, 65);
    // The 36 columns of fixed text and 28 signs make 64, the width for a line length of 65. The
    // margin of 2 stands in front and does not reduce the fill.
    const std::string first = "\r\n  ==== Message   1 ==== Modem trouble " + repeat('=', 28) + "\r\n\r\n";
    EXPECT_NE(run.output.find(first), std::string::npos) << visible(run.output);
}

// The depth limit affects the drawing alone: the count line still says 70 messages. The authors
// from level 66 on are left out without a mark and without an error code.
TEST_F(Conformance, MessageMapShowsTheFirst65LevelsOfADeepChain) {
    w::ForumThreadFile f = w::replyChainThread(70);
    f.thread.forumName = "F";
    f.thread.sectionName = "S";
    f.thread.subject = "Chain";
    w::write(dir_ / "D.THD", f);
    std::string tree;
    for (int level = 1; level <= 65; ++level) {
        // A top message has no branch sign. Below it each level moves the sign one column to the
        // right, so level 3 has one blank and then '+'. No '|' appears, as no message in the chain
        // has a sibling.
        if (level > 1) tree += repeat(' ', static_cast<size_t>(level - 2)) + "+";
        tree += "Author " + std::to_string(level) + "\r\n";
    }
    expectOutput(kMin | kMap | kAnsi, path("D.THD"),
                 kSep + "\r\n" + "Forum      : F\r\nSection    : S\r\nSubject    : Chain\r\n" +
                     "\r\n70 messages in map\r\n\r\n" + tree + "\r\n" + kSep);
}

// ---- Text options in the record formats ----------------------------------------------

TEST_F(Conformance, RecordFormatsApplyWrapTabsAndEmptyLineRemovalWithoutAMargin) {
    w::DisplayArticleFile f = sampleArticle();
    f.text = "The quick brown fox jumps over the lazy dog while the farmer watches from a distance.\r\n";
    w::write(dir_ / "W.ART", f);
    const std::string p = path("W.ART");
    // TapCIS keeps LineWrap (at L, margin 0); the database format drops it.
    expectOutput(kTapcis | kWrap | kAnsi, p,
                 "#: 0 S0/Display Article\r\n"
                 "    05-Mar-95  14:03:09\r\n"
                 "Sb: Welcome\r\n"
                 "Fm: System\r\n"
                 "\r\n"
                 "The quick brown fox jumps over the lazy dog while the farmer\r\n"
                 "watches from a distance. \r\n"
                 "\r\n",
                 0, 5, 65);
    // The wrap flag, the margin of 5 and the line length of 65 leave the row untouched, so the
    // text stays on one line. Neither record format needs the text flag: the body is part of the
    // record and is written without it.
    expectOutput(kDb | kWrap | kAnsi, p,
                 kDbHeader + "\"" + p +
                     "\",\"Display article\",\"\",\"\",\"\",\"\",\"Welcome\",\"\",\"\",\"WELCOME\",\"\","
                     "\"03/05/95\",\"14:03:09\","
                     "\"The quick brown fox jumps over the lazy dog while the farmer watches from a distance. \"\r\n",
                 0, 5, 65);

    // Tests two options that the database format does honour. The tab after one character is
    // filled up to column 4, which gives three blanks. The run of empty lines shrinks to a single
    // line end, which is not joined into a blank, and the last line end still becomes one.
    f.text = "a\tb\r\n\r\n\r\nc\r\n";
    w::write(dir_ / "W.ART", f);
    const RunResult run = convert(kDb | ExpandTabs | StripEmptyLines | kAnsi, {p}, 0, 80, 4);
    EXPECT_EQ(run.codes, std::vector<uint16_t>{0});
    EXPECT_TRUE(sameBytes(run.output, kDbHeader + "\"" + p +
                                          "\",\"Display article\",\"\",\"\",\"\",\"\",\"Welcome\",\"\",\"\","
                                          "\"WELCOME\",\"\",\"03/05/95\",\"14:03:09\",\"a   b\r\nc \"\r\n"));
}

// ---- Label and two-column line limits ------------------------------------------------

TEST_F(Conformance, LabelAndTwoColumnLinesBreakAtTheirLimits) {
    // Must equal the padded name column: one letter and 25 blanks, 26 in all.
    const std::string name = "N" + repeat(' ', 25);  // %-26s
    struct Case {
        // The address lengths sit on both sides of each limit. 13 + 26 + 2 + 38 = 79 columns just
        // fit on one line, so 39 moves to a second line. There 13 + 66 = 79 fit, so 67 loses the
        // indent, and 80 is cut to 79. The subject is cut after 66 for the same reason as an
        // indented address.
        size_t subjectLength, addressLength;
        std::string subjectLine, toLines;
    } cases[] = {
        {66, 38, repeat('s', 66), "To         : " + name + "  " + repeat('a', 38) + "\r\n"},
        {67, 39, repeat('s', 66), "To         : " + name + "\r\n" + repeat(' ', 13) + repeat('a', 39) + "\r\n"},
        {66, 66, repeat('s', 66), "To         : " + name + "\r\n" + repeat(' ', 13) + repeat('a', 66) + "\r\n"},
        {66, 67, repeat('s', 66), "To         : " + name + "\r\n" + repeat('a', 67) + "\r\n"},
        {66, 80, repeat('s', 66), "To         : " + name + "\r\n" + repeat('a', 79) + "\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.subjectLength) + "/" + std::to_string(c.addressLength));
        w::ForumMessageFile f;
        f.common.created = w::cimDate(1995, 3, 5, 14, 3, 9);
        f.commonMessage.subject = repeat('s', c.subjectLength);
        f.commonMessage.recipientName = "N";
        f.commonMessage.recipientAddress = repeat('a', c.addressLength);
        f.commonMessage.authorName = "Ann";
        f.commonMessage.authorAddress = "1,1";
        f.forumMessage.sectionName = "S";
        f.forumMessage.forumName = w::PString("F");
        w::write(dir_ / "B.MSG", f);
        expectOutput(kMin | kAnsi, path("B.MSG"),
                     kSep + "\r\n" + "Forum      : F\r\nSection    : S\r\nSubject    : " + c.subjectLine + "\r\n" +
                         "\r\n" + c.toLines + "From       : Ann                         1,1\r\n" +
                         "Created    : 05-Mar-1995 , 14:03:09\r\n" + "\r\n" + kSep);
    }
}

// ---- Text normalisation, seen through the TapCIS record of an article --------------

TEST_F(Conformance, NormalisedTextFollowsTheMarkupLineEndAndWrapRules) {
    // The TapCIS record of an article puts the text behind a constant head and adds neither a
    // margin nor a rule line, which makes it the simplest place to see what happened to the text
    // itself. Each case changes just the text and the text options.
    struct Case {
        const char *name;
        std::string text;
        // Added to the TapCIS and ANSI bits. The wrap cases depend on the line length of 65 used
        // below, that is 64 columns: a hyphen in column 64 ends its line, but one in column 65
        // would not fit, so the break comes before it. Seven tabs count as 56 columns and leave
        // room for 8 letters, whether or not the tabs are also expanded.
        uint16_t flags;
        // From column 5 the next stop is column 8 with a tab size of 8 and also with 4, so both
        // cases expect three blanks. A fixed number of blanks per tab would fail in them.
        int16_t tabSize;
        std::string expected;  // as it reaches the file
    } cases[] = {
        {"soft breaks joined, paragraph kept", "one\ntwo\n\nthree", 0, 8, "one two\r\n\r\nthree"},
        {"an indented next line keeps its break", "one\n two", 0, 8, "one\r\n two"},
        {"literal mode keeps breaks and its markers vanish", "@lone\ntwo@l", 0, 8, "one\r\ntwo"},
        {"an escaped at sign", "a@@b", 0, 8, "a@b"},
        {"an escaped at sign before l switches nothing", "a@@lb\nc", 0, 8, "a@lb c"},
        {"at-b before a line feed keeps that line feed", "line@b\nnext", 0, 8, "line\r\nnext"},
        {"at-b elsewhere becomes a line feed", "x@by", 0, 8, "x\r\ny"},
        {"at-b after a line feed is removed", "a\n@bb", 0, 8, "a\r\nb"},
        {"at-b skips the line feeds after it", "p@b\n\nq\nr", 0, 8, "p\r\n\r\nq r"},
        {"a leading line feed is never joined", "\nlead", 0, 8, "\r\nlead"},
        {"carriage returns and end-of-file marks", "text\r\n\x1A", 0, 8, "text "},
        {"a carriage return moved into the examined place stays", "a\x1A\r\nb", 0, 8, "a\r b"},
        {"empty lines removed", "a\n\n\nb", StripEmptyLines, 8, "a\r\nb"},
        {"a tab at column 5 with T = 8", "12345\tx", ExpandTabs, 8, "12345   x"},
        {"a tab at column 5 with T = 4", "12345\tx", ExpandTabs, 4, "12345   x"},
        {"a long word is cut after 64 characters", repeat('w', 100), kWrap, 8,
         repeat('w', 64) + "\r\n" + repeat('w', 36)},
        {"a hyphen as the 64th character breaks after it", repeat('h', 63) + "-" + repeat('k', 10), kWrap, 8,
         repeat('h', 63) + "-\r\n" + repeat('k', 10)},
        {"a hyphen as the 65th character is no break point", repeat('h', 64) + "-" + repeat('k', 10), kWrap, 8,
         repeat('h', 64) + "\r\n-" + repeat('k', 10)},
        {"wrapping measures tabs at their width", repeat('\t', 7) + repeat('x', 20), kWrap, 8,
         repeat('\t', 7) + repeat('x', 8) + "\r\n" + repeat('x', 12)},
        {"wrapping then expanding tabs", repeat('\t', 7) + repeat('x', 20), kWrap | ExpandTabs, 8,
         repeat(' ', 56) + repeat('x', 8) + "\r\n" + repeat('x', 12)},
    };
    // The input name is the same for each case, so the file is rewritten before every conversion.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w::DisplayArticleFile f = sampleArticle();
        f.text = c.text;
        w::write(dir_ / "F.ART", f);
        // Joining the bits with | gives an int, and as the flags are known only at run time, the
        // conversion back to 16 bits is written out.
        const RunResult run = convert(static_cast<uint16_t>(kTapcis | kAnsi | c.flags), {path("F.ART")}, 0, 65,
                                      c.tabSize);
        EXPECT_EQ(run.codes, std::vector<uint16_t>{0});
        EXPECT_TRUE(sameBytes(run.output, "#: 0 S0/Display Article\r\n"
                                          "    05-Mar-95  14:03:09\r\n"
                                          "Sb: Welcome\r\n"
                                          "Fm: System\r\n"
                                          "\r\n" +
                                              c.expected + "\r\n\r\n"));
    }
}

// ---- Storage limits of the work buffers --------------------------------------------

std::vector<w::RecipientEntry> recipients(size_t count, const std::string &prefix) {
    // Makes entries with different names and addresses, P0 with 1,0 and P1 with 1,1, and so on.
    // The prefix tells the lists apart.
    std::vector<w::RecipientEntry> list;
    for (size_t i = 0; i < count; ++i) list.push_back(w::recipient(prefix + std::to_string(i), "1," + std::to_string(i)));
    return list;
}

// A list that does not fit ends the file with 104 before any output is written, unlike an
// unreadable text, which leaves the header in place. 126 entries are the most a list of recipients
// can have. Copy recipients and content items share one buffer, where 100 and 17 still fit, while
// primary recipients have another, so 126 in both lists is accepted.
TEST_F(Conformance, RecipientAndContentsListsAreBoundByTheirOwnWorkBuffer) {
    struct Case {
        const char *name;
        size_t primary, furtherPrimary, copies, contents;
        uint16_t code;
    } cases[] = {
        {"126 primary recipients fit", 126, 0, 0, 0, 0},
        {"127 primary recipients do not", 127, 0, 0, 0, 104},
        {"the further list counts with the first one", 100, 27, 0, 0, 104},
        {"primary and copy lists have separate buffers", 126, 0, 126, 0, 0},
        {"100 copies and 17 contents items fit", 1, 0, 100, 17, 0},
        {"100 copies and 18 contents items do not", 1, 0, 100, 18, 104},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w::EMailFile f = compactEmail();
        f.message.primary = recipients(c.primary, "P");
        // The further list is set only if the case asks for it, because an optional field that is
        // set is written to the record even when its list is empty.
        if (c.furtherPrimary) f.message.furtherPrimary = recipients(c.furtherPrimary, "F");
        f.email.copies = recipients(c.copies, "C");
        for (size_t i = 0; i < c.contents; ++i) f.email.contents.push_back(w::fileItem(w::kItemGif, "G", "C:\\G"));
        w::write(dir_ / "L.PLX", f);
        const RunResult run = convert(kMin | kAnsi, {path("L.PLX")});
        EXPECT_EQ(run.codes, std::vector<uint16_t>{c.code});
        EXPECT_EQ(run.exists, c.code == 0);
    }
}

TEST_F(Conformance, TextLimitsFollowTheFallbackBufferSize) {
    // A second engine with its own buffer choice, used next to the one the fixture started. The
    // limits in the other tests belong to the default buffer and do not hold for this one.
    kavrin::Engine small(kavrin::LibraryOptions{KAVRINW_BUFFER_SIZE_FALLBACK});
    ASSERT_EQ(small.init(), 0);
    ASSERT_EQ(small.bufferSize(), 57344u);
    // The same rule as with the large buffer, one step around a smaller limit: a size equal to the
    // buffer is refused, and one byte less is accepted and reads the 39 bytes present.
    for (uint32_t size : {57344u, 57343u}) {
        SCOPED_TRACE(size);
        w::ForumMessageFile f = sampleForumMessage();
        f.forumMessage.messageSize = size;
        w::write(dir_ / "M.MSG", f);
        kavrin::ConvertRequest request;
        // The remaining request fields keep their defaults, since the test looks at the result
        // code and not at the layout.
        request.flags = kTapcis | kAnsi;
        request.outputPath = path("small.txt");
        request.fileSpecs = {path("M.MSG")};
        std::vector<uint16_t> codes;
        EXPECT_EQ(small.convert(request, [&](const kavrin::FileReport &r) {
            codes.push_back(r.resultCode);
            return true;
        }),
                  0);
        EXPECT_EQ(codes, std::vector<uint16_t>{static_cast<uint16_t>(size == 57344u ? ResultTextUnreadable : ResultConverted)});
    }
}

TEST_F(Conformance, ThreadMessageSizeAtTheBufferSizeIsUnreadable) {
    // The size field of a thread message has 16 bits, so 65535 is the largest value it can hold.
    // The elements are typed one by one because a braced list in a range loop needs a single
    // element type.
    for (uint16_t size : {uint16_t{65504}, uint16_t{65535}, uint16_t{65503}}) {
        SCOPED_TRACE(size);
        w::ForumThreadFile f;
        f.thread.subject = "Big";
        f.messages = {threadMessage(1, 0, 0, w::cimDate(1995, 3, 1, 9, 30, 0), "Ann", "1,1", "All", "", "x\r\n")};
        f.messages[0].header.messageSize = size;
        w::write(dir_ / "B.THD", f);
        const std::string p = path("B.THD");
        // When the size is refused, the type lines and both frame lines are still expected and
        // just the text block is absent. When it fits, the three real bytes are read and reflowed
        // to "x ".
        const bool fits = size < 65504;
        expectOutput(kText | kAnsi, p,
                     kSep + "\r\n" + fileType(p, "Forum thread file") + (fits ? block("x ") : "") + "\r\n" + kSep,
                     fits ? 0 : 105);
    }
}

}  // namespace

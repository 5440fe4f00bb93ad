// kavrin export --mail and kavrin convert --mail on cabinets of the CIM
// writer: every message read back by Python's email package (default policy)
// and, for the mbox form, mailbox.mbox, and compared with what the library
// reads from the same files: headers, mailboxes, dates, bodies, attachments
// and the reply tree of a thread.  Then the run's rules for mail: the same
// bytes for any --jobs, a signal or a full disk that leaves no partial mail,
// and --resume that finishes it byte for byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_harness_test.h"
#include "export_mail_support.h"
#include "platform/cp1252.h"

namespace kavrin::clitest {
namespace {

namespace w = writer;
using mailtest::fieldNames;
using mailtest::fieldOf;
using nlohmann::json;

// The thread's IDs run from 5001 to 5030.
constexpr uint32_t kFirstThreadId = 5001;
constexpr size_t kThreadMessages = 30;
// Must stay outside 5001 to 5030, or the last message would have a parent in the file after all.
constexpr uint32_t kMissingParent = 9999;
// The modification time of the message whose date is no real one.
constexpr time_t kStamp = 1577934245;  // 2020-01-02 03:04:05 UTC

// The parent of the i-th thread message (0 for the root), so that the tree
// branches: replies to the root, to replies, several to one message.
size_t parentIndex(size_t i) { return (i * 5 + 3) % i; }

// The thread most checks work on. Its messages vary by index: each third has a non-ASCII author,
// each fourth a long paragraph, number 7 a line starting with "From ", and the last a parent that
// is missing.
w::ForumThreadFile bigThread() {
    w::ForumThreadFile f;
    f.common.subject = "Points and signals";
    f.thread.subject = "Points and signals";
    f.thread.forumName = "Model Railroading";
    f.thread.sectionName = "Layout Design";
    for (size_t i = 0; i < kThreadMessages; ++i) {
        w::ForumThreadMessage m;
        m.header.messageId = kFirstThreadId + static_cast<uint32_t>(i);
        // The root must not reach parentIndex(), which would divide by zero. For the others the
        // formula gives 0 for message 1, 1 for message 2, 0 for message 3 and 3 from message 4 on,
        // so message 3 collects many replies.
        m.header.parentId = i == 0 ? 0 : kFirstThreadId + static_cast<uint32_t>(parentIndex(i));
        if (i == kThreadMessages - 1) m.header.parentId = kMissingParent;  // answers one not in the file
        // The remainder keeps the day between 1 and 28: message 27 falls on the 28th and message
        // 28 on the 1st again. The index serves as the minute, which holds while there are at most
        // 60 messages.
        m.header.created = w::cimDate(1995, 3, 1 + static_cast<int>(i % 28), 10, static_cast<int>(i), 0);
        m.header.authorName = i % 3 == 1 ? "Ingrid S\xF8rensen" : "Author " + std::to_string(i);
        // For message 5 this gives 70005,5, the address forumCopy() repeats.
        m.header.authorAddress = i % 3 == 1 ? "75012,3344" : "7000" + std::to_string(i % 10) + "," + std::to_string(i);
        m.header.recipientName = "All";
        m.text = "Message " + std::to_string(i) + " on the caf\xE9 layout.\r\n";
        if (i % 4 == 0)
            m.text += "A long paragraph whose soft line breaks the library joins,\r\nso that it comes out as one line "
                      "much longer\r\nthan a mail line may be without an encoding.\r\n";
        // After an empty line, a line starting with "From " looks like the separator of the next
        // message in an mbox, so it must neither split the message nor come back changed.
        if (i == 7) m.text += "\r\nFrom the start of a line.\r\n";
        f.messages.push_back(m);
    }
    // A second copy of a leaf, as threads downloaded twice hold them.
    f.messages.push_back(f.messages[kThreadMessages - 2]);
    // The list is passed with the copy already in it. The file then holds 31 records, while
    // reading it is expected to give 30 messages.
    w::linkThread(f.messages);
    return f;
}

// Message 5 of bigThread() saved on its own: the same ID 5006, parent 5004, author and date. Keep
// them in step, as the tests expect one Message-ID for both.
w::ForumMessageFile forumCopy() {
    w::ForumMessageFile f = forumMessage("Points and signals", w::cimDate(1995, 3, 6, 10, 5), "Author 5", "70005,5");
    f.forumMessage.messageId = kFirstThreadId + 5;
    f.forumMessage.parentId = kFirstThreadId + static_cast<uint32_t>(parentIndex(5));
    return f;
}

// Line breaks in the subject, the name and the address, each followed by what would pass for a
// header or separator line, and a > that would close the address early.
w::ForumMessageFile hostileMessage() {
    w::ForumMessageFile f =
        forumMessage("Help\r\nBcc: victim@example.com", w::cimDate(1996, 5, 6, 7, 8, 9), "Eve\nFrom evil@example.com",
                     "INTERNET:eve@example.org>\r\nX-Evil: yes");
    // The subject is stored in two headers of the file; both get the same text.
    f.common.subject = f.commonMessage.subject;
    f.forumMessage.messageId = 7001;
    // The length is given because the text holds a NUL, at which a plain string literal would end.
    // It counts 16, 14 and 18 bytes for the three lines.
    f.text = std::string("From the start\r\n>From quoted\r\nA NUL \0 and more\r\n", 48);
    return f;
}

// Starts from a real date and spoils only the month, so the other stored fields can still be
// recognised in X-Kavrin-Stored-Date.
w::ForumMessageFile undatedMessage() {
    w::ForumMessageFile f = forumMessage("No date", w::cimDate(1995, 3, 5, 14, 3, 9), "Bill Armitage", "70551,34");
    // The date is stored twice, and both copies must be wrong, or a reader could fall back on the
    // good one.
    f.commonMessage.created.month = 13;
    f.common.created.month = 13;
    f.forumMessage.messageId = 7002;
    return f;
}

// An e-mail with one address of each sort, a blind copy that must not show because the mail was
// received, and three files sent with it, of which only the GIF can be found.
w::EMailFile receivedMail() {
    w::EMailFile f = email("Saturday caf\xE9", w::cimDate(2000, 1, 1, 0, 12, 5), "Tom Whitaker", "72345,1010",
                           "Harold Pemberton", "76543,2101");
    f.message.primary.push_back(w::recipient("Ann", "INTERNET:ann@example.org"));
    // Another service with no Internet form: the address moves into the display name, and the
    // mailbox is made from the name under compuserve.invalid.
    f.email.copies = {w::recipient("Cy", "MCIMAIL:123-4567")};
    f.email.blinds = {w::recipient("Di", "1,4")};
    f.email.emailType = w::kEMailReceivedCabinet;
    f.email.messageId = "<abc.1@example.org>";
    // Only the first item is a text, so f.texts has one entry. The binary item's path climbs out
    // of its directory; the export looks for its last part, passwd, among the attachments and not
    // for the path.
    f.email.contents = {w::textItem("Saturday"), w::fileItem(w::kItemGif, "TRAIN.GIF", "C:\\PIC\\TRAIN.GIF"),
                        w::fileItem(w::kItemJpeg, "MISSING.JPG", "C:\\PIC\\MISSING.JPG"),
                        w::fileItem(w::kItemBinary, "PASSWD", "..\\..\\..\\etc\\passwd")};
    f.texts = {"Caf\xE9 at ten,\r\nkeeps its line ends.\r\n"};
    return f;
}

// Mail without a sender, the owner's own, so its blind copy is kept. It answers the ID of
// receivedMail().
w::EMailFile sentMail() {
    w::EMailFile f = email("Re: Saturday", w::cimDate(2000, 1, 2, 9), "", "", "Bob", "2,2");
    f.email.blinds = {w::recipient("Di", "1,4")};
    f.email.emailType = w::kEMailUnsentCabinet;
    f.email.inReplyTo = "<abc.1@example.org>";
    return f;
}

struct MailCabinet {
    w::CabinetPaths paths;
    fs::path thread, copy, hostile, undated, received, sent, article, story, attachments;
};

// Writes the cabinet and a separate directory of attachments, and returns the path of each file.
// Counts, names and output order in the tests below depend on this layout: four files in Railway
// Club, four in Café Mail, one in the In Basket and none in the Out Basket.
MailCabinet writeMailCabinet(const fs::path &root) {
    w::Cabinet cabinet;
    // The folder is RAILWAY.FLD on disk, but its mbox is named after the title, Railway Club.
    w::Folder railway{{"RAILWAY", "FLD", "Railway Club", {}}, {}, true};
    railway.files.push_back({"00001001.THD", w::encode(bigThread())});
    railway.files.push_back({"00001002.MSG", w::encode(forumCopy())});
    railway.files.push_back({"00001003.MSG", w::encode(hostileMessage())});
    railway.files.push_back({"00001004.MSG", w::encode(undatedMessage())});
    w::Folder mail{{"MAIL", "FLD", "Caf\xE9 Mail", {}}, {}, true};
    mail.files.push_back({"00002001.PLX", w::encode(receivedMail())});
    mail.files.push_back({"00002002.PLX", w::encode(sentMail())});
    mail.files.push_back({"00002003.ART", w::encode(article("Timetable", "RAILNEWS", w::cimDate(1997, 6, 1)))});
    // The title set on the next line, not the "Record year" given here, is the subject the mail is
    // looked up by.
    w::NewsStoryFile news = story("Record year", "TNW");
    news.story.title = "Heritage railways report a record year";
    news.story.created = w::cimDate(2001, 2, 27, 11);
    mail.files.push_back({"00002004.NWS", w::encode(news)});
    cabinet.folders = {railway, mail};
    cabinet.inBasket.push_back({"00006001.PLX", w::encode(email("Rota", w::cimDate(2001, 9, 20, 18), "Margaret Ellison",
                                                                "71234,567", "Harold Pemberton", "76543,2101"))});
    MailCabinet c;
    c.paths = w::writeCabinet(root, cabinet);
    // The paths come in the order of cabinet.folders, so railway must stay before mail.
    const fs::path r = c.paths.folders[0], m = c.paths.folders[1];
    c.thread = r / "00001001.THD", c.copy = r / "00001002.MSG", c.hostile = r / "00001003.MSG";
    c.undated = r / "00001004.MSG", c.received = m / "00002001.PLX", c.sent = m / "00002002.PLX";
    c.article = m / "00002003.ART", c.story = m / "00002004.NWS";
    // Set after the files are written, since writing would renew the time. Only the undated
    // message needs it: its mail takes its date from here.
    const timespec stamps[2] = {{kStamp, 0}, {kStamp, 0}};
    ::utimensat(AT_FDCWD, c.undated.c_str(), stamps, 0);
    c.attachments = root / "FILES";
    // The length keeps the NUL bytes. The name is in lower case while the message says TRAIN.GIF,
    // so the file is found only if case is ignored.
    w::writeBytes(c.attachments / "train.gif", std::string("GIF89a\x01\x00\x01\x00\x00\xFF\0", 13));
    return c;
}

// The texts as the mail export reads them: UTF-8, unwrapped, tabs every 8.
ReadOptions mailReading() {
    ReadOptions o;
    o.charset = Charset::Utf8;
    // Soft line breaks are joined, as in the export; otherwise the expected bodies would have line
    // ends that the mail does not.
    o.lineWrap = false;
    return o;
}

// Gives the expected side of the comparisons, read through the library instead of the program.
// EXPECT is used because ASSERT cannot return from a function with a result; callers notice a
// failed read by the size or by at(0).
std::vector<CimMessage> messagesOf(const fs::path &file, const ReadOptions &options = mailReading()) {
    Library lib;
    EXPECT_EQ(lib.init(), KAVRIN_OK);
    return lib.read(file.string(), options).messages;
}

// A text as a mail body holds it: its last line ended.
std::string asBody(std::string text) {
    // An empty text stays empty and gets no line end.
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    return text;
}

// The parsed messages by Message-ID.
std::map<std::string, json> byId(const json &messages) {
    std::map<std::string, json> out;
    // Of two messages with one ID the later stays, so the map is one smaller than the list when
    // the thread's copy is in it.
    for (const json &m : messages) out[m.at("message_id")] = m;
    return out;
}

// Returns a reference into messages, so the argument must outlive the result. The first match
// wins.
const json &bySubject(const json &messages, const std::string &subject) {
    for (const json &m : messages)
        if (m.at("subject") == subject) return m;
    // Something to refer to when nothing matches. It is null, so the caller's next at() throws and
    // ends the test after the failure is recorded.
    static const json none;
    ADD_FAILURE() << "no message with the subject " << subject;
    return none;
}

// Spelled out instead of calling the library's own function, so a change in the form of the IDs
// shows up here.
std::string threadId(uint32_t id) { return "<" + std::to_string(id) + ".Model_20Railroading@forum.compuserve.invalid>"; }

// Each test gets a fresh scratch directory with the whole cabinet in it, so a test may add files,
// as the OEM one does.
class MailExport : public ::testing::Test {
protected:
    void SetUp() override { cabinet = writeMailCabinet(dir.path() / "cim"); }
    std::string cab() const { return cabinet.paths.cabinetDirectory.string(); }
    Scratch dir;
    MailCabinet cabinet;
};

TEST_F(MailExport, EveryMessageReadsBackWithItsFieldsBodyAndFiles) {
    const Outcome run = kavrin({"export", cab(), dir / "out", "--mail", "mbox", "--attachments",
                                cabinet.attachments.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string mailDir = cabinet.paths.folders[1].string();
    // The whole of stderr, in the order of the message's contents. Files that are not found are
    // reported, but the run still ends with 0.
    EXPECT_EQ(run.err, "kavrin: " + mailDir + "/00002001.PLX: the file \"MISSING.JPG\" it sent is not in " +
                           cabinet.attachments.string() + "; not attached\n" + "kavrin: " + mailDir +
                           "/00002001.PLX: the file \"passwd\" it sent is not in " + cabinet.attachments.string() +
                           "; not attached\n");
    const fs::path out = dir.path() / "out";
    const json railway = mailtest::parseMbox({(out / "Railway Club.mbox").string()});
    const json mail = mailtest::parseMbox({(out / "Caf\xC3\xA9 Mail.mbox").string()});
    const json inBasket = mailtest::parseMbox({(out / "In Basket.mbox").string()});
    EXPECT_FALSE(fs::exists(out / "Out Basket.mbox"));  // an empty basket has no mbox
    // The thread's 30, then the copy, the hostile and the undated message, in the order of the
    // file names; the indexes below rely on it.
    ASSERT_EQ(railway.size(), kThreadMessages + 3);
    ASSERT_EQ(mail.size(), 4u);
    ASSERT_EQ(inBasket.size(), 1u);
    // The defects are what Python's parser objects to; an empty list means each header and body
    // was well formed to it.
    for (const json *box : {&railway, &mail, &inBasket})
        for (const json &m : *box) EXPECT_EQ(m.at("defects"), json::array()) << m.at("message_id");

    // The thread's messages: mailboxes, dates, bodies as the library reads them.
    const std::vector<CimMessage> thread = messagesOf(cabinet.thread);
    // Stops here on a wrong count, as the loop indexes both lists; 30 also shows that the doubled
    // leaf was read once.
    ASSERT_EQ(thread.size(), kThreadMessages);
    for (size_t i = 0; i < kThreadMessages; ++i) {
        const json &m = railway[i];
        SCOPED_TRACE("thread message " + std::to_string(i));
        EXPECT_EQ(m.at("message_id"), threadId(thread[i].messageId));
        EXPECT_EQ(m.at("from").at(0).at(0), thread[i].senderName);
        // A recipient without an address gets one made from the name, under a domain that cannot
        // receive mail.
        EXPECT_EQ(m.at("to"), json::parse(R"J([["All", "All@compuserve.invalid"]])J"));
        EXPECT_EQ(m.at("subject"), "Points and signals");
        EXPECT_FALSE(m.at("date_zone_known"));  // -0000: local time of an unknown zone
        const StoredDate &d = thread[i].created;
        // The parser gives dates in ISO form; 19 characters and the closing NUL fit.
        char date[32];
        std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", d.fullYear(), d.month, d.day, d.hour, d.minute,
                      d.second);
        EXPECT_EQ(m.at("date"), date);
        EXPECT_EQ(m.at("body"), asBody(thread[i].text));
        EXPECT_EQ(fieldOf(m, "X-Kavrin-Forum"), "Model Railroading");
        EXPECT_EQ(fieldOf(m, "X-Kavrin-Section"), "Layout Design");
        EXPECT_EQ(fieldOf(m, "X-Kavrin-Kind"), "forum-thread");
        EXPECT_EQ(fieldOf(m, "X-Kavrin-Source"), "CABINET/RAILWAY.FLD/00001001.THD");
        // The mbox separator names the sender's address.
        const std::string address = m.at("from").at(0).at(1);
        // The space is compared too, so a longer address that only starts the same does not pass.
        EXPECT_EQ(m.at("separator").get<std::string>().substr(0, address.size() + 1), address + " ");
    }
    EXPECT_EQ(railway[1].at("from"), json::parse("[[\"Ingrid S\xC3\xB8rensen\", \"75012.3344@compuserve.com\"]]"));
    // Message 0 has the long paragraph. Each joined line break has become a space, the last one
    // too, which leaves the space before the line end.
    EXPECT_EQ(railway[0].at("body"), "Message 0 on the caf\xC3\xA9 layout. A long paragraph whose soft line breaks the "
                                     "library joins, so that it comes out as one line much longer than a mail line "
                                     "may be without an encoding. \n");
    EXPECT_EQ(railway[0].at("transfer_encoding"), "8bit");  // readable and searchable in the mbox itself
    // No quoting mark is left in front of the line.
    EXPECT_NE(railway[7].at("body").get<std::string>().find("\nFrom the start of a line."), std::string::npos);

    // The message file holds a copy of a thread message: the same ID, so a
    // client keeps one.
    const json &copy = railway[kThreadMessages];
    EXPECT_EQ(copy.at("message_id"), threadId(kFirstThreadId + 5));
    // parentIndex(5) is 3, so the parent is 5004.
    EXPECT_EQ(copy.at("in_reply_to"), threadId(kFirstThreadId + static_cast<uint32_t>(parentIndex(5))));

    // Hostile texts stay inside their fields and their body.
    const json &hostile = railway[kThreadMessages + 1];
    // The exact list, in order: a Bcc or X-Evil field that broke out of a value would appear in
    // it.
    EXPECT_EQ(fieldNames(hostile),
              (std::vector<std::string>{"From", "To", "Subject", "Date", "Message-ID", "X-Kavrin-Forum", "X-Kavrin-Section",
                                        "X-Kavrin-Kind", "X-Kavrin-Source", "MIME-Version", "Content-Type",
                                        "Content-Transfer-Encoding"}));
    // CR and LF each become a space, hence two spaces here and one in the sender's name, which had
    // a bare LF.
    EXPECT_EQ(hostile.at("subject"), "Help  Bcc: victim@example.com");
    // The stored address is no usable one, so it goes into the display name in brackets, and the
    // mailbox is built from the name with dots for the space and the @.
    EXPECT_EQ(hostile.at("from"), json::parse(R"J([["Eve From evil@example.com (INTERNET:eve@example.org>  X-Evil: yes)",
                                                   "Eve.From.evil.example.com@compuserve.invalid"]])J"));
    const std::string hostileText = messagesOf(cabinet.hostile).at(0).text;
    // Makes sure the text really begins with a "From " line, or the comparison of the bodies would
    // not cover that case.
    EXPECT_EQ(hostileText.rfind("From the start", 0), 0u);
    EXPECT_EQ(hostile.at("body"), asBody(hostileText));

    // A date that is no real one: the file's time, the stored fields beside it.
    const json &undated = railway[kThreadMessages + 2];
    // The zone is given as UTC here, unlike the stored dates, which come back without one.
    EXPECT_EQ(undated.at("date"), "2020-01-02T03:04:05+00:00");
    EXPECT_EQ(fieldOf(undated, "X-Kavrin-Stored-Date"), "1995-13-05 14:03:09");

    // E-mail: CompuServe IDs, an Internet address, another service; no Bcc
    // of mail received, the owner's own Bcc; a GIF found and attached.
    const json &received = bySubject(mail, "Saturday caf\xC3\xA9");
    EXPECT_EQ(received.at("message_id"), "<abc.1@example.org>");
    EXPECT_EQ(received.at("from"), json::parse(R"J([["Tom Whitaker", "72345.1010@compuserve.com"]])J"));
    EXPECT_EQ(received.at("to"), json::parse(R"J([["Harold Pemberton", "76543.2101@compuserve.com"], ["Ann", "ann@example.org"]])J"));
    EXPECT_EQ(received.at("cc"), json::parse(R"J([["Cy (MCIMAIL:123-4567)", "Cy@compuserve.invalid"]])J"));
    // Null means the message has no Bcc field, although the file stores Di as a blind copy.
    EXPECT_EQ(received.at("bcc"), nullptr);
    EXPECT_EQ(received.at("date"), "2000-01-01T00:12:05");
    // Each file sent leaves a line with its stored path in the body, whether or not it could be
    // attached.
    EXPECT_EQ(received.at("body"), "Caf\xC3\xA9 at ten,\nkeeps its line ends.\n\nGIF file to send: C:\\PIC\\TRAIN.GIF\n"
                                   "JPEG file to send: C:\\PIC\\MISSING.JPG\nBinary file to send: ..\\..\\..\\etc\\passwd\n");
    ASSERT_EQ(received.at("attachments").size(), 1u);
    EXPECT_EQ(received.at("attachments")[0].at("filename"), "TRAIN.GIF");
    EXPECT_EQ(received.at("attachments")[0].at("content_type"), "image/gif");
    // The 13 bytes of train.gif, NULs included; the name and type come from the message.
    EXPECT_EQ(received.at("attachments")[0].at("data_hex"), "4749463839610100010000ff00");
    const json &sent = bySubject(mail, "Re: Saturday");
    EXPECT_EQ(sent.at("from"), json::parse(R"J([["(unknown)", "unknown@compuserve.invalid"]])J"));
    EXPECT_EQ(sent.at("bcc"), json::parse(R"J([["Di", "1.4@compuserve.com"]])J"));
    EXPECT_EQ(sent.at("in_reply_to"), "<abc.1@example.org>");
    // The parent alone, the same ID as in In-Reply-To.
    EXPECT_EQ(sent.at("references"), json::parse(R"J(["<abc.1@example.org>"])J"));
    EXPECT_EQ(bySubject(mail, "Timetable").at("from"), json::parse(R"J([["RAILNEWS", "RAILNEWS@compuserve.invalid"]])J"));
    const json &story = bySubject(mail, "Heritage railways report a record year");
    EXPECT_EQ(story.at("from"), json::parse(R"J([["TNW", "TNW@compuserve.invalid"]])J"));
    EXPECT_EQ(story.at("date"), "2001-02-27T11:00:00");
    EXPECT_EQ(fieldOf(story, "X-Kavrin-Kind"), "news-story");

    // The index names each entry's mail.
    std::istringstream lines(readBytes(out / "index.jsonl"));
    std::map<std::string, json> rows;
    for (std::string line; std::getline(lines, line);) {
        const json row = json::parse(line);
        // Rows are looked up by path, so their order in the index does not matter here.
        rows[row.at("cabinet_path")] = row;
    }
    EXPECT_EQ(rows.at("CABINET/RAILWAY.FLD/00001001.THD").at("mail"), json::parse(R"J(["Railway Club.mbox"])J"));
    EXPECT_EQ(rows.at("BASKET.IN/00006001.PLX").at("mail"), json::parse(R"J(["In Basket.mbox"])J"));
    // The 36 characters end with the comma after type, so the check pins the first six columns and
    // leaves later ones open.
    EXPECT_EQ(readBytes(out / "index.csv").substr(0, 36), "folder,source,output,html,mail,type,");
}

// Rebuilds the tree in two ways, from the mail headers alone and from the library's thread map,
// and compares the parent of each message.
TEST_F(MailExport, TheInReplyToChainsOfAThreadRebuildItsReplyTree) {
    ASSERT_EQ(kavrin({"export", cab(), dir / "out", "--mail", "eml"}).status, 0);
    std::vector<std::string> files;
    for (size_t n = 1; n <= kThreadMessages; ++n) {
        char name[32];
        // The number in the name is the place in the thread, counted from 1 and padded to three
        // digits.
        std::snprintf(name, sizeof name, "00001001-%03zu.eml", n);
        files.push_back((dir.path() / "out" / "Railway Club" / name).string());
    }
    // The doubled leaf gets no mail file of its own.
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "Railway Club" / "00001001-031.eml"));
    const json messages = mailtest::parseEml(files);
    ASSERT_EQ(messages.size(), kThreadMessages);

    // The parent of every message as a mail client sees it: the message its
    // In-Reply-To names, when that is one of the thread's.
    const std::map<std::string, json> ids = byId(messages);
    std::map<std::string, std::string> mailParent;
    for (const json &m : messages) {
        EXPECT_EQ(m.at("defects"), json::array());
        const std::string parent = m.at("in_reply_to");
        // A parent outside the thread counts as none, as for message 5030, which answers 9999.
        mailParent[m.at("message_id")] = ids.contains(parent) ? parent : "";
        // References end with the parent and hold the chain above it.
        if (!parent.empty()) {
            EXPECT_EQ(m.at("references").back(), parent);
        }
    }
    // The header still names the missing message, so a client can join them if it has it from
    // elsewhere.
    EXPECT_EQ(ids.at(threadId(kFirstThreadId + kThreadMessages - 1)).at("in_reply_to"), threadId(kMissingParent));

    Library lib;
    ASSERT_EQ(lib.init(), KAVRIN_OK);
    const ThreadMap map = lib.threadMap(cabinet.thread.string());
    ASSERT_EQ(map.code, KAVRIN_QUERY_OK);
    ASSERT_EQ(map.nodes.size(), kThreadMessages);
    std::map<std::string, std::string> mapParent;
    for (size_t i = 0; i < map.nodes.size(); ++i) {
        const std::string id = threadId(map.nodes[i].messageId);
        // A parent ID of 0 in the map means no parent. The map has to give it for the missing one
        // as well, or the two trees would differ at 5030.
        mapParent[id] = map.nodes[i].parentId == 0 ? "" : threadId(map.nodes[i].parentId);
    }
    EXPECT_EQ(mailParent, mapParent);
    // And the tree really branches: some message has several replies.
    std::map<std::string, int> replies;
    for (const auto &[id, parent] : mailParent) ++replies[parent];
    // The empty parent counts two, the root and message 5030, so more than 2 can only come from a
    // real message: 5004 has 25 replies, messages 4 to 28.
    EXPECT_GT(std::max_element(replies.begin(), replies.end(), [](auto &a, auto &b) { return a.second < b.second; })->second, 2);
}

TEST_F(MailExport, EmlFilesHoldWhatTheMboxHoldsAndTheIndexNamesThem) {
    ASSERT_EQ(kavrin({"export", cab(), dir / "mbox", "--mail", "mbox", "--jobs", "3"}).status, 0);
    ASSERT_EQ(kavrin({"export", cab(), dir / "eml", "--mail", "eml", "--jobs", "3"}).status, 0);
    std::vector<std::string> emls;
    std::vector<std::string> named;
    std::istringstream lines(readBytes(dir.path() / "eml" / "index.jsonl"));
    for (std::string line; std::getline(lines, line);) {
        const json row = json::parse(line);
        // A row lists one .eml for a file with a single message and 30 for the thread.
        for (const json &file : row.at("mail")) {
            named.push_back(file);
            emls.push_back((dir.path() / "eml" / file.get<std::string>()).string());
        }
    }
    EXPECT_EQ(named.front(), "In Basket/00006001.eml");
    EXPECT_NE(std::find(named.begin(), named.end(), "Railway Club/00001001-030.eml"), named.end());
    std::vector<std::string> boxes;
    // readTree() also gives the text files and the index, so the mboxes are picked by their
    // ending.
    for (const auto &[name, bytes] : readTree(dir.path() / "mbox"))
        if (name.size() > 5 && name.substr(name.size() - 5) == ".mbox") boxes.push_back((dir.path() / "mbox" / name).string());
    const json fromEml = mailtest::parseEml(emls), fromMbox = mailtest::parseMbox(boxes);
    ASSERT_EQ(fromEml.size(), fromMbox.size());
    const std::map<std::string, json> a = byId(fromEml), b = byId(fromMbox);
    // Must hold before the loop: it shows that the copy is the only ID occurring twice. In both
    // maps the later one stays.
    ASSERT_EQ(a.size(), fromEml.size() - 1);  // the thread's copy in a message file shares its ID
    for (const auto &[id, m] : a) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(b.contains(id));
        for (const char *key : {"fields", "body", "attachments", "from", "to", "date"}) EXPECT_EQ(m.at(key), b.at(id).at(key));
    }
    // A .eml file is mail as on the wire: CR LF line ends.
    const std::string eml = readBytes(dir.path() / "eml" / "In Basket" / "00006001.eml");
    // The first LF must be the second byte of the first CR LF, so no bare LF comes before it.
    EXPECT_EQ(eml.find('\n'), eml.find("\r\n") + 1);
}

// Three forms are exported with one job and with eight, and the trees must agree in names and
// bytes. The later checks reuse the directories one-mbox and one-mbox-html, so the loop has to
// come first.
TEST_F(MailExport, AnyNumberOfJobsGivesTheSameBytes) {
    for (const std::string form : {"mbox", "eml", "mbox --html"}) {
        // The word before the space is the value of --mail; what follows only tells whether --html
        // is added.
        std::vector<std::string> more = {"--mail", form.substr(0, form.find(' '))};
        if (form.find("--html") != std::string::npos) more.push_back("--html");
        // Gives mbox, eml and mbox-html, without a space in the path.
        const std::string name = more.size() == 2 ? more[1] : more[1] + "-html";
        const std::string one = dir / ("one-" + name), many = dir / ("many-" + name);
        for (const auto &[to, jobs] : {std::pair{one, "1"}, std::pair{many, "8"}}) {
            std::vector<std::string> args = {"export", cab(), to, "--jobs", jobs};
            args.insert(args.end(), more.begin(), more.end());
            ASSERT_EQ(kavrin(args).status, 0) << form;
        }
        EXPECT_EQ(readTree(one), readTree(many)) << form;
    }
    // Both further files of a message in one index row, each in the tree.
    const fs::path both = dir.path() / "one-mbox-html";
    for (const json &row : indexRows(both)) {
        if (row.at("cabinet_path") != "CABINET/RAILWAY.FLD/00001001.THD") continue;
        EXPECT_EQ(row.at("html"), "Railway Club/00001001.html");
        EXPECT_EQ(row.at("mail"), json::parse(R"J(["Railway Club.mbox"])J"));
    }
    EXPECT_TRUE(fs::is_regular_file(both / "Railway Club/00001001.html"));
    EXPECT_TRUE(fs::is_regular_file(both / "Railway Club.mbox"));
    EXPECT_TRUE(fs::is_regular_file(both / "index.html"));
    // --single: one text file and one mbox per folder.
    ASSERT_EQ(kavrin({"export", cab(), dir / "single", "--single", "--mail", "mbox"}).status, 0);
    // --single joins the text files of a folder, but its mbox must stay the same.
    EXPECT_EQ(readTree(dir.path() / "single").at("Railway Club.mbox"), readTree(dir.path() / "one-mbox").at("Railway Club.mbox"));
}

TEST_F(MailExport, OemTextComesThroughAsTheCharactersDosShowed) {
    // The bytes are Windows-1252: 0xE3 is ã and 0xA7 the section sign.
    w::ForumMessageFile f = forumMessage("S\xE3o Paulo \xA7 4", w::cimDate(1996, 1, 2), "Jo\xE3o", "1,1");
    f.text = "Caf\xE9 \xE3 \xA7 \xB6 \xBD\r\n";
    w::write(cabinet.paths.folders[0] / "00001009.MSG", f);
    ASSERT_EQ(kavrin({"export", cab(), dir / "oem", "--mail", "mbox", "--charset", "oem"}).status, 0);
    const json railway = mailtest::parseMbox({(dir.path() / "oem" / "Railway Club.mbox").string()});
    const json &m = bySubject(railway, "S\xE2\x95\xA2o Paulo \xC2\xA7 4");  // ã is ╢ in the OEM text
    ReadOptions oem = mailReading();
    oem.charset = Charset::Oem;
    const std::string dosText = messagesOf(cabinet.paths.folders[0] / "00001009.MSG", oem).at(0).text;
    // Each stored byte becomes the one the OEM file holds. ã goes from 0xE3 to 0xB6, and the
    // pilcrow from 0xB6 to 0xE3. The space at the end is the joined line break.
    EXPECT_EQ(dosText, "Caf\x82 \xB6 \x15 \xE3 \xAB ");  // é, ã, the section sign, the pilcrow, ½
    // The same bytes as DOS showed them: 0xB6 is ╢, 0xE3 is π, 0x15 the section sign, and é and ½
    // are themselves.
    EXPECT_EQ(m.at("body"), "Caf\xC3\xA9 \xE2\x95\xA2 \xC2\xA7 \xCF\x80 \xC2\xBD \n");
    // Python's code page 437 gives the same characters for those bytes (it
    // leaves 0x15 a control, where DOS shows the section sign).
    Scratch py;
    w::writeBytes(py / "dos.txt", dosText);
    // The replacement sets the section sign where Python leaves the control character, and the
    // added line end matches the one a mail body gets.
    const std::string check = "import sys; t = open(sys.argv[1], 'rb').read().decode('cp437').replace('\\x15', '\\u00a7');"
                              " print(t + '\\n' == sys.argv[2])";
    w::writeBytes(py / "check.py", check);
    // The body is passed in single quotes, which works because it holds none; a text with an
    // apostrophe would need escaping.
    const std::string command = "python3 " + py / "check.py" + " " + py / "dos.txt" + " '" + m.at("body").get<std::string>() + "'";
    std::FILE *pipe = ::popen(command.c_str(), "r");
    char answer[16] = {};
    // Checked before the read, since fgets() on a null pipe would crash the test program.
    ASSERT_NE(pipe, nullptr);
    ASSERT_NE(std::fgets(answer, sizeof answer, pipe), nullptr);
    ::pclose(pipe);
    EXPECT_STREQ(answer, "True\n");
}

// ---- The run's rules for mail ---------------------------------------------------------


TEST(MailRun, AFullDiskWhileJoiningAnMboxStopsTheRunAndResumeRedoesTheFolder) {
    Scratch dir;
    const std::string cab = writeLargeCabinet(dir.path() / "cim", 300).cabinetDirectory.string();
    // Each text file fits the limit; the folder's mbox does not.
    RunAs limited;
    // A limit on the size of one file takes the place of a full disk: the write fails in the same
    // way, with "File too large" as the reason.
    limited.fileSizeLimit = 64 * 1024;
    const Outcome run = kavrin({"export", cab, dir / "out", "--mail", "mbox", "--jobs", "3"}, limited);
    EXPECT_EQ(run.status, 1) << run.err;
    const fs::path out = dir.path() / "out";
    EXPECT_NE(run.err.find("cannot write " + (out / "Big.mbox").string() + ": File too large"), std::string::npos) << run.err;
    // The count is 0 although text files were already written: none is counted as done while the
    // mbox of its folder is missing, and the index has no rows either.
    EXPECT_NE(run.err.find("the export stopped at a write failure after 0 of 320 output files"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out / "Big.mbox"));
    EXPECT_TRUE(indexRows(out).empty());
    expectIndexMatchesTree(out);

    // Without the limit, and without --mail or --jobs: a resumed run takes its options from the
    // interrupted one.
    EXPECT_EQ(kavrin({"export", "--resume", cab, out.string()}).status, 0);
    ASSERT_EQ(kavrin({"export", cab, dir / "whole", "--mail", "mbox"}).status, 0);
    // Byte for byte the tree of a run that was never interrupted, index included.
    EXPECT_EQ(readTree(out), readTree(dir.path() / "whole"));
}

TEST(MailRun, AnEmlThatCannotBeWrittenFailsItsFileLikeATextFile) {
    Scratch dir;
    w::Cabinet cabinet;
    w::Folder folder{{"NOTES", "FLD", "Notes", {}}, {}, true};
    folder.files.push_back({"00000001.MSG", w::encode(forumMessage("Short", w::cimDate(1995, 1, 1), "Ann", "1,1"))});
    w::ForumMessageFile big = forumMessage("Long", w::cimDate(1995, 1, 2), "Ann", "1,1");
    big.text.clear();
    // 40 lines of 204 bytes make 8160 bytes of text, below the limit of 16384. As mail the same é
    // alone take 40 times 200 times 6, which is 48000 bytes, so only the .eml fails.
    for (int i = 0; i < 40; ++i) big.text += std::string(200, '\xE9') + "\r\n\r\n";  // é: 1 byte as text, 6 as mail
    folder.files.push_back({"00000002.MSG", w::encode(big)});
    cabinet.folders = {folder};
    const std::string cab = w::writeCabinet(dir.path() / "cim", cabinet).cabinetDirectory.string();
    RunAs limited;
    limited.fileSizeLimit = 16 * 1024;
    // One job, so that the short message is done before the long one fails.
    const Outcome run = kavrin({"export", cab, dir / "out", "--mail", "eml", "--jobs", "1"}, limited);
    EXPECT_EQ(run.status, 1);
    const fs::path out = dir.path() / "out";
    EXPECT_NE(run.err.find("kavrin: cannot write " + (out / "Notes" / "00000002.eml").string() + ": File too large\n"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::exists(out / "Notes" / "00000001.eml"));
    EXPECT_FALSE(fs::exists(out / "Notes" / "00000002.eml"));
    EXPECT_FALSE(fs::exists(out / "Notes" / "00000002.txt"));  // nothing of a failed job stays
    const std::vector<json> rows = indexRows(out);
    // Only the finished file has a row; the resumed run adds the second.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("mail"), json::parse(R"J(["Notes/00000001.eml"])J"));
    expectIndexMatchesTree(out);
    EXPECT_EQ(kavrin({"export", "--resume", cab, out.string()}).status, 0);
    EXPECT_EQ(indexRows(out).size(), 2u);
    expectIndexMatchesTree(out);
}

// A job of a whole folder makes a file per message: it holds one of them open
// at a time, and a mail file that gets nothing is not made.
TEST(MailRun, AJobOfManyMessagesHoldsOneFileOpenAndAnEmptyMboxIsNotMade) {
    Scratch dir;
    const std::string cab = writeLargeCabinet(dir.path() / "cim", 300).cabinetDirectory.string();
    RunAs limited;
    // Far fewer than the 300 mail files the Big folder makes in one job with --single, so a run
    // that kept them open would fail.
    limited.openFileLimit = 40;
    const fs::path out = dir.path() / "out";
    const Outcome run = kavrin({"export", cab, out.string(), "--single", "--html", "--mail", "eml", "--jobs", "1"}, limited);
    EXPECT_EQ(run.status, 0) << run.err;
    size_t emls = 0;
    // A file may have several .eml files, so the names in the rows are summed and not the rows
    // counted.
    for (const json &row : indexRows(out))
        if (row.at("folder") == "Big") emls += row.at("mail").size();
    EXPECT_EQ(emls, 300u);
    expectIndexMatchesTree(out);

    w::writeBytes(dir.path() / "NOTES.TXT", "no CIM file\r\n");
    const Outcome none = kavrin({"convert", dir / "NOTES.TXT", "--mail", "mbox", "-o", dir / "none.mbox"});
    EXPECT_EQ(none.status, 1) << none.err;
    // Not even an empty file is left, as no message was found to write.
    EXPECT_FALSE(fs::exists(dir.path() / "none.mbox"));
}

TEST(MailRun, AttachmentsThatCannotBeReadAreNamedWithTheSystemsReason) {
    // Root reads files whatever their permission bits say, so the program has to run as another
    // user, and only root can switch to one.
    if (!haveNobody()) GTEST_SKIP() << "needs root and the user nobody to test permissions";
    Scratch dir;
    MailCabinet cabinet = writeMailCabinet(dir.path() / "cim");
    ::chmod((cabinet.attachments / "train.gif").c_str(), 0);
    // After the whole tree is written, so that nobody can read the cabinet and write the result;
    // the GIF keeps its mode of 0.
    giveToNobody(dir.path());
    RunAs nobody;
    nobody.nobody = true;
    const Outcome run = kavrin({"convert", cabinet.received.string(), "--mail", "mbox", "-o", dir / "one.mbox",
                                "--attachments", cabinet.attachments.string()},
                               nobody);
    // An attachment that cannot be read is handled like a missing one: the mail is written without
    // it and the status stays 0, but the message gives the system's reason.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(cabinet.received.string() + ": the file \"TRAIN.GIF\" it sent cannot be read in " +
                           cabinet.attachments.string() + "; not attached: Permission denied\n"),
              std::string::npos)
        << run.err;
    const json read = mailtest::parseMbox({dir / "one.mbox"});
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].at("attachments"), json::array());

    // A directory of attachments that cannot be read stops the run before it writes.
    const Outcome missing = kavrin({"export", cabinet.paths.cabinetDirectory.string(), dir / "out", "--mail", "eml",
                                    "--attachments", dir / "nowhere"});
    // A different status from the 1 of a failed write. The output directory must not exist
    // afterwards, so the check comes before anything is made.
    EXPECT_EQ(missing.status, 3);
    EXPECT_EQ(missing.err, "kavrin: cannot read the directory of attachments " + dir / "nowhere" +
                               ": No such file or directory\n");
    EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

TEST(MailConvert, OneMboxOrOneEmlPerMessageInsteadOfText) {
    Scratch dir;
    const MailCabinet cabinet = writeMailCabinet(dir.path() / "cim");
    const std::string railway = (cabinet.paths.folders[0] / "*.*").string();
    const Outcome toStdout = kavrin({"convert", railway, "--mail", "mbox", "-o", "-", "--jobs", "2"});
    EXPECT_EQ(toStdout.status, 0) << toStdout.err;
    // The parser reads files, so the output is saved first; that it parses also shows that nothing
    // but mail went to stdout.
    w::writeBytes(dir.path() / "stdout.mbox", toStdout.out);
    const json converted = mailtest::parseMbox({dir / "stdout.mbox"});
    ASSERT_EQ(converted.size(), kThreadMessages + 3);
    // The messages of the folder's mbox in an export; the source is the path
    // as given instead of the path in the cabinet.
    ASSERT_EQ(kavrin({"export", cabinet.paths.cabinetDirectory.string(), dir / "out", "--mail", "mbox"}).status, 0);
    const json exported = mailtest::parseMbox({dir / "out/Railway Club.mbox"});
    ASSERT_EQ(exported.size(), converted.size());
    // Matched by position: convert has to take the files in the same order as the export.
    for (size_t i = 0; i < converted.size(); ++i) {
        EXPECT_EQ(converted[i].at("message_id"), exported[i].at("message_id"));
        EXPECT_EQ(converted[i].at("body"), exported[i].at("body"));
    }
    EXPECT_EQ(fieldOf(converted[0], "X-Kavrin-Source"), cabinet.thread.string());

    const Outcome each = kavrin({"convert", railway, (dir.path() / "no-such-*.MSG").string(), "--mail", "eml", "--each",
                                 dir / "each"});
    // The pattern without a match makes the status 1, but the messages of the other files are
    // still written, as the count of 33 shows.
    EXPECT_EQ(each.status, 1);
    EXPECT_NE(each.err.find("no-such-*.MSG: Error: File not found..."), std::string::npos) << each.err;
    std::vector<std::string> names;
    for (const auto &[name, bytes] : readTree(dir.path() / "each")) names.push_back(name);
    EXPECT_EQ(names.size(), kThreadMessages + 3);
    // Only files with several messages get a number in the name; the last one has a single message
    // and keeps its plain name.
    EXPECT_EQ(names.front(), "00001001-001.eml");
    EXPECT_EQ(names.back(), "00001004.eml");
}

TEST(MailConvert, OptionsThatDoNotFitAreRefused) {
    Scratch dir;
    // Command lines that contradict themselves, with the part of the error that names the option
    // and the reason. The names in them need not exist, since the options are refused first.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"convert", "x", "--mail", "mbox", "--each", "d"}, "--mail: mbox writes one file: give it with -o FILE"},
        {{"convert", "x", "--mail", "eml", "-o", "f"}, "--mail: eml writes one file per message: give their directory with --each DIR"},
        {{"convert", "x", "--mail", "mbox", "-o", "f", "--format", "tapcis"}, "--format: cannot be used with --mail, which writes no text output"},
        {{"convert", "x", "--mail", "mbox", "-o", "f", "--append"}, "--append: cannot be used with --mail, which writes no text output"},
        {{"convert", "x", "--mail", "maildir", "-o", "f"}, "--mail: maildir not in {mbox,eml}"},
        {{"convert", "x", "-o", "f", "--attachments", "d"}, "--attachments requires --mail"},
        {{"export", "c", "o", "--mail", "eml", "--ext", "EML"}, "--ext: eml is the extension of the mail files of --mail eml"},
        {{"export", "--resume", "c", "o", "--mail", "mbox"}, "--resume: takes the options of the interrupted export; give none"},
    };
    for (const auto &c : cases) {
        const Outcome run = kavrin(c.args, dir.path());
        // 2 is the status for wrong options, apart from the 1 and 3 of runs that fail later.
        EXPECT_EQ(run.status, 2) << c.error;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
}

TEST(MailConvert, ADryRunSaysWhatMailItWouldWrite) {
    Scratch dir;
    const MailCabinet cabinet = writeMailCabinet(dir.path() / "cim");
    const Outcome run = kavrin({"export", cabinet.paths.cabinetDirectory.string(), dir / "out", "--mail", "mbox", "-n"});
    EXPECT_EQ(run.status, 0) << run.err;
    // 4 counts the source files of the folder, not the 33 messages in them.
    EXPECT_NE(run.out.find("would write the mbox " + dir / "out/Railway Club.mbox" + " from 4 files\n"), std::string::npos)
        << run.out;
    EXPECT_FALSE(fs::exists(dir.path() / "out"));
    const Outcome eml = kavrin({"convert", cabinet.thread.string(), "--mail", "eml", "--each", dir / "each", "-n"});
    // The whole output: only the first .eml is named, and the other 29 are summed up in words.
    EXPECT_EQ(eml.out, "would create the directory " + dir / "each" + "\nwould write " + dir / "each/00001001-001.eml" +
                           " and the other messages' .eml files from " + cabinet.thread.string() + "\n");
}

}  // namespace
}  // namespace kavrin::clitest

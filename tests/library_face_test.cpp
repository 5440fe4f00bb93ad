// The typed C++ face against the C exports: the same bytes, folders,
// messages and thread trees; and read(), every message of every kind of file
// with what a conversion of it writes, on whole and on damaged files.
#include <gtest/gtest.h>

#include <kavrin/library.h>
#include <kavrinw.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cp1252.h"
#include "testing/cim_writer.h"

namespace {

namespace fs = std::filesystem;
namespace w = kavrin::writer;
using kavrin::Charset;
using kavrin::CimDocument;
using kavrin::Format;
using kavrin::HeaderKind;
using kavrin::Library;
using kavrin::Options;
using kavrin::ReadOptions;
using kavrin::RecipientRole;

// Gives each test an empty directory and an initialised `lib`, while the C exports are initialised
// once for the whole suite. Tests create their input with put() or putBytes(), run it through the
// face, and compare the result with what cOutput() or a DLL_ call gives for the same files.
class Face : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KAVRININIT(), KAVRIN_OK); }
    static void TearDownTestSuite() { KAVRINEXIT(); }
    void SetUp() override {
        static std::atomic<unsigned> counter{0};
        // The process id keeps test processes that run side by side apart, and the counter does
        // the same for tests within one process. Removing the directory first clears what an
        // earlier process with the same id may have left behind.
        dir_ = fs::temp_directory_path() / ("kavrin_face_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use `lib`
        // without checking it again.
        ASSERT_EQ(lib.init(), KAVRIN_OK);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string &name) const { return (dir_ / name).string(); }
    // Returns the full path of the encoded file, so a call can stand directly in a list of specs
    // or as the argument of read().
    template <typename File>
    std::string put(const std::string &name, const File &file) {
        w::writeBytes(path(name), w::encode(file));
        return path(name);
    }
    std::string putBytes(const std::string &name, const std::string &bytes) {
        w::writeBytes(path(name), bytes);
        return path(name);
    }

    // What KAVRINMAIN writes for the flags and numbers, and its reports.
    std::string cOutput(uint16_t flags, int16_t margin, int16_t length, int16_t tab, const std::vector<std::string> &specs,
                        std::vector<uint16_t> *codes = nullptr) {
        // The pointers borrow from `specs`, which outlives the call. No count is passed to
        // KAVRINMAIN, so the null entry has to close the list.
        std::vector<const char *> list;
        for (const std::string &s : specs) list.push_back(s.c_str());
        list.push_back(nullptr);
        const std::string out = path("c-output.txt");
        // A test may call this many times with the same output name. Deleting the old file first
        // means the returned text comes from this run, and a run that creates no file gives an
        // empty string instead of the previous result.
        fs::remove(out);
        // A lambda without captures converts to the plain function pointer the sink needs, so the
        // vector travels through the context pointer. With `codes` null the reports are dropped.
        // The sink answers 1 for each file, as the face's callbacks answer true, and the run goes
        // on to the next one.
        KAVRIN_STATUSSINK sink{[](void *context, uint16_t code, const char *) -> uint16_t {
                                   if (context) static_cast<std::vector<uint16_t> *>(context)->push_back(code);
                                   return 1;
                               },
                               codes};
        EXPECT_EQ(KAVRINMAIN(flags, margin, length, tab, out.c_str(), list.data(), &sink), KAVRIN_OK);
        return fs::exists(out) ? w::readBytes(out) : std::string();
    }

    Library lib;

private:
    fs::path dir_;
};

// ---- Options and convert ------------------------------------------------------------

struct FlagsCase {
    // Doubles as the suffix of the generated test name, so it has to be unique and made of
    // letters, digits and underscores only.
    const char *name;
    Options options;
    uint16_t flags;
};

// Builds one thread message with only the IDs and text set. A parent of 0 makes a root; a parent
// ID that no message of the file has makes an orphan.
w::ForumThreadMessage message(uint32_t id, uint32_t parent, std::string text) {
    w::ForumThreadMessage m;
    m.header.messageId = id;
    m.header.parentId = parent;
    m.text = std::move(text);
    return m;
}

// Starts from default Options and applies one change, so a case names only what differs from the
// defaults. Taking the options by reference in the lambda is essential: a copy would lose the
// change.
Options with(auto change) {
    Options o;
    change(o);
    return o;
}

// Separate from Face because flagsWord() is a free function of the options, which needs neither a
// directory nor an initialised library.
class FlagsWord : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(FlagsWord, IsTheWordTheDialogPasses) { EXPECT_EQ(kavrin::flagsWord(GetParam().options), GetParam().flags); }

// The cases differ from the default word 0x0B03 by single bits. Maximum turns 0x0001 into 0x0004
// and gives 0x0B06, minimum turns it into 0x0008 and gives 0x0B0A, and OEM drops 0x0100 and gives
// 0x0A03. UTF-8 leaves the word unchanged, so the word alone can't tell it from ANSI.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlagsWord,
    ::testing::Values(
        FlagsCase{"defaults", {}, 0x0B03},
        FlagsCase{"maximum_sets_its_bit_only", with([](Options &o) { o.header = HeaderKind::Maximum; }), 0x0B06},
        FlagsCase{"minimum_sets_its_bit_only", with([](Options &o) { o.header = HeaderKind::Minimum; }), 0x0B0A},
        FlagsCase{"oem_clears_ansi", with([](Options &o) { o.charset = Charset::Oem; }), 0x0A03},
        FlagsCase{"utf8_is_ansi_text", with([](Options &o) { o.charset = Charset::Utf8; }), 0x0B03},
        FlagsCase{"database_without_text_options",
                  with([](Options &o) {
                      // Switching off header, message text, wrapping and tab expansion takes
                      // 0x0A03 out of 0x0B03 and leaves 0x0100 for the ANSI charset. The export
                      // format then adds 0x0080, which makes 0x0180.
                      o.format = Format::DatabaseExport;
                      o.header = HeaderKind::None;
                      o.messageText = o.lineWrap = o.expandTabs = false;
                  }),
                  0x0180},
        FlagsCase{"tapcis_formfeed_map_strip_append_viewer",
                  with([](Options &o) {
                      o.format = Format::TapcisFormat;
                      // With the format above, five choices add five bits to the default word:
                      // 0x0010, 0x0040, 0x0400, 0x1000 and 0x2000. Together they are 0x3450, and
                      // 0x0B03 plus 0x3450 is 0x3F53.
                      o.messageMap = o.stripEmptyLines = o.append = o.noSeparators = true;
                  }),
                  0x3F53},
        FlagsCase{"formfeed", with([](Options &o) { o.format = Format::FormfeedSeparated; }), 0x0B23}),
    [](const auto &param) { return std::string(param.param.name); });

// Runs the same specs through both interfaces under each option set and compares the output byte
// for byte, then the result codes in order.
TEST_F(Face, ConvertWritesWhatKavrinmainWritesForTheSameOptions) {
    w::ForumMessageFile message;
    message.common.subject = "Caf\xE9";
    // Tab, markup, soft line breaks, a run of empty lines and quotes give the option sets below
    // something to act on. The subject adds a character outside ASCII, whose byte depends on the
    // charset.
    message.text = "Line\tone with @bmarkup\r\nand a soft\r\nbreak.\r\n\r\n\r\nEnd \"quoted\".\r\n";
    w::EMailFile mail;
    mail.email.contents = {w::textItem("x"), w::fileItem(w::kItemGif, "A.GIF", "C:\\A.GIF")};
    mail.message.primary = {w::recipient("Ann", "1,2")};
    mail.texts = {"Dear Ann,\r\nhello.\r\n"};
    // The last spec matches no file. It still produces a report, which is why four codes are
    // expected and the fourth is ResultFileNotFound.
    const std::vector<std::string> specs = {put("a.msg", message), put("b.plx", mail), put("c.thd", w::replyChainThread(3)),
                                            path("missing.*")};
    const Options cases[] = {
        {},
        with([](Options &o) { o.format = Format::DatabaseExport; o.charset = Charset::Oem; }),
        with([](Options &o) { o.format = Format::TapcisFormat; o.leftMargin = 4; o.lineLength = 70; }),
        with([](Options &o) { o.header = HeaderKind::Maximum; o.tabSize = 3; o.stripEmptyLines = true; }),
        with([](Options &o) { o.header = HeaderKind::Minimum; o.messageMap = true; o.messageText = false; }),
        with([](Options &o) { o.format = Format::FormfeedSeparated; o.lineWrap = false; o.leftMargin = 9; }),
        with([](Options &o) { o.charset = Charset::Utf8; o.lineLength = 300; o.tabSize = 40; }),
    };
    for (const Options &o : cases) {
        const std::string out = path("face.txt");
        std::vector<uint16_t> faceCodes, cCodes;
        EXPECT_EQ(lib.convert(o, out, specs, [&](const kavrin::FileReport &r) {
            faceCodes.push_back(r.resultCode);
            return true;
        }), KAVRIN_OK);
        std::string want = cOutput(kavrin::flagsWord(o), o.leftMargin, o.lineLength, o.tabSize, specs, &cCodes);
        // The flags word has no value of its own for UTF-8, so the C run writes Windows-1252 text
        // for this case. Converting that text afterwards gives the bytes the face has to produce
        // directly.
        if (o.charset == Charset::Utf8) want = kavrin::platform::cp1252ToUtf8(want);
        EXPECT_EQ(w::readBytes(out), want) << kavrin::flagsWord(o);
        EXPECT_EQ(faceCodes, cCodes);
        EXPECT_EQ(faceCodes, (std::vector<uint16_t>{0, 0, 0, ResultFileNotFound}));
    }
}

// ---- Cabinet queries ------------------------------------------------------------------

TEST_F(Face, FoldersAreTheFolderListOfTheExport) {
    w::Cabinet cabinet;
    // Each stored name is the first four letters plus the index, such as Alph1 and alph2. The
    // index keeps the two spellings of "alpha" apart even on a file system that ignores case.
    for (const char *name : {"beta", "Alpha", "alpha", "Zeta", "gamma"})
        cabinet.folders.push_back(w::Folder{{std::string(name).substr(0, 4) + std::to_string(cabinet.folders.size()), "FLD", name, {}}, {}, true});
    const w::CabinetPaths paths = w::writeCabinet(path("cim"), cabinet);
    const std::string dir = paths.cabinetDirectory.string();

    // The division rounds down, so one more entry makes the vector at least as large as the 65535
    // bytes the export is told it may fill.
    std::vector<FolderListEntry> area(65535 / sizeof(FolderListEntry) + 1);
    ASSERT_EQ(DLL_GETFOLDERLIST(dir.c_str(), area.data(), 65535), KAVRIN_QUERY_OK);
    const kavrin::FolderList list = Library::folders(dir);
    EXPECT_EQ(list.code, KAVRIN_QUERY_OK);
    // Five folders plus the two baskets. The baskets come first, so the sorted folders begin at
    // index 2, where "Alpha" precedes "alpha" although they differ only in case.
    ASSERT_EQ(list.folders.size(), 7u);
    for (size_t i = 0; i < list.folders.size(); ++i) {
        EXPECT_EQ(list.folders[i].path, area[i].path);
        EXPECT_EQ(list.folders[i].name, area[i].name);
    }
    EXPECT_EQ(list.folders[2].name, "Alpha");
    EXPECT_EQ(list.folders[3].name, "alpha");

    // folders() is static and needs no init(). A directory without a cabinet gives an error code
    // and an empty list, without even the baskets, unlike the damaged index below.
    EXPECT_EQ(Library::folders(path("nowhere")).code, KAVRIN_FOLDERS_NO_CABINET);
    EXPECT_TRUE(Library::folders(path("nowhere")).folders.empty());
    // Overwrites the index with a short text that isn't a valid header. The folders can't be
    // listed then, but the caller still gets the baskets along with the error code.
    w::writeBytes(paths.index, "cim keyfile");
    const kavrin::FolderList damaged = Library::folders(dir);
    EXPECT_EQ(damaged.code, KAVRIN_FOLDERS_BAD_HEADER);
    EXPECT_EQ(damaged.folders.size(), 2u);  // the baskets
}

// 1500 folders and the two baskets make 1502 entries. The export runs out of its 65535 bytes and
// reports KAVRIN_QUERY_FULL, while the face returns a vector that grows with the list and reports
// success.
TEST_F(Face, FoldersHaveNoAreaToRunOutOf) {
    w::Cabinet cabinet;
    for (int i = 0; i < 1500; ++i)
        cabinet.folders.push_back(w::Folder{{"F" + std::to_string(i), "FLD", "Folder " + std::to_string(i), {}}, {}, false});
    const std::string dir = w::writeCabinet(path("cim"), cabinet).cabinetDirectory.string();
    std::vector<FolderListEntry> area(65535 / sizeof(FolderListEntry) + 1);
    EXPECT_EQ(DLL_GETFOLDERLIST(dir.c_str(), area.data(), 65535), KAVRIN_QUERY_FULL);
    const kavrin::FolderList list = Library::folders(dir);
    EXPECT_EQ(list.code, KAVRIN_QUERY_OK);
    EXPECT_EQ(list.folders.size(), 1502u);
}

TEST_F(Face, MessagesAreTheMessageListOfTheExport) {
    for (int i = 0; i < 25; ++i) {
        w::ForumMessageFile f;
        f.common.subject = "Subject " + std::to_string(i);
        // Every date is a real one: the years run from 1990 to 2014, the months wrap after 12 and
        // the days stop at 25, which each month has.
        f.common.created = w::cimDate(1990 + i, 1 + i % 12, 1 + i, 3, 4, 5);
        f.commonMessage.authorName = "Author " + std::to_string(i);
        f.forumMessage.sectionName = "Section";
        put("m" + std::to_string(100 + i) + ".msg", f);
    }
    // The thread file counts as one entry however many messages it holds, and the text file is
    // left out. That makes 25 + 1 = 26 entries.
    put("t.thd", w::replyChainThread(2));
    putBytes("junk.txt", "not a CIM file");

    std::vector<char> records(64 * 1024), strings(256 * 1024);
    MessageListBuffers b{records.data(), static_cast<uint32_t>(records.size()), 0, strings.data(),
                         static_cast<uint32_t>(strings.size()), 0};
    // Joining an empty name leaves a separator at the end of the path. The calls below cut that
    // last character off to pass the plain directory name.
    const std::string folder = path("");
    ASSERT_EQ(DLL_GETMESSAGELIST(folder.substr(0, folder.size() - 1).c_str(), &b, nullptr), KAVRIN_QUERY_OK);
    std::vector<size_t> notified;
    const kavrin::MessageList list = lib.messages(folder.substr(0, folder.size() - 1), [&](size_t n) {
        notified.push_back(n);
        return true;
    });
    EXPECT_EQ(list.code, KAVRIN_QUERY_OK);
    // The callback comes after each tenth message and not once more at the end, so 26 messages
    // give 10 and 20 only.
    EXPECT_EQ(notified, (std::vector<size_t>{10, 20}));
    // The export lays its records out one after another from the start of this buffer, while their
    // strings live in the second buffer. Both vectors therefore have to stay alive and unresized
    // while the slots are compared.
    const auto *slots = reinterpret_cast<const MessageListRecord *>(records.data());
    ASSERT_EQ(list.messages.size(), 26u);
    for (size_t i = 0; i < list.messages.size(); ++i) {
        const kavrin::MessageSummary &m = list.messages[i];
        const MessageListRecord &r = slots[i];
        EXPECT_EQ(m.path, r.path);
        EXPECT_EQ(m.type, r.type);
        EXPECT_EQ(m.senderName, r.senderName);
        EXPECT_EQ(m.senderId, r.senderId);
        EXPECT_EQ(m.recipientName, r.recipientName);
        EXPECT_EQ(m.recipientId, r.recipientId);
        EXPECT_EQ(m.subject, r.subject);
        EXPECT_EQ(m.forum, r.forum);
        EXPECT_EQ(m.section, r.section);
        EXPECT_EQ(m.time, r.time);
        EXPECT_EQ(m.dateText, r.dateText);
    }
    // A null path marks the end of the export's records, so this slot shows that it found 26
    // messages as well.
    EXPECT_EQ(slots[26].path, nullptr);

    // The first notification passes 10, the callback returns false and the listing stops. What was
    // gathered so far is kept, and stopping isn't an error, so the code is still KAVRIN_QUERY_OK.
    const kavrin::MessageList stopped = lib.messages(folder.substr(0, folder.size() - 1), [](size_t n) { return n < 10; });
    EXPECT_EQ(stopped.code, KAVRIN_QUERY_OK);
    EXPECT_EQ(stopped.messages.size(), 10u);
}

TEST_F(Face, ThreadMapIsTheThreadMapOfTheExport) {
    w::ForumThreadFile f;
    // A reply first, the root third, a second copy of the root, an orphan.
    f.messages = {message(2, 1, "Reply\twith a tab and a long line that the map wraps at its length "
                                                    "of twenty-five\r\n"),
                  message(9, 77, "Orphan\r\n"),
                  message(1, 0, "Root\r\n\r\n\r\ntext\r\n"),
                  message(1, 0, "Second copy\r\n"),
                  message(3, 2, "Deeper\r\n")};
    for (auto &m : f.messages) m.header.authorName = "Author " + std::to_string(m.header.messageId);
    const std::string thread = put("t.thd", f);
    // The options below set only the line length, the tab size and the stripping of empty lines.
    // Wrapping and tab expansion have to be on by default for the face's texts to equal those made
    // with these flags.
    const uint16_t flags = AnsiCharset | LineWrap | StripEmptyLines | ExpandTabs;

    std::vector<ThreadMapNode> nodes(16);
    std::vector<char> area(4096);
    ASSERT_EQ(DLL_GETTHREADMAP(thread.c_str(), nodes.data(), area.data(), static_cast<uint32_t>(area.size()), flags, 25,
                               4, 16),
              KAVRIN_QUERY_OK);
    kavrin::ThreadMapOptions options;
    options.lineLength = 25;
    options.tabSize = 4;
    options.stripEmptyLines = true;
    const kavrin::ThreadMap map = lib.threadMap(thread, options);
    EXPECT_EQ(map.code, KAVRIN_QUERY_OK);
    // Five messages give four nodes, because ID 1 occurs twice and a map holds one node for each
    // ID.
    ASSERT_EQ(map.nodes.size(), 4u);
    // The export ends its list with a node whose author is null. It stands at index 4, right after
    // the four nodes compared below.
    EXPECT_EQ(nodes[4].author, nullptr);
    // The C node marks a missing child or sibling with a negative index, the face with an empty
    // optional. This turns the first form into the second so that the links can be compared.
    const auto link = [](int16_t l) { return l < 0 ? std::nullopt : std::optional<size_t>(l); };
    for (size_t i = 0; i < map.nodes.size(); ++i) {
        EXPECT_EQ(map.nodes[i].author, nodes[i].author);
        EXPECT_EQ(map.nodes[i].text, nodes[i].text);
        EXPECT_EQ(map.nodes[i].messageId, nodes[i].messageId);
        EXPECT_EQ(map.nodes[i].parentId, nodes[i].parentId);
        EXPECT_EQ(map.nodes[i].firstChild, link(nodes[i].firstChild));
        EXPECT_EQ(map.nodes[i].nextSibling, link(nodes[i].nextSibling));
    }
    EXPECT_EQ(map.nodes[0].messageId, 9u);  // the orphan, now the first root, moved to the front

    kavrin::ThreadMapOptions utf8;
    utf8.charset = Charset::Utf8;
    f.messages[0].header.authorName = "J\xFCrgen";
    const kavrin::ThreadMap decoded = lib.threadMap(put("u.thd", f), utf8);
    ASSERT_FALSE(decoded.nodes.empty());
    // Message 2 comes first in the file but is node 1 here, because the orphan has been moved in
    // front of it. The single byte FC becomes the two bytes C3 BC in UTF-8.
    EXPECT_EQ(decoded.nodes[1].author, "J\xC3\xBCrgen");

    EXPECT_EQ(lib.threadMap(put("m.msg", w::ForumMessageFile{})).code, KAVRIN_THREAD_NOT_THREAD);
    // Without init() the calls return KAVRIN_NOT_INITIALISED instead of touching the file. read()
    // carries it in `result`, the two queries in `code`.
    Library fresh;
    EXPECT_EQ(fresh.threadMap(thread).code, KAVRIN_NOT_INITIALISED);
    EXPECT_EQ(fresh.messages(path("x")).code, KAVRIN_NOT_INITIALISED);
    EXPECT_EQ(fresh.read(thread).result, KAVRIN_NOT_INITIALISED);
}

// An empty answer means that the normal work buffers will do, but a file that doesn't exist gives
// the same answer, so it doesn't prove that the file is there.
TEST_F(Face, BufferToHoldAFileLargerThanTheWorkBuffers) {
    EXPECT_EQ(lib.bufferToHold(putBytes("small.art", std::string(1000, 'x'))), std::nullopt);
    EXPECT_EQ(lib.bufferToHold(putBytes("edge.art", std::string(KAVRINW_BUFFER_SIZE - 1, 'x'))), std::nullopt);
    // One byte of a buffer is not available to the file: KAVRINW_BUFFER_SIZE - 1 bytes still fit
    // above, and one more byte already asks for a larger buffer.
    EXPECT_EQ(lib.bufferToHold(putBytes("big.art", std::string(KAVRINW_BUFFER_SIZE, 'x'))), 65536u);
    // Answers are multiples of 65536 strictly greater than the file size. 131072 is exactly twice
    // 65536, so the answer moves on to three times, 196608.
    EXPECT_EQ(lib.bufferToHold(putBytes("round.art", std::string(131072, 'x'))), 196608u);
    EXPECT_EQ(lib.bufferToHold(path("none")), std::nullopt);
}

TEST_F(Face, ThreadMapOfAThreadLargerThanAnyFixedArea) {
    w::ForumThreadFile f = w::replyChainThread(3000);
    // 3000 texts of 202 bytes come to 606000 bytes. A caller of the C export would have to guess
    // such an area beforehand; the face has to find the room by itself.
    for (auto &m : f.messages) m.text = std::string(200, 'x') + "\r\n";
    const kavrin::ThreadMap map = lib.threadMap(put("big.thd", f));
    EXPECT_EQ(map.code, KAVRIN_QUERY_OK);
    EXPECT_EQ(map.nodes.size(), 3000u);
}

// ---- read() -----------------------------------------------------------------------------

// The texts a conversion writes in the line format without header or
// separators: each block is CR LF, the rule line (line length - 1 dashes),
// CR LF CR LF, the text and CR LF.  Returned with LF line ends, as read()
// gives them.
std::vector<std::string> convertedTexts(const std::string &output, size_t lineLength = 80) {
    // The length must be the one the conversion used for its rule line: 80 gives 79 dashes. With a
    // different length nothing matches and the result is empty.
    const std::string blockStart = "\r\n" + std::string(lineLength - 1, '-') + "\r\n\r\n";
    std::vector<std::string> texts;
    for (size_t at = output.find(blockStart); at != std::string::npos;) {
        const size_t begin = at + blockStart.size();
        const size_t next = output.find(blockStart, begin);
        // A text ends where the next block starts or, for the last one, where the output ends. The
        // 2 takes off the CR LF that closes the block and isn't part of the text.
        const size_t end = (next == std::string::npos ? output.size() : next) - 2;
        std::string text;
        // Drops a CR only when an LF follows within the text, so "a\r\nb" becomes "a\nb" while a
        // lone CR stays. The check against `end` keeps the closing CR LF from being looked at.
        for (size_t i = begin; i < end; ++i)
            if (!(output[i] == '\r' && i + 1 < end && output[i + 1] == '\n')) text += output[i];
        texts.push_back(text);
        at = next;
    }
    return texts;
}

// Follows one e-mail from its stored fields to the message read() returns, then checks its text
// against the converter's blocks and under the other two treatments of soft breaks.
TEST_F(Face, ReadsAnEMailWithItsPeopleItemsAndTexts) {
    w::EMailFile f;
    f.common.subject = "Meeting";
    f.message.created = w::cimDate(1996, 2, 29, 23, 59, 58);
    f.message.received = {.second = 0, .minute = 0, .hour = 0, .day = 31, .month = 4, .year = 26};  // 31 April
    f.message.authorName = "Bill Armitage";
    f.message.authorAddress = "70551,34";
    f.message.primary = {w::recipient("Ann", "1,1")};
    // The additional primary recipients are stored apart from the first list, but read() joins
    // both under the role To, in that order and ahead of the copies and blind copies.
    f.message.furtherPrimary = std::vector{w::recipient("Bob", "1,2")};
    f.email.copies = {w::recipient("Cy", "1,3")};
    f.email.blinds = {w::recipient("Di", "1,4")};
    f.email.emailType = w::kEMailOutBasket;
    f.email.messageId = "<id-1>";
    f.email.inReplyTo = "<id-0>";
    // Three items but only two texts: the file item has none in the message, so the second text
    // belongs to the third item.
    f.email.contents = {w::textItem("plain"), w::fileItem(w::kItemJpeg, "PIC.JPG", "C:\\CIM\\PIC.JPG"),
                        w::textItem("object", w::kItemTextObject)};
    f.email.contents[1].size = 1234;
    f.texts = {"Plain text\r\nkeeps its\r\nline ends.\r\n", "A text object\r\njoins its\r\nsoft breaks.\r\n"};
    const std::string file = put("m.plx", f);

    const CimDocument doc = lib.read(file);
    EXPECT_EQ(doc.kind, KindEMail);
    EXPECT_EQ(doc.result, ResultConverted);
    EXPECT_TRUE(doc.complete);
    ASSERT_EQ(doc.messages.size(), 1u);
    const kavrin::CimMessage &m = doc.messages[0];
    EXPECT_EQ(m.subject, "Meeting");
    EXPECT_EQ(m.senderName, "Bill Armitage");
    EXPECT_EQ(m.senderAddress, "70551,34");
    ASSERT_EQ(m.recipients.size(), 4u);
    const RecipientRole roles[] = {RecipientRole::To, RecipientRole::To, RecipientRole::Cc, RecipientRole::Bcc};
    const char *names[] = {"Ann", "Bob", "Cy", "Di"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m.recipients[i].role, roles[i]);
        EXPECT_EQ(m.recipients[i].name, names[i]);
    }
    EXPECT_EQ(m.recipients[3].address, "1,4");
    EXPECT_EQ(m.mailId, "<id-1>");
    EXPECT_EQ(m.inReplyTo, "<id-0>");
    EXPECT_EQ(m.emailType, kavrin::EmailType::OutBasket);
    ASSERT_EQ(m.files.size(), 1u);
    EXPECT_EQ(m.files[0].name, "PIC.JPG");
    EXPECT_EQ(m.files[0].dosPath, "C:\\CIM\\PIC.JPG");
    EXPECT_EQ(m.files[0].size, 1234u);
    EXPECT_EQ(m.files[0].type, w::kItemJpeg);
    EXPECT_EQ(m.created.fullYear(), 1996);
    EXPECT_EQ(m.created.month, 2);
    EXPECT_EQ(m.created.day, 29);
    EXPECT_EQ(m.created.second, 58);
    EXPECT_TRUE(m.created.valid);  // a leap day
    EXPECT_FALSE(m.received.valid);
    EXPECT_EQ(m.received.day, 31);  // kept as stored
    // The converter's blocks: the plain text, the line for the file, the text
    // object; the text joins the two texts.
    const std::vector<std::string> blocks = convertedTexts(cOutput(MessageText | AnsiCharset | NoSeparators, 0, 80, 8, {file}));
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1], "JPEG file to send: C:\\CIM\\PIC.JPG");
    EXPECT_EQ(m.files[0].line, blocks[1]);
    EXPECT_EQ(m.text, blocks[0] + "\n" + blocks[2]);
    // The plain item keeps its line ends, and the added LF shows as an empty line. In the text
    // object each CR LF becomes a space, the final one included, which explains the blank at the
    // end.
    EXPECT_EQ(m.text, "Plain text\nkeeps its\nline ends.\n\nA text object joins its soft breaks. ");

    ReadOptions joined;
    // Joining now applies to the plain item too, so its last line end also turns into a space. Two
    // LFs then separate the texts, where one is enough after a line end that was kept.
    joined.softBreaks = kavrin::SoftBreaks::Joined;
    EXPECT_EQ(lib.read(file, joined).messages[0].text, "Plain text keeps its line ends. \n\nA text object joins its soft breaks. ");
    ReadOptions kept;
    // Both items keep their line ends here, including the text object, whose breaks are joined by
    // default.
    kept.softBreaks = kavrin::SoftBreaks::Kept;
    EXPECT_EQ(lib.read(file, kept).messages[0].text,
              "Plain text\nkeeps its\nline ends.\n\nA text object\njoins its\nsoft breaks.\n");
}

// The converter's output serves as the reference for the order and the texts of the messages,
// while the links between them are checked by ID.
TEST_F(Face, ReadsAThreadAsTheConverterConvertsIt) {
    w::ForumThreadFile f;
    f.thread.subject = "Passenger lists";
    f.thread.forumName = "Genealogy";
    f.thread.sectionName = "Ships";
    // The root, two replies, a reply to a reply, a second copy of the first
    // reply (with a reply of its own to point at, so that one is converted)
    // and a message that answers one not in the file.
    f.messages = {message(10, 0, "Root text.\r\n"),
                  message(11, 10, "First copy.\r\n"),
                  message(12, 10, "Second reply.\r\n"),
                  message(13, 11, "Deeper.\r\n"),
                  message(11, 10, "Later copy.\r\n"),
                  message(14, 99, "Orphan.\r\n")};
    for (auto &m : f.messages) m.header.authorName = "Author " + std::to_string(m.header.messageId);
    f.messages[2].header.created = w::cimDate(2001, 3, 5, 6, 7, 8);
    const std::string file = put("t.thd", f);

    // Header is left out of the flags and NoSeparators is set, because convertedTexts() can only
    // take apart output in that form.
    const std::string converted = cOutput(MessageText | AnsiCharset | NoSeparators, 0, 80, 8, {file});
    const std::vector<std::string> texts = convertedTexts(converted);
    const CimDocument doc = lib.read(file);
    EXPECT_EQ(doc.result, ResultConverted);
    EXPECT_TRUE(doc.complete);
    ASSERT_EQ(doc.messages.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(doc.messages[i].text, texts[i]) << i;
        // Numbers count from 1 in the order of conversion, whereas `parent` below is an index that
        // counts from 0.
        EXPECT_EQ(doc.messages[i].number, i + 1);
        EXPECT_EQ(doc.messages[i].subject, "Passenger lists");
        EXPECT_EQ(doc.messages[i].forum, "Genealogy");
        EXPECT_EQ(doc.messages[i].section, "Ships");
        EXPECT_EQ(doc.messages[i].kind, KindForumThread);
    }
    std::vector<uint32_t> ids;
    for (const auto &m : doc.messages) ids.push_back(m.messageId);
    // Which copy of 11 stands is the converter's choice; each ID once.
    std::vector<uint32_t> sorted = ids;
    // Only a copy is sorted. `ids` has to keep the order of doc.messages, since the lookup below
    // turns positions in it into indexes.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<uint32_t>{10, 11, 12, 13, 14}));
    // Finds the index of a message from its ID. `parent` holds an index and `parentId` a stored
    // ID, so the two can't be compared directly.
    const auto at = [&](uint32_t id) { return static_cast<size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin()); };
    EXPECT_EQ(doc.messages[at(10)].parent, std::nullopt);
    EXPECT_EQ(doc.messages[at(12)].parent, at(10));
    EXPECT_EQ(doc.messages[at(13)].parent, at(11));
    // The root counts as depth 0: message 10 is at 0, its reply 11 at 1 and the reply to that, 13,
    // at 2.
    EXPECT_EQ(doc.messages[at(13)].depth, 2u);
    EXPECT_EQ(doc.messages[at(14)].parent, std::nullopt);  // its parent is not in the file
    // The stored ID survives even though `parent` is empty, so a caller can tell an orphan from a
    // real root, whose parent ID is 0.
    EXPECT_EQ(doc.messages[at(14)].parentId, 99u);
    EXPECT_EQ(doc.messages[at(12)].created.fullYear(), 2001);
    EXPECT_EQ(doc.messages[at(12)].created.hour, 6);
    EXPECT_EQ(doc.messages[at(12)].senderName, "Author 12");
}

TEST_F(Face, ReadsEachKindWithTheTextTheConverterWrites) {
    w::ForumMessageFile message;
    message.commonMessage.subject = "Re: Layout";
    message.commonMessage.authorName = "Harold";
    message.commonMessage.authorAddress = "76543,2101";
    message.commonMessage.recipientName = "All";
    message.forumMessage.messageId = 301772;
    message.forumMessage.parentId = 301770;
    message.forumMessage.sectionName = "Layouts";
    message.forumMessage.forumName = w::PString("Model Railroading");
    message.text = "Soft\r\nbreaks @@ markup @bjoined,\r\n\ttabs\r\n\r\n\r\nand \"quotes\".\r\n";
    w::DisplayArticleFile article;
    article.common.serviceName = "Travel Service";
    article.common.subject = "Norway";
    article.text = "Fjords\r\nand\r\nmountains.\r\n";
    w::NewsStoryFile story;
    story.story.title = "Record year";
    story.story.created = w::cimDate(2001, 2, 27);
    story.common.creatorName = "TNW";
    story.text = "LONDON (TNW) -- Heritage\r\nrailways.\r\n";
    const std::string files[] = {put("a.msg", message), put("b.art", article), put("c.nws", story)};

    // Two passes for each file, one with wrapping, tab expansion and stripping off and one with
    // the three on. The same value sets the converter's flags and the reader's options, which
    // keeps the two sides alike.
    for (const uint16_t wrap : {uint16_t{0}, uint16_t{LineWrap | ExpandTabs | StripEmptyLines}}) {
        ReadOptions options;
        options.lineWrap = options.expandTabs = options.stripEmptyLines = wrap != 0;
        options.lineLength = 65;
        options.tabSize = 4;
        for (const std::string &file : files) {
            // The rule line follows the given length only when wrapping is on. At length 65 it has
            // 64 dashes with wrapping but 79 without, so the splitter needs 80 in the second case.
            const std::vector<std::string> texts =
                convertedTexts(cOutput(MessageText | AnsiCharset | NoSeparators | wrap, 0, 65, 4, {file}), wrap ? 65 : 80);
            const CimDocument doc = lib.read(file, options);
            ASSERT_EQ(doc.messages.size(), 1u) << file;
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(doc.messages[0].text, texts[0]) << file;
        }
    }
    const kavrin::CimMessage m = lib.read(files[0]).messages[0];
    EXPECT_EQ(m.subject, "Re: Layout");
    EXPECT_EQ(m.senderName, "Harold");
    EXPECT_EQ(m.messageId, 301772u);
    EXPECT_EQ(m.parentId, 301770u);
    EXPECT_EQ(m.forum, "Model Railroading");
    EXPECT_EQ(m.section, "Layouts");
    ASSERT_EQ(m.recipients.size(), 1u);
    EXPECT_EQ(m.recipients[0].name, "All");
    // An article has no author field set here, so the name of its service stands as the sender.
    // The news story below takes its sender from the creator's name in the same way.
    EXPECT_EQ(lib.read(files[1]).messages[0].senderName, "Travel Service");
    const kavrin::CimMessage news = lib.read(files[2]).messages[0];
    EXPECT_EQ(news.subject, "Record year");
    EXPECT_EQ(news.senderName, "TNW");
    EXPECT_EQ(news.created.fullYear(), 2001);
    EXPECT_EQ(news.created.month, 2);
}

TEST_F(Face, ReadsInTheChosenCharacterSet) {
    w::ForumMessageFile f;
    f.commonMessage.authorName = "J\xFCrgen Wei\xDF";
    // The literal is split because a hex escape takes as many hex digits as follow: "\xDFe" would
    // be read as one number instead of the byte DF and the letter e.
    f.text = "Gr\xFC\xDF" "e\r\n";
    const std::string file = put("a.msg", f);
    ReadOptions utf8, oem;
    utf8.charset = Charset::Utf8;
    oem.charset = Charset::Oem;
    // Default options give the stored Windows-1252 bytes unchanged. UTF-8 turns each of the two
    // special letters into two bytes, and OEM maps them to 81 and E1, still one byte each.
    EXPECT_EQ(lib.read(file).messages[0].senderName, "J\xFCrgen Wei\xDF");
    EXPECT_EQ(lib.read(file, utf8).messages[0].senderName, "J\xC3\xBCrgen Wei\xC3\x9F");
    EXPECT_EQ(lib.read(file, utf8).messages[0].text, "Gr\xC3\xBC\xC3\x9F" "e ");
    EXPECT_EQ(lib.read(file, oem).messages[0].senderName, "J\x81rgen Wei\xE1");
}

// Every prefix of a file of each kind: the result the converter reports for
// it, and a file that is not whole says so.
TEST_F(Face, EveryPrefixOfEveryKindGivesTheConvertersResultAndIsNotWhole) {
    w::EMailFile mail;
    mail.message.primary = {w::recipient("Ann", "1,1")};
    mail.email.contents = {w::textItem("a"), w::textItem("b")};
    mail.texts = {"First text.\r\n", "Second text.\r\n"};
    w::NewsStoryFile story;
    const std::string whole[] = {w::encode(mail), w::encode(w::ForumMessageFile{}), w::encode(w::replyChainThread(3)),
                                 w::encode(w::DisplayArticleFile{}), w::encode(story)};
    for (const std::string &bytes : whole) {
        // Grows the file one byte at a time up to and including its full size, so the last round
        // is the whole file and must be reported as complete.
        for (size_t size = 10; size <= bytes.size(); ++size) {
            const std::string file = putBytes("prefix", bytes.substr(0, size));
            std::vector<uint16_t> codes;
            // Called for the result code alone; the returned text is ignored. The code is the
            // reference for both read() and the face's conversion below.
            cOutput(Header | MessageText | AnsiCharset, 0, 80, 8, {file}, &codes);
            const CimDocument doc = lib.read(file);
            ASSERT_EQ(codes.size(), 1u);
            EXPECT_EQ(doc.result, codes[0]) << "kind " << int(doc.kind) << " size " << size;
            // A conversion's report tells what read() tells: the same count.
            std::vector<kavrin::FileReport> reports;
            lib.convert(Options{}, path("face.txt"), {file}, [&](const kavrin::FileReport &r) {
                reports.push_back(r);
                return true;
            });
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].resultCode, codes[0]);
            EXPECT_EQ(reports[0].complete, doc.complete) << "kind " << int(doc.kind) << " size " << size;
            EXPECT_EQ(reports[0].missingBytes, doc.missingBytes) << "kind " << int(doc.kind) << " size " << size;
            EXPECT_EQ(reports[0].endsInsideRecord, doc.endsInsideRecord) << "kind " << int(doc.kind) << " size " << size;
            // The thread map is a third way to the same facts, so it must agree on completeness
            // and missing bytes. It is asked only for threads that convert, as other kinds give no
            // map.
            if (doc.kind == KindForumThread && doc.result == ResultConverted) {
                const kavrin::ThreadMap map = lib.threadMap(file);
                EXPECT_EQ(map.complete, doc.complete) << "size " << size;
                EXPECT_EQ(map.missingBytes, doc.missingBytes) << "size " << size;
            }
            if (size == bytes.size()) {
                EXPECT_TRUE(doc.complete);
                EXPECT_EQ(doc.missingBytes, 0u);
            } else if (doc.kind != KindForumThread) {
                // A thread cut between two messages is a whole shorter thread.
                EXPECT_FALSE(doc.complete) << "kind " << int(doc.kind) << " size " << size;
                EXPECT_GT(doc.missingBytes, 0u);
            }
            // A successful result promises at least one message, even for a cut file, which is why
            // callers may take messages[0] after checking it.
            if (doc.result == ResultConverted) {
                EXPECT_FALSE(doc.messages.empty());
            }
        }
    }
}

TEST_F(Face, MissingBytesCountWhatTheDeclaredLengthsNamed) {
    w::ForumMessageFile message;
    message.text = std::string(100, 'm');
    // The text is the last thing in the file, so the 40 bytes cut off come from its 100. The
    // header still declares 100, which leaves 60 to read and 40 missing.
    const std::string cut = putBytes("cut.msg", w::truncated(w::encode(message), w::encode(message).size() - 40));
    const CimDocument doc = lib.read(cut);
    EXPECT_EQ(doc.result, ResultConverted);  // a conversion takes the text as far as it goes
    EXPECT_FALSE(doc.complete);
    EXPECT_EQ(doc.missingBytes, 40u);
    EXPECT_EQ(doc.messages[0].text.size(), 60u);

    // The text says 300 bytes; 100 follow.
    message.forumMessage.messageSize = 300;
    EXPECT_EQ(lib.read(put("long.msg", message)).missingBytes, 200u);

    // A thread whose last message, a second copy, names more text than is left:
    // the bytes are counted once, though the converter reads them twice.
    w::ForumThreadFile thread = w::replyChainThread(2);
    thread.messages.push_back(thread.messages[1]);
    // The copy declares 500 bytes and, as the last message, has 20 behind it, so 480 are missing.
    // Counting both reads would give 960.
    thread.messages.back().header.messageSize = 500;
    thread.messages.back().text = std::string(20, 't');
    EXPECT_EQ(lib.read(put("dup.thd", thread)).missingBytes, 480u);

    // An e-mail header (every optional field there) whose length runs 50
    // bytes past the end of the file: the reader skips to the record's end.
    w::EMailFile mail;
    mail.email.furtherCopies = std::vector<w::RecipientEntry>{};
    mail.email.furtherBlinds = std::vector<w::RecipientEntry>{};
    w::Layout layout;
    std::string bytes = w::encode(mail, &layout);
    const w::Field &email = layout.field("email");
    // The length word doesn't count its own two bytes, so the true value is the field's size less
    // 2. Adding 50 makes the record claim 50 bytes that the file doesn't have.
    w::patchWord(bytes, email.offset, static_cast<uint16_t>(email.size - 2 + 50));
    const CimDocument header = lib.read(putBytes("long.plx", bytes));
    EXPECT_EQ(header.result, ResultConverted);
    EXPECT_FALSE(header.complete);
    EXPECT_EQ(header.missingBytes, 50u);

    // Not CIM files at all: nothing read, nothing whole.
    const CimDocument text = lib.read(putBytes("x.txt", "hello"));
    EXPECT_EQ(text.result, ResultInvalidFormat);
    EXPECT_FALSE(text.complete);
    const CimDocument none = lib.read(path("none"));
    EXPECT_EQ(none.result, ResultFileNotFound);
    EXPECT_FALSE(none.complete);
    EXPECT_TRUE(none.messages.empty());
}

// ---- What a conversion read ---------------------------------------------------------

// The reports of a face conversion into out.txt.
std::vector<kavrin::FileReport> reportsOf(Library &library, const Options &options, const std::string &out,
                                          const std::vector<std::string> &specs, uint16_t *code = nullptr) {
    std::vector<kavrin::FileReport> reports;
    // The callback returns true so that the run goes through the whole list. Each spec used below
    // matches at most one file, which lets the tests find a report by its position in `specs`.
    const uint16_t rc = library.convert(options, out, specs, [&](const kavrin::FileReport &r) {
        reports.push_back(r);
        return true;
    });
    if (code) *code = rc;
    return reports;
}

TEST_F(Face, AReportTellsWhetherTheFileHeldWhatTheConversionRead) {
    w::ForumMessageFile message;
    message.text = std::string(100, 'm');
    const std::string cut = putBytes("cut.msg", w::truncated(w::encode(message), w::encode(message).size() - 40));
    w::ForumThreadFile thread = w::replyChainThread(3);
    w::Layout layout;
    const std::string threadBytes = w::encode(thread, &layout);
    // Cut inside the third message's header: the thread converts the first two.
    const std::string cutThread = putBytes("cut.thd", threadBytes.substr(0, layout.offset("messages[2]") + 9));
    const std::string notCim = putBytes("x.txt", "hello");
    const auto reports = reportsOf(lib, Options{}, path("out.txt"), {cut, cutThread, notCim, path("none.*")});
    ASSERT_EQ(reports.size(), 4u);

    EXPECT_EQ(reports[0].resultCode, ResultConverted);
    EXPECT_FALSE(reports[0].complete);
    EXPECT_EQ(reports[0].missingBytes, 40u);
    EXPECT_FALSE(reports[0].endsInsideRecord);  // so 40 is all that is missing

    EXPECT_EQ(reports[1].resultCode, ResultConverted);
    EXPECT_FALSE(reports[1].complete);
    // The result code says converted, as two whole messages were read. Only this flag and
    // `complete` reveal that the file stops in the middle of a third.
    EXPECT_TRUE(reports[1].endsInsideRecord);
    const kavrin::ThreadMap map = lib.threadMap(cutThread);
    EXPECT_EQ(map.code, KAVRIN_QUERY_OK);
    EXPECT_EQ(map.nodes.size(), 2u);
    EXPECT_FALSE(map.complete);
    EXPECT_TRUE(map.endsInsideRecord);
    EXPECT_TRUE(lib.threadMap(put("whole.thd", thread)).complete);

    for (size_t i : {2u, 3u}) {  // not read as CIM files
        // A count of 0 doesn't mean that nothing is missing when the file wasn't read at all. The
        // result code and `complete` have to be looked at before the count.
        EXPECT_FALSE(reports[i].complete) << i;
        EXPECT_EQ(reports[i].missingBytes, 0u) << i;
    }

    // Without message texts the text is not read, so nothing is missed.
    Options headersOnly;
    // Completeness is judged by what the chosen options make the conversion read, so the same cut
    // file counts as complete here although 40 bytes of its text are gone.
    headersOnly.messageText = false;
    const auto headers = reportsOf(lib, headersOnly, path("out2.txt"), {cut});
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_TRUE(headers[0].complete);
}

// The only text item of an e-mail takes the rest of the file, as far as the
// work buffer holds it: a longer text is cut there with result 0, and the
// report says so; a buffer that holds the file reads it whole.
TEST_F(Face, AnEmailTextCutAtTheWorkBufferIsReportedAndReadWholeWithALargerOne) {
    w::EMailFile mail;
    mail.message.primary = {w::recipient("Ann", "1,1")};
    mail.email.contents = {w::textItem("long")};
    std::string text;
    while (text.size() < 70000) text += "Line " + std::to_string(text.size()) + " of a long letter.\r\n";
    text += "The end.\r\n";
    mail.texts = {text};
    const std::string file = put("long.plx", mail);
    Options noWrap;
    noWrap.lineWrap = false;

    const auto cut = reportsOf(lib, noWrap, path("cut.txt"), {file});
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].resultCode, ResultConverted);
    // `complete` and `textCut` answer different questions. The first compares the file with what
    // it declares, the second tells whether the work buffer was too small, so a whole file can
    // still give a shortened output.
    EXPECT_TRUE(cut[0].complete);  // nothing is missing from the file
    EXPECT_TRUE(cut[0].textCut);
    EXPECT_EQ(w::readBytes(path("cut.txt")).find("The end."), std::string::npos);
    EXPECT_TRUE(lib.read(file).textCut);

    // The buffer size is an option of the constructor, so the larger size goes to a second Library
    // and `lib` keeps its normal buffers for the edge case below.
    const auto bytes = lib.bufferToHold(file);
    ASSERT_TRUE(bytes.has_value());
    Library large(kavrin::LibraryOptions{.bufferBytes = *bytes});
    ASSERT_EQ(large.init(), KAVRIN_OK);
    const auto whole = reportsOf(large, noWrap, path("whole.txt"), {file});
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].resultCode, ResultConverted);
    EXPECT_FALSE(whole[0].textCut);
    EXPECT_TRUE(whole[0].complete);
    EXPECT_NE(w::readBytes(path("whole.txt")).find("The end."), std::string::npos);

    // A text that ends exactly where the buffer does is whole.
    mail.texts = {std::string(KAVRINW_BUFFER_SIZE - 1 - 2, 'x') + "\r\n"};
    const auto edge = reportsOf(lib, noWrap, path("edge.txt"), {put("edge.plx", mail)});
    ASSERT_EQ(edge.size(), 1u);
    EXPECT_FALSE(edge[0].textCut);
}

TEST_F(Face, OutputErrorIsTheSystemsReasonForAnOutputThatFailed) {
    const std::vector<std::string> specs = {put("a.msg", w::ForumMessageFile{})};
    Library fresh;
    EXPECT_EQ(fresh.outputError(), 0);  // before any run

    // The parent directory doesn't exist, so opening the output fails with ENOENT, and that reason
    // stays available after convert() has returned.
    EXPECT_EQ(lib.convert(Options{}, path("no/such/dir/out.txt"), specs), KAVRIN_OUTPUT_FAILED);
    EXPECT_EQ(lib.outputError(), ENOENT);
    // On Linux this device opens normally but fails on writing with ENOSPC, which tests an error
    // that comes after the open. Systems without the device skip the case.
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(lib.convert(Options{}, "/dev/full", specs), KAVRIN_OUTPUT_FAILED);
        EXPECT_EQ(lib.outputError(), ENOSPC);
    }
    EXPECT_EQ(lib.convert(Options{}, path("out.txt"), specs), KAVRIN_OK);
    // A successful run sets the value back to 0, so it describes the latest run and not the last
    // failure.
    EXPECT_EQ(lib.outputError(), 0);

    // Refused, not failed: a CIM message is never written over.
    const std::string message = put("b.msg", w::ForumMessageFile{});
    const std::string before = w::readBytes(message);
    EXPECT_EQ(lib.convert(Options{}, message, specs), KAVRIN_OUTPUT_FAILED);
    // The return code is the same as for a real failure. The value 0 is what tells a caller that
    // the library refused the output and the system reported no error.
    EXPECT_EQ(lib.outputError(), 0);
    EXPECT_EQ(w::readBytes(message), before);
}

TEST_F(Face, BufferBytesTakesLargerWorkBuffersAndLeavesFilesThatFitAsTheyWere) {
    w::DisplayArticleFile article;
    // 72002 bytes of text exceed the normal buffer but fit into the 131072 bytes given to `big`.
    article.text = std::string(72000, 'a') + "\r\n";
    const std::string large = put("large.art", article);
    const std::string small = put("small.msg", w::ForumMessageFile{});

    Library big(kavrin::LibraryOptions{.bufferBytes = 131072});
    ASSERT_EQ(big.init(), KAVRIN_OK);
    EXPECT_EQ(big.bufferSize(), 131072u);
    Options noWrap;
    // Wrapping would break the run of 72000 letters into lines, and the search for it in the
    // output below would fail.
    noWrap.lineWrap = false;
    const auto normal = reportsOf(lib, noWrap, path("normal.txt"), {large, small});
    const auto larger = reportsOf(big, noWrap, path("larger.txt"), {large, small});
    ASSERT_EQ(normal.size(), 2u);
    ASSERT_EQ(larger.size(), 2u);
    // An article that doesn't fit is not shortened like the single text of an e-mail. It gives
    // ResultTextUnreadable, and only the larger buffer converts it.
    EXPECT_EQ(normal[0].resultCode, ResultTextUnreadable);
    EXPECT_EQ(larger[0].resultCode, ResultConverted);
    EXPECT_NE(w::readBytes(path("larger.txt")).find(std::string(72000, 'a')), std::string::npos);

    // The small file is converted alone this time, since the first outputs also hold the large
    // article and differ for that reason.
    lib.convert(noWrap, path("small-normal.txt"), {small});
    big.convert(noWrap, path("small-larger.txt"), {small});
    EXPECT_EQ(w::readBytes(path("small-larger.txt")), w::readBytes(path("small-normal.txt")));

    // Not above the normal size: the normal sizes, with their fallback.
    Library same(kavrin::LibraryOptions{.bufferBytes = 1000});
    ASSERT_EQ(same.init(), KAVRIN_OK);
    EXPECT_EQ(same.bufferSize(), uint32_t{KAVRINW_BUFFER_SIZE});
    // The limit is one byte short of the normal size. With no larger size requested, init() still
    // succeeds but settles for the smaller fallback size.
    Library fallback(kavrin::LibraryOptions{.maxBufferBytes = KAVRINW_BUFFER_SIZE - 1, .bufferBytes = 0});
    ASSERT_EQ(fallback.init(), KAVRIN_OK);
    EXPECT_EQ(fallback.bufferSize(), uint32_t{KAVRINW_BUFFER_SIZE_FALLBACK});
}

// The summaries carry the stored date, right for every year a cabinet can
// hold and kept as stored when it is no real date.
TEST_F(Face, MessageSummariesCarryTheStoredCreationDate) {
    const auto messageOf = [](w::CimDate created) {
        w::ForumMessageFile f;
        f.common.created = created;
        return f;
    };
    put("f/late.msg", messageOf(w::cimDate(2225, 12, 31, 23, 59, 58)));
    // Wrong in day, hour, minute and second at once, so the checks below can show that none of
    // these values is corrected or limited.
    put("f/bad.msg", messageOf(w::cimDate(1996, 2, 31, 25, 99, 99)));
    put("f/zero.msg", messageOf(w::cimDate(1995, 0, 1)));
    const kavrin::MessageList list = lib.messages(path("f"));
    ASSERT_EQ(list.messages.size(), 3u);  // bad, late, zero
    const kavrin::StoredDate &bad = list.messages[0].created;
    EXPECT_FALSE(bad.valid);
    EXPECT_EQ(bad.fullYear(), 1996);
    EXPECT_EQ(bad.month, 2);
    // February 31 isn't turned into a day in March. The stored numbers come back as they are, and
    // `valid` alone tells the caller not to use them as a date.
    EXPECT_EQ(bad.day, 31);
    EXPECT_EQ(bad.hour, 25);
    EXPECT_EQ(bad.minute, 99);
    EXPECT_EQ(bad.second, 99);
    const kavrin::StoredDate &late = list.messages[1].created;
    EXPECT_TRUE(late.valid);
    EXPECT_EQ(late.fullYear(), 2225);
    EXPECT_EQ(late.second, 58);
    // A month of 0 makes the date invalid although the year and the day would do.
    EXPECT_FALSE(list.messages[2].created.valid);
    EXPECT_EQ(list.messages[2].created.month, 0);
}

}  // namespace

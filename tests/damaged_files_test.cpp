// Damaged input: every prefix of a file of each kind, and files with bytes
// overwritten, convert without crashing and give the code that tells where
// the damage is (104 while a header is cut, 105 while the text is missing).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert_test_support.h"

namespace w = kavrin::writer;
using namespace kavrin::test;

namespace {

constexpr uint16_t kLineFlags = AnsiCharset | Header | MaximumHeader | MessageText;

struct Sample {
    std::string name;  // file name, with the kind's extension
    w::Bytes bytes;
    w::Layout layout;
    size_t headerEnd = 0;            // first byte after the header records
    std::vector<size_t> textStarts;  // first byte of each text the line format reads
};

// Every list and optional tail present, and three contents items: a text, a
// file item (which reads nothing) and a second text.
Sample emailSample() {
    w::EMailFile f;
    f.common.subject = "Subject";
    f.common.creatorName = "Ann";
    f.message.subject = "Subject";
    f.message.authorName = "Ann";
    f.message.authorAddress = "1,1";
    f.message.primary = {w::recipient("Bob", "2,2"), w::recipient("Cy", "3,3")};
    f.message.flags = 1;
    f.message.furtherPrimary = std::vector{w::recipient("Dan", "4,4")};
    f.email.copies = {w::recipient("Eve", "5,5")};
    f.email.blinds = {w::recipient("Fay", "6,6")};
    f.email.messageId = "ID12345";
    f.email.inReplyTo = "ID1";
    f.email.contents = {w::textItem("One"), w::fileItem(w::kItemGif, "A.GIF", "C:\\A.GIF"), w::textItem("Two")};
    f.email.sendOptions2 = 3;
    f.email.furtherCopies = std::vector{w::recipient("Gil", "7,7")};
    f.email.furtherBlinds = std::vector{w::recipient("Hal", "8,8")};
    f.texts = {"First text.\r\n", "Second text.\r\n"};
    Sample s;
    s.name = "DAMAGED.PLX";
    s.bytes = w::encode(f, &s.layout);
    s.headerEnd = s.layout.offset("text[0]");
    s.textStarts = {s.layout.offset("text[0]"), s.layout.offset("text[1]")};
    return s;
}

Sample forumMessageSample() {
    w::ForumMessageFile f;
    f.common.subject = "Subject";
    f.commonMessage.subject = "Subject";
    f.commonMessage.authorName = "Ann";
    f.commonMessage.recipientName = "Bob";
    f.commonMessage.flags = 2;
    f.forumMessage.sectionName = "Section";
    f.forumMessage.serviceName = "SERVICE";
    f.forumMessage.forumName = w::PString("Forum");
    f.text = "Message text.\r\n";
    Sample s;
    s.name = "DAMAGED.MSG";
    s.bytes = w::encode(f, &s.layout);
    s.headerEnd = s.layout.offset("text");
    s.textStarts = {s.headerEnd};
    return s;
}

Sample articleSample() {
    w::DisplayArticleFile f;
    f.common.subject = "Subject";
    f.common.creatorName = "Desk";
    f.common.serviceName = "NEWS";
    f.text = "Article text.\r\n";
    Sample s;
    s.name = "DAMAGED.ART";
    s.bytes = w::encode(f, &s.layout);
    s.headerEnd = s.layout.offset("text");
    s.textStarts = {s.headerEnd};
    return s;
}

// The text length dword belongs to the text: a story cut inside it has its
// headers whole and its text missing.
Sample newsSample() {
    w::NewsStoryFile f;
    f.common.subject = "Subject";
    f.story.storyNumber = 9;
    f.story.wireId = "AP";
    f.story.title = "Title";
    f.text = "Story text.\r\n";
    Sample s;
    s.name = "DAMAGED.NWS";
    s.bytes = w::encode(f, &s.layout);
    s.headerEnd = s.layout.offset("textLength");
    s.textStarts = {s.layout.offset("text")};
    return s;
}

std::vector<Sample> allSamples() { return {emailSample(), forumMessageSample(), articleSample(), newsSample()}; }

// The code a prefix of n bytes must give.  The line format reads every text;
// the database and TapCIS formats only the first.
int expectedCode(const Sample &s, size_t n, bool allTexts) {
    if (n < 10) return 102;  // too short for the kind probe
    if (n < s.headerEnd) return 104;
    const std::vector<size_t> needed =
        allTexts ? s.textStarts : std::vector<size_t>{s.textStarts.front()};
    for (size_t start : needed)
        if (n <= start) return 105;
    return 0;
}

class DamagedFile : public ::testing::TestWithParam<int> {
protected:
    Sample sample = allSamples()[static_cast<size_t>(GetParam())];
};

TEST_P(DamagedFile, EveryPrefixGivesTheCodeOfWhereItIsCut) {
    Converter c;
    const Conversion whole = c.convert(c.putBytes(sample.name, sample.bytes), kLineFlags);
    ASSERT_EQ(whole.result(), 0) << w::describe(sample.bytes, sample.layout);

    for (size_t n = 0; n <= sample.bytes.size(); ++n) {
        SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes of " + sample.name);
        const std::string path = c.putBytes(sample.name, w::truncated(sample.bytes, n));

        const Conversion line = c.convert(path, kLineFlags);
        const int lineCode = expectedCode(sample, n, true);
        ASSERT_EQ(line.result(), lineCode);
        if (lineCode == 102 || lineCode == 104) {
            EXPECT_FALSE(line.outputExists);
        } else {
            // The header lines of a message whose text is missing stay, and
            // the end separator is written.
            ASSERT_GE(line.output.size(), separatorLine().size());
            EXPECT_EQ(line.output.substr(line.output.size() - separatorLine().size()), separatorLine());
        }
        if (n == sample.bytes.size()) {
            EXPECT_EQ(line.output, whole.output);
        }

        const int recordCode = expectedCode(sample, n, false);
        const Conversion db = c.convert(path, AnsiCharset | MessageText | DatabaseExport);
        ASSERT_EQ(db.result(), recordCode);
        const Conversion tapcis = c.convert(path, AnsiCharset | MessageText | TapcisFormat);
        ASSERT_EQ(tapcis.result(), recordCode);
        if (recordCode == 102 || recordCode == 104) {
            EXPECT_EQ(db.output, kDatabaseHeader);
            EXPECT_FALSE(tapcis.outputExists);
        } else {
            const bool readError = recordCode == 105;
            EXPECT_EQ(tapcis.output.find("<Read error in message body>") != std::string::npos, readError);
            EXPECT_EQ(db.output.find("<Read error in message body>") != std::string::npos, readError);
        }
    }
}

// Each byte of the headers overwritten with 0x00 and with 0xFF: counts,
// lengths and sizes then lie, which must end in a code, never a crash.  The
// kind byte is left alone: it sends the file to another converter.
TEST_P(DamagedFile, OverwrittenHeaderBytesNeverCrash) {
    Converter c;
    const uint16_t formats[] = {kLineFlags, static_cast<uint16_t>(MessageText | DatabaseExport),
                                static_cast<uint16_t>(MessageText | TapcisFormat)};
    for (size_t offset = 0; offset < sample.headerEnd + 4 && offset < sample.bytes.size(); ++offset) {
        if (offset == sample.layout.offset("common.kind")) continue;
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}}) {
            w::Bytes bytes = sample.bytes;
            w::patchByte(bytes, offset, value);
            const std::string path = c.putBytes(sample.name, bytes);
            for (uint16_t flags : formats) {
                const int code = c.convert(path, flags).result();
                EXPECT_TRUE(code == ResultConverted || code == ResultInvalidFormat || code == ResultHeaderUnreadable ||
                            code == ResultTextUnreadable)
                    << "code " << code << " with byte " << offset << " = " << int{value} << " in " << sample.name;
            }
        }
    }
}

std::string kindName(int index) {
    static const char *const kinds[] = {"Email", "ForumMessage", "DisplayArticle", "NewsStory"};
    return kinds[index];
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedFile, ::testing::Range(0, 4),
                         [](const auto &p) { return kindName(p.param); });

// ---- Record lengths that lie ---------------------------------------------------------

TEST(DamagedRecordLength, MessageHeaderReachingPastEndOfFileIsUnreadable) {
    Converter c;
    Sample s = emailSample();
    w::patchWord(s.bytes, s.layout.offset("message.length"), 0xFFFF);
    const Conversion run = c.convert(c.putBytes(s.name, s.bytes), kLineFlags);
    EXPECT_EQ(run.result(), ResultHeaderUnreadable);
    EXPECT_FALSE(run.outputExists);
}

TEST(DamagedRecordLength, ForumMessageHeaderReachingPastEndOfFileLeavesNoText) {
    Converter c;
    Sample s = forumMessageSample();
    w::patchWord(s.bytes, s.layout.offset("forumMessage.length"), 0xFFFF);
    const Conversion run = c.convert(c.putBytes(s.name, s.bytes), kLineFlags);
    EXPECT_EQ(run.result(), ResultTextUnreadable);
}

// Bytes the record length covers beyond the last optional field.
TEST(DamagedRecordLength, ExtraBytesInsideRecordLengthAreSkipped) {
    Converter c;
    w::ForumMessageFile f;
    f.commonMessage.recipientName = "Bob";
    f.commonMessage.flags = 5;
    f.commonMessage.extra = "JUNK";
    f.forumMessage.forumName = w::PString("Forum");
    f.forumMessage.extra = "MORE JUNK";
    f.text = "Clean.";
    const Conversion run = c.convert(c.put("A.MSG", f), AnsiCharset | MessageText | NoSeparators | Header |
                                                            MinimumHeader);
    EXPECT_EQ(run.result(), 0);
    EXPECT_EQ(run.output.find("JUNK"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(bodyBlock("Clean.")), std::string::npos) << run.output;
}

struct RecipientCountCase {
    const char *name;
    uint8_t count;
};

class DamagedRecipientCount : public ::testing::TestWithParam<RecipientCountCase> {};

TEST_P(DamagedRecipientCount, ForumMessageNeedsExactlyOneRecipient) {
    Converter c;
    w::ForumMessageFile f;
    f.commonMessage.recipientCount = GetParam().count;
    const Conversion run = c.convert(c.put("A.MSG", f), AnsiCharset | MessageText | DatabaseExport);
    EXPECT_EQ(run.result(), ResultHeaderUnreadable);
    EXPECT_EQ(run.output, kDatabaseHeader);
}

INSTANTIATE_TEST_SUITE_P(Counts, DamagedRecipientCount,
                         ::testing::Values(RecipientCountCase{"None", 0}, RecipientCountCase{"Two", 2}),
                         [](const auto &p) { return std::string(p.param.name); });

}  // namespace

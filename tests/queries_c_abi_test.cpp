// The three cabinet queries through the C interface, called the way a
// foreign caller does: only <kavrinw.h>, plain memory from malloc, C
// callbacks with a context pointer, the shared library.
#include <kavrinw.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testing/cim_writer.h"

namespace fs = std::filesystem;
namespace w = kavrin::writer;

namespace {

// The areas are sized and checked in bytes, so the tests multiply by this to talk about whole
// records.
constexpr size_t kSlot = sizeof(MessageListRecord);

// What the caller's window does during a listing: note the counts, replace
// both areas by larger malloc'd copies (the old blocks poisoned and kept
// until the end, so stale pointers and stale writes both show) and answer.
struct Window {
    MessageListBuffers *buffers = nullptr;
    // The tests see counts of 10 and 20 only, so the default 0 matches no call and the listing
    // runs to its end.
    uint16_t stopAt = 0;   // answer 0 at this count
    uint32_t goOn = 1;     // the answer otherwise
    bool move = false;
    std::vector<uint16_t> counts;
    // Each entry is an old block with its size before doubling. Nothing here frees them; the test
    // that sets move checks the poison and then frees each block.
    std::vector<std::pair<void *, size_t>> retired;
};

// Only the used bytes are carried over, but the whole old block is poisoned, so a write anywhere
// in it shows later. The size is doubled in the caller's own struct, for example 4096 to 8192, and
// must be stored in retired before that, or the later check would run past the old block.
void *grow(Window &win, void *block, uint32_t &size, uint32_t used) {
    void *bigger = std::malloc(size_t{size} * 2);
    std::memcpy(bigger, block, used);
    std::memset(block, 0xAA, size);
    win.retired.emplace_back(block, size);
    size *= 2;
    return bigger;
}

extern "C" uint32_t onProgress(void *context, uint16_t count, uint32_t stringsUsed) {
    auto &win = *static_cast<Window *>(context);
    win.counts.push_back(count);
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this function
    // has to return an answer.
    EXPECT_EQ(stringsUsed, win.buffers->stringsUsed);
    if (win.move) {
        // The new addresses and sizes go into the same struct the listing was given, which is the
        // only way it can learn that the areas moved.
        MessageListBuffers &b = *win.buffers;
        b.recordsStart = grow(win, b.recordsStart, b.recordsSize, b.recordsUsed);
        b.stringsStart = static_cast<char *>(grow(win, b.stringsStart, b.stringsSize, b.stringsUsed));
    }
    return count == win.stopAt ? 0 : win.goOn;
}

class QueriesCAbiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run in parallel apart; the remove_all below
        // clears what a crashed run with a reused id left behind.
        root = fs::temp_directory_path() / ("kavrin_queries_c_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        const uint16_t init = KAVRININIT();
        // Tests that share a process find the library still initialised by an earlier one, as
        // TearDown does not shut it down, so both answers are fine.
        ASSERT_TRUE(init == KAVRIN_OK || init == KAVRIN_ALREADY_INIT);
    }
    void TearDown() override { fs::remove_all(root); }

    // A cabinet with one folder of count forum messages.
    std::string folderWithMessages(size_t count) {
        w::Cabinet c;
        w::Folder f;
        f.record = {"FOLDER01", "FLD", "Forum mail", {}};
        for (size_t i = 0; i < count; ++i) {
            w::ForumMessageFile m;
            m.common.subject = "Subject " + std::to_string(i);
            m.commonMessage.authorName = "Author";
            char name[32];
            // Zero padding makes name order equal number order, so record i can be matched with
            // message i: 7 gives 00000007.MSG.
            std::snprintf(name, sizeof name, "%08zu.MSG", i);
            f.files.push_back({name, w::encode(m)});
        }
        c.folders = {f};
        return w::writeCabinet(root, c).folders[0].string();
    }

    fs::path root;
};

TEST_F(QueriesCAbiTest, FolderListWorksWithoutInitialisationUnlikeTheOtherTwo) {
    w::Cabinet c;
    c.folders = {{{"B", "FLD", "beta", {}}, {}, true}, {{"A", "FLD", "Alpha", {}}, {}, true},
                 {{"C", "FLD", "alpha", {}}, {}, true}};
    const w::CabinetPaths p = w::writeCabinet(root, c);
    w::write(p.folders[0] / "00000001.MSG", w::ForumMessageFile{});
    // Everything below depends on the library being shut down, so a failure here has to end the
    // test.
    ASSERT_EQ(KAVRINEXIT(), KAVRIN_OK);

    void *block = std::malloc(65535);
    ASSERT_EQ(DLL_GETFOLDERLIST(p.cabinetDirectory.c_str(), block, 65535), KAVRIN_QUERY_OK);
    std::vector<std::string> names;
    // The list carries no count; an entry with a null path ends it.
    for (const FolderListEntry *e = static_cast<const FolderListEntry *>(block); e->path != nullptr; ++e)
        names.emplace_back(e->name);
    EXPECT_EQ(names, (std::vector<std::string>{"In Basket", "Out Basket", "Alpha", "alpha", "beta"}));
    // Index 4 follows the two baskets, Alpha and alpha, so it is beta, whose directory is B.FLD
    // although it was written first.
    EXPECT_STREQ(static_cast<const FolderListEntry *>(block)[4].path, (p.cabinetDirectory / "B.FLD").c_str());
    std::free(block);

    auto *records = static_cast<MessageListRecord *>(std::malloc(4 * kSlot));
    auto *strings = static_cast<char *>(std::malloc(1024));
    MessageListBuffers b{records, 4 * kSlot, 0, strings, 1024, 0};
    EXPECT_EQ(DLL_GETMESSAGELIST(p.folders[0].c_str(), &b, nullptr), KAVRIN_NOT_INITIALISED);
    EXPECT_EQ(b.recordsUsed, 0u);
    std::free(records);
    std::free(strings);

    ThreadMapNode nodes[2];
    // With the nodes filled with junk, the null pointers checked below prove that even a refused
    // call writes an end node.
    std::memset(nodes, 0x5A, sizeof nodes);
    char text[64];
    EXPECT_EQ(DLL_GETTHREADMAP((root / "x.thd").c_str(), nodes, text, sizeof text, 0, 0, 8, 2),
              KAVRIN_NOT_INITIALISED);
    EXPECT_EQ(nodes[0].author, nullptr);
    EXPECT_EQ(nodes[0].text, nullptr);

    ASSERT_EQ(KAVRININIT(), KAVRIN_OK);
}

TEST_F(QueriesCAbiTest, MessageListSurvivesAWindowThatMovesBothAreas) {
    const std::string folder = folderWithMessages(25);
    Window win;
    win.move = true;
    // Twelve slots cannot hold 25 records and the end record. The window doubles them to 24 at
    // count 10 and to 48 at count 20, so the listing succeeds only if it takes up the new sizes as
    // well as the new addresses.
    MessageListBuffers b{std::malloc(12 * kSlot), 12 * kSlot, 0, static_cast<char *>(std::malloc(4096)), 4096, 0};
    win.buffers = &b;
    const KAVRIN_PROGRESSSINK sink{onProgress, &win};

    ASSERT_EQ(DLL_GETMESSAGELIST(folder.c_str(), &b, &sink), KAVRIN_QUERY_OK);
    EXPECT_EQ(win.counts, (std::vector<uint16_t>{10, 20}));
    ASSERT_EQ(b.recordsUsed, 26 * kSlot);
    const auto *records = static_cast<const MessageListRecord *>(b.recordsStart);
    for (size_t i = 0; i < 25; ++i) {
        SCOPED_TRACE(i);
        char path[32];
        std::snprintf(path, sizeof path, "/%08zu.MSG", i);
        for (const char *s : {records[i].path, records[i].senderName, records[i].senderId, records[i].recipientName,
                              records[i].recipientId, records[i].subject, records[i].forum, records[i].section}) {
            // A pointer left over from before a move would point into a retired block and fall
            // outside the current strings area.
            ASSERT_GE(s, b.stringsStart);
            ASSERT_LT(s, b.stringsStart + b.stringsUsed);
        }
        EXPECT_EQ(records[i].path, folder + path);
        EXPECT_EQ(std::string(records[i].subject), "Subject " + std::to_string(i));
        EXPECT_STREQ(records[i].senderName, "Author");
        EXPECT_EQ(records[i].type, KindForumMessage);
    }
    EXPECT_EQ(records[25].path, nullptr);
    for (const auto &[block, size] : win.retired) {
        const auto *bytes = static_cast<const unsigned char *>(block);
        // The old blocks stay allocated until this check, so malloc cannot have handed their
        // memory out again and any changed byte is a stale write.
        for (size_t i = 0; i < size; ++i) ASSERT_EQ(bytes[i], 0xAA) << "a replaced area was written at " << i;
        std::free(block);
    }
    std::free(b.recordsStart);
    std::free(b.stringsStart);
}

TEST_F(QueriesCAbiTest, MessageListStopsOnZeroAndGoesOnOnAnyOtherAnswer) {
    const std::string folder = folderWithMessages(25);
    struct Case {
        uint16_t stopAt;
        uint32_t goOn;
        size_t listed;
    };
    // 0x10000 has its low 16 bits clear: an answer cut to 16 bits would read as 0 and stop the
    // listing at 10 instead of 25.
    for (const Case &tc : {Case{10, 1, 10}, Case{20, 1, 20}, Case{0, 0x10000, 25}}) {
        SCOPED_TRACE(tc.stopAt);
        Window win;
        win.stopAt = tc.stopAt;
        win.goOn = tc.goOn;
        std::vector<MessageListRecord> records(40);
        std::vector<char> strings(8192);
        MessageListBuffers b{records.data(), static_cast<uint32_t>(40 * kSlot), 0, strings.data(), 8192, 0};
        win.buffers = &b;
        const KAVRIN_PROGRESSSINK sink{onProgress, &win};
        EXPECT_EQ(DLL_GETMESSAGELIST(folder.c_str(), &b, &sink), KAVRIN_QUERY_OK);
        // A stopped listing still counts as a success and is closed by an end record: stopping at
        // 10 uses 11 slots.
        EXPECT_EQ(b.recordsUsed, (tc.listed + 1) * kSlot);
        EXPECT_EQ(records[tc.listed].path, nullptr);
    }
}

TEST_F(QueriesCAbiTest, ThreadMapFillsTheCallersArraysUpToTheirCapacity) {
    w::ForumThreadFile f;
    f.messages.resize(3);
    const char *authors[] = {"Root", "Alice", "Bob"};
    for (uint32_t i = 0; i < 3; ++i) {
        f.messages[i].header.messageId = i + 1;
        f.messages[i].header.parentId = i;  // a reply chain
        f.messages[i].header.authorName = authors[i];
        f.messages[i].text = std::string("Text ") + authors[i];
    }
    const std::string path = (root / "chain.thd").string();
    w::write(path, f);

    // One node more than the capacity of 4 passed below; the fifth keeps its 0x5A filling and
    // shows a write past the end.
    ThreadMapNode nodes[5];
    std::memset(nodes, 0x5A, sizeof nodes);
    std::vector<char> text(1024);
    ASSERT_EQ(DLL_GETTHREADMAP(path.c_str(), nodes, text.data(), 1024, AnsiCharset, 0, 8, 4), KAVRIN_QUERY_OK);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(nodes[i].author, authors[i]);
        EXPECT_EQ(nodes[i].text, std::string("Text ") + authors[i]);
        // Links are array indexes, not message ids: node 0 points to 1, node 1 to 2, and the last
        // has -1.
        EXPECT_EQ(nodes[i].firstChild, i < 2 ? i + 1 : -1);
        EXPECT_EQ(nodes[i].nextSibling, -1);
        EXPECT_EQ(nodes[i].messageId, static_cast<uint32_t>(i + 1));
    }
    EXPECT_EQ(nodes[3].author, nullptr);
    EXPECT_EQ(nodes[3].text, nullptr);
    const auto *past = reinterpret_cast<const unsigned char *>(&nodes[4]);
    for (size_t i = 0; i < sizeof(ThreadMapNode); ++i) ASSERT_EQ(past[i], 0x5A);

    // The end node takes one of the three places, so only two messages fit. Node 1 must then lose
    // its link to the dropped third message, or a caller would follow it into the end node.
    EXPECT_EQ(DLL_GETTHREADMAP(path.c_str(), nodes, text.data(), 1024, AnsiCharset, 0, 8, 3), KAVRIN_QUERY_FULL);
    EXPECT_EQ(nodes[2].author, nullptr);
    EXPECT_EQ(nodes[1].firstChild, -1);

    EXPECT_EQ(DLL_GETTHREADMAP(nullptr, nodes, text.data(), 1024, AnsiCharset, 0, 8, 4), KAVRIN_THREAD_NOT_THREAD);
    EXPECT_EQ(nodes[0].author, nullptr);
}

}  // namespace

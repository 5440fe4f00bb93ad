// The thread map: one node per distinct message of a thread file, linked as
// a reply tree, with authors and formatted texts in the caller's text area.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine.h"
#include "queries.h"
#include "testing/cim_writer.h"

namespace fs = std::filesystem;
namespace w = kavrin::writer;
using kavrin::Engine;

namespace {

constexpr unsigned char kUntouched = 0x5A;
constexpr size_t kGuard = 16;
constexpr uint16_t kAnsi = AnsiCharset;  // texts as stored, so expectations read plainly

struct Node {
    int16_t firstChild, nextSibling;
    std::string author, text;
    uint32_t messageId, parentId;
    bool operator==(const Node &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Node &n) {
    return os << "{child " << n.firstChild << ", sibling " << n.nextSibling << ", '" << n.author << "', '"
              << n.text << "', id " << n.messageId << ", parent " << n.parentId << "}";
}

struct Map {
    uint16_t code = 0;
    bool terminated = false;
    std::vector<Node> nodes;
};

w::ForumThreadMessage message(uint32_t id, uint32_t parent, std::string author, std::string text) {
    w::ForumThreadMessage m;
    m.header.messageId = id;
    m.header.parentId = parent;
    m.header.authorName = std::move(author);
    m.text = std::move(text);
    return m;
}

w::ForumThreadFile thread(std::vector<w::ForumThreadMessage> messages) {
    w::ForumThreadFile f;
    f.common.subject = "Thread";
    f.thread.forumName = "Forum";
    f.thread.sectionName = "Section";
    f.thread.serviceName = "SERVICE";
    f.thread.subject = "Thread";
    f.messages = std::move(messages);
    return f;
}

// Text-area bytes of a map: every author and text with its NUL.
size_t areaNeed(const std::vector<Node> &nodes) {
    size_t need = 0;
    for (const Node &n : nodes) need += n.author.size() + 1 + n.text.size() + 1;
    return need;
}

class ThreadMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kavrin_threadmap_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = (dir / "thread.thd").string();
        ASSERT_EQ(lib.init(), KAVRIN_OK);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Calls the map on a node array of exactly capacity nodes and a text
    // area of exactly areaSize bytes, each followed by guard bytes, and
    // checks what a reader of the tree relies on: nothing written past
    // either, the area's last byte free, texts inside the area, a
    // terminator, and links that only name nodes of the map.
    Map map(uint16_t capacity = 64, size_t areaSize = 64 * 1024, uint16_t flags = kAnsi, int16_t lineLength = 0,
            int16_t tabSize = 8, Engine *library = nullptr) {
        std::vector<ThreadMapNode> nodes(capacity + 2u);
        std::memset(nodes.data(), kUntouched, nodes.size() * sizeof(ThreadMapNode));
        std::vector<char> area(areaSize + kGuard, static_cast<char>(kUntouched));

        Map out;
        out.code = kavrin::getThreadMap(library ? *library : lib, file, nodes.data(), capacity, area.data(),
                                        static_cast<uint32_t>(areaSize), flags, lineLength, tabSize);

        const auto *guard = reinterpret_cast<const unsigned char *>(nodes.data() + capacity);
        for (size_t i = 0; i < 2 * sizeof(ThreadMapNode); ++i)
            if (guard[i] != kUntouched) {
                ADD_FAILURE() << "a node past the capacity of " << capacity << " was written";
                break;
            }
        for (size_t i = areaSize == 0 ? 0 : areaSize - 1; i < area.size(); ++i)
            if (static_cast<unsigned char>(area[i]) != kUntouched) {
                ADD_FAILURE() << "text area byte " << i << " of " << areaSize << " was written";
                break;
            }
        auto text = [&](const char *s) -> std::string {
            const char *end = area.data() + areaSize;
            if (s < area.data() || s >= end || std::memchr(s, '\0', static_cast<size_t>(end - s)) == nullptr) {
                ADD_FAILURE() << "a text pointer lies outside the text area";
                return "<outside>";
            }
            return s;
        };
        for (size_t i = 0; i < capacity; ++i) {
            const ThreadMapNode &n = nodes[i];
            if (n.author == nullptr && n.text == nullptr) {
                out.terminated = true;
                break;
            }
            out.nodes.push_back(Node{n.firstChild, n.nextSibling, text(n.author), text(n.text), n.messageId,
                                     n.parentId});
        }
        const auto count = static_cast<int>(out.nodes.size());
        for (const Node &n : out.nodes) {
            EXPECT_TRUE(n.firstChild >= -1 && n.firstChild < count) << n;
            EXPECT_TRUE(n.nextSibling >= -1 && n.nextSibling < count) << n;
        }
        if (capacity > 0) {
            EXPECT_TRUE(out.terminated) << "no terminator";
        }
        return out;
    }

    Map map(const w::ForumThreadFile &f) {
        w::write(file, f);
        return map();
    }

    fs::path dir;
    std::string file;
    Engine lib;
};

// Replies to one message are siblings in file order; the first of them is
// the parent's first child.
TEST_F(ThreadMapTest, RepliesLinkUnderTheirParentInFileOrder) {
    const Map m = map(thread({message(1, 0, "Root", "Question"), message(3, 1, "B", "Reply B"),
                              message(2, 1, "A", "Reply A"), message(4, 1, "C", "Reply C"),
                              message(5, 2, "D", "Reply to A")}));
    EXPECT_EQ(m.code, KAVRIN_QUERY_OK);
    const std::vector<Node> expected = {
        {1, -1, "Root", "Question", 1, 0}, {-1, 2, "B", "Reply B", 3, 1}, {4, 3, "A", "Reply A", 2, 1},
        {-1, -1, "C", "Reply C", 4, 1},    {-1, -1, "D", "Reply to A", 5, 2},
    };
    EXPECT_EQ(m.nodes, expected);
}

// The first copy stands; the second copy's text is skipped and takes no
// room in the text area (an area one byte above the kept texts' need holds
// the whole map).
TEST_F(ThreadMapTest, SecondCopyOfAMessageIsSkipped) {
    w::write(file, thread({message(1, 0, "Root", "Question"), message(2, 1, "First", "first copy"),
                           message(2, 1, "Second copy author", "second copy, longer than the first"),
                           message(3, 1, "Other", "Other reply")}));
    const std::vector<Node> expected = {
        {1, -1, "Root", "Question", 1, 0}, {-1, 2, "First", "first copy", 2, 1}, {-1, -1, "Other", "Other reply", 3, 1}};
    const Map m = map(64, areaNeed(expected) + 1);
    EXPECT_EQ(m.code, KAVRIN_QUERY_OK);
    EXPECT_EQ(m.nodes, expected);
}

TEST_F(ThreadMapTest, ReplyWithoutItsParentBecomesSiblingOfTheFirstRoot) {
    const Map m = map(thread({message(1, 0, "Root", "Question"), message(5, 99, "Orphan", "Lost reply"),
                              message(2, 1, "A", "Reply")}));
    EXPECT_EQ(m.code, KAVRIN_QUERY_OK);
    const std::vector<Node> expected = {
        {2, 1, "Root", "Question", 1, 0}, {-1, -1, "Orphan", "Lost reply", 5, 0}, {-1, -1, "A", "Reply", 2, 1}};
    EXPECT_EQ(m.nodes, expected);
}

// The first root found moves to node 0 by a whole exchange, before linking.
TEST_F(ThreadMapTest, RootStoredThirdIsExchangedWithNodeZero) {
    const Map m = map(thread({message(10, 30, "First reply", "one"), message(20, 30, "Second reply", "two"),
                              message(30, 0, "Root", "root")}));
    EXPECT_EQ(m.code, KAVRIN_QUERY_OK);
    const std::vector<Node> expected = {
        {1, -1, "Root", "root", 30, 0}, {-1, 2, "Second reply", "two", 20, 30}, {-1, -1, "First reply", "one", 10, 30}};
    EXPECT_EQ(m.nodes, expected);
}

// With no root the map is kept as it stands (node 0 is the first message);
// its links then form a cycle, each still naming a node of the map.
TEST_F(ThreadMapTest, CycleOfParentIdsIsKeptAndLinksStayInside) {
    const Map pair = map(thread({message(1, 2, "A", "a"), message(2, 1, "B", "b")}));
    EXPECT_EQ(pair.code, KAVRIN_QUERY_OK);
    EXPECT_EQ(pair.nodes, (std::vector<Node>{{1, -1, "A", "a", 1, 2}, {0, -1, "B", "b", 2, 1}}));

    const Map self = map(thread({message(7, 7, "Self", "answers itself"), message(8, 7, "Reply", "r")}));
    EXPECT_EQ(self.code, KAVRIN_QUERY_OK);
    EXPECT_EQ(self.nodes, (std::vector<Node>{{0, 1, "Self", "answers itself", 7, 7}, {-1, -1, "Reply", "r", 8, 7}}));
}

// A text is placed only while the used bytes plus its need stay below the
// area size; a failing author or text ends the walk with the nodes so far.
TEST_F(ThreadMapTest, TextAreaNeedsOneByteMoreThanTheTexts) {
    w::write(file, thread({message(1, 0, "Root", "Question"), message(2, 1, "Alice", "Answer"),
                           message(3, 1, "Bob", "Another answer")}));
    const std::vector<Node> all = {
        {1, -1, "Root", "Question", 1, 0}, {-1, 2, "Alice", "Answer", 2, 1}, {-1, -1, "Bob", "Another answer", 3, 1}};
    const std::vector<Node> two = {{1, -1, "Root", "Question", 1, 0}, {-1, -1, "Alice", "Answer", 2, 1}};
    const std::vector<Node> one = {{-1, -1, "Root", "Question", 1, 0}};
    const size_t need = areaNeed(all);
    struct Case {
        const char *what;
        size_t size;
        uint16_t code;
        std::vector<Node> nodes;
    };
    const std::vector<Case> cases = {
        {"one byte more than the need", need + 1, KAVRIN_QUERY_OK, all},
        {"exactly the need: the last text fails", need, KAVRIN_QUERY_FULL, two},
        {"the last author fails", areaNeed(two) + 4, KAVRIN_QUERY_FULL, two},
        {"room for the last author only", areaNeed(two) + 5, KAVRIN_QUERY_FULL, two},
        {"the second author fails", areaNeed(one) + 6, KAVRIN_QUERY_FULL, one},
        {"empty area", 0, KAVRIN_QUERY_FULL, {}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.what);
        const Map m = map(64, tc.size);
        EXPECT_EQ(m.code, tc.code);
        EXPECT_EQ(m.nodes, tc.nodes);
    }
}

// The array holds capacity nodes, the terminator included; a duplicate
// needs no node, so an array exactly filled by the distinct messages is
// complete.
TEST_F(ThreadMapTest, NodeCapacityEndsTheWalkWithTheTerminatorInItsLastSlot) {
    w::write(file, thread({message(1, 0, "Root", "r"), message(2, 1, "A", "a"), message(3, 1, "B", "b"),
                           message(3, 1, "B again", "duplicate")}));
    const std::vector<Node> all = {{1, -1, "Root", "r", 1, 0}, {-1, 2, "A", "a", 2, 1}, {-1, -1, "B", "b", 3, 1}};
    const std::vector<Node> two = {{1, -1, "Root", "r", 1, 0}, {-1, -1, "A", "a", 2, 1}};
    const std::vector<Node> one = {{-1, -1, "Root", "r", 1, 0}};
    struct Case {
        uint16_t capacity;
        uint16_t code;
        std::vector<Node> nodes;
    };
    const std::vector<Case> cases = {
        {5, KAVRIN_QUERY_OK, all}, {4, KAVRIN_QUERY_OK, all}, {3, KAVRIN_QUERY_FULL, two},
        {2, KAVRIN_QUERY_FULL, one}, {1, KAVRIN_QUERY_FULL, {}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE("capacity " + std::to_string(tc.capacity));
        const Map m = map(tc.capacity);
        EXPECT_EQ(m.code, tc.code);
        EXPECT_EQ(m.nodes, tc.nodes);
    }
    // No room even for the terminator: nothing written (the guard in map()).
    EXPECT_EQ(map(0).code, KAVRIN_QUERY_FULL);
}

// Links are 16-bit indices, so a map holds at most 32768 nodes however
// large the array; the rest of a bigger thread ends the walk with 102.
TEST_F(ThreadMapTest, MoreMessagesThanLinksCanIndexEndTheWalk) {
    constexpr size_t kIndexable = 32768;
    std::vector<w::ForumThreadMessage> messages;
    for (uint32_t id = 1; id <= kIndexable + 1; ++id) messages.push_back(message(id, 0, "", "x"));
    w::write(file, thread(std::move(messages)));
    const Map m = map(65535, 4 * kIndexable);
    EXPECT_EQ(m.code, KAVRIN_QUERY_FULL);
    ASSERT_EQ(m.nodes.size(), kIndexable);
    EXPECT_EQ(m.nodes[kIndexable - 2].nextSibling, static_cast<int16_t>(kIndexable - 1));
    EXPECT_EQ(m.nodes.back().nextSibling, -1);
}

TEST_F(ThreadMapTest, EarlyFailuresLeaveAnEmptyMap) {
    struct Case {
        const char *what;
        w::Bytes bytes;  // empty: no file at all
        uint16_t code;
    };
    w::Layout layout;
    const w::Bytes whole = w::encode(thread({message(1, 0, "Root", "r")}), &layout);
    const std::vector<Case> cases = {
        {"missing file", {}, KAVRIN_THREAD_NOT_THREAD},
        {"forum message file", w::encode(w::ForumMessageFile{}), KAVRIN_THREAD_NOT_THREAD},
        {"not a CIM file", "plain text, long enough to probe", KAVRIN_THREAD_NOT_THREAD},
        {"thread kind in ten bytes, no common header", w::truncated(whole, 10), KAVRIN_THREAD_UNREADABLE},
        {"thread header cut", w::truncated(whole, layout.end("thread") - 1), KAVRIN_THREAD_UNREADABLE},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.what);
        fs::remove(file);
        if (!tc.bytes.empty()) w::writeBytes(file, tc.bytes);
        const Map m = map();
        EXPECT_EQ(m.code, tc.code);
        EXPECT_TRUE(m.nodes.empty());
    }
    w::writeBytes(file, whole);
    Engine uninitialised;
    const Map m = map(64, 1024, kAnsi, 0, 8, &uninitialised);
    EXPECT_EQ(m.code, KAVRIN_NOT_INITIALISED);
    EXPECT_TRUE(m.nodes.empty());
}

// A text of size 0, or one the work buffer cannot hold, is unreadable; the
// nodes before it stay a linked map.
TEST_F(ThreadMapTest, UnreadableTextEndsTheWalkKeepingTheMapSoFar) {
    const uint32_t bufferSize = lib.bufferSize();
    struct Case {
        const char *what;
        std::string text;
        uint16_t code;
        size_t nodes;
    };
    const std::vector<Case> cases = {
        {"empty text", "", KAVRIN_THREAD_UNREADABLE, 1},
        {"text at the buffer size", std::string(bufferSize, 'x'), KAVRIN_THREAD_UNREADABLE, 1},
        {"text just below the buffer size", std::string(bufferSize - 1, 'x'), KAVRIN_QUERY_OK, 3},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.what);
        w::write(file, thread({message(1, 0, "Root", "r"), message(2, 1, "Big", tc.text), message(3, 1, "After", "a")}));
        const Map m = map(64, 2 * bufferSize);
        EXPECT_EQ(m.code, tc.code);
        ASSERT_EQ(m.nodes.size(), tc.nodes);
        EXPECT_EQ(m.nodes[0].firstChild, tc.nodes > 1 ? 1 : -1);
        if (tc.nodes > 1) {
            EXPECT_EQ(m.nodes[1].text, tc.text);
        }
    }
}

// A text cut short by the end of the file is taken as far as it goes.
TEST_F(ThreadMapTest, TextCutByTheEndOfTheFileIsKept) {
    w::ForumThreadFile f = thread({message(1, 0, "Root", "Question"), message(2, 1, "Cut", "Five!")});
    f.messages[1].header.messageSize = 100;
    const Map m = map(f);
    EXPECT_EQ(m.code, KAVRIN_QUERY_OK);
    EXPECT_EQ(m.nodes, (std::vector<Node>{{1, -1, "Root", "Question", 1, 0}, {-1, -1, "Cut", "Five!", 2, 1}}));
}

// Texts are formatted with soft breaks joined; only the charset, wrap,
// empty-line and tab flags take effect.
TEST_F(ThreadMapTest, TextsAreFormattedWithTheFourDisplayFlagsOnly) {
    struct Case {
        const char *what;
        std::string text;
        uint16_t flags;
        std::string formatted;
    };
    const std::vector<Case> cases = {
        {"soft line breaks are joined", "one\r\ntwo\r\n\r\nthree", kAnsi, "one two\n\nthree"},
        {"empty lines stripped", "a\r\n\r\n\r\nb", kAnsi | StripEmptyLines, "a\nb"},
        {"empty lines kept", "a\r\n\r\n\r\nb", kAnsi, "a\n\n\nb"},
        {"database quoting is not applied", "say \"hi\"", kAnsi | DatabaseExport | TapcisFormat, "say \"hi\""},
        {"tabs expanded", "\tx", kAnsi | ExpandTabs, "        x"},
        {"tabs kept", "\tx", kAnsi, "\tx"},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.what);
        w::write(file, thread({message(1, 0, "Root", tc.text)}));
        const Map m = map(4, 1024, tc.flags);
        EXPECT_EQ(m.code, KAVRIN_QUERY_OK);
        ASSERT_EQ(m.nodes.size(), 1u);
        EXPECT_EQ(m.nodes[0].text, tc.formatted);
    }
}

TEST_F(ThreadMapTest, ClearedAnsiFlagConvertsAuthorAndTextToOem) {
    w::write(file, thread({message(1, 0, "J\xE4ger", "gr\xFC\xDF")}));
    const Map oem = map(4, 1024, 0);
    ASSERT_EQ(oem.nodes.size(), 1u);
    EXPECT_EQ(oem.nodes[0].author, "J\x84ger");
    EXPECT_EQ(oem.nodes[0].text, "gr\x81\xE1");
    const Map ansi = map(4, 1024, AnsiCharset);
    ASSERT_EQ(ansi.nodes.size(), 1u);
    EXPECT_EQ(ansi.nodes[0].author, "J\xE4ger");
    EXPECT_EQ(ansi.nodes[0].text, "gr\xFC\xDF");
}

// Line length 20..32000: a run of x wraps after L - 1 characters.
TEST_F(ThreadMapTest, LineLengthIsClampedTo20Through32000) {
    struct Case {
        int16_t lineLength;
        size_t firstLine;
    };
    const std::vector<Case> cases = {{10, 19}, {-5, 19}, {20, 19}, {21, 20}, {32000, 31999}, {32767, 31999}};
    const std::string text(32010, 'x');
    w::write(file, thread({message(1, 0, "Root", text)}));
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.lineLength);
        const Map m = map(4, 64 * 1024, kAnsi | LineWrap, tc.lineLength);
        ASSERT_EQ(m.nodes.size(), 1u);
        const std::string &t = m.nodes[0].text;
        EXPECT_EQ(t.find('\n'), tc.firstLine);
        EXPECT_EQ(t.substr(0, tc.firstLine), std::string(tc.firstLine, 'x'));
    }
}

// ExpandTabs clamps the tab size to 2..32; without it the size is 8, which
// shows in how the wrap measures a tab.
TEST_F(ThreadMapTest, TabSizeIsClampedWithExpandTabsAndEightWithout) {
    struct Case {
        int16_t tabSize;
        size_t spaces;
    };
    const std::vector<Case> cases = {{1, 2}, {-3, 2}, {2, 2}, {5, 5}, {32, 32}, {64, 32}};
    w::write(file, thread({message(1, 0, "Root", "\tx")}));
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.tabSize);
        const Map m = map(4, 1024, kAnsi | ExpandTabs, 0, tc.tabSize);
        ASSERT_EQ(m.nodes.size(), 1u);
        EXPECT_EQ(m.nodes[0].text, std::string(tc.spaces, ' ') + "x");
    }

    w::write(file, thread({message(1, 0, "Root", "\t" + std::string(15, 'x'))}));
    const Map m = map(4, 1024, kAnsi | LineWrap, 20, 3);
    ASSERT_EQ(m.nodes.size(), 1u);
    EXPECT_EQ(m.nodes[0].text, "\t" + std::string(11, 'x') + "\n" + std::string(4, 'x'));
}

// Cut at every byte: the probe or the headers fail before the walk, or the
// walk keeps every message whose header and at least one text byte are
// there (a header with no text byte at all is an unreadable text).
TEST_F(ThreadMapTest, FileCutAtEveryByteGivesTheMessagesThatArePresent) {
    w::Layout layout;
    const std::vector<w::ForumThreadMessage> messages = {message(1, 0, "Root", "Question text"),
                                                         message(2, 1, "Alice", "First answer"),
                                                         message(3, 2, "Bob", "Answer to Alice")};
    const w::Bytes whole = w::encode(thread(messages), &layout);
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        w::writeBytes(file, w::truncated(whole, cut));
        const Map m = map();
        if (cut < 10) {
            EXPECT_EQ(m.code, KAVRIN_THREAD_NOT_THREAD);
            continue;
        }
        if (cut < layout.end("thread")) {
            EXPECT_EQ(m.code, KAVRIN_THREAD_UNREADABLE);
            EXPECT_TRUE(m.nodes.empty());
            continue;
        }
        size_t complete = 0;
        uint16_t code = KAVRIN_QUERY_OK;
        std::string lastText;
        for (size_t k = 0; k < messages.size(); ++k) {
            const size_t textAt = layout.offset("messages[" + std::to_string(k) + "].text");
            if (cut < textAt) break;
            if (cut == textAt) {
                code = KAVRIN_THREAD_UNREADABLE;
                break;
            }
            ++complete;
            lastText = messages[k].text.substr(0, cut - textAt);
        }
        EXPECT_EQ(m.code, code);
        ASSERT_EQ(m.nodes.size(), complete);
        if (complete > 0) {
            EXPECT_EQ(m.nodes.back().text, lastText);
        }
    }
}

// Any single byte gone bad (IDs, sizes, string lengths) still gives a map
// whose links stay inside it (checked by map()).
TEST_F(ThreadMapTest, AnyDamagedByteStillGivesAValidMap) {
    const w::Bytes whole = w::encode(thread({message(1, 0, "Root", "Question text"), message(2, 1, "Alice", "Answer"),
                                             message(3, 1, "Bob", "Other")}));
    for (size_t at = 0; at < whole.size(); ++at) {
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}}) {
            SCOPED_TRACE("byte " + std::to_string(at) + " = " + std::to_string(value));
            w::Bytes damaged = whole;
            w::patchByte(damaged, at, value);
            w::writeBytes(file, damaged);
            const Map m = map(8, 4096);
            EXPECT_TRUE(m.code == KAVRIN_QUERY_OK || m.code == KAVRIN_QUERY_FULL || m.code == KAVRIN_THREAD_NOT_THREAD ||
                        m.code == KAVRIN_THREAD_UNREADABLE)
                << m.code;
        }
    }
}

}  // namespace

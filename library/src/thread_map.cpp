// DLL_GETTHREADMAP: the reply tree of a forum thread file, one node per
// distinct message with its author and its text formatted for the screen.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "convert_common.h"
#include "file_reader.h"
#include "queries.h"
#include "records.h"
#include "text_engine.h"

namespace kavrin {

namespace {

constexpr uint16_t kThreadFlags = AnsiCharset | LineWrap | StripEmptyLines | ExpandTabs;  // 0x0F00
constexpr int kMinMapLineLength = 20;
constexpr int kMaxMapLineLength = 32000;
constexpr int16_t kNoLink = -1;
// Links are 16-bit signed indices: 0..32767.
constexpr size_t kMaxLinkedNodes = 32768;

int clampTo(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

// Authors and texts one after another from the area's start, each with its
// NUL.  A text is placed only while used + need stays below the size, so the
// area's last byte is never filled.
class TextArea {
public:
    TextArea(char *start, uint32_t size) : start_(start), size_(start ? size : 0) {}

    // Reserves need bytes (text plus NUL, need > size of text allowed) and
    // copies the text; nullptr when it does not fit.
    char *place(const char *text, size_t length, size_t need) {
        if (used_ + need >= size_) return nullptr;
        char *dest = start_ + used_;
        std::memcpy(dest, text, length);
        dest[length] = '\0';
        used_ += need;
        return dest;
    }

private:
    char *start_;
    uint64_t size_;
    uint64_t used_ = 0;
};

// Orphans become roots; the lowest-index root moves to node 0; then every
// node gets its first child (lowest index whose parent is this message, the
// node itself included) and its next sibling (next higher index with the
// same parent, so all roots are siblings).  Cycles of parent IDs stay as
// they are: every link still names a node of the array.
void linkNodes(std::vector<ThreadMapNode> &nodes, const std::unordered_set<uint32_t> &ids) {
    for (ThreadMapNode &node : nodes)
        if (node.parentId != 0 && !ids.contains(node.parentId)) node.parentId = 0;

    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].parentId != 0) continue;
        if (i != 0) std::swap(nodes[0], nodes[i]);
        break;
    }

    // Walking down from the end leaves, per parent ID, the lowest index seen
    // so far: the next sibling of the node before it.
    std::unordered_map<uint32_t, int16_t> lowestWithParent;
    lowestWithParent.reserve(nodes.size());
    for (size_t i = nodes.size(); i-- > 0;) {
        auto [it, inserted] = lowestWithParent.try_emplace(nodes[i].parentId, kNoLink);
        nodes[i].nextSibling = it->second;
        it->second = static_cast<int16_t>(i);
    }
    for (ThreadMapNode &node : nodes) {
        const auto it = lowestWithParent.find(node.messageId);
        node.firstChild = it == lowestWithParent.end() ? kNoLink : it->second;
    }
}

// Reads the messages into nodes until the end of the file, a damaged record
// or a full area; returns the result code of the walk.
uint16_t walkMessages(Engine &engine, InputFile &file, Reader &in, uint16_t flags, size_t maxNodes,
                      TextArea &area, std::vector<ThreadMapNode> &nodes, std::unordered_set<uint32_t> &ids) {
    RecordSet &rs = engine.records();
    ForumThreadMessageHeader &header = rs.threadMessage;
    BodyBuffer body = engine.body();
    ConvertContext cx{engine.run(), rs, body, engine.work()};
    const bool convert = (flags & AnsiCharset) == 0;

    while (readForumThreadMessageHeader(in, header, convert)) {
        if (ids.contains(header.messageId)) {
            // A second copy of a message: the first one stands.
            if (!file.seekRelative(header.messageSize)) return KAVRIN_THREAD_UNREADABLE;
            continue;
        }
        if (nodes.size() >= maxNodes) return KAVRIN_QUERY_FULL;

        const PString &name = header.authorName;
        char *author = area.place(name.c_str(), name.stored, size_t{name.stored} + 1);
        if (author == nullptr) return KAVRIN_QUERY_FULL;

        // A text at or above the work buffer's size cannot be held: unreadable.
        if (readMessageText(cx, file, header.messageSize, convert) == 0) return KAVRIN_THREAD_UNREADABLE;
        formatBody(body, flags, true, engine.run().lineLength, engine.run().tabSize);
        char *text = area.place(body.data, body.length, size_t{body.length} + 1);
        if (text == nullptr) return KAVRIN_QUERY_FULL;

        nodes.push_back(ThreadMapNode{kNoLink, kNoLink, author, text, header.messageId, header.parentId});
        ids.insert(header.messageId);
    }
    return KAVRIN_QUERY_OK;
}

}  // namespace

uint16_t getThreadMap(Engine &engine, const std::string &threadPath, ThreadMapNode *nodes, uint16_t nodeCapacity,
                      char *textArea, uint32_t textAreaSize, uint16_t flags, int16_t lineLength, int16_t tabSize) {
    const size_t capacity = nodes != nullptr ? nodeCapacity : 0;
    auto terminate = [nodes, capacity](size_t at) {
        if (at >= capacity) return;
        nodes[at].author = nullptr;
        nodes[at].text = nullptr;
    };
    terminate(0);

    if (!engine.initialised()) return KAVRIN_NOT_INITIALISED;
    if (probeKind(threadPath) != KindForumThread) return KAVRIN_THREAD_NOT_THREAD;

    flags &= kThreadFlags;
    RunContext &run = engine.run();
    run.lineLength = static_cast<uint16_t>(clampTo(lineLength, kMinMapLineLength, kMaxMapLineLength));
    run.tabSize = (flags & ExpandTabs) ? static_cast<uint16_t>(clampTo(tabSize, kMinTabSize, kMaxTabSize))
                                       : kDefaultTabSize;

    InputFile file;
    if (!file.open(threadPath)) return KAVRIN_THREAD_UNREADABLE;
    Reader in(file);
    const bool convert = (flags & AnsiCharset) == 0;
    if (!readCommonHeader(in, engine.records().common, convert) ||
        !readForumThreadHeader(in, engine.records().thread, convert))
        return KAVRIN_THREAD_UNREADABLE;
    if (capacity == 0) return KAVRIN_QUERY_FULL;

    // One slot stays for the terminator.
    const size_t maxNodes = std::min(capacity - 1, kMaxLinkedNodes);
    std::vector<ThreadMapNode> made;
    std::unordered_set<uint32_t> ids;
    TextArea area(textArea, textAreaSize);
    const uint16_t result = walkMessages(engine, file, in, flags, maxNodes, area, made, ids);
    file.close();

    linkNodes(made, ids);
    std::copy(made.begin(), made.end(), nodes);
    terminate(made.size());
    return result;
}

}  // namespace kavrin

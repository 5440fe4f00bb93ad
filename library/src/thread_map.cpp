// DLL_GETTHREADMAP: the reply tree of a forum thread file, one node per
// distinct message with its author and its text formatted for the screen.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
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
constexpr int kMinMapLineLength = KAVRINW_MIN_MAP_LINE_LENGTH;
constexpr int kMaxMapLineLength = KAVRINW_MAX_MAP_LINE_LENGTH;
constexpr int16_t kNoLink = -1;
// Links are 16-bit signed indices: 0..32767.
constexpr size_t kMaxLinkedNodes = 32768;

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
// or a full area; returns the result code of the walk.  place(text, length,
// need) keeps a text and returns where it now lies, or null when there is no
// room for it.
template <typename Place>
uint16_t walkMessages(Engine &engine, InputFile &file, Reader &in, uint16_t flags, size_t maxNodes, Place place,
                      std::vector<ThreadMapNode> &nodes, std::unordered_set<uint32_t> &ids) {
    RecordSet &rs = engine.records();
    ForumThreadMessageHeader &header = rs.threadMessage;
    BodyBuffer body = engine.body();
    ConvertContext cx{engine.run(), rs, body, engine.work(), file};
    const bool convert = (flags & AnsiCharset) == 0;

    while ((in.mayEnd(), readForumThreadMessageHeader(in, header, convert))) {
        if (ids.contains(header.messageId)) {
            // A second copy of a message: the first one stands.
            if (!file.seekRelative(header.messageSize)) return KAVRIN_THREAD_UNREADABLE;
            continue;
        }
        if (nodes.size() >= maxNodes) return KAVRIN_QUERY_FULL;

        const PString &name = header.authorName;
        const char *author = place(name.c_str(), name.stored, size_t{name.stored} + 1);
        if (author == nullptr) return KAVRIN_QUERY_FULL;

        // A text at or above the work buffer's size cannot be held: unreadable.
        if (readMessageText(cx, file, header.messageSize, convert) == 0) return KAVRIN_THREAD_UNREADABLE;
        formatBody(body, flags, true, engine.run().lineLength, engine.run().tabSize);
        const char *text = place(body.data, body.length, size_t{body.length} + 1);
        if (text == nullptr) return KAVRIN_QUERY_FULL;

        nodes.push_back(ThreadMapNode{kNoLink, kNoLink, const_cast<char *>(author), const_cast<char *>(text),
                                      header.messageId, header.parentId});
        ids.insert(header.messageId);
    }
    return KAVRIN_QUERY_OK;
}

// The steps before the walk: the kind, the formatting settings, the file's
// headers.  KAVRIN_QUERY_OK with the file at its first message, or the code
// that ends the call.
uint16_t openThreadMap(Engine &engine, const std::string &threadPath, uint16_t flags, int16_t lineLength,
                       int16_t tabSize, InputFile &file) {
    if (!engine.initialised()) return KAVRIN_NOT_INITIALISED;
    if (probeKind(threadPath) != KindForumThread) return KAVRIN_THREAD_NOT_THREAD;

    RunContext &run = engine.run();
    run.lineLength = static_cast<uint16_t>(std::clamp<int>(lineLength, kMinMapLineLength, kMaxMapLineLength));
    run.tabSize = (flags & ExpandTabs) ? static_cast<uint16_t>(std::clamp<int>(tabSize, kMinTabSize, kMaxTabSize))
                                       : kDefaultTabSize;

    if (!file.open(threadPath)) return KAVRIN_THREAD_UNREADABLE;
    Reader in(file);
    const bool convert = (flags & AnsiCharset) == 0;
    if (!readCommonHeader(in, engine.records().common, convert) ||
        !readForumThreadHeader(in, engine.records().thread, convert))
        return KAVRIN_THREAD_UNREADABLE;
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

    flags &= kThreadFlags;
    InputFile file;
    if (const uint16_t opened = openThreadMap(engine, threadPath, flags, lineLength, tabSize, file);
        opened != KAVRIN_QUERY_OK)
        return opened;
    if (capacity == 0) return KAVRIN_QUERY_FULL;

    // One slot stays for the terminator.
    const size_t maxNodes = std::min(capacity - 1, kMaxLinkedNodes);
    std::vector<ThreadMapNode> made;
    std::unordered_set<uint32_t> ids;
    TextArea area(textArea, textAreaSize);
    Reader in(file);
    const uint16_t result = walkMessages(
        engine, file, in, flags, maxNodes,
        [&area](const char *text, size_t length, size_t need) { return area.place(text, length, need); }, made, ids);
    file.close();

    linkNodes(made, ids);
    std::copy(made.begin(), made.end(), nodes);
    terminate(made.size());
    return result;
}

ThreadMap mapThread(Engine &engine, const std::string &threadPath, uint16_t flags, int16_t lineLength,
                    int16_t tabSize) {
    ThreadMap map;
    flags &= kThreadFlags;
    InputFile &file = engine.input();
    map.code = openThreadMap(engine, threadPath, flags, lineLength, tabSize, file);
    if (map.code != KAVRIN_QUERY_OK) {
        file.close();
        return map;
    }

    std::vector<ThreadMapNode> made;
    std::unordered_set<uint32_t> ids;
    std::deque<std::string> texts;  // stays where it is while it grows
    Reader in(file);
    map.code = walkMessages(
        engine, file, in, flags, kMaxLinkedNodes,
        [&texts](const char *text, size_t length, size_t) { return texts.emplace_back(text, length).c_str(); }, made,
        ids);
    static_cast<ReadExtent &>(map) = finishReading(file);
    file.close();

    linkNodes(made, ids);
    const auto index = [](int16_t link) { return link < 0 ? std::nullopt : std::optional<size_t>(link); };
    for (const ThreadMapNode &n : made)
        map.nodes.push_back(ThreadNode{index(n.firstChild), index(n.nextSibling), n.author, n.text, n.messageId,
                                       n.parentId});
    return map;
}

}  // namespace kavrin

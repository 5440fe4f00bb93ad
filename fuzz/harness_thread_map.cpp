// The thread map of the input as a .thd file, with several node arrays,
// text areas and formatting settings.
#include <cstring>
#include <memory>
#include <unordered_set>

#include "fuzz/harness.h"

namespace kavrin::fuzz {

namespace {

struct MapCall {
    uint16_t nodeCapacity;
    uint32_t textAreaSize;  // 0: as large as the file (the viewer's choice)
    uint16_t flags;
    int16_t lineLength;
    int16_t tabSize;
    bool fallbackBuffers;
};

constexpr MapCall kCalls[] = {
    {1600, 0, AnsiCharset | LineWrap, 80, 8, false},            // the file viewer
    {4, 96, 0, 0, 8, true},                                     // everything small, OEM text
    {1600, 1u << 17, LineWrap | StripEmptyLines | ExpandTabs, 20, 3, false},
    {1, 1u << 16, 0xFFFF, 32767, -1, false},                    // no room for a node; stray flag bits
};

void checkText(const char *s, const char *area, uint32_t size) {
    check(s >= area && s < area + size, "thread map text outside the text area");
    const void *nul = std::memchr(s, '\0', static_cast<size_t>(area + size - s));
    check(nul != nullptr && static_cast<const char *>(nul) < area + size - 1,
          "thread map text not terminated before the area's last byte");
}

void mapOnce(const std::string &path, const MapCall &call, uint32_t fileSize) {
    const uint32_t areaSize = call.textAreaSize ? call.textAreaSize : fileSize;
    // make_unique value-initialises the array, so the nodes do not start out with random pointers.
    auto nodes = std::make_unique<ThreadMapNode[]>(call.nodeCapacity);
    // An empty file with textAreaSize 0 gives an area of size 0; one byte is still allocated, but
    // the library is told 0.
    auto area = std::make_unique<char[]>(areaSize ? areaSize : 1);
    const uint16_t rc = getThreadMap(library(call.fallbackBuffers), path, nodes.get(), call.nodeCapacity, area.get(),
                                     areaSize, call.flags, call.lineLength, call.tabSize);
    check(rc == KAVRIN_QUERY_OK || rc == KAVRIN_QUERY_FULL || rc == KAVRIN_THREAD_NOT_THREAD ||
              rc == KAVRIN_THREAD_UNREADABLE,
          "thread map result outside its set");
    const bool isThread = probeKind(path) == KindForumThread;
    check((rc == KAVRIN_THREAD_NOT_THREAD) == !isThread, "thread map disagrees with the kind probe");

    size_t count = 0;
    while (count < call.nodeCapacity && nodes[count].author != nullptr) ++count;
    // The terminator takes a node of its own: with a capacity of 1 the count must be 0, and with 4
    // it is at most 3.
    check(count < call.nodeCapacity, "thread map without a terminator inside the node array");
    check(nodes[count].text == nullptr, "terminator with a text");
    if (!isThread) check(count == 0, "nodes made from a file that is not a thread");

    // All IDs are gathered before any parent is looked up, since a parent may stand later in the
    // array than its reply.
    std::unordered_set<uint32_t> ids;
    for (size_t i = 0; i < count; ++i) {
        const ThreadMapNode &n = nodes[i];
        checkText(n.author, area.get(), areaSize);
        checkText(n.text, area.get(), areaSize);
        check(ids.insert(n.messageId).second, "one message ID in two nodes");
        check(n.firstChild >= -1 && n.firstChild < static_cast<int>(count), "first child out of range");
        // Siblings must lie further on in the array, so a sibling chain cannot loop. A first child
        // may have any index, even one before its parent.
        check(n.nextSibling == -1 || (n.nextSibling > static_cast<int>(i) && n.nextSibling < static_cast<int>(count)),
              "next sibling out of range");
    }
    bool anyRoot = false;
    for (size_t i = 0; i < count; ++i) {
        const ThreadMapNode &n = nodes[i];
        // Parent 0 marks a root. A reply to message 99 may keep that parent only if node 99 is in
        // the map.
        check(n.parentId == 0 || ids.contains(n.parentId), "a parent that is not in the map");
        // The links serve as indexes here, so the range checks of the first loop must come before
        // this one.
        if (n.firstChild >= 0) check(nodes[n.firstChild].parentId == n.messageId, "first child of another parent");
        if (n.nextSibling >= 0) check(nodes[n.nextSibling].parentId == n.parentId, "sibling of another parent");
        anyRoot = anyRoot || n.parentId == 0;
    }
    // The condition matters: messages that name each other as parents can leave a map with no root
    // at all.
    if (anyRoot) check(nodes[0].parentId == 0, "node 0 is not a root");
}

}  // namespace

void threadMapOneInput(const uint8_t *data, size_t size) {
    static const std::filesystem::path path = scratchDirectory() / "INPUT.THD";
    writeFile(path, data, size);
    // The file is written once and every call reads the same bytes, so results differ only through
    // the settings.
    for (const MapCall &call : kCalls) mapOnce(path.string(), call, static_cast<uint32_t>(size));
}

}  // namespace kavrin::fuzz

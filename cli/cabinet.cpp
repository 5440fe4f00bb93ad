#include "cli/cabinet.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <unordered_set>

#include "app/core/message_filter.h"

namespace kavrin::cli {

namespace {

// The folder list's size is a 16-bit count of bytes.
constexpr uint16_t kFolderListBytes = std::numeric_limits<uint16_t>::max();

// A listed file takes one record slot and at most eight texts: its path
// (folder, '/', a name of up to NAME_MAX bytes) and seven PStrings of up to
// 255 bytes, each with its NUL.
constexpr uint64_t kNameMax = 255;
constexpr uint64_t kPStringMax = 255;
constexpr uint64_t kOtherTexts = 7;
constexpr uint64_t kNotifyEvery = 10;  // the library reports after every tenth file
constexpr uint64_t kSlot = sizeof(MessageListRecord);

uint64_t stringsPerFile(const std::string &folder) {
    return folder.size() + 1 + kNameMax + 1 + kOtherTexts * (kPStringMax + 1);
}

// Thread map sizing.  A message record takes at least this many bytes of
// the file; a formatted text can outgrow its stored form (tabs, wrapping).
constexpr uint64_t kMinMessageRecord = 38;
constexpr uint64_t kTextSlack = 64 * 1024;
constexpr int kThreadRetries = 8;
constexpr uint16_t kMaxNodeCapacity = std::numeric_limits<uint16_t>::max();
constexpr uint64_t kMaxTextArea = std::numeric_limits<uint32_t>::max();

constexpr std::array<std::pair<uint16_t, std::string_view>, 5> kKindNames = {{
    {KindEMail, "email"},
    {KindForumMessage, "forum-message"},
    {KindForumThread, "forum-thread"},
    {KindDisplayArticle, "display-article"},
    {KindNewsStory, "news-story"},
}};

}  // namespace

// ---- Folder list ------------------------------------------------------------

FolderList readFolderList(const std::string &cabinetDir) {
    // Entries hold pointers: keep the area aligned for them.
    std::vector<FolderListEntry> area(kFolderListBytes / sizeof(FolderListEntry) + 1);
    FolderList list;
    list.code = Library::folderList(cabinetDir, area.data(), kFolderListBytes);
    for (const FolderListEntry &e : area) {
        if (e.path == nullptr) break;
        list.folders.push_back(Folder{e.path, e.name != nullptr ? e.name : ""});
    }
    return list;
}

// ---- Message list -----------------------------------------------------------

void MessageList::grow(Area &area, uint32_t used, uint64_t needed) {
    if (area.size >= needed) return;
    uint64_t size = std::max<uint64_t>(area.size, 4096);
    while (size < needed) size *= 2;
    size = std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max());
    auto data = std::make_unique<std::byte[]>(size);
    if (area.data && used > 0) std::memcpy(data.get(), area.data.get(), used);
    area.data = std::move(data);
    area.size = static_cast<uint32_t>(size);
}

uint16_t MessageList::read(Library &library, const std::string &folderPath) {
    const uint64_t perFile = stringsPerFile(folderPath);
    records_.clear();
    MessageListBuffers b{};
    // Room for the files up to the next progress call, and the terminator.
    auto ensureRoom = [&] {
        grow(recordsArea_, b.recordsUsed, b.recordsUsed + (kNotifyEvery + 1) * kSlot);
        grow(stringsArea_, b.stringsUsed, b.stringsUsed + kNotifyEvery * perFile);
        b.recordsStart = recordsArea_.data.get();
        b.recordsSize = recordsArea_.size;
        b.stringsStart = reinterpret_cast<char *>(stringsArea_.data.get());
        b.stringsSize = stringsArea_.size;
    };
    ensureRoom();
    const uint16_t code = library.messageList(folderPath, b, [&](uint16_t, uint32_t) {
        ensureRoom();
        return true;
    });
    if (code != KAVRIN_QUERY_OK && code != KAVRIN_QUERY_FULL) return code;
    const auto *slots = reinterpret_cast<const MessageListRecord *>(recordsArea_.data.get());
    for (uint64_t i = 0; (i + 1) * kSlot <= b.recordsUsed && slots[i].path != nullptr; ++i)
        records_.push_back(&slots[i]);
    return code;
}

// ---- Thread map -------------------------------------------------------------

ThreadMap readThreadMap(Library &library, const std::string &path, uint16_t flags, int16_t lineLength,
                        int16_t tabSize) {
    std::error_code ec;
    const uint64_t fileSize = std::filesystem::file_size(path, ec);
    const uint64_t bytes = ec ? 0 : fileSize;
    uint64_t capacity = std::min<uint64_t>(bytes / kMinMessageRecord + 2, kMaxNodeCapacity);
    uint64_t textSize = std::min<uint64_t>(2 * bytes + kTextSlack, kMaxTextArea);

    ThreadMap map;
    for (int attempt = 0;; ++attempt) {
        std::vector<ThreadMapNode> nodes(capacity);
        std::vector<char> text(textSize);
        map.code = library.threadMap(path, nodes.data(), static_cast<uint16_t>(capacity), text.data(),
                                     static_cast<uint32_t>(textSize), flags, lineLength, tabSize);
        map.nodes.clear();
        for (const ThreadMapNode &n : nodes) {
            if (n.author == nullptr && n.text == nullptr) break;
            map.nodes.push_back(ThreadNode{n.firstChild, n.nextSibling, n.author != nullptr ? n.author : "",
                                           n.text != nullptr ? n.text : "", n.messageId, n.parentId});
        }
        if (map.code != KAVRIN_QUERY_FULL || attempt == kThreadRetries) return map;
        // Full: the node array when it was used up, else the text area.
        if (map.nodes.size() + 1 >= capacity && capacity < kMaxNodeCapacity)
            capacity = std::min<uint64_t>(capacity * 2, kMaxNodeCapacity);
        else if (textSize < kMaxTextArea)
            textSize = std::min<uint64_t>(textSize * 2, kMaxTextArea);
        else
            return map;
    }
}

std::vector<ThreadLine> walkThread(const std::vector<ThreadNode> &nodes) {
    std::vector<ThreadLine> lines;
    std::vector<bool> seen(nodes.size(), false);
    const auto valid = [&](int16_t index) { return index >= 0 && static_cast<size_t>(index) < nodes.size(); };
    // Pending starts of sibling chains with their depth; a chain is followed
    // node by node, each node's replies before its next sibling.
    std::vector<ThreadLine> pending;
    auto walkFrom = [&](size_t start) {
        pending.push_back(ThreadLine{start, 0});
        while (!pending.empty()) {
            ThreadLine at = pending.back();
            pending.pop_back();
            if (seen[at.node]) continue;
            seen[at.node] = true;
            lines.push_back(at);
            const ThreadNode &n = nodes[at.node];
            if (valid(n.nextSibling)) pending.push_back(ThreadLine{static_cast<size_t>(n.nextSibling), at.depth});
            if (valid(n.firstChild)) pending.push_back(ThreadLine{static_cast<size_t>(n.firstChild), at.depth + 1});
        }
    };
    for (size_t i = 0; i < nodes.size(); ++i)
        if (!seen[i]) walkFrom(i);
    return lines;
}

// ---- Names ------------------------------------------------------------------

std::string_view kindName(uint16_t kind) {
    for (const auto &[code, name] : kKindNames)
        if (code == kind) return name;
    return {};
}

uint16_t kindFromName(std::string_view name) {
    for (const auto &[code, known] : kKindNames)
        if (known == name) return code;
    return 0;
}

std::string probeName(uint8_t kind) {
    if (const std::string_view name = kindName(kind); !name.empty()) return std::string(name);
    if (kind == KindNotCim) return "not-cim";
    if (kind == KindCannotOpen) return "unreadable";
    return "unknown-" + std::to_string(kind);
}

std::string isoDate(uint32_t time) {
    const wkavrin::CreationTime t = wkavrin::creationTime(time);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

}  // namespace kavrin::cli

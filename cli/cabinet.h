// The library's three cabinet queries with caller-owned areas that grow as
// needed, and the names and dates the tool shows for their records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kavrin/library.h"

namespace kavrin::cli {

// ---- Folder list ------------------------------------------------------------

struct Folder {
    std::string path;  // as the library built it
    std::string name;  // as CABINET.DAT holds it (Windows-1252)
};

struct FolderList {
    uint16_t code = 0;  // the library's: 0, 100, 101, 102
    std::vector<Folder> folders;
};

// The folder list of a cabinet directory (absolute, no trailing '/'), read
// with the largest area the 16-bit size allows.
FolderList readFolderList(const std::string &cabinetDir);

// ---- Message list -----------------------------------------------------------

// The messages of one folder.  The records point into areas this object
// owns, so it moves but does not copy.
class MessageList {
public:
    MessageList() = default;
    MessageList(MessageList &&) noexcept = default;
    MessageList &operator=(MessageList &&) noexcept = default;

    // Lists the folder; the areas grow during the library's progress calls so
    // that the listing never runs out of room.  Returns the library's code.
    uint16_t read(Library &library, const std::string &folderPath);

    const std::vector<const MessageListRecord *> &records() const { return records_; }

private:
    struct Area {
        std::unique_ptr<std::byte[]> data;
        uint32_t size = 0;
    };
    static void grow(Area &area, uint32_t used, uint64_t needed);

    Area recordsArea_, stringsArea_;
    std::vector<const MessageListRecord *> records_;
};

// ---- Thread map -------------------------------------------------------------

struct ThreadNode {
    int16_t firstChild = -1;
    int16_t nextSibling = -1;
    std::string author;  // Windows-1252
    std::string text;    // formatted, lines separated by '\n'
    uint32_t messageId = 0;
    uint32_t parentId = 0;
};

struct ThreadMap {
    uint16_t code = 0;  // the library's: 0, 5, 102, 200, 201
    std::vector<ThreadNode> nodes;
};

// The reply tree of a thread file; the node array and the text area are
// sized from the file and retried larger while the library says they are full.
ThreadMap readThreadMap(Library &library, const std::string &path, uint16_t flags, int16_t lineLength,
                        int16_t tabSize);

// One node in the order a reader meets it: depth-first from node 0 along
// replies and then siblings, every node once, even when the parent IDs form
// a cycle; nodes that cannot be reached from node 0 follow as roots of their
// own.
struct ThreadLine {
    size_t node = 0;
    size_t depth = 0;
};
std::vector<ThreadLine> walkThread(const std::vector<ThreadNode> &nodes);

// ---- Names ------------------------------------------------------------------

// The tool's name of a file kind ("email", "forum-thread", ...); empty for a
// kind that has none.
std::string_view kindName(uint16_t kind);
// The kind of a name given on the command line; 0 when there is none.
uint16_t kindFromName(std::string_view name);
// What the kind probe's answer means, for people: a kind name, or "not-cim",
// "unreadable" or "unknown-N".
std::string probeName(uint8_t kind);

// "YYYY-MM-DDTHH:MM:SS" of a record's creation time (local time, no zone).
std::string isoDate(uint32_t time);

}  // namespace kavrin::cli

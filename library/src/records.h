// The records of the CIM message files and their readers.  Byte order is
// little-endian; records follow each other without padding.  The offsets and
// sizes below are those of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "file_reader.h"

namespace kavrin {

// ---- Field sizes of the file ------------------------------------------------
inline constexpr size_t kMarkPartSize = 3;          // "VIS", "000"
inline constexpr size_t kProbeSize = 10;            // bytes the kind probe reads
inline constexpr size_t kKindOffset = 9;            // CommonHeader kind byte
inline constexpr size_t kCimDateSize = 6;
inline constexpr uint32_t kNotReadBit = 0x80000000u;  // CommonHeader presentation dword
inline constexpr uint32_t kPresentationSizeMask = 0x7FFFFFFFu;

// In-memory slot sizes of the list storage: every string takes a 257-byte
// slot, so a recipient takes 518 bytes and a contents item 781.  These decide
// which e-mail headers fit the work buffer (126 recipients in 65504 bytes).
inline constexpr uint32_t kStringSlot = 257;
inline constexpr uint32_t kRecipientSlot = 2 * kStringSlot + 4;
inline constexpr uint32_t kContentsSlot = 1 + 4 + 3 * kStringSlot + 1 + 4;

// ---- Primitive types ---------------------------------------------------------

// Length-prefixed string: 1 length byte n, then n bytes.  In memory the text
// is terminated; a NUL inside it ends it for every length test (use size()),
// while stored keeps the length byte as read.
struct PString {
    uint8_t stored = 0;
    char text[256] = {};
    size_t size() const;  // strlen(text)
    const char *c_str() const { return text; }
    bool empty() const { return text[0] == '\0'; }
};

struct CimDate {
    uint8_t second = 0, minute = 0, hour = 0, day = 0, month = 0, year = 0;  // year - 1970
    bool defined() const { return month >= 1 && month <= 12; }
};

// ---- Records -------------------------------------------------------------------

struct CommonHeader {
    char markPart1[kMarkPartSize] = {};
    char markPart2[kMarkPartSize] = {};
    uint8_t unused6 = 0;
    uint16_t unused7 = 0;
    uint8_t kind = 0;
    CimDate created;    // for threads: last update
    CimDate received;   // for threads: thread created
    uint32_t presentation = 0;  // bit 31 'Not read', bits 0..30 presentation size
    PString subject, creatorName, creatorAddress, serviceName;
    uint32_t presentationSize() const { return presentation & kPresentationSizeMask; }
    bool notRead() const { return (presentation & kNotReadBit) != 0; }
    bool hasMark() const;  // "VIS" then "000"
};

struct RecipientEntry {
    PString name, address;
    uint32_t options = 0;
};

struct ContentsItem {
    uint8_t id = 0;
    uint32_t size = 0;  // as stored
    PString subject, fileName;
    uint8_t type = 0;   // 0 text, 2 GIF, 3 binary, 4 text file, 5 text object, 6 JPEG, 255 MAC binary
    uint32_t directoryId = 0;
    PString pathName;
};

// The list storage of one header (work buffer 2 for a MessageHeader, 3 for an
// EMailHeader): lists are accounted in slots against the buffer size, and a
// list that would take the running total over it makes the header unreadable.
class ListStorage {
public:
    void configure(uint32_t bufferSize);   // reserves once; no allocation per file
    void clear();
    // Accounts count entries of slotSize; false when they do not fit.
    bool reserve(uint32_t count, uint32_t slotSize);
    std::vector<RecipientEntry> recipients;
    std::vector<ContentsItem> contents;
    uint32_t used() const { return used_; }
private:
    uint32_t capacity_ = 0;
    uint32_t used_ = 0;
};

// A list inside a ListStorage (indices stay valid; no pointers into vectors).
struct ListRef {
    uint32_t first = 0, count = 0;
};

struct MessageHeader {
    uint16_t length = 0;
    CimDate created, received;
    PString subject, authorName, authorAddress;
    uint8_t primaryCount = 0;
    ListRef primary;
    bool flagsPresent = false;
    uint16_t flags = 0;
    uint16_t furtherPrimaryCount = 0;
    ListRef furtherPrimary;
};

struct EMailHeader {
    uint16_t length = 0;
    uint8_t emailType = 0;  // 0 untyped, 1 in basket, 2 out basket, 3 received cabinet, 4 unsent cabinet
    uint8_t copyCount = 0;
    ListRef copies;
    uint8_t blindCount = 0;
    ListRef blinds;
    PString messageId;
    uint32_t options = 0;
    uint8_t sendOptions1 = 0;
    CimDate releaseDate, expirationDate;
    PString inReplyTo;
    uint8_t contentsCount = 0;
    ListRef contents;
    bool sendOptions2Present = false;
    uint8_t sendOptions2 = 0;
    uint16_t furtherCopyCount = 0;
    ListRef furtherCopies;
    uint16_t furtherBlindCount = 0;
    ListRef furtherBlinds;
};

struct CommonMessageHeader {
    uint16_t length = 0;
    CimDate created, received;
    PString subject, authorName, authorAddress;
    uint8_t recipientCount = 0;  // must be 1
    PString recipientName, recipientAddress;
    uint32_t options = 0;
    bool flagsPresent = false;
    uint16_t flags = 0;
};

struct ForumMessageHeader {
    uint16_t length = 0;
    uint32_t messageId = 0, parentId = 0, nextSiblingId = 0, firstChildId = 0;
    uint8_t replies = 0;
    uint8_t sectionId = 0;
    PString sectionName, serviceName;
    uint8_t flags = 0;
    uint32_t threadId = 0;
    uint32_t messageSize = 0;
    PString forumName;  // a copy of serviceName when absent
};

struct ForumThreadHeader {
    uint16_t unused = 0;
    uint8_t sectionId = 0;
    PString serviceName;
    uint32_t threadId = 0;
    PString sectionName, forumName;
    uint16_t messageCount = 0;  // as stored
    PString subject;
    uint32_t highWaterMark = 0;
};

struct ForumThreadMessageHeader {
    uint16_t unused = 0;
    uint32_t messageId = 0, parentId = 0, firstChildId = 0, nextSiblingId = 0;  // child before sibling
    uint8_t replies = 0;
    CimDate created, received;
    PString authorName, authorAddress, recipientName, recipientAddress;
    uint8_t flags = 0;
    uint16_t messageSize = 0;
};

struct EnsStoryHeader {
    uint16_t unused = 0;
    uint32_t storyNumber = 0;
    CimDate created;
    PString wireId, title;
    uint32_t storySize = 0;
};

// One record of each kind, owned by a library instance.
struct RecordSet {
    CommonHeader common;
    MessageHeader message;
    EMailHeader email;
    CommonMessageHeader commonMessage;
    ForumMessageHeader forumMessage;
    ForumThreadHeader thread;
    ForumThreadMessageHeader threadMessage;
    EnsStoryHeader story;
    ListStorage primaryLists;  // work buffer 2: the MessageHeader's recipients
    ListStorage emailLists;    // work buffer 3: the EMailHeader's lists
};

// ---- Readers -------------------------------------------------------------------
// Each reads one record field by field in file order and returns true when
// every field could be read.  On false the record's contents are unspecified.

bool readCommonHeader(Reader &in, CommonHeader &rec, bool convert);
bool readMessageHeader(Reader &in, MessageHeader &rec, ListStorage &lists, bool convert);
bool readEMailHeader(Reader &in, EMailHeader &rec, ListStorage &lists, bool convert);
bool readCommonMessageHeader(Reader &in, CommonMessageHeader &rec, bool convert);
bool readForumMessageHeader(Reader &in, ForumMessageHeader &rec, bool convert);
bool readForumThreadHeader(Reader &in, ForumThreadHeader &rec, bool convert);
bool readForumThreadMessageHeader(Reader &in, ForumThreadMessageHeader &rec, bool convert);
bool readEnsStoryHeader(Reader &in, EnsStoryHeader &rec, bool convert);

// Reads up to size bytes into buffer (size below the buffer's capacity),
// terminates after the bytes read, converts when asked; returns the count, 0
// on a read error.  A short read at the end of the file is accepted; the
// file notes how much of the declared length (size unless the reader asks
// for more, such as the rest of the file) was not there.
uint32_t readBody(char *buffer, uint32_t size, InputFile &file, bool convert, uint32_t declared);
inline uint32_t readBody(char *buffer, uint32_t size, InputFile &file, bool convert) {
    return readBody(buffer, size, file, convert, size);
}
// The dword length T, then T bytes as readBody (0 when T cannot be read or
// exceeds limit).
uint32_t readNewsBody(char *buffer, uint32_t limit, InputFile &file, bool convert);

// The kind probe: 255 cannot open, 254 not a CIM file, else byte 9.
uint8_t probeKind(const std::string &path);
// The file is a regular file (a symbolic link is followed) whose first bytes
// hold the mark the kind probe looks for, whatever its kind byte says.
bool hasCimMark(const std::string &path);

// ANSI (Windows) to code page 437, for bytes 0x80..0xFF (index byte - 0x80).
extern const uint8_t kAnsiToOem[128];
void convertToOem(char *text, size_t size);

// Convenience accessors for the lists of a header.
inline std::span<const RecipientEntry> recipients(const ListStorage &s, ListRef r) {
    return {s.recipients.data() + r.first, r.count};
}
inline std::span<const ContentsItem> contentsItems(const ListStorage &s, ListRef r) {
    return {s.contents.data() + r.first, r.count};
}

}  // namespace kavrin

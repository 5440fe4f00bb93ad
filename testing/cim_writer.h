// The CIM file writer: builds byte-exact CIM message files, threads and whole
// filing cabinets for tests, samples, fuzz seeds and benchmarks.
//
// Every record is a plain struct whose defaults make a valid file.  Counts,
// lengths and sizes that the file declares are computed from what is given
// unless a test sets them (std::optional), so a test can make a file that
// lies about itself.  Byte order is little-endian; records follow each other
// without padding.
//
// Failure: a value that cannot be written as asked (a PString longer than 255
// bytes without a declared length, a mark longer than 3 bytes, a record
// longer than 65535 bytes, a computed size or count too large for its field,
// a name too long for its CABINET.DAT field) throws
// std::invalid_argument; a damage helper or a layout look-up outside the data
// throws std::out_of_range; writing a file that cannot be created throws
// std::filesystem::filesystem_error (directories are created as needed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::writer {

// Raw file bytes.
using Bytes = std::string;

// ---- Kind codes and fixed texts -----------------------------------------------

inline constexpr uint8_t kKindEMail = 1;
inline constexpr uint8_t kKindForumMessage = 2;
inline constexpr uint8_t kKindForumThread = 3;
inline constexpr uint8_t kKindDisplayArticle = 5;
inline constexpr uint8_t kKindNewsStory = 6;

inline constexpr uint32_t kNotReadBit = 0x80000000u;

// ContentsItem item types.
inline constexpr uint8_t kItemText = 0;
inline constexpr uint8_t kItemGif = 2;
inline constexpr uint8_t kItemBinary = 3;
inline constexpr uint8_t kItemTextFile = 4;
inline constexpr uint8_t kItemTextObject = 5;
inline constexpr uint8_t kItemJpeg = 6;
inline constexpr uint8_t kItemMacBinary = 255;

// EMailHeader e-mail types.
inline constexpr uint8_t kEMailUntyped = 0;
inline constexpr uint8_t kEMailInBasket = 1;
inline constexpr uint8_t kEMailOutBasket = 2;
inline constexpr uint8_t kEMailReceivedCabinet = 3;
inline constexpr uint8_t kEMailUnsentCabinet = 4;

// ---- Layout: named field offsets -----------------------------------------------

// One field of an encoded file: its name, where it starts and how many bytes
// it takes.  Names are "<record>.<field>" with the field names of the record
// structs below, list entries indexed: "common.kind", "message.primary[1].name",
// "email.contents[0].size", "forumMessage.messageSize", "messages[2].text",
// "story.storySize", "textLength", "text", "text[0]" (e-mail texts), "trailer";
// a whole record is listed under its own name ("email", "messages[2]").  A
// PString field covers its length byte and its text.  CABINET.DAT: "header",
// "records[k]", "records[k].baseName", ".extension", ".name", "trailer".
struct Field {
    std::string name;
    size_t offset = 0;
    size_t size = 0;
};

struct Layout {
    std::vector<Field> fields;  // in file order

    bool contains(std::string_view name) const;
    const Field &field(std::string_view name) const;   // throws std::out_of_range
    size_t offset(std::string_view name) const { return field(name).offset; }
    size_t end(std::string_view name) const;            // offset + size
};

// A readable dump of bytes against their layout (one line per field, hex and
// printable text), for failure messages.
std::string describe(std::string_view bytes, const Layout &layout);

// ---- Primitive types ------------------------------------------------------------

// Length-prefixed string.  The length byte is text.size() unless declared is
// set; then declared is written and text is written as given, so the file can
// claim more (or fewer) bytes than follow.
struct PString {
    std::string text;
    std::optional<uint8_t> declared;

    PString() = default;
    PString(const char *s) : text(s) {}                            // NOLINT: implicit on purpose
    PString(std::string s) : text(std::move(s)) {}                 // NOLINT
    PString(std::string_view s) : text(s) {}                       // NOLINT
    PString(std::string s, uint8_t declaredLength) : text(std::move(s)), declared(declaredLength) {}
};

// The 6-byte date: second, minute, hour, day, month (1..12), year - 1970.
// The default is 1 January 1995, 12:00:00.
struct CimDate {
    uint8_t second = 0, minute = 0, hour = 12, day = 1, month = 1, year = 25;
};

// A CimDate from a calendar year (1970..2225) and the rest as they read.
CimDate cimDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// ---- Records --------------------------------------------------------------------

// First record of every file.  kind and presentationSize are filled by the
// file encoders when unset: kind from the file's kind, presentation size from
// the length of the file's text(s).
struct CommonHeader {
    std::string markPart1 = "VIS";   // 3 bytes; shorter is padded with NUL
    std::string markPart2 = "000";
    uint8_t unused6 = 0;
    uint16_t unused7 = 0;
    std::optional<uint8_t> kind;
    CimDate created;    // for threads: last update
    CimDate received;   // for threads: thread created
    std::optional<uint32_t> presentationSize;  // bits 0..30 as given
    bool notRead = false;                      // bit 31
    PString subject, creatorName, creatorAddress, serviceName;
};

struct RecipientEntry {
    PString name, address;
    uint32_t options = 0;
};

// The item size is, when unset, the length of this item's text in the
// EMailFile (text items only, see EMailFile), else 0.
struct ContentsItem {
    uint8_t id = 0;
    std::optional<uint32_t> size;
    PString subject, fileName;
    uint8_t type = kItemText;
    uint32_t directoryId = 0;
    PString pathName;
};

// Length-prefixed records: length, when unset, is the byte count of every
// field after the length word plus extra; set it to lie.  extra is written
// after the last field (and optional tail) present.

// Second record of an e-mail.  Optional tail: flags, then the further
// primary list.  The further list is written only after the flags word, so
// setting furtherPrimary (or furtherPrimaryCount) writes flags too (0 when
// unset).
struct MessageHeader {
    std::optional<uint16_t> length;
    CimDate created, received;
    PString subject, authorName, authorAddress;
    std::optional<uint8_t> primaryCount;         // default primary.size()
    std::vector<RecipientEntry> primary;
    std::optional<uint16_t> flags;               // tail, present when set
    std::optional<uint16_t> furtherPrimaryCount; // default furtherPrimary's size
    std::optional<std::vector<RecipientEntry>> furtherPrimary;  // tail, present when set
    Bytes extra;
};

// Third record of an e-mail.  Optional tail: the second send-options byte,
// then the group of further copies and further blind copies (both lists with
// their word counts, written together when either list or count is set).
// The group implies the send-options byte (0 when unset).
struct EMailHeader {
    std::optional<uint16_t> length;
    uint8_t emailType = kEMailUntyped;
    std::optional<uint8_t> copyCount;            // default copies.size()
    std::vector<RecipientEntry> copies;
    std::optional<uint8_t> blindCount;           // default blinds.size()
    std::vector<RecipientEntry> blinds;
    PString messageId;
    uint32_t options = 0;
    uint8_t sendOptions1 = 0;
    CimDate releaseDate, expirationDate;
    PString inReplyTo;
    std::optional<uint8_t> contentsCount;        // default contents.size()
    std::vector<ContentsItem> contents;
    std::optional<uint8_t> sendOptions2;         // tail, present when set
    std::optional<uint16_t> furtherCopyCount;
    std::optional<std::vector<RecipientEntry>> furtherCopies;
    std::optional<uint16_t> furtherBlindCount;
    std::optional<std::vector<RecipientEntry>> furtherBlinds;
    Bytes extra;
};

// Second record of a forum message.
struct CommonMessageHeader {
    std::optional<uint16_t> length;
    CimDate created, received;
    PString subject, authorName, authorAddress;
    uint8_t recipientCount = 1;   // readers accept exactly 1
    PString recipientName, recipientAddress;
    uint32_t options = 0;
    std::optional<uint16_t> flags;   // tail, present when set
    Bytes extra;
};

// Third record of a forum message.  messageSize defaults to the text's
// length; forumName is the optional tail.
struct ForumMessageHeader {
    std::optional<uint16_t> length;
    uint32_t messageId = 1, parentId = 0, nextSiblingId = 0, firstChildId = 0;
    uint8_t replies = 0;
    uint8_t sectionId = 1;
    PString sectionName, serviceName;
    uint8_t flags = 0;
    uint32_t threadId = 0;
    std::optional<uint32_t> messageSize;
    std::optional<PString> forumName;   // tail, present when set
    Bytes extra;
};

// Second record of a thread.  messageCount defaults to the number of
// message records given.
struct ForumThreadHeader {
    uint16_t unused = 0;
    uint8_t sectionId = 1;
    PString serviceName;
    uint32_t threadId = 0;
    PString sectionName, forumName;
    std::optional<uint16_t> messageCount;
    PString subject;
    uint32_t highWaterMark = 0;
};

// One message record of a thread; note the order: child before sibling.
// messageSize defaults to the length of the message's text.
struct ForumThreadMessageHeader {
    uint16_t unused = 0;
    uint32_t messageId = 1, parentId = 0, firstChildId = 0, nextSiblingId = 0;
    uint8_t replies = 0;
    CimDate created, received;
    PString authorName, authorAddress, recipientName, recipientAddress;
    uint8_t flags = 0;
    std::optional<uint16_t> messageSize;
};

// Second record of a news story.  storySize defaults to the text's length.
struct EnsStoryHeader {
    uint16_t unused = 0;
    uint32_t storyNumber = 0;
    CimDate created;
    PString wireId, title;
    std::optional<uint32_t> storySize;
};

// ---- Files ------------------------------------------------------------------------
// Each file ends with trailer (raw bytes, empty by default), for garbage or a
// partial record at the end.

// CommonHeader, MessageHeader, EMailHeader, then texts one after another.
// texts[j] belongs to the j-th contents item of type 0 or 5 (the text
// items) for the default item sizes; texts beyond the text items are still
// written.  Default: no contents; see textItem()/fileItem().
struct EMailFile {
    CommonHeader common;
    MessageHeader message;
    EMailHeader email;
    std::vector<Bytes> texts;
    Bytes trailer;
};

struct ForumMessageFile {
    CommonHeader common;
    CommonMessageHeader commonMessage;
    ForumMessageHeader forumMessage;
    Bytes text = "Message text.\r\n";
    Bytes trailer;
};

struct ForumThreadMessage {
    ForumThreadMessageHeader header;
    Bytes text = "Message text.\r\n";
};

// CommonHeader, ForumThreadHeader, then the messages exactly in the order
// given (duplicates, orphans and all).
struct ForumThreadFile {
    CommonHeader common;
    ForumThreadHeader thread;
    std::vector<ForumThreadMessage> messages;
    Bytes trailer;
};

// CommonHeader, then the article text (presentation size bytes).
struct DisplayArticleFile {
    CommonHeader common;
    Bytes text = "Article text.\r\n";
    Bytes trailer;
};

// CommonHeader, EnsStoryHeader, the dword text length (default text's
// length), the text.
struct NewsStoryFile {
    CommonHeader common;
    EnsStoryHeader story;
    std::optional<uint32_t> textLength;
    Bytes text = "Story text.\r\n";
    Bytes trailer;
};

// ---- Encoding -----------------------------------------------------------------------
// A layout, when asked for, receives the named offsets of every field.

Bytes encode(const EMailFile &file, Layout *layout = nullptr);
Bytes encode(const ForumMessageFile &file, Layout *layout = nullptr);
Bytes encode(const ForumThreadFile &file, Layout *layout = nullptr);
Bytes encode(const DisplayArticleFile &file, Layout *layout = nullptr);
Bytes encode(const NewsStoryFile &file, Layout *layout = nullptr);

// Single records, as they stand (unset kind and presentation size write 0;
// unset sizes of the thread message, forum message and story write 0).
// Field names in the layout carry no record prefix.
Bytes encode(const CommonHeader &rec, Layout *layout = nullptr);
Bytes encode(const MessageHeader &rec, Layout *layout = nullptr);
Bytes encode(const EMailHeader &rec, Layout *layout = nullptr);
Bytes encode(const CommonMessageHeader &rec, Layout *layout = nullptr);
Bytes encode(const ForumMessageHeader &rec, Layout *layout = nullptr);
Bytes encode(const ForumThreadHeader &rec, Layout *layout = nullptr);
Bytes encode(const ForumThreadMessageHeader &rec, Layout *layout = nullptr);
Bytes encode(const EnsStoryHeader &rec, Layout *layout = nullptr);
Bytes encode(const RecipientEntry &rec, Layout *layout = nullptr);
Bytes encode(const ContentsItem &rec, Layout *layout = nullptr);
Bytes encode(const PString &value);
Bytes encode(const CimDate &value);

// Writes bytes to path, creating missing parent directories; replaces an
// existing file.
void writeBytes(const std::filesystem::path &path, std::string_view bytes);
// The whole file at path; empty when it cannot be read.
std::string readBytes(const std::filesystem::path &path);
void write(const std::filesystem::path &path, const EMailFile &file);
void write(const std::filesystem::path &path, const ForumMessageFile &file);
void write(const std::filesystem::path &path, const ForumThreadFile &file);
void write(const std::filesystem::path &path, const DisplayArticleFile &file);
void write(const std::filesystem::path &path, const NewsStoryFile &file);

// ---- Builders -------------------------------------------------------------------------

RecipientEntry recipient(std::string name, std::string address, uint32_t options = 0);
// A text item (type 0 or 5) and a file item (types 2, 3, 4, 6, 255, ...).
ContentsItem textItem(std::string subject = {}, uint8_t type = kItemText);
ContentsItem fileItem(uint8_t type, std::string fileName, std::string pathName,
                      std::string subject = {});

// A reply chain of depth messages: IDs firstId, firstId + 1, ...; each
// message answers the one before (the first answers none), with first
// child and reply count set; texts "Message <n>\r\n" (n from 1); authors
// "Author <n>" at "70000,<n>", each addressed to the author before ("All"
// for the first).
std::vector<ForumThreadMessage> replyChain(size_t depth, uint32_t firstId = 1);
ForumThreadFile replyChainThread(size_t depth, uint32_t firstId = 1);

// Sets firstChildId, nextSiblingId and replies of every message from the
// parent IDs, in file order (the first record of a message ID stands for
// it); orphans keep their parent ID.
void linkThread(std::vector<ForumThreadMessage> &messages);

// ---- Damage helpers ---------------------------------------------------------------------
// All throw std::out_of_range when the bytes do not reach that far.

Bytes truncated(std::string_view bytes, size_t size);  // the first size bytes
void truncate(Bytes &bytes, size_t size);
void patchByte(Bytes &bytes, size_t offset, uint8_t value);
void patchWord(Bytes &bytes, size_t offset, uint16_t value);
void patchDword(Bytes &bytes, size_t offset, uint32_t value);
void patchBytes(Bytes &bytes, size_t offset, std::string_view value);

// Little-endian integers, for building raw pieces.
Bytes le16(uint16_t value);
Bytes le32(uint32_t value);

// ---- Filing cabinet ------------------------------------------------------------------------

// "CIM KEYFILE" and 9 bytes that readers do not interpret.
inline constexpr std::string_view kCabinetSignature = "CIM KEYFILE";
inline constexpr size_t kCabinetHeaderSize = 20;
inline constexpr size_t kFolderRecordSize = 30;
inline constexpr size_t kFolderBaseNameSize = 8;
inline constexpr size_t kFolderExtensionSize = 3;
inline constexpr size_t kFolderNameSize = 19;
Bytes cabinetHeader();  // "CIM KEYFILE" + 9 zero bytes

// One 30-byte folder record: each text is NUL-filled to its field width
// (a 19-character name has no NUL).  An empty baseName makes an unused slot
// (byte 0 = 0).  raw, when set, is written instead, exactly as given.
struct FolderRecord {
    std::string baseName;    // up to 8 bytes
    std::string extension;   // up to 3 bytes
    std::string name;        // up to 19 bytes
    std::optional<Bytes> raw;
};

// CABINET.DAT: header (written as given, so it may be wrong or short), the
// records, then trailer (e.g. a partial record).
struct CabinetIndex {
    Bytes header = cabinetHeader();
    std::vector<FolderRecord> records;
    Bytes trailer;
};

Bytes encode(const FolderRecord &rec, Layout *layout = nullptr);
Bytes encode(const CabinetIndex &index, Layout *layout = nullptr);

// A file in a folder or basket.
struct CabinetFile {
    std::string name;   // e.g. "12345678.PLX"
    Bytes bytes;
};

// A folder: its record in CABINET.DAT and, unless createDirectory is false
// or the record is unused, its directory "<baseName>.<extension>" (each cut
// as the record holds them; the dot is always there) with its files.
struct Folder {
    FolderRecord record;
    std::vector<CabinetFile> files;
    bool createDirectory = true;
};

// A cabinet on disk below a root directory:
//   ROOT/<directoryName>/CABINET.DAT, ROOT/<directoryName>/<NAME.EXT>/...,
//   ROOT/BASKET.IN/..., ROOT/BASKET.OUT/...
struct Cabinet {
    std::string directoryName = "CABINET";
    bool writeIndex = true;            // false: no CABINET.DAT at all
    Bytes header = cabinetHeader();
    std::vector<Folder> folders;       // records in this order
    Bytes trailer;                     // after the last record
    bool createBaskets = true;         // both basket directories
    std::vector<CabinetFile> inBasket, outBasket;

    CabinetIndex index() const;        // the CABINET.DAT of this cabinet
};

struct CabinetPaths {
    std::filesystem::path root, cabinetDirectory, index, inBasket, outBasket;
    std::vector<std::filesystem::path> folders;   // one per folder, in order; empty for unused slots
};

// The directory of a folder record: "<base>.<ext>" (cut at NUL, 8 and 3).
std::string folderDirectoryName(const FolderRecord &rec);

// Writes the cabinet below root (created as needed) and returns its paths.
// Existing files of the same names are replaced; nothing else is removed.
CabinetPaths writeCabinet(const std::filesystem::path &root, const Cabinet &cabinet);

}  // namespace kavrin::writer

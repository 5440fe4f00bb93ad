// The C++ face of the conversion library: typed calls and results, for the
// command-line tool, the rescue exports and the tests.
//
// Rules that hold for every call:
//  - A Library owns its run context, its work buffers and its record set.
//    Independent instances may run on different threads; one instance runs
//    one call at a time, and no call of an instance from inside one of its
//    callbacks.  The C exports of <kavrinw.h> drive one process-wide
//    instance of their own.
//  - Results are values the caller owns (strings and vectors); nothing
//    points into the library after a call returns.  The library sizes its
//    own storage: no call fails for want of room in the caller's memory.
//  - Codes are those of <kavrinw.h>: ResultCode for a file, the KAVRIN_*
//    codes for a call.  A call that cannot allocate throws std::bad_alloc;
//    nothing else throws.
//  - Texts are the bytes of the CIM file (Windows-1252) unless a Charset
//    says otherwise; paths are kept byte for byte.
#pragma once

#include <kavrinw.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavrin/options.h"

namespace kavrin {

class Engine;  // internal state

// How an instance sizes its work buffers (KAVRININIT takes the normal size,
// or the fallback size when that cannot be had).  The size is an observable
// limit: a message text must stay below it, and the lists of a header must
// fit it.
struct LibraryOptions {
    // The most memory one work buffer may take.  Below the normal buffer size
    // the fallback size is used; below that, init() fails with 3.  Lets tests
    // see the fallback limits.  Not used with bufferBytes.
    uint32_t maxBufferBytes = KAVRINW_BUFFER_SIZE;
    // Work buffers larger than the normal size, for a text that does not fit
    // it (bufferToHold() gives the size for a file): init() then takes
    // exactly this size, with no fallback, or fails with 3.  0, or a size not
    // above the normal one: the normal sizes.  A file that fits the normal
    // buffers converts to the same bytes with any size.
    uint32_t bufferBytes = 0;
};

// ---- What a read found of a file --------------------------------------------------

// Whether a CIM file held every byte it declares, and whether its texts were
// read whole.  A conversion's per-file report, read() and threadMap() each
// tell it of what they read: a conversion without message texts does not read
// them, so it does not miss them either.  The result codes stay those of the
// C interface: a file cut short can convert with ResultConverted, and this
// says that its output is not whole.
struct ReadExtent {
    // Every length the file declares (record lengths, strings, text sizes)
    // lay within the file, and no record was cut off at its end.  False too
    // when the file could not be read as a CIM file at all (results 101 to
    // 103, or no init()).
    bool complete = false;
    // The bytes those lengths named beyond the end of the file, each counted
    // once; for a record cut inside a field that has no declared length, the
    // bytes of that field.
    uint64_t missingBytes = 0;
    // The file ends inside a record (a header's fields), not inside a text:
    // what would have followed that record is unknown, so missingBytes tells
    // only what the record lacked.
    bool endsInsideRecord = false;
    // A text that takes the rest of the file (the only text item of an
    // e-mail, or an item that names a file) went on beyond what the work
    // buffer holds, and was cut at the buffer size less one byte.  Nothing
    // is missing from the file, and the result is ResultConverted all the
    // same: an instance with a buffer of bufferToHold() bytes reads it whole.
    bool textCut = false;
};

// ---- Conversion ------------------------------------------------------------------

// What one per-file report carries: the file's ResultCode and, as
// ReadExtent, what the conversion read of it (never complete for a
// specification that matched nothing, nor for results 101 to 103).  name12
// is the 12-character name of the C interface; path is the full path of the
// file (or the specification itself when it matched nothing).  Both are
// valid only during the report.
struct FileReport : ReadExtent {
    uint16_t resultCode = ResultConverted;  // ResultCode
    std::string_view name12;
    std::string_view path;
};

// Returns false to stop the run after this file.
using StatusSink = std::function<bool(const FileReport &)>;

// ---- Cabinet queries ----------------------------------------------------------------

// One folder of a cabinet: its directory and its name as the user sees it.
struct Folder {
    std::string path;
    std::string name;
};

struct FolderList {
    // KAVRIN_QUERY_OK, KAVRIN_FOLDERS_NO_CABINET (no folder listed) or
    // KAVRIN_FOLDERS_BAD_HEADER (only the baskets listed).
    uint16_t code = KAVRIN_QUERY_OK;
    // The In and Out Baskets (when the cabinet directory has a parent), then
    // the folders in the folder list's order.
    std::vector<Folder> folders;
};

// A date as the file stores it: six numbers, the year counted from 1970
// (so up to 2225).
struct StoredDate {
    uint8_t second = 0, minute = 0, hour = 0, day = 0, month = 0, year = 0;
    // The numbers name a real moment: month 1..12, a day the month has
    // (leap years counted), hour 0..23, minute and second 0..59.
    bool valid = false;
    int fullYear() const { return 1970 + year; }
};

// One message of a folder, from its headers (the texts as stored, without
// character-set conversion).
struct MessageSummary {
    std::string path;       // the folder path, '/', the name as the directory holds it
    uint16_t type = 0;      // FileKind
    std::string senderName, senderId, recipientName, recipientId;
    std::string subject, forum, section;
    // The creation date of the file's common header, as stored: what a date
    // shown, sorted or compared should come from.
    StoredDate created;
    // The same date as the C record gives it: seconds since 1970 by local
    // time without DST, in 32 bits (it wraps from 2038, and a date that is
    // no real date rolls over into another), and "MM/DD/YY" ("MM/DD/YYY"
    // from 2000 on).
    uint32_t time = 0;
    std::string dateText;
};

struct MessageList {
    uint16_t code = KAVRIN_QUERY_OK;  // or KAVRIN_NOT_INITIALISED (nothing listed)
    std::vector<MessageSummary> messages;  // in directory order
};

// Called after every tenth listed file with the count so far; false stops
// the listing after this file (code stays KAVRIN_QUERY_OK).
using MessageProgress = std::function<bool(size_t listed)>;

// How the thread map formats its texts.
struct ThreadMapOptions {
    Charset charset = Charset::Ansi;  // Utf8: authors and texts in UTF-8
    bool lineWrap = true;
    int16_t lineLength = KAVRINW_DEFAULT_LINE_LENGTH;  // clamped to the map's range
    bool expandTabs = true;
    int16_t tabSize = KAVRINW_DEFAULT_TAB_SIZE;
    bool stripEmptyLines = false;
};

// One distinct message of a forum thread.
struct ThreadNode {
    std::optional<size_t> firstChild;   // index of its first reply
    std::optional<size_t> nextSibling;  // index of the next node with the same parent
    std::string author;
    std::string text;                   // formatted, lines separated by '\n'
    uint32_t messageId = 0;
    uint32_t parentId = 0;              // 0 for a root, and for an orphan
};

// The reply tree and, as ReadExtent, whether the thread's messages were all
// there: a thread cut inside a message maps the messages before the cut,
// with code KAVRIN_QUERY_OK, and is not complete.
struct ThreadMap : ReadExtent {
    // KAVRIN_QUERY_OK; KAVRIN_NOT_INITIALISED; KAVRIN_THREAD_NOT_THREAD;
    // KAVRIN_THREAD_UNREADABLE or, past 32767 distinct messages (the map's
    // links are 16-bit), KAVRIN_QUERY_FULL: the nodes read before stay,
    // linked.
    uint16_t code = KAVRIN_QUERY_OK;
    // Node 0 is a root whenever the thread has one.  Links follow the thread
    // map's rules; parent IDs that form a cycle leave links that form one,
    // so a walk must guard against revisiting a node.
    std::vector<ThreadNode> nodes;
};

// ---- Reading a file's messages ----------------------------------------------------

enum class RecipientRole : uint8_t { To, Cc, Bcc };

struct Recipient {
    RecipientRole role = RecipientRole::To;
    std::string name;
    std::string address;
};

// A file an e-mail carries or sends (a contents item that is not a text).
struct FileItem {
    std::string name;     // the file name, empty when the item names none
    std::string dosPath;  // the path the sender gave, as stored (DOS form)
    uint32_t size = 0;    // as stored
    uint8_t type = 0;     // 2 GIF, 3 binary, 4 text file, 6 JPEG, 255 MAC binary; others unknown
    // The line a conversion writes in its place ("GIF file to send: C:\PIC\A.GIF",
    // "Unknown item type identifier."), normalised as a text is.
    std::string line;
};

// The e-mail type byte of an e-mail's header (other values are kept as read).
enum class EmailType : uint8_t { Untyped = 0, InBasket = 1, OutBasket = 2, ReceivedCabinet = 3, UnsentCabinet = 4 };

// How soft line breaks (a line end inside a paragraph) come out.
enum class SoftBreaks : uint8_t {
    AsConverted,  // as the converter does: joined, except in plain e-mail texts
    Joined,
    Kept
};

// How read() normalises the message texts: markup is always resolved and
// line ends made LF; wrap, tabs and empty lines as chosen.  No header block
// is ever part of a text.
struct ReadOptions {
    Charset charset = Charset::Ansi;  // of every text of the result
    SoftBreaks softBreaks = SoftBreaks::AsConverted;
    bool lineWrap = false;
    int16_t lineLength = KAVRINW_DEFAULT_LINE_LENGTH;  // with lineWrap, clamped as KAVRINMAIN does
    bool expandTabs = false;
    int16_t tabSize = KAVRINW_DEFAULT_TAB_SIZE;        // with expandTabs, clamped as KAVRINMAIN does
    bool stripEmptyLines = false;
};

// One message of a CIM file, as the converter reads it.
struct CimMessage {
    uint8_t kind = 0;                   // FileKind of the file
    // What the converter reports for this message: ResultConverted, or
    // ResultTextUnreadable when its text (an e-mail: one of its text items)
    // could not be read; the text then holds what came before.
    uint16_t result = ResultConverted;
    // The dates the converter writes: an e-mail's, a thread message's and
    // (created) a news story's own; else those of the file's common header.
    StoredDate created, received;
    std::string senderName, senderAddress;  // articles: the service; stories: the creator
    std::vector<Recipient> recipients;      // in stored order: to, then copies, then blind copies
    uint32_t messageId = 0;                 // forum messages and thread messages
    uint32_t parentId = 0;                  // the message it answers, 0 for none
    std::string mailId;                     // e-mail: the stored message ID
    std::string inReplyTo;                  // e-mail
    std::string forum, section, subject;    // thread messages: those of the thread
    std::vector<FileItem> files;            // e-mail
    std::optional<EmailType> emailType;     // e-mail
    // The text, normalised by the text engine; an e-mail's text items one
    // after another, an empty line between two.
    std::string text;
    // Thread messages: the place in the thread.  number counts the
    // converted messages from 1 (a copy that is not converted is left out);
    // parent is the index of the message it answers in this document, none
    // for a root or when that message is not in the file; depth counts the
    // parents above it (a cycle of parents stops at the first repeat).
    unsigned number = 1;
    std::optional<size_t> parent;
    size_t depth = 0;
};

// The messages of a file and, as ReadExtent, whether it held all it declares
// (of what a conversion in the line format with message text reads).
struct CimDocument : ReadExtent {
    std::string path;
    uint8_t kind = 0;  // the kind probe's answer (FileKind, or the stored byte)
    // What a conversion in the line format with message text reports for
    // the file: ResultCode (KAVRIN_NOT_INITIALISED without init()).  With
    // 101 to 104 there are no messages; with 105 the messages read before
    // the damage are kept (an e-mail or a single message itself, marked 105).
    uint16_t result = ResultConverted;
    std::vector<CimMessage> messages;
};

// ---- The library ---------------------------------------------------------------------

class KAVRINW_API Library {
public:
    explicit Library(LibraryOptions options = {});
    ~Library();
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    uint16_t init();                 // KAVRININIT: 0, 3 (no memory), 6 (twice)
    uint16_t exit();                 // KAVRINEXIT: 0, 5
    bool initialised() const;
    uint32_t bufferSize() const;     // 65504, 57344 (or the last size after exit)

    // KAVRINMAIN: converts every file the specifications match into output.
    // Returns KAVRIN_OK, KAVRIN_OUTPUT_FAILED, KAVRIN_NO_SPECS or
    // KAVRIN_NOT_INITIALISED as KAVRINMAIN does.  The sink may be empty.
    uint16_t convert(const Options &options, const std::string &output, const std::vector<std::string> &specs,
                     const StatusSink &sink = {});
    // Why the last convert() answered KAVRIN_OUTPUT_FAILED: the system's
    // error number (errno) of the output's first failure to open or write,
    // such as ENOENT for a missing directory or ENOSPC on a full disk (the
    // reports of the run may then have gone out for files whose output was
    // lost).  0 after a run whose output was written, after one that did not
    // open its output because it is a source or a CIM message file, and
    // before the first convert().
    int outputError() const;

    // The kind probe: a FileKind code (1..253 as stored in byte 9, 254, 255).
    static uint8_t probeKind(const std::string &path);

    // The work buffer size (LibraryOptions::bufferBytes) that holds the whole
    // of the file, for a text this library could not read for its size:
    // the file's size rounded up to the next 64 KiB.  Nothing when the file
    // fits this library's buffers, cannot be sized, or takes 1 GiB or more.
    std::optional<uint32_t> bufferToHold(const std::string &path) const;

    // The folders of the cabinet in cabinetDir (the directory of
    // CABINET.DAT) and the two baskets beside it.  Needs no init().
    static FolderList folders(const std::string &cabinetDir);

    // One summary per CIM file of a folder.
    MessageList messages(const std::string &folderPath, const MessageProgress &progress = {});

    // The reply tree of a forum thread file.
    ThreadMap threadMap(const std::string &threadPath, const ThreadMapOptions &options = {});

    // Every message of a CIM file with its fields and its normalised text,
    // read as the converter reads it.  Needs init() (result 5 otherwise).
    CimDocument read(const std::string &path, const ReadOptions &options = {});

private:
    std::unique_ptr<Engine> engine_;
};

}  // namespace kavrin

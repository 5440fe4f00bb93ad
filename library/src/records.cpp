/*
 * Reads the records of CIM message files into memory, along with message bodies and the mark at
 * the head of a file. Record readers take their fields in file order from a Reader and mostly test
 * in.ok() once, after a run of fields. Records read with a length word are tracked by a
 * RecordSpan, which tells whether optional trailing fields exist and moves on to the next record.
 * List entries go into a ListStorage that is charged before anything is added, and the header
 * keeps only index ranges. The body readers terminate and optionally convert the text; the probes
 * look at the first ten bytes alone.
 */
#include "records.h"

#include <kavrinw.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavrin {

// Windows (ANSI) to DOS code page 437; 0x5F ('_') where there is no equivalent.
const uint8_t kAnsiToOem[128] = {
    0x5F, 0x5F, 0x5F, 0x9F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F,  // 80
    0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F,  // 90
    0x5F, 0xAD, 0x9B, 0x9C, 0x5F, 0x9D, 0x5F, 0x15, 0x5F, 0x5F, 0x5F, 0xAE, 0xAA, 0x5F, 0x5F, 0x5F,  // A0
    0xF8, 0xF1, 0xFD, 0x5F, 0x5F, 0xE6, 0xE3, 0x5F, 0x5F, 0x5F, 0x5F, 0xAF, 0xAC, 0xAB, 0x5F, 0xA8,  // B0
    0x5F, 0x5F, 0x5F, 0x5F, 0x8E, 0x8F, 0x92, 0x80, 0x5F, 0x90, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F,  // C0
    0x5F, 0xA5, 0x5F, 0x5F, 0x5F, 0x5F, 0x99, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x9A, 0x5F, 0x5F, 0xE1,  // D0
    0x85, 0xA0, 0x83, 0xB6, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,  // E0
    0xEB, 0xA4, 0x95, 0xA2, 0x93, 0x5F, 0x94, 0xF6, 0xED, 0x97, 0xA3, 0x96, 0x81, 0x5F, 0x5F, 0x98,  // F0
};

// Works in place, one byte for one byte, so the length and the position of the terminator stay the
// same. Bytes below 0x80 are left as they are.
void convertToOem(char *text, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        // The unsigned cast matters where char is signed: byte 0xE9 would otherwise be negative
        // and fail the test below. As unsigned it gives index 0x69.
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) text[i] = static_cast<char>(kAnsiToOem[c - 0x80]);
    }
}

size_t PString::size() const { return std::strlen(text); }

// The two parts are char[3] arrays without a terminator, hence memcmp over a fixed size and no
// string function.
bool CommonHeader::hasMark() const {
    return std::memcmp(markPart1, "VIS", kMarkPartSize) == 0 && std::memcmp(markPart2, "000", kMarkPartSize) == 0;
}

// ---- List storage --------------------------------------------------------------

void ListStorage::configure(uint32_t bufferSize) {
    capacity_ = bufferSize;
    recipients.clear();
    contents.clear();
    // With 65504 bytes this makes room for 126 recipients, and the next line for 83 contents
    // items. As entries are charged through reserve() before they are added, neither vector grows
    // past this and reallocates.
    recipients.reserve(bufferSize / kRecipientSlot);
    contents.reserve(bufferSize / kContentsSlot);
    used_ = 0;
}

// Empties the lists but keeps the vectors' memory. Any ListRef taken earlier is meaningless
// afterwards.
void ListStorage::clear() {
    recipients.clear();
    contents.clear();
    used_ = 0;
}

// Both kinds of list draw on the one running total. A refused request leaves used_ unchanged: with
// 126 recipients charged (65268 of 65504 bytes), one more would make 65786 and returns false.
bool ListStorage::reserve(uint32_t count, uint32_t slotSize) {
    // Summed in 64 bits, since count times slotSize could wrap in 32 bits and seem to fit.
    uint64_t total = static_cast<uint64_t>(used_) + static_cast<uint64_t>(count) * slotSize;
    if (total > capacity_) return false;
    used_ = static_cast<uint32_t>(total);
    return true;
}

// ---- Record readers ------------------------------------------------------------

namespace {

// Bytes consumed since the end of a record's length word.
struct RecordSpan {
    Reader &in;
    // Must be taken right after the length word has been read, because length does not count that
    // word itself.
    uint64_t start;
    uint16_t length;
    // Tells whether an optional trailing field is there: such fields have no marker of their own,
    // only bytes left within length.
    bool more() const { return in.position() - start < length; }
    // Moves to the record's end when the fields left bytes unread.
    bool finish() {
        // With length 200 and 180 bytes consumed, the remaining 20 are skipped so that the next
        // record starts at the right place. When the fields reached or passed the end, nothing is
        // skipped and only the reader's state counts.
        uint64_t consumed = in.position() - start;
        if (consumed < length) return in.skip(length - consumed);
        return in.ok();
    }
};

// Appends count entries and describes them in ref by index. A count of 0 succeeds with an empty
// range. On failure the entries added so far stay in the storage until the next clear().
bool readRecipients(Reader &in, ListStorage &lists, uint32_t count, ListRef &ref, bool convert) {
    // The callers pass on a count they have just read without checking it, so a failed read has to
    // be caught before the count is used.
    if (!in.ok()) return false;
    if (!lists.reserve(count, kRecipientSlot)) return false;
    ref.first = static_cast<uint32_t>(lists.recipients.size());
    ref.count = count;
    for (uint32_t i = 0; i < count; ++i) {
        RecipientEntry &e = lists.recipients.emplace_back();
        in.readPString(e.name, convert);
        in.readPString(e.address, convert);
        in.readDword(e.options);
        if (!in.ok()) return false;
    }
    return true;
}

// Works like readRecipients, but charges the larger contents slot and fills the other vector.
bool readContents(Reader &in, ListStorage &lists, uint32_t count, ListRef &ref, bool convert) {
    if (!in.ok()) return false;
    if (!lists.reserve(count, kContentsSlot)) return false;
    ref.first = static_cast<uint32_t>(lists.contents.size());
    ref.count = count;
    for (uint32_t i = 0; i < count; ++i) {
        ContentsItem &c = lists.contents.emplace_back();
        in.readByte(c.id);
        in.readDword(c.size);
        in.readPString(c.subject, convert);
        in.readPString(c.fileName, convert);
        in.readByte(c.type);
        in.readDword(c.directoryId);
        in.readPString(c.pathName, convert);
        if (!in.ok()) return false;
    }
    return true;
}

}  // namespace

// Does not compare the mark; a true result only says that the fields could be read. hasMark()
// makes that check.
bool readCommonHeader(Reader &in, CommonHeader &rec, bool convert) {
    in.readBytes(rec.markPart1, kMarkPartSize);
    in.readBytes(rec.markPart2, kMarkPartSize);
    in.readByte(rec.unused6);
    in.readWord(rec.unused7);
    in.readByte(rec.kind);
    in.readCimDate(rec.created);
    in.readCimDate(rec.received);
    in.readDword(rec.presentation);
    in.readPString(rec.subject, convert);
    in.readPString(rec.creatorName, convert);
    in.readPString(rec.creatorAddress, convert);
    in.readPString(rec.serviceName, convert);
    return in.ok();
}

// Both recipient lists share one storage: 3 primary and 2 further recipients give the ranges {0,
// 3} and {3, 2}. Clearing it first gives each header the full buffer size.
bool readMessageHeader(Reader &in, MessageHeader &rec, ListStorage &lists, bool convert) {
    lists.clear();
    if (!in.readWord(rec.length)) return false;
    RecordSpan span{in, in.position(), rec.length};
    in.readCimDate(rec.created);
    in.readCimDate(rec.received);
    in.readPString(rec.subject, convert);
    in.readPString(rec.authorName, convert);
    in.readPString(rec.authorAddress, convert);
    in.readByte(rec.primaryCount);
    rec.primary = {};
    if (!readRecipients(in, lists, rec.primaryCount, rec.primary, convert)) return false;
    // The flags word and the further recipients are optional, in that order. Each is tried only
    // while bytes of the record remain, and is otherwise left at zero or empty.
    rec.flagsPresent = span.more();
    rec.flags = 0;
    if (rec.flagsPresent) in.readWord(rec.flags);
    rec.furtherPrimaryCount = 0;
    rec.furtherPrimary = {};
    if (in.ok() && span.more()) {
        in.readWord(rec.furtherPrimaryCount);
        if (!readRecipients(in, lists, rec.furtherPrimaryCount, rec.furtherPrimary, convert)) return false;
    }
    return span.finish();
}

// Up to five lists share the storage's budget: of 65504 bytes, 100 recipients take 51800, which
// leaves room for 17 contents items. The lists that would no longer fit make the whole header
// fail.
bool readEMailHeader(Reader &in, EMailHeader &rec, ListStorage &lists, bool convert) {
    lists.clear();
    if (!in.readWord(rec.length)) return false;
    RecordSpan span{in, in.position(), rec.length};
    in.readByte(rec.emailType);
    in.readByte(rec.copyCount);
    // The ranges are reset together because the last two are filled only when the record goes on
    // that far; old ranges would point into a cleared storage.
    rec.copies = rec.blinds = rec.contents = rec.furtherCopies = rec.furtherBlinds = {};
    if (!readRecipients(in, lists, rec.copyCount, rec.copies, convert)) return false;
    in.readByte(rec.blindCount);
    if (!readRecipients(in, lists, rec.blindCount, rec.blinds, convert)) return false;
    in.readPString(rec.messageId, convert);
    in.readDword(rec.options);
    in.readByte(rec.sendOptions1);
    in.readCimDate(rec.releaseDate);
    in.readCimDate(rec.expirationDate);
    in.readPString(rec.inReplyTo, convert);
    in.readByte(rec.contentsCount);
    if (!readContents(in, lists, rec.contentsCount, rec.contents, convert)) return false;
    rec.sendOptions2Present = span.more();
    rec.sendOptions2 = 0;
    if (rec.sendOptions2Present) in.readByte(rec.sendOptions2);
    rec.furtherCopyCount = 0;
    rec.furtherBlindCount = 0;
    // Further copies and further blind copies come as a pair: once bytes remain after the second
    // options byte, both counts are read, even if the first is 0.
    if (in.ok() && span.more()) {
        in.readWord(rec.furtherCopyCount);
        if (!readRecipients(in, lists, rec.furtherCopyCount, rec.furtherCopies, convert)) return false;
        in.readWord(rec.furtherBlindCount);
        if (!readRecipients(in, lists, rec.furtherBlindCount, rec.furtherBlinds, convert)) return false;
    }
    return span.finish();
}

// Needs no ListStorage, as exactly one recipient is accepted and its fields go straight into the
// record.
bool readCommonMessageHeader(Reader &in, CommonMessageHeader &rec, bool convert) {
    if (!in.readWord(rec.length)) return false;
    RecordSpan span{in, in.position(), rec.length};
    in.readCimDate(rec.created);
    in.readCimDate(rec.received);
    in.readPString(rec.subject, convert);
    in.readPString(rec.authorName, convert);
    in.readPString(rec.authorAddress, convert);
    if (!in.readByte(rec.recipientCount) || rec.recipientCount != 1) return false;
    in.readPString(rec.recipientName, convert);
    in.readPString(rec.recipientAddress, convert);
    in.readDword(rec.options);
    rec.flags = 0;
    rec.flagsPresent = in.ok() && span.more();
    if (rec.flagsPresent) in.readWord(rec.flags);
    return span.finish();
}

// Here the next sibling precedes the first child; readForumThreadMessageHeader has them the other
// way round.
bool readForumMessageHeader(Reader &in, ForumMessageHeader &rec, bool convert) {
    if (!in.readWord(rec.length)) return false;
    RecordSpan span{in, in.position(), rec.length};
    in.readDword(rec.messageId);
    in.readDword(rec.parentId);
    in.readDword(rec.nextSiblingId);
    in.readDword(rec.firstChildId);
    in.readByte(rec.replies);
    in.readByte(rec.sectionId);
    in.readPString(rec.sectionName, convert);
    in.readPString(rec.serviceName, convert);
    in.readByte(rec.flags);
    in.readDword(rec.threadId);
    in.readDword(rec.messageSize);
    if (in.ok() && span.more()) {
        in.readPString(rec.forumName, convert);
    } else {
        // Gives later code a forum name in either case, so it need not know whether the field was
        // present.
        rec.forumName = rec.serviceName;
    }
    return span.finish();
}

// The leading word is not used as a length, so there is no RecordSpan: the next record begins
// where the last field ends, and the field list must match the file exactly.
bool readForumThreadHeader(Reader &in, ForumThreadHeader &rec, bool convert) {
    in.readWord(rec.unused);
    in.readByte(rec.sectionId);
    in.readPString(rec.serviceName, convert);
    in.readDword(rec.threadId);
    in.readPString(rec.sectionName, convert);
    in.readPString(rec.forumName, convert);
    in.readWord(rec.messageCount);
    in.readPString(rec.subject, convert);
    in.readDword(rec.highWaterMark);
    return in.ok();
}

// As in the thread header, nothing skips unread bytes. The message size is a word here, but a
// dword in a forum message header.
bool readForumThreadMessageHeader(Reader &in, ForumThreadMessageHeader &rec, bool convert) {
    in.readWord(rec.unused);
    in.readDword(rec.messageId);
    in.readDword(rec.parentId);
    in.readDword(rec.firstChildId);
    in.readDword(rec.nextSiblingId);
    in.readByte(rec.replies);
    in.readCimDate(rec.created);
    in.readCimDate(rec.received);
    in.readPString(rec.authorName, convert);
    in.readPString(rec.authorAddress, convert);
    in.readPString(rec.recipientName, convert);
    in.readPString(rec.recipientAddress, convert);
    in.readByte(rec.flags);
    in.readWord(rec.messageSize);
    return in.ok();
}

bool readEnsStoryHeader(Reader &in, EnsStoryHeader &rec, bool convert) {
    in.readWord(rec.unused);
    in.readDword(rec.storyNumber);
    in.readCimDate(rec.created);
    in.readPString(rec.wireId, convert);
    in.readPString(rec.title, convert);
    in.readDword(rec.storySize);
    return in.ok();
}

// ---- Bodies --------------------------------------------------------------------

uint32_t readBody(char *buffer, uint32_t size, InputFile &file, bool convert, uint32_t declared) {
    // Taken before the read moves the position, so that a short read is noted with the place where
    // the body began.
    const uint64_t start = file.position();
    size_t got = file.read(buffer, size);
    if (file.readError()) {
        buffer[0] = '\0';
        return 0;
    }
    if (got < size) file.noteShort(start, declared, got);
    buffer[got] = '\0';
    if (convert) convertToOem(buffer, got);
    return static_cast<uint32_t>(got);
}

// A length above limit is refused, not cut, and gives an empty text. A length equal to limit is
// accepted, so buffer needs limit + 1 bytes.
uint32_t readNewsBody(char *buffer, uint32_t limit, InputFile &file, bool convert) {
    Reader in(file);
    uint32_t length = 0;
    if (!in.readDword(length) || length > limit) {
        buffer[0] = '\0';
        return 0;
    }
    const uint64_t start = file.position();
    size_t got = file.read(buffer, length);
    if (got < length && !file.readError()) file.noteShort(start, length, got);
    buffer[got] = '\0';
    if (convert) convertToOem(buffer, got);
    return static_cast<uint32_t>(got);
}

// ---- Kind probe ----------------------------------------------------------------

namespace {

// The first kProbeSize bytes of an open file; fewer when it is shorter.
size_t readProbeHead(int fd, unsigned char (&head)[kProbeSize]) {
    // One read() may return fewer bytes than asked for, so the loop goes on until the head is
    // full. End of file or an error other than EINTR ends it, and the caller judges by the count.
    size_t got = 0;
    while (got < kProbeSize) {
        ssize_t n = ::read(fd, head + got, kProbeSize - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

bool isCimMark(const unsigned char (&head)[kProbeSize], size_t got) {
    // The full count is tested first, so bytes that were never filled are not compared and the
    // kind byte is known to exist.
    return got == kProbeSize && std::memcmp(head, "VIS", kMarkPartSize) == 0 &&
           std::memcmp(head + kMarkPartSize, "000", kMarkPartSize) == 0;
}

}  // namespace

// The open and the mark have separate failure codes; the kind byte is returned as found, without a
// check against known kinds.
uint8_t probeKind(const std::string &path) {
    InputFile file;
    if (!file.open(path, kProbeSize)) return KindCannotOpen;
    unsigned char head[kProbeSize];
    const size_t got = file.read(head, kProbeSize);
    return isCimMark(head, got) ? head[kKindOffset] : static_cast<uint8_t>(KindNotCim);
}

bool hasCimMark(const std::string &path) {
    int fd;
    do {
        // Never waits on a FIFO or a device that has no data.
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st {};
    unsigned char head[kProbeSize];
    // The order counts: the type is checked on the open descriptor before anything is read, so a
    // FIFO or device is never read from. readProbeHead runs before isCimMark looks at head, being
    // one of its arguments.
    const bool mark = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && isCimMark(head, readProbeHead(fd, head));
    ::close(fd);
    return mark;
}

}  // namespace kavrin

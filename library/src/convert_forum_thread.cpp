// Forum thread files (*.thd): CommonHeader, ForumThreadHeader, then pairs of
// ForumThreadMessageHeader and message text up to the end of the file.  A
// thread may hold the same message more than once; the duplicate table decides
// which copy is converted.  Instead of the messages the converter can write a
// message map, the thread as an indented tree of author names.
#include <kavrinw.h>

#include <array>
#include <cstring>
#include <vector>

#include "convert_common.h"
#include "convert_forum_thread.h"
#include "converters.h"
#include "database_export.h"
#include "engine.h"
#include "tapcis.h"
#include "text_engine.h"

namespace kavrin {

namespace {

// Line graphics of the message separator and the map.
constexpr char kAnsiRule = '=';
constexpr char kOemRule = '\xCD';
constexpr char kAnsiNode = '+';
constexpr char kOemTee = '\xC3';     // the node has a next sibling
constexpr char kOemCorner = '\xC0';  // the last node of its level
constexpr char kAnsiBar = '|';
constexpr char kOemBar = '\xB3';

// The separator's fixed part before the subject: "==== Message %3u ==== "
// takes 22 columns and the blank after the subject one more.
constexpr unsigned kSeparatorFixedColumns = 23;

// The map writes levels 1..65: it descends only from levels up to 64.
constexpr unsigned kMapDeepestLevel = 65;
constexpr size_t kMapTextLength = sizeof(MapEntry::text) - 1;  // 26

// ---- Duplicate table ----------------------------------------------------------------

// Reads the message records from the current position (without conversion)
// while one can be read and the table has room.
void readDuplicateTable(ConvertContext &cx, InputFile &file) {
    std::vector<DuplicateEntry> &table = cx.work.duplicates;
    table.clear();
    ForumThreadMessageHeader &message = cx.records.threadMessage;
    Reader in(file);
    while (table.size() < cx.work.duplicateCapacity && (in.mayEnd(), readForumThreadMessageHeader(in, message, false))) {
        table.push_back({message.messageId, message.parentId});
        in.skip(message.messageSize);
    }
}

// Marks the copies that are not converted (skipped).  A record whose
// message ID is 0 has no ID to be a copy by: it is always converted.  Going from
// the last entry to the first, entry e looks at the earlier entries still
// counted: when one of them has e's ID and one has e's ID as parent, e is
// skipped (an earlier copy already has a reply); otherwise every earlier copy
// of e is skipped.  The counts of those earlier entries are kept per message
// ID, so each step takes constant time and each entry is marked at most once.
void markDuplicates(std::vector<DuplicateEntry> &table, ThreadScratch &s) {
    const uint32_t n = static_cast<uint32_t>(table.size());
    s.index.reset(n);
    s.group.assign(n, kNoIndex);
    s.previousSame.assign(n, kNoIndex);
    s.parentGroup.assign(n, kNoIndex);
    s.tail.clear();
    for (uint32_t i = 0; i < n; ++i) {
        if (table[i].messageId == 0) continue;
        const uint32_t g = s.index.insert(table[i].messageId, static_cast<uint32_t>(s.tail.size()));
        if (g == s.tail.size()) s.tail.push_back(kNoIndex);
        s.group[i] = g;
        s.previousSame[i] = s.tail[g];
        s.tail[g] = i;
    }
    s.parentCount.assign(s.tail.size(), 0);
    for (uint32_t i = 0; i < n; ++i) {
        if (table[i].messageId == 0 || table[i].parentId == 0) continue;
        const uint32_t pg = s.index.find(table[i].parentId);
        s.parentGroup[i] = pg;
        if (pg != kNoIndex) ++s.parentCount[pg];
    }
    auto uncount = [&s](uint32_t i) {
        if (s.parentGroup[i] != kNoIndex) --s.parentCount[s.parentGroup[i]];
    };

    for (uint32_t e = n; e-- > 0;) {
        if (table[e].messageId == 0 || table[e].skipped) continue;  // nothing to compare
        const uint32_t g = s.group[e];
        // e is the last counted entry of its group; from here on it is no
        // longer an earlier entry.
        s.tail[g] = s.previousSame[e];
        uncount(e);
        if (s.tail[g] != kNoIndex && s.parentCount[g] > 0) {
            table[e].skipped = true;
            continue;
        }
        for (uint32_t k = s.tail[g]; k != kNoIndex; k = s.previousSame[k]) {
            table[k].skipped = true;
            uncount(k);
        }
        s.tail[g] = kNoIndex;
    }
}

// ---- Line format ----------------------------------------------------------------------

void writeThreadMaximumHeader(RunContext &ctx, const RecordSet &rec) {
    const char *m = ctx.margin.c_str();
    const ForumThreadHeader &thread = rec.thread;
    writeCommonHeaderDump(ctx, rec.common);
    ctx.out->printf("\n%sForum Thread Header info:\n", m);
    ctx.out->printf("%sSection Name       = %s, ID = %d\n", m, thread.sectionName.c_str(), thread.sectionId);
    writeLabelLine(ctx, "Service Name       = ", thread.serviceName.c_str());
    writeLabelLine(ctx, "Forum Name         = ", thread.forumName.c_str());
    ctx.out->printf("%sThread ID          = %08lX = %lu\n", m, ul(thread.threadId), ul(thread.threadId));
    ctx.out->printf("%sNumber of Messages = %u\n", m, thread.messageCount);
    writeLabelLine(ctx, "Subject            = ", thread.subject.c_str());
    ctx.out->printf("%sHigh Water Mark    = %08lX\n", m, ul(thread.highWaterMark));
}

void writeThreadStandardHeader(RunContext &ctx, const RecordSet &rec, uint16_t flags) {
    const ForumThreadHeader &thread = rec.thread;
    writeLabelLine(ctx, "Forum      : ", thread.forumName.c_str());
    writeLabelLine(ctx, "Section    : ", thread.sectionName.c_str());
    writeLabelLine(ctx, "Subject    : ", thread.subject.c_str());
    if (flags & MinimumHeader) return;
    ctx.out->printf("\n");
    // The CommonHeader of a thread holds the last update first, then the
    // time the thread was created.
    writeDateLine(ctx, "Created    : ", rec.common.received, "\n");
    writeDateLine(ctx, "Last update: ", rec.common.created, "\n");
}

void writeMessageSeparator(RunContext &ctx, const char *subject, unsigned number, uint16_t flags) {
    const bool ansi = (flags & AnsiCharset) != 0;
    const char *m = ctx.margin.c_str();
    if (ansi)
        ctx.out->printf("\n%s==== Message %3u ==== %.40s ", m, number, subject);
    else
        ctx.out->printf("\n%s\xCD\xCD\xCD\xCD Message %3u \xCD\xCD\xCD\xCD %.40s ", m, number, subject);
    const size_t start = std::strlen(subject) + kSeparatorFixedColumns;
    const size_t end = ctx.lineLength - 1u;  // the fill reaches column L - 2
    const char fill = ansi ? kAnsiRule : kOemRule;
    for (size_t j = start; j < end; ++j) ctx.out->put(fill);
    ctx.out->printf("\n");
}

void writeMessageMaximumHeader(RunContext &ctx, const ForumThreadMessageHeader &message) {
    const char *m = ctx.margin.c_str();
    ctx.out->printf("\n%sForum Thread Message Header info:\n", m);
    writeMessageIdLines(ctx, message.messageId, message.parentId, message.nextSiblingId, message.firstChildId);
    ctx.out->printf("%sNumber of Replies  = %d\n", m, message.replies);
    writeDateLine(ctx, "Creation Date      = ", message.created, "\n");
    writeDateLine(ctx, "Receipt  Date      = ", message.received, "\n");
    writeLabelLine(ctx, "Author Name        = ", message.authorName.c_str());
    writeLabelLine(ctx, "Author Address     = ", message.authorAddress.c_str());
    writeLabelLine(ctx, "Recipient Name     = ", message.recipientName.c_str());
    writeLabelLine(ctx, "Recipient Address  = ", message.recipientAddress.c_str());
    ctx.out->printf("%sFlags              = %02X\n", m, message.flags);
    ctx.out->printf("%sMessage Size       = %u\n", m, message.messageSize);
}

void writeMessageStandardHeader(RunContext &ctx, const ForumThreadMessageHeader &message, uint16_t flags) {
    ctx.out->printf("\n");
    writeTwoColumnLine(ctx, "To", message.recipientName.c_str(), message.recipientAddress.c_str());
    writeTwoColumnLine(ctx, "From", message.authorName.c_str(), message.authorAddress.c_str());
    writeDateLine(ctx, "Created    : ", message.created, "      ");
    if (message.replies == 0)
        ctx.out->printf("\n");
    else if (message.replies == 1)
        ctx.out->printf("1 reply\n");
    else
        ctx.out->printf("%d replies\n", message.replies);
    if (!(flags & MinimumHeader))
        ctx.out->printf("%sMessage ID : %lu\n", ctx.margin.c_str(), ul(message.messageId));
}

void writeLineMessage(ConvertContext &cx, unsigned number, uint16_t flags) {
    RunContext &ctx = cx.run;
    const ForumThreadMessageHeader &message = cx.records.threadMessage;
    if (flags & Header) {
        writeMessageSeparator(ctx, cx.records.thread.subject.c_str(), number, flags);
        if (flags & MaximumHeader)
            writeMessageMaximumHeader(ctx, message);
        else
            writeMessageStandardHeader(ctx, message, flags);
    }
    if (flags & MessageText) writeBodyBlock(ctx, cx.body, flags, true);
}

// ---- Message loop -------------------------------------------------------------------

void writeDatabaseRow(ConvertContext &cx, const std::string &path, uint16_t flags) {
    const RecordSet &rec = cx.records;
    const ForumThreadMessageHeader &message = rec.threadMessage;
    prepareText(cx, true, flags, true);
    writeCsvRow(cx.run, path.c_str(), "Forum thread", rec.thread.forumName.c_str(), rec.thread.sectionName.c_str(),
                true, message.messageId, message.parentId, rec.thread.subject.c_str(), message.recipientName.c_str(),
                message.recipientAddress.c_str(), message.authorName.c_str(), message.authorAddress.c_str(),
                message.created, cx.body.text(), TextQuotes::Single);
}

void writeTapcisMessage(ConvertContext &cx, uint16_t flags) {
    prepareText(cx, true, flags, true);
    writeTapcisThreadMessage(cx.run, cx.records, cx.body.text());
}

// ---- Message map --------------------------------------------------------------------

// One entry per distinct message ID, in order of first appearance; a later
// copy only supplies a parent the first one lacked.
void readMapTable(ConvertContext &cx, InputFile &file, bool convert) {
    std::vector<MapEntry> &map = cx.work.map;
    map.clear();
    ThreadScratch &s = cx.work.thread;
    s.index.reset(cx.work.mapCapacity);
    ForumThreadMessageHeader &message = cx.records.threadMessage;
    Reader in(file);
    while (map.size() < cx.work.mapCapacity && (in.mayEnd(), readForumThreadMessageHeader(in, message, convert))) {
        const uint32_t at = s.index.insert(message.messageId, static_cast<uint32_t>(map.size()));
        if (at == map.size()) {
            MapEntry &entry = map.emplace_back();
            const char *author = message.authorName.c_str();
            size_t length = 0;
            while (length < kMapTextLength && author[length] != '\0') ++length;
            std::memcpy(entry.text, author, length);
            entry.text[length] = '\0';
            entry.messageId = message.messageId;
            entry.parentId = message.parentId;
        } else if (map[at].parentId == 0) {
            map[at].parentId = message.parentId;
        }
        in.skip(message.messageSize);
    }
}

// Parents outside the table become 0; first child and next sibling follow
// table order.  The table is walked once: each entry is appended to the child
// list of its parent.
void linkMapTable(std::vector<MapEntry> &map, ThreadScratch &s) {
    const uint32_t n = static_cast<uint32_t>(map.size());
    for (MapEntry &entry : map) {
        entry.firstChild = entry.nextSibling = 0;
        if (entry.parentId != 0 && s.index.find(entry.parentId) == kNoIndex) entry.parentId = 0;
    }
    std::vector<uint32_t> &lastChild = s.lastChild;
    lastChild.assign(n, kNoIndex);
    for (uint32_t k = 0; k < n; ++k) {
        if (map[k].parentId == 0) continue;
        const uint32_t p = s.index.find(map[k].parentId);
        if (lastChild[p] == kNoIndex)
            map[p].firstChild = map[k].messageId;
        else
            map[lastChild[p]].nextSibling = map[k].messageId;
        lastChild[p] = k;
    }
    // An entry with message ID 0 answers every entry whose parent is 0: its
    // first child is the first top entry.  It is only ever reached as a top
    // entry itself, so that first top entry never lies after it, where
    // clearing the outside parents in table order would matter.
    const uint32_t zero = s.index.find(0);
    if (zero == kNoIndex) return;
    for (const MapEntry &entry : map) {
        if (entry.parentId == 0) {
            map[zero].firstChild = entry.messageId;
            break;
        }
    }
}

class MapWriter {
public:
    MapWriter(RunContext &ctx, const std::vector<MapEntry> &map, const IdIndex &index, uint16_t flags)
        : ctx_(ctx), map_(map), index_(index), ansi_((flags & AnsiCharset) != 0) {}

    // The entries from map_[start] along its next siblings at level depth,
    // each followed by its replies one level deeper.
    void writeTree(uint32_t start, unsigned depth) {
        for (uint32_t e = start; e != kNoIndex;) {
            const MapEntry &entry = map_[e];
            const bool hasNext = entry.nextSibling != 0;
            levelHasNext_[depth] = hasNext;
            writeLine(entry, depth, hasNext);
            if (entry.firstChild != 0 && depth < kMapDeepestLevel) {
                const uint32_t child = index_.find(entry.firstChild);
                if (child != kNoIndex) writeTree(child, depth + 1);
            }
            e = hasNext ? index_.find(entry.nextSibling) : kNoIndex;
        }
    }

private:
    void writeLine(const MapEntry &entry, unsigned depth, bool hasNext) {
        std::array<char, kMapDeepestLevel> graphics{};
        size_t used = 0;
        for (unsigned k = 2; k <= depth; ++k) {
            char c;
            if (k == depth)
                c = ansi_ ? kAnsiNode : (hasNext ? kOemTee : kOemCorner);
            else
                c = levelHasNext_[k] ? (ansi_ ? kAnsiBar : kOemBar) : ' ';
            graphics[used++] = c;
        }
        ctx_.out->write(ctx_.margin);
        ctx_.out->write(graphics.data(), used);
        ctx_.out->write(entry.text, std::strlen(entry.text));
        ctx_.out->put('\n');
    }

    RunContext &ctx_;
    const std::vector<MapEntry> &map_;
    const IdIndex &index_;
    const bool ansi_;
    std::array<bool, kMapDeepestLevel + 1> levelHasNext_{};  // levels 1..65
};

void writeMessageMap(ConvertContext &cx, InputFile &file, uint16_t flags) {
    readMapTable(cx, file, (flags & AnsiCharset) == 0);
    std::vector<MapEntry> &map = cx.work.map;
    linkMapTable(map, cx.work.thread);
    RunContext &ctx = cx.run;
    ctx.out->printf("\n%s%d messages in map\n\n", ctx.margin.c_str(), static_cast<int>(map.size()));
    MapWriter writer(ctx, map, cx.work.thread.index, flags);
    for (uint32_t j = 0; j < map.size(); ++j) {
        if (map[j].parentId == 0) writer.writeTree(j, 1);
    }
}

}  // namespace

uint16_t openForumThread(ConvertContext &cx, InputFile &file, const std::string &path, bool convert) {
    if (!file.open(path)) return ResultCannotOpen;
    RecordSet &rec = cx.records;
    {
        Reader in(file);
        if (!readCommonHeader(in, rec.common, convert) || !readForumThreadHeader(in, rec.thread, convert))
            return ResultHeaderUnreadable;
    }
    const uint64_t messagesStart = file.position();
    readDuplicateTable(cx, file);
    if (cx.work.duplicates.empty()) return ResultTextUnreadable;
    markDuplicates(cx.work.duplicates, cx.work.thread);
    file.seekTo(messagesStart);
    return ResultConverted;
}

uint16_t convertForumThread(ConvertContext &cx, const std::string &path, uint16_t flags) {
    InputFile &file = cx.file;
    const bool convert = (flags & AnsiCharset) == 0;
    if (const uint16_t opened = openForumThread(cx, file, path, convert); opened != ResultConverted) return opened;
    RecordSet &rec = cx.records;

    if (flags & TapcisFormat)
        return forEachThreadMessage(cx, file, convert, [&](unsigned) { writeTapcisMessage(cx, flags); });
    if (flags & DatabaseExport)
        return forEachThreadMessage(cx, file, convert, [&](unsigned) { writeDatabaseRow(cx, path, flags); });

    RunContext &ctx = cx.run;
    writeLeadIn(ctx, flags, path, FileType::ForumThread);
    if (flags & Header) {
        if (flags & MaximumHeader)
            writeThreadMaximumHeader(ctx, rec);
        else
            writeThreadStandardHeader(ctx, rec, flags);
    }
    uint16_t result = ResultConverted;
    if (flags & MessageMap)
        writeMessageMap(cx, file, flags);
    else
        result = forEachThreadMessage(cx, file, convert, [&](unsigned number) { writeLineMessage(cx, number, flags); });
    return finishLineFormat(ctx, flags, result);
}

}  // namespace kavrin

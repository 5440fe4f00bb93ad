// DLL_GETMESSAGELIST: one summary record per CIM file of a cabinet folder,
// read from the file headers only.  The caller may move and enlarge both
// result areas during a progress notification, so the descriptor is re-read
// for every write and never cached.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "document.h"
#include "file_reader.h"
#include "platform/dir_search.h"
#include "platform/dos_date.h"
#include "platform/path.h"
#include "queries.h"
#include "records.h"

namespace kavrin {

namespace {

constexpr size_t kSlotSize = sizeof(MessageListRecord);
constexpr uint32_t kNotifyEvery = 10;
constexpr char kFolderPattern[] = "*.*";
constexpr int kYearBase = 70;  // CimDate years count from 1970, struct tm's from 1900

// The eight texts of a record, in the order they are copied.
enum TextIndex { Path, SenderName, SenderId, RecipientName, RecipientId, Subject, Forum, Section, kTextCount };

struct Summary {
    std::array<std::string_view, kTextCount> texts{};
    uint16_t type = 0;
    CimDate created{};
    uint32_t time = 0;
    char dateText[sizeof(MessageListRecord::dateText)] = {};
};

constexpr std::array<char *MessageListRecord::*, kTextCount> kTextFields = {
    &MessageListRecord::path,          &MessageListRecord::senderName, &MessageListRecord::senderId,
    &MessageListRecord::recipientName, &MessageListRecord::recipientId, &MessageListRecord::subject,
    &MessageListRecord::forum,         &MessageListRecord::section,
};

std::string_view text(const PString &s) { return {s.c_str(), s.size()}; }

void setDate(Summary &summary, const CimDate &date, const platform::LocalTimes &localTimes) {
    summary.created = date;
    const int year = date.year + kYearBase;
    summary.time = localTimes.toEpoch(year, date.month - 1, date.day, date.hour, date.minute, date.second);
    // "%02d/%02d/%02d" of month, day and year, written without the
    // formatter (which took a good part of a file's own time in a list).  A
    // valid date takes at most 9 characters ("12/31/325"); a damaged month
    // or day is cut rather than written over the fields that follow.
    char full[12];
    char *at = full;
    const auto put = [&at](int v) {  // 0..325: at least two digits
        if (v >= 100) *at++ = static_cast<char>('0' + v / 100);
        *at++ = static_cast<char>('0' + v / 10 % 10);
        *at++ = static_cast<char>('0' + v % 10);
    };
    put(date.month);
    *at++ = '/';
    put(date.day);
    *at++ = '/';
    put(year);
    const size_t length = std::min<size_t>(static_cast<size_t>(at - full), sizeof summary.dateText - 1);
    std::memcpy(summary.dateText, full, length);
    std::memset(summary.dateText + length, 0, sizeof summary.dateText - length);
}

// Forum messages and threads: the message's author and recipient, and the
// forum and section they were read from.
template <typename Header>
void setForumFields(Summary &summary, const Header &h, const PString &forum, const PString &section) {
    summary.texts[SenderName] = text(h.authorName);
    summary.texts[SenderId] = text(h.authorAddress);
    summary.texts[RecipientName] = text(h.recipientName);
    summary.texts[RecipientId] = text(h.recipientAddress);
    summary.texts[Forum] = text(forum);
    summary.texts[Section] = text(section);
}

// The first recipient of an e-mail's primary lists (primary, then further
// primary), or none.
const RecipientEntry *firstPrimaryRecipient(const RecordSet &rs) {
    for (ListRef list : {rs.message.primary, rs.message.furtherPrimary})
        if (list.count > 0) return &recipients(rs.primaryLists, list)[0];
    return nullptr;
}

// Reads the headers of one file; false when the file is left out of the list.
// The texts point into the record set and stay valid until the next file.
// One InputFile serves every file of a list, so its buffer is made once.
bool readSummary(Engine &engine, InputFile &file, const platform::LocalTimes &localTimes, const std::string &path,
                 Summary &summary) {
    if (!file.open(path, InputFile::kHeaderFillSize)) return false;
    Reader in(file);
    RecordSet &rs = engine.records();
    if (!readCommonHeader(in, rs.common, false) || !rs.common.hasMark()) return false;

    summary = Summary{};
    summary.texts[Path] = path;
    summary.texts[Subject] = text(rs.common.subject);
    summary.type = rs.common.kind;
    setDate(summary, rs.common.created, localTimes);

    switch (rs.common.kind) {
    case KindEMail: {
        if (!readMessageHeader(in, rs.message, rs.primaryLists, false)) return false;
        summary.texts[SenderName] = text(rs.message.authorName);
        summary.texts[SenderId] = text(rs.message.authorAddress);
        if (const RecipientEntry *to = firstPrimaryRecipient(rs)) {
            summary.texts[RecipientName] = text(to->name);
            summary.texts[RecipientId] = text(to->address);
        }
        break;
    }
    case KindForumMessage:
        if (!readCommonMessageHeader(in, rs.commonMessage, false) || !readForumMessageHeader(in, rs.forumMessage, false))
            return false;
        setForumFields(summary, rs.commonMessage, rs.forumMessage.forumName, rs.forumMessage.sectionName);
        break;
    case KindForumThread:
        if (!readForumThreadHeader(in, rs.thread, false) || !readForumThreadMessageHeader(in, rs.threadMessage, false))
            return false;
        setForumFields(summary, rs.threadMessage, rs.thread.forumName, rs.thread.sectionName);
        break;
    case KindDisplayArticle:
        summary.texts[SenderName] = text(rs.common.serviceName);
        break;
    case KindNewsStory:
        summary.texts[SenderName] = text(rs.common.creatorName);
        break;
    default:
        return false;
    }
    return true;
}

// Room for n more slots in the records area.
bool slotsFree(const MessageListBuffers &b, size_t n) {
    return b.recordsStart != nullptr && b.recordsUsed <= b.recordsSize &&
           b.recordsSize - b.recordsUsed >= n * kSlotSize;
}

// Copies the texts and writes the record; false when an area is full (texts
// copied before then stay counted as used).
bool copySummary(MessageListBuffers &b, const Summary &summary) {
    if (!slotsFree(b, 2)) return false;  // the record and the terminator after it
    MessageListRecord record{};
    for (size_t i = 0; i < kTextCount; ++i) {
        const std::string_view s = summary.texts[i];
        if (b.stringsStart == nullptr || b.stringsUsed > b.stringsSize || b.stringsSize - b.stringsUsed < s.size() + 1)
            return false;
        char *dest = b.stringsStart + b.stringsUsed;
        if (!s.empty()) std::memcpy(dest, s.data(), s.size());
        dest[s.size()] = '\0';
        b.stringsUsed += static_cast<uint32_t>(s.size() + 1);
        record.*kTextFields[i] = dest;
    }
    record.type = summary.type;
    record.time = summary.time;
    std::memcpy(record.dateText, summary.dateText, sizeof record.dateText);
    // The caller's area carries no alignment promise.
    std::memcpy(static_cast<char *>(b.recordsStart) + b.recordsUsed, &record, kSlotSize);
    b.recordsUsed += static_cast<uint32_t>(kSlotSize);
    return true;
}

// After the caller moved the strings area from oldStart to b.stringsStart:
// every text pointer of the records written in this call keeps its offset.
void moveStringPointers(MessageListBuffers &b, uint32_t firstRecord, uint32_t count, const char *oldStart) {
    const auto oldBase = reinterpret_cast<uintptr_t>(oldStart);
    for (uint32_t i = 0; i < count; ++i) {
        char *slot = static_cast<char *>(b.recordsStart) + firstRecord + i * kSlotSize;
        MessageListRecord record;
        std::memcpy(&record, slot, kSlotSize);
        for (char *MessageListRecord::*field : kTextFields)
            record.*field = b.stringsStart + (reinterpret_cast<uintptr_t>(record.*field) - oldBase);
        std::memcpy(slot, &record, kSlotSize);
    }
}

// Reads the summary of every file of the folder ("%s/*.*") in directory
// order and hands each one that qualifies to visit(summary, count), count
// being the number listed so far, this one included; a false answer ends
// the listing.
template <typename Visit>
void forEachSummary(Engine &engine, const std::string &folderPath, Visit visit) {
    // The full paths are the pattern's folder part and the names.
    const std::string pattern = folderPath + "/" + kFolderPattern;
    const std::string folder(platform::directoryPart(pattern));
    const std::vector<std::string> names = platform::findFiles(pattern);
    uint32_t count = 0;
    Summary summary;
    InputFile file;
    const platform::LocalTimes localTimes;
    std::string path;
    for (const std::string &name : names) {
        path.assign(folder).append(name);
        if (!readSummary(engine, file, localTimes, path, summary)) continue;
        if (!visit(summary, ++count)) break;
    }
}

bool notifiesAfter(uint32_t count) { return count % kNotifyEvery == 0; }

}  // namespace

uint16_t getMessageList(Engine &engine, const std::string &folderPath, MessageListBuffers &buffers,
                        const ProgressSink &progress) {
    if (!engine.initialised()) return KAVRIN_NOT_INITIALISED;

    const uint32_t firstRecord = buffers.recordsUsed;
    uint16_t result = KAVRIN_QUERY_OK;
    forEachSummary(engine, folderPath, [&](const Summary &summary, uint32_t count) {
        if (!copySummary(buffers, summary)) {
            result = KAVRIN_QUERY_FULL;
            return false;
        }
        if (!notifiesAfter(count) || !progress) return true;
        const char *oldStrings = buffers.stringsStart;
        const bool goOn = progress(static_cast<uint16_t>(count), buffers.stringsUsed);
        if (buffers.stringsStart != oldStrings) moveStringPointers(buffers, firstRecord, count, oldStrings);
        return goOn;
    });

    // The terminator: a slot whose path is null.  Every record kept room for
    // it; only an area too small for even one slot goes without.
    if (!slotsFree(buffers, 1)) return KAVRIN_QUERY_FULL;
    const MessageListRecord terminator{};
    std::memcpy(static_cast<char *>(buffers.recordsStart) + buffers.recordsUsed, &terminator, kSlotSize);
    buffers.recordsUsed += static_cast<uint32_t>(kSlotSize);
    return result;
}

MessageList listMessages(Engine &engine, const std::string &folderPath, const MessageProgress &progress) {
    MessageList list;
    if (!engine.initialised()) {
        list.code = KAVRIN_NOT_INITIALISED;
        return list;
    }
    forEachSummary(engine, folderPath, [&](const Summary &summary, uint32_t count) {
        MessageSummary &m = list.messages.emplace_back();
        m.path = summary.texts[Path];
        m.type = summary.type;
        m.senderName = summary.texts[SenderName];
        m.senderId = summary.texts[SenderId];
        m.recipientName = summary.texts[RecipientName];
        m.recipientId = summary.texts[RecipientId];
        m.subject = summary.texts[Subject];
        m.forum = summary.texts[Forum];
        m.section = summary.texts[Section];
        m.created = storedDate(summary.created);
        m.time = summary.time;
        m.dateText = summary.dateText;
        return !notifiesAfter(count) || !progress || progress(count);
    });
    return list;
}

}  // namespace kavrin

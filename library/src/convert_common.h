// Pieces the converters share: the frame of the line formats, the dump of the
// CommonHeader and the message ID lines of the maximum header, reading a
// message text into the body buffer, the text preparation of the database and
// TapCIS formats, and the whole output of the kinds that hold one message.
#pragma once

#include <cstdint>
#include <string>

#include "converters.h"
#include "file_reader.h"
#include "records.h"
#include "run_context.h"

namespace kavrin {

// Stands in for a message text that cannot be read (database and TapCIS).
inline constexpr char kReadErrorText[] = "<Read error in message body>";

// The e-mail type of a message of the out basket (EMailHeader).
inline constexpr uint8_t kEmailOutBasket = 2;

// printf's %lu wants unsigned long; the records hold 32-bit values.
inline unsigned long ul(uint32_t value) { return value; }

// The two-digit year of the database and TapCIS dates: the last two digits
// of year byte + 70, so 2001 reads 01 there.
inline int shortYear(const CimDate &date) { return (date.year + 70) % 100; }

// Visits a list and its further list (primary, copy or blind copy
// recipients of an e-mail), in stored order.
template <typename Visit>
void forEachRecipient(const ListStorage &lists, ListRef list, ListRef further, Visit visit) {
    for (const RecipientEntry &entry : recipients(lists, list)) visit(entry);
    for (const RecipientEntry &entry : recipients(lists, further)) visit(entry);
}

// The kind named by the Type line of the line formats.
enum class FileType { EMail, ForumMessage, ForumThread, DisplayArticle, NewsStory };

// How every file of the line formats begins: the start separator, then
// (except with the minimum header) the File and Type lines and, when a header
// follows, an empty line.  The header itself is the caller's.
void writeLeadIn(RunContext &ctx, uint16_t flags, const std::string &path, FileType type);

// How it ends: writes the end separator, returns result.
uint16_t finishLineFormat(RunContext &ctx, uint16_t flags, uint16_t result);

// The first block of every maximum header.  Articles and news stories title
// it "CommonHeader info:", the other kinds "Common Header info:".
enum class CommonDumpTitle { Spaced, Joined };
void writeCommonHeaderDump(RunContext &ctx, const CommonHeader &common,
                           CommonDumpTitle title = CommonDumpTitle::Spaced);

// The four ID lines of a forum message's maximum header ("This Message ID",
// "Parent ID", "Next Sibling ID", "First Child ID"), each in hexadecimal and
// in decimal.
void writeMessageIdLines(RunContext &ctx, uint32_t messageId, uint32_t parentId, uint32_t nextSiblingId,
                         uint32_t firstChildId);

// Reads size bytes of message text from the file's current position into the
// body buffer and measures it.  Returns the number of bytes read; 0 when size
// is not below the buffer size (nothing is read then) or no byte came.
// declared is the text length the file gives, when size asks for more.
uint32_t readMessageText(ConvertContext &cx, InputFile &file, uint32_t size, bool convert, uint32_t declared);
inline uint32_t readMessageText(ConvertContext &cx, InputFile &file, uint32_t size, bool convert) {
    return readMessageText(cx, file, size, convert, size);
}

// The text of a database row or TapCIS record: when read, the text is
// normalised and the result is 0; otherwise it becomes the read-error text
// (not normalised) and the result is 105.  For a database row the quotes are
// left single: pass the text to writeCsvRow with TextQuotes::Single.
uint16_t prepareText(ConvertContext &cx, bool read, uint16_t flags, bool reflow);

// What sets apart the kinds that hold one message with one text (forum
// message, display article, news story).
struct SingleMessageKind {
    FileType type;
    // Reads the records after the file's start into the record set.
    bool (*readHeaders)(Reader &in, RecordSet &rec, bool convert);
    void (*maximumHeader)(RunContext &ctx, const RecordSet &rec);
    void (*standardHeader)(RunContext &ctx, const RecordSet &rec, uint16_t flags);
    // Reads the text into the body buffer; the bytes read, 0 when unreadable.
    uint32_t (*readText)(ConvertContext &cx, InputFile &file, bool convert);
    void (*writeTapcis)(RunContext &ctx, const RecordSet &rec, const char *text);
    void (*writeDatabaseRow)(RunContext &ctx, const RecordSet &rec, const std::string &path, const char *text);
};

extern const SingleMessageKind kForumMessageKind;
extern const SingleMessageKind kDisplayArticleKind;
extern const SingleMessageKind kNewsStoryKind;

// Opens such a file and reads its headers: ResultConverted, or
// ResultCannotOpen, ResultHeaderUnreadable.
uint16_t openSingleMessage(ConvertContext &cx, InputFile &file, const std::string &path, bool convert,
                           const SingleMessageKind &kind);

// The whole conversion of such a file: its TapCIS record, its database row
// or its line format.  Returns the file's result code.
uint16_t convertSingleMessage(ConvertContext &cx, const std::string &path, uint16_t flags,
                              const SingleMessageKind &kind);

}  // namespace kavrin

// E-mail files (*.plx): CommonHeader, MessageHeader with the author and the
// primary recipients, EMailHeader with copies, blind copies and the contents
// items, then the texts of the text items one after another.
#include <kavrinw.h>

#include <cstdio>

#include "convert_common.h"
#include "convert_email.h"
#include "converters.h"
#include "database_export.h"
#include "tapcis.h"
#include "text_engine.h"

namespace kavrin {

namespace {

// Turns a stored e-mail into report lines, database rows or TapCIS output. convertEmail opens the
// file and fills the shared record set, then branches on the flags: the TapCIS and database
// outputs use the first contents item alone, while the line output goes through the items in
// order. Texts pass through the single body buffer in cx, so an item has to be written before the
// next one is read. The headers come first because they supply the item list and leave the file
// position where the texts begin.
constexpr uint8_t kItemText = 0;
constexpr uint8_t kItemGif = 2;
constexpr uint8_t kItemBinary = 3;
constexpr uint8_t kItemTextFile = 4;
constexpr uint8_t kItemTextObject = 5;
constexpr uint8_t kItemJpeg = 6;
constexpr uint8_t kItemMacBinary = 255;

// The texts end in a newline because the format that prints them, "%d, %s", has none of its own; a
// new case needs one too. The same holds for itemTypeText.
const char *emailTypeText(uint8_t type) {
    switch (type) {
    case 0: return "untyped message\n";
    case 1: return "inbasket message\n";
    case kEmailOutBasket: return "outbasket message\n";
    case 3: return "received cabinet message\n";
    case 4: return "unsent cabinet message\n";
    default: return "unknown\n";
    }
}

const char *itemTypeText(uint8_t type) {
    switch (type) {
    case kItemText: return "Text message\n";
    case kItemGif: return "GIF file\n";
    case kItemBinary: return "Binary file\n";
    case kItemTextFile: return "Text file\n";
    case kItemTextObject: return "Text object\n";
    case kItemJpeg: return "JPEG file\n";
    case kItemMacBinary: return "MAC binary file\n";
    default: return "unknown\n";
    }
}

}  // namespace

bool isTextItem(const ContentsItem &item) { return item.type == kItemText || item.type == kItemTextObject; }

bool reflowFor(const ContentsItem &item) { return item.type != kItemText; }

bool readEmailHeaders(Reader &in, RecordSet &rec, bool convert) {
    // The order is the file order, as the three calls share one reader. The && stops at the first
    // header that fails, so the records after it are not filled from this file.
    return readCommonHeader(in, rec.common, convert) && readMessageHeader(in, rec.message, rec.primaryLists, convert) &&
           readEMailHeader(in, rec.email, rec.emailLists, convert);
}

bool readItemText(ConvertContext &cx, InputFile &file, const ContentsItem &item, uint32_t itemCount,
                  bool convert) {
    char *dest = cx.body.data;
    // snprintf gets the whole buffer size because it counts the terminator itself; a longer path
    // is cut to fit.
    const size_t room = cx.run.bufferSize;
    const char *path = item.pathName.c_str();
    switch (item.type) {
    case kItemText:
    case kItemTextObject: break;
    case kItemGif: std::snprintf(dest, room, "GIF file to send: %s", path); break;
    case kItemBinary: std::snprintf(dest, room, "Binary file to send: %s", path); break;
    case kItemTextFile: std::snprintf(dest, room, "Text file to send: %s", path); break;
    case kItemJpeg: std::snprintf(dest, room, "JPEG file to send: %s", path); break;
    default: std::snprintf(dest, room, "Unknown item type identifier."); break;
    }
    // The line is already in the buffer, so only the body has to be measured. Nothing is read from
    // the file here, which leaves the position at the text of the next text item.
    if (!isTextItem(item)) {
        cx.body.measure();
        return true;
    }
    // Such a text takes the rest of the file, as far as the buffer holds it.
    const bool restOfFile = !item.fileName.empty() || itemCount == 1;
    // One byte of the buffer is held back from the request. For example, with a 32768-byte buffer
    // the only item of a message asks for 32767 bytes even if its size says 500, while one of
    // three items without a file name asks for exactly 500.
    const uint32_t size = restOfFile ? cx.run.bufferSize - 1 : item.size;
    const uint32_t got = readMessageText(cx, file, size, convert, item.size);
    // A cut is noted only when the request was filled completely and bytes still follow. An item
    // read by its own size is not noted here, since the bytes after it may belong to the next
    // item.
    if (restOfFile && got == size && file.moreFollows()) file.noteTextCut();
    // A count of 0 is reported as a failure; forEachItemText then stops with ResultTextUnreadable.
    return got != 0;
}

namespace {

// The text of the first item for the database and TapCIS formats.  A message
// without contents has an empty text.
uint16_t prepareFirstItem(ConvertContext &cx, InputFile &file, uint16_t flags, bool convert) {
    const auto items = contentsItems(cx.records.emailLists, cx.records.email.contents);
    if (items.empty()) {
        cx.body.assign("");
        return ResultConverted;
    }
    // The full item count is passed although one item is read, because a count of 1 is what makes
    // an unnamed text take the rest of the file.
    const bool read = readItemText(cx, file, items[0], static_cast<uint32_t>(items.size()), convert);
    // A failed read is not returned at once: it goes into prepareText, whose result becomes the
    // result of the conversion.
    return prepareText(cx, read, flags, reflowFor(items[0]));
}

void writeRecipientLines(RunContext &ctx, const RecipientEntry &r) {
    writeLabelLine(ctx, " Recipient Name    = ", r.name.c_str());
    writeLabelLine(ctx, " Recipient Address = ", r.address.c_str());
    ctx.out->printf("%s Recipient Options = %08lX\n", ctx.margin.c_str(), ul(r.options));
}

void writeMaximumHeader(RunContext &ctx, const RecordSet &rec) {
    const char *m = ctx.margin.c_str();
    const MessageHeader &message = rec.message;
    const EMailHeader &email = rec.email;
    // Adapts the writer to the one-argument callback that forEachRecipient takes; the same lambda
    // serves all three recipient lists.
    auto recipientLines = [&](const RecipientEntry &r) { writeRecipientLines(ctx, r); };

    writeCommonHeaderDump(ctx, rec.common);

    ctx.out->printf("\n%sMessage Header info:\n", m);
    writeDateLine(ctx, "Creation Date      = ", message.created, "\n");
    writeDateLine(ctx, "Receipt  Date      = ", message.received, "\n");
    writeLabelLine(ctx, "Subject            = ", message.subject.c_str());
    writeLabelLine(ctx, "Author Name        = ", message.authorName.c_str());
    writeLabelLine(ctx, "Author Address     = ", message.authorAddress.c_str());
    // The list is held in two parts, so the count is their sum: 3 in primary and 2 in
    // furtherPrimary print as 5. The copies and blind copies below are counted the same way.
    ctx.out->printf("%sPrimary Recipients = %d ---------------\n", m,
                    static_cast<int>(message.primary.count + message.furtherPrimary.count));
    // Primary recipients are looked up in primaryLists, copies and blind copies in emailLists. The
    // entry ranges belong to the list storage their header was read into, so the two must not be
    // swapped.
    forEachRecipient(rec.primaryLists, message.primary, message.furtherPrimary, recipientLines);
    if (message.flagsPresent) ctx.out->printf("%sFlags              = %04X\n", m, message.flags);

    ctx.out->printf("\n%sE-Mail Header info:\n", m);
    ctx.out->printf("%sE-Mail type        = %d, %s", m, email.emailType, emailTypeText(email.emailType));
    ctx.out->printf("%sCopy Recipients    = %d ---------------\n", m,
                    static_cast<int>(email.copies.count + email.furtherCopies.count));
    forEachRecipient(rec.emailLists, email.copies, email.furtherCopies, recipientLines);
    ctx.out->printf("%sBlind Copy Recip.  = %d ---------------\n", m,
                    static_cast<int>(email.blinds.count + email.furtherBlinds.count));
    forEachRecipient(rec.emailLists, email.blinds, email.furtherBlinds, recipientLines);
    writeLabelLine(ctx, "Message ID         = ", email.messageId.c_str());
    ctx.out->printf("%sOptions            = %08lX\n", m, ul(email.options));
    // The second byte is printed in front of the first: sendOptions2 = 01 and sendOptions1 = 20
    // give 0120. Without the second byte the line shows just 20.
    if (email.sendOptions2Present)
        ctx.out->printf("%sSend Options       = %02X%02X\n", m, email.sendOptions2, email.sendOptions1);
    else
        ctx.out->printf("%sSend Options       = %02X\n", m, email.sendOptions1);
    writeDateLine(ctx, "Release Date       = ", email.releaseDate, "\n");
    writeDateLine(ctx, "Expiration Date    = ", email.expirationDate, "\n");
    writeLabelLine(ctx, "In reply to        = ", email.inReplyTo.c_str());
    const auto items = contentsItems(rec.emailLists, email.contents);
    ctx.out->printf("%sNumber of contents = %d\n", m, static_cast<int>(items.size()));
    for (const ContentsItem &item : items) {
        ctx.out->printf("%s Item ID           = %d\n", m, item.id);
        ctx.out->printf("%s Item Size         = %lu\n", m, ul(item.size));
        writeLabelLine(ctx, " Subject           = ", item.subject.c_str());
        writeLabelLine(ctx, " File Name, if file= ", item.fileName.c_str());
        ctx.out->printf("%s Item Type         = %d, %s", m, item.type, itemTypeText(item.type));
        ctx.out->printf("%s Directory ID (MAC)= %lu\n", m, ul(item.directoryId));
        writeLabelLine(ctx, " Path Name, if file= ", item.pathName.c_str());
    }
}

void writeStandardHeader(RunContext &ctx, const RecordSet &rec) {
    const MessageHeader &message = rec.message;
    const EMailHeader &email = rec.email;
    writeLabelLine(ctx, "Subject    : ", rec.common.subject.c_str());
    ctx.out->printf("\n");
    forEachRecipient(rec.primaryLists, message.primary, message.furtherPrimary, [&](const RecipientEntry &r) {
        writeTwoColumnLine(ctx, "To", r.name.c_str(), r.address.c_str());
    });
    forEachRecipient(rec.emailLists, email.copies, email.furtherCopies, [&](const RecipientEntry &r) {
        writeTwoColumnLine(ctx, "Copy to", r.name.c_str(), r.address.c_str());
    });
    forEachRecipient(rec.emailLists, email.blinds, email.furtherBlinds, [&](const RecipientEntry &r) {
        writeTwoColumnLine(ctx, "Blind Copy", r.name.c_str(), r.address.c_str());
    });
    writeTwoColumnLine(ctx, "From", message.authorName.c_str(), message.authorAddress.c_str());
    writeDateLine(ctx, "Created    : ", message.created, "\n");
}

// Writes a row per recipient, with subject, author, date and text repeated. Two primary recipients
// and one copy give three rows; a message without recipients gives none. The body buffer must
// already hold the prepared text.
void writeDatabaseRows(ConvertContext &cx, const std::string &path) {
    const RecordSet &rec = cx.records;
    const MessageHeader &message = rec.message;
    const EMailHeader &email = rec.email;
    auto row = [&](const RecipientEntry &r) {
        writeCsvRow(cx.run, path.c_str(), "E-Mail", "", "", false, 0, 0, rec.common.subject.c_str(),
                    r.name.c_str(), r.address.c_str(), message.authorName.c_str(),
                    message.authorAddress.c_str(), message.created, cx.body.text(), TextQuotes::Single);
    };
    forEachRecipient(rec.primaryLists, message.primary, message.furtherPrimary, row);
    forEachRecipient(rec.emailLists, email.copies, email.furtherCopies, row);
    forEachRecipient(rec.emailLists, email.blinds, email.furtherBlinds, row);
}

}  // namespace

uint16_t convertEmail(ConvertContext &cx, const std::string &path, uint16_t flags) {
    InputFile &file = cx.file;
    if (!file.open(path)) return ResultCannotOpen;
    // Conversion is the default; the AnsiCharset flag turns it off. The same value is used for
    // headers and texts so that both end up in one character set.
    const bool convert = (flags & AnsiCharset) == 0;
    RecordSet &rec = cx.records;
    Reader in(file);
    if (!readEmailHeaders(in, rec, convert)) return ResultHeaderUnreadable;

    // These formats skip the lead-in and the line-format ending. If both flags are set, TapCIS
    // wins. The output is written before result is returned, so a result other than
    // ResultConverted does not suppress it.
    if (flags & (TapcisFormat | DatabaseExport)) {
        const uint16_t result = prepareFirstItem(cx, file, flags, convert);
        if (flags & TapcisFormat)
            writeTapcisEmail(cx.run, rec, cx.body.text());
        else
            writeDatabaseRows(cx, path);
        return result;
    }

    RunContext &ctx = cx.run;
    writeLeadIn(ctx, flags, path, FileType::EMail);
    if (flags & Header) {
        if (flags & MaximumHeader)
            writeMaximumHeader(ctx, rec);
        else
            writeStandardHeader(ctx, rec);
    }
    uint16_t result = ResultConverted;
    // Without this flag the texts are not read at all, and result stays ResultConverted.
    if (flags & MessageText) {
        // The callback runs while the item's text is still in the body buffer. If a later item
        // fails, the blocks already written stay in the output and the failure is carried in
        // result.
        result = forEachItemText(cx, file, convert,
                                 [&](const ContentsItem &item) { writeBodyBlock(ctx, cx.body, flags, reflowFor(item)); });
    }
    // Also reached after an unreadable text, so the output is finished in either case and result
    // is passed along.
    return finishLineFormat(ctx, flags, result);
}

}  // namespace kavrin

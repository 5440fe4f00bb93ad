// Forum message files (*.msg): CommonHeader, CommonMessageHeader,
// ForumMessageHeader, then message-size bytes of text.
#include <kavrinw.h>

#include "convert_common.h"
#include "converters.h"
#include "database_export.h"
#include "tapcis.h"
#include "text_engine.h"

namespace kavrin {

namespace {

// Converts a forum message through the sequence in convertSingleMessage, to which this code
// contributes the reader, the writers and the file type. Three headers are read into the shared
// record set, and the last of them gives the number of text bytes to read, so the text can only
// follow them. The line, database and TapCIS writers then take their values from the same records.
uint32_t readForumText(ConvertContext &cx, InputFile &file, bool convert) {
    return readMessageText(cx, file, cx.records.forumMessage.messageSize, convert);
}

// Prints the stored values header by header, so a field held in more than one header, such as the
// creation date, can appear more than once.
void writeMaximumHeader(RunContext &ctx, const RecordSet &rec) {
    const char *m = ctx.margin.c_str();
    const CommonMessageHeader &message = rec.commonMessage;
    const ForumMessageHeader &forum = rec.forumMessage;

    writeCommonHeaderDump(ctx, rec.common);

    ctx.out->printf("\n%sCommon Message Header info:\n", m);
    writeDateLine(ctx, "Creation Date      = ", message.created, "\n");
    writeDateLine(ctx, "Receipt  Date      = ", message.received, "\n");
    writeLabelLine(ctx, "Subject            = ", message.subject.c_str());
    writeLabelLine(ctx, "Author Name        = ", message.authorName.c_str());
    writeLabelLine(ctx, "Author Address     = ", message.authorAddress.c_str());
    writeLabelLine(ctx, "Recipient Name     = ", message.recipientName.c_str());
    writeLabelLine(ctx, "Recipient Address  = ", message.recipientAddress.c_str());
    ctx.out->printf("%sOptions            = %08lX\n", m, ul(message.options));
    // The flags line is left out when the header carried no flags, so that a missing value is not
    // shown as 0000.
    if (message.flagsPresent) ctx.out->printf("%sFlags              = %04X\n", m, message.flags);

    ctx.out->printf("\n%sForum Message Header info:\n", m);
    writeMessageIdLines(ctx, forum.messageId, forum.parentId, forum.nextSiblingId, forum.firstChildId);
    ctx.out->printf("%sNumber of Replies  = %d\n", m, forum.replies);
    ctx.out->printf("%sSection Name       = %s, ID = %d\n", m, forum.sectionName.c_str(), forum.sectionId);
    writeLabelLine(ctx, "Service Name       = ", forum.serviceName.c_str());
    writeLabelLine(ctx, "Forum Name         = ", forum.forumName.c_str());
    ctx.out->printf("%sFlags              = %02X\n", m, forum.flags);
    // The same ID in hexadecimal and decimal: 255 prints as 000000FF = 255.
    ctx.out->printf("%sThread ID          = %08lX = %lu\n", m, ul(forum.threadId), ul(forum.threadId));
    ctx.out->printf("%sMessage Size       = %lu\n", m, ul(forum.messageSize));
}

void writeStandardHeader(RunContext &ctx, const RecordSet &rec, uint16_t flags) {
    const CommonMessageHeader &message = rec.commonMessage;
    const ForumMessageHeader &forum = rec.forumMessage;
    writeLabelLine(ctx, "Forum      : ", forum.forumName.c_str());
    writeLabelLine(ctx, "Section    : ", forum.sectionName.c_str());
    writeLabelLine(ctx, "Subject    : ", message.subject.c_str());
    ctx.out->printf("\n");
    writeTwoColumnLine(ctx, "To", message.recipientName.c_str(), message.recipientAddress.c_str());
    writeTwoColumnLine(ctx, "From", message.authorName.c_str(), message.authorAddress.c_str());
    // The date comes from the CommonHeader, not from message.created, which the maximum header
    // prints in its second section. The database row uses the same source, so the two outputs
    // agree.
    writeDateLine(ctx, "Created    : ", rec.common.created, "\n");
    // MinimumHeader drops just this line; the lines above are written either way.
    if (!(flags & MinimumHeader)) ctx.out->printf("%sMessage ID : %lu\n", ctx.margin.c_str(), ul(forum.messageId));
}

// True tells the row writer that the two IDs after it are real, where kinds without IDs pass false
// and zeros.
void writeDatabaseRow(RunContext &ctx, const RecordSet &rec, const std::string &path, const char *text) {
    const CommonMessageHeader &message = rec.commonMessage;
    const ForumMessageHeader &forum = rec.forumMessage;
    writeCsvRow(ctx, path.c_str(), "Forum message", forum.forumName.c_str(), forum.sectionName.c_str(), true,
                forum.messageId, forum.parentId, message.subject.c_str(), message.recipientName.c_str(),
                message.recipientAddress.c_str(), message.authorName.c_str(), message.authorAddress.c_str(),
                rec.common.created, text, TextQuotes::Single);
}

// Reads in file order and stops at the first failure. The message size is in the third header, so
// readForumText depends on all three having been read.
bool readHeaders(Reader &in, RecordSet &rec, bool convert) {
    return readCommonHeader(in, rec.common, convert) && readCommonMessageHeader(in, rec.commonMessage, convert) &&
           readForumMessageHeader(in, rec.forumMessage, convert);
}

}  // namespace

// The entries are matched by position, so their order must follow the members of
// SingleMessageKind.
const SingleMessageKind kForumMessageKind{FileType::ForumMessage,    readHeaders,     writeMaximumHeader,
                                         writeStandardHeader,       readForumText,   writeTapcisForumMessage,
                                         writeDatabaseRow};

uint16_t convertForumMessage(ConvertContext &cx, const std::string &path, uint16_t flags) {
    return convertSingleMessage(cx, path, flags, kForumMessageKind);
}

}  // namespace kavrin

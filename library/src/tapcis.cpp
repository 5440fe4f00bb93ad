/*
 * Prints messages as plain text entries: a "#:" line with number and section, a date line, "Sb:",
 * "Fm:" and, where there are recipients, "To:" lines, then the text set off by blank lines. Each
 * writer takes its fields from a RecordSet that must already hold the records for that kind of
 * message, and sends everything to ctx.out. Forum and thread messages are first mapped to one
 * common structure and share a single writer.
 */
#include "tapcis.h"

#include "convert_common.h"
#include "text_engine.h"

namespace kavrin {

namespace {

// The month table has entries 0..12; a larger month byte shows as month 0.
const char *tapcisMonthName(const CimDate &date) {
    return kMonthNames[date.month <= 12 ? date.month : 0];
}

// The text is passed as an argument, not as the format, so percent signs in a message print as
// they are.
void writeTapcisText(RunContext &ctx, const char *text) { ctx.out->printf("\n%s\n\n", text); }

// The fields a forum message and a thread message share in their record.
struct ForumRecord {
    uint32_t messageId;
    uint8_t sectionId;
    const char *sectionName;
    // A reference, like the pointers around it: the structure owns nothing and serves only for the
    // call it is built for.
    const CimDate &date;
    uint32_t parentId;
    const char *subject;
    const char *author, *authorAddress, *recipient, *recipientAddress;
    const char *text;
};

void writeForumRecord(RunContext &ctx, const ForumRecord &r) {
    ctx.out->printf("#: %lu S%d/%s\n", ul(r.messageId), r.sectionId, r.sectionName);
    writeTapcisDateLine(ctx, r.date);
    // A parent of 0 marks a message that is not a reply. With parent 1200 and subject Fonts the
    // line reads "Sb: #1200-Fonts", otherwise "Sb: Fonts".
    if (r.parentId != 0)
        ctx.out->printf("Sb: #%lu-%s\n", ul(r.parentId), r.subject);
    else
        ctx.out->printf("Sb: %s\n", r.subject);
    ctx.out->printf("Fm: %s %s\n", r.author, r.authorAddress);
    ctx.out->printf("To: %s %s\n", r.recipient, r.recipientAddress);
    writeTapcisText(ctx, r.text);
}

}  // namespace

void writeTapcisDateLine(RunContext &ctx, const CimDate &date) {
    // The date is printed even when its month is undefined. %3s pads a shorter month name but does
    // not cut a longer one.
    ctx.out->printf("    %02d-%3s-%02d  %02d:%02d:%02d\n", date.day, tapcisMonthName(date), shortYear(date),
                    date.hour, date.minute, date.second);
}

void writeTapcisEmail(RunContext &ctx, const RecordSet &rec, const char *text) {
    const EMailHeader &email = rec.email;
    const MessageHeader &message = rec.message;
    // Any type other than the out basket, untyped mail included, counts as CompuServe Mail.
    const char *kindText = email.emailType == kEmailOutBasket ? "Outbox File" : "CompuServe Mail";
    // An ID of ABC-123 prints as ABC123. With exactly four characters, id + 4 is the terminator
    // and adds nothing; with three or fewer, the fixed number 900000 is used.
    const char *id = email.messageId.c_str();
    // The fourth character of a message ID is left out.
    if (email.messageId.size() > 3)
        ctx.out->printf("#: %.3s%s S0/%s\n", id, id + 4, kindText);
    else
        ctx.out->printf("#: 900000 S0/%s\n", kindText);
    writeTapcisDateLine(ctx, rec.common.created);
    ctx.out->printf("Sb: %s\n", rec.common.subject.c_str());
    // Only the name decides: without one, the address is not printed either.
    if (!message.authorName.empty())
        ctx.out->printf("Fm: %s %s\n", message.authorName.c_str(), message.authorAddress.c_str());
    else
        ctx.out->printf("Fm: <self>\n");
    // Primary recipients lie in primaryLists, copies and blind copies in emailLists. A range must
    // be paired with its own storage, as its indices mean nothing in the other.
    forEachRecipient(rec.primaryLists, message.primary, message.furtherPrimary, [&](const RecipientEntry &r) {
        ctx.out->printf("To: %s %s\n", r.name.c_str(), r.address.c_str());
    });
    forEachRecipient(rec.emailLists, email.copies, email.furtherCopies, [&](const RecipientEntry &r) {
        ctx.out->printf("Cc: %s %s\n", r.name.c_str(), r.address.c_str());
    });
    forEachRecipient(rec.emailLists, email.blinds, email.furtherBlinds, [&](const RecipientEntry &r) {
        ctx.out->printf("Bc: %s %s\n", r.name.c_str(), r.address.c_str());
    });
    writeTapcisText(ctx, text);
}

// Numbers and section come from the forum header, the people from the common message header, date
// and subject from the common header.
void writeTapcisForumMessage(RunContext &ctx, const RecordSet &rec, const char *text) {
    const ForumMessageHeader &forum = rec.forumMessage;
    const CommonMessageHeader &message = rec.commonMessage;
    writeForumRecord(ctx, ForumRecord{forum.messageId, forum.sectionId, forum.sectionName.c_str(), rec.common.created,
                                      forum.parentId, rec.common.subject.c_str(), message.authorName.c_str(),
                                      message.authorAddress.c_str(), message.recipientName.c_str(),
                                      message.recipientAddress.c_str(), text});
}

// The section is taken from the thread header and the subject from the common header. The date is
// the message's own, since the common header of a thread holds the last update there.
void writeTapcisThreadMessage(RunContext &ctx, const RecordSet &rec, const char *text) {
    const ForumThreadMessageHeader &message = rec.threadMessage;
    writeForumRecord(ctx, ForumRecord{message.messageId, rec.thread.sectionId, rec.thread.sectionName.c_str(),
                                      message.created, message.parentId, rec.common.subject.c_str(),
                                      message.authorName.c_str(), message.authorAddress.c_str(),
                                      message.recipientName.c_str(), message.recipientAddress.c_str(), text});
    // Follows the text and its blank line, and is left out when there are no replies.
    if (message.replies != 0) ctx.out->printf("Number of Replies: %d\n\n", message.replies);
}

// Such an article prints no number or author of its own, so message 0, section 0 and the sender
// System are fixed.
void writeTapcisDisplayArticle(RunContext &ctx, const RecordSet &rec, const char *text) {
    ctx.out->printf("#: 0 S0/Display Article\n");
    writeTapcisDateLine(ctx, rec.common.created);
    ctx.out->printf("Sb: %s\n", rec.common.subject.c_str());
    ctx.out->printf("Fm: System\n");
    writeTapcisText(ctx, text);
}

// The wire ID stands in the sender's place. Date and subject come from the common header, not from
// the story's own created and title fields.
void writeTapcisNewsStory(RunContext &ctx, const RecordSet &rec, const char *text) {
    ctx.out->printf("#: %lu S0/News\n", ul(rec.story.storyNumber));
    writeTapcisDateLine(ctx, rec.common.created);
    ctx.out->printf("Sb: %s\n", rec.common.subject.c_str());
    ctx.out->printf("Fm: %s\n", rec.story.wireId.c_str());
    writeTapcisText(ctx, text);
}

}  // namespace kavrin

// Library::read: every message of a CIM file with its fields and its text,
// read by the converters' own steps (the same record readers, the same walk
// over an e-mail's items and a thread's messages, the same text engine), so
// what it gives is what a conversion would write.
#include "document.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "convert_common.h"
#include "convert_email.h"
#include "convert_forum_thread.h"
#include "platform/cp1252.h"
#include "text_engine.h"

namespace kavrin {

namespace {

constexpr int kMonthsPerYear = 12;
constexpr int kHoursPerDay = 24;
constexpr int kMinutesPerHour = 60;
constexpr int kSecondsPerMinute = 60;
constexpr int kFirstYear = 1970;  // CimDate years count from here

// month must be 1 to 12, as it indexes the table; storedDate checks that before it calls. year is
// the full year, not the stored count from 1970.
int daysInMonth(int month, int year) {
    static constexpr int kDays[kMonthsPerYear] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// What one read needs besides the engine: how texts are normalised and in
// which character set the result is.
class DocumentReader {
public:
    // cx_ keeps a reference to body_, so body_ must be declared before it, and a copied reader
    // would still work on the first one's buffer. options_ is a reference as well, so the caller's
    // options must outlive the reader. The settings go through normaliseRun as in a conversion:
    // without lineWrap the line length asked for gives way to the default.
    DocumentReader(Engine &engine, const ReadOptions &options)
        : engine_(engine), options_(options), body_(engine.body()), cx_{engine.run(), engine.records(), body_,
                                                                          engine.work(), engine.input()} {
        unsigned flags = 0;
        if (options.lineWrap) flags |= LineWrap;
        if (options.expandTabs) flags |= ExpandTabs;
        if (options.stripEmptyLines) flags |= StripEmptyLines;
        if (options.charset != Charset::Oem) flags |= AnsiCharset;
        const RunSettings run = normaliseRun(static_cast<uint16_t>(flags), 0, options.lineLength, options.tabSize);
        flags_ = run.flags;
        // The text steps take these values from the engine's run, which may still hold those of an
        // earlier conversion.
        engine.run().lineLength = run.lineLength;
        engine.run().tabSize = run.tabSize;
        engine.run().bufferSize = engine.bufferSize();
    }

    // True just when the constructor leaves AnsiCharset unset; the two must agree, or record
    // fields and body text would end up in different character sets.
    bool convert() const { return options_.charset == Charset::Oem; }
    ConvertContext &cx() { return cx_; }
    RecordSet &records() { return engine_.records(); }

    // Only Utf8 needs work here, from cp1252 bytes; for the other two sets the bytes are already
    // in the form asked for and are copied.
    std::string text(std::string_view bytes) const {
        return options_.charset == Charset::Utf8 ? platform::cp1252ToUtf8(bytes) : std::string(bytes);
    }
    std::string text(const PString &s) const { return text(std::string_view(s.c_str(), s.size())); }

    // The text in the body buffer, normalised; asConverted is the soft-break
    // rule the converter applies to it.
    std::string bodyText(bool asConverted) {
        // Joined and Kept override the converter's rule; any other setting leaves it as passed in.
        // The result is read back from the buffer that was formatted, so call this once per text
        // and nextText before the next one is read.
        bool reflow = asConverted;
        if (options_.softBreaks == SoftBreaks::Joined) reflow = true;
        if (options_.softBreaks == SoftBreaks::Kept) reflow = false;
        formatBody(body_, flags_, reflow, engine_.run().lineLength, engine_.run().tabSize);
        return text(std::string_view(body_.data, body_.length));
    }

    // Starts a message of the file's kind with the records' common fields.
    CimMessage &add(CimDocument &doc) {
        // The reference holds only until the next message is added, since the vector may move its
        // elements. Only the kind is set here; the caller fills in the rest.
        CimMessage &m = doc.messages.emplace_back();
        m.kind = doc.kind;
        return m;
    }
    void people(CimMessage &m, const PString &sender, const PString &senderAddress) const {
        m.senderName = text(sender);
        m.senderAddress = text(senderAddress);
    }
    void recipient(CimMessage &m, RecipientRole role, const PString &name, const PString &address) const {
        m.recipients.push_back(Recipient{role, text(name), text(address)});
    }

    // Fresh body buffer for the next text.
    void nextText() { body_ = engine_.body(); }

private:
    Engine &engine_;
    const ReadOptions &options_;
    BodyBuffer body_;
    ConvertContext cx_;
    uint16_t flags_ = 0;
};

// ---- One reader per kind ---------------------------------------------------------

uint16_t readEmail(DocumentReader &r, InputFile &file, const std::string &path, CimDocument &doc) {
    if (!file.open(path)) return ResultCannotOpen;
    RecordSet &rec = r.records();
    Reader in(file);
    if (!readEmailHeaders(in, rec, r.convert())) return ResultHeaderUnreadable;

    // Added only once the headers are read, so an unreadable header leaves the document without
    // messages, while a failure in the items below keeps the fields and the texts gathered so far.
    CimMessage &m = r.add(doc);
    m.created = storedDate(rec.message.created);
    m.received = storedDate(rec.message.received);
    r.people(m, rec.message.authorName, rec.message.authorAddress);
    // role is captured by value because the returned function outlives this call's parameter; r
    // and m live until readEmail returns.
    const auto add = [&](RecipientRole role) {
        return [&, role](const RecipientEntry &e) { r.recipient(m, role, e.name, e.address); };
    };
    forEachRecipient(rec.primaryLists, rec.message.primary, rec.message.furtherPrimary, add(RecipientRole::To));
    forEachRecipient(rec.emailLists, rec.email.copies, rec.email.furtherCopies, add(RecipientRole::Cc));
    forEachRecipient(rec.emailLists, rec.email.blinds, rec.email.furtherBlinds, add(RecipientRole::Bcc));
    m.mailId = r.text(rec.email.messageId);
    m.inReplyTo = r.text(rec.email.inReplyTo);
    m.subject = r.text(rec.common.subject);
    m.emailType = static_cast<EmailType>(rec.email.emailType);

    m.result = forEachItemText(r.cx(), file, r.convert(), [&](const ContentsItem &item) {
        if (!isTextItem(item)) {
            // The body buffer holds the line that names the file.
            m.files.push_back(FileItem{r.text(item.fileName), r.text(item.pathName), item.size, item.type,
                                       r.bodyText(reflowFor(item))});
            r.nextText();
            return;
        }
        const std::string text = r.bodyText(reflowFor(item));
        // Leaves a blank line between two texts: after "Hi\n" one line end is added, after "Hi"
        // two. Nothing is put before the first text.
        if (!m.text.empty()) m.text += m.text.back() == '\n' ? "\n" : "\n\n";
        m.text += text;
        r.nextText();
    });
    return m.result;
}

// Forum messages, display articles and news stories: one message, one text.
template <const SingleMessageKind &kind>
uint16_t readSingle(DocumentReader &r, InputFile &file, const std::string &path, CimDocument &doc) {
    const uint16_t opened = openSingleMessage(r.cx(), file, path, r.convert(), kind);
    if (opened != ResultConverted) return opened;
    const RecordSet &rec = r.records();
    CimMessage &m = r.add(doc);
    m.created = storedDate(rec.common.created);
    m.received = storedDate(rec.common.received);
    m.subject = r.text(rec.common.subject);
    // The template argument is compared by address, so each instance takes one fixed branch. The
    // last branch is the news story's by elimination; another kind added to kReaders would land
    // there unless it gets its own test.
    if (&kind == &kForumMessageKind) {
        const CommonMessageHeader &message = rec.commonMessage;
        r.people(m, message.authorName, message.authorAddress);
        r.recipient(m, RecipientRole::To, message.recipientName, message.recipientAddress);
        m.subject = r.text(message.subject);
        m.messageId = rec.forumMessage.messageId;
        m.parentId = rec.forumMessage.parentId;
        m.forum = r.text(rec.forumMessage.forumName);
        m.section = r.text(rec.forumMessage.sectionName);
    } else if (&kind == &kDisplayArticleKind) {
        m.senderName = r.text(rec.common.serviceName);
    } else {
        // Replaces the common header's date and subject set above; the received date stays the
        // common header's.
        m.created = storedDate(rec.story.created);
        m.senderName = r.text(rec.common.creatorName);
        m.subject = r.text(rec.story.title);
    }
    // The message stays in the document with its fields filled and its text empty, and carries the
    // same result as the document.
    if (kind.readText(r.cx(), file, r.convert()) == 0) {
        m.result = ResultTextUnreadable;
        return m.result;
    }
    m.text = r.bodyText(true);
    return ResultConverted;
}

// The place of each thread message: the message it answers, and how many
// parents stand above it.
void placeInThread(std::vector<CimMessage> &messages) {
    std::unordered_map<uint32_t, size_t> byId;
    // try_emplace keeps the first index for a repeated id: if messages 0 and 2 both have id 7,
    // answers to 7 are placed under 0.
    for (size_t i = 0; i < messages.size(); ++i) byId.try_emplace(messages[i].messageId, i);
    for (size_t i = 0; i < messages.size(); ++i) {
        // A parent id of 0 counts as no parent. An id not found among the messages leaves parent
        // unset too, and so does one that leads back to the message itself.
        if (messages[i].parentId == 0) continue;
        const auto found = byId.find(messages[i].parentId);
        if (found != byId.end() && found->second != i) messages[i].parent = found->second;
    }
    for (CimMessage &m : messages) {
        // Stored ids may form a loop, which seen breaks. If 0 answers 1 and 1 answers 0, the walk
        // from 0 marks 1, then 0, and stops when it meets 1 again, with depth 2. In a plain chain
        // 0, 1, 2 the depths are 0, 1 and 2.
        std::vector<bool> seen(messages.size(), false);
        for (std::optional<size_t> p = m.parent; p && !seen[*p]; p = messages[*p].parent) {
            seen[*p] = true;
            ++m.depth;
        }
    }
}

uint16_t readThread(DocumentReader &r, InputFile &file, const std::string &path, CimDocument &doc) {
    const uint16_t opened = openForumThread(r.cx(), file, path, r.convert());
    if (opened != ResultConverted) return opened;
    const RecordSet &rec = r.records();
    const uint16_t result = forEachThreadMessage(r.cx(), file, r.convert(), [&](unsigned number) {
        // This refers to the one record that the next message overwrites, so everything needed is
        // copied out during the visit. The forum, section and subject come from the thread header,
        // which holds for all messages.
        const ForumThreadMessageHeader &message = rec.threadMessage;
        CimMessage &m = r.add(doc);
        m.created = storedDate(message.created);
        m.received = storedDate(message.received);
        r.people(m, message.authorName, message.authorAddress);
        r.recipient(m, RecipientRole::To, message.recipientName, message.recipientAddress);
        m.messageId = message.messageId;
        m.parentId = message.parentId;
        m.forum = r.text(rec.thread.forumName);
        m.section = r.text(rec.thread.sectionName);
        m.subject = r.text(rec.thread.subject);
        m.text = r.bodyText(true);
        m.number = number;
        r.nextText();
    });
    // Runs after the walk because a parent may stand later in the file than its answer, and also
    // after a failed walk, so that the messages read before the failure are placed.
    placeInThread(doc.messages);
    return result;
}

// Which reader reads which kind of file.
struct KindReader {
    uint8_t kind;
    uint16_t (*read)(DocumentReader &r, InputFile &file, const std::string &path, CimDocument &doc);
};
// A kind without a row here makes readDocument return ResultInvalidFormat.
constexpr KindReader kReaders[] = {
    {KindEMail, readEmail},
    {KindForumMessage, readSingle<kForumMessageKind>},
    {KindForumThread, readThread},
    {KindDisplayArticle, readSingle<kDisplayArticleKind>},
    {KindNewsStory, readSingle<kNewsStoryKind>},
};

}  // namespace

StoredDate storedDate(const CimDate &date) {
    StoredDate d;
    d.second = date.second;
    d.minute = date.minute;
    d.hour = date.hour;
    d.day = date.day;
    d.month = date.month;
    d.year = date.year;
    // The month test must come before daysInMonth, which indexes by it. Day 29 of month 2 is valid
    // for stored year 30 (2000) but not for 31 (2001). The numbers are copied above even when they
    // name no real date.
    d.valid = date.month >= 1 && date.month <= kMonthsPerYear && date.day >= 1 &&
              date.day <= daysInMonth(date.month, kFirstYear + date.year) && date.hour < kHoursPerDay &&
              date.minute < kMinutesPerHour && date.second < kSecondsPerMinute;
    return d;
}

CimDocument readDocument(Engine &engine, const std::string &path, const ReadOptions &options) {
    CimDocument doc;
    doc.path = path;
    // Must come before the DocumentReader is made: its constructor writes to the body buffer,
    // which an engine that is not initialised does not hold.
    if (!engine.initialised()) {
        doc.result = KAVRIN_NOT_INITIALISED;
        return doc;
    }
    // Set before the reader runs, as add copies it into each message.
    doc.kind = probeKind(path);
    if (doc.kind == KindCannotOpen) {
        doc.result = ResultFileNotFound;
        return doc;
    }
    const auto reader = std::find_if(std::begin(kReaders), std::end(kReaders),
                                     [&doc](const KindReader &k) { return k.kind == doc.kind; });
    if (reader == std::end(kReaders)) {
        doc.result = ResultInvalidFormat;
        return doc;
    }
    DocumentReader r(engine, options);
    InputFile &file = engine.input();
    doc.result = reader->read(r, file, path, doc);
    // The extent is taken from the file's current position, so this has to precede close. Only the
    // ReadExtent part of doc is assigned; a file that was never opened keeps the default extent.
    if (file.isOpen()) static_cast<ReadExtent &>(doc) = finishReading(file);
    file.close();
    return doc;
}

}  // namespace kavrin

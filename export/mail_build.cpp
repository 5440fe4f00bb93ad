/*
 * Turns a parsed document into mail messages, in document order, with the notes on attachments
 * gathered for the whole file. For each message mailOfDocument converts the text to UTF-8, sets
 * the mailboxes and thread links by the message's kind, then fills in the ID, date, extra fields,
 * body and attachments. IDs are computed from stored data and the file name alone, so a reply can
 * name its parent by the ID the parent itself gets, even where the parent is in another file.
 */
#include "export/mail_build.h"

#include <cstdio>
#include <unordered_set>

#include "export/common_address.h"
#include "export/common_kinds.h"
#include "export/mail_address.h"
#include "export/mail_attach.h"
#include "platform/cp1252.h"
#include "platform/cp437.h"

namespace kavrin::rescue {

namespace {

// One domain for each origin of an ID (forum number, stored mail ID, file content), so that equal
// left parts from different origins stay distinct.
constexpr std::string_view kForumDomain = "forum.compuserve.invalid";
constexpr std::string_view kMailDomain = "mail.compuserve.invalid";
constexpr std::string_view kFileDomain = "file.compuserve.invalid";
// Where a forum or stored ID makes a message ID longer than this, the rest
// is replaced by a checksum of the whole: an ID must fit a header line.
constexpr size_t kLongestIdText = 96;
// 80 characters, a '.' and 16 hex digits make at most 97.
constexpr size_t kKeptIdText = 80;
constexpr std::string_view kKnownZone = "+0000";  // a file's modification time is UTC

// 64-bit FNV-1a; the multiplication wraps, as unsigned arithmetic defines. Passing an earlier
// result as hash continues it, as if the texts were joined without a separator.
uint64_t fnv1a(std::string_view bytes, uint64_t hash = 14695981039346656037ull) {
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string hex64(uint64_t value) {
    // 16 digits and the closing NUL.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Text as the left part of a message ID: letters, digits and '-' as they
// are, every other byte as _XX; a long one cut, with a checksum of the whole.
std::string idText(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    std::vector<size_t> units;  // where each character of out begins, for a clean cut
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        units.push_back(out.size());
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
            out.push_back(c);
        } else {
            // '_' is escaped too, as _5F, so two different short texts cannot give the same ID
            // text: "a b" becomes "a_20b" and "a_20b" becomes "a_5F20b".
            out.push_back('_');
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 0x0F]);
        }
    }
    if (out.size() <= kLongestIdText) return out;
    // The cut is the last character start not beyond kKeptIdText, so no _XX is split: with starts
    // at 79 and 82 it falls at 79.
    size_t cut = 0;
    for (size_t start : units)
        if (start <= kKeptIdText) cut = start;
    // The checksum covers the uncut text and tells apart long texts that begin alike. Escaping
    // never yields a '.', so a shortened text cannot equal a whole one.
    return out.substr(0, cut) + "." + hex64(fnv1a(text));
}

MailTime mailTime(const StoredDate &d) {
    return MailTime{d.fullYear(), d.month, d.day, d.hour, d.minute, d.second};
}

// Also prints dates that are not valid, with the fields just as stored: a month of 0 shows as 00.
std::string storedDateText(const StoredDate &d) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", d.fullYear(), unsigned{d.month},
                  unsigned{d.day}, unsigned{d.hour}, unsigned{d.minute}, unsigned{d.second});
    return text;
}

// Decides whether recipients that are neither To nor Cc may appear as Bcc. A message without any
// sender counts as the owner's.
bool isOwnersOwn(const CimMessage &m) {
    if (m.emailType == EmailType::OutBasket || m.emailType == EmailType::UnsentCabinet) return true;
    return m.senderName.empty() && m.senderAddress.empty();
}

// An ID from the file and what the message holds, for messages that have
// none of their own: the same file gives the same ID in every run.
std::string fileMessageId(const MailFileInfo &info, const CimMessage &m, unsigned number, bool numbered) {
    // The order and choice of fields define the ID: changing either gives every such message a new
    // one. The stored bytes are hashed before conversion, so the charset setting has no influence.
    uint64_t hash = fnv1a(info.fileName);
    hash = fnv1a(std::string(1, static_cast<char>(m.kind)), hash);
    hash = fnv1a(m.subject, fnv1a(m.senderName, fnv1a(m.text, hash)));
    const StoredDate &d = m.created;
    hash = fnv1a(std::string{static_cast<char>(d.second), static_cast<char>(d.minute), static_cast<char>(d.hour),
                             static_cast<char>(d.day), static_cast<char>(d.month), static_cast<char>(d.year)},
                 hash);
    std::string id = "<" + hex64(hash) + "." + idText(info.fileName);
    // Messages of one file with equal content hash alike; in a thread their numbers keep the IDs
    // apart.
    if (numbered) id += "." + std::to_string(number);
    return id + "@" + std::string(kFileDomain) + ">";
}

// The IDs of the messages above a forum message, the oldest first: its
// parent, the parent's parent as far as the document holds them, ending at
// a message not in the file or at the first one met again.
std::vector<std::string> ancestry(const CimDocument &doc, size_t index, std::string_view forum) {
    std::vector<std::string> chain;
    // Starts with the message's own ID, so a message that names itself as parent has no ancestors.
    std::unordered_set<uint32_t> seen{doc.messages[index].messageId};
    const CimMessage *m = &doc.messages[index];
    // A parent ID of 0 means none. A failed insert means the ID was met before, which ends a
    // cycle.
    while (m->parentId != 0 && seen.insert(m->parentId).second) {
        // Each older ID goes in front: if 5 answers 3 and 3 answers 1, message 5 gets 1, 3. The
        // direct parent is therefore last, where mailOfDocument takes it for inReplyTo. It is
        // added even if the document lacks that message.
        chain.insert(chain.begin(), forumMessageId(forum, m->parentId));
        if (!m->parent) break;
        m = &doc.messages[*m->parent];
    }
    return chain;
}

// info.attachments must not be null; the caller checks it. A file that cannot be attached leaves a
// note, except one without a usable name, and the loop goes on.
void attachFiles(const CimMessage &m, const MailFileInfo &info, MailMessage &mail, std::vector<MailNote> &notes) {
    const AttachmentDirectory &dir = *info.attachments;
    for (const FileItem &item : m.files) {
        const std::string &stored = item.dosPath.empty() ? item.name : item.dosPath;
        // The index holds UTF-8 keys for names with accents, so the stored path is converted
        // before the lookup.
        AttachmentLookup found = dir.find(utf8Text(stored, info.charset));
        const std::string name = "\"" + found.wanted + "\"";
        const std::string where = " in " + dir.path();
        using S = AttachmentLookup::Status;
        switch (found.status) {
        case S::Found:
            // The attachment bears the name the message stored, not the spelling on disk. The
            // bytes are moved, since a file can be large.
            mail.attachments.push_back(
                MailAttachment{found.wanted, std::string(mediaTypeOf(found.wanted)), std::move(found.bytes)});
            break;
        case S::NoName: break;  // the body's file line says what little there is
        case S::NotFound: notes.push_back({"the file " + name + " it sent is not" + where + "; not attached"}); break;
        case S::NotAFile:
            notes.push_back({"the file " + name + " it sent is no regular file" + where + "; not attached"});
            break;
        case S::LeadsOutside:
            notes.push_back({"the file " + name + " it sent is a symbolic link out of " + dir.path() + "; not attached"});
            break;
        case S::TooLarge:
            notes.push_back({"the file " + name + " it sent is larger than " + std::to_string(kLargestAttachment >> 20) +
                             " MiB" + where + "; not attached"});
            break;
        case S::Unreadable:
            notes.push_back({"the file " + name + " it sent cannot be read" + where + "; not attached", found.error});
            break;
        }
    }
}

}  // namespace

bool holdsOneMessage(uint8_t kind) { return kind != KindForumThread; }

std::string utf8Text(std::string_view text, Charset charset) {
    switch (charset) {
    case Charset::Utf8: return std::string(text);
    case Charset::Oem: return platform::cp437ToUtf8(text);
    case Charset::Ansi: return platform::cp1252ToUtf8(text);
    }
    // Reached only for a value outside the enumeration; the text then passes unchanged.
    return std::string(text);
}

std::string forumMessageId(std::string_view forum, uint32_t messageId) {
    std::string id = "<" + std::to_string(messageId);
    if (!forum.empty()) id += "." + idText(forum);
    return id + "@" + std::string(kForumDomain) + ">";
}

std::string storedMailId(std::string_view stored) {
    // An empty result means there is no ID; mailOfDocument then builds one from the file, or sets
    // no parent. Both mailId and inReplyTo come through here, so equal stored texts give equal IDs
    // and the thread holds.
    const std::string id = headerText(stored);
    if (id.empty()) return {};
    // The size test demands something between the brackets; a bare "<>" is escaped further down
    // instead.
    if (id.size() > 2 && id.front() == '<' && id.back() == '>' && isMailAddress(std::string_view(id).substr(1, id.size() - 2)))
        return id;
    if (isMailAddress(id)) return "<" + id + ">";
    return "<" + idText(id) + "@" + std::string(kMailDomain) + ">";
}

FileMail mailOfDocument(const CimDocument &doc, const MailFileInfo &info) {
    FileMail out;
    const bool numbered = !holdsOneMessage(doc.kind);
    for (size_t i = 0; i < doc.messages.size(); ++i) {
        const CimMessage &m = doc.messages[i];
        auto text = [&](const std::string &t) { return utf8Text(t, info.charset); };
        const std::string forum = text(m.forum);
        MailMessage mail;
        mail.subject = text(m.subject);

        switch (m.kind) {
        case KindEMail: {
            mail.from = mailbox(text(m.senderName), text(m.senderAddress));
            // In mail from others, a recipient that is neither To nor Cc is left out rather than
            // shown as Bcc.
            const bool own = isOwnersOwn(m);
            for (const Recipient &r : m.recipients) {
                const MailAddress a = mailbox(text(r.name), text(r.address));
                if (r.role == RecipientRole::To) mail.to.push_back(a);
                else if (r.role == RecipientRole::Cc) mail.cc.push_back(a);
                else if (own) mail.bcc.push_back(a);
            }
            mail.messageId = storedMailId(text(m.mailId));
            if (const std::string parent = storedMailId(text(m.inReplyTo)); !parent.empty()) {
                mail.inReplyTo = {parent};
                mail.references = {parent};
            }
            break;
        }
        case KindForumMessage:
        // A thread's messages differ from a single forum message only in what ancestry can find:
        // more of the parents may be in the document.
        case KindForumThread:
            mail.from = mailbox(text(m.senderName), text(m.senderAddress));
            for (const Recipient &r : m.recipients) mail.to.push_back(mailbox(text(r.name), text(r.address)));
            // A number of 0 means the message has none; the ID then comes from fileMessageId
            // below.
            if (m.messageId != 0) mail.messageId = forumMessageId(forum, m.messageId);
            mail.references = ancestry(doc, i, forum);
            if (!mail.references.empty()) mail.inReplyTo = {mail.references.back()};
            break;
        default:  // display articles and news stories: from their service or creator
            mail.from = invalidMailbox(text(m.senderName));
            break;
        }
        // Must follow the switch, which leaves messageId empty for articles, stories and messages
        // without an ID of their own.
        if (mail.messageId.empty()) mail.messageId = fileMessageId(info, m, m.number, numbered);

        // A stored date carries no zone, so mail.zone is set only for the file's time, which
        // stands in when the stored date is not valid.
        if (m.created.valid) {
            mail.date = mailTime(m.created);
        } else {
            mail.date = utcTime(info.modified);
            mail.zone = std::string(kKnownZone);
        }

        if (!forum.empty()) mail.extraFields.emplace_back("X-Kavrin-Forum", forum);
        if (!m.section.empty()) mail.extraFields.emplace_back("X-Kavrin-Section", text(m.section));
        mail.extraFields.emplace_back("X-Kavrin-Kind", std::string(kindName(m.kind)));
        mail.extraFields.emplace_back("X-Kavrin-Source", info.shownPath);
        // The mail's date is then the file's, so the stored fields are kept here as text.
        if (!m.created.valid) mail.extraFields.emplace_back("X-Kavrin-Stored-Date", storedDateText(m.created));
        if (m.result != ResultConverted)
            mail.extraFields.emplace_back("X-Kavrin-Incomplete", "the rest of the message text cannot be read");

        mail.body = text(m.text);
        if (!m.files.empty()) {
            // Sets the file lines off by one empty line: a body that ends in a line feed needs one
            // more, any other needs two.
            if (!mail.body.empty()) mail.body += mail.body.back() == '\n' ? "\n" : "\n\n";
            for (const FileItem &item : m.files) {
                mail.body += text(item.line);
                // An empty line text can leave the body empty, and back() on an empty string is
                // undefined, hence the first test.
                if (mail.body.empty() || mail.body.back() != '\n') mail.body.push_back('\n');
            }
            if (info.attachments != nullptr) attachFiles(m, info, mail, out.notes);
        }
        // messages and numbers run in parallel: the entry at one index in both belongs to the same
        // message, so they must be pushed together.
        out.messages.push_back(std::move(mail));
        out.numbers.push_back(m.number);
    }
    return out;
}

}  // namespace kavrin::rescue

/*
 * Builds the HTML page of one cabinet file by appending to a single string, which page() receives
 * together with a frame of title, trail and neighbour links. filePage reads the file and lets its
 * kind choose: a forum thread also gets its thread map and goes to threadPage, anything else goes
 * to messagePage. Both use the same append helpers, called in page order, and both fall back on
 * the folder page's entry when the library gave no message. Paths in a PagePlace count from the
 * top of the archive and are made relative to the page being written.
 */
#include "export/html_files.h"

#include <cstdio>
#include <map>
#include <vector>

#include "app/core/result_texts.h"
#include "export/common_dates.h"
#include "export/common_paths.h"
#include "export/common_thread.h"
#include "export/html_text.h"

namespace kavrin::html {

namespace {

std::string link(const PagePlace &place, const std::string &to) { return rescue::relativeUrl(place.page, to); }

Frame frameFor(const PagePlace &place, std::string title) {
    Frame frame;
    frame.title = std::move(title);
    frame.trail = {Link{link(place, place.topPage), "Filing cabinet"}, Link{link(place, place.folderPage), place.folderName}};
    // An absent neighbour gives no Link at all, while one with an empty subject still gets a text
    // that can be clicked.
    auto neighbour = [&](const std::optional<Neighbour> &n) -> std::optional<Link> {
        if (!n) return std::nullopt;
        return Link{link(place, n->page), n->subject.empty() ? "(no subject)" : n->subject};
    };
    frame.previous = neighbour(place.previous);
    frame.next = neighbour(place.next);
    return frame;
}

// An empty value writes nothing, label included, so callers pass fields that may be missing
// without testing them first. The label is written as it is and has to be fixed text; the value
// goes through appendText.
void appendField(std::string &out, std::string_view label, const std::string &value) {
    if (value.empty()) return;
    out += "<dt>";
    out += label;
    out += "</dt><dd>";
    appendText(out, value);
    out += "</dd>\n";
}

// Both parts give "name <address>", one alone gives the name or "<address>". With neither the
// result is empty, which makes appendField drop the row.
std::string person(const std::string &name, const std::string &address) {
    if (address.empty()) return name;
    if (name.empty()) return "<" + address + ">";
    return name + " <" + address + ">";
}

// A stored date as a page shows it; the stored numbers, as the index writes
// them, when they name no real moment.
std::string dateText(const StoredDate &d) {
    if (const auto iso = rescue::isoDate(d)) {
        std::string shown = *iso;
        // Index 10 is the character after YYYY-MM-DD: "1995-03-05T14:03:27" becomes "1995-03-05
        // 14:03:27". The seconds stay, unlike in shownDate.
        if (shown.size() > 10 && shown[10] == 'T') shown[10] = ' ';
        return shown;
    }
    return "not a real date (stored as " + rescue::storedDateText(d) + ")";
}

std::string_view emailTypeText(EmailType type) {
    switch (type) {
    case EmailType::Untyped: return "untyped";
    case EmailType::InBasket: return "In Basket";
    case EmailType::OutBasket: return "Out Basket";
    case EmailType::ReceivedCabinet: return "received, filed in the cabinet";
    case EmailType::UnsentCabinet: return "unsent, filed in the cabinet";
    }
    // Reached when the value is none of the named ones, which an enum can still hold.
    return "of an unknown type";
}

std::string_view fileTypeText(uint8_t type) {
    switch (type) {
    case 2: return "GIF file";
    case 3: return "Binary file";
    case 4: return "Text file";
    case 6: return "JPEG file";
    case 255: return "MAC binary file";
    default: return "File";
    }
}

// Goes through the whole list once for each role, so the page shows To, then Copy to, then Blind
// copy, whatever order the recipients are stored in. The label waits for the first match, so a
// role without recipients leaves no empty heading.
void appendRecipients(std::string &out, const std::vector<Recipient> &recipients) {
    static constexpr std::pair<RecipientRole, std::string_view> kRoles[] = {
        {RecipientRole::To, "To"}, {RecipientRole::Cc, "Copy to"}, {RecipientRole::Bcc, "Blind copy"}};
    for (const auto &[role, label] : kRoles) {
        bool first = true;
        for (const Recipient &r : recipients) {
            if (r.role != role) continue;
            if (first) {
                out += "<dt>";
                out += label;
                out += "</dt>";
                first = false;
            }
            out += "<dd>";
            appendText(out, person(r.name, r.address));
            out += "</dd>\n";
        }
    }
}

// What the page says about a file the library could not read in full.
void appendDamage(std::string &out, const CimDocument &document) {
    // Two independent findings can meet here: a result other than ResultConverted, and a file
    // shorter than it declares. Each adds its own sentence, with a space between them when both
    // apply; with neither, no paragraph is written.
    std::string note;
    if (document.result != ResultConverted)
        note = std::string(wkavrin::resultText(document.result)) +
               (document.messages.empty() ? " Nothing of it could be shown." : " What could be read is shown.");
    if (!document.complete)
        note += std::string(note.empty() ? "" : " ") + "The file is cut short: " +
                std::to_string(document.missingBytes) + " bytes that it declares are missing.";
    if (note.empty()) return;
    out += "<p class=\"note\">";
    appendText(out, note);
    out += "</p>\n";
}

void appendSource(std::string &out, const PagePlace &place) {
    out += "<p class=\"facts\">In the cabinet: ";
    appendText(out, place.source);
    out += "</p>\n";
}

void appendBody(std::string &out, const std::string &text) {
    out += "<pre class=\"text\">";
    appendText(out, text);
    out += "</pre>\n";
}

// The line of the folder page, for a file that gave no message.
void appendEntry(std::string &out, const FolderEntry &e) {
    out += "<dl class=\"fields\">\n";
    appendField(out, "From", e.from);
    appendField(out, "To", e.to);
    // The entry holds its date as ISO text already, so it is shortened by shownDate and does not
    // pass through dateText.
    appendField(out, "Created", shownDate(e.date));
    appendField(out, "Section", e.section);
    out += "</dl>\n";
}

std::string subjectOf(const CimDocument &document, const PagePlace &place) {
    // The first message speaks for the whole file, in a thread too. The entry's subject is used
    // when there is no message, not when the message has an empty subject.
    const std::string &subject = document.messages.empty() ? place.entry.subject : document.messages.front().subject;
    return subject.empty() ? "(no subject)" : subject;
}

void appendHeading(std::string &out, std::string_view kind, const std::string &subject) {
    out += "<h1>";
    appendText(out, subject);
    out += "</h1>\n<p class=\"facts\">";
    // Written without appendText: the callers put kind together from the fixed words of kindText
    // and emailTypeText.
    out += kind;
    out += "</p>\n";
}

}  // namespace

ReadOptions pageReadOptions(bool expandTabs, int16_t tabSize, bool stripEmptyLines) {
    ReadOptions options;
    options.charset = Charset::Utf8;
    options.softBreaks = SoftBreaks::AsConverted;
    options.lineWrap = false;
    options.expandTabs = expandTabs;
    options.tabSize = tabSize;
    options.stripEmptyLines = stripEmptyLines;
    return options;
}

// Writes heading, damage note, fields and text in that order. Without messages the loop does
// nothing, and the folder page's entry supplies the fields instead.
std::string messagePage(const CimDocument &document, const PagePlace &place) {
    const std::string subject = subjectOf(document, place);
    std::string out;
    std::string kind(kindText(document.kind));
    if (!document.messages.empty() && document.messages.front().emailType)
        kind += " (" + std::string(emailTypeText(*document.messages.front().emailType)) + ")";
    appendHeading(out, kind, subject);
    appendDamage(out, document);
    if (document.messages.empty()) appendEntry(out, place.entry);
    for (const CimMessage &m : document.messages) {
        out += "<dl class=\"fields\">\n";
        appendField(out, "From", person(m.senderName, m.senderAddress));
        appendRecipients(out, m.recipients);
        appendField(out, "Created", dateText(m.created));
        // An invalid received date becomes an empty value and the row disappears, whereas an
        // invalid created date is shown with its stored numbers.
        if (m.kind == KindEMail) appendField(out, "Received", m.received.valid ? dateText(m.received) : "");
        appendField(out, "Forum", m.forum);
        appendField(out, "Section", m.section);
        // The textual ID wins over the number, and a number of 0 counts as no ID, which leaves the
        // row out. The reply row below follows the same rule.
        appendField(out, "Message ID", !m.mailId.empty() ? m.mailId : m.messageId ? std::to_string(m.messageId) : "");
        appendField(out, "In reply to", !m.inReplyTo.empty() ? m.inReplyTo : m.parentId ? std::to_string(m.parentId) : "");
        for (const FileItem &f : m.files) {
            // Type 2, name "Map", path "MAP.GIF" and 1200 bytes give "GIF file: Map (MAP.GIF),
            // 1200 bytes". Without a name the path takes its place and is not repeated in
            // brackets.
            std::string item = std::string(fileTypeText(f.type)) + ": " + (f.name.empty() ? f.dosPath : f.name);
            if (!f.name.empty() && !f.dosPath.empty()) item += " (" + f.dosPath + ")";
            item += ", " + std::to_string(f.size) + " bytes";
            appendField(out, "File", item);
        }
        out += "</dl>\n";
        appendBody(out, m.text);
    }
    appendSource(out, place);
    return page(frameFor(place, subject), out);
}

// Works from two views of the same thread: the nodes of the map give the reply tree, the messages
// of the document give the sections below it. Message IDs connect a node to its section, while
// links between sections use the parent indexes of the messages. The lookup tables are filled
// first because a section lists replies that may come later in the file.
std::string threadPage(const CimDocument &document, const ThreadMap &map, const PagePlace &place) {
    const std::string subject = subjectOf(document, place);
    const std::vector<CimMessage> &messages = document.messages;
    // Section ids and the links to them are both made here, so they match; a link finds the right
    // section as long as the numbers differ within a document.
    auto anchor = [&](size_t i) { return "m" + std::to_string(messages[i].number); };
    auto title = [&](size_t i) {
        const std::string &author = messages[i].senderName;
        return std::to_string(messages[i].number) + ". " + (author.empty() ? "(no name)" : author);
    };
    std::map<uint32_t, size_t> byId;  // the first message of each ID
    std::vector<std::vector<size_t>> replies(messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        // emplace keeps the entry that is already there, so a repeated ID goes on leading to its
        // first message.
        byId.emplace(messages[i].messageId, i);
        // parent is an index into messages, checked against the size before it selects a list.
        // Replies are added in message order and are listed that way.
        if (messages[i].parent && *messages[i].parent < messages.size()) replies[*messages[i].parent].push_back(i);
    }

    std::string out;
    appendHeading(out, kindText(KindForumThread), subject);
    appendDamage(out, document);
    out += "<dl class=\"fields\">\n";
    appendField(out, "Forum", messages.empty() ? std::string() : messages.front().forum);
    appendField(out, "Section", messages.empty() ? place.entry.section : messages.front().section);
    appendField(out, "Messages", std::to_string(messages.size()));
    out += "</dl>\n";
    if (messages.empty()) appendEntry(out, place.entry);

    // The reply tree, as the thread map has it, each node linked to its
    // message below.
    const std::vector<rescue::ThreadLine> lines = rescue::walkThread(map.nodes);
    if (!lines.empty()) {
        out += "<h2 id=\"tree\">Replies</h2>\n<ul class=\"tree\">";
        size_t depth = 0;
        for (size_t k = 0; k < lines.size(); ++k) {
            // The first line starts at depth 0, and later ones go at most one level deeper than
            // the line before, because a single <ul> is opened per step.
            const size_t want = k == 0 ? 0 : std::min(lines[k].depth, depth + 1);
            if (k > 0 && want > depth) {
                out += "<ul>";
            } else if (k > 0) {
                // The previous <li> is still open here, so a deeper list nests inside it. Going
                // from depth 2 back to 0 writes "</li></ul>" twice and then "</li>", which closes
                // the item at depth 0 before its sibling opens.
                for (size_t d = depth; d > want; --d) out += "</li></ul>";
                out += "</li>";
            }
            depth = want;
            out += "<li>";
            const ThreadNode &node = map.nodes[lines[k].node];
            const auto found = byId.find(node.messageId);
            const std::string author = node.author.empty() ? "(no name)" : node.author;
            // A node whose message is not in the document has no section to link to, and no date;
            // its author appears as plain text.
            if (found != byId.end()) {
                appendLink(out, Link{"#" + anchor(found->second), author});
                out += " <span class=\"quiet\">";
                appendText(out, dateText(messages[found->second].created));
                out += "</span>";
            } else {
                appendText(out, author);
            }
        }
        // Closes the levels still open after the last line, then the outermost item and list.
        for (size_t d = depth; d > 0; --d) out += "</li></ul>";
        out += "</li></ul>\n";
    }

    for (size_t i = 0; i < messages.size(); ++i) {
        const CimMessage &m = messages[i];
        out += "<section class=\"message\" id=\"";
        out += anchor(i);
        out += "\">\n<h2>";
        appendText(out, title(i));
        out += "</h2>\n<dl class=\"fields\">\n";
        appendField(out, "From", person(m.senderName, m.senderAddress));
        appendRecipients(out, m.recipients);
        appendField(out, "Created", dateText(m.created));
        appendField(out, "Message ID", std::to_string(m.messageId));
        out += "</dl>\n<nav>";
        // Three cases: a parent in this document becomes a link, a parent known by its ID alone is
        // named by number, and a parent ID of 0 marks the start of the thread.
        if (m.parent && *m.parent < messages.size()) {
            out += "In reply to ";
            appendLink(out, Link{"#" + anchor(*m.parent), title(*m.parent)});
        } else {
            out += m.parentId != 0 ? "In reply to message " + std::to_string(m.parentId) + ", not in this file"
                                   : std::string("The start of the thread");
        }
        if (!replies[i].empty()) {
            out += " \u00B7 Replies: ";
            for (size_t r = 0; r < replies[i].size(); ++r) {
                if (r > 0) out += ", ";
                appendLink(out, Link{"#" + anchor(replies[i][r]), title(replies[i][r])});
            }
        }
        // The anchor exists only when the tree was written, so the link depends on the same
        // condition.
        if (!lines.empty()) out += " \u00B7 <a href=\"#tree\">Tree</a>";
        out += "</nav>\n";
        appendBody(out, m.text);
        out += "</section>\n";
    }
    appendSource(out, place);
    return page(frameFor(place, subject), out);
}

// The kind the library reports decides the page, not the kind in the folder entry. The map is
// requested for threads alone, in UTF-8 and without wrapping, because its author names go onto the
// same page as the texts.
std::string filePage(Library &library, const std::string &path, const PagePlace &place, const ReadOptions &options) {
    const CimDocument document = library.read(path, options);
    if (document.kind != KindForumThread) return messagePage(document, place);
    ThreadMapOptions mapOptions;
    mapOptions.charset = Charset::Utf8;
    mapOptions.lineWrap = false;
    return threadPage(document, library.threadMap(path, mapOptions), place);
}

}  // namespace kavrin::html

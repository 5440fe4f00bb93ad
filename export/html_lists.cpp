/*
 * Builds the list pages of the archive: a table of messages for each folder and a table of folders
 * for the top page. A FolderListing feeds both, directly in folderPage and condensed by summarise
 * into the line that topPage shows. An entry with kind 0 is no message: it stays out of the table
 * and the message count, but its problem is still counted and listed. Dates travel as ISO text,
 * whose fixed width lets plain string comparison put them in order of time.
 */
#include "export/html_lists.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>

#include "export/html_text.h"
#include <kavrinw.h>

namespace kavrin::html {

namespace {

struct Column {
    std::string_view name;     // in #sort=NAME
    std::string_view heading;
};

// The order has to match the cells folderPage writes for each row, or the headings would stand
// over the wrong columns.
constexpr std::array<Column, 6> kColumns = {{
    {"date", "Date"},
    {"type", "Type"},
    {"from", "From"},
    {"to", "To"},
    {"subject", "Subject"},
    {"section", "Section"},
}};

void appendCell(std::string &out, std::string_view cls, std::string_view value) {
    out += "<td";
    if (!cls.empty()) {
        out += " class=\"";
        out += cls;
        out += "\"";
    }
    out += ">";
    appendText(out, value);
    out += "</td>";
}

// One alone takes the singular; 0 gives "0 messages".
std::string plural(size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Goes through all entries in directory order, including those with kind 0 that the table leaves
// out. The heading is written at the first problem, so a folder without problems gets neither
// heading nor list.
void appendProblems(std::string &out, const FolderListing &folder) {
    bool any = false;
    for (const FolderEntry &e : folder.entries) {
        if (e.problem.empty()) continue;
        if (!any) {
            out += "<h2 id=\"problems\">Files not shown in full</h2>\n<ul class=\"problems\">\n";
            any = true;
        }
        out += "<li>";
        if (!e.page.empty()) appendLink(out, Link{e.page, e.name});
        else appendText(out, e.name);
        out += ": ";
        appendText(out, e.problem);
        out += "</li>\n";
    }
    if (any) out += "</ul>\n";
}

}  // namespace

std::string_view kindText(uint16_t kind) {
    switch (kind) {
    case KindEMail: return "E-mail";
    case KindForumMessage: return "Forum message";
    case KindForumThread: return "Forum thread";
    case KindDisplayArticle: return "Display article";
    case KindNewsStory: return "News story";
    default: return "CIM file";
    }
}

std::string shownDate(std::string_view iso) {
    // YYYY-MM-DDTHH:MM:SS: the date and the minutes, as a list shows them.
    constexpr size_t kMinutes = 16;
    // "1995-03-05T14:03:27" is cut to "1995-03-05T14:03", then the T at index 10 becomes a space.
    // A shorter text is taken whole, and an empty one stays empty.
    std::string shown(iso.substr(0, std::min(iso.size(), kMinutes)));
    if (shown.size() > 10 && shown[10] == 'T') shown[10] = ' ';
    return shown;
}

// Sorts indexes rather than entries, so the listing keeps its directory order for appendProblems
// and the result can be used with the same vector elsewhere.
std::vector<size_t> dateOrder(const std::vector<FolderEntry> &entries) {
    std::vector<size_t> order;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].kind != 0) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const std::string &x = entries[a].date, &y = entries[b].date;
        // When exactly one date is empty, the entry that has a date comes first. Two empty or two
        // equal dates compare as equivalent, and the stable sort then keeps them in directory
        // order.
        if (x.empty() != y.empty()) return y.empty();
        return x > y;
    });
    return order;
}

std::string folderPage(const FolderListing &folder, const std::string &topPage) {
    std::string out;
    out += "<h1>";
    appendText(out, folder.name);
    out += "</h1>\n";

    const std::vector<size_t> order = dateOrder(folder.entries);
    size_t problems = 0;
    // Counted over all entries, not just those in the table, so the number agrees with the list
    // appendProblems writes and the #problems link has a target whenever it appears.
    for (const FolderEntry &e : folder.entries) problems += e.problem.empty() ? 0 : 1;
    out += "<p class=\"facts\">";
    out += plural(order.size(), "message", "messages");
    if (problems > 0) {
        out += ", <a href=\"#problems\">";
        out += plural(problems, "file", "files");
        out += " not shown in full</a>";
    }
    out += " \u00B7 in the cabinet: ";
    appendText(out, folder.location);
    out += "</p>\n";
    if (!folder.unreadable.empty()) {
        out += "<p class=\"note\">The folder's directory could not be read: ";
        appendText(out, folder.unreadable);
        out += "</p>\n";
    }

    if (!order.empty()) {
        out += "<div class=\"scroll\">\n<table class=\"list\" id=\"messages\">\n<caption>Newest first</caption>\n"
               "<thead><tr>";
        for (const Column &c : kColumns) {
            out += "<th scope=\"col\" data-column=\"";
            out += c.name;
            // The date link becomes "#sort=-date", the others look like "#sort=from". The date
            // column is marked as descending because the rows below are written newest first.
            out += c.name == "date" ? "\" aria-sort=\"descending\"><a href=\"#sort=-" : "\"><a href=\"#sort=";
            out += c.name;
            out += "\">";
            out += c.heading;
            out += "</a></th>";
        }
        out += "</tr></thead>\n<tbody>\n";
        for (const size_t i : order) {
            const FolderEntry &e = folder.entries[i];
            // The key carries the full date with its seconds, which the visible text of the cell
            // leaves out.
            out += "<tr><td class=\"date\" data-key=\"";
            appendText(out, e.date);
            out += "\">";
            appendText(out, shownDate(e.date));
            out += "</td>";
            appendCell(out, {}, kindText(e.kind));
            appendCell(out, {}, e.from);
            appendCell(out, {}, e.to);
            out += "<td>";
            const std::string subject = e.subject.empty() ? "(no subject)" : e.subject;
            if (!e.page.empty()) appendLink(out, Link{e.page, subject});
            else appendText(out, subject);
            if (!e.problem.empty()) out += " <span class=\"quiet\">(not read in full)</span>";
            out += "</td>";
            appendCell(out, {}, e.section);
            out += "</tr>\n";
        }
        out += "</tbody>\n</table>\n</div>\n";
    } else if (folder.unreadable.empty()) {
        out += "<p>This folder holds no messages.</p>\n";
    }
    appendProblems(out, folder);

    Frame frame;
    frame.title = folder.name;
    frame.trail = {Link{topPage, "Filing cabinet"}};
    // Without messages there is no table to sort, so the script is not asked for.
    frame.sortScript = !order.empty();
    return page(frame, out);
}

FolderSummary summarise(const FolderListing &folder, std::string page) {
    FolderSummary s;
    s.name = folder.name;
    s.page = std::move(page);
    s.unreadable = folder.unreadable;
    for (const FolderEntry &e : folder.entries) {
        // Comes before the kind test so that entries which are no message count as problems too.
        if (!e.problem.empty()) ++s.problems;
        if (e.kind == 0) continue;
        ++s.messages;
        // A message without a date is counted but leaves the range alone; an empty text would
        // otherwise compare as earlier than every date.
        if (e.date.empty()) continue;
        if (s.first.empty() || e.date < s.first) s.first = e.date;
        if (s.last.empty() || e.date > s.last) s.last = e.date;
    }
    return s;
}

std::string topPage(const std::string &cabinet, const std::vector<FolderSummary> &folders) {
    std::string out = "<h1>Filing cabinet</h1>\n<p class=\"facts\">";
    size_t messages = 0;
    // The total is needed in the opening line, before the loop that writes the rows.
    for (const FolderSummary &f : folders) messages += f.messages;
    out += plural(folders.size(), "folder", "folders and baskets");
    out += ", ";
    out += plural(messages, "message", "messages");
    out += " \u00B7 exported from ";
    appendText(out, cabinet);
    out += "</p>\n";
    out += "<div class=\"scroll\">\n<table class=\"list\" id=\"folders\">\n<thead><tr><th scope=\"col\">Folder</th>"
           "<th scope=\"col\">Messages</th><th scope=\"col\">From</th><th scope=\"col\">To</th>"
           "<th scope=\"col\">Not read in full</th></tr></thead>\n<tbody>\n";
    for (const FolderSummary &f : folders) {
        out += "<tr><td>";
        appendLink(out, Link{f.page, f.name});
        if (!f.unreadable.empty()) {
            out += " <span class=\"quiet\">(cannot be read: ";
            appendText(out, f.unreadable);
            out += ")</span>";
        }
        out += "</td>";
        appendCell(out, "number", std::to_string(f.messages));
        // Keeps the day, "1995-03-05" of "1995-03-05T14:03:27"; a folder without dated messages
        // gets an empty cell.
        appendCell(out, "date", f.first.substr(0, 10));
        appendCell(out, "date", f.last.substr(0, 10));
        // A count of 0 leaves the cell empty, so that folders with problems stand out.
        appendCell(out, "number", f.problems == 0 ? std::string() : std::to_string(f.problems));
        out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n</div>\n";
    out += "<p class=\"facts\">Every file of every folder, converted or not, is listed in "
           "<a href=\"index.csv\">index.csv</a> and <a href=\"index.jsonl\">index.jsonl</a>.</p>\n";
    Frame frame;
    frame.title = "Filing cabinet";
    return page(frame, out);
}

}  // namespace kavrin::html

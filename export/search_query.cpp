/*
 * Answers searches over an existing index database and turns the result rows into SearchHit
 * values. The constructor checks the file and then bars writes on the connection, so search() can
 * rely on db_ being a current index. search() assembles one SELECT from the request, binds the
 * values in the order of their placeholders and reads the columns back by number, so the column
 * list, the binds and the reads have to change together. Excerpts pass through readSnippet,
 * straight from FTS5 when there is a query, by way of readOpening when there is none.
 */
#include "export/search_query.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

#include "export/common_text.h"
#include "export/search_schema.h"
#include "export/search_sqlite.h"

namespace kavrin::rescue {

namespace {

// Snippets: the marks snippet() puts around matched words are private-use
// characters, which no text of the index holds (CIM texts are Windows-1252).
constexpr std::string_view kMarkOpen = "\xEE\x80\x80";   // U+E000
constexpr std::string_view kMarkClose = "\xEE\x80\x81";  // U+E001
constexpr const char *kEllipsis = "\xE2\x80\xA6";        // U+2026
// FTS5 accepts 1 to 64 tokens here.
constexpr int kSnippetTokens = 20;
// Without a query a hit shows the beginning of its text.
constexpr size_t kOpeningBytes = 160;

// search() reads these as columns 0 to 13 and appends 14 (excerpt), 15 (rank) and 16 (second
// snippet) after them; a column put in here shifts them all.
constexpr const char *kHitColumns =
    "m.id, fo.name, fi.path, fi.path_bytes, m.position, fi.messages, m.kind, m.date, m.sender, m.sender_id, "
    "m.subject, m.forum, fi.size, fi.mtime_ns";
constexpr const char *kHitJoins =
    " JOIN files AS fi ON fi.id = m.file_id JOIN folders AS fo ON fo.id = m.folder_id";

bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v'; }

// The snippet with its marks taken out and recorded, runs of white space made
// one space.
void readSnippet(std::string_view marked, SearchHit &hit) {
    // Mark positions are byte offsets into this cleaned text, not into the marked input. With the
    // marks around "big", "a  big dog" becomes "a big dog" with the mark 2 to 5.
    std::string &out = hit.snippet;
    out.reserve(marked.size());
    bool blank = false;
    for (size_t i = 0; i < marked.size();) {
        if (marked.substr(i, kMarkOpen.size()) == kMarkOpen) {
            // The pending space is written before the offset is taken, so a mark starts at its
            // word and not at the space.
            if (blank) out.push_back(' '), blank = false;
            hit.marks.push_back(SnippetMark{out.size(), out.size()});
            i += kMarkOpen.size();
            continue;
        }
        if (marked.substr(i, kMarkClose.size()) == kMarkClose) {
            if (!hit.marks.empty()) hit.marks.back().end = out.size();
            i += kMarkClose.size();
            continue;
        }
        if (isBlank(marked[i])) {
            // A blank is only remembered until something follows it, which drops white space at
            // both ends of the text.
            blank = !out.empty();
        } else {
            if (blank) out.push_back(' '), blank = false;
            out.push_back(marked[i]);
        }
        ++i;
    }
}

// The beginning of a text, cut after a whole word.
void readOpening(std::string_view text, SearchHit &hit) {
    const bool cut = text.size() > kOpeningBytes;
    if (cut) {
        text = text.substr(0, kOpeningBytes);
        // Cutting at the last blank drops the word the limit may have split; a single word longer
        // than the limit has no blank and stays cut at the limit.
        const size_t lastBlank = text.find_last_of(" \n\r\t");
        if (lastBlank != std::string_view::npos && lastBlank > 0) text = text.substr(0, lastBlank);
        // Never end inside a UTF-8 sequence.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.remove_suffix(1);
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.remove_suffix(1);
    }
    readSnippet(text, hit);
    if (cut) hit.snippet += kEllipsis;
}

// The day after a "YYYY-MM-DD" date, in the same form.
std::string nextDay(const std::string &date) {
    using namespace std::chrono;
    // Expects a checked date: std::stoi and substr throw their own exceptions on other input, and
    // search() does not turn those into SearchError.
    const int y = std::stoi(date.substr(0, 4));
    const unsigned m = static_cast<unsigned>(std::stoi(date.substr(5, 2)));
    const unsigned d = static_cast<unsigned>(std::stoi(date.substr(8, 2)));
    // Going through sys_days carries over month and year ends: 2024-02-28 gives 2024-02-29, and
    // 2023-12-31 gives 2024-01-01.
    const year_month_day next{sys_days{year{y} / month{m} / day{d}} + days{1}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(next.year()), static_cast<unsigned>(next.month()),
                  static_cast<unsigned>(next.day()));
    return text;
}

// FTS5's complaint about a query, in plain words.
std::string queryProblem(std::string message) {
    constexpr std::string_view kPrefix = "fts5: ";
    if (message.rfind(kPrefix, 0) == 0) message.erase(0, kPrefix.size());
    // Gives what follows head when the message begins with it, else nothing.
    const auto after = [&](std::string_view head) -> std::optional<std::string> {
        if (message.rfind(head, 0) != 0) return std::nullopt;
        return message.substr(head.size());
    };
    if (auto near = after("syntax error near ")) {
        // FTS5 quotes the token it stopped at; an empty one means the query came to its end. The
        // particular tokens have to be tested before the general answer below.
        if (*near == "\"\"")
            return "the query ends where more was expected (a word after AND, OR or NOT, or a closing bracket)";
        if (*near == "\"AND\"" || *near == "\"OR\"" || *near == "\"NOT\"")
            return "the query has " + *near + " with nothing before it (write: signal " + near->substr(1, near->size() - 2) +
                   " points)";
        return "the query has a syntax error near " + *near +
               " (put words with punctuation in double quotes: \"one-way\")";
    }
    if (message == "unterminated string") return "the query has a double quote that is not closed";
    if (auto column = after("no such column: "))
        return "the query names a column \"" + *column +
               "\" the index does not have (its columns are subject, names and text); a word with a colon or a "
               "leading '-' goes in double quotes";
    if (auto special = after("unknown special query: "))
        return "a word of the query cannot begin with '*' (write " + *special + "* to find words that begin with " +
               *special + ")";
    if (auto got = after("expected integer, got "))
        return "NEAR takes the number of words after its comma, not " + *got;
    return "the query is not valid: " + message;
}

// Never returning is what lets the cases of the constructor's switch stand without a break.
[[noreturn]] void cannotOpen(const std::string &shown, const std::string &why) {
    throw SearchError(SearchError::Kind::CannotOpen, shown + ": " + why);
}

}  // namespace

SearchIndex::SearchIndex(const std::string &dbPath) : shown_(pathText(dbPath)) {
    const auto refuse = [this](const std::string &why) { cannotOpen(shown_, why); };
    struct stat st {};
    if (::stat(dbPath.c_str(), &st) != 0) refuse(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) refuse("not a regular file");
    IndexCheck check;
    try {
        // Read and write when the file allows it, so that SQLite can roll
        // back what an interrupted index run left; nothing else is written.
        db_ = std::make_unique<sql::Database>(dbPath, sql::Database::Mode::ReadWrite);
        // SQLite does not read the file's content on opening, so a file that is no database may be
        // noticed only here; the check therefore belongs inside the try.
        check = checkIndex(*db_);
        db_->exec("PRAGMA query_only = 1");
    } catch (const sql::Error &e) {
        if (e.code() == SQLITE_NOTADB) refuse("not a Kavrin index (the file is no SQLite database)");
        if (e.code() == SQLITE_CORRUPT) refuse("the index is damaged (" + std::string(e.what()) + "); index the cabinet into a new file");
        refuse("cannot read the index: " + std::string(e.what()));
    }
    switch (check.state) {
    case IndexState::Empty: cannotOpen(shown_, "holds no index yet (an empty database); make one with kavrin index");
    case IndexState::Foreign: cannotOpen(shown_, "not a Kavrin index (an SQLite database of another program)");
    case IndexState::Newer:
        cannotOpen(shown_, "an index of version " + std::to_string(check.version) + ", written by a newer Kavrin (this one reads "
               "version " + std::to_string(kIndexVersion) + ")");
    case IndexState::Current: break;
    }
}

// Defined here, where sql::Database is a complete type, as destroying the object db_ owns
// requires.
SearchIndex::~SearchIndex() = default;

// Gives an empty string when the meta table has no such row.
std::string SearchIndex::cabinet() {
    sql::Statement s = db_->prepare("SELECT value FROM meta WHERE key = 'cabinet'");
    return s.step() ? s.text(0) : std::string();
}

std::vector<SearchHit> SearchIndex::search(const SearchRequest &request) {
    const bool words = !request.query.empty();
    // The statement's text holds placeholders only; every value is bound.
    std::string text = std::string("SELECT ") + kHitColumns;
    if (words) {
        // The text's own snippet when the text matches; else the column's
        // that matches best (the subject, the names).
        const std::string tail = ", ?, ?, '" + std::string(kEllipsis) + "', " + std::to_string(kSnippetTokens) + ")";
        text += ", snippet(messages_fts, 2" + tail + ", messages_fts.rank, snippet(messages_fts, -1" + tail +
                " FROM messages_fts JOIN messages AS m ON m.id = messages_fts.rowid";
    } else {
        // One character more than the limit lets readOpening see that the text goes on. substr
        // counts characters and readOpening bytes, but a character has at least one byte.
        text += ", substr(m.text, 1, " + std::to_string(kOpeningBytes + 1) + "), 0, NULL FROM messages AS m";
    }
    text += kHitJoins;
    // "WHERE 1" is true for every row and gives the filters below something to attach their AND
    // to.
    text += words ? " WHERE messages_fts MATCH ?" : " WHERE 1";
    const auto placeholders = [](size_t count) {
        std::string list = "(";
        for (size_t i = 0; i < count; ++i) list += i == 0 ? "?" : ", ?";
        return list + ")";
    };
    if (!request.senders.empty()) {
        const std::string list = placeholders(request.senders.size());
        // The list stands twice in the statement, so the senders are bound in two passes. NOCASE
        // ignores case for ASCII letters only.
        text += " AND (m.sender COLLATE NOCASE IN " + list + " OR m.sender_id COLLATE NOCASE IN " + list + ")";
    }
    if (!request.forums.empty()) text += " AND m.forum COLLATE NOCASE IN " + placeholders(request.forums.size());
    if (request.fromDate) text += " AND m.date >= ?";
    // The bound is the day after toDate, exclusive, so a date that carries a time on the last day
    // still counts: up to 2001-05-31 means below 2001-06-01. A message without a date fails either
    // comparison and drops out once a bound is set.
    if (request.toDate) text += " AND m.date < ?";
    // A lower FTS5 rank is a better match, so ascending order puts the best first. Without a query
    // the newest come first and undated messages last; m.id settles ties.
    text += words ? " ORDER BY messages_fts.rank, m.id" : " ORDER BY m.date IS NULL, m.date DESC, m.id";
    text += " LIMIT ?";

    try {
        sql::Statement s = db_->prepare(text);
        // Parameters count from 1 and must be bound in the order they stand in the text. A query
        // with two senders and one forum takes 1 to 4 for the marks, 5 for the query, 6 to 9 for
        // the senders, 10 for the forum and 11 for the limit.
        int at = 0;
        if (words) {
            for (int snippet = 0; snippet < 2; ++snippet) {
                s.bind(++at, kMarkOpen);
                s.bind(++at, kMarkClose);
            }
            s.bind(++at, request.query);
        }
        for (int pass = 0; pass < 2 && !request.senders.empty(); ++pass)
            for (const std::string &sender : request.senders) s.bind(++at, sender);
        for (const std::string &forum : request.forums) s.bind(++at, forum);
        if (request.fromDate) s.bind(++at, *request.fromDate);
        if (request.toDate) s.bind(++at, nextDay(*request.toDate));
        // SQLite takes a negative LIMIT as no limit, which is what a request for 0 means here.
        s.bind(++at, request.limit == 0 ? int64_t{-1} : static_cast<int64_t>(request.limit));

        std::vector<SearchHit> hits;
        while (s.step()) {
            SearchHit &h = hits.emplace_back();
            h.row = s.integer(0);
            h.folder = s.text(1);
            h.file = s.text(2);
            h.filePath = s.isNull(3) ? h.file : s.text(3);
            h.position = s.integer(4);
            h.messagesInFile = s.integer(5);
            h.kind = s.text(6);
            if (!s.isNull(7)) h.date = s.text(7);
            h.sender = s.text(8);
            h.senderId = s.text(9);
            h.subject = s.text(10);
            h.forum = s.text(11);
            h.size = s.integer(12);
            h.mtimeNs = s.integer(13);
            if (!words) {
                readOpening(s.text(14), h);
            } else {
                const std::string fromText = s.text(14);
                // Column 14 holds a mark only if the text itself matched. When just the subject or
                // the names did, it is an unmarked piece of text, and column 16 shows the match
                // instead.
                readSnippet(fromText.find(kMarkOpen) != std::string::npos ? fromText : s.text(16), h);
            }
            h.rank = s.real(15);
        }
        return hits;
    } catch (const sql::Error &e) {
        // FTS5 reports a malformed query as SQLITE_ERROR, usually on the first step. Without a
        // query there is no user syntax to blame, so the same code then counts as a failure to
        // read the index.
        if (words && e.code() == SQLITE_ERROR) throw SearchError(SearchError::Kind::BadQuery, queryProblem(e.what()));
        throw SearchError(SearchError::Kind::CannotOpen, shown_ + ": cannot read the index: " + e.what());
    }
}

}  // namespace kavrin::rescue

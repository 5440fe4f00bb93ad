// kavrin search: finds messages in an index by words (FTS5 query syntax,
// ranked by bm25), sender, forum and dates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavrin::rescue {

namespace sql {
class Database;
}

struct SearchRequest {
    // FTS5 query syntax over the columns subject, names and text; empty:
    // every message that passes the filters, newest first.
    std::string query;
    std::vector<std::string> senders;  // a sender's name or ID, any of them (ASCII case ignored)
    std::vector<std::string> forums;   // any of them (ASCII case ignored)
    std::optional<std::string> fromDate, toDate;  // "YYYY-MM-DD", both days included
    size_t limit = 0;                  // 0: every hit
};

// A run of marked (matched) text in a snippet, in bytes of the snippet.
struct SnippetMark {
    size_t begin = 0;
    size_t end = 0;
};

struct SearchHit {
    int64_t row = 0;             // messages.id
    std::string folder;          // its name, UTF-8
    std::string file;            // the file's path as text
    std::string filePath;        // the file's path as the file system has it
    int64_t position = 1;        // in the file
    int64_t messagesInFile = 1;
    std::string kind;
    std::optional<std::string> date;
    std::string sender, senderId, subject, forum;
    // A piece of the best-matching column, runs of white space made one
    // space, with the matched words marked; the beginning of the text when
    // the request has no query.
    std::string snippet;
    std::vector<SnippetMark> marks;
    double rank = 0;             // bm25: lower is better; 0 without a query
    int64_t size = 0, mtimeNs = 0;  // the file as it was indexed
};

class SearchError : public std::runtime_error {
public:
    enum class Kind {
        CannotOpen,  // missing, unreadable, no index, a newer index, damaged
        BadQuery     // the query's syntax: the message says what is wrong, in plain words
    };
    SearchError(Kind kind, const std::string &message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class SearchIndex {
public:
    // Opens an index for reading.  Throws SearchError (CannotOpen).
    explicit SearchIndex(const std::string &dbPath);
    ~SearchIndex();
    SearchIndex(const SearchIndex &) = delete;
    SearchIndex &operator=(const SearchIndex &) = delete;

    // The best hits first.  Throws SearchError.
    std::vector<SearchHit> search(const SearchRequest &request);

    // The cabinet directory the index was made of.
    std::string cabinet();

private:
    std::string shown_;
    std::unique_ptr<sql::Database> db_;
};

}  // namespace kavrin::rescue

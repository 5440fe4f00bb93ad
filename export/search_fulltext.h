// The full-text index of an index run's new rows, built in parts on threads
// of their own and then joined to messages_fts.
//
// FTS5 builds its index on one thread, and that is most of a first index.
// So each part is a full-text table of its own (same columns, same
// tokenizer, no content) in a private temporary database, fed batches of
// rows in turn; at the end its pieces of index (FTS5's segments: the
// %_data pages, the %_idx entries, the %_docsize rows) are copied into
// messages_fts under segment numbers not in use there, and the structure
// record and the totals of messages_fts are written anew to list them.  The
// rows of the parts are disjoint, so messages_fts answers exactly as if it
// had taken them itself.
//
// Which rows go to which part depends only on the rows (batches of so much
// text, in turn), never on timing: the same run gives the same database.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "export/search_sqlite.h"

namespace kavrin::rescue {

// A record of FTS5's that joinTo does not know how to read (a form a later
// SQLite writes, say): nothing of the parts was joined then.
class UnknownFullTextRecord : public sql::Error {
public:
    explicit UnknownFullTextRecord(const std::string &message);
};

struct FullTextRow {
    int64_t id = 0;
    std::string subject, names, text;
};

class FullTextParts {
public:
    // Parts for about this much new text (the bytes of the files to read):
    // one for a small run, at most kMaxParts.
    static size_t partsFor(uint64_t bytes);
    static constexpr size_t kMaxParts = 8;

    explicit FullTextParts(size_t parts);
    ~FullTextParts();  // stops the parts' threads; what they built goes
    FullTextParts(const FullTextParts &) = delete;
    FullTextParts &operator=(const FullTextParts &) = delete;

    // Adds rows in ascending id order; they go to the parts in batches.
    // Waits while the parts have much text still to take.  Throws the
    // sql::Error of a part that failed.
    void add(FullTextRow row);
    // Hands the last batch out, waits for every part and finishes it.
    void finish();
    // Joins what the parts built to the full-text table `table` of db (an
    // FTS5 table of fullTextTableSql's columns), inside db's transaction.
    // FTS5 must hold nothing of the table in memory (see forgetFullText).
    // Throws UnknownFullTextRecord where a record is not in the form it
    // knows; the caller then rolls back what was written and has FTS5
    // rebuild the table from its content.
    void joinTo(sql::Database &db, std::string_view table);

private:
    struct Part;
    static void finishPart(Part &part);
    void hand(std::vector<FullTextRow> batch);
    void checkFailure();

    std::vector<std::unique_ptr<Part>> parts_;
    std::vector<FullTextRow> batch_;
    size_t batchText_ = 0;
    size_t next_ = 0;  // the part the next batch goes to
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t queuedText_ = 0;  // text handed out and not yet taken by a part
    std::exception_ptr failure_;
};

// Makes FTS5 write out what it holds in memory for the tables of db and
// forget what it read of them (their structure and totals), so that it
// reads them again from the database when next used.
void forgetFullText(sql::Database &db);

}  // namespace kavrin::rescue

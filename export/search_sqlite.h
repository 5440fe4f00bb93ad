// A thin layer over SQLite's C interface for the search index: a connection
// and prepared statements that own their handles, values bound by position,
// and failures as exceptions that carry SQLite's code and its message.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kavrin::rescue::sql {

class Error : public std::runtime_error {
public:
    Error(int code, int systemError, const std::string &message)
        : std::runtime_error(message), code_(code), systemError_(systemError) {}
    int code() const { return code_ & 0xFF; }        // the primary result code
    int extendedCode() const { return code_; }
    int systemError() const { return systemError_; }  // errno of a failed file operation, or 0

private:
    int code_;
    int systemError_;
};

class Statement {
public:
    Statement() = default;
    Statement(sqlite3 *db, std::string_view sql);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Parameters count from 1.  Text is bound as UTF-8 (copied).
    Statement &bind(int index, int64_t value);
    Statement &bind(int index, std::string_view text);
    Statement &bindBlob(int index, std::string_view bytes);
    // Bound without a copy: the bytes must stay as they are until the
    // statement has run (run() or reset()).
    Statement &bindInPlace(int index, std::string_view text);
    Statement &bindBlobInPlace(int index, std::string_view bytes);
    Statement &bindNull(int index);
    template <class T>
    Statement &bindOptional(int index, const T &value) {
        return value ? bind(index, *value) : bindNull(index);
    }

    // True while a row is there.  Throws on failure.
    bool step();
    // Runs the statement to its end and makes it ready again.
    void run();
    void reset();

    bool isNull(int column) const;
    int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;  // also the bytes of a blob
    // The bytes of a text or blob column, valid until the next step or reset.
    std::string_view bytes(int column) const;

private:
    Statement &bindBytes(int index, std::string_view bytes, bool text, bool copy);
    [[noreturn]] void fail(int code) const;
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *stmt_ = nullptr;
};

class Database {
public:
    enum class Mode { ReadOnly, ReadWrite, Create };

    // Opens path (never through a URI); throws Error when it cannot.
    Database(const std::string &path, Mode mode);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Runs statements without parameters (schema, pragmas).
    void exec(std::string_view sql);
    Statement prepare(std::string_view sql) { return Statement(db_, sql); }
    // The first column of the first row of a query without parameters.
    int64_t integer(std::string_view sql);

    int64_t lastInsertRowid() const;
    // The file could be opened for reading only (its permissions).
    bool readOnly() const;
    sqlite3 *handle() { return db_; }

private:
    sqlite3 *db_ = nullptr;
};

// SQLite's memory statistics off (they take a lock process-wide for every
// allocation, which threads that each have their own connection then
// contend for).  Only before the first connection opens; later it changes
// nothing.
void preferSpeedToMemoryStatistics();

// The error of the connection's last call, as an exception.
[[noreturn]] void throwError(sqlite3 *db, int code);

}  // namespace kavrin::rescue::sql

/*
 * Wraps an SQLite connection and its prepared statements so that destructors release the handles
 * and failures arrive as Error exceptions. A Database opens the connection and passes its raw
 * pointer to the Statements it prepares, which keep it to look up the error when a call fails. A
 * statement goes through a cycle: bind the parameters, step through the rows while reading
 * columns, then reset, which also forgets the bindings. The error text lives in the connection, so
 * it is copied into the exception before later calls can replace it.
 */
#include "export/search_sqlite.h"

#include <sqlite3.h>

#include <utility>

namespace kavrin::rescue::sql {

namespace {

// How long a call waits for another process's lock before it gives up.
constexpr int kBusyTimeoutMs = 10000;

}  // namespace

void preferSpeedToMemoryStatistics() {
    // SQLITE_MISUSE once SQLite has started: the statistics stay as they are.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

// With a connection, the details come from the connection and code is not used; without one, code
// supplies both the number and a general text.
void throwError(sqlite3 *db, int code) {
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    const int extended = db != nullptr ? sqlite3_extended_errcode(db) : code;
    const int systemError = db != nullptr ? sqlite3_system_errno(db) : 0;
    throw Error(extended, systemError, message);
}

// ---- Statement ----------------------------------------------------------------------

Statement::Statement(sqlite3 *db, std::string_view sql) : db_(db) {
    // The length is passed, so sql needs no terminating zero. Only the first statement in the text
    // is compiled. On failure stmt_ stays null, so the throwing constructor leaves nothing to
    // finalize.
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) throwError(db, rc);
}

// Finalizing null does nothing, which covers default-constructed and moved-from statements.
Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement &&other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement &Statement::operator=(Statement &&other) noexcept {
    // Without this test a self-move would finalize the statement and then keep the dead handle.
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

void Statement::fail(int code) const { throwError(db_, code); }

Statement &Statement::bind(int index, int64_t value) {
    // SQLite refuses a binding while the statement is in the middle of its rows; reset() comes
    // first.
    if (const int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK) fail(rc);
    return *this;
}

Statement &Statement::bindBytes(int index, std::string_view bytes, bool text, bool copy) {
    // A null pointer would bind NULL; empty text is text.
    const char *data = bytes.data() != nullptr ? bytes.data() : "";
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; SQLITE_STATIC makes it keep
    // the pointer, hence the lifetime rule of the InPlace variants.
    const sqlite3_destructor_type keep = copy ? SQLITE_TRANSIENT : SQLITE_STATIC;
    const int rc = text ? sqlite3_bind_text64(stmt_, index, data, bytes.size(), keep, SQLITE_UTF8)
                        : sqlite3_bind_blob64(stmt_, index, data, bytes.size(), keep);
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

Statement &Statement::bind(int index, std::string_view text) { return bindBytes(index, text, true, true); }
Statement &Statement::bindBlob(int index, std::string_view bytes) { return bindBytes(index, bytes, false, true); }
Statement &Statement::bindInPlace(int index, std::string_view text) { return bindBytes(index, text, true, false); }
Statement &Statement::bindBlobInPlace(int index, std::string_view bytes) {
    return bindBytes(index, bytes, false, false);
}

Statement &Statement::bindNull(int index) {
    if (const int rc = sqlite3_bind_null(stmt_, index); rc != SQLITE_OK) fail(rc);
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The statement's own error; reset() would report it again.
    sqlite3_reset(stmt_);
    // fail() does not return, so this path needs no return value.
    fail(rc);
}

// Rows are stepped over and discarded. The bindings are gone afterwards, so the next run needs all
// its parameters bound again; one left out would be NULL.
void Statement::run() {
    while (step()) {
    }
    reset();
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    // sqlite3_reset keeps the bindings. Clearing them also drops pointers bound in place, whose
    // bytes may be gone before the next run.
    sqlite3_clear_bindings(stmt_);
}

// This is how to tell NULL from a real value: for NULL, integer() gives 0, real() gives 0.0 and
// text() an empty string.
bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::text(int column) const { return std::string(bytes(column)); }

std::string_view Statement::bytes(int column) const {
    // The pointer is fetched before the size because fetching it may convert the value, and the
    // size must be that of the converted bytes. A zero-length blob gives a null pointer too, hence
    // the empty view below.
    const void *data = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return data != nullptr ? std::string_view(static_cast<const char *>(data), static_cast<size_t>(size))
                           : std::string_view();
}

// ---- Database -------------------------------------------------------------------------

Database::Database(const std::string &path, Mode mode) {
    int flags = 0;
    switch (mode) {
    case Mode::ReadOnly: flags = SQLITE_OPEN_READONLY; break;
    case Mode::ReadWrite: flags = SQLITE_OPEN_READWRITE; break;
    case Mode::Create: flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    }
    // One connection is used by one thread at a time.
    flags |= SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        const int extended = db_ != nullptr ? sqlite3_extended_errcode(db_) : rc;
        const int systemError = db_ != nullptr ? sqlite3_system_errno(db_) : 0;
        // SQLite usually hands out a handle even when opening fails. The destructor does not run
        // after a throwing constructor, so it is closed here, after the error has been read from
        // it.
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error(extended, systemError, message);
    }
    // Calls now return extended codes, which Error::code() cuts down to the primary one: 266 (a
    // failed read) & 0xFF is 10, SQLITE_IOERR.
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

// Unlike sqlite3_close, this puts off the real closing while statements are still open, so a
// Statement that outlives its Database can still finalize itself.
Database::~Database() { sqlite3_close_v2(db_); }

void Database::exec(std::string_view sql) {
    // sqlite3_exec needs a terminating zero, which a string_view does not promise. It runs the
    // statements in turn and stops at the first failure; outside a transaction the earlier ones
    // stay in effect.
    const std::string text(sql);
    char *message = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const std::string what = message != nullptr ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw Error(sqlite3_extended_errcode(db_), sqlite3_system_errno(db_), what);
    }
}

int64_t Database::integer(std::string_view sql) {
    Statement s(db_, sql);
    // A query without rows gives 0, the same as a stored 0 or NULL.
    return s.step() ? s.integer(0) : 0;
}

int64_t Database::lastInsertRowid() const { return sqlite3_last_insert_rowid(db_); }

bool Database::readOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }

}  // namespace kavrin::rescue::sql

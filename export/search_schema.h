// The search index's database: its schema, the marks that say a file is one
// (application ID and version), and the check made before it is read or
// written.  The man page documents the schema for the users' own queries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "export/search_sqlite.h"

namespace kavrin::rescue {

// PRAGMA application_id of every index: "KvIx".
inline constexpr int64_t kIndexApplicationId = 0x4B764978;
// PRAGMA user_version: the schema's version.  A newer program may add
// columns and tables; one that finds a higher version refuses the file.
inline constexpr int64_t kIndexVersion = 1;

enum class IndexState {
    Empty,     // a database with nothing in it (a new or empty file)
    Current,   // an index of this version
    Newer,     // an index of a later version
    Foreign    // a database that is no index
};

struct IndexCheck {
    IndexState state = IndexState::Empty;
    int64_t version = 0;
};

// Reads the marks.  Throws sql::Error when the file is no SQLite database.
IndexCheck checkIndex(sql::Database &db);

// The CREATE statement of a full-text table with the columns and tokenizer
// of messages_fts; content gives its content options ("content = ''").
std::string fullTextTableSql(std::string_view name, std::string_view content);

// Creates the tables, indexes, triggers and views of an empty database and
// sets its marks; inside the caller's transaction.
void createSchema(sql::Database &db);

// The triggers that keep messages_fts in step with messages, for a run that
// updates it by itself (inside its transaction).
void dropFtsTriggers(sql::Database &db);
void createFtsTriggers(sql::Database &db);

}  // namespace kavrin::rescue

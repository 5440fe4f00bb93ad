/*
 * Builds the SQLite database that holds the message index and tells from a file's header marks
 * whether it is one. createSchema runs the SQL constants in a fixed order: ordinary tables, the
 * full-text table over messages, what depends on that table, the triggers, and finally the marks
 * that checkIndex reads back. The full-text table keeps no copy of the message columns, so its
 * entries have to change along with the rows of messages; the triggers see to that except while a
 * run has dropped them. Failures leave the sql::Database calls as exceptions.
 */
#include "export/search_schema.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace kavrin::rescue {

namespace {

// Paths are kept as text; when the file system's bytes are not UTF-8 the
// text is their Windows-1252 reading and *_bytes holds the bytes themselves.
constexpr const char *kSchema = R"sql(
CREATE TABLE meta (
  key   TEXT PRIMARY KEY,
  value TEXT NOT NULL
) WITHOUT ROWID;

CREATE TABLE folders (
  id         INTEGER PRIMARY KEY,
  position   INTEGER NOT NULL,
  name       TEXT NOT NULL,
  path       TEXT NOT NULL,
  path_bytes BLOB
);

CREATE TABLE files (
  id          INTEGER PRIMARY KEY,
  folder_id   INTEGER NOT NULL REFERENCES folders(id),
  name        TEXT NOT NULL,
  path        TEXT NOT NULL,
  path_bytes  BLOB,
  size        INTEGER NOT NULL,
  mtime_ns    INTEGER NOT NULL,
  kind        TEXT NOT NULL,
  result      INTEGER NOT NULL,
  result_text TEXT NOT NULL,
  complete    INTEGER NOT NULL,
  messages    INTEGER NOT NULL
);
CREATE INDEX files_folder ON files(folder_id);

CREATE TABLE messages (
  id              INTEGER PRIMARY KEY,
  file_id         INTEGER NOT NULL REFERENCES files(id),
  folder_id       INTEGER NOT NULL REFERENCES folders(id),
  position        INTEGER NOT NULL,
  parent_position INTEGER,
  depth           INTEGER NOT NULL,
  kind            TEXT NOT NULL,
  message_id      INTEGER,
  parent_id       INTEGER,
  mail_id         TEXT,
  in_reply_to     TEXT,
  email_type      INTEGER,
  date            TEXT,
  received        TEXT,
  sender          TEXT NOT NULL,
  sender_id       TEXT NOT NULL,
  recipient       TEXT NOT NULL,
  recipient_id    TEXT NOT NULL,
  names           TEXT NOT NULL,
  subject         TEXT NOT NULL,
  forum           TEXT NOT NULL,
  section         TEXT NOT NULL,
  result          INTEGER NOT NULL,
  text            TEXT NOT NULL
);
CREATE INDEX messages_file ON messages(file_id);
CREATE INDEX messages_date ON messages(date);
CREATE INDEX messages_sender ON messages(sender COLLATE NOCASE);
CREATE INDEX messages_sender_id ON messages(sender_id COLLATE NOCASE);
CREATE INDEX messages_forum ON messages(forum COLLATE NOCASE);

CREATE TABLE recipients (
  message_row INTEGER NOT NULL REFERENCES messages(id),
  position    INTEGER NOT NULL,
  role        TEXT NOT NULL,
  name        TEXT NOT NULL,
  address     TEXT NOT NULL,
  PRIMARY KEY (message_row, position)
) WITHOUT ROWID;

CREATE TABLE attachments (
  message_row INTEGER NOT NULL REFERENCES messages(id),
  position    INTEGER NOT NULL,
  name        TEXT NOT NULL,
  dos_path    TEXT NOT NULL,
  size        INTEGER NOT NULL,
  type        INTEGER NOT NULL,
  PRIMARY KEY (message_row, position)
) WITHOUT ROWID;

)sql";

// After the full-text table.
constexpr const char *kSchemaAfterFullText = R"sql(
INSERT INTO messages_fts(messages_fts, rank) VALUES ('rank', 'bm25(4.0, 2.0, 1.0)');
-- FTS5 writes a piece of its index whenever it holds this much in memory.
INSERT INTO messages_fts(messages_fts, rank) VALUES ('hashsize', 33554432);

CREATE TRIGGER messages_delete_details AFTER DELETE ON messages BEGIN
  DELETE FROM recipients WHERE message_row = old.id;
  DELETE FROM attachments WHERE message_row = old.id;
END;

CREATE VIEW catalog AS
  SELECT m.id, fo.name AS folder, fi.path AS file, m.position, m.kind, m.date, m.sender, m.sender_id,
         m.recipient, m.recipient_id, m.subject, m.forum, m.section, m.result
  FROM messages AS m JOIN files AS fi ON fi.id = m.file_id JOIN folders AS fo ON fo.id = m.folder_id;
)sql";

// They keep the full-text table in step with the messages table for every
// program that changes it.  An index run drops them and updates the table
// in a few statements of its own instead: FTS5 writes out what it holds in
// memory at the end of every statement that changes it.
constexpr const char *kFtsTriggers = R"sql(
CREATE TRIGGER messages_fts_insert AFTER INSERT ON messages BEGIN
  INSERT INTO messages_fts(rowid, subject, names, text) VALUES (new.id, new.subject, new.names, new.text);
END;
CREATE TRIGGER messages_fts_delete AFTER DELETE ON messages BEGIN
  INSERT INTO messages_fts(messages_fts, rowid, subject, names, text)
    VALUES ('delete', old.id, old.subject, old.names, old.text);
END;
CREATE TRIGGER messages_fts_update AFTER UPDATE OF subject, names, text ON messages BEGIN
  INSERT INTO messages_fts(messages_fts, rowid, subject, names, text)
    VALUES ('delete', old.id, old.subject, old.names, old.text);
  INSERT INTO messages_fts(rowid, subject, names, text) VALUES (new.id, new.subject, new.names, new.text);
END;
)sql";

// There is no IF EXISTS here, so dropping twice without creating in between fails. The trigger
// messages_delete_details is not among them: deleting a message still clears its recipients and
// attachments.
constexpr const char *kDropFtsTriggers = R"sql(
DROP TRIGGER messages_fts_insert;
DROP TRIGGER messages_fts_delete;
DROP TRIGGER messages_fts_update;
)sql";

}  // namespace

// Decides from two header values and the number of schema objects, without writing. A new file has
// application ID 0, version 0 and no objects, so it is Empty; one with kIndexApplicationId and
// version 2 is Newer, because 2 is above kIndexVersion; a database with ID 0 and one table is
// Foreign.
IndexCheck checkIndex(sql::Database &db) {
    IndexCheck check;
    // Reading the header is what fails for a file that is no database.
    const int64_t id = db.integer("PRAGMA application_id");
    // Filled in for every state, so for a Foreign file it is that file's own user_version.
    check.version = db.integer("PRAGMA user_version");
    const int64_t objects = db.integer("SELECT count(*) FROM sqlite_schema");
    // The ID alone makes a file an index; the version then separates Newer from Current, and the
    // object count plays no part.
    if (id == kIndexApplicationId)
        check.state = check.version > kIndexVersion ? IndexState::Newer : IndexState::Current;
    else
        check.state = objects == 0 && id == 0 && check.version == 0 ? IndexState::Empty : IndexState::Foreign;
    return check;
}

// Both arguments become SQL text as they stand, so name must be a valid identifier and content a
// comma-separated list of FTS5 options. The column order is also the order of the bm25 weights
// 4.0, 2.0 and 1.0 in kSchemaAfterFullText: reordering the columns without the weights would
// change the ranking.
std::string fullTextTableSql(std::string_view name, std::string_view content) {
    return "CREATE VIRTUAL TABLE " + std::string(name) + " USING fts5(\n  subject, names, text,\n  " +
           std::string(content) + ",\n  tokenize = 'unicode61 remove_diacritics 2'\n)";
}

// Needs a database without these objects: no CREATE has IF NOT EXISTS, so a table that is already
// there makes exec throw.
void createSchema(sql::Database &db) {
    db.exec(kSchema);
    // content_rowid makes the rowid of a full-text hit the id of its row in messages.
    db.exec(fullTextTableSql("messages_fts", "content = 'messages', content_rowid = 'id'"));
    // Its first statements insert settings into messages_fts, so that table must exist by now.
    db.exec(kSchemaAfterFullText);
    db.exec(kFtsTriggers);
    db.exec("PRAGMA application_id = " + std::to_string(kIndexApplicationId));
    db.exec("PRAGMA user_version = " + std::to_string(kIndexVersion));
}

void dropFtsTriggers(sql::Database &db) { db.exec(kDropFtsTriggers); }
// Creating the triggers does not index rows added while they were gone; messages_fts must have
// been brought up to date by then.
void createFtsTriggers(sql::Database &db) { db.exec(kFtsTriggers); }

}  // namespace kavrin::rescue

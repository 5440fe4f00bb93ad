# The search index: SQLite with its full-text extension FTS5 (Debian's
# libsqlite3-dev builds it in).
find_package(SQLite3 REQUIRED)
target_link_libraries(kavrin_export PRIVATE SQLite::SQLite3)

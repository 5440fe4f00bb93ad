#include "export/search_fulltext.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "export/search_schema.h"

namespace kavrin::rescue {

namespace {

// A batch is about this much text; the parts take batches in turn.
constexpr size_t kBatchText = 1 << 20;
// One part for every so many bytes of files to read.
constexpr uint64_t kBytesPerPart = 4 << 20;
// Text handed to the parts and not yet taken: the writer waits beyond it.
constexpr size_t kQueuedTextLimit = 16 << 20;
// A part's FTS5 writes a segment whenever it holds this much in memory.
constexpr const char *kPartHashSize = "8388608";
// Pages a part keeps in memory (KiB); the rest is in its temporary file.
constexpr const char *kPartCacheSize = "PRAGMA cache_size = -2048";
constexpr const char *kPartTable = "part";

// ---- FTS5's records -----------------------------------------------------------------
//
// %_data row 1 (the totals): varints, the number of rows and then the tokens
// of each column.  Row 10 (the structure): a 4-byte big-endian cookie, then
// varints: levels, segments, the write counter, and for each level the
// segments being merged out of it, its segment count and for each segment
// its number and first and last leaf page.  A segment's pages are the rows
// whose id has the segment number in its bits 37 and up.  The varints are
// SQLite's (big-endian, 7 bits a byte, a ninth byte of 8).

constexpr int64_t kTotalsRow = 1;
constexpr int64_t kStructureRow = 10;
constexpr int kSegmentShift = 37;
constexpr uint64_t kMaxSegment = 2000;  // FTS5's limit

[[noreturn]] void damaged(std::string_view table) {
    throw UnknownFullTextRecord("the full-text index " + std::string(table) + " has a record it cannot read");
}

class VarintReader {
public:
    VarintReader(std::string_view bytes, std::string_view table) : bytes_(bytes), table_(table) {}
    bool atEnd() const { return at_ >= bytes_.size(); }
    uint64_t next() {
        uint64_t value = 0;
        for (int i = 0; i < 9; ++i) {
            if (atEnd()) damaged(table_);
            const auto byte = static_cast<unsigned char>(bytes_[at_++]);
            if (i == 8) return (value << 8) | byte;
            value = (value << 7) | (byte & 0x7F);
            if ((byte & 0x80) == 0) return value;
        }
        return value;
    }
    uint32_t bigEndian32() {
        if (bytes_.size() - at_ < 4 || at_ > bytes_.size()) damaged(table_);
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes_[at_++]);
        return value;
    }

private:
    std::string_view bytes_;
    std::string_view table_;
    size_t at_ = 0;
};

void putVarint(std::string &out, uint64_t value) {
    if ((value >> 56) != 0) {
        char bytes[9];
        bytes[8] = static_cast<char>(value & 0xFF);
        value >>= 8;
        for (int i = 7; i >= 0; --i, value >>= 7) bytes[i] = static_cast<char>((value & 0x7F) | 0x80);
        out.append(bytes, sizeof bytes);
        return;
    }
    char bytes[9];
    int n = 0;
    do {
        bytes[n++] = static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    } while (value != 0);
    bytes[0] = static_cast<char>(bytes[0] & 0x7F);
    while (n > 0) out.push_back(bytes[--n]);
}

struct Segment {
    uint64_t id = 0, firstPage = 0, lastPage = 0;
};
struct Level {
    uint64_t merging = 0;
    std::vector<Segment> segments;
};
struct Structure {
    uint32_t cookie = 0;
    uint64_t writes = 0;
    std::vector<Level> levels;
};

std::string dataRow(sql::Database &db, const std::string &dataTable, int64_t id) {
    sql::Statement s = db.prepare("SELECT block FROM \"" + dataTable + "\" WHERE id = ?1");
    s.bind(1, id);
    return s.step() ? s.text(0) : std::string();
}

Structure readStructure(sql::Database &db, const std::string &dataTable) {
    const std::string bytes = dataRow(db, dataTable, kStructureRow);
    VarintReader in(bytes, dataTable);
    Structure s;
    s.cookie = in.bigEndian32();
    const uint64_t levels = in.next();
    in.next();  // the segment count, which the levels give again
    s.writes = in.next();
    if (levels > 64) damaged(dataTable);
    for (uint64_t l = 0; l < levels; ++l) {
        Level level;
        level.merging = in.next();
        const uint64_t count = in.next();
        if (count > kMaxSegment) damaged(dataTable);
        for (uint64_t i = 0; i < count; ++i) {
            Segment segment;
            segment.id = in.next();
            segment.firstPage = in.next();
            segment.lastPage = in.next();
            if (segment.id == 0 || segment.id > kMaxSegment) damaged(dataTable);
            level.segments.push_back(segment);
        }
        s.levels.push_back(std::move(level));
    }
    if (!in.atEnd()) damaged(dataTable);  // more than this form holds
    return s;
}

std::string encode(const Structure &s) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((s.cookie >> shift) & 0xFF));
    size_t segments = 0;
    for (const Level &level : s.levels) segments += level.segments.size();
    putVarint(out, s.levels.size());
    putVarint(out, segments);
    putVarint(out, s.writes);
    for (const Level &level : s.levels) {
        putVarint(out, level.merging);
        putVarint(out, level.segments.size());
        for (const Segment &segment : level.segments) {
            putVarint(out, segment.id);
            putVarint(out, segment.firstPage);
            putVarint(out, segment.lastPage);
        }
    }
    return out;
}

size_t textOf(const FullTextRow &row) { return row.subject.size() + row.names.size() + row.text.size(); }

size_t segmentCount(const Structure &s) {
    size_t n = 0;
    for (const Level &level : s.levels) n += level.segments.size();
    return n;
}

// Adds the totals of a part to those of the table (wrapping as FTS5's own
// 64-bit sums do).
void addTotals(std::vector<uint64_t> &totals, const std::string &bytes, std::string_view table) {
    VarintReader in(bytes, table);
    for (size_t i = 0; !in.atEnd(); ++i) {
        if (i == totals.size()) totals.push_back(0);
        totals[i] += in.next();
    }
}

// A failure of a part's database, told as one of a temporary file (SQLite
// keeps it in its temporary directory: SQLITE_TMPDIR, TMPDIR, /var/tmp or
// /tmp).
std::string inTemporary(const sql::Error &e) {
    return std::string("a temporary database of the full-text index (in SQLITE_TMPDIR, TMPDIR, /var/tmp or /tmp): ") +
           e.what();
}

}  // namespace

// ---- The parts ----------------------------------------------------------------------------------

struct FullTextParts::Part {
    std::unique_ptr<sql::Database> db;
    sql::Statement insert;
    std::deque<std::vector<FullTextRow>> queue;
    bool closing = false;    // no more batches come
    bool finishing = false;  // and the part is to be finished once its queue is done
    std::thread thread;
};

// Commits a part's rows, its pieces of index merged into one segment.
void FullTextParts::finishPart(Part &part) {
    part.insert = sql::Statement();
    part.db->exec("COMMIT");
    if (segmentCount(readStructure(*part.db, "part_data")) > 1)
        part.db->exec("INSERT INTO part(part) VALUES ('optimize')");
}

size_t FullTextParts::partsFor(uint64_t bytes) {
    return static_cast<size_t>(std::clamp<uint64_t>(bytes / kBytesPerPart, 1, kMaxParts));
}

FullTextParts::FullTextParts(size_t parts) {
    try {
        for (size_t i = 0; i < parts; ++i) {
            auto part = std::make_unique<Part>();
            // An empty name: a private database in a temporary file that
            // goes when it is closed, also when the process is killed.
            part->db = std::make_unique<sql::Database>("", sql::Database::Mode::Create);
            sql::Database &db = *part->db;
            db.exec("PRAGMA journal_mode = OFF");
            db.exec("PRAGMA synchronous = OFF");
            db.exec(kPartCacheSize);
            db.exec(fullTextTableSql(kPartTable, "content = ''"));
            db.exec(std::string("INSERT INTO part(part, rank) VALUES ('hashsize', ") + kPartHashSize + ")");
            db.exec("BEGIN");
            part->insert = db.prepare("INSERT INTO part(rowid, subject, names, text) VALUES (?1, ?2, ?3, ?4)");
            parts_.push_back(std::move(part));
        }
    } catch (const sql::Error &e) {
        throw sql::Error(e.extendedCode(), e.systemError(), inTemporary(e));
    }
    for (auto &part : parts_) {
        Part *p = part.get();
        p->thread = std::thread([this, p] {
            for (;;) {
                std::vector<FullTextRow> batch;
                bool last = false;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [&] { return p->closing || !p->queue.empty(); });
                    if (p->queue.empty()) {
                        if (!p->finishing) return;
                        last = true;
                    } else {
                        batch = std::move(p->queue.front());
                        p->queue.pop_front();
                    }
                }
                size_t text = 0;
                try {
                    if (last) {
                        finishPart(*p);
                        return;
                    }
                    for (const FullTextRow &row : batch) {
                        p->insert.bind(1, row.id).bindInPlace(2, row.subject).bindInPlace(3, row.names);
                        p->insert.bindInPlace(4, row.text).run();
                        text += textOf(row);
                    }
                } catch (...) {
                    std::exception_ptr failure = std::current_exception();
                    try {
                        throw;
                    } catch (const sql::Error &e) {
                        failure = std::make_exception_ptr(sql::Error(e.extendedCode(), e.systemError(), inTemporary(e)));
                    } catch (...) {
                    }
                    std::lock_guard lock(mutex_);
                    if (!failure_) failure_ = failure;
                    p->queue.clear();
                    changed_.notify_all();
                    return;
                }
                std::lock_guard lock(mutex_);
                queuedText_ -= std::min(queuedText_, text);
                changed_.notify_all();
            }
        });
    }
}

FullTextParts::~FullTextParts() {
    {
        std::lock_guard lock(mutex_);
        for (auto &part : parts_) {
            part->closing = true;
            part->queue.clear();
        }
    }
    changed_.notify_all();
    for (auto &part : parts_)
        if (part->thread.joinable()) part->thread.join();
}

void FullTextParts::checkFailure() {
    if (failure_) std::rethrow_exception(failure_);
}

void FullTextParts::add(FullTextRow row) {
    batchText_ += textOf(row);
    batch_.push_back(std::move(row));
    if (batchText_ >= kBatchText) hand(std::exchange(batch_, {}));
}

void FullTextParts::hand(std::vector<FullTextRow> batch) {
    size_t text = 0;
    for (const FullTextRow &row : batch) text += textOf(row);
    batchText_ = 0;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failure_ || queuedText_ < kQueuedTextLimit; });
    checkFailure();
    queuedText_ += text;
    parts_[next_]->queue.push_back(std::move(batch));
    next_ = (next_ + 1) % parts_.size();
    changed_.notify_all();
}

void FullTextParts::finish() {
    if (!batch_.empty()) hand(std::exchange(batch_, {}));
    {
        std::lock_guard lock(mutex_);
        for (auto &part : parts_) part->closing = part->finishing = true;
    }
    changed_.notify_all();
    for (auto &part : parts_) part->thread.join();
    checkFailure();
}

UnknownFullTextRecord::UnknownFullTextRecord(const std::string &message) : sql::Error(SQLITE_CORRUPT, 0, message) {}

void FullTextParts::joinTo(sql::Database &db, std::string_view table) {
    const std::string name(table);
    const std::string dataTable = name + "_data";
    Structure structure = readStructure(db, dataTable);
    std::vector<uint64_t> totals;
    addTotals(totals, dataRow(db, dataTable, kTotalsRow), dataTable);
    std::vector<bool> used(kMaxSegment + 1);
    for (const Level &level : structure.levels)
        for (const Segment &segment : level.segments) used[segment.id] = true;
    // The parts' segments are the newest: the end of level 0, where FTS5
    // puts what it writes itself.
    if (structure.levels.empty()) structure.levels.emplace_back();

    sql::Statement insertPage = db.prepare("INSERT INTO \"" + dataTable + "\" (id, block) VALUES (?1, ?2)");
    sql::Statement insertTerm =
        db.prepare("INSERT INTO \"" + name + "_idx\" (segid, term, pgno) VALUES (?1, ?2, ?3)");
    sql::Statement insertSize = db.prepare("INSERT INTO \"" + name + "_docsize\" (id, sz) VALUES (?1, ?2)");
    uint64_t nextFree = 1;
    for (auto &part : parts_) {
        sql::Database &from = *part->db;
        const Structure built = readStructure(from, "part_data");
        std::vector<uint64_t> renumbered(kMaxSegment + 1);
        for (const Level &level : built.levels) {
            if (level.merging != 0) damaged("part_data");
            for (const Segment &segment : level.segments) {
                while (nextFree <= kMaxSegment && used[nextFree]) ++nextFree;
                if (nextFree > kMaxSegment)
                    throw sql::Error(SQLITE_FULL, 0, "the full-text index " + name + " has too many segments");
                used[nextFree] = true;
                renumbered[segment.id] = nextFree;
                structure.levels[0].segments.push_back(Segment{nextFree, segment.firstPage, segment.lastPage});
            }
        }
        structure.writes += built.writes;
        addTotals(totals, dataRow(from, "part_data", kTotalsRow), "part_data");

        constexpr int64_t kPageBits = (int64_t{1} << kSegmentShift) - 1;
        sql::Statement pages = from.prepare("SELECT id, block FROM part_data WHERE id > ?1 ORDER BY id");
        pages.bind(1, kPageBits);
        while (pages.step()) {
            const int64_t id = pages.integer(0);
            const auto segment = static_cast<uint64_t>(id >> kSegmentShift);
            if (segment > kMaxSegment || renumbered[segment] == 0) damaged("part_data");
            const auto moved = static_cast<int64_t>(renumbered[segment] << kSegmentShift) | (id & kPageBits);
            insertPage.bind(1, moved).bindBlobInPlace(2, pages.bytes(1)).run();
        }
        sql::Statement terms = from.prepare("SELECT segid, term, pgno FROM part_idx ORDER BY segid, term");
        while (terms.step()) {
            const int64_t segment = terms.integer(0);
            if (segment <= 0 || segment > static_cast<int64_t>(kMaxSegment) || renumbered[segment] == 0)
                damaged("part_idx");
            insertTerm.bind(1, static_cast<int64_t>(renumbered[segment])).bindBlobInPlace(2, terms.bytes(1));
            insertTerm.bind(3, terms.integer(2)).run();
        }
        sql::Statement sizes = from.prepare("SELECT id, sz FROM part_docsize ORDER BY id");
        while (sizes.step()) insertSize.bind(1, sizes.integer(0)).bindBlobInPlace(2, sizes.bytes(1)).run();
    }

    std::string totalsRecord;
    for (const uint64_t total : totals) putVarint(totalsRecord, total);
    sql::Statement write = db.prepare("INSERT OR REPLACE INTO \"" + dataTable + "\" (id, block) VALUES (?1, ?2)");
    write.bind(1, kTotalsRow).bindBlob(2, totalsRecord).run();
    write.bind(1, kStructureRow).bindBlob(2, encode(structure)).run();
    for (auto &part : parts_) part->db.reset();
}

void forgetFullText(sql::Database &db) {
    // Opening a savepoint makes FTS5 write out what it holds; rolling back
    // to it (nothing was changed since) makes it drop what it had read.
    db.exec("SAVEPOINT forget_full_text; ROLLBACK TO forget_full_text; RELEASE forget_full_text");
}

}  // namespace kavrin::rescue

#include "export/search_index.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "export/common_cabinet.h"
#include "export/common_dates.h"
#include "export/common_kinds.h"
#include "export/common_text.h"
#include "export/search_fulltext.h"
#include "export/search_schema.h"
#include "export/search_sqlite.h"
#include "platform/path.h"

namespace kavrin::rescue {

namespace {

// Page cache of the writing connection.  The rows are written once and not
// read again in the run, so a larger cache only holds more memory (64 MiB
// made a first index no faster).
constexpr const char *kCacheSize = "PRAGMA cache_size = -16384";  // KiB
constexpr const char *kNewPageSize = "PRAGMA page_size = 8192";
// Texts read ahead of the writer: enough that it never waits for a file
// while the readers wait for room; and at most so many files.
constexpr size_t kReadAheadBytes = 16 << 20;
constexpr size_t kReadAheadFiles = 4096;
constexpr int64_t kNanosecondsPerSecond = 1000000000;

// ---- Files on disk --------------------------------------------------------------------

struct FileStamp {
    int64_t size = -1;
    int64_t mtimeNs = -1;
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

// The stamp of a file: by its name in an open directory when there is one
// (the system then looks up one name instead of the whole path, which is
// most of a run that finds nothing changed), else by its path.
FileStamp stampOf(int directory, const std::string &name, const std::string &path) {
    struct stat st {};
    const int rc = directory >= 0 ? ::fstatat(directory, name.c_str(), &st, 0) : ::stat(path.c_str(), &st);
    if (rc != 0) return {};
    return {static_cast<int64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * kNanosecondsPerSecond + st.st_mtim.tv_nsec};
}

// A folder's directory, open while its files are walked (-1 when it cannot
// be opened: the files are then looked up by their paths).
class OpenDirectory {
public:
    OpenDirectory() = default;
    ~OpenDirectory() { close(); }
    OpenDirectory(const OpenDirectory &) = delete;
    OpenDirectory &operator=(const OpenDirectory &) = delete;
    void open(const std::string &path) {
        close();
        fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    int fd() const { return fd_; }

private:
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

// Results that say the file could not be opened: they depend on more than
// its bytes (permissions, a disk that was not mounted), so the file is read
// again on every run.
bool openFailed(int64_t result) { return result == ResultFileNotFound || result == ResultCannotOpen; }

// A path as its text column and, when it is not UTF-8, its bytes column.
void bindPath(sql::Statement &s, int textIndex, int bytesIndex, const std::string &path) {
    s.bind(textIndex, pathText(path));
    if (isValidUtf8(path))
        s.bindNull(bytesIndex);
    else
        s.bindBlob(bytesIndex, path);
}
// The path of a row: its bytes when they are there, else its text.
std::string rowPath(const sql::Statement &s, int textIndex, int bytesIndex) {
    return s.isNull(bytesIndex) ? s.text(textIndex) : s.text(bytesIndex);
}

std::string localTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &t);
    return text;
}

// ---- Reading documents on worker threads --------------------------------------------------

struct Work {
    std::string path;
    int64_t folderId = 0;
    int64_t fileId = 0;  // 0 for a file new to the index
    FileStamp stamp;
};

// Reads the documents of a list of files on worker threads, each with a
// library of its own, a few ahead of the consumer, and hands them out in
// list order.
class ReadAhead {
public:
    ReadAhead(const std::vector<Work> &work, std::vector<std::unique_ptr<Library>> &libraries)
        : work_(work), slots_(work.size()) {
        for (auto &library : libraries) threads_.emplace_back([this, &library] { run(*library); });
    }
    ~ReadAhead() {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        roomForMore_.notify_all();
        for (std::thread &t : threads_) t.join();
    }
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // The document of work[index]; indexes must be taken in order.
    CimDocument take(size_t index) {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [&] { return slots_[index].has_value(); });
        CimDocument doc = std::move(*slots_[index]);
        slots_[index].reset();
        buffered_ -= textBytes(doc);
        consumed_ = index + 1;
        // Readers that found no room wait until half of it is free again:
        // waking one at every document costs the consumer more than it
        // takes to hand the document over.
        const bool wake = waiting_ > 0 && buffered_ < kReadAheadBytes / 2 && next_ < consumed_ + kReadAheadFiles / 2;
        lock.unlock();
        if (wake) roomForMore_.notify_all();
        return doc;
    }

private:
    static size_t textBytes(const CimDocument &doc) {
        size_t bytes = 0;
        for (const CimMessage &m : doc.messages) bytes += m.text.size();
        return bytes;
    }

    void run(Library &library) {
        ReadOptions options;
        options.charset = Charset::Utf8;
        for (;;) {
            size_t index;
            {
                std::unique_lock lock(mutex_);
                ++waiting_;
                roomForMore_.wait(lock, [&] { return cancelled_ || next_ >= work_.size() || room(); });
                --waiting_;
                if (cancelled_ || next_ >= work_.size()) return;
                index = next_++;
            }
            CimDocument doc = library.read(work_[index].path, options);
            bool awaited = false;
            {
                std::lock_guard lock(mutex_);
                buffered_ += textBytes(doc);
                slots_[index] = std::move(doc);
                awaited = index == consumed_;
            }
            if (awaited) arrived_.notify_one();
        }
    }

    bool room() const { return buffered_ < kReadAheadBytes && next_ < consumed_ + kReadAheadFiles; }

    const std::vector<Work> &work_;
    std::vector<std::optional<CimDocument>> slots_;
    std::mutex mutex_;
    std::condition_variable roomForMore_;  // readers wait on it
    std::condition_variable arrived_;      // the consumer waits on it
    size_t next_ = 0;
    size_t buffered_ = 0;  // text bytes of the documents read and not taken
    size_t consumed_ = 0;
    size_t waiting_ = 0;  // readers waiting for room
    bool cancelled_ = false;
    std::vector<std::thread> threads_;
};

// ---- Writing rows ------------------------------------------------------------------------------

std::string_view roleName(RecipientRole role) {
    switch (role) {
    case RecipientRole::To: return "to";
    case RecipientRole::Cc: return "cc";
    case RecipientRole::Bcc: return "bcc";
    }
    return "to";
}

bool hasForumIds(uint8_t kind) { return kind == KindForumMessage || kind == KindForumThread; }

// Every statement a run repeats, prepared once.  The rows of a file that
// changed or went are retired (listed in temp.retired) and deleted at the
// end, so that they leave the full-text table in one statement (see
// Run::dropRetiredRows); new rows go to the full-text index's parts.
class Writer {
public:
    explicit Writer(sql::Database &db)
        : insertFolder_(db.prepare("INSERT INTO folders (position, name, path, path_bytes) VALUES (?1, ?2, ?3, ?4)")),
          updateFolder_(db.prepare("UPDATE folders SET position = ?2, name = ?3 WHERE id = ?1")),
          insertFile_(db.prepare(
              "INSERT INTO files (folder_id, name, path, path_bytes, size, mtime_ns, kind, result, result_text, "
              "complete, messages) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)")),
          updateFile_(db.prepare("UPDATE files SET size = ?2, mtime_ns = ?3, kind = ?4, result = ?5, result_text = ?6, "
                                 "complete = ?7, messages = ?8 WHERE id = ?1")),
          retireMessagesOfFile_(db.prepare("INSERT INTO temp.retired (id) SELECT id FROM messages WHERE file_id = ?1")),
          deleteFile_(db.prepare("DELETE FROM files WHERE id = ?1")),
          deleteFolder_(db.prepare("DELETE FROM folders WHERE id = ?1")),
          insertMessage_(db.prepare(
              "INSERT INTO messages (file_id, folder_id, position, parent_position, depth, kind, message_id, parent_id, "
              "mail_id, in_reply_to, email_type, date, received, sender, sender_id, recipient, recipient_id, names, "
              "subject, forum, section, result, text) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
              "?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23)")),
          insertRecipient_(db.prepare(
              "INSERT INTO recipients (message_row, position, role, name, address) VALUES (?1, ?2, ?3, ?4, ?5)")),
          insertAttachment_(db.prepare("INSERT INTO attachments (message_row, position, name, dos_path, size, type) "
                                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")),
          db_(db) {}

    int64_t addFolder(const CabinetFolder &f) {
        insertFolder_.bind(1, static_cast<int64_t>(f.position + 1)).bind(2, f.name);
        bindPath(insertFolder_, 3, 4, f.path);
        insertFolder_.run();
        return db_.lastInsertRowid();
    }
    void updateFolder(int64_t id, const CabinetFolder &f) {
        updateFolder_.bind(1, id).bind(2, static_cast<int64_t>(f.position + 1)).bind(3, f.name).run();
    }

    void removeFolder(int64_t id) { deleteFolder_.bind(1, id).run(); }

    void removeFile(int64_t id) {
        retireMessagesOfFile_.bind(1, id).run();
        deleteFile_.bind(1, id).run();
    }

    // The texts of doc's messages move to the full-text parts.
    void writeFile(const Work &work, CimDocument &doc, const std::string &resultText, FullTextParts &fullText) {
        const std::string kind = probeName(doc.kind);
        int64_t fileId = work.fileId;
        const auto messages = static_cast<int64_t>(doc.messages.size());
        const int64_t complete = doc.complete ? 1 : 0;
        if (fileId != 0) {
            retireMessagesOfFile_.bind(1, fileId).run();
            updateFile_.bind(1, fileId).bind(2, work.stamp.size).bind(3, work.stamp.mtimeNs).bind(4, kind);
            updateFile_.bind(5, int64_t{doc.result}).bind(6, resultText).bind(7, complete).bind(8, messages).run();
        } else {
            insertFile_.bind(1, work.folderId).bind(2, pathText(platform::namePart(work.path)));
            bindPath(insertFile_, 3, 4, work.path);
            insertFile_.bind(5, work.stamp.size).bind(6, work.stamp.mtimeNs).bind(7, kind).bind(8, int64_t{doc.result});
            insertFile_.bind(9, resultText).bind(10, complete).bind(11, messages).run();
            fileId = db_.lastInsertRowid();
        }
        for (size_t i = 0; i < doc.messages.size(); ++i)
            writeMessage(fileId, work.folderId, i, doc.messages[i], fullText);
    }

private:
    void writeMessage(int64_t fileId, int64_t folderId, size_t index, CimMessage &m, FullTextParts &fullText) {
        sql::Statement &s = insertMessage_;
        s.bind(1, fileId).bind(2, folderId).bind(3, static_cast<int64_t>(index + 1));
        const bool thread = m.kind == KindForumThread;
        if (thread && m.parent)
            s.bind(4, static_cast<int64_t>(*m.parent + 1));
        else
            s.bindNull(4);
        s.bind(5, static_cast<int64_t>(m.depth)).bind(6, kindName(m.kind));
        if (hasForumIds(m.kind))
            s.bind(7, int64_t{m.messageId}).bind(8, int64_t{m.parentId});
        else
            s.bindNull(7).bindNull(8);
        if (m.emailType) {
            s.bind(9, m.mailId).bind(10, m.inReplyTo).bind(11, int64_t{static_cast<uint8_t>(*m.emailType)});
        } else {
            s.bindNull(9).bindNull(10).bindNull(11);
        }
        s.bindOptional(12, isoDate(m.created)).bindOptional(13, isoDate(m.received));
        s.bind(14, m.senderName).bind(15, m.senderAddress);
        const Recipient *first = nullptr;
        std::string names = m.senderName;
        for (const Recipient &r : m.recipients) {
            if (first == nullptr && r.role == RecipientRole::To) first = &r;
            if (r.name.empty()) continue;
            if (!names.empty()) names += '\n';
            names += r.name;
        }
        s.bind(16, first != nullptr ? std::string_view(first->name) : std::string_view());
        s.bind(17, first != nullptr ? std::string_view(first->address) : std::string_view());
        s.bindInPlace(18, names).bindInPlace(19, m.subject).bind(20, m.forum).bind(21, m.section);
        s.bind(22, int64_t{m.result}).bindInPlace(23, m.text).run();
        const int64_t row = db_.lastInsertRowid();
        fullText.add(FullTextRow{row, std::move(m.subject), std::move(names), std::move(m.text)});
        for (size_t i = 0; i < m.recipients.size(); ++i) {
            const Recipient &r = m.recipients[i];
            insertRecipient_.bind(1, row).bind(2, static_cast<int64_t>(i + 1)).bind(3, roleName(r.role));
            insertRecipient_.bind(4, r.name).bind(5, r.address).run();
        }
        for (size_t i = 0; i < m.files.size(); ++i) {
            const FileItem &f = m.files[i];
            insertAttachment_.bind(1, row).bind(2, static_cast<int64_t>(i + 1)).bind(3, f.name).bind(4, f.dosPath);
            insertAttachment_.bind(5, int64_t{f.size}).bind(6, int64_t{f.type}).run();
        }
    }

    sql::Statement insertFolder_, updateFolder_, insertFile_, updateFile_, retireMessagesOfFile_, deleteFile_,
        deleteFolder_, insertMessage_, insertRecipient_, insertAttachment_;
    sql::Database &db_;
};

// ---- The run ---------------------------------------------------------------------------------

std::string systemText(int error) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);
}

// SQLite's words for a failure, with the system's when it has them.
std::string reasonOf(const sql::Error &e) {
    std::string reason = e.what();
    if (e.systemError() != 0) reason += " (" + systemText(e.systemError()) + ")";
    return reason;
}

class Run {
public:
    Run(const std::string &cabinetDir, const std::vector<Folder> &folders, const std::string &dbPath,
        const IndexOptions &options)
        : cabinetDir_(cabinetDir), folders_(folders), dbPath_(dbPath), options_(options) {}

    IndexSummary go() {
        sql::preferSpeedToMemoryStatistics();
        struct stat st {};
        const bool existed = ::stat(dbPath_.c_str(), &st) == 0;
        try {
            open();
            return index();
        } catch (...) {
            abandon(existed);
            throw;
        }
    }

private:
    bool stopRequested() const { return options_.stop && options_.stop(); }
    std::string shown() const { return pathText(dbPath_); }

    [[noreturn]] void cannotStart(const std::string &why) const {
        throw IndexError(IndexError::Kind::CannotStart, shown() + ": " + why);
    }

    void open() {
        try {
            db_ = std::make_unique<sql::Database>(dbPath_, sql::Database::Mode::Create);
            check_ = checkIndex(*db_);
        } catch (const sql::Error &e) {
            if (e.code() == SQLITE_NOTADB) cannotStart("not a Kavrin index (the file is no SQLite database); nothing was changed");
            cannotStart("cannot open the database: " + reasonOf(e));
        }
        switch (check_.state) {
        case IndexState::Foreign:
            cannotStart("not a Kavrin index (an SQLite database of another program); nothing was changed");
        case IndexState::Newer:
            cannotStart("an index of version " + std::to_string(check_.version) + ", written by a newer Kavrin (this one "
                        "writes version " + std::to_string(kIndexVersion) + "); nothing was changed");
        case IndexState::Empty:
        case IndexState::Current: break;
        }
        if (db_->readOnly()) {
            const int error = ::access(dbPath_.c_str(), W_OK) == 0 ? EROFS : errno;
            cannotStart("cannot write the database: " + systemText(error) + "; nothing was changed");
        }
        try {
            // A new database: pages of 8 KiB hold most message texts whole
            // (4 KiB ones spill them to overflow pages), which made a first
            // index 8 % faster and searches no slower.
            if (check_.state == IndexState::Empty) db_->exec(kNewPageSize);
            db_->exec("PRAGMA journal_mode = DELETE");
            db_->exec(kCacheSize);
            db_->exec("BEGIN IMMEDIATE");
        } catch (const sql::Error &e) {
            if (e.code() == SQLITE_BUSY) cannotStart("another program is writing the database; try again once it is done");
            cannotStart("cannot write the database: " + reasonOf(e));
        }
        inTransaction_ = true;
        if (check_.state == IndexState::Current) checkCabinet();
    }

    void checkCabinet() {
        sql::Statement s = db_->prepare("SELECT value FROM meta WHERE key = 'cabinet'");
        if (!s.step()) return;
        const std::string indexed = s.text(0);
        if (indexed == pathText(cabinetDir_)) return;
        cannotStart("the index of another cabinet (" + indexed +
                    "); give a new file for this cabinet, or remove this one first; nothing was changed");
    }

    IndexSummary index() {
        IndexSummary summary;
        try {
            if (check_.state == IndexState::Empty) createSchema(*db_);
            dropFtsTriggers(*db_);
            db_->exec("CREATE TEMP TABLE retired (id INTEGER PRIMARY KEY)");
            writer_ = std::make_unique<Writer>(*db_);
            setMeta("cabinet", pathText(cabinetDir_));
            loadFolders();
            loadFiles();
            // The total is for the progress line alone: a second listing of
            // every folder, which is a good part of a run that finds nothing
            // changed.
            if (options_.progress) total_ = countCabinetFiles(folders_);
            std::vector<Work> work = walk(summary);
            readAndWrite(work, summary);
            for (const auto &[path, known] : known_) {
                if (known.seen) continue;
                writer_->removeFile(known.id);
                ++summary.removed;
            }
            // A folder that left the folder list has no files left.
            for (const auto &[path, id] : knownFolders_) writer_->removeFolder(id);
            if (stopRequested()) stopped();
            if (fullText_) fullText_->finish();
            dropRetiredRows();
            if (fullText_) {
                joinFullText();
                fullText_.reset();
            }
            createFtsTriggers(*db_);
            setMeta("program", options_.program);
            setMeta("indexed", localTimeNow());
            summary.messages = db_->integer("SELECT count(*) FROM messages");
            if (stopRequested()) stopped();
            db_->exec("COMMIT");
            inTransaction_ = false;
        } catch (const sql::Error &e) {
            throw IndexError(IndexError::Kind::WriteFailed,
                             "cannot write " + shown() + ": " + reasonOf(e) + "; the previous index is unchanged",
                             e.systemError());
        }
        return summary;
    }

    // Retired rows leave the full-text table and the messages table.
    // The parts' index joined to messages_fts; where FTS5 keeps its records
    // in a form the join does not know, FTS5 builds the whole table again
    // from the messages instead (slower, and the same answers).
    void joinFullText() {
        forgetFullText(*db_);
        db_->exec("SAVEPOINT join_full_text");
        try {
            fullText_->joinTo(*db_, "messages_fts");
        } catch (const UnknownFullTextRecord &) {
            db_->exec("ROLLBACK TO join_full_text");
            forgetFullText(*db_);
            db_->exec("INSERT INTO messages_fts(messages_fts) VALUES ('rebuild')");
        }
        db_->exec("RELEASE join_full_text");
    }

    void dropRetiredRows() {
        // In id order, the retired list first: a first index has none and
        // reads nothing.
        db_->exec(
            "INSERT INTO messages_fts (messages_fts, rowid, subject, names, text) "
            "SELECT 'delete', m.id, m.subject, m.names, m.text FROM temp.retired AS r CROSS JOIN messages AS m "
            "ON m.id = r.id ORDER BY r.id");
        db_->exec("DELETE FROM messages WHERE id IN (SELECT id FROM temp.retired)");
        db_->exec("DROP TABLE temp.retired");
    }

    [[noreturn]] void stopped() const {
        throw IndexError(IndexError::Kind::Stopped, shown() + ": stopped; the previous index is unchanged");
    }

    void setMeta(const std::string &key, const std::string &value) {
        db_->prepare("INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)").bind(1, key).bind(2, value).run();
    }

    void loadFolders() {
        sql::Statement s = db_->prepare("SELECT id, path, path_bytes FROM folders");
        while (s.step()) knownFolders_.emplace(rowPath(s, 1, 2), s.integer(0));
    }

    // Folders are known by their directory.
    int64_t folderRow(const CabinetFolder &f) {
        const auto found = knownFolders_.find(f.path);
        if (found == knownFolders_.end()) return writer_->addFolder(f);
        const int64_t id = found->second;
        writer_->updateFolder(id, f);
        knownFolders_.erase(found);
        return id;
    }

    void loadFiles() {
        sql::Statement s = db_->prepare("SELECT id, path, path_bytes, size, mtime_ns, result, folder_id FROM files");
        while (s.step())
            known_.emplace(rowPath(s, 1, 2),
                           Known{s.integer(0), FileStamp{s.integer(3), s.integer(4)}, s.integer(5), s.integer(6)});
    }

    std::vector<Work> walk(IndexSummary &summary) {
        std::vector<Work> work;
        int64_t folderId = 0;
        OpenDirectory directory;
        walkCabinet(
            folders_,
            [&](const CabinetFolder &f) {
                folderId = folderRow(f);
                directory.open(f.path);
                if (f.error != 0) {
                    if (options_.onFolderError) options_.onFolderError(f);
                    // Unreadable is not gone: its rows stay as they were.
                    if (f.error != ENOENT) {
                        ++summary.unreadableFolders;
                        for (auto &[path, known] : known_)
                            if (known.folderId == folderId) known.seen = true;
                    }
                }
                return !stopRequested();
            },
            [&](const CabinetFile &file) {
                ++summary.files;
                const FileStamp stamp = stampOf(directory.fd(), file.name, file.path);
                const auto found = known_.find(file.path);
                int64_t fileId = 0;
                if (found != known_.end()) {
                    found->second.seen = true;
                    fileId = found->second.id;
                    if (found->second.stamp == stamp && !openFailed(found->second.result)) {
                        ++summary.unchanged;
                        progress(++done_);
                        return true;
                    }
                }
                work.push_back(Work{file.path, folderId, fileId, stamp});
                return !stopRequested();
            });
        if (stopRequested()) stopped();
        return work;
    }

    void readAndWrite(const std::vector<Work> &work, IndexSummary &summary) {
        if (work.empty()) return;
        std::vector<std::unique_ptr<Library>> libraries;
        const size_t threads = std::max<size_t>(1, std::min<size_t>(options_.threads, work.size()));
        for (size_t i = 0; i < threads; ++i) {
            auto library = std::make_unique<Library>();
            if (library->init() != KAVRIN_OK) throw IndexError(IndexError::Kind::CannotStart, "not enough memory for the conversion library");
            libraries.push_back(std::move(library));
        }
        uint64_t bytes = 0;
        for (const Work &w : work) bytes += static_cast<uint64_t>(std::max<int64_t>(w.stamp.size, 0));
        fullText_ = std::make_unique<FullTextParts>(FullTextParts::partsFor(bytes));
        ReadAhead reader(work, libraries);
        for (size_t i = 0; i < work.size(); ++i) {
            if (stopRequested()) stopped();
            CimDocument doc = reader.take(i);
            const std::string text = options_.resultText ? options_.resultText(doc.result, work[i].path) : std::string();
            writer_->writeFile(work[i], doc, text, *fullText_);
            ++summary.read;
            if (doc.result != ResultConverted) ++summary.failed;
            if (options_.onFile) options_.onFile(IndexedFile{work[i].path, doc.result, doc.messages.size()});
            progress(++done_);
        }
    }

    void progress(size_t done) const {
        if (options_.progress) options_.progress(done, std::max(total_, done));
    }

    // After a failure: the transaction goes, and a database this run created
    // goes with it.
    void abandon(bool existed) {
        if (db_ && inTransaction_) {
            try {
                db_->exec("ROLLBACK");
            } catch (const sql::Error &) {
                // SQLite rolls back what is left when the file is next opened.
            }
        }
        fullText_.reset();
        writer_.reset();
        db_.reset();
        if (!existed) {
            ::unlink(dbPath_.c_str());
            ::unlink((dbPath_ + "-journal").c_str());
        }
    }

    struct Known {
        int64_t id = 0;
        FileStamp stamp;
        int64_t result = 0;
        int64_t folderId = 0;
        bool seen = false;
    };

    const std::string &cabinetDir_;
    const std::vector<Folder> &folders_;
    const std::string &dbPath_;
    const IndexOptions &options_;
    std::unique_ptr<sql::Database> db_;
    std::unique_ptr<Writer> writer_;
    std::unique_ptr<FullTextParts> fullText_;  // this run's new rows, while they are read
    IndexCheck check_;
    bool inTransaction_ = false;
    std::map<std::string, int64_t> knownFolders_;
    std::map<std::string, Known> known_;
    size_t total_ = 0;
    size_t done_ = 0;
};

}  // namespace

IndexSummary buildIndex(const std::string &cabinetDir, const std::vector<Folder> &folders, const std::string &dbPath,
                        const IndexOptions &options) {
    return Run(cabinetDir, folders, dbPath, options).go();
}

}  // namespace kavrin::rescue

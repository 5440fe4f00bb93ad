// kavrin index and kavrin search: a cabinet in one SQLite database, read back
// with the sqlite3 shell; queries that must find exactly the expected
// messages; re-indexing after changes; damaged files; a run killed midway.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_harness_test.h"
#include "kavrin/library.h"
#include "platform/cp1252.h"

namespace kavrin::clitest {
namespace {

namespace w = writer;
using Json = nlohmann::json;

// ---- The sqlite3 shell --------------------------------------------------------------------

struct Shell {
    // Stays -1 when the shell was ended by a signal. 125 means the child could not redirect its
    // streams, 127 that sqlite3 could not be started, for instance because it is not on the PATH;
    // other values are the shell's own.
    int status = -1;
    std::string out, err;
};

// Runs the sqlite3 shell on db with one SQL text; list mode, '|' between
// columns.
Shell sqlite(const fs::path &db, const std::string &sql) {
    // The answer goes through files and not pipes: the parent can wait for the child first and
    // read afterwards, and no full pipe can stall a query with a long answer, such as a dump.
    Scratch capture;
    const std::string outPath = capture / "out", errPath = capture / "err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        // The SQL is an argument, so standard input is /dev/null and the shell can never sit
        // waiting for more. The child leaves by _exit, which neither flushes the stdio buffers
        // copied from the test process nor runs its exit handlers.
        if (out < 0 || err < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(125);
        ::execlp("sqlite3", "sqlite3", "-batch", "-bail", db.c_str(), sql.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Shell shell;
    // A shell that was killed has no exit code; -1 keeps it from passing for a success.
    shell.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    shell.out = readBytes(outPath);
    shell.err = readBytes(errPath);
    return shell;
}

// The shell's answer to a query that must succeed.
std::string query(const fs::path &db, const std::string &sql) {
    const Shell shell = sqlite(db, sql);
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void. After
    // a failure the caller still gets whatever the shell printed, so its own comparison will
    // usually fail as well.
    EXPECT_EQ(shell.status, 0) << sql << ": " << shell.err;
    return shell.out;
}

// Every sibling of the database: nothing may be left beside it.
std::set<std::string> besideDatabase(const fs::path &db) {
    // Matches by prefix, so for signals.sqlite it would also pick up signals.sqlite-journal, -wal
    // or -shm. The database itself is in the set: a tidy directory gives exactly one name, and a
    // database that was never made gives the empty set.
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(db.parent_path()))
        if (e.path().filename().string().rfind(db.filename().string(), 0) == 0) names.insert(e.path().filename());
    return names;
}

// What the database holds, table by table, for comparing two states.
std::string contents(const fs::path &db) {
    // The row ids are part of the text, so a row deleted and inserted again under a new id counts
    // as a change, even when its data is the same. The last query samples the full-text index,
    // which could otherwise drift from the messages table unseen.
    return query(db, "SELECT id, folder_id, path, size, mtime_ns, kind, result, messages FROM files ORDER BY id;"
                     "SELECT id, file_id, position, date, sender, subject, text FROM messages ORDER BY id;"
                     "SELECT rowid FROM messages_fts WHERE messages_fts MATCH 'the' ORDER BY rowid;");
}

// Every hit of a search as "FILE#POSITION", in the order given.
std::vector<std::string> hitKeys(const Outcome &run) {
    // Needs a search run with --json; the parser throws on anything else, so check the status
    // first where a run may fail. Positions count from 1: the second message of a thread becomes
    // "00000005.THD#2".
    std::vector<std::string> keys;
    const Json hits = Json::parse(run.out);
    for (const Json &h : hits)
        keys.push_back(fs::path(h["file"].get<std::string>()).filename().string() + "#" +
                       std::to_string(h["position"].get<int>()));
    return keys;
}

// For tests where the order does not matter. A set also swallows repeats, so use hitKeys where
// rank or the number of hits is being tested.
std::set<std::string> hitSet(const Outcome &run) {
    const std::vector<std::string> keys = hitKeys(run);
    return {keys.begin(), keys.end()};
}

// The words the database stores for each message kind. They are looked up with at(), which throws
// for a kind not listed here, so an unexpected kind in the sample ends the test instead of
// comparing as an empty word.
const std::map<uint8_t, std::string> kKinds = {{KindEMail, "email"},
                                               {KindForumMessage, "forum-message"},
                                               {KindForumThread, "forum-thread"},
                                               {KindDisplayArticle, "display-article"},
                                               {KindNewsStory, "news-story"}};

// ---- A cabinet made for searching ------------------------------------------------------------

w::ForumMessageFile message(const std::string &subject, const std::string &text, const std::string &author,
                            w::CimDate date, const std::string &forum = "Model Railroading") {
    // Every forum message made here carries the same sender id, so queries can tell these authors
    // apart by name only.
    w::ForumMessageFile f = forumMessage(subject, date, author, "70000,1");
    f.forumMessage.forumName = w::PString(forum);
    f.text = text;
    return f;
}

// SIGNALS.FLD "Signal Box": 1.MSG .. 3.MSG forum messages, 4.PLX an e-mail
// from Jos\xE9 Mu\xF1oz, 5.THD a thread of three; BASKET.IN: 6.PLX.
w::CabinetPaths writeSignalCabinet(const fs::path &root) {
    // The words are placed so that each kind of query has its own answer: "signal" stands in the
    // texts of 1, 3 and 4, "signals" only in the subject of 1, and 2 has nothing but "signalling".
    // Changing a text here means checking the table of query cases, the snippets and the ranking
    // again.
    w::Cabinet cabinet;
    w::Folder box{{"SIGNALS", "FLD", "Signal Box", {}}, {}, true};
    box.files.push_back({"00000001.MSG", w::encode(message("Semaphore signals", "The home signal stood at danger.\r\n",
                                                           "Bill Armitage", w::cimDate(1995, 3, 5, 14, 3, 9)))});
    box.files.push_back({"00000002.MSG", w::encode(message("Colour lights",
                                                           "Four-aspect colour light signalling on the main line.\r\n",
                                                           "Tom Whitaker", w::cimDate(1996, 7, 1, 9),
                                                           "Railway Signalling"))});
    box.files.push_back({"00000003.MSG", w::encode(message("Points", "Motor the points; the signal box is closed.\r\n",
                                                           "Bill Armitage", w::cimDate(1997, 2, 10, 20)))});
    // The bytes above 0x7F are Windows-1252, as in the cabinet's own files; the tests expect them
    // back as UTF-8, so \xE9 has to come out as \xC3\xA9.
    w::EMailFile mail = email("Caf\xE9 meeting", w::cimDate(1998, 11, 3, 8), "Jos\xE9 Mu\xF1oz", "73301,2611",
                              "Harold Pemberton", "76543,2101");
    mail.texts = {"See you at the caf\xE9 near the signal works.\r\n"};
    box.files.push_back({"00000004.PLX", w::encode(mail)});
    w::ForumThreadFile t = thread("Power districts", w::cimDate(1999, 4, 2, 18));
    const char *texts[] = {"How many power districts for a club layout?\r\n",
                           "Four districts, and an auto reverser for the loop.\r\n",
                           "The reverser works; thanks.\r\n"};
    // The second and third texts share "reverser" but only the third has "thanks". That difference
    // shows whether a thread is indexed message by message or as one piece.
    for (size_t i = 0; i < t.messages.size() && i < 3; ++i) t.messages[i].text = texts[i];
    box.files.push_back({"00000005.THD", w::encode(t)});
    cabinet.folders = {box};
    // The latest date in the cabinet, and in another folder than the rest: a listing by date must
    // put this message first.
    cabinet.inBasket.push_back({"00000006.PLX", w::encode(email("Rota", w::cimDate(2001, 9, 20, 18), "Margaret Ellison",
                                                                "71234,567", "Harold Pemberton", "76543,2101"))});
    return w::writeCabinet(root, cabinet);
}

// Gives each test its own cabinet and an index already made by the real command. That index starts
// with 6 files and 8 messages: four single messages in the folder, three in the thread and one in
// the basket. Tests that add or remove files count from there.
class SearchIndex : public ::testing::Test {
protected:
    void SetUp() override {
        cabinet = writeSignalCabinet(dir.path() / "cim");
        db = dir.path() / "signals.sqlite";
        const Outcome run = kavrin({"index", cabinet.cabinetDirectory.string(), db.string()});
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs on a half-made
        // index. The cabinet has no damaged file, hence not one line of complaint is accepted
        // either.
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.err, "");
    }
    // Puts the command and the database in front, so args begins with the query. A search by
    // filters alone still has to pass an empty string in that place.
    Outcome search(std::vector<std::string> args) {
        args.insert(args.begin(), {"search", db.string()});
        return kavrin(args);
    }
    Scratch dir;
    w::CabinetPaths cabinet;
    fs::path db;
};

// ---- The database ------------------------------------------------------------------------

TEST(SearchIndexSample, HoldsEveryMessageOfTheSampleCabinetAsTheLibraryReadsIt) {
    Scratch dir;
    const fs::path db = dir.path() / "sample.sqlite";
    const Outcome run = kavrin({"index", std::string(KAVRIN_SAMPLE_CABINET) + "/CABINET", db.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(besideDatabase(db), std::set<std::string>{"sample.sqlite"});  // no -journal, -wal or -shm
    // user_version is the version of the index layout; the test of refused files sets it to 2 and
    // expects to be turned away. Journal mode "delete" means that a finished run needs no file
    // beside the database.
    EXPECT_EQ(query(db, "PRAGMA integrity_check; PRAGMA user_version; PRAGMA application_id; PRAGMA journal_mode;"),
              "ok\n1\n1266043256\ndelete\n");
    // An INSERT into the column named like the table is a command to FTS5 and adds no row. It
    // fails with an error when the full-text index is inconsistent, so the shell's status is the
    // result.
    EXPECT_EQ(sqlite(db, "INSERT INTO messages_fts(messages_fts) VALUES ('integrity-check')").status, 0);

    // Every file of every folder, and every message of every file as read()
    // gives it: kind, place, date, people, subject and the text in UTF-8.
    Library library;
    ASSERT_EQ(library.init(), KAVRIN_OK);
    ReadOptions utf8;
    // Makes the library return its strings in UTF-8, the form the database holds, so they can be
    // compared as they are. The folder names come from Library::folders, which does not take these
    // options, and are converted separately below.
    utf8.charset = Charset::Utf8;
    size_t files = 0, messages = 0;
    for (const Folder &folder : Library::folders(std::string(KAVRIN_SAMPLE_CABINET) + "/CABINET").folders) {
        // The iterator gives the files in no particular order. That does no harm, since each file
        // is compared through a query for its own path; only the messages within a file are put in
        // order.
        for (const auto &entry : fs::directory_iterator(folder.path)) {
            ++files;
            const CimDocument doc = library.read(entry.path().string(), utf8);
            // coalesce turns a missing date into empty text, which is also what the date buffer
            // below holds when the message has no valid creation time.
            const std::string sql = "SELECT m.position, m.kind, coalesce(m.date, ''), m.sender, m.sender_id, m.subject, "
                                    "m.forum, m.result, m.text, fo.name FROM messages AS m JOIN files AS fi ON fi.id = "
                                    "m.file_id JOIN folders AS fo ON fo.id = m.folder_id WHERE fi.path = '" +
                                    entry.path().string() + "' ORDER BY m.position";
            std::string expected;
            for (size_t i = 0; i < doc.messages.size(); ++i) {
                const CimMessage &m = doc.messages[i];
                char date[32] = "";
                if (m.created.valid)
                    std::snprintf(date, sizeof date, "%04d-%02u-%02uT%02u:%02u:%02u", m.created.fullYear(),
                                  unsigned{m.created.month}, unsigned{m.created.day}, unsigned{m.created.hour},
                                  unsigned{m.created.minute}, unsigned{m.created.second});
                // Builds the row as the shell prints it in list mode, columns split by '|' and a
                // newline at the end. Positions in the database start at 1, hence i + 1. A file
                // without messages leaves the expected text empty, so the database must have no
                // rows for it.
                expected += std::to_string(i + 1) + "|" + kKinds.at(m.kind) +
                            "|" + date + "|" + m.senderName + "|" + m.senderAddress + "|" + m.subject + "|" + m.forum +
                            "|" + std::to_string(m.result) + "|" + m.text + "|" + platform::cp1252ToUtf8(folder.name) +
                            "\n";
                ++messages;
            }
            EXPECT_EQ(query(db, sql), expected) << entry.path();
        }
    }
    EXPECT_EQ(query(db, "SELECT count(*) FROM files; SELECT count(*) FROM messages; SELECT count(*) FROM folders"),
              std::to_string(files) + "\n" + std::to_string(messages) + "\n7\n");
    EXPECT_GT(messages, files);  // threads give a row per message
}

// Status 1 says that the run went through but something in it went wrong. The other tests show the
// rest of the scale: 2 for a query that cannot be understood, 3 for a database or a hit that
// cannot be used.
TEST(SearchIndexMixed, RecordsDamagedFilesWithTheirResultAndIndexesTheRest) {
    Scratch dir;
    const w::CabinetPaths cabinet = writeMixedCabinet(dir.path() / "cim");
    const fs::path db = dir.path() / "mixed.sqlite";
    const Outcome run = kavrin({"index", cabinet.cabinetDirectory.string(), db.string()});
    EXPECT_EQ(run.status, 1);
    const std::string railway = (dir.path() / "cim/CABINET/RAILWAY.FLD").string();
    // The whole error text is compared, so the order of the complaints and the absence of further
    // ones are tested too.
    EXPECT_EQ(run.err, "kavrin: " + railway + "/00001003.MSG: Error reading message header...\n" + "kavrin: " +
                           railway + "/NOTES.TXT: Error: Invalid file format...\n");
    EXPECT_EQ(query(db, "SELECT name, kind, result, result_text, messages FROM files WHERE result <> 0 ORDER BY name"),
              "00001003.MSG|forum-message|104|Error reading message header...|0\n"
              "NOTES.TXT|not-cim|102|Error: Invalid file format...|0\n");
    // Seven readable files give nine messages, because a file can hold more than one. The two
    // damaged files have rows in files, with their result, but add nothing to messages.
    EXPECT_EQ(query(db, "SELECT count(*) FROM files WHERE result = 0; SELECT count(*) FROM messages"), "7\n9\n");
    // Windows-1252 names and texts arrive as UTF-8.
    EXPECT_EQ(query(db, "SELECT name FROM folders ORDER BY position"),
              "In Basket\nOut Basket\nCaf\xC3\xA9 Notes\nRailway Club\n");
    EXPECT_EQ(query(db, "SELECT recipient FROM catalog WHERE folder = 'Out Basket'"), "Ingrid S\xC3\xB8rensen\n");
    EXPECT_EQ(query(db, "SELECT role, name, address FROM recipients ORDER BY message_row LIMIT 1"),
              "to|Harold Pemberton|76543,2101\n");
}

// ---- Queries -----------------------------------------------------------------------------

struct QueryCase {
    // One search: args starts with the query and goes on with the filters, and hits is the
    // complete answer, so a message too many fails as much as one too few. An empty set still
    // demands status 0 and a valid, empty JSON array.
    const char *name;
    std::vector<std::string> args;
    std::set<std::string> hits;
};

// Some cases are chosen for what they exclude. "reverser NOT thanks" must give message 2 of the
// thread; were the thread one row, the "thanks" in message 3 would have thrown it out. In the NEAR
// case only "light" stands between the two words, within the limit of 2. The first date of the
// range is the very day of 00000002.MSG, so the lower bound counts as inside.
TEST_F(SearchIndex, QueriesFindExactlyTheExpectedMessages) {
    const QueryCase cases[] = {
        {"word", {"signal"}, {"00000001.MSG#1", "00000003.MSG#1", "00000004.PLX#1"}},
        {"phrase", {"\"home signal\""}, {"00000001.MSG#1"}},
        {"phrase in order only", {"\"signal home\""}, {}},
        {"prefix", {"signal*"}, {"00000001.MSG#1", "00000002.MSG#1", "00000003.MSG#1", "00000004.PLX#1"}},
        {"not", {"signal NOT points"}, {"00000001.MSG#1", "00000004.PLX#1"}},
        {"column", {"subject:signals"}, {"00000001.MSG#1"}},
        {"names column", {"names:whitaker"}, {"00000002.MSG#1"}},
        {"accents folded in the text", {"cafe"}, {"00000004.PLX#1"}},
        {"accents folded in the query", {"Mu\xC3\xB1oz"}, {"00000004.PLX#1"}},
        {"accents folded in names", {"names:jose"}, {"00000004.PLX#1"}},
        {"case folded", {"REVERSER"}, {"00000005.THD#2", "00000005.THD#3"}},
        {"thread messages each their own row", {"reverser NOT thanks"}, {"00000005.THD#2"}},
        {"or", {"danger OR closed"}, {"00000001.MSG#1", "00000003.MSG#1"}},
        {"near", {"NEAR(colour signalling, 2)"}, {"00000002.MSG#1"}},
        {"sender name", {"signal*", "--from", "bill armitage"}, {"00000001.MSG#1", "00000003.MSG#1"}},
        {"sender id", {"signal*", "--from", "73301,2611"}, {"00000004.PLX#1"}},
        {"forum", {"signal*", "--forum", "railway signalling"}, {"00000002.MSG#1"}},
        {"dates", {"signal*", "--between", "1996-07-01", "02/10/1997"}, {"00000002.MSG#1", "00000003.MSG#1"}},
        {"no query: filters only", {"", "--from", "Bill Armitage"}, {"00000001.MSG#1", "00000003.MSG#1"}},
    };
    for (const QueryCase &c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        const Outcome run = search(args);
        // Stops at the first search that fails, because its output would not be JSON and hitSet
        // would throw without naming the case.
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(hitSet(run), c.hits) << c.name;
    }
}

TEST_F(SearchIndex, RanksSubjectsFirstAndLimits) {
    // "signals" in a subject outranks "signal" in a text.
    EXPECT_EQ(hitKeys(search({"signal*", "--json"})).front(), "00000001.MSG#1");
    // The prefix matches four messages, so a result of two can only come from the limit.
    EXPECT_EQ(hitKeys(search({"signal*", "--json", "--limit", "2"})).size(), 2u);
    // Without a query: newest first.
    EXPECT_EQ(hitKeys(search({"", "--json", "--limit", "2"})),
              (std::vector<std::string>{"00000006.PLX#1", "00000005.THD#1"}));
}

// The marks are code point offsets into the snippet: slicing the snippet's
// code points with them gives the matched words, also after non-ASCII text.
TEST_F(SearchIndex, SnippetMarksAreCodePointOffsets) {
    // "works" also occurs in the thread's last message, next to "reverser"; excluding that word
    // leaves only the e-mail, whose text has an accented letter before the match.
    const Json hits = Json::parse(search({"works NOT reverser", "--json"}).out);
    ASSERT_EQ(hits.size(), 1u);
    const std::string snippet = hits[0]["snippet"];
    EXPECT_EQ(snippet, "See you at the caf\xC3\xA9 near the signal works.");
    std::u32string points;
    // Decodes UTF-8 by hand, so that the offsets are checked without help from the code under
    // test. For the bytes C3 A9, n is 2, the first byte keeps its low five bits (3), and (3 << 6)
    // | 0x29 gives E9, the letter é. The JSON parser rejects broken UTF-8, so i + k stays inside
    // the string.
    for (size_t i = 0; i < snippet.size();) {
        const auto c = static_cast<unsigned char>(snippet[i]);
        const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(snippet[i + k]) & 0x3F);
        points.push_back(cp);
        i += n;
    }
    ASSERT_EQ(hits[0]["marks"].size(), 1u);
    // The end is exclusive. Here "works" spans code points 36 to 41 but bytes 37 to 42, because é
    // takes two bytes; byte offsets would cut out "orks." instead.
    const size_t begin = hits[0]["marks"][0][0], end = hits[0]["marks"][0][1];
    EXPECT_EQ(points.substr(begin, end - begin), U"works");
    EXPECT_EQ(hits[0]["folder"], "Signal Box");
    EXPECT_EQ(hits[0]["sender"], "Jos\xC3\xA9 Mu\xC3\xB1oz");
    EXPECT_EQ(hits[0]["date"], "1998-11-03T08:00:00");
}

TEST_F(SearchIndex, PrintsEachHitWithItsPlaceAndSnippet) {
    const Outcome run = search({"reverser NOT thanks"});
    EXPECT_EQ(run.status, 0);
    // "(2 of 3)" appears because the file holds several messages; a file with one message is
    // printed without it, as the terminal test shows. This output goes to no terminal and so has
    // no escape codes around the match.
    EXPECT_EQ(run.out,
              "1  Power districts\n"
              "   Signal Box  00000005.THD (2 of 3)  1999-04-02T18:00:00  Author 2\n"
              "   Four districts, and an auto reverser for the loop.\n");
}

// What the tool writes to a terminal: run on a pseudo-terminal.
std::string onTerminal(std::vector<std::string> args) {
    args.insert(args.begin(), KAVRIN_CLI_BINARY);
    std::vector<char *> argv;
    // argv points into the strings of args, which must therefore not be changed or moved from here
    // until the child has called execv.
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int master = -1;
    // forkpty gives the child a terminal as standard input, output and error, so the tool sees
    // what it would see in a real session; a pipe or file would not do. TERM is set and NO_COLOR
    // removed in the child alone, so the caller's environment cannot decide whether bold is used.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::setenv("TZ", "UTC", 1);
        ::setenv("TERM", "xterm", 1);
        ::unsetenv("NO_COLOR");
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string out;
    char buffer[4096];
    // Reads before waiting, since a child with much output would block on a full terminal buffer
    // and never end. On Linux a read from the master fails with EIO once the child has gone, so a
    // negative result is the normal end here, as good as 0.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

TEST_F(SearchIndex, MarksTheMatchedWordsInBoldOnATerminal) {
    // The line ends are \r\n because the terminal turns each newline into that pair. \033[1m
    // switches bold on and \033[0m switches it off again, so the full stop after the word must be
    // plain.
    EXPECT_EQ(onTerminal({"search", db.string(), "danger"}),
              "1  Semaphore signals\r\n"
              "   Signal Box  00000001.MSG  1995-03-05T14:03:09  Bill Armitage\r\n"
              "   The home signal stood at \033[1mdanger\033[0m.\r\n");
}

// Names that are not UTF-8 (copied from a DOS disk) are kept byte for byte:
// shown as Windows-1252, found again on the next run, opened as they are.
TEST_F(SearchIndex, KeepsFileNamesThatAreNotUtf8) {
    // The single byte C9 followed by a dot is not valid UTF-8. As Windows-1252 it is É, which the
    // name column must hold as C3 89.
    const fs::path odd = cabinet.folders[0] / "CAF\xC9.MSG";
    w::write(odd, message("Tea room", "Scones at the station tea room.\r\n", "Tom", w::cimDate(1999, 1, 1)));
    ASSERT_EQ(kavrin({"index", cabinet.cabinetDirectory.string(), db.string()}).status, 0);
    // path_bytes is filled only for names like this one; the other files have NULL there, so the
    // query gives a single row.
    EXPECT_EQ(query(db, "SELECT name, hex(path_bytes) FROM files WHERE path_bytes IS NOT NULL"),
              "CAF\xC3\x89.MSG|" + [&] {
                  std::string hex;
                  // The unsigned type matters: a signed char of C9 would be widened to a negative
                  // int and printed as FFFFFFC9, of which the buffer would keep "FF". Capital
                  // letters, because SQLite's hex() writes them.
                  for (unsigned char c : odd.string()) {
                      char two[3];
                      std::snprintf(two, sizeof two, "%02X", c);
                      hex += two;
                  }
                  return hex;
              }() + "\n");
    const std::string settled = contents(db);
    ASSERT_EQ(kavrin({"index", cabinet.cabinetDirectory.string(), db.string()}).status, 0);
    EXPECT_EQ(contents(db), settled);  // the same file, not read again

    const Json hits = Json::parse(search({"scones", "--json"}).out);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]["file"], (cabinet.folders[0] / "CAF%C9.MSG").string());  // %XX: the real bytes
    const Outcome open = search({"scones", "--open", "1"});
    ASSERT_EQ(open.status, 0) << open.err;
    LibraryRun text;
    text.flags = 0x0B03;
    // The library gets the real bytes of the name, neither the UTF-8 form from the name column nor
    // the %C9 form from the JSON. Equal output shows that the search opened this same file.
    text.fileSpecs = {odd.string()};
    text.encoding = Encoding::Utf8;
    EXPECT_EQ(open.out, libraryOutput(text, dir.path() / "expected.txt"));
}

TEST_F(SearchIndex, OpensAHitAsTheTextOutput) {
    // The hit number counts from 1 in the order of the result list. The output must be the whole
    // message as the library writes it, not the snippet.
    const Outcome run = search({"danger", "--open", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    LibraryRun text;
    text.flags = 0x0B03;  // the text output's defaults
    text.fileSpecs = {(cabinet.folders[0] / "00000001.MSG").string()};
    text.encoding = Encoding::Utf8;
    EXPECT_EQ(run.out, libraryOutput(text, dir.path() / "expected.txt"));
    const Outcome none = search({"danger", "--open", "2"});
    EXPECT_EQ(none.status, 3);
    EXPECT_EQ(none.err, "kavrin: there is no hit 2: the search found 1\n");
}

TEST_F(SearchIndex, ABadQueryIsToldInPlainWords) {
    const struct {
        const char *query;
        const char *says;
    } cases[] = {
        {"signal AND", "the query ends where more was expected"},
        {"\"home signal", "the query has a double quote that is not closed"},
        {"colour:light", "the query names a column \"colour\" the index does not have"},
        {"*gnal", "a word of the query cannot begin with '*'"},
        {"NOT points", "the query has \"NOT\" with nothing before it"},
    };
    // The query is passed as one argument, quotes and all. Only the telling part of the message is
    // looked for, so the words around it may change without breaking the test.
    for (const auto &c : cases) {
        const Outcome run = search({c.query});
        EXPECT_EQ(run.status, 2) << c.query;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.query << ": " << run.err;
    }
}

// ---- Re-indexing -------------------------------------------------------------------------

TEST_F(SearchIndex, ReindexingReadsOnlyChangedFilesAndDropsThoseThatAreGone) {
    // The id is remembered to show later that this message's row was left in place and not deleted
    // and written anew.
    const std::string before = query(db, "SELECT id FROM messages WHERE subject = 'Points'");
    const fs::path folder = cabinet.folders[0];
    // Touched: new text, new size.  Added: a new message.  Deleted: the e-mail.
    w::write(folder / "00000001.MSG", message("Semaphore signals", "The distant signal showed caution today.\r\n",
                                              "Bill Armitage", w::cimDate(1995, 3, 5, 14, 3, 9)));
    w::write(folder / "00000007.MSG",
             message("Ground frame", "A ground frame works the siding.\r\n", "Ingrid", w::cimDate(2000, 1, 2)));
    fs::remove(folder / "00000004.PLX");
    // Same size and time, other bytes: not read again (the rule is size and time).
    const fs::path points = folder / "00000003.MSG";
    // "closed" becomes "CLOSED", which has the same length, so the size stays the same. The write
    // does move the modification time, so the old one is saved here and put back with utimensat,
    // to the nanosecond, as the index keeps it in mtime_ns.
    struct stat st {};
    ASSERT_EQ(::stat(points.c_str(), &st), 0);
    w::write(points, message("Points", "Motor the points; the signal box is CLOSED.\r\n", "Bill Armitage",
                             w::cimDate(1997, 2, 10, 20)));
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, points.c_str(), times, 0), 0);

    const Outcome run = kavrin({"index", cabinet.cabinetDirectory.string(), db.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(besideDatabase(db), std::set<std::string>{"signals.sqlite"});
    EXPECT_EQ(query(db, "SELECT id FROM messages WHERE subject = 'Points'"), before);  // the same row
    EXPECT_EQ(query(db, "SELECT name FROM files ORDER BY name"),
              "00000001.MSG\n00000002.MSG\n00000003.MSG\n00000005.THD\n00000006.PLX\n00000007.MSG\n");
    EXPECT_EQ(sqlite(db, "INSERT INTO messages_fts(messages_fts) VALUES ('integrity-check')").status, 0);
    EXPECT_EQ(hitSet(search({"caution", "--json"})), std::set<std::string>{"00000001.MSG#1"});
    // The old word must be gone, not just the new one added: the full-text index has to lose the
    // entries of the old text when the file is read again. The searches for "siding" and "cafe" do
    // the same for the added and the deleted file.
    EXPECT_EQ(hitSet(search({"danger", "--json"})), std::set<std::string>{});
    EXPECT_EQ(hitSet(search({"siding", "--json"})), std::set<std::string>{"00000007.MSG#1"});
    EXPECT_EQ(hitSet(search({"cafe", "--json"})), std::set<std::string>{});
    // The deleted file was an e-mail, which has recipients; rows of theirs left behind would point
    // at a message that no longer exists.
    EXPECT_EQ(query(db, "SELECT count(*) FROM recipients WHERE message_row NOT IN (SELECT id FROM messages)"), "0\n");

    // Nothing changed: nothing is read, nothing moves.
    const std::string settled = contents(db);
    ASSERT_EQ(kavrin({"index", cabinet.cabinetDirectory.string(), db.string()}).status, 0);
    EXPECT_EQ(contents(db), settled);
}

TEST_F(SearchIndex, AnIndexKilledMidwayLeavesThePreviousIndex) {
    const std::string previous = contents(db);
    const fs::path folder = cabinet.folders[0];
    // The files only have to be numerous enough for the run to be interrupted between them. From i
    // = 10 on the names have nine digits, and they are indexed all the same, as the count at the
    // end shows.
    for (int i = 0; i < 20; ++i)
        w::write(folder / ("0000010" + std::to_string(i) + ".MSG"),
                 message("Extra " + std::to_string(i), "More text.\r\n", "Tom", w::cimDate(2001, 1, 1)));
    // An indexed file changes as well, so the interrupted run has old rows to replace and not only
    // new ones to add. Its old text must be back after the rollback.
    w::write(folder / "00000002.MSG", message("Colour lights", "Rewritten.\r\n", "Tom", w::cimDate(1996, 7, 1, 9)));

    // The variable holds the signal's number, a colon and a count, "9:5" for SIGKILL, and makes
    // the run raise that signal on itself. It is removed right after the run, because every later
    // kavrin would inherit it.
    for (const int signal : {SIGKILL, SIGTERM}) {
        ::setenv("KAVRIN_INDEX_TEST_RAISE", (std::to_string(signal) + ":5").c_str(), 1);
        const Outcome run = kavrin({"index", cabinet.cabinetDirectory.string(), db.string()});
        ::unsetenv("KAVRIN_INDEX_TEST_RAISE");
        // Holds for SIGTERM too: although the tool catches it and cleans up, it must still end by
        // that signal, so that a calling shell can see the run was interrupted.
        EXPECT_EQ(run.signal, signal);  // ended by the signal
        if (signal == SIGTERM) {
            // Caught: the run rolls back itself and leaves nothing beside the file.
            EXPECT_EQ(run.err, "kavrin: " + db.string() + ": stopped; the previous index is unchanged\n");
            EXPECT_EQ(besideDatabase(db), std::set<std::string>{"signals.sqlite"});
        }
        // The file opens in the sqlite3 shell, which rolls back what a killed
        // run left, and holds what it held before.
        EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok\n");
        // SIGKILL cannot be caught, so a journal may be left and the files beside the database are
        // checked for SIGTERM only. The query just above has already opened the database, and with
        // that SQLite has rolled back any such journal.
        EXPECT_EQ(contents(db), previous) << signal;
    }
    const Outcome done = kavrin({"index", cabinet.cabinetDirectory.string(), db.string()});
    ASSERT_EQ(done.status, 0) << done.err;
    // The 6 files from the start and the 20 new ones; the rewritten 00000002.MSG is counted once.
    // The same changes now go through, so the interrupted runs left nothing in the way.
    EXPECT_EQ(query(db, "SELECT count(*) FROM files"), "26\n");
    EXPECT_EQ(besideDatabase(db), std::set<std::string>{"signals.sqlite"});
}

TEST(SearchIndexFirstRun, AKilledFirstRunLeavesNoIndexAndTheNextOneWorks) {
    Scratch dir;
    const w::CabinetPaths cabinet = writeSignalCabinet(dir.path() / "cim");
    const fs::path db = dir.path() / "first.sqlite";
    ::setenv("KAVRIN_INDEX_TEST_RAISE", (std::to_string(SIGKILL) + ":2").c_str(), 1);
    EXPECT_EQ(kavrin({"index", cabinet.cabinetDirectory.string(), db.string()}).signal, SIGKILL);
    ::unsetenv("KAVRIN_INDEX_TEST_RAISE");
    // The killed run may leave a database file with nothing in it. Searching it must be refused
    // with its own message and not answered with "no hits", while the next index run has to accept
    // the same file and fill it.
    const Outcome search = kavrin({"search", db.string(), "signal"});
    EXPECT_EQ(search.status, 3);
    EXPECT_EQ(search.err, "kavrin: " + db.string() + ": holds no index yet (an empty database); make one with kavrin index\n");
    ASSERT_EQ(kavrin({"index", cabinet.cabinetDirectory.string(), db.string()}).status, 0);
    EXPECT_EQ(query(db, "SELECT count(*) FROM messages"), "8\n");
}

// A full disk, as a limit on the size of the files the run writes: the
// write fails with the system's reason and the previous index stays.
TEST_F(SearchIndex, AFullDiskLeavesThePreviousIndex) {
    const std::string previous = contents(db);
    const auto size = static_cast<long>(fs::file_size(db));
    for (int i = 0; i < 40; ++i)
        w::write(cabinet.folders[0] / ("0000020" + std::to_string(i) + ".MSG"),
                 message("Extra " + std::to_string(i), std::string(20000, 'x') + " filler\r\n", "Tom",
                         w::cimDate(2001, 1, 1)));
    RunAs limited;
    // Room for 4096 bytes more, against 40 messages of over 20000 bytes each: the new text alone
    // is about 800 KB, so the write is sure to fail on the way.
    limited.fileSizeLimit = size + 4096;
    const Outcome run = kavrin({"index", cabinet.cabinetDirectory.string(), db.string()}, limited);
    EXPECT_EQ(run.status, 1);
    // The system's own reason stands between the two parts that are checked, and is left out so
    // that the test does not hang on its wording.
    EXPECT_NE(run.err.find("kavrin: cannot write " + db.string() + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("; the previous index is unchanged\n"), std::string::npos) << run.err;
    EXPECT_EQ(contents(db), previous);
    EXPECT_EQ(besideDatabase(db), std::set<std::string>{"signals.sqlite"});

    // A first index that does not fit leaves no file.
    limited.fileSizeLimit = 64 * 1024;
    // Here there is no previous index to keep, so the failed run has to remove what it began:
    // neither the database nor a journal may remain.
    const fs::path fresh = dir.path() / "fresh.sqlite";
    EXPECT_EQ(kavrin({"index", cabinet.cabinetDirectory.string(), fresh.string()}, limited).status, 1);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(besideDatabase(fresh), std::set<std::string>{});
}

// Permissions as another user sees them: a database it may not write, a
// folder it may not read.
TEST_F(SearchIndex, PermissionsAreToldAndNothingIsLost) {
    // Giving files to another user and running the tool as that user both need root, so elsewhere
    // the test is skipped rather than failed.
    if (!haveNobody()) GTEST_SKIP() << "needs root and the user nobody to test permissions";
    giveToNobody(dir.path());
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
    const std::string previous = contents(db);
    RunAs nobody;
    nobody.nobody = true;

    // The database belongs to root: nobody may search it but not write it.
    ASSERT_EQ(::chown(db.c_str(), 0, 0), 0);
    // Status 3 means the run was refused before it changed anything. The search that follows must
    // still work, as it only has to read the database.
    const Outcome readOnly = kavrin({"index", cabinet.cabinetDirectory.string(), db.string()}, nobody);
    EXPECT_EQ(readOnly.status, 3);
    EXPECT_EQ(readOnly.err, "kavrin: " + db.string() +
                                ": cannot write the database: Permission denied; nothing was changed\n");
    EXPECT_EQ(kavrin({"search", db.string(), "danger", "--json"}, nobody).status, 0);
    EXPECT_EQ(contents(db), previous);

    // A folder nobody cannot read keeps its rows.
    giveToNobody(db);
    // The permissions are put back straight after the run, before any check, so that a failing
    // check cannot leave a locked folder behind.
    fs::permissions(cabinet.folders[0], fs::perms::none);
    const Outcome locked = kavrin({"index", cabinet.cabinetDirectory.string(), db.string()}, nobody);
    fs::permissions(cabinet.folders[0], fs::perms::owner_all);
    EXPECT_EQ(locked.status, 1);
    EXPECT_EQ(locked.err, "kavrin: folder \"Signal Box\": cannot read " + cabinet.folders[0].string() +
                              ": Permission denied; its messages stay in the index as they were\n");
    // Five of the six files are in the locked folder. A folder that cannot be read must not be
    // taken for an empty one, or all of their rows would be dropped as deleted.
    EXPECT_EQ(query(db, "SELECT count(*) FROM files"), "6\n");
}

// ---- A large run: the full-text index built in parts ------------------------------------------

// What FTS5 answers about the whole full-text index: every term with its
// documents and tokens in each column, every token's place summed up, and
// the ranks of a query (which also read the totals and the column sizes).
std::string fullTextAnswers(const fs::path &db) {
    // The two vocabulary tables are made in temp and vanish with the shell, so the database is not
    // changed. The sum of products ties each token's place to its document: tokens at (1, 5) and
    // (2, 3) have the same plain sums as (1, 3) and (2, 5), but give 14 against 16. The modulus
    // keeps the sum small. Ranks are rounded to nine places, and rowid settles ties.
    return query(db, "CREATE VIRTUAL TABLE temp.terms USING fts5vocab(main, messages_fts, 'col');"
                     "CREATE VIRTUAL TABLE temp.places USING fts5vocab(main, messages_fts, 'instance');"
                     "SELECT term, col, doc, cnt FROM temp.terms ORDER BY term, col;"
                     "SELECT count(*), sum(doc), sum(offset), sum(doc * (offset + 1) % 1000003) FROM temp.places;"
                     "SELECT rowid, printf('%.9f', rank) FROM messages_fts WHERE messages_fts MATCH 'signal OR ballast' "
                     "ORDER BY rank, rowid LIMIT 40;");
}

// The same, from a copy whose full-text index FTS5 built anew from the
// messages table.
std::string rebuiltAnswers(const fs::path &db) {
    // Works on a copy, because "rebuild" would replace the very index under test. Copying the one
    // file is enough as long as no journal is left beside it, which the index runs see to.
    const fs::path copy = db.parent_path() / "rebuilt.sqlite";
    fs::copy_file(db, copy, fs::copy_options::overwrite_existing);
    EXPECT_EQ(query(copy, "INSERT INTO messages_fts(messages_fts) VALUES ('rebuild'); "
                          "INSERT INTO messages_fts(messages_fts) VALUES ('integrity-check');"),
              "");
    std::string answers = fullTextAnswers(copy);
    fs::remove(copy);
    return answers;
}

// The database as SQL text, without the time of the run.
std::string dumpWithoutTime(const fs::path &db) {
    // The dump includes the tables in which FTS5 stores its own data. Two equal dumps therefore
    // mean that the full-text index was cut into the same pieces, not merely that it gives the
    // same answers.
    std::istringstream lines(query(db, ".dump"));
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("INSERT INTO meta VALUES('indexed',", 0) != 0) kept += line + "\n";
    return kept;
}

// A message of about `words` words from a small vocabulary, with a word of
// its own.
w::ForumMessageFile bulkyMessage(int n, size_t words) {
    static const char *const vocabulary[] = {"signal", "ballast",  "sleeper", "gradient", "junction", "siding",
                                             "caf\xE9",  "viaduct",  "coupling", "boiler",   "tender",   "cutting",
                                             "points", "semaphore", "platform", "goods",    "shunting", "tunnel"};
    std::string text;
    // The text depends on n alone, so every run and every machine gets the same cabinet. The
    // arithmetic is unsigned and meant to wrap around.
    uint32_t state = 2166136261u ^ static_cast<uint32_t>(n);
    for (size_t i = 0; i < words; ++i) {
        state = state * 1664525u + 1013904223u;
        // Takes the upper half of the state, because the low bits of such a generator repeat after
        // a short cycle.
        text += vocabulary[(state >> 16) % std::size(vocabulary)];
        text += i % 12 == 11 ? ".\r\n" : " ";
    }
    // The number is part of the word, and words match whole: "marker3" does not find "marker39".
    // That makes it possible to ask for exactly one message.
    text += "marker" + std::to_string(n) + "\r\n";
    // n % 28 keeps the day between 1 and 28, which is valid in any month.
    return message("Bulk " + std::to_string(n), text, "Author " + std::to_string(n % 7), w::cimDate(2000, 1, 1 + n % 28));
}

TEST(SearchIndexLarge, PartsGiveTheIndexFts5WouldBuildAndTheSameDatabaseForAnyJobs) {
    Scratch dir;
    const w::CabinetPaths cabinet = writeSignalCabinet(dir.path() / "cim");
    const fs::path folder = cabinet.folders[0];
    // Number 239 becomes 00001239.MSG. The file name comes from this n, whereas the subject and
    // the marker come from the n given to bulkyMessage, and the two may differ.
    auto bulky = [&](int n) { return folder / ("0000" + std::to_string(1000 + n) + ".MSG"); };
    // About 14 MB of messages (a message text holds at most 64 KB): several
    // parts.
    constexpr int kBulky = 240;
    // 7000 words of about 8 bytes each, separators included, make some 56 KB, which stays below
    // the 64 KB a text can hold. Adding words could push the marker at the end out of the message.
    for (int n = 0; n < kBulky; ++n) w::write(bulky(n), bulkyMessage(n, 7000));
    const std::string cabinetDir = cabinet.cabinetDirectory.string();
    const fs::path one = dir.path() / "one.sqlite", many = dir.path() / "many.sqlite";
    const Outcome first = kavrin({"index", "--jobs", "1", cabinetDir, one.string()});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(kavrin({"index", "--jobs", "8", cabinetDir, many.string()}).status, 0);
    EXPECT_EQ(query(one, "SELECT count(*) FROM messages"), std::to_string(8 + kBulky) + "\n");
    // More than one part was joined: more segments than one flush gives.
    EXPECT_GT(std::stoi(query(one, "SELECT count(DISTINCT id >> 37) FROM messages_fts_data WHERE id >> 37 > 0")), 2);
    // Neither the number of jobs nor the order in which they happen to finish may show in the
    // database; apart from the time of the run, one job and eight must write the same.
    EXPECT_EQ(dumpWithoutTime(one), dumpWithoutTime(many));
    EXPECT_EQ(fullTextAnswers(one), rebuiltAnswers(one));
    EXPECT_EQ(hitSet(kavrin({"search", one.string(), "marker239", "--json"})), std::set<std::string>{"00001239.MSG#1"});

    // The last file goes (its row id, the highest, is free again), then a
    // new one takes that id, then a changed one is read again: each time
    // the index answers as one built anew.
    const std::string lastIds = query(one, "SELECT id FROM messages WHERE subject = 'Bulk 239'");
    fs::remove(bulky(kBulky - 1));
    ASSERT_EQ(kavrin({"index", cabinetDir, one.string()}).status, 0);
    EXPECT_EQ(fullTextAnswers(one), rebuiltAnswers(one));
    w::write(bulky(kBulky), bulkyMessage(kBulky, 7000));
    ASSERT_EQ(kavrin({"index", cabinetDir, one.string()}).status, 0);
    // The new message got the id of the deleted one. Entries of message 239 still lying in the
    // full-text index under that id would now be answered as if they belonged to message 240,
    // which the comparison that follows would show.
    EXPECT_EQ(query(one, "SELECT id FROM messages WHERE subject = 'Bulk 240'"), lastIds);
    EXPECT_EQ(fullTextAnswers(one), rebuiltAnswers(one));
    // The file named for 3 now gets the content of number 1003, so "marker3" must disappear and
    // "marker1003" must lead to 00001003.MSG.
    w::write(bulky(3), bulkyMessage(1003, 6000));
    ASSERT_EQ(kavrin({"index", cabinetDir, one.string()}).status, 0);
    EXPECT_EQ(fullTextAnswers(one), rebuiltAnswers(one));
    EXPECT_EQ(sqlite(one, "INSERT INTO messages_fts(messages_fts) VALUES ('integrity-check')").status, 0);
    EXPECT_EQ(hitSet(kavrin({"search", one.string(), "marker240", "--json"})), std::set<std::string>{"00001240.MSG#1"});
    EXPECT_EQ(hitSet(kavrin({"search", one.string(), "marker239 OR marker3", "--json"})), std::set<std::string>{});
    EXPECT_EQ(hitSet(kavrin({"search", one.string(), "marker1003", "--json"})), std::set<std::string>{"00001003.MSG#1"});
    EXPECT_EQ(besideDatabase(one), std::set<std::string>{"one.sqlite"});
}

// A structure record with more than the join knows how to read (as a later
// SQLite may write): the run has FTS5 build the table again from the
// messages, into one segment where a join would have added one, and the
// index answers as before, with the new file in it.
TEST_F(SearchIndex, AFullTextRecordOfAnUnknownFormIsBuiltAgainByFts5) {
    // FTS5 keeps its structure record, the list of its segments, in the row with id 10. One added
    // zero byte is enough to make the record longer than expected.
    ASSERT_EQ(query(db, "UPDATE messages_fts_data SET block = block || x'00' WHERE id = 10"), "");
    w::write(cabinet.folders[0] / "00000007.MSG",
             message("Ground frame", "A ground frame works the siding.\r\n", "Ingrid", w::cimDate(2000, 1, 2)));
    const Outcome run = kavrin({"index", cabinet.cabinetDirectory.string(), db.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // In the FTS5 data table the segment number stands in the bits of the id from 37 up. The
    // records with small ids, such as 10, give 0 after the shift and are left out, so this counts
    // the segments. A join would have left the old one and added another, making at least 2.
    EXPECT_EQ(query(db, "SELECT count(DISTINCT id >> 37) FROM messages_fts_data WHERE id >> 37 > 0"), "1\n");
    EXPECT_EQ(sqlite(db, "INSERT INTO messages_fts(messages_fts) VALUES ('integrity-check')").status, 0);
    // The table has already been built again by the run; a second rebuild on the copy must
    // therefore change none of the answers.
    EXPECT_EQ(fullTextAnswers(db), rebuiltAnswers(db));
    EXPECT_EQ(hitSet(search({"siding", "--json"})), std::set<std::string>{"00000007.MSG#1"});
    EXPECT_EQ(hitSet(search({"caution", "--json"})), std::set<std::string>{});
}

// ---- Files that are not our index ----------------------------------------------------------

TEST_F(SearchIndex, RefusesFilesThatAreNotItsIndexAndLeavesThemAlone) {
    const std::string cabinetDir = cabinet.cabinetDirectory.string();
    const fs::path text = dir.path() / "notes.txt";
    w::writeBytes(text, "my notes\n");
    const fs::path other = dir.path() / "other.sqlite";
    ASSERT_EQ(sqlite(other, "CREATE TABLE t (x); INSERT INTO t VALUES (1)").status, 0);
    const fs::path newer = dir.path() / "newer.sqlite";
    fs::copy_file(db, newer);
    // A full copy of a good index in which only the version differs, so the refusal can come from
    // nothing else.
    ASSERT_EQ(sqlite(newer, "PRAGMA user_version = 2").status, 0);
    Scratch elsewhere;
    // The same messages at another path: an index belongs to the place of its cabinet, and equal
    // contents do not make up for a different one.
    const w::CabinetPaths second = writeSignalCabinet(elsewhere.path() / "cim");

    const struct {
        fs::path file;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {text, {"index", cabinetDir, text.string()}, "not a Kavrin index (the file is no SQLite database)"},
        {text, {"search", text.string(), "signal"}, "not a Kavrin index (the file is no SQLite database)"},
        {other, {"index", cabinetDir, other.string()}, "not a Kavrin index (an SQLite database of another program)"},
        {other, {"search", other.string(), "signal"}, "not a Kavrin index (an SQLite database of another program)"},
        {newer, {"index", cabinetDir, newer.string()}, "an index of version 2, written by a newer Kavrin"},
        {newer, {"search", newer.string(), "signal"}, "an index of version 2, written by a newer Kavrin"},
        {db, {"index", second.cabinetDirectory.string(), db.string()}, "the index of another cabinet (" + cabinetDir + ")"},
        {dir.path() / "missing.sqlite", {"search", (dir.path() / "missing.sqlite").string(), "x"}, "No such file or directory"},
        {cabinet.folders[0] / "index.sqlite",
         {"index", cabinetDir, (cabinet.folders[0] / "index.sqlite").string()},
         "an index is never written inside the cabinet"},
    };
    // The bytes before and after are compared, so a refusal may not alter even a header. A file
    // that does not exist is written as "(none)", which also catches a refused run that creates
    // one, as with missing.sqlite or the index inside the cabinet.
    for (const auto &c : cases) {
        const std::string bytes = fs::exists(c.file) ? readBytes(c.file) : std::string("(none)");
        const Outcome run = kavrin(c.args);
        EXPECT_EQ(run.status, 3) << c.args[0] << " " << c.file;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(fs::exists(c.file) ? readBytes(c.file) : std::string("(none)"), bytes) << c.file;
    }
}

}  // namespace
}  // namespace kavrin::clitest

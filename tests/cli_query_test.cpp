// `kavrin folders`, `list`, `thread` and `probe`: tables and JSON from the
// cabinet queries, the inspector's sort keys and filter, and a reply tree
// that is walked once even when its parent IDs form a cycle.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_harness_test.h"

namespace kavrin::clitest {
namespace {

namespace w = writer;
using nlohmann::json;

// The folders query is given a relative path with a trailing slash and run from the scratch
// directory, yet the expected paths are absolute and have no doubled slash. The two baskets come
// first, then the folders by name, so "Caf\xC3\xA9 Notes" stands above "Railway Club".
TEST(Folders, TableAndJsonListBasketsThenFoldersByName) {
    Scratch dir;
    const auto cabinet = writeMixedCabinet(dir.path() / "cim");
    const std::string r = (dir.path() / "cim").string();
    const Outcome table = kavrin({"folders", "cim/CABINET/"}, dir.path());
    EXPECT_EQ(table.status, 0);
    EXPECT_EQ(table.err, "");
    // Padding counts characters, not bytes. "Railway Club" is 12 wide, so with the two-space gap
    // the paths start at column 15; the Café name has 10 characters in 11 bytes and needs four
    // spaces. A width taken in bytes would shift that row by one.
    EXPECT_EQ(table.out, "NAME          PATH\n"
                         "In Basket     " + r + "/BASKET.IN\n"
                         "Out Basket    " + r + "/BASKET.OUT\n"
                         "Caf\xC3\xA9 Notes    " + r + "/CABINET/CAFE.FLD\n"
                         "Railway Club  " + r + "/CABINET/RAILWAY.FLD\n");

    const Outcome js = kavrin({"folders", "--json", cabinet.cabinetDirectory.string()});
    EXPECT_EQ(js.status, 0);
    EXPECT_EQ(json::parse(js.out), json::parse(R"([{"name":"In Basket","path":")" + r + R"(/BASKET.IN"},
        {"name":"Out Basket","path":")" + r + R"(/BASKET.OUT"},
        {"name":"Caf\u00e9 Notes","path":")" + r + R"(/CABINET/CAFE.FLD"},
        {"name":"Railway Club","path":")" + r + R"(/CABINET/RAILWAY.FLD"}])"));
}

// Both failures end with status 3 and a single line on standard error that begins with the
// directory as it was given.
TEST(Folders, MissingOrDamagedCabinetGivesOneLine) {
    Scratch dir;
    fs::create_directories(dir.path() / "empty");
    Outcome run = kavrin({"folders", dir / "empty"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    // The / of Scratch binds tighter than +, so dir / "empty" is built first and is already a
    // string when the pieces are joined.
    EXPECT_EQ(run.err, "kavrin: " + dir / "empty" + ": no CABINET.DAT here; give the directory that holds the cabinet index\n");
    w::writeBytes(dir.path() / "bad" / "CABINET.DAT", "cim keyfile and then some more bytes");
    run = kavrin({"folders", dir / "bad"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "kavrin: " + dir / "bad" + ": CABINET.DAT is damaged: it does not begin with a CIM cabinet header\n");
}

// A folder for the sort keys and the filter.
class ListFixture : public ::testing::Test {
protected:
    void SetUp() override {
        struct Spec {
            const char *file, *author, *id, *section;
            w::CimDate date;
        };
        // The rows are chosen to collide. A and E share a time and B is an hour earlier; three
        // names differ from each other in case or by a suffix; the IDs order differently as
        // numbers and as text. Changing one value moves several of the expected orders below.
        const Spec specs[] = {
            {"A.MSG", "smith", "7007,3", "Layout Design", w::cimDate(1995, 3, 5, 12)},
            {"B.MSG", "SMITH", "7007,12", "Signals", w::cimDate(1995, 3, 5, 11)},
            {"C.MSG", "Jones", "999,1", "Layout Design", w::cimDate(2001, 3, 5, 9)},
            {"D.MSG", "J\xF6rg", "70000,1", "Signals", w::cimDate(1999, 12, 31, 23)},
            {"E.MSG", "Smith_J", "7007,12", "Layout Design", w::cimDate(1995, 3, 5, 12)},
        };
        for (const Spec &s : specs)
            w::write(dir.path() / "F" / s.file, forumMessage(std::string("About ") + s.file, s.date, s.author, s.id, s.section));
        w::write(dir.path() / "F" / "M.PLX", email("Mail", w::cimDate(2000, 2, 29, 8), "smith", "7007,3", "Jones", "999,1"));
    }

    // Runs list on the fixture's folder with the options put after it and returns the bare file
    // names in output order, so a test can compare a sort or a filter with one list. A status
    // other than 0 is reported with what the tool wrote on standard error.
    std::vector<std::string> files(const std::vector<std::string> &options) {
        std::vector<std::string> args{"list", "--json", dir / "F"};
        args.insert(args.end(), options.begin(), options.end());
        const Outcome run = kavrin(args);
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> names;
        for (const json &m : json::parse(run.out)) names.push_back(fs::path(m["file"].get<std::string>()).filename());
        return names;
    }

    // GoogleTest builds a new fixture object for each test, so each test gets its own folder,
    // filled by SetUp and removed afterwards.
    Scratch dir;
};

using Names = std::vector<std::string>;

TEST_F(ListFixture, SortsByTheInspectorsKeys) {
    // Equal times of A and E: newest first puts the later file above.
    EXPECT_EQ(files({}), (Names{"C.MSG", "M.PLX", "D.MSG", "E.MSG", "A.MSG", "B.MSG"}));
    // Oldest first is the exact opposite of the default order, equal times included: A now stands
    // before E.
    EXPECT_EQ(files({"--reverse"}), (Names{"B.MSG", "A.MSG", "E.MSG", "D.MSG", "M.PLX", "C.MSG"}));
    // Names compare without regard to case, so smith, SMITH and smith are equal and stay in file
    // order: A, B, M. Smith_J follows because it is longer, and J\xF6rg comes after Jones because
    // the byte 0xF6 is above the letter o.
    EXPECT_EQ(files({"--sort", "sender"}), (Names{"C.MSG", "D.MSG", "A.MSG", "B.MSG", "M.PLX", "E.MSG"}));
    // The part before the comma orders by value: 999, then 7007, then 70000, where plain text
    // would put 70000,1 first and 999,1 last. After the comma 12 comes before 3, as text does it,
    // so B and E stand above A and M.
    EXPECT_EQ(files({"--sort", "sender-id"}), (Names{"C.MSG", "B.MSG", "E.MSG", "A.MSG", "M.PLX", "D.MSG"}));
    // Reversing turns the comparison round, not the finished list: A and M, which share an ID,
    // keep their file order, and so do B and E.
    EXPECT_EQ(files({"--sort", "sender-id", "--reverse"}), (Names{"D.MSG", "A.MSG", "M.PLX", "B.MSG", "E.MSG", "C.MSG"}));
    // The five forum messages have no recipient ID. Empty sorts before M's 999,1, and the equal
    // ones stay in file order.
    EXPECT_EQ(files({"--sort", "recipient-id"}), (Names{"A.MSG", "B.MSG", "C.MSG", "D.MSG", "E.MSG", "M.PLX"}));
    // The e-mail has no section, so it comes first here for the same reason.
    EXPECT_EQ(files({"--sort", "section"}), (Names{"M.PLX", "A.MSG", "C.MSG", "E.MSG", "B.MSG", "D.MSG"}));
    EXPECT_EQ(files({"--sort", "subject", "--reverse"}), (Names{"M.PLX", "E.MSG", "D.MSG", "C.MSG", "B.MSG", "A.MSG"}));
}

TEST_F(ListFixture, FiltersLikeTheMessageFilter) {
    // The whole name must match, in either case: smith and SMITH pass, Smith_J does not.
    EXPECT_EQ(files({"--from", "SMITH", "--sort", "subject"}), (Names{"A.MSG", "B.MSG", "M.PLX"}));
    EXPECT_EQ(files({"--from-id", "7007,12", "--sort", "subject"}), (Names{"B.MSG", "E.MSG"}));
    EXPECT_EQ(files({"--from", "j\xC3\xB6rg"}), (Names{"D.MSG"}));  // UTF-8 on the command line
    // C.MSG is from Jones, not to him, and so stays out.
    EXPECT_EQ(files({"--to", "jones"}), (Names{"M.PLX"}));
    EXPECT_EQ(files({"--section", "signals", "--sort", "subject"}), (Names{"B.MSG", "D.MSG"}));
    EXPECT_EQ(files({"--type", "email"}), (Names{"M.PLX"}));
    // Types in the list are alternatives, but different options must all hold. Jones wrote only
    // C.MSG, a forum message, so nothing is left; the helper still expects status 0 for an empty
    // result.
    EXPECT_EQ(files({"--type", "email,forum-thread", "--from", "Jones"}), (Names{}));
}

TEST_F(ListFixture, BetweenComparesRealDatesAlsoFrom2000On) {
    EXPECT_EQ(files({"--between", "01/01/2000", "12/31/2001"}), (Names{"C.MSG", "M.PLX"}));
    // Both end days belong to the range, whole: D.MSG is from 23:00 on the first day and M.PLX
    // from 08:00 on the last. The two-digit year 99 is taken as 1999.
    EXPECT_EQ(files({"--between", "12/31/99", "02/29/2000"}), (Names{"M.PLX", "D.MSG"}));
    // Two short spellings of the same day make a range of one day. C.MSG is also from 5 March, but
    // of 2001, and is left out.
    EXPECT_EQ(files({"--between", "3/5/95", "030595", "--sort", "subject"}), (Names{"A.MSG", "B.MSG", "E.MSG"}));
    EXPECT_EQ(files({"--between", "01/01/1990", "12/31/1994"}), (Names{}));
}

// After 2038 the record's 32-bit time has wrapped; the range still holds
// by the calendar date, as in the desktop filter.
TEST(List, BetweenHoldsForMessagesAfter2038) {
    Scratch dir;
    w::write(dir.path() / "F" / "LATE.MSG", forumMessage("Late", w::cimDate(2040, 7, 4, 12), "Ann", "7007,1"));
    w::write(dir.path() / "F" / "EARLY.MSG", forumMessage("Early", w::cimDate(2001, 3, 5, 12), "Ann", "7007,1"));
    // Returns the file names that a date range lets through, sorted by subject so that the
    // expected lists do not depend on how the dates themselves are ordered.
    const auto names = [&](const char *from, const char *to) {
        const Outcome run = kavrin({"list", "--json", "--sort", "subject", dir / "F", "--between", from, to});
        EXPECT_EQ(run.status, 0) << run.err;
        Names out;
        for (const json &m : json::parse(run.out)) out.push_back(fs::path(m["file"].get<std::string>()).filename());
        return out;
    };
    // Noon on 4 July 2040 is more than 2^31 seconds after 1970. A signed 32-bit count would land
    // in 1904, so a filter that compared such counts would miss the message here.
    EXPECT_EQ(names("01/01/2040", "12/31/2040"), (Names{"LATE.MSG"}));
    EXPECT_EQ(names("01/01/2001", "12/31/2039"), (Names{"EARLY.MSG"}));
    // The range begins and ends on the very days of the two messages, which shows that both ends
    // are included on either side of 2038.
    EXPECT_EQ(names("03/05/2001", "07/04/2040"), (Names{"EARLY.MSG", "LATE.MSG"}));
    EXPECT_EQ(names("07/05/2040", "12/31/9999"), (Names{}));
}

TEST(List, TableIsAlignedAndShowsControlCharactersSafely) {
    Scratch dir;
    // The subject holds a bell and an escape sequence that clears a terminal. Each control byte
    // must come out as a question mark, while the harmless rest, "[2J", stays visible.
    w::ForumMessageFile msg = forumMessage("Bell\x07 and \x1B[2J", w::cimDate(1995, 3, 5, 14, 3, 9), "Bill", "70551,34");
    w::write(dir.path() / "F" / "00000001.MSG", msg);
    w::write(dir.path() / "F" / "00000002.PLX",
             email("Caf\xE9", w::cimDate(2001, 1, 2, 3, 4, 5), "Tom Whitaker", "72345,1010", "Harold", "76543,2101"));
    const Outcome run = kavrin({"list", dir / "F"});
    EXPECT_EQ(run.status, 0);
    // Newest first puts the second file on top. A forum message has no recipient ID and an e-mail
    // no section, and these cells are filled with spaces so that the columns after them stay in
    // line.
    EXPECT_EQ(run.out,
              "FILE          DATE                 TYPE           FROM          FROM ID     TO      TO ID       "
              "SECTION        SUBJECT\n"
              "00000002.PLX  2001-01-02 03:04:05  email          Tom Whitaker  72345,1010  Harold  76543,2101  "
              "               Caf\xC3\xA9\n"
              "00000001.MSG  1995-03-05 14:03:09  forum-message  Bill          70551,34    All                 "
              "Layout Design  Bell? and ?[2J\n");
}

TEST(List, JsonIsValidUtf8ForEveryHighByte) {
    Scratch dir;
    std::string high;
    for (int b = 0x80; b < 0x100; ++b) high += static_cast<char>(b);
    // The 128 bytes from 0x80 to 0xFF are split between two fields: the first 100 go to the
    // subject, the other 28 to the author. The author therefore begins at 0x80 + 100 = 0xE4.
    w::write(dir.path() / "F" / "HIGH.MSG", forumMessage(high.substr(0, 100), w::cimDate(1995, 1, 1), high.substr(100), "1,1"));
    const Outcome run = kavrin({"list", "--json", dir / "F"});
    ASSERT_EQ(run.status, 0);
    ASSERT_TRUE(isValidUtf8(run.out));
    const json list = json::parse(run.out);
    ASSERT_EQ(list.size(), 1u);
    const std::string subject = list[0]["subject"];
    // The euro sign takes three bytes in UTF-8, so the character made from 0x81 starts at offset
    // 3.
    EXPECT_EQ(subject.substr(0, 3), "\xE2\x82\xAC");                // 0x80: euro sign
    EXPECT_EQ(subject.substr(3, 2), "\xC2\x81");                    // 0x81: undefined, the C1 control
    EXPECT_EQ(list[0]["sender"].get<std::string>().substr(0, 2), "\xC3\xA4");  // 0xE4
}

// A folder that is not there ends with status 3; one that exists but refuses to be read ends with
// 1, as the permission tests expect.
TEST(List, MissingFolderIsRefused) {
    Scratch dir;
    const Outcome run = kavrin({"list", dir / "nowhere"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "kavrin: " + dir / "nowhere" + ": no such folder directory\n");
}

// ---- thread ---------------------------------------------------------------------

w::ForumThreadMessage message(uint32_t id, uint32_t parent, const std::string &author, const std::string &text) {
    w::ForumThreadMessage m;
    m.header.messageId = id;
    m.header.parentId = parent;
    m.header.authorName = author;
    m.text = text;
    return m;
}

TEST(Thread, PrintsTheReplyTreeWithAuthorsAndTexts) {
    Scratch dir;
    w::ForumThreadFile t = thread("Tree", w::cimDate(1995, 1, 1));
    // Bob's 12 is stored before Ann's 11, and the output keeps that order: replies to the same
    // message are listed as the file has them, not by ID. Cy answers Bob and is printed below him,
    // ahead of Ann, because a branch is finished before the next begins.
    t.messages = {message(10, 0, "Root", "Question?\r\n"), message(12, 10, "Bob", "No.\r\n"),
                  message(11, 10, "Ann", "Yes.\r\n\r\nReally.\r\n"), message(13, 12, "Cy", "Why\tnot\r\n")};
    w::linkThread(t.messages);
    w::write(dir.path() / "T.THD", t);

    Outcome run = kavrin({"thread", dir / "T.THD"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Root  #10\n  Bob  #12\n    Cy  #13\n  Ann  #11\n");
    run = kavrin({"thread", dir / "T.THD", "--text", "--tabs", "4", "--strip-empty"});
    EXPECT_EQ(run.status, 0);
    // Text lines are indented two columns deeper than their author. The tab after "Why" moves from
    // column 3 to column 4 and becomes one space, and --strip-empty drops the blank line between
    // "Yes." and "Really.". The last line of each text ends in a space, which the comparison
    // needs.
    EXPECT_EQ(run.out,
              "Root  #10\n  | Question? \n  Bob  #12\n    | No. \n    Cy  #13\n      | Why not \n"
              "  Ann  #11\n    | Yes.\n    | Really. \n");

    // The JSON is a flat array in the order of the walk; the nesting is told by depth and parent.
    run = kavrin({"thread", dir / "T.THD", "--json"});
    EXPECT_EQ(json::parse(run.out), json::parse(R"([{"id":10,"parent":0,"depth":0,"author":"Root"},
        {"id":12,"parent":10,"depth":1,"author":"Bob"},{"id":13,"parent":12,"depth":2,"author":"Cy"},
        {"id":11,"parent":10,"depth":1,"author":"Ann"}])"));
}

TEST(Thread, ACycleOfParentIdsPrintsEveryMessageOnce) {
    Scratch dir;
    w::ForumThreadFile t = thread("Cycle", w::cimDate(1995, 1, 1));
    // Message 1 answers 3, 3 answers 2 and 2 answers 1, so none of the three is a root, and 4
    // answers itself. The walk has to start somewhere: it takes the first in the file, A, follows
    // the ring to C and stops there, then prints Self at the top level.
    t.messages = {message(1, 3, "A", "a\r\n"), message(2, 1, "B", "b\r\n"), message(3, 2, "C", "c\r\n"),
                  message(4, 4, "Self", "s\r\n")};
    w::write(dir.path() / "C.THD", t);
    const Outcome run = kavrin({"thread", dir / "C.THD"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "A  #1\n  B  #2\n    C  #3\nSelf  #4\n");
}

// With nothing to show, the status is 3. A readable file of another kind is refused by naming that
// kind, a missing one by the reason it could not be opened.
TEST(Thread, AFileThatIsNoThreadIsRefused) {
    Scratch dir;
    w::write(dir.path() / "M.MSG", forumMessage("M", w::cimDate(1995, 1, 1), "A", "1,1"));
    Outcome run = kavrin({"thread", dir / "M.MSG"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "kavrin: " + dir / "M.MSG" + ": not a forum thread (its kind: forum-message)\n");
    run = kavrin({"thread", dir / "none.thd"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "kavrin: " + dir / "none.thd" + ": cannot open the file: no such file\n");
}

TEST(Thread, ADamagedThreadIsShownAsFarAsItReads) {
    Scratch dir;
    w::ForumThreadFile t = thread("Damaged", w::cimDate(1995, 1, 1));
    t.messages[2].header.messageSize = 0;  // a text of no bytes cannot be read
    w::write(dir.path() / "D.THD", t);
    const Outcome run = kavrin({"thread", dir / "D.THD"});
    // Status 1 stands for a partial result: the two readable messages go to standard output and
    // the complaint to standard error.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Author 1  #500\n  Author 2  #501\n");
    EXPECT_EQ(run.err, "kavrin: " + dir / "D.THD" + ": the thread is damaged; shown as far as it could be read\n");
}

// ---- probe ----------------------------------------------------------------------

TEST(Probe, NamesTheKindOfEveryFile) {
    Scratch dir;
    const auto cabinet = writeMixedCabinet(dir.path());
    // A file that cannot be read gets a row like the others and does not end the run, but it makes
    // the status 1. Paths are printed as they were given, relative to the run's directory.
    Outcome run = kavrin({"probe", "CABINET/CAFE.FLD/00002001.PLX", "CABINET/RAILWAY.FLD/00001002.THD",
                          "CABINET/RAILWAY.FLD/NOTES.TXT", "missing"},
                         dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "FILE                              KIND  TYPE\n"
                       "CABINET/CAFE.FLD/00002001.PLX     1     email\n"
                       "CABINET/RAILWAY.FLD/00001002.THD  3     forum-thread\n"
                       "CABINET/RAILWAY.FLD/NOTES.TXT     254   not-cim\n"
                       "missing                           255   unreadable\n");
    run = kavrin({"probe", "--json", (cabinet.folders[1] / "00002003.NWS").string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(json::parse(run.out)[0]["type"], "news-story");
    EXPECT_EQ(json::parse(run.out)[0]["kind"], 6);
}

}  // namespace
}  // namespace kavrin::clitest

namespace kavrin::clitest {
namespace {

// A.MSG is from the last hour of 1999 and B.MSG from the first moment of 2000, so a bound that was
// off by a day would show.
TEST(ListDates, BetweenTakesIsoDatesToo) {
    Scratch dir;
    w::write(dir.path() / "F" / "A.MSG", forumMessage("A", w::cimDate(1999, 12, 31, 23), "A", "1,1"));
    w::write(dir.path() / "F" / "B.MSG", forumMessage("B", w::cimDate(2000, 1, 1), "B", "2,2"));
    const Outcome run = kavrin({"list", "--json", dir / "F", "--between", "2000-01-01", "2000-12-31"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json list = json::parse(run.out);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(fs::path(list[0]["file"].get<std::string>()).filename(), "B.MSG");
    // A month 13 is an error of usage, status 2, rather than a range that matches nothing.
    EXPECT_EQ(kavrin({"list", dir / "F", "--between", "2000-13-01", "2000-12-31"}).status, 2);
}

// The mistake is answered with what can be listed instead: the same names, paths and order that
// the folders command gives. It goes to standard error and leaves standard output empty, so a
// script reading that gets no false rows.
TEST(ListDates, ACabinetDirectoryIsNamedAsSuchWithItsFolders) {
    Scratch dir;
    const auto cabinet = writeMixedCabinet(dir.path() / "cim");
    const Outcome run = kavrin({"list", cabinet.cabinetDirectory.string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const std::string r = (dir.path() / "cim").string();
    EXPECT_EQ(run.err, "kavrin: " + cabinet.cabinetDirectory.string() +
                           " is a cabinet directory, not a folder; list one of its folders:\n"
                           "  In Basket  " + r + "/BASKET.IN\n  Out Basket  " + r + "/BASKET.OUT\n"
                           "  Caf\xC3\xA9 Notes  " + r + "/CABINET/CAFE.FLD\n  Railway Club  " + r +
                           "/CABINET/RAILWAY.FLD\n");
}

}  // namespace
}  // namespace kavrin::clitest

// `kavrin export --html`: the web archive of the sample cabinet, opened from
// disk by headless Chromium; what the rendered pages show is read from the
// DOM the browser dumps and compared with what the library itself reads.
// Every page passes an HTML5 parser and a link checker of our own, and no
// page asks the browser for anything its security policy refuses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_harness_test.h"
#include "export/common_paths.h"
#include "platform/cp1252.h"
#include "samples/sample_cabinet.h"

namespace kavrin::clitest {
namespace {

namespace w = writer;
using nlohmann::json;

const std::string kChecker = KAVRIN_HTML_CHECK;
const std::string kPython = "/usr/bin/python3";

// Runs the checker; its answer is JSON on standard output.
json check(const std::vector<std::string> &args) {
    // The first argument picks the checker's mode, "tree" for an export directory or "dom" for a
    // dumped page. args must not be empty, because the failure message reads its front.
    std::vector<std::string> argv{kPython, kChecker};
    argv.insert(argv.end(), args.begin(), args.end());
    const Outcome run = runProgram(argv);
    if (run.status != 0) ADD_FAILURE() << "export_html_check.py " << args.front() << ": " << run.err;
    // json::parse throws on an empty string, so a checker that printed nothing yields an empty
    // object instead.
    return json::parse(run.out.empty() ? "{}" : run.out);
}

// Chromium as a person would start it, but headless and hermetic: a new
// profile, none of its own traffic, and no host but this one resolved.
std::vector<std::string> chromium(const fs::path &profile) {
    // Logging to standard error is what brings the page's console messages into run.err, where
    // Browser::open looks for refusals and script errors.
    std::vector<std::string> argv{"chromium", "--headless", "--disable-gpu", "--no-first-run",
                                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                  "--host-resolver-rules=MAP * ~NOTFOUND", "--enable-logging=stderr", "--v=0",
                                  "--user-data-dir=" + profile.string()};
    if (::geteuid() == 0) argv.push_back("--no-sandbox");  // root may not use the sandbox
    return argv;
}

// The fragment is appended as it stands and has to bring its own '#', because percentEncodedPath
// would turn that into %23 and make it part of the file name. The path "a b/index.html" with
// "#sort=subject" ends as a%20b/index.html#sort=subject.
std::string fileUrl(const fs::path &page, const std::string &fragment = {}) {
    return "file://" + rescue::percentEncodedPath(page.string()) + fragment;
}

// What the browser shows of a page, after its script ran.
class Browser {
public:
    // Runs the browser once, searches its log, then hands the dumped DOM to the checker, whose
    // JSON is what the tests compare. The checks are EXPECTs because an ASSERT cannot be used in a
    // function that returns a value.
    json open(const fs::path &page, const std::string &fragment = {}) {
        // Each run gets its own profile directory, profile1, profile2 and so on, so nothing stored
        // for one page can affect the next.
        std::vector<std::string> argv = chromium(scratch_.path() / ("profile" + std::to_string(++runs_)));
        argv.push_back("--dump-dom");
        argv.push_back(fileUrl(page, fragment));
        const Outcome run = runProgram(argv);
        EXPECT_EQ(run.status, 0) << run.err;
        // The console names everything the policy refused and every script error.
        for (const char *trouble : {"violates", "Refused", "Uncaught"})
            EXPECT_EQ(run.err.find(trouble), std::string::npos) << page << ": " << run.err;
        lastDump = run.out;
        const std::string dump = scratch_ / "dump.html";
        w::writeBytes(dump, run.out);
        return check({"dom", dump});
    }
    std::string lastDump;

private:
    Scratch scratch_;
    int runs_ = 0;
};

// Row 0 holds the headings, so the cells are taken from row 1 on.
std::vector<std::string> column(const json &table, size_t col) {
    std::vector<std::string> cells;
    for (size_t r = 1; r < table["rows"].size(); ++r) cells.push_back(table["rows"][r][col]);
    return cells;
}

// The folder page's default order: newest first, ties in directory order.
std::vector<const MessageSummary *> dateOrder(const MessageList &list) {
    // The result points into list.messages, so the list must outlive it and stay unchanged.
    std::vector<const MessageSummary *> order;
    for (const MessageSummary &m : list.messages) order.push_back(&m);
    // Equal times count as ties, and the stable sort leaves those as they were: times 5, 9, 5 come
    // out as 9, the first 5, the second 5.
    std::stable_sort(order.begin(), order.end(), [](auto *a, auto *b) { return a->time > b->time; });
    return order;
}

// The folder and message lists are taken as Windows-1252 while the pages are UTF-8, so expected
// names and subjects are converted before they are compared.
std::string utf8(const std::string &ansi) { return platform::cp1252ToUtf8(ansi); }

// One export of the sample cabinet serves the whole suite, which works as long as its tests just
// read it. A test that changes files needs an archive of its own, as HostileArchive makes. The
// library opened beside the export supplies the expected values.
class SampleArchive : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch = new Scratch;
        cabinet = new w::CabinetPaths(samples::writeSampleCabinet(scratch->path() / "cim"));
        out = scratch->path() / "archive";
        const Outcome run = kavrin({"export", cabinet->cabinetDirectory.string(), out.string(), "--html", "--quiet"});
        ASSERT_EQ(run.status, 0) << run.err;
        library = new Library;
        ASSERT_EQ(library->init(), KAVRIN_OK);
    }
    // Released in reverse order of creation, the scratch directory last because the other two
    // refer to files in it. Deleting a pointer that a failed set-up left null does nothing.
    static void TearDownTestSuite() {
        delete library;
        delete cabinet;
        delete scratch;
    }
    static inline Scratch *scratch = nullptr;
    static inline w::CabinetPaths *cabinet = nullptr;
    static inline fs::path out;
    static inline Library *library = nullptr;
    Browser browser;
};

TEST_F(SampleArchive, EveryPageParsesAndEveryLinkResolvesInTheTree) {
    const json report = check({"tree", out.string()});
    EXPECT_EQ(report["errors"], json::array()) << report.dump(1);
    // The top page, seven folder pages and one page per message file.
    EXPECT_EQ(report["pages"], 1 + 7 + 34);
    // An empty error list means little if the checker found no links to follow, so a minimum is
    // required as well.
    EXPECT_GT(report["links"].get<int>(), 300);
}

TEST_F(SampleArchive, TheTopPageListsTheFoldersWithTheirCountsAndDates) {
    const json page = browser.open(out / "index.html");
    const FolderList folders = Library::folders(cabinet->cabinetDirectory.string());
    const json &table = page["tables"]["folders"];
    ASSERT_EQ(table["rows"].size(), folders.folders.size() + 1);
    for (size_t i = 0; i < folders.folders.size(); ++i) {
        const MessageList list = library->messages(folders.folders[i].path);
        // The limits start out reversed so that the first message replaces both: times 500 and 300
        // leave first at 300 and last at 500. The range has a meaning just for a folder with at
        // least one message.
        uint32_t first = UINT32_MAX, last = 0;
        for (const MessageSummary &m : list.messages) first = std::min(first, m.time), last = std::max(last, m.time);
        char range[64];
        const time_t a = first, b = last;
        std::strftime(range, sizeof range, "%Y-%m-%d", std::gmtime(&a));
        // Copied out because the next strftime writes into the same buffer.
        std::string from = range;
        std::strftime(range, sizeof range, "%Y-%m-%d", std::gmtime(&b));
        const json expected = {utf8(folders.folders[i].name), std::to_string(list.messages.size()), from, range, ""};
        EXPECT_EQ(table["rows"][i + 1], expected);
        // The heading row has no links, so folder i is row i + 1 but link i.
        EXPECT_EQ(table["links"][i]["text"], utf8(folders.folders[i].name));
    }
    EXPECT_EQ(table["links"][0]["href"], "In%20Basket/index.html");
    EXPECT_EQ(table["links"][2]["href"], "Archive%202000-2001/index.html");
}

TEST_F(SampleArchive, AFolderPageListsItsMessagesNewestFirstAndSortsBySubjectFromTheAddress) {
    const std::string folder = cabinet->cabinetDirectory.string() + "/RAILWAY.FLD";
    const MessageList list = library->messages(folder);
    const std::vector<const MessageSummary *> order = dateOrder(list);
    ASSERT_GT(order.size(), 5u);

    json page = browser.open(out / "Railway Club/index.html");
    EXPECT_EQ(page["h1"], json::array({"Railway Club"}));
    EXPECT_EQ(page["scripts"], 1);
    json table = page["tables"]["messages"];
    EXPECT_EQ(table["rows"][0], json::array({"Date", "Type", "From", "To", "Subject", "Section"}));
    std::vector<std::string> subjects, senders, links;
    for (const MessageSummary *m : order) {
        subjects.push_back(utf8(m->subject));
        senders.push_back(utf8(m->senderName));
        // The page is named after the message file with its last extension replaced, so
        // RAILWAY.FLD/00001007.THD gives 00001007.html.
        const std::string name(m->path.substr(m->path.rfind('/') + 1));
        links.push_back(name.substr(0, name.rfind('.')) + ".html");
    }
    EXPECT_EQ(column(table, 4), subjects);
    EXPECT_EQ(column(table, 2), senders);
    // The six column headings are sort links themselves and come first, which is why message i is
    // link i + 6.
    for (size_t i = 0; i < links.size(); ++i) EXPECT_EQ(table["links"][i + 6]["href"], links[i]);
    EXPECT_EQ(table["caption"], "Newest first");

    // #sort=subject: by subject, case aside, ties in date order.
    std::vector<std::string> bySubject = subjects;
    // The parameter is unsigned char because tolower is undefined for most negative values, which
    // bytes above 0x7F can be as plain char. In the default C locale those bytes stay unchanged,
    // so just the ASCII letters fold.
    auto folded = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    std::stable_sort(bySubject.begin(), bySubject.end(), [&](const std::string &a, const std::string &b) {
        return folded(a) < folded(b);
    });
    // If both orders were equal, a page that ignored the fragment would still show the expected
    // rows.
    ASSERT_NE(bySubject, subjects) << "the folder's subjects are already in date order";
    page = browser.open(out / "Railway Club/index.html", "#sort=subject");
    table = page["tables"]["messages"];
    EXPECT_EQ(column(table, 4), bySubject);
    EXPECT_EQ(table["caption"], "Sorted by subject");
    // A heading sorted by sorts the other way when clicked again.
    EXPECT_EQ(table["links"][4]["href"], "#sort=-subject");
    page = browser.open(out / "Railway Club/index.html", "#sort=-subject");
    // Just the first row is compared, since reversing the list also swaps equal subjects with each
    // other, an order the page need not share.
    std::reverse(bySubject.begin(), bySubject.end());
    EXPECT_EQ(column(page["tables"]["messages"], 4).front(), bySubject.front());
}

// The nodes of a thread map as nested lists: author and replies.
json treeOf(const ThreadMap &map, std::optional<size_t> node) {
    json items = json::array();
    // The loop walks the siblings and the recursion the children; an empty optional gives an empty
    // array, which ends a branch. The links must not form a cycle, or this would not return. A
    // root Ann answered by Bob gives one item "Ann" whose replies hold one item "Bob" with no
    // replies.
    for (; node; node = map.nodes[*node].nextSibling)
        items.push_back({{"text", map.nodes[*node].author}, {"replies", treeOf(map, map.nodes[*node].firstChild)}});
    return items;
}

// Works on a copy, so the page keeps its links for the later checks. Dropping href at each level
// leaves the two keys that treeOf produces.
json withoutLinks(json tree) {
    for (json &item : tree) {
        item.erase("href");
        item["replies"] = withoutLinks(item["replies"]);
    }
    return tree;
}

TEST_F(SampleArchive, AThreadPageShowsTheReplyTreeAndEveryMessageWithItsLinks) {
    const std::string path = cabinet->cabinetDirectory.string() + "/RAILWAY.FLD/00001007.THD";
    ThreadMapOptions mapOptions;
    mapOptions.charset = Charset::Utf8;
    const ThreadMap map = library->threadMap(path, mapOptions);
    ReadOptions readOptions;
    readOptions.charset = Charset::Utf8;
    // The text is compared with the page's exactly, so tabs have to be expanded here as they are
    // there.
    readOptions.expandTabs = true;
    const CimDocument document = library->read(path, readOptions);
    ASSERT_GT(document.messages.size(), 3u);

    const json page = browser.open(out / "Railway Club/00001007.html");
    ASSERT_EQ(page["trees"].size(), 1u);
    EXPECT_EQ(withoutLinks(page["trees"][0]), treeOf(map, 0));
    // Each node of the tree leads to its message.
    std::map<std::string, std::string> sectionOf;
    // The keys carry the '#' so that a link's href can be looked up as it stands: "#m3" finds the
    // heading of the section with id "m3".
    for (const json &s : page["sections"]) sectionOf["#" + s["id"].get<std::string>()] = s["heading"];
    // A std::function, because the lambda has to call itself by name. An ASSERT that fails inside
    // leaves the current call, not the whole test.
    std::function<void(const json &)> follow = [&](const json &items) {
        for (const json &item : items) {
            ASSERT_TRUE(sectionOf.contains(item["href"])) << item.dump();
            EXPECT_NE(sectionOf[item["href"]].find(item["text"].get<std::string>()), std::string::npos);
            follow(item["replies"]);
        }
    };
    follow(page["trees"][0]);

    ASSERT_EQ(page["sections"].size(), document.messages.size());
    for (size_t i = 0; i < document.messages.size(); ++i) {
        const CimMessage &m = document.messages[i];
        const json &s = page["sections"][i];
        EXPECT_EQ(s["id"], "m" + std::to_string(m.number));
        EXPECT_EQ(s["heading"], std::to_string(m.number) + ". " + m.senderName);
        EXPECT_EQ(s["pre"], m.text);
        // Up to the message it answers, down to each reply.
        std::vector<std::string> up, down;
        // The first link whose text starts with the parent's number, a dot and a space goes up,
        // and the others go down. The dot keeps apart numbers that share digits: "12. " does not
        // start with "1. ". For a message without a parent nothing can go up, so a stray link
        // lands in down and breaks the comparison with its replies.
        for (const json &link : s["links"]) {
            const std::string text = link["text"];
            if (link["href"] == "#tree") continue;
            (up.empty() && m.parent && text.rfind(std::to_string(document.messages[*m.parent].number) + ". ", 0) == 0
                 ? up
                 : down)
                .push_back(link["href"]);
        }
        if (m.parent) {
            EXPECT_EQ(up, std::vector<std::string>{"#m" + std::to_string(document.messages[*m.parent].number)});
        }
        std::vector<std::string> replies;
        // parent is a position in document.messages counted from 0, not the number shown on the
        // page, so replies are found by comparing element addresses. That holds because m is a
        // reference into the same vector and not a copy.
        for (const CimMessage &r : document.messages)
            if (r.parent && &document.messages[*r.parent] == &m) replies.push_back("#m" + std::to_string(r.number));
        EXPECT_EQ(down, replies) << s.dump();
    }
    // Across, to the neighbours in the folder page's order.
    const MessageList list = library->messages(cabinet->cabinetDirectory.string() + "/RAILWAY.FLD");
    const std::vector<const MessageSummary *> order = dateOrder(list);
    const auto at = std::find_if(order.begin(), order.end(), [&](auto *m) { return m->path == path; });
    ASSERT_NE(at, order.end());
    std::vector<std::string> across;
    for (const json &link : page["navs"]["pager"]) across.push_back(link["href"]);
    auto pageOf = [](const MessageSummary *m) {
        const std::string name(m->path.substr(m->path.rfind('/') + 1));
        return name.substr(0, name.rfind('.')) + ".html";
    };
    // The newer neighbour is expected first, then the older one. The first message in the order
    // lacks the one and the last lacks the other.
    std::vector<std::string> expected;
    if (at != order.begin()) expected.push_back(pageOf(*(at - 1)));
    if (at + 1 != order.end()) expected.push_back(pageOf(*(at + 1)));
    EXPECT_EQ(across, expected);
    EXPECT_EQ(page["navs"]["trail"], json::parse(R"([{"href":"../index.html","text":"Filing cabinet"},
                                                      {"href":"index.html","text":"Railway Club"}])"));
}

TEST_F(SampleArchive, AnEmailPageShowsItsHeaderFieldsAndItsText) {
    const std::string path = cabinet->cabinetDirectory.string() + "/RAILWAY.FLD/00001001.PLX";
    ReadOptions readOptions;
    readOptions.charset = Charset::Utf8;
    readOptions.expandTabs = true;
    const CimDocument document = library->read(path, readOptions);
    ASSERT_EQ(document.messages.size(), 1u);
    const CimMessage &m = document.messages.front();

    const json page = browser.open(out / "Railway Club/00001001.html");
    EXPECT_EQ(page["h1"], json::array({m.subject}));
    EXPECT_EQ(page["title"], m.subject);
    ASSERT_EQ(page["fields"].size(), 1u);
    std::map<std::string, json> fields;
    for (const json &f : page["fields"][0]) fields[f[0]] = f[1];
    EXPECT_EQ(fields["From"], json::array({m.senderName + " <" + m.senderAddress + ">"}));
    std::vector<std::string> to;
    for (const Recipient &r : m.recipients)
        if (r.role == RecipientRole::To) to.push_back(r.name + " <" + r.address + ">");
    EXPECT_EQ(fields["To"], to);
    EXPECT_EQ(page["pre"], json::array({m.text}));
    EXPECT_EQ(page["scripts"], 0);
}

// A cabinet whose names and texts try everything a page must survive.
class HostileArchive : public ::testing::Test {
protected:
    void SetUp() override {
        w::Cabinet c;
        // The display name becomes a directory of the archive. In a URL '#' would start a fragment
        // and '%' an escape, so links have to encode both.
        w::Folder folder{{"ODD", "FLD", "Odd #1 100%", {}}, {}, true};
        w::ForumMessageFile script = forumMessage("<img src=x onerror=alert(2)>", w::cimDate(1996, 5, 1, 12),
                                                  "\"><script>alert(3)</script>", "1,1");
        script.text = "<script>alert(1)</script>\r\n";
        folder.files.push_back({"A#1%.MSG", w::encode(script)});
        folder.files.push_back({"B?.MSG", w::encode(forumMessage("Question", w::cimDate(1996, 5, 2), "Ann", "2,2"))});
        // Byte E9 is an accented letter in Windows-1252 but not valid UTF-8 by itself, so a link
        // to this file works just if the name is carried byte by byte.
        folder.files.push_back({"C\xE9.MSG", w::encode(forumMessage("Caf\xE9", w::cimDate(1996, 5, 3), "Bob", "3,3"))});
        w::Bytes cut = w::encode(forumMessage("Cut short", w::cimDate(1996, 5, 4), "Cy", "4,4"));
        w::truncate(cut, 40);  // inside the second header: not listed
        folder.files.push_back({"D.MSG", cut});
        folder.files.push_back({"NOTES.TXT", "not a CIM file\r\n"});
        c.folders = {folder};
        cabinet = w::writeCabinet(dir.path() / "cim", c);
    }
    Scratch dir;
    w::CabinetPaths cabinet;
    Browser browser;
};

TEST_F(HostileArchive, MarkupInAMessageShowsAsTextAndOddNamesStillLink) {
    const fs::path out = dir.path() / "archive";
    const Outcome run = kavrin({"export", cabinet.cabinetDirectory.string(), out.string(), "--html"});
    ASSERT_EQ(run.status, 1) << run.err;  // the file cut short and the one that is no CIM file
    const json report = check({"tree", out.string()});
    EXPECT_EQ(report["errors"], json::array()) << report.dump(1);

    const json page = browser.open(out / "Odd #1 100%" / "A#1%.html");
    Library library;
    ASSERT_EQ(library.init(), KAVRIN_OK);
    ReadOptions utf8;
    utf8.charset = Charset::Utf8;
    const std::string text = library.read((cabinet.folders[0] / "A#1%.MSG").string(), utf8).messages.at(0).text;
    // Confirms that the tag really is in the stored text; otherwise the comparison with the page
    // could hold without proving anything.
    EXPECT_EQ(text.rfind("<script>alert(1)</script>", 0), 0u) << text;
    EXPECT_EQ(page["pre"], json::array({text}));
    EXPECT_EQ(page["h1"], json::array({"<img src=x onerror=alert(2)>"}));
    EXPECT_EQ(page["scripts"], 0);
    // The dump writes a "<" inside text as &lt;, so a literal "<img" here would mean that the
    // subject had become an element.
    EXPECT_EQ(browser.lastDump.find("<img"), std::string::npos);
    std::map<std::string, json> fields;
    for (const json &f : page["fields"][0]) fields[f[0]] = f[1];
    EXPECT_EQ(fields["From"], json::array({"\"><script>alert(3)</script> <1,1>"}));

    const json folder = browser.open(out / "Odd #1 100%" / "index.html");
    EXPECT_EQ(folder["scripts"], 1);
    std::vector<std::string> hrefs;
    for (const json &link : folder["tables"]["messages"]["links"]) hrefs.push_back(link["href"]);
    // The heading links come first, then the messages by date: C of 3 May, B of 2 May, A of 1 May.
    // The date heading already offers "-date" because the page starts out sorted by date.
    EXPECT_EQ(hrefs, (std::vector<std::string>{"#sort=-date", "#sort=type", "#sort=from", "#sort=to", "#sort=subject",
                                               "#sort=section", "C%E9.html", "B%3F.html", "A%231%25.html"}));
    EXPECT_EQ(folder["problems"], json::array({"D.MSG: a header cannot be read", "NOTES.TXT: not a CIM file"}));
    const json top = browser.open(out / "index.html");
    // SetUp defines one folder, yet it stands at index 2, because the top page lists others as
    // well, In Basket among them.
    EXPECT_EQ(top["tables"]["folders"]["links"][2]["href"], "Odd%20%231%20100%25/index.html");
}

TEST_F(HostileArchive, TheCheckerFindsWhatABrokenPageWouldDo) {
    const fs::path out = dir.path() / "archive";
    ASSERT_EQ(kavrin({"export", cabinet.cabinetDirectory.string(), out.string(), "--html"}).status, 1);
    const std::string good = readBytes(out / "index.html");
    struct Damage {
        const char *name, *from, *to, *reported;
    };
    // The style case changes the element's content, so the hash in the page's policy no longer
    // matches it. In every case the last string is a piece of the message the checker has to give.
    const std::vector<Damage> damages = {
        {"link_to_a_missing_file", "In%20Basket/index.html", "In%20Basket/gone.html", "no file"},
        {"link_out_of_the_tree", "In%20Basket/index.html", "../../etc/passwd", "leaves the tree"},
        {"absolute_link", "In%20Basket/index.html", "https://example.com/", "leaves the tree"},
        {"fragment_without_target", "index.csv", "index.html#nowhere", "no element with id"},
        {"style_not_admitted", "<style>", "<style>p{}", "does not admit"},
        {"inline_handler", "<table class", "<table onclick=\"x()\" class", "inline handler"},
        {"image_loaded", "<main>", "<main><img src=\"x.png\" alt=\"\">", "loads a resource"},
        {"parse_error", "<main>", "<main></div>", "HTML5 parse error"},
    };
    for (const Damage &d : damages) {
        // Each case starts from the undamaged page, so the damages do not add up and a report can
        // be traced to a single change.
        std::string page = good;
        const size_t at = page.find(d.from);
        // Stops with the case's name when the page does not contain the text to be replaced;
        // replace would throw on such a position.
        ASSERT_NE(at, std::string::npos) << d.name;
        page.replace(at, std::string(d.from).size(), d.to);
        w::writeBytes(out / "index.html", page);
        const json report = check({"tree", out.string()});
        ASSERT_FALSE(report["errors"].empty()) << d.name;
        EXPECT_NE(report["errors"].dump().find(d.reported), std::string::npos) << d.name << ": " << report.dump();
    }
}

TEST(ArchiveRuns, TwoExportsAreByteIdenticalForAnyNumberOfJobs) {
    Scratch dir;
    const auto cabinet = samples::writeSampleCabinet(dir.path() / "cim");
    const std::string cab = cabinet.cabinetDirectory.string();
    ASSERT_EQ(kavrin({"export", cab, dir / "one", "--html", "--jobs", "1"}).status, 0);
    ASSERT_EQ(kavrin({"export", cab, dir / "many", "--html", "--jobs", "8"}).status, 0);
    const auto tree = readTree(dir.path() / "one");
    // One worker and eight must give the same file names and bytes, so the output may not depend
    // on the order in which jobs finish.
    EXPECT_EQ(tree, readTree(dir.path() / "many"));
    // The text export beside it is the same as without the archive.
    ASSERT_EQ(kavrin({"export", cab, dir / "text"}).status, 0);
    // The loop runs over the text export, so pages that exist in the archive alone are passed
    // over, while a file the archive lacks makes at throw.
    for (const auto &[name, bytes] : readTree(dir.path() / "text"))
        if (name != "index.csv" && name != "index.jsonl") {
            EXPECT_EQ(tree.at(name), bytes) << name;
        }
}

}  // namespace
}  // namespace kavrin::clitest

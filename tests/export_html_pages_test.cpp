// The web archive's parts that need no cabinet: what outside text becomes on
// a page, link targets for names that need not be UTF-8, and the list pages
// built from plain values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/common_paths.h"
#include "export/html_files.h"
#include "export/html_lists.h"
#include "export/html_page.h"
#include "export/html_text.h"

namespace kavrin::html {
namespace {

// in and out are std::string and not C strings because one case contains a zero byte, which would
// end a C string early.
struct TextCase {
    const char *name;
    std::string in;
    std::string out;
};

TEST(HtmlText, OutsideTextNeverBecomesMarkup) {
    // A C0 control becomes the character at U+2400 plus its code: 0x1B gives U+241B, the bytes E2
    // 90 9B, and the zero byte gives U+2400. Delete lies outside that run and has its own picture,
    // U+2421. C1 controls and noncharacters become U+FFFD, one for each character and not for each
    // byte.
    const std::vector<TextCase> cases = {
        {"script_element_shows_as_text", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"attribute_quotes_cannot_close_a_value", "\" onmouseover='x'", "&quot; onmouseover=&#39;x&#39;"},
        {"character_references_stay_literal", "&amp; &#60;", "&amp;amp; &amp;#60;"},
        {"tab_and_line_feed_kept", "a\tb\nc", "a\tb\nc"},
        {"c0_controls_as_pictures", std::string("\x01\x1B[2J\r\x0C", 7) + std::string(1, '\0'),
         "\xE2\x90\x81\xE2\x90\x9B[2J\xE2\x90\x8D\xE2\x90\x8C\xE2\x90\x80"},
        {"del_as_its_picture", "a\x7F", "a\xE2\x90\xA1"},
        {"c1_controls_replaced", "x\xC2\x81y\xC2\x9Dz", "x\xEF\xBF\xBDy\xEF\xBF\xBDz"},
        {"noncharacters_replaced", "\xEF\xB7\x90\xEF\xBF\xBE\xF0\x9F\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"other_characters_kept", "Caf\xC3\xA9 \xE2\x80\x94 \xC2\xA0\xF0\x9F\x98\x80", "Caf\xC3\xA9 \xE2\x80\x94 \xC2\xA0\xF0\x9F\x98\x80"},
    };
    for (const TextCase &c : cases) EXPECT_EQ(text(c.in), c.out) << c.name;
}

TEST(HtmlLinks, EveryByteOfANameSurvivesTheUrl) {
    // The slash stays because it separates directories. A lone E9 byte becomes %E9 without being
    // read as a character, while the UTF-8 form in the next check gives two escapes, %C3%A9.
    EXPECT_EQ(rescue::percentEncodedPath("Caf\xE9 Notes/a#b?c%d.html"), "Caf%E9%20Notes/a%23b%3Fc%25d.html");
    // The colon has to be encoded too, since a relative link such as "x:y" would be read as having
    // a scheme.
    EXPECT_EQ(rescue::percentEncodedPath("Caf\xC3\xA9/x:y&z+~_-.html"), "Caf%C3%A9/x%3Ay%26z%2B~_-.html");

    struct Case {
        const char *from, *to, *url;
    };
    // Both paths are counted from the archive's root. Directories they share are dropped, and each
    // one left over on the from side costs a "../": from a/b/c.html to a/d.html, a is shared and b
    // is left, which gives ../d.html.
    const std::vector<Case> cases = {
        {"index.html", "Railway Club/index.html", "Railway%20Club/index.html"},
        {"Railway Club/index.html", "index.html", "../index.html"},
        {"Railway Club/index.html", "Railway Club/00001001.html", "00001001.html"},
        {"Railway Club/a.html", "Caf\xE9/b.html", "../Caf%E9/b.html"},
        {"a/b/c.html", "a/d.html", "../d.html"},
        {"index.html", "index.csv", "index.csv"},
    };
    for (const Case &c : cases) EXPECT_EQ(rescue::relativeUrl(c.from, c.to), c.url) << c.from << " -> " << c.to;
}

TEST(HtmlPage, PolicyAdmitsOurStyleAndScriptByHashAndNothingElse) {
    const std::string policy = securityPolicy(true);
    // rfind with position 0 can match at the start alone, so this tests a prefix: the policy has
    // to begin by refusing everything.
    EXPECT_EQ(policy.rfind("default-src 'none'; style-src 'sha256-", 0), 0u) << policy;
    EXPECT_NE(policy.find("; script-src 'sha256-"), std::string::npos);
    // Keywords such as 'unsafe-inline' would let markup from a message run in spite of the hashes.
    EXPECT_EQ(policy.find("unsafe"), std::string::npos);
    EXPECT_EQ(securityPolicy(false).find("script-src"), std::string::npos);

    Frame frame;
    frame.title = "<b>Notes</b>";
    frame.trail = {Link{"../index.html", "Filing cabinet"}};
    // The href is given already encoded and must come out unchanged, while the label is plain text
    // and has its ampersand escaped.
    frame.next = Link{"a%23b.html", "Next & last"};
    const std::string p = page(frame, "<p>x</p>\n");
    EXPECT_EQ(p.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n", 0), 0u);
    EXPECT_NE(p.find("<title>&lt;b&gt;Notes&lt;/b&gt;</title>"), std::string::npos);
    EXPECT_NE(p.find("<a href=\"a%23b.html\">Next &amp; last</a>"), std::string::npos);
    EXPECT_EQ(p.find("<script>"), std::string::npos);
}

// The page name is derived from the file name, so A.MSG links to A.MSG.html. name is copied into
// the entry and not moved, because it is needed again for the page.
FolderEntry message(std::string name, std::string date, std::string subject) {
    FolderEntry e;
    e.name = name;
    e.kind = 2;
    e.date = std::move(date);
    e.subject = std::move(subject);
    e.page = name + ".html";
    return e;
}

TEST(HtmlLists, FolderPageListsNewestFirstAndNamesWhatItCouldNotShow) {
    FolderListing folder;
    folder.name = "Railway <Club>";
    folder.location = "CABINET/RAILWAY.FLD";
    // A and D share a date to show how ties are ordered, and C has none.
    folder.entries = {message("A.MSG", "1995-03-05T14:03:09", "Old"), message("B.MSG", "2001-01-01T00:00:00", "New"),
                      message("C.MSG", "", "Undated"), message("D.MSG", "1995-03-05T14:03:09", "Same time")};
    FolderEntry stray;
    stray.name = "NOTES.TXT";
    stray.problem = "not a CIM file";
    folder.entries.push_back(stray);
    // B has a problem and a page as well, unlike the stray file, so it has to appear both in the
    // table and among the problems.
    folder.entries[1].problem = "the message text cannot be read";

    // B is newest; A and D tie and keep their listed order; the undated C comes last. Index 4, the
    // stray file, is left out because it is no message.
    EXPECT_EQ(dateOrder(folder.entries), (std::vector<size_t>{1, 0, 3, 2}));
    const std::string p = folderPage(folder, "../index.html");
    const size_t newer = p.find(">New</a>"), older = p.find(">Old</a>"), same = p.find(">Same time</a>"),
                 undated = p.find(">Undated</a>");
    ASSERT_NE(newer, std::string::npos);
    EXPECT_LT(newer, older);
    EXPECT_LT(older, same);
    EXPECT_LT(same, undated);
    EXPECT_NE(p.find("<h1>Railway &lt;Club&gt;</h1>"), std::string::npos);
    // The key keeps the seconds that the visible cell drops.
    EXPECT_NE(p.find("<td class=\"date\" data-key=\"1995-03-05T14:03:09\">1995-03-05 14:03</td>"), std::string::npos);
    EXPECT_NE(p.find("<li>NOTES.TXT: not a CIM file</li>"), std::string::npos);
    EXPECT_NE(p.find("<li><a href=\"B.MSG.html\">B.MSG</a>: the message text cannot be read</li>"), std::string::npos);
    EXPECT_NE(p.find("<script>"), std::string::npos);

    const FolderSummary s = summarise(folder, "Railway/index.html");
    // Four messages, because the stray file does not count as one; two problems, because it and B
    // each have one. C's empty date must not become the first date, although an empty string sorts
    // before all others.
    EXPECT_EQ(s.messages, 4u);
    EXPECT_EQ(s.problems, 2u);
    EXPECT_EQ(s.first, "1995-03-05T14:03:09");
    EXPECT_EQ(s.last, "2001-01-01T00:00:00");
    const std::string top = topPage("/cim/CABINET", {s});
    EXPECT_NE(top.find("<a href=\"Railway/index.html\">Railway &lt;Club&gt;</a>"), std::string::npos);
    EXPECT_NE(top.find("<td class=\"date\">1995-03-05</td><td class=\"date\">2001-01-01</td>"), std::string::npos);
}

}  // namespace
}  // namespace kavrin::html

namespace kavrin::html {
namespace {

// The "Listed" values differ from what the test messages contain, so a check can tell whether a
// page took a field from the folder list or from the message. page should lie in Odd/, as the
// expected relative links are counted from there.
PagePlace placeIn(std::string page) {
    PagePlace place;
    place.page = std::move(page);
    place.folderPage = "Odd/index.html";
    place.topPage = "index.html";
    place.folderName = "Odd";
    place.source = "CABINET/ODD.FLD/X.THD";
    place.entry.subject = "Listed subject";
    place.entry.from = "Listed sender";
    place.entry.date = "1996-05-01T12:00:00";
    return place;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t count(const std::string &text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

CimMessage threadMessage(uint32_t id, uint32_t parent, std::string author) {
    CimMessage m;
    m.kind = KindForumThread;
    m.messageId = id;
    m.parentId = parent;
    m.senderName = std::move(author);
    m.subject = "Loop";
    m.text = "Text of " + std::to_string(id) + "\n";
    return m;
}

TEST(HtmlFiles, AThreadWhoseParentsFormACycleShowsEveryMessageOnceInAWellFormedTree) {
    // 1 answers 3, 3 answers 2, 2 answers 1: no root; the map's links form a cycle.
    CimDocument document;
    document.kind = KindForumThread;
    document.messages = {threadMessage(1, 3, "Ann"), threadMessage(2, 1, "Bob"), threadMessage(3, 2, "Cy")};
    for (unsigned i = 0; i < 3; ++i) {
        document.messages[i].number = i + 1;
        // parent is a position from 0 while number counts from 1. For i = 0, 1, 2 this gives
        // positions 2, 0, 1, which are messages 3, 1, 2 and agree with the parent ids above.
        document.messages[i].parent = (i + 2) % 3;
    }
    ThreadMap map;
    map.nodes.resize(3);
    for (size_t i = 0; i < 3; ++i) {
        map.nodes[i].author = document.messages[i].senderName;
        map.nodes[i].messageId = document.messages[i].messageId;
        map.nodes[i].parentId = document.messages[i].parentId;
        // Node 0 leads to 1, 1 to 2 and 2 back to 0, so a walk that just followed firstChild would
        // not end. threadPage has to notice a node it has already shown.
        map.nodes[i].firstChild = (i + 1) % 3;
    }
    const std::string page = threadPage(document, map, placeIn("Odd/X.html"));
    EXPECT_EQ(count(page, "<a href=\"#m1\">Ann</a>"), 1u);
    EXPECT_EQ(count(page, "<a href=\"#m2\">Bob</a>"), 1u);
    EXPECT_EQ(count(page, "<a href=\"#m3\">Cy</a>"), 1u);
    EXPECT_EQ(count(page, "<ul"), count(page, "</ul>"));
    EXPECT_EQ(count(page, "<li>"), count(page, "</li>"));
    // Every message here has a parent, so there is no natural root; the tree is expected to start
    // at the first message.
    EXPECT_NE(page.find("<ul class=\"tree\"><li><a href=\"#m1\">Ann</a> <span class=\"quiet\">"), std::string::npos);
    EXPECT_EQ(count(page, "<section class=\"message\""), 3u);
    EXPECT_NE(page.find("In reply to <a href=\"#m3\">3. Cy</a> \u00B7 Replies: <a href=\"#m2\">2. Bob</a>"),
              std::string::npos);
    EXPECT_NE(page.find("<a href=\"../index.html\">Filing cabinet</a><a href=\"index.html\">Odd</a>"),
              std::string::npos);
}

TEST(HtmlFiles, AFileThatCouldNotBeReadGetsAPageThatSaysSoWithItsListedFields) {
    CimDocument document;
    document.kind = KindForumMessage;
    // The document holds no messages, so the subject, sender and date on the page can come just
    // from the entry that placeIn fills.
    document.result = ResultHeaderUnreadable;
    document.complete = false;
    document.missingBytes = 120;
    const std::string page = messagePage(document, placeIn("Odd/Y.html"));
    EXPECT_NE(page.find("<h1>Listed subject</h1>"), std::string::npos);
    EXPECT_NE(page.find("Nothing of it could be shown. The file is cut short: 120 bytes that it declares are missing."),
              std::string::npos);
    EXPECT_NE(page.find("<dt>From</dt><dd>Listed sender</dd>"), std::string::npos);
    EXPECT_NE(page.find("<dt>Created</dt><dd>1996-05-01 12:00</dd>"), std::string::npos);
    EXPECT_EQ(page.find("<pre"), std::string::npos);
}

TEST(HtmlFiles, AnEmailPageNamesEveryRecipientItsFilesAndADateThatIsNoRealDate) {
    CimDocument document;
    document.kind = KindEMail;
    CimMessage m;
    m.kind = KindEMail;
    m.subject = "Photos";
    m.senderName = "Jos\xC3\xA9";
    m.senderAddress = "70000,1";
    m.recipients = {{RecipientRole::To, "Ann", "1,1"}, {RecipientRole::Cc, "Bob", "2,2"}, {RecipientRole::Bcc, "", "3,3"}};
    // The year is stored as an offset from 1970, so 25 means 1995. Neither 31 February nor hour 25
    // exists, and the page has to show the stored numbers instead of a date rolled over to a valid
    // one.
    m.created = StoredDate{0, 0, 25, 31, 2, 25, false};
    m.files = {FileItem{"GARRATT.GIF", "C:\\PIC\\GARRATT.GIF", 12345, 2, {}}};
    m.emailType = EmailType::ReceivedCabinet;
    m.text = "Line one\n\tindented\n";
    document.messages = {m};
    const std::string page = messagePage(document, placeIn("Odd/Z.html"));
    EXPECT_NE(page.find("<p class=\"facts\">E-mail (received, filed in the cabinet)</p>"), std::string::npos);
    // A recipient without a name is shown by the address alone, with no space before it. The angle
    // brackets are part of the text and therefore escaped.
    EXPECT_NE(page.find("<dt>From</dt><dd>Jos\xC3\xA9 &lt;70000,1&gt;</dd>\n<dt>To</dt><dd>Ann &lt;1,1&gt;</dd>\n"
                        "<dt>Copy to</dt><dd>Bob &lt;2,2&gt;</dd>\n<dt>Blind copy</dt><dd>&lt;3,3&gt;</dd>\n"),
              std::string::npos);
    EXPECT_NE(page.find("<dt>Created</dt><dd>not a real date (stored as 1995-2-31 25:0:0)</dd>"), std::string::npos);
    EXPECT_NE(page.find("<dt>File</dt><dd>GIF file: GARRATT.GIF (C:\\PIC\\GARRATT.GIF), 12345 bytes</dd>"),
              std::string::npos);
    EXPECT_NE(page.find("<pre class=\"text\">Line one\n\tindented\n</pre>"), std::string::npos);
}

}  // namespace
}  // namespace kavrin::html

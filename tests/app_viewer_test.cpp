// The file viewer in process, offscreen: the text view against the
// library's own output, long lines, files that cannot be converted, thread
// trees (damaged, large, outgrowing the file, beyond the map's limits, out of
// memory), a start-up directory another user cannot write, the notice line,
// the window's layout and position, help, and printing to a PDF file checked
// with poppler (a cancelled printout too).
#include <gtest/gtest.h>

#include <kavrinw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/string_table.h"
#include "app/dlg_main.h"
#include "app/dlg_param_viewer.h"
#include "app/dlg_viewer.h"
#include "app/resources/templates.h"
#include "app_message_watcher.h"
#include "app_qt_support.h"
#include "app_run_support.h"
#include "qtkit/help_window.h"
#include "qtkit/message_box.h"
#include "testing/cim_writer.h"

namespace wkavrin {
namespace {

namespace w = kavrin::writer;
using kavrin::testing::fileExists;
using ViewerId = ctl::Viewer;

// Follows next from the root only, so it suits flat lists such as the text view; replies and texts
// below a tree's roots are not in the result.
std::vector<std::string> shownLines(const QFoldList *list) {
    std::vector<std::string> lines;
    for (const WKVFLItem *l = list->root(); l; l = l->next) lines.emplace_back(l->text);
    return lines;
}

// Lines of a text file as the library writes them (CR LF).
std::vector<std::string> fileLines(const std::string &path) {
    const std::string bytes = w::readBytes(path);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find("\r\n", at);
        // A last line without CR LF is still taken, and the step of 2 then goes past the end and
        // stops the loop. A closing CR LF adds no empty line: for "A\r\n" the next start is 3, the
        // size.
        if (end == std::string::npos) end = bytes.size();
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Messages (and their text lines) in display order with their depths.
struct ShownMessage {
    std::string author;
    // 0 for a root, 1 for a reply to it.
    int depth;
    std::vector<std::string> text;
};
// Walks the whole tree without recursion: down to the first child, else on to the next sibling,
// else up until an ancestor has one.
std::vector<ShownMessage> shownMessages(const QFoldList *list) {
    std::vector<ShownMessage> messages;
    // Every line, whatever is open or hidden.
    const WKVFLItem *l = list->root();
    while (l) {
        if (l->message) messages.push_back({l->text, QFoldList::depthOf(l), {}});
        // A text line goes to the message met last, so a message's text must come before its
        // replies in the walk.
        if (l->textLine && !messages.empty()) messages.back().text.emplace_back(l->text);
        if (l->firstChild) {
            l = l->firstChild;
            continue;
        }
        while (l && !l->next) l = l->parent;
        // The climb ends at null after the last root's subtree, and that ends the walk.
        if (l) l = l->next;
    }
    return messages;
}

// The texts of the thread map the library gives for a file, by author.
std::map<std::string, std::string> mapTexts(const std::string &path, const ViewerParameters &p) {
    // More room than the 32769 passed to the call below, so the loop over the nodes meets an empty
    // entry before the array ends.
    std::vector<ThreadMapNode> nodes(40000);
    std::vector<char> text(64 << 20);
    // These switches and the sizes below must follow the viewer's parameters, or the texts would
    // be wrapped or expanded differently from those in the tree.
    uint16_t flags = AnsiCharset;
    if (p.lineWrap) flags |= LineWrap;
    if (p.stripEmptyLines) flags |= StripEmptyLines;
    if (p.expandTabs) flags |= ExpandTabs;
    EXPECT_EQ(DLL_GETTHREADMAP(path.c_str(), nodes.data(), text.data(), static_cast<uint32_t>(text.size()), flags,
                               p.lineWrap ? p.lineLength : 0, p.tabSize, 32769),
              KAVRIN_QUERY_OK);
    std::map<std::string, std::string> texts;
    for (const ThreadMapNode &node : nodes) {
        if (!node.author && !node.text) break;
        // The text is copied, so the result outlives the local buffers. A later node with the same
        // author replaces the earlier one, which is why the threads compared with this map give
        // each message its own author name.
        texts[node.author] = node.text ? node.text : "";
    }
    return texts;
}

// Puts a line feed between lines and none after the last: {"a", "b"} gives "a\nb". No lines give
// an empty string, which is also what mapTexts stores for a message without text.
std::string joined(const std::vector<std::string> &lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

// Sets the ids, author and text only; parent 0 makes a root. The links to children and siblings
// are left to linkThread or writeThread, one of which has to run before the file is written.
w::ForumThreadMessage threadMessage(uint32_t id, uint32_t parent, const std::string &author, const std::string &text) {
    w::ForumThreadMessage m;
    m.header.messageId = id;
    m.header.parentId = parent;
    m.header.authorName = author;
    m.text = text;
    return m;
}

// Runs a shell command and returns its standard output. The exit status is dropped, and a pipe
// that cannot be opened gives an empty string, so a failing tool shows up as text missing from the
// result. Error output is included only if the command redirects it.
std::string run(const std::string &command) {
    std::string out;
    FILE *pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    size_t n = 0;
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    if (pipe) ::pclose(pipe);
    return out;
}

// A field of pdfinfo's report.
std::string pdfField(const std::string &pdfinfo, const std::string &name) {
    // The added line feed lets the first line match like the others, so a name is found at the
    // start of a line only.
    const std::string info = "\n" + pdfinfo;
    const size_t at = info.find("\n" + name + ":");
    if (at == std::string::npos) return std::string();
    // The 2 skips the line feed and the colon: for "\nPages:   3" found at 0 the search starts at
    // 7, the first blank.
    const size_t start = info.find_first_not_of(' ', at + name.size() + 2);
    // On a last line without a line feed find gives npos, and the length then reaches to the end
    // of the report.
    return info.substr(start, info.find('\n', start) - start);
}

// Fixture with an open viewer: the base class brings up the main dialog and the application, and
// link is made on top of them. A failed ASSERT in SetUp keeps the test body from running, so the
// tests use viewer() and list() without checking them.
class FileViewer : public kavrin::testing::MainDialogTest {
protected:
    void SetUp() override {
        MainDialogTest::SetUp();
        link = std::make_unique<ViewerLink>(*appli);
        ASSERT_TRUE(link->open());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer()));
    }
    void TearDown() override {
        // The link was made from the application object, so it goes before the base class takes
        // its own part down.
        link.reset();
        MainDialogTest::TearDown();
    }
    WKVDlgViewer *viewer() { return link->viewer(); }
    QFoldList *list() { return viewer()->foldList(); }
    // Changes a copy of the stored parameters and stores it whole, so the fields change leaves
    // alone keep their values. The parameters dialog is not involved; tests call this before they
    // show a file.
    void setParameters(const std::function<void(ViewerParameters &)> &change) {
        ViewerParameters p = dialog().viewerParameters();
        change(p);
        dialog().setViewerParameters(p);
    }

    std::unique_ptr<ViewerLink> link;
};

TEST_F(FileViewer, TextViewOfEveryKindIsTheLibrarysOwnOutputLineByLine) {
    const std::string files[] = {"mail.plx", "forum.msg", "thread.thd", "article.art", "story.nws"};
    kavrin::testing::writeEMail(path(files[0]), "Mail");
    kavrin::testing::writeForumMessage(path(files[1]), "Forum");
    kavrin::testing::writeForumThread(path(files[2]), "Thread", 3);
    w::DisplayArticleFile article;
    // The tab, the long line and the empty line each meet a conversion option: expanding, wrapping
    // at 80 and keeping empty lines.
    article.text = "An article\twith a tab, and a line long enough to be wrapped by the library at its line length "
                   "of eighty characters.\r\n\r\nLast line\r\n";
    w::write(path(files[3]), article);
    w::NewsStoryFile story;
    // Two bytes above 0x7F, so a difference in the character set would show as well.
    story.text = "A news story.\r\nWith \xE9 and \x80.\r\n";
    w::write(path(files[4]), story);
    // Threads too, with the tree view off.
    setParameters([](ViewerParameters &p) { p.threadsTree = 0; });

    // Has to ask for the same conversion as the viewer does with the fixture's parameters: wrap at
    // 80 and tabs of 8, passed to KAVRINMAIN below. If the default parameters change, this line
    // and that call must change too.
    const uint16_t flags = NoSeparators | AnsiCharset | Header | MessageText | LineWrap | ExpandTabs;
    for (const std::string &name : files) {
        link->showFile(path(name), isThreadName(name));
        const std::string expected = path("expected.txt");
        const std::string source = path(name);
        // The list of source files ends with a null pointer.
        const char *specs[] = {source.c_str(), nullptr};
        ASSERT_EQ(KAVRINMAIN(flags, 0, 80, 8, expected.c_str(), specs, nullptr), KAVRIN_OK);
        const std::vector<std::string> want = fileLines(expected);
        // Without this, two empty results would count as equal and the comparison below would
        // prove nothing.
        ASSERT_GT(want.size(), 2u) << name;
        EXPECT_EQ(shownLines(list()), want) << name;
        EXPECT_FALSE(fileExists(path("viewer.tmp"))) << "the temporary file goes after the show";
    }
    // The loop ends with the last file, so that is the one remembered.
    EXPECT_EQ(appli->rememberedFile().path, path(files[4]));
}

TEST_F(FileViewer, ALineOf5000CharactersIsShownAs4096And904) {
    // With the wrap off the library leaves the line in one piece, so the split at 4096 that
    // follows is the viewer's.
    setParameters([](ViewerParameters &p) { p.lineWrap = 0; });
    w::DisplayArticleFile article;
    article.text = std::string(5000, 'x') + "\r\n\r\nend\r\n";
    w::write(path("long.art"), article);
    link->showFile(path("long.art"), false);
    const std::vector<std::string> lines = shownLines(list());
    const auto at = std::find(lines.begin(), lines.end(), std::string(4096, 'x'));
    ASSERT_NE(at, lines.end());
    // Keeps the two lines read below inside the vector.
    ASSERT_LT(at + 2, lines.end());
    EXPECT_EQ(*(at + 1), std::string(904, 'x'));
    EXPECT_EQ(*(at + 2), "") << "an empty line stays an empty line";
}

TEST_F(FileViewer, AFileThatIsNotCimGivesAnEmptyViewAndNoTemporaryFile) {
    kavrin::testing::writeJunk(path("junk.txt"));
    link->showFile(path("junk.txt"), false);
    EXPECT_EQ(list()->root(), nullptr);
    EXPECT_FALSE(fileExists(path("viewer.tmp")));
    // As a thread the library refuses it: nothing either.
    link->showFile(path("junk.txt"), true);
    EXPECT_EQ(list()->root(), nullptr);
    // A file that does not exist ends like one that is refused.
    link->showFile(path("missing.thd"), true);
    EXPECT_EQ(list()->root(), nullptr);
}

TEST_F(FileViewer, SeveralFilesGiveTheNoticeLineAlone) {
    kavrin::testing::writeForumMessage(path("a.msg"), "A");
    // Shows a file first, so the notice has to replace lines that are already there.
    link->showFile(path("a.msg"), false);
    link->showSeveral();
    ASSERT_NE(list()->root(), nullptr);
    EXPECT_EQ(shownLines(list()), std::vector<std::string>{"I can display only one file at a time..."});
    EXPECT_EQ(list()->displayedLines(), 1);
    // Here the text becomes the window title of the list and not a line in it, so the root stays
    // null.
    link->showNone(QStringLiteral("No file to display..."));
    EXPECT_EQ(list()->root(), nullptr);
    EXPECT_EQ(list()->windowTitle(), QStringLiteral("No file to display..."));
}

TEST_F(FileViewer, AThreadWithDuplicatesOrphansAndACycleIsShownAsATree) {
    w::ForumThreadFile file;
    file.messages = {
        threadMessage(10, 0, "Root", "Root text\r\nsecond line\r\n"),
        threadMessage(11, 10, "Reply", "Reply text\r\n"),
        threadMessage(11, 10, "Reply copy", "Copy text\r\n"),      // the same message again
        threadMessage(12, 99, "Orphan", "Its parent is gone\r\n"),  // a root of its own
        threadMessage(13, 14, "Loop A", "A\r\n"),                   // 13 and 14 answer each other
        threadMessage(14, 13, "Loop B", "B\r\n"),
        threadMessage(15, 11, "Deep", "Deep text\r\n"),
    };
    // threadMessage gave ids and parents only; the other links are filled in here, after all
    // messages are in the vector.
    w::linkThread(file.messages);
    w::write(path("damaged.thd"), file);
    link->showFile(path("damaged.thd"), true);

    const std::vector<ShownMessage> shown = shownMessages(list());
    std::vector<std::pair<std::string, int>> tree;
    for (const ShownMessage &m : shown) tree.emplace_back(m.author, m.depth);
    // The second 11 is dropped. 15 answers 11, which answers 10, so it stands at depth 2. Parent
    // 99 is not in the file, so 12 becomes a root. 13 and 14 have no way up to a root; the first
    // of them in the file is taken as one, with the other at depth 1.
    const std::vector<std::pair<std::string, int>> expected = {
        {"Root", 0}, {"Reply", 1}, {"Deep", 2}, {"Orphan", 0}, {"Loop A", 0}, {"Loop B", 1}};
    EXPECT_EQ(tree, expected) << "each message once; the loop cut off from the roots follows them";
    // Each message's text lines are its text in the map, line by line.
    const std::map<std::string, std::string> texts = mapTexts(path("damaged.thd"), dialog().viewerParameters());
    size_t textLines = 0;
    for (const ShownMessage &m : shown) {
        // at() throws for an author the map does not have, so a message shown under a wrong name
        // fails here too.
        EXPECT_EQ(joined(m.text), texts.at(m.author)) << m.author;
        textLines += m.text.size();
    }
    // rfind with position 0 looks at the start only, so 0 means that the text begins with these
    // words.
    EXPECT_EQ(texts.at("Reply").rfind("Reply text", 0), 0u) << "the first copy of a message stands";
    // Loaded: messages open, texts hidden.
    EXPECT_EQ(list()->displayedLines(), 6);
    viewer()->expandTextsCommand();
    EXPECT_EQ(list()->displayedLines(), static_cast<int>(6 + textLines));
    viewer()->collapseTextsCommand();
    EXPECT_EQ(list()->displayedLines(), 6);
}

TEST_F(FileViewer, AThreadOf2000MessagesIsShownAsATree) {
    w::ForumThreadFile file;
    file.messages.push_back(threadMessage(1, 0, "Root", "Root\r\n"));
    // Ids 2 to 2000 all answer message 1, so with the root there are 2000 messages and no depth
    // beyond 1.
    for (uint32_t id = 2; id <= 2000; ++id) file.messages.push_back(threadMessage(id, 1, "Author " + std::to_string(id), "Reply\r\n"));
    w::linkThread(file.messages);
    w::write(path("big.thd"), file);
    link->showFile(path("big.thd"), true);
    const std::vector<ShownMessage> shown = shownMessages(list());
    // Ends the test before back() if nothing was shown.
    ASSERT_EQ(shown.size(), 2000u);
    EXPECT_EQ(shown.back().author, "Author 2000");
    EXPECT_EQ(shown.back().depth, 1);
}

TEST_F(FileViewer, AThreadWhoseExpandedTabsOutgrowTheFileIsShownAsATree) {
    // Wide tabs make the text in the map much larger than its source: 200 tabs of 32 columns are
    // 6400 characters for about 200 bytes in the file.
    setParameters([](ViewerParameters &p) { p.tabSize = 32; });
    w::ForumThreadFile file;
    for (uint32_t id = 1; id <= 20; ++id)
        file.messages.push_back(threadMessage(id, id == 1 ? 0 : 1, "A" + std::to_string(id), std::string(200, '\t') + "x\r\n"));
    w::linkThread(file.messages);
    w::write(path("tabs.thd"), file);
    // Confirms the premise of the test: 20 texts of 6400 characters need 128000 bytes, more than a
    // text area of the file's size. If the writer's format grew past that, the test would no
    // longer reach the retry.
    ASSERT_LT(std::filesystem::file_size(path("tabs.thd")), 20u * 200 * 32) << "the texts need more than the file";
    link->showFile(path("tabs.thd"), true);
    const std::vector<ShownMessage> shown = shownMessages(list());
    ASSERT_EQ(shown.size(), 20u);
    const std::map<std::string, std::string> texts = mapTexts(path("tabs.thd"), dialog().viewerParameters());
    for (const ShownMessage &m : shown) {
        EXPECT_EQ(joined(m.text), texts.at(m.author));
        // The x follows the last tab, so finding it shows that the text was not cut short.
        EXPECT_NE(joined(m.text).find('x'), std::string::npos);
    }
}

// A thread of count messages, each a reply to the first, with text; linked
// here in one pass (the writer's general linking takes quadratic time).
void writeThread(const std::string &path, uint32_t count, const std::string &text) {
    w::ForumThreadFile file;
    file.messages.reserve(count);
    for (uint32_t id = 1; id <= count; ++id) {
        w::ForumThreadMessage m = threadMessage(id, id == 1 ? 0 : 1, "A" + std::to_string(id), text);
        // A thread of one message has no child to point at, so both fields keep their defaults.
        // With count 3, message 1 points to child 2, message 2 to sibling 3, and message 3 to
        // nothing.
        if (id == 1 && count > 1) {
            m.header.firstChildId = 2;
            // The field holds one byte, so the count stops at 255; the 1199 replies of a thread of
            // 1200 would otherwise be stored as 175.
            m.header.replies = static_cast<uint8_t>(std::min<uint32_t>(count - 1, 255));
        }
        // The root has no sibling, and the last reply must end the chain.
        if (id > 1 && id < count) m.header.nextSiblingId = id + 1;
        file.messages.push_back(std::move(m));
    }
    w::write(path, file);
}

// The map's areas grow to 32768 nodes and 64 MiB of text at the most: a
// thread within both is a tree, one beyond either only a beep.
TEST_F(FileViewer, AThreadBeyondTheMapsLimitsEndsInABeepAndNoTree) {
    // 1700 tabs of 32 columns: 54400 bytes of text a message, within the
    // library's smaller work buffers too.
    setParameters([](ViewerParameters &p) {
        p.tabSize = 32;
        p.expandTabs = 1;
        p.lineWrap = 0;
    });
    // With tabs expanded this is 1700 * 32 = 54400 blanks, then the x and the line end.
    const std::string wide = std::string(1700, '\t') + "x\r\n";
    struct Case {
        const char *what;
        uint32_t messages;
        std::string text;
        bool tree;
    };
    // The pairs lie close to each limit. 1200 * 54400 is 65280000 bytes, below the 67108864 of 64
    // MiB; 1300 * 54400 is 70720000, above it. The first pair differs by a single node.
    const Case cases[] = {
        {"32768 nodes, the most the map links", 32768, "Reply\r\n", true},
        {"32769 nodes", 32769, "Reply\r\n", false},
        {"1200 texts of 54400 bytes: 62 MiB", 1200, wide, true},
        {"1300 texts of 54400 bytes: 67 MiB", 1300, wide, false},
    };
    for (const Case &c : cases) {
        const std::string file = path("limit.thd");
        writeThread(file, c.messages, c.text);
        // Empties the list so that what is checked below cannot be the tree of the case before.
        FOLDLISTEMPTY(list());
        // The counter runs on through the whole test program, so only the difference from this
        // value counts.
        const uint64_t beeps = qtkit::beepsSounded();
        kavrin::testing::MessageBoxWatcher watcher;
        link->showFile(file, true);
        // Holds for both outcomes: a thread beyond the limits is refused without a message box,
        // unlike one that runs out of memory.
        EXPECT_TRUE(watcher.messages().empty()) << c.what;
        if (c.tree) {
            const std::vector<ShownMessage> shown = shownMessages(list());
            ASSERT_EQ(shown.size(), c.messages) << c.what;
            EXPECT_EQ(shown.back().author, "A" + std::to_string(c.messages)) << c.what;
            EXPECT_EQ(qtkit::beepsSounded(), beeps) << c.what;
        } else {
            EXPECT_EQ(list()->root(), nullptr) << c.what;
            EXPECT_EQ(qtkit::beepsSounded(), beeps + 1) << c.what;
        }
    }
}

// Areas that cannot be had, at the first call or at a retry with larger
// ones: message 1025 (after its beep), and no tree.
TEST_F(FileViewer, AreasThatCannotBeHadShowNoMoreMemoryAndNoTree) {
    const std::string file = path("replies.thd");
    writeThread(file, 2000, "Reply\r\n");  // more than the first node array holds
    // What the viewer asks for at first: the first node array, and a text area as large as the
    // file.
    const uint64_t firstAreas = uint64_t{kThreadNodesFirst} * sizeof(ThreadMapNode) + std::filesystem::file_size(file);
    struct Case {
        const char *what;
        uint64_t memoryMost;
    };
    // One byte less than the first areas makes the first request fail. Exactly that amount lets it
    // through, but 2000 messages do not fit in the first array, and the larger one is then
    // refused.
    const Case cases[] = {{"the first areas", firstAreas - 1}, {"the larger node array of the retry", firstAreas}};
    for (const Case &c : cases) {
        FOLDLISTEMPTY(list());
        const uint64_t beeps = qtkit::beepsSounded();
        kavrin::testing::MessageBoxWatcher watcher;
        // Starts as true, so the check below also fails if no message box ever comes up.
        bool waitCursorOverMessage = true;
        watcher.onMessage = [&](const kavrin::testing::ShownMessage &) {
            // Has to be read while the box is up; after showThreadTree has returned the cursor
            // would say nothing about it.
            waitCursorOverMessage = QGuiApplication::overrideCursor() != nullptr;
        };
        ThreadMapLimits limits;
        limits.memoryMost = c.memoryMost;
        // Called directly because showFile is not given any limits here.
        viewer()->showThreadTree(file, limits);
        ASSERT_EQ(watcher.messages().size(), 1u) << c.what;
        EXPECT_FALSE(waitCursorOverMessage) << c.what;
        EXPECT_EQ(watcher.messages()[0].text, "No more memory! I can't continue...") << c.what;
        EXPECT_EQ(watcher.messages()[0].caption, "WinKavrin 1.20 - Attention !") << c.what;
        EXPECT_EQ(watcher.messages()[0].icon, QMessageBox::Critical) << c.what;
        EXPECT_EQ(qtkit::beepsSounded(), beeps + 1) << c.what;
        EXPECT_EQ(list()->root(), nullptr) << c.what;
    }
    // With the memory the retry needs, the same file is a tree.
    ThreadMapLimits enough;
    // Room for a node array twice the first one beside the same text area. It shows that the
    // refusals above came from the limit and not from the file.
    enough.memoryMost = 2 * uint64_t{kThreadNodesFirst} * sizeof(ThreadMapNode) + std::filesystem::file_size(file);
    viewer()->showThreadTree(file, enough);
    EXPECT_EQ(shownMessages(list()).size(), 2000u);
}

// Where an anchor of the help document is, as the help window scrolls to it.
int anchorTop(const QTextBrowser *browser, const QString &name) {
    const QTextDocument *document = browser->document();
    // Anchors are kept in the character format of fragments, so each block is searched fragment by
    // fragment. The result is the top of the block that holds the anchor, rounded to whole pixels
    // like a scroll bar value.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().anchorNames().contains(name))
                return qRound(document->documentLayout()->blockBoundingRect(block).top());
        }
    }
    // Never a valid position, so a missing anchor fails the caller's check for a value above 0.
    return -1;
}

TEST_F(FileViewer, HelpOpensTheViewersContextAndCountsAsUsed) {
    // The document has to be in place before the button is clicked.
    std::filesystem::copy_file(KAVRIN_HELP_DOCUMENT, path("wkavrin.hlp"));
    EXPECT_FALSE(appli->helpUsed());
    QTest::mouseClick(viewer()->controls().get<QAbstractButton>(ctl::Button::Help), Qt::LeftButton);
    EXPECT_TRUE(appli->helpUsed());
    qtkit::HelpWindow *help = appli->help().window();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    const int top = anchorTop(help->browser(), QStringLiteral("context-7"));
    // 0 is refused as well: a window that had not scrolled at all would also stand at 0 and pass
    // the comparison below.
    ASSERT_GT(top, 0) << "the document has the viewer's context";
    const QScrollBar *scroll = help->browser()->verticalScrollBar();
    // The scroll bar stops at its maximum, so a context near the end of the document cannot reach
    // the top of the window.
    EXPECT_EQ(scroll->value(), std::min(top, scroll->maximum())) << "scrolled to context 7";
    EXPECT_NE(anchorTop(help->browser(), QStringLiteral("context-3")), top);
}

TEST_F(FileViewer, ALayoutOfTheButtonColumnBesideTheList) {
    viewer()->resize(600, 400);
    // Lets pending events run before the geometry is read.
    QApplication::processEvents();
    const QWidget *exit = viewer()->controls().find(ViewerId::Exit);
    const int w = exit->width();
    const int h = exit->height();
    // The 30 is three gaps of 10: left of the list, between list and buttons, and right of the
    // buttons. With buttons 80 wide the list covers 10 to 500 and the column 510 to 590.
    EXPECT_EQ(list()->geometry(), QRect(10, 10, 600 - w - 30, 400 - 20));
    const qtkit::ControlId column[] = {ViewerId::Exit, ViewerId::Parameters, ViewerId::Print, ViewerId::ExpandAll,
                                       ViewerId::ExpandTexts, ViewerId::CollapseTexts, ctl::Button::Help};
    // The first button is at 20 and each further one a button height and 10 lower; with a height
    // of 25 that gives 20, 55, 90 and so on. The 7 must match the length of column.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(viewer()->controls().find(column[i])->pos(), QPoint(600 - w - 10, 20 + i * (h + 10)));
    EXPECT_EQ(viewer()->minimumSize(), QSize(300, 150));
}

TEST_F(FileViewer, ClosingStoresThePositionAndAReopenedViewerTakesIt) {
    viewer()->move(120, 80);
    viewer()->resize(500, 320);
    QApplication::processEvents();
    // Read back and not assumed, because the window may not end up exactly where move asked for.
    const QPoint at = viewer()->pos();
    EXPECT_FALSE(link->open()) << "an open viewer only gets the focus";
    QTest::mouseClick(viewer()->controls().get<QAbstractButton>(ViewerId::Exit), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(link->isOpen());
    const WindowPosition stored = dialog().fileViewerPosition();
    // The stored position holds 16-bit values, hence the casts. It must be compared after the
    // close, which is what stores it.
    EXPECT_EQ(stored, (WindowPosition{static_cast<int16_t>(at.x()), static_cast<int16_t>(at.y()), 500, 320}));
    ASSERT_TRUE(link->open());
    EXPECT_EQ(viewer()->pos(), at);
    EXPECT_EQ(viewer()->size(), QSize(500, 320));
}

// Printing: 100 lines at 45 lines a page.
TEST_F(FileViewer, PrintingAHundredLinesGivesThreePdfPagesWithTheLastLineOnTheLast) {
    const std::string pdf = path("printed.pdf");
    QFoldList *fold = list();
    // Drawing is off while the lines are added and must be turned on again afterwards.
    FOLDLISTENABLEDRAW(fold, 0);
    WKVFLItem *previous = nullptr;
    // Each call returns the new item, and passing it as previous to the next call keeps the lines
    // in order 1 to 100.
    for (int i = 1; i <= 100; ++i) previous = FOLDLISTADDITEM(fold, previous, nullptr, ("Line " + std::to_string(i)).c_str(), 1, 0, 0, 1, 0);
    FOLDLISTENABLEDRAW(fold, 1);
    QPrinter &printer = viewer()->printer().printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    // A narrow, tall list: the page takes its height, 45 lines.
    const int lh = std::max(1, QFontMetrics(dialog().viewerFont(), &printer).height());
    // Half a line of slack keeps rounding from turning 45 lines into 44 or 46: with a height of 20
    // the inside is 911, and 911 / 20 is 45. The frame is added because resize sets the outer
    // size.
    fold->resize(200, 45 * lh + 1 + lh / 2 + 2 * fold->frameWidth());
    QApplication::processEvents();

    bool dialogShown = false;
    // Must be set up before print, which does not return until the print dialog has been closed.
    kavrin::testing::onNextModal([&](QWidget *modal) {
        dialogShown = qobject_cast<QPrintDialog *>(modal) != nullptr;
        static_cast<QDialog *>(modal)->accept();
    });
    WKVPrintout printout(QStringLiteral("Test"), fold, true);
    ASSERT_TRUE(viewer()->printer().print(viewer(), printout, true));
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(printout.linesPerPage(), 45);
    // 100 lines are two pages of 45 and a rest of 10.
    EXPECT_EQ(printout.lastPageLines(), 10);
    // The list's place marker for printing is cleared once the printout is over.
    EXPECT_EQ(fold->printCursor(), nullptr);

    const std::string info = run("pdfinfo '" + pdf + "'");
    EXPECT_EQ(pdfField(info, "Pages"), "3") << info;
    EXPECT_EQ(pdfField(info, "Title"), "Test") << info;
    const std::string last = run("pdftotext -f 3 -l 3 '" + pdf + "' -");
    EXPECT_NE(last.find("Line 100"), std::string::npos) << last;
    EXPECT_NE(last.find("Line 91"), std::string::npos) << last;
    EXPECT_EQ(last.find("Line 90\n"), std::string::npos) << last;
    const std::string first = run("pdftotext -f 1 -l 1 '" + pdf + "' -");
    EXPECT_NE(first.find("Line 45"), std::string::npos) << first;
    EXPECT_EQ(first.find("Line 46"), std::string::npos) << first;
}

// Cancel in the abort dialog while the second of three pages is due: the
// printout stops there, and the report names the cancel, not an error.
TEST_F(FileViewer, CancelInTheAbortDialogStopsThePrintout) {
    const std::string pdf = path("cancelled.pdf");
    QFoldList *fold = list();
    WKVFLItem *previous = nullptr;
    for (int i = 1; i <= 100; ++i) previous = FOLDLISTADDITEM(fold, previous, nullptr, ("Line " + std::to_string(i)).c_str(), 1, 0, 0, 1, 0);
    const int lh = std::max(1, fold->lineHeight());
    fold->resize(200, 45 * lh);
    QPrinter &printer = viewer()->printer().printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));

    // The abort dialog's page line changes before each page; Cancel is
    // clicked when it names page 2.
    QTimer poll;
    // Makes the handler click once only, since the timer keeps firing after the click.
    bool clicked = false;
    // Copied while the abort dialog is up, because they are compared after print has returned.
    QSize abortMinimum, abortMaximum;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *abort = qobject_cast<WKVPrintAbortDialog *>(window);
            if (!abort || !abort->isVisible() || clicked) continue;
            const QList<QLabel *> labels = abort->findChildren<QLabel *>();
            const bool second = std::any_of(labels.begin(), labels.end(), [](const QLabel *label) {
                return label->text() == QStringLiteral("Printing Page 2 of");
            });
            if (!second) continue;
            abortMinimum = abort->minimumSize();
            abortMaximum = abort->maximumSize();
            QPushButton *cancel = abort->findChild<QPushButton *>();
            // An ASSERT in the lambda leaves only the lambda; clicked then stays false, and the
            // check after print ends the test.
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
            QTest::mouseClick(cancel, Qt::LeftButton);
            clicked = true;
        }
    });
    // Started before print, which blocks. An interval of 0 fires whenever events are handled, so
    // the click depends on the printout handling events between its pages.
    poll.start(0);
    kavrin::testing::MessageBoxWatcher watcher;
    WKVPrintout printout(QStringLiteral("Test"), fold, true);
    // The false leaves out the print dialog, so the abort dialog is the one that comes up.
    EXPECT_FALSE(viewer()->printer().print(viewer(), printout, false));
    // Stopped here so that it does not run during the second printout below.
    poll.stop();
    ASSERT_TRUE(clicked);
    EXPECT_EQ(abortMinimum, abortMaximum) << "the abort dialog has a fixed size";
    EXPECT_EQ(viewer()->printer().lastError(), str::PrintCanceled);
    ASSERT_EQ(watcher.messages().size(), 1u);
    EXPECT_EQ(watcher.messages()[0].caption, QStringLiteral("Print Error"));
    EXPECT_EQ(watcher.messages()[0].text, QStringLiteral("'Test' not printed. Printing canceled."));
    // What reached the file is the first page alone, if anything.
    if (fileExists(pdf)) {
        const std::string info = run("pdfinfo '" + pdf + "' 2>&1");
        // A file cut off in the middle may give no page count at all, so an empty field is
        // accepted below.
        const std::string pages = pdfField(info, "Pages");
        EXPECT_TRUE(pages == "1" || pages == "0" || pages.empty()) << info;
        const std::string text = run("pdftotext '" + pdf + "' - 2>/dev/null");
        EXPECT_EQ(text.find("Line 46"), std::string::npos) << text;
    }

    // Cancel in the print dialog: nothing printed, nothing reported.
    std::filesystem::remove(pdf);
    kavrin::testing::onNextModal([](QWidget *modal) {
        ASSERT_NE(qobject_cast<QPrintDialog *>(modal), nullptr);
        static_cast<QDialog *>(modal)->reject();
    });
    WKVPrintout again(QStringLiteral("Test"), fold, true);
    EXPECT_FALSE(viewer()->printer().print(viewer(), again, true));
    // Still the one message from the first printout.
    EXPECT_EQ(watcher.messages().size(), 1u);
    EXPECT_FALSE(fileExists(pdf));
}

TEST_F(FileViewer, APrintThatCannotBeWrittenIsReported) {
    FOLDLISTADDITEM(list(), nullptr, nullptr, "One line", 1, 0, 0, 1, 0);
    QPrinter &printer = viewer()->printer().printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The directory is never made, so the PDF file cannot be opened.
    printer.setOutputFileName(QString::fromStdString(path("no-such-directory/out.pdf")));
    kavrin::testing::MessageBoxWatcher watcher;
    WKVPrintout printout(QStringLiteral("Test"), list(), true);
    EXPECT_FALSE(viewer()->printer().print(viewer(), printout, false));
    ASSERT_EQ(watcher.messages().size(), 1u);
    EXPECT_EQ(watcher.messages()[0].caption, QStringLiteral("Print Error"));
    EXPECT_EQ(watcher.messages()[0].text, QStringLiteral("'Test' not printed. Error encountered during print."));
}

// ---- The viewer parameters ---------------------------------------------------------------

using ParamId = ctl::ParamViewer;

// Runs the parameters dialog; act works in it while it is up.
void withParameters(WKVDlgViewer &viewer, const std::function<void(WKVDlgParamViewer &)> &act) {
    // The handler has to be waiting before parametersCommand runs, since that call returns only
    // when the dialog is closed. act is captured by copy.
    kavrin::testing::onNextModal([act](QWidget *modal) {
        auto *dialog = qobject_cast<WKVDlgParamViewer *>(modal);
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
        // A dialog that refused Ok is still open here; without this it would stay up and the test
        // would never go on.
        if (dialog->isVisible()) dialog->reject();
    });
    viewer.parametersCommand();
}

QLineEdit *paramEdit(WKVDlgParamViewer &d, ParamId id) { return d.controls().get<QLineEdit>(id); }
// Takes the general id type because Ok and Cancel belong to ctl::Button and not to ParamId.
QAbstractButton *paramButton(WKVDlgParamViewer &d, qtkit::ControlId id) { return d.controls().get<QAbstractButton>(id); }

TEST_F(FileViewer, ParametersRefuseLineLengthsAndTabSizesOutOfRange) {
    struct Case {
        const char *length;
        const char *tab;
        const char *message;  // empty: accepted
        ParamId focus;
    };
    // Values on both sides of each bound: 19 and 20, 32000 and 32001, 1 and 2, 32 and 33. With
    // "abc" and "1" both fields are wrong, and the length is the one reported, so it is checked
    // first.
    const Case cases[] = {
        {"19", "8", "The line length must be between 20 and 32000! Please re-enter a valid number...", ParamId::LineLength},
        {"32001", "8", "The line length must be between 20 and 32000! Please re-enter a valid number...", ParamId::LineLength},
        {"abc", "1", "The line length must be between 20 and 32000! Please re-enter a valid number...", ParamId::LineLength},
        {"20", "1", "The TAB size must be between 2 and 32! Please re-enter a valid number...", ParamId::TabSize},
        {"20", "33", "The TAB size must be between 2 and 32! Please re-enter a valid number...", ParamId::TabSize},
        {"20", "2", "", ParamId::LineLength},
        {"32000", "32", "", ParamId::LineLength},
    };
    for (const Case &c : cases) {
        const ViewerParameters before = dialog().viewerParameters();
        kavrin::testing::MessageBoxWatcher watcher;
        bool stayed = false;
        bool focused = false;
        withParameters(*viewer(), [&](WKVDlgParamViewer &d) {
            d.activateWindow();
            paramEdit(d, ParamId::LineLength)->setText(QString::fromUtf8(c.length));
            paramEdit(d, ParamId::TabSize)->setText(QString::fromUtf8(c.tab));
            QTest::mouseClick(paramButton(d, ctl::Button::Ok), Qt::LeftButton);
            // Both are recorded inside the dialog's run, because withParameters closes a dialog
            // that is still open as soon as this function returns.
            stayed = d.isVisible();
            focused = d.focusWidget() == paramEdit(d, c.focus);
        });
        const std::string message = c.message;
        if (message.empty()) {
            EXPECT_FALSE(stayed) << c.length << " " << c.tab;
            EXPECT_TRUE(watcher.messages().empty());
            EXPECT_EQ(dialog().viewerParameters().lineLength, std::stoi(c.length));
            EXPECT_EQ(dialog().viewerParameters().tabSize, std::stoi(c.tab));
        } else {
            EXPECT_TRUE(stayed) << c.length << " " << c.tab;
            ASSERT_EQ(watcher.messages().size(), 1u) << c.length << " " << c.tab;
            EXPECT_EQ(watcher.messages()[0].text.toStdString(), message);
            EXPECT_EQ(watcher.messages()[0].caption, QStringLiteral("WinKavrin 1.20 - Attention !"));
            EXPECT_TRUE(focused) << c.length << " " << c.tab;
            // Compares all the parameters, so a refused entry may not leave a valid neighbour
            // stored either.
            EXPECT_EQ(dialog().viewerParameters(), before) << "nothing stored";
        }
    }
    // Unchecking the wrap disables the length, which is still checked and
    // stored.
    kavrin::testing::MessageBoxWatcher watcher;
    // One watcher covers both rounds. The 19 is refused and the dialog left without storing, so
    // the second round starts with the wrap on again; 33 is then accepted.
    for (const char *length : {"19", "33"}) {
        withParameters(*viewer(), [&](WKVDlgParamViewer &d) {
            ASSERT_TRUE(paramButton(d, ParamId::LineWrap)->isChecked());
            QTest::mouseClick(paramButton(d, ParamId::LineWrap), Qt::LeftButton);
            EXPECT_FALSE(paramEdit(d, ParamId::LineLength)->isEnabled());
            // A disabled edit still takes setText, so a bad length can be put where it could not
            // be typed.
            paramEdit(d, ParamId::LineLength)->setText(QString::fromUtf8(length));
            QTest::mouseClick(paramButton(d, ctl::Button::Ok), Qt::LeftButton);
            if (d.isVisible()) {
                // Refused: back on, for the next round.
                QTest::mouseClick(paramButton(d, ParamId::LineWrap), Qt::LeftButton);
                EXPECT_TRUE(paramEdit(d, ParamId::LineLength)->isEnabled());
            }
        });
    }
    EXPECT_EQ(watcher.messages().size(), 1u) << "19 refused";
    EXPECT_EQ(dialog().viewerParameters().lineLength, 33);
    EXPECT_EQ(dialog().viewerParameters().lineWrap, 0);
}

TEST_F(FileViewer, ParametersStartFromTheSettingsAndKeepOneHeader) {
    // Picks values that differ from the defaults, so the dialog can only have them from the
    // settings.
    setParameters([](ViewerParameters &p) {
        p.lineLength = 100;
        p.tabSize = 4;
        p.expandTabs = 0;
        p.stripEmptyLines = 1;
    });
    withParameters(*viewer(), [&](WKVDlgParamViewer &d) {
        EXPECT_EQ(paramEdit(d, ParamId::LineLength)->text(), QStringLiteral("100"));
        EXPECT_EQ(paramEdit(d, ParamId::TabSize)->text(), QStringLiteral("4"));
        // Enabled although expanding is off at this point; the state of the check box does not
        // count when the dialog starts.
        EXPECT_TRUE(paramEdit(d, ParamId::TabSize)->isEnabled()) << "both edits start enabled";
        EXPECT_FALSE(paramButton(d, ParamId::ExpandTabs)->isChecked());
        EXPECT_TRUE(paramButton(d, ParamId::StripEmptyLines)->isChecked());
        EXPECT_TRUE(paramButton(d, ParamId::StandardHeader)->isChecked());
        // Turning one header on turns the others off, but a second click on the checked one leaves
        // none chosen, unlike a group of radio buttons.
        QTest::mouseClick(paramButton(d, ParamId::MaximumHeader), Qt::LeftButton);
        EXPECT_FALSE(paramButton(d, ParamId::StandardHeader)->isChecked());
        EXPECT_TRUE(paramButton(d, ParamId::MaximumHeader)->isChecked());
        QTest::mouseClick(paramButton(d, ParamId::MaximumHeader), Qt::LeftButton);
        EXPECT_FALSE(paramButton(d, ParamId::MaximumHeader)->isChecked()) << "all three may be off";
        EXPECT_EQ(d.controls().get<QLabel>(ParamId::FontDescription)->text(), QStringLiteral("System - 10 pts"));
    });
    ViewerFontValues values;
    values.faceName = "Arial";
    // Sizes are in tenths of a point, and the description drops the fraction: 105 is shown as 10.
    values.pointSize = 105;
    EXPECT_EQ(WKVDlgParamViewer::fontDescription(values), QStringLiteral("Arial - 10 pts"));
}

TEST_F(FileViewer, TurningTheTreeOffShowsTheSameThreadAsText) {
    kavrin::testing::writeForumThread(path("t.thd"), "Tree", 3);
    link->showFile(path("t.thd"), true);
    ASSERT_NE(list()->root(), nullptr);
    // Message lines carry this flag and lines of the text view do not, which tells the two views
    // apart here and below.
    EXPECT_TRUE(list()->root()->message);
    withParameters(*viewer(), [&](WKVDlgParamViewer &d) {
        // The tree is on at the start, so this click turns it off.
        QTest::mouseClick(paramButton(d, ParamId::ThreadsTree), Qt::LeftButton);
        QTest::mouseClick(paramButton(d, ctl::Button::Ok), Qt::LeftButton);
    });
    ASSERT_NE(list()->root(), nullptr);
    EXPECT_FALSE(list()->root()->message) << "shown again, as text";
    EXPECT_GT(shownLines(list()).size(), 6u);
}

TEST_F(FileViewer, AChosenFontAppliesAtOnceAndSurvivesCancel) {
    FOLDLISTADDITEM(list(), nullptr, nullptr, "Some text", 1, 0, 0, 1, 0);
    const int before = list()->lineHeight();
    QString description;
    QString fontOfList;
    withParameters(*viewer(), [&](WKVDlgParamViewer &d) {
        // A handler set up inside a handler: the click on SelectFont opens the selector, which
        // this one answers, and comes back when the selector has closed.
        kavrin::testing::onNextModal([](QWidget *modal) {
            auto *selector = qobject_cast<WKVDlgChooseFont *>(modal);
            ASSERT_NE(selector, nullptr);
            EXPECT_EQ(selector->windowTitle(), QStringLiteral("Kavrin for Windows 1.20 - Font selector"));
            EXPECT_EQ(selector->controls().get<QLabel>(ctl::ChooseFont::Sample)->text(), QStringLiteral("AaBbCcZz"));
            EXPECT_FALSE(selector->controls().find(ctl::ChooseFont::Underline)->isVisible()) << "face, style and size only";
            EXPECT_FALSE(selector->controls().find(ctl::ChooseFont::Color)->isVisible());
            selector->setFace(QStringLiteral("DejaVu Sans Mono"));
            selector->setStyle(QStringLiteral("Bold"));
            // Tenths of a point, so 24 points.
            selector->setPointSize(240);
            QTest::mouseClick(selector->controls().get<QAbstractButton>(ctl::Button::Ok), Qt::LeftButton);
        });
        QTest::mouseClick(paramButton(d, ParamId::SelectFont), Qt::LeftButton);
        description = d.controls().get<QLabel>(ParamId::FontDescription)->text();
        // Read before Cancel, to show that the list has the font while the parameters dialog is
        // still open. QFontInfo gives the family really in use, not just the one asked for.
        fontOfList = QFontInfo(*list()->config()->font).family();
        QTest::mouseClick(paramButton(d, ctl::Button::Cancel), Qt::LeftButton);
    });
    EXPECT_EQ(description, QStringLiteral("DejaVu Sans Mono - 24 pts"));
    EXPECT_EQ(fontOfList, QStringLiteral("DejaVu Sans Mono")) << "the open viewer has it at once";
    EXPECT_GT(list()->lineHeight(), before);
    const ViewerFontValues &saved = dialog().viewerFontValues();
    EXPECT_EQ(saved.faceName, "DejaVu Sans Mono") << "a later Cancel keeps it";
    EXPECT_EQ(saved.pointSize, 240);
    EXPECT_EQ(saved.weight, 700);
    EXPECT_EQ(saved.italic, 0);
    // Points turned into pixels at the viewer's resolution, 72 points to the inch; 96 dots per
    // inch give -32. The sign marks a character height, not a cell height, as in Windows font
    // descriptions.
    EXPECT_EQ(saved.height, -std::lround(24.0 * viewer()->logicalDpiY() / 72));
    EXPECT_TRUE(dialog().viewerFont().bold());
}

// Another user's start-up directory: tests run as root, so the check runs
// again as nobody, in a child.
TEST_F(FileViewer, AStartUpDirectoryThatCannotBeWrittenStillGivesATextView) {
    if (::getuid() == 0) {
        // Root ignores the permission bits, so the check would mean nothing in this process. The
        // test program starts itself again as another user, for this test alone. The filter in the
        // command must follow a new name of the test: by default GoogleTest returns 0 when no test
        // matches, and the check would pass without running.
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string command = "setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=/tmp '" + self +
                                    "' --gtest_filter=FileViewer.AStartUpDirectoryThatCannotBeWrittenStillGivesATextView";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // The child has done the work; the rest of the body is for a user other than root.
        return;
    }
    kavrin::testing::writeForumMessage(path("read.msg"), "Read only");
    // Reading and searching stay allowed and writing does not, so the message file must be written
    // before this.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    const std::string temporary = path("../kavrin-viewer-private");
    // Made before TMPDIR is changed. It gives the viewer's private file a directory of its own,
    // where anything left over can be seen.
    kavrin::testing::ScratchDirectory tmp;
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    link->showFile(path("read.msg"), false);
    ::unsetenv("TMPDIR");
    ::chmod(dir.path().c_str(), 0755);
    // By now the directory is writable again and TMPDIR is cleared, so an ASSERT that ends the
    // test early from here on leaves nothing in the way of the clean-up.
    const std::vector<std::string> lines = shownLines(list());
    ASSERT_GT(lines.size(), 3u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "About Read only."), lines.end());
    EXPECT_FALSE(fileExists(path("viewer.tmp")));
    EXPECT_TRUE(kavrin::testing::directoryNames(tmp.path()).empty()) << "the private file is removed";
}

}  // namespace
}  // namespace wkavrin

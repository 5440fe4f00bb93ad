// The fold list on its own, offscreen: the visible-line counts against a
// recount from scratch on random trees, display order and scrolling, keys
// and clicks, the bulk operations, painting, and the pictures it is given.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/fold_list.h"
#include "app/resources/pictures.h"
#include "app_qt_support.h"

namespace wkavrin {
namespace {

// Counts recomputed from the flags alone.
int32_t recount(const WKVFLItem *l) {
    // A closed line counts 0 whatever lies below it, so open and hidden flags further down don't
    // matter until it opens. The line itself is not in its own count; callers add 1 for it.
    if (!l->open) return 0;
    int32_t sum = 0;
    // A hidden child is skipped with its whole subtree, even if it is open. Example: an open line
    // with a hidden text line and two replies, one of them open with one shown child, gives 0 + (1
    // + 1) + (1 + 0) = 3.
    for (const WKVFLItem *c = l->firstChild; c; c = c->next)
        if (!c->hidden) sum += 1 + recount(c);
    return sum;
}

// Creates a fresh list in a shown parent widget for each test. The config holds pointers into this
// fixture (parent, font, pictures), so these members must outlive the list.
class FoldList : public ::testing::Test {
protected:
    void SetUp() override {
        parent.resize(400, 300);
        // The position in numbers decides which config field gets a picture below, so the two
        // orders must change together. Entries 3 and 5, the arrow masks, serve a second time as
        // the printed arrows.
        for (int i = 0; i < 8; ++i) pictures[i] = picture(numbers[i]);
        config.left = 0;
        config.top = 0;
        config.width = 300;
        config.height = 200;
        config.parent = &parent;
        config.font = &font;
        config.closedBox = &pictures[0];
        config.openBox = &pictures[1];
        config.arrowHidden = &pictures[2];
        config.arrowHiddenMask = &pictures[3];
        config.arrowShown = &pictures[4];
        config.arrowShownMask = &pictures[5];
        config.printedClosedBox = &pictures[6];
        config.printedOpenBox = &pictures[7];
        config.printedArrowHidden = &pictures[3];
        config.printedArrowShown = &pictures[5];
        list = CREATEFOLDLIST(&config);
        parent.show();
        // Waits for the window to be exposed, because the tests go on to send keys, grab pixels
        // and ask whether scroll bars are visible.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    // Runs before the fixture's members are destroyed, so the list goes while the parent, font and
    // pictures it was given still exist.
    void TearDown() override { DELETEFOLDLIST(list); }

    // Argument order matters at the calls, which pass bare 0 and 1 for five flags in a row: open,
    // hidden, text line, branch, message. A null previous puts the line first among its siblings,
    // a null under makes it top-level.
    WKVFLItem *add(WKVFLItem *previous, WKVFLItem *under, const char *text, bool open, bool hidden, bool textLine,
                   bool branch, bool message) {
        return FOLDLISTADDITEM(list, previous, under, text, open, hidden, textLine, branch, message);
    }
    // n top-level lines "line 1" ... "line n".
    void addLines(int n) {
        // Drawing is off while the lines go in, so the scroll range is worked out once, when it is
        // switched on again, and not after each line.
        FOLDLISTENABLEDRAW(list, 0);
        WKVFLItem *previous = nullptr;
        for (int i = 1; i <= n; ++i) previous = add(previous, nullptr, ("line " + std::to_string(i)).c_str(), 1, 0, 0, 1, 0);
        FOLDLISTENABLEDRAW(list, 1);
    }
    // A message as the viewer makes it: the author, hidden text lines.
    WKVFLItem *message(WKVFLItem *previous, WKVFLItem *under, const std::string &author, int textLines,
                       WKVFLItem **lastText = nullptr) {
        // The author line starts open, but its text lines start hidden, so a new message displays
        // as one line until its text is toggled.
        WKVFLItem *m = add(previous, under, author.c_str(), 1, 0, 0, 1, 1);
        WKVFLItem *piece = nullptr;
        // Each text line is added after the one before it, which keeps them in order under m. The
        // first has a null previous and so becomes m's first child.
        for (int i = 0; i < textLines; ++i) piece = add(piece, m, ("text of " + author).c_str(), 0, 1, 1, 0, 0);
        // A reply has to follow the last text line among m's children, so the caller gets that
        // line to pass as previous. It is null when textLines is 0.
        if (lastText) *lastText = piece;
        return m;
    }
    QImage paint() {
        // Pending events are handled first, so that a relayout or repaint still in the queue is
        // done before the viewport is grabbed.
        QApplication::processEvents();
        return list->viewport()->grab().toImage();
    }
    // Whole rows only: a viewport of 200 pixels with 15-pixel lines gives 13, and the partly
    // visible row at the bottom is left out.
    int rows() const { return list->viewport()->height() / list->lineHeight(); }

    const int numbers[8] = {90, 100, 110, 115, 120, 125, 130, 135};
    QPixmap pictures[8];
    QFont font{QStringLiteral("DejaVu Sans"), 9};
    QWidget parent;
    FoldListConfig config;
    QFoldList *list = nullptr;
};

void expectCountsHold(const std::vector<WKVFLItem *> &lines, const char *when) {
    // ASSERT_EQ returns from this helper alone. The calling test goes on after a failure, so one
    // wrong count can be reported again at later steps.
    for (const WKVFLItem *l : lines) ASSERT_EQ(l->count, recount(l)) << when << ": " << l->text;
}

// Each tree gets 150 lines with random flags, mixed with random toggles, and the stored counts of
// all its lines are checked after each change. A count that is not carried up to some ancestor
// therefore shows at the step that caused it.
TEST_F(FoldList, CountsMatchARecountAfterEveryAddAndToggleOnRandomTrees) {
    // A fixed seed, so that a failure comes back in the next run of the same build.
    std::mt19937 random(1995);
    for (int tree = 0; tree < 20; ++tree) {
        FOLDLISTEMPTY(list);
        // Both vectors start empty for each tree, so no pointer to a line from before
        // FOLDLISTEMPTY is used again.
        std::vector<WKVFLItem *> lines;
        std::vector<WKVFLItem *> lastChild;  // per line, index-aligned
        WKVFLItem *lastTop = nullptr;
        for (int n = 0; n < 150; ++n) {
            // The first line has no possible parent and must be top-level. After that about one
            // line in eight is.
            const bool top = lines.empty() || random() % 8 == 0;
            WKVFLItem *parentLine = top ? nullptr : lines[random() % lines.size()];
            WKVFLItem *previous = top ? lastTop : nullptr;
            if (parentLine) {
                const auto at = std::find(lines.begin(), lines.end(), parentLine) - lines.begin();
                // Null if the parent has no child yet, which makes the new line its first child.
                // Otherwise the new line goes after the parent's latest one.
                previous = lastChild[at];
            }
            if (!parentLine && !previous && !lines.empty()) previous = lastTop;
            const std::string text = "line " + std::to_string(n);
            WKVFLItem *l = add(previous, parentLine, text.c_str(), random() % 2, random() % 4 == 0, random() % 3 == 0,
                               random() % 2, random() % 2);
            if (parentLine) {
                lastChild[std::find(lines.begin(), lines.end(), parentLine) - lines.begin()] = l;
            } else {
                lastTop = l;
            }
            lines.push_back(l);
            // Pushed together with lines to keep the two vectors index-aligned. The new line has
            // no child yet.
            lastChild.push_back(nullptr);
            expectCountsHold(lines, "add");
            if (random() % 3 == 0) {
                list->toggleOpen(lines[random() % lines.size()], random() % 2);
                expectCountsHold(lines, "toggle open");
            }
            if (random() % 5 == 0) {
                list->toggleText(lines[random() % lines.size()]);
                expectCountsHold(lines, "toggle text");
            }
        }
        int top = 0;
        // Top-level lines add 1 without a look at their hidden flag, unlike children in recount. A
        // hidden line at the top level is still displayed.
        for (const WKVFLItem *l = list->root(); l; l = l->next) top += 1 + recount(l);
        EXPECT_EQ(list->displayedLines(), top);
        // The bulk operations run one after another on the same tree, so each starts from the
        // random state that the toggles and the operation before it left.
        list->expandAll();
        expectCountsHold(lines, "expand all");
        list->expandTexts();
        expectCountsHold(lines, "expand texts");
        list->collapseTexts();
        expectCountsHold(lines, "collapse texts");
    }
}

TEST_F(FoldList, AnEmptyListHasNoScrollBarsAndAHiddenOnlyLineIsShown) {
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    // Taken before the line is added, as the reference for an empty first row.
    const QImage blank = paint();

    // Closed, hidden and a text line, with no branch and no parent. The same flags under a parent
    // would keep it off the display.
    add(nullptr, nullptr, "I can display only one file at a time...", 0, 1, 1, 0, 0);
    EXPECT_EQ(list->displayedLines(), 1);
    EXPECT_EQ(list->lineAtRow(0), list->root());
    const QImage shown = paint();
    EXPECT_NE(shown.copy(0, 0, shown.width(), list->lineHeight()), blank.copy(0, 0, blank.width(), list->lineHeight()))
        << "the notice line is drawn";
}

TEST_F(FoldList, EndShowsTheLastLineAloneAndPageDownThenDoesNothing) {
    addLines(100);
    // The key checks below need a list that does not fit, because End leaves the root on top in
    // one that does.
    ASSERT_GT(100, rows());
    // The range ends at the index of the last line, 100 - 1 = 99, and not at 100 - rows(), so the
    // last line can stand alone at the top.
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 99);
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_STREQ(list->topLine()->text, "line 100");
    EXPECT_EQ(list->verticalPosition(), 99);
    QTest::keyClick(list, Qt::Key_PageDown);
    EXPECT_STREQ(list->topLine()->text, "line 100");
    EXPECT_EQ(list->verticalPosition(), 99);
    QTest::keyClick(list, Qt::Key_PageUp);
    EXPECT_EQ(list->verticalPosition(), 99 - rows());
    EXPECT_EQ(std::string(list->topLine()->text), "line " + std::to_string(100 - rows()));
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->verticalPosition(), 98 - rows());
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(list->topLine(), list->root());
    EXPECT_EQ(list->verticalPosition(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_STREQ(list->topLine()->text, "line 2");
}

TEST_F(FoldList, EndInAListThatFitsKeepsTheRootOnTop) {
    addLines(3);
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->topLine(), list->root());
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
}

TEST_F(FoldList, AWideEnoughWindowHasNoHorizontalBarAndALongLineGetsOne) {
    addLines(3);
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(list->horizontalPosition(), 0);
    // Added after the third line, so the wide line is last and still within the rows in view.
    add(list->root()->next->next, nullptr, std::string(200, 'W').c_str(), 1, 0, 0, 1, 0);
    const int needed = QFontMetrics(font).horizontalAdvance(QString(200, QLatin1Char('W'))) + 30;
    // Pixels that do not fit, turned into columns with one more for the remainder: 95 pixels over
    // with 10-pixel columns give 9 + 1 = 10. The check below allows a difference of one column.
    const int expected = (needed - list->viewport()->width()) / list->columnWidth() + 1;
    EXPECT_NEAR(list->horizontalScrollBar()->maximum(), expected, 1);
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(list->horizontalPosition(), 1);
    // Home brings back the left edge as well as the first line.
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(list->horizontalPosition(), 0);
}

// Root with 3 text lines and 2 replies, opened with its text shown.
class ThreadShape : public FoldList {
protected:
    // The base SetUp has to come first, since it creates the list. The texts are added hidden, so
    // the thread starts with 3 displayed lines: the root and its two replies.
    void SetUp() override {
        FoldList::SetUp();
        FOLDLISTENABLEDRAW(list, 0);
        WKVFLItem *text = nullptr;
        root = message(nullptr, nullptr, "Root", 3, &text);
        // Passing the root's last text line as previous puts the replies after the text. The
        // children of root are thus three text lines, then first, then second.
        first = message(text, root, "First reply", 2);
        second = message(first, root, "Second reply", 1);
        FOLDLISTENABLEDRAW(list, 1);
    }
    WKVFLItem *root = nullptr;
    WKVFLItem *first = nullptr;
    WKVFLItem *second = nullptr;
};

TEST_F(ThreadShape, TextLinesShowATreeLineAndTheLastReplyTheLConnector) {
    list->toggleText(root);
    // The root, its 3 text lines and the 2 replies; the replies' own texts stay hidden. Row 0 is
    // the root, rows 1 to 3 the text, row 4 the first reply and row 5 the last.
    ASSERT_EQ(list->displayedLines(), 6);
    const QImage image = paint();
    const int lh = list->lineHeight();
    const QColor grey(192, 192, 192);
    const int column = 5;  // (depth 1 - 1) * 17 + 5
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(image.pixelColor(column, row * lh + 1), grey) << "text row " << row;
        // Eight pixels right of the vertical line at half the row's height is where a reply has
        // its tick, so a text row must not be grey there.
        EXPECT_NE(image.pixelColor(column + 8, row * lh + lh / 2), grey) << "no tick on a text line";
    }
    EXPECT_EQ(image.pixelColor(column + 8, 4 * lh + lh / 2), grey) << "tick of the first reply";
    EXPECT_EQ(image.pixelColor(column, 4 * lh + lh - 1), grey) << "line goes on below the first reply";
    EXPECT_EQ(image.pixelColor(column, 5 * lh + 1), grey);
    EXPECT_EQ(image.pixelColor(column + 8, 5 * lh + lh / 2), grey) << "tick of the last reply";
    EXPECT_NE(image.pixelColor(column, 5 * lh + lh - 1), grey) << "the last reply's line stops at its middle";
}

TEST_F(ThreadShape, ClickOnTheBoxClosesAndTheRangeShrinksByTheLinesHidden) {
    list->toggleText(root);
    // Room for exactly three of the six lines, with the frame added at top and bottom, so the
    // vertical bar has to appear.
    list->resize(list->width(), 3 * list->lineHeight() + 2 * list->frameWidth());
    QApplication::processEvents();
    ASSERT_TRUE(list->verticalScrollBar()->isVisible());
    ASSERT_EQ(list->verticalScrollBar()->maximum(), 5);
    const int mid = list->lineHeight() / 2;
    // The root's box starts at the left edge of row 0. The same point works for both clicks
    // because the open and closed boxes are equally wide.
    const QPoint box(pictures[1].width() / 2, mid);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box);
    EXPECT_FALSE(root->open);
    EXPECT_EQ(root->count, 0);
    EXPECT_EQ(list->displayedLines(), 1);
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box);
    EXPECT_TRUE(root->open);
    // Opening again gives 6 lines and a maximum of 5, so closing left the hidden flags of the text
    // lines as they were.
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 5);
}

TEST_F(ThreadShape, ClickOnTheArrowTogglesTheText) {
    EXPECT_EQ(list->displayedLines(), 3);
    // The arrow follows the box and a 5-pixel gap.
    const QPoint arrow(pictures[1].width() + 5 + pictures[2].width() / 2, list->lineHeight() / 2);
    // With 12-pixel pictures the click lands at x = 12 + 5 + 6 = 23, the middle of the arrow. The
    // last click of the test, 12 pixels further on, is at 35 and beyond it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, arrow);
    EXPECT_EQ(list->displayedLines(), 6);
    EXPECT_FALSE(root->firstChild->hidden);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, arrow);
    EXPECT_EQ(list->displayedLines(), 3);
    // Past the arrow: nothing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, arrow + QPoint(pictures[2].width(), 0));
    EXPECT_EQ(list->displayedLines(), 3);
}

TEST_F(ThreadShape, ExpandTextsShowsEveryTextAndCollapseRestoresTheView) {
    EXPECT_EQ(list->displayedLines(), 3);
    const QImage before = paint();
    list->expandTexts();
    // The three message lines, then the 3, 2 and 1 text lines of root, first and second: 9.
    EXPECT_EQ(list->displayedLines(), 3 + 3 + 2 + 1);
    for (const WKVFLItem *m : {root, first, second})
        for (const WKVFLItem *c = m->firstChild; c; c = c->next) EXPECT_FALSE(c->textLine && c->hidden);
    list->collapseTexts();
    EXPECT_EQ(list->displayedLines(), 3);
    // Compares the whole viewport pixel by pixel, so a wrong arrow or a leftover connector fails
    // here even when the line count is right.
    EXPECT_EQ(paint(), before);
}

TEST_F(ThreadShape, ExpandAllOpensClosedLinesDeepestFirst) {
    // The reply is closed before the root, so expandAll meets a closed line below another closed
    // line.
    list->toggleOpen(first, false);
    list->toggleOpen(root, false);
    list->expandAll();
    EXPECT_TRUE(root->open);
    EXPECT_TRUE(first->open);
    EXPECT_EQ(root->count, recount(root));
    // Opening does not show texts: the root's count is 2 for its replies, and with the root itself
    // 3 lines are displayed.
    EXPECT_EQ(list->displayedLines(), 3);
}

TEST_F(ThreadShape, ABulkHideKeepsTheTopLineAndThePosition) {
    list->expandTexts();
    list->resize(list->width(), 2 * list->lineHeight() + 2 * list->frameWidth());
    QApplication::processEvents();
    // From the root on top, two steps down pass the first text line and stop at the second, which
    // collapseTexts is then going to hide.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    WKVFLItem *top = list->topLine();
    ASSERT_TRUE(top->textLine);
    const int position = list->verticalPosition();
    list->collapseTexts();
    EXPECT_EQ(list->topLine(), top) << "the hidden text line stays on top";
    EXPECT_EQ(list->verticalPosition(), position);
    EXPECT_EQ(list->lineAtRow(1), first) << "then the lines displayed after it";
}

TEST_F(FoldList, DrawingOffDropsRepaintsAndOnLaysOutOnce) {
    FOLDLISTENABLEDRAW(list, 0);
    WKVFLItem *previous = nullptr;
    for (int i = 0; i < 50; ++i) previous = add(previous, nullptr, "x", 1, 0, 0, 1, 0);
    // The 50 lines are in the list already, but the range still has the value of the empty list.
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0) << "no relayout while drawing is off";
    FOLDLISTENABLEDRAW(list, 1);
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 49);
}

TEST_F(FoldList, ANewFontIsMeasuredAndLaidOut) {
    addLines(40);
    const int before = list->lineHeight();
    QFont bigger(QStringLiteral("DejaVu Sans"));
    // A size in pixels does not depend on the screen's resolution, so the font is larger than the
    // 9-point one at usual settings.
    bigger.setPixelSize(30);
    FOLDLISTCHANGEFONT(list, &bigger);
    // The list writes the new font's address into the caller's config and copies no font there, so
    // the font must live as long as it is in use.
    EXPECT_EQ(config.font, &bigger);
    EXPECT_GT(list->lineHeight(), before);
    EXPECT_EQ(list->lineHeight(), QFontMetrics(bigger).height());
    // bigger is local to this test and is gone before TearDown deletes the list, so the fixture's
    // font goes back in first.
    FOLDLISTCHANGEFONT(list, &font);
}

TEST_F(FoldList, AnArrowDrawnThroughItsMaskKeepsTheBackgroundAround) {
    WKVFLItem *m = message(nullptr, nullptr, "Author", 1);
    ASSERT_TRUE(m);
    const QImage image = paint();
    const int lh = list->lineHeight();
    const int x = 0;  // text lines only: no box before the arrow
    // The 12-pixel picture is centred in the row: with a line height of 16 it starts at y = 2.
    const int y = (lh - 12) / 2;
    const QColor background = list->palette().color(QPalette::Base);
    EXPECT_EQ(image.pixelColor(x, y), background) << "the arrow's black corner is not drawn";
    EXPECT_EQ(image.pixelColor(x + 6, y + 5), pictures[2].toImage().pixelColor(6, 5)) << "its green shape is";
}

// The pictures the viewer hands to its fold list.
TEST(FoldListPictures, AreTwelveByTwelveInTheirColours) {
    // Two sample points tell a picture apart from the others of its kind: one on the ground and
    // one on the shape drawn over it.
    struct Case {
        int number;
        QPoint ground;  // a point of the box's face or of the arrow's background
        QColor groundColour;
        QPoint shape;   // a point of the plus, minus or arrow
        QColor shapeColour;
    };
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    const QColor yellow(0xF8, 0xE0, 0x30);
    const QColor red(0xD0, 0x20, 0x20);
    const QColor green(0x30, 0xD0, 0x30);
    const Case cases[] = {
        {90, {3, 3}, yellow, {6, 4}, red},     // yellow box, red plus
        {100, {6, 4}, yellow, {6, 6}, red},    // yellow box, red minus
        {110, {1, 1}, black, {6, 5}, green},   // green arrow on black
        {115, {1, 1}, white, {6, 5}, black},   // its shape on white
        {120, {1, 1}, black, {6, 6}, red},     // red arrow on black
        {125, {1, 1}, white, {6, 6}, black},
        {130, {3, 3}, white, {6, 4}, black},   // printed: white box, black plus
        {135, {6, 4}, white, {6, 6}, black},   // and black minus
    };
    for (const Case &c : cases) {
        // Converted to one format first, so that pixel() gives comparable values whatever format
        // the pixmap hands back.
        const QImage image = picture(c.number).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(image.size(), QSize(12, 12)) << c.number;
        std::set<QRgb> colours;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) colours.insert(image.pixel(x, y));
        EXPECT_LE(colours.size(), 16u) << c.number << ": 16 colours at most";
        EXPECT_EQ(image.pixelColor(c.ground), c.groundColour) << c.number;
        EXPECT_EQ(image.pixelColor(c.shape), c.shapeColour) << c.number;
    }
    // Down and up: where the arrows are wide.
    EXPECT_EQ(picture(110).toImage().pixelColor(3, 3), green);
    // Row 3 is coloured and row 8 black at the same x, so arrow 110 is wide at the top and points
    // down. Arrow 120 is the reverse.
    EXPECT_EQ(picture(110).toImage().pixelColor(3, 8), black);
    EXPECT_EQ(picture(120).toImage().pixelColor(3, 8), red);
    EXPECT_EQ(picture(120).toImage().pixelColor(3, 3), black);
    // The masks are the arrows' shapes.
    for (const auto &[arrow, mask] : {std::pair{110, 115}, std::pair{120, 125}}) {
        const QImage a = picture(arrow).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage m = picture(mask).toImage().convertToFormat(QImage::Format_ARGB32);
        // Black in the arrow must be white in the mask and the other way round, at all 144 pixels.
        // For 110, point (1,1) is black against white and (6,5) green against black.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) EXPECT_EQ(a.pixel(x, y) == 0xFF000000u, m.pixel(x, y) == 0xFFFFFFFFu) << arrow;
    }
    // The boxes leave a transparent ring, so no mask is needed.
    EXPECT_EQ(picture(90).toImage().pixelColor(0, 0).alpha(), 0);
}

}  // namespace
}  // namespace wkavrin

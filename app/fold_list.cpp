/*
 * Draws, scrolls, folds and prints a tree of text lines in a Qt scroll area, with a thin C-linkage
 * layer for creating and filling it. Lines are linked by parent, sibling and first-child pointers,
 * and each keeps a count of the lines displayed below it, so the length of the display follows
 * from the top-level lines alone; adding and toggling update these counts. Changes then go through
 * relayout, which sets the scroll bars, and ask for a repaint. Scrolling by the user comes back
 * through scrollContentsBy and moves top_, the line painted first, together with vPosition_.
 * Window and printed page share paintLines.
 */
#include "app/fold_list.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/cp1252.h"
#include "qtkit/cursor.h"

namespace wkavrin {

namespace {

// Slack added to the widest line before the horizontal range is computed.
constexpr int kWidthSlack = 30;
// Horizontal offset of the tree column inside an indent, and the tick length.
constexpr int kTreeColumn = 5;
constexpr int kTick = 10;
// Gap after a box or an arrow.
constexpr int kPictureGap = 5;
const QColor kScreenTreeLine(192, 192, 192);

// Lines are allocated in blocks that are never resized, so the pointers between lines, and those
// handed to callers, stay valid while more lines are added.
constexpr size_t kItemsPerBlock = 4096;
constexpr size_t kTextBlockSize = 64 * 1024;

int pictureWidth(const QPixmap *picture) {
    return picture && !picture->isNull() ? picture->width() : 0;
}

// Hidden children count too. The answer picks the picture: a box for a line with such a child, the
// leaf for one without.
bool hasSubLine(const WKVFLItem *l) {
    for (const WKVFLItem *c = l->firstChild; c; c = c->next)
        if (!c->textLine) return true;
    return false;
}

// Decides whether a line gets an arrow, both when painting and when testing a click.
bool hasTextLine(const WKVFLItem *l) {
    for (const WKVFLItem *c = l->firstChild; c; c = c->next)
        if (c->textLine) return true;
    return false;
}

// Looks at all children, text lines or not. The result picks the arrow picture and tells the bulk
// text commands which messages to toggle.
bool hasHiddenChild(const WKVFLItem *l) {
    for (const WKVFLItem *c = l->firstChild; c; c = c->next)
        if (c->hidden) return true;
    return false;
}

// The line or one of its following siblings is a branch line not hidden.
bool branchFollows(const WKVFLItem *l) {
    for (; l; l = l->next)
        if (l->branch && !l->hidden) return true;
    return false;
}

// l or the first of its following siblings that is not hidden.
WKVFLItem *firstShown(WKVFLItem *l) {
    while (l && l->hidden) l = l->next;
    return l;
}

// The count change of a line passed on to its ancestors: a line adds to its
// parent's count only while it is not hidden and the parent is open.
void addToAncestors(WKVFLItem *child, int32_t delta) {
    if (delta == 0) return;
    // The walk stops at the first hidden line or closed parent, because nothing above it displays
    // the change. For example, a line added under an open but hidden parent raises that parent's
    // count by 1 and leaves the grandparent alone.
    for (WKVFLItem *c = child; c->parent && !c->hidden && c->parent->open; c = c->parent) c->parent->count += delta;
}

// Relies on the children's own counts being right, with 0 for closed ones. With three children,
// one hidden, one closed and one open with a count of 2, the result is 0 + 1 + 3 = 4.
int32_t openCount(const WKVFLItem *l) {
    int32_t sum = 0;
    for (const WKVFLItem *c = l->firstChild; c; c = c->next)
        if (!c->hidden) sum += c->count + 1;
    return sum;
}

// Every line in pre-order, closed and hidden ones included.
std::vector<WKVFLItem *> allLines(WKVFLItem *root) {
    // The walk climbs back through the parent links instead of recursing, so a deep thread costs
    // no stack.
    std::vector<WKVFLItem *> lines;
    WKVFLItem *l = root;
    while (l) {
        lines.push_back(l);
        if (l->firstChild) {
            l = l->firstChild;
            continue;
        }
        while (l && !l->next) l = l->parent;
        if (l) l = l->next;
    }
    return lines;
}

// A font that keeps its size in logical units on any device: point sizes
// are turned into pixels at the reference device's resolution.
QFont logicalFont(const QFont &font, const QPaintDevice *reference) {
    if (font.pixelSize() > 0) return font;
    QFont f = font;
    const int dpi = reference ? reference->logicalDpiY() : 96;
    // A 10 point font at 96 dpi becomes 10 * 96 / 72 = 13.3, rounded to 13 pixels. The lower bound
    // of 1 is there because Qt rejects a pixel size of 0.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pointSizeF() * dpi / 72.0))));
    return f;
}

}  // namespace

// The config pointer is kept, not copied, so the record must outlive the widget. The font is
// measured before the first layout, which divides by the line height and column width.
QFoldList::QFoldList(FoldListConfig *config) : QAbstractScrollArea(config->parent), config_(config) {
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setGeometry(config->left, config->top, config->width, config->height);
    measureFont();
    relayout();
    show();
}

QFoldList::~QFoldList() = default;

// ---- Lines --------------------------------------------------------------------------------

char *QFoldList::copyText(const char *text, size_t length) {
    const size_t need = length + 1;
    if (need > textLeft_) {
        const size_t size = std::max(need, kTextBlockSize);
        textBlocks_.push_back(std::make_unique<char[]>(size));
        textNext_ = textBlocks_.back().get();
        textLeft_ = size;
        textBytes_ += size;
    }
    char *copy = textNext_;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    textNext_ += need;
    textLeft_ -= need;
    return copy;
}

// Appends a line after previous and under parent. The new line's next stays null, so previous has
// to be the last of its siblings, and a parent that already has children needs previous set, or
// the line is not reachable from the root. The first line added with neither becomes the root.
WKVFLItem *QFoldList::addItem(WKVFLItem *previous, WKVFLItem *parent, const char *text, bool open, bool hidden,
                              bool textLine, bool branch, bool message) {
    if (itemBlocks_.empty() || itemsInLastBlock_ == kItemsPerBlock) {
        itemBlocks_.push_back(std::make_unique<WKVFLItem[]>(kItemsPerBlock));
        itemsInLastBlock_ = 0;
    }
    WKVFLItem *l = &itemBlocks_.back()[itemsInLastBlock_++];
    // A null text is stored as an empty string, so the other methods can read l->text without a
    // check.
    const char *source = text ? text : "";
    l->text = copyText(source, std::strlen(source));
    l->open = open;
    l->hidden = hidden;
    l->textLine = textLine;
    l->branch = branch;
    l->message = message;
    l->textWidth = measureText(l->text);

    l->parent = parent;
    if (previous) {
        previous->next = l;
        l->previous = previous;
    }
    if (parent && !parent->firstChild) parent->firstChild = l;
    // Must come after l->parent and l->hidden are set, since both decide how far the count
    // travels.
    addToAncestors(l, 1);
    if (!previous && !parent) {
        if (!root_) {
            root_ = l;
            top_ = l;
        }
    }
    // With drawing on, every added line costs a full layout, which walks all displayed lines to
    // find the widest. A long fill is far cheaper with drawing off, as enableDraw(true) then does
    // a single layout at the end.
    if (drawing_) {
        relayout();
        repaintAll();
    }
    return l;
}

// Frees all lines and texts at once; any line pointer obtained earlier dangles from here on. The
// root, top and print cursor are reset along with the blocks because they point into them.
void QFoldList::clearLines() {
    itemBlocks_.clear();
    itemsInLastBlock_ = 0;
    textBlocks_.clear();
    textLeft_ = 0;
    textNext_ = nullptr;
    textBytes_ = 0;
    root_ = top_ = printCursor_ = nullptr;
    vPosition_ = 0;
    hPosition_ = 0;
}

void QFoldList::empty() {
    clearLines();
    if (drawing_) {
        relayout();
        repaintAll();
    }
}

void QFoldList::enableDraw(bool on) {
    if (!on) {
        drawing_ = false;
        return;
    }
    // Switching on twice does nothing, so the layout and repaint run only on a real change from
    // off to on.
    if (drawing_) return;
    drawing_ = true;
    relayout();
    repaintAll();
}

// Stores the pointer, so the font must stay alive as long as it is in use; null selects the
// widget's own font. The byte widths are measured first because every line's textWidth is summed
// from them again, and the layout needs the new widths.
void QFoldList::changeFont(const QFont *font) {
    config_->font = font;
    measureFont();
    for (const auto &block : itemBlocks_) {
        // Only the last block can be partly filled. The unused records behind itemsInLastBlock_
        // still have a null text and must not be measured.
        const size_t used = block == itemBlocks_.back() ? itemsInLastBlock_ : kItemsPerBlock;
        for (size_t i = 0; i < used; ++i) block[i].textWidth = measureText(block[i].text);
    }
    relayout();
    repaintAll();
}

size_t QFoldList::memoryUsed() const {
    // Counts whole blocks, including their unused part, so the figure grows in steps.
    return itemBlocks_.size() * kItemsPerBlock * sizeof(WKVFLItem) + textBytes_;
}

// ---- Display order -------------------------------------------------------------------------

int QFoldList::displayedLines() const {
    int total = 0;
    for (const WKVFLItem *l = root_; l; l = l->next) total += 1 + l->count;
    return total;
}

// Goes down to the first shown child if the line is open, otherwise to the next shown sibling, and
// failing that climbs until an ancestor has one. Depth goes up by one on the way down and drops by
// one per climb, so a caller that starts with the right depth keeps it right. Returns null after
// the last line.
WKVFLItem *QFoldList::nextDisplayed(const WKVFLItem *l, int *depth) {
    if (!l->hidden && l->open && l->firstChild) {
        if (WKVFLItem *c = firstShown(l->firstChild)) {
            if (depth) ++*depth;
            return c;
        }
    }
    for (;;) {
        if (WKVFLItem *s = firstShown(l->next)) return s;
        l = l->parent;
        if (!l) return nullptr;
        if (depth) --*depth;
    }
}

// The reverse of nextDisplayed: the nearest shown sibling before l, followed down through its last
// shown children while they are open, or else the parent. Returns null at the first line.
WKVFLItem *QFoldList::previousDisplayed(const WKVFLItem *l) {
    WKVFLItem *p = l->previous;
    while (p && p->hidden) p = p->previous;
    if (!p) return l->parent;
    // The last displayed line inside p.
    for (;;) {
        if (!p->open || !p->firstChild) return p;
        WKVFLItem *last = nullptr;
        for (WKVFLItem *c = p->firstChild; c; c = c->next)
            if (!c->hidden) last = c;
        if (!last) return p;
        p = last;
    }
}

int QFoldList::depthOf(const WKVFLItem *l) {
    int depth = 0;
    for (const WKVFLItem *p = l->parent; p; p = p->parent) ++depth;
    return depth;
}

// Walks from the root, so the cost grows with the index. An index past the end gives null.
WKVFLItem *QFoldList::displayedAt(int index) const {
    WKVFLItem *l = root_;
    for (int i = 0; l && i < index; ++i) l = nextDisplayed(l);
    return l;
}

WKVFLItem *QFoldList::lineAtRow(int row) const {
    WKVFLItem *l = top_;
    for (int i = 0; l && i < row; ++i) l = nextDisplayed(l);
    return l;
}

// Rounds up: a height of 100 with lines of 16 gives 115 / 16 = 7 rows, the last one cut off.
int QFoldList::windowRows() const { return (viewport()->height() + lineHeight_ - 1) / lineHeight_; }

// ---- Measuring and layout --------------------------------------------------------------------

void QFoldList::measureFont() {
    const QFont font = config_->font ? *config_->font : QWidget::font();
    const QFontMetrics metrics(font, this);
    // Line height and column width are divisors in layout, scrolling and hit testing, so neither
    // may be 0.
    lineHeight_ = std::max(1, metrics.height());
    columnWidth_ = std::max(1, metrics.averageCharWidth());
    const QFontMetricsF exact(font, this);
    for (int b = 0; b < 256; ++b) {
        const char32_t code = kavrin::platform::cp1252CodePoint(static_cast<uint8_t>(b));
        advances_[b] = static_cast<float>(exact.horizontalAdvance(QChar(static_cast<char16_t>(code))));
    }
}

int QFoldList::measureText(const char *text) const {
    float width = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) width += advances_[*p];
    // Widths are summed as fractions and rounded up once at the end, which keeps rounding errors
    // from adding up over a long line.
    return static_cast<int>(std::ceil(width));
}

// Covers displayed lines only, so opening or closing a line can change the horizontal range. A
// line at depth 2 with a text 100 pixels wide needs 2 * 17 + 100 + 30 = 164.
int QFoldList::lineWidthNeeded() const {
    int widest = 0;
    int depth = 0;
    for (const WKVFLItem *l = root_; l; l = nextDisplayed(l, &depth))
        widest = std::max(widest, depth * kIndent + l->textWidth + kWidthSlack);
    return widest;
}

void QFoldList::setBar(QScrollBar *bar, int maximum, int position, int page) {
    // Changing range or value makes the bar report a scroll through scrollContentsBy. The flag
    // mutes that report, because the caller has already set the position.
    settingBars_ = true;
    bar->setRange(0, maximum);
    bar->setPageStep(std::max(1, page));
    bar->setSingleStep(1);
    bar->setValue(position);
    settingBars_ = false;
}

void QFoldList::setVerticalBar(int maximum, int position) {
    setBar(verticalScrollBar(), maximum, position, viewport()->height() / lineHeight_);
}

void QFoldList::setHorizontalBar(int maximum, int position) {
    setBar(horizontalScrollBar(), maximum, position, viewport()->width() / columnWidth_);
}

// Brings both scroll bars and positions in line with the displayed lines and the window size,
// pulling a position back when it lies past the new end.
void QFoldList::relayout() {
    // Showing or hiding a scroll bar resizes the window, which lays it out
    // again; a few rounds settle it.
    if (layoutDepth_ > 3) return;
    ++layoutDepth_;
    if (!root_) {
        setVerticalBar(0, 0);
        setHorizontalBar(0, 0);
        --layoutDepth_;
        return;
    }
    // Counts whole rows only, unlike windowRows, so a last line that is cut off still brings up
    // the scroll bar.
    const int rows = std::max(1, viewport()->height() / lineHeight_);
    const int displayed = displayedLines();
    if (displayed > rows) {
        if (vPosition_ > displayed - 1) {
            vPosition_ = displayed - 1;
            top_ = displayedAt(vPosition_);
            repaintAll();
        }
        // The range ends at the last line's index, so the last line can be scrolled up to the top
        // of the window.
        setVerticalBar(displayed - 1, vPosition_);
    } else {
        if (top_ != root_) {
            top_ = root_;
            repaintAll();
        }
        vPosition_ = 0;
        setVerticalBar(0, 0);
    }

    // Read after the vertical bar is set, since showing or hiding that bar changes the width of
    // the viewport.
    const int needed = lineWidthNeeded();
    const int width = viewport()->width();
    if (width >= needed) {
        if (hPosition_ != 0) repaintAll();
        hPosition_ = 0;
        setHorizontalBar(0, 0);
    } else {
        // The extra column covers the remainder of the division. With 500 needed, a width of 400
        // and columns of 7, the maximum is 100 / 7 + 1 = 15, and 15 * 7 = 105 pixels reach the end
        // of the widest line.
        const int maximum = (needed - width) / columnWidth_ + 1;
        if (hPosition_ > maximum) {
            hPosition_ = maximum;
            repaintAll();
        }
        setHorizontalBar(maximum, hPosition_);
    }
    --layoutDepth_;
}

void QFoldList::repaintAll() {
    if (drawing_) viewport()->update();
}

void QFoldList::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // With drawing off the layout is left out; enableDraw(true) makes up for it.
    if (drawing_) relayout();
}

// ---- Scrolling ------------------------------------------------------------------------------

void QFoldList::scrollContentsBy(int dx, int dy) {
    if (settingBars_) return;
    if (dy != 0) verticalMoved(verticalScrollBar()->value());
    if (dx != 0) horizontalMoved(horizontalScrollBar()->value());
}

// Moves top_ to match the bar's new value. Small moves step from the current top line, which costs
// only the distance moved; a dragged thumb, Home and End look the line up from the root. Stepping
// may run out of lines early, so the distance really covered is counted in moved.
void QFoldList::verticalMoved(int value) {
    if (!top_) return;
    const int wanted = value - vPosition_;
    int moved = 0;
    if (fromRoot_ || verticalScrollBar()->isSliderDown()) {
        // The thumb counts from the root.
        WKVFLItem *l = displayedAt(value);
        if (!l) return;
        top_ = l;
        moved = wanted;
    } else if (wanted > 0) {
        while (moved < wanted) {
            WKVFLItem *n = nextDisplayed(top_);
            if (!n) break;
            top_ = n;
            ++moved;
        }
    } else {
        while (moved > wanted) {
            WKVFLItem *p = previousDisplayed(top_);
            if (!p) break;
            top_ = p;
            --moved;
        }
    }
    vPosition_ += moved;
    // When the walk ended short of the value, the bar is set back to the position reached, with
    // its report muted so that this does not start another move.
    if (vPosition_ != value) {
        settingBars_ = true;
        verticalScrollBar()->setValue(vPosition_);
        settingBars_ = false;
    }
    if (!drawing_ || moved == 0) return;
    // For a single line the existing pixels are shifted and Qt repaints just the exposed strip:
    // moving down by one with lines of 16 scrolls the content by -16. Larger moves repaint
    // everything.
    if (std::abs(moved) == 1) {
        viewport()->scroll(0, -moved * lineHeight_);
    } else {
        viewport()->update();
    }
}

void QFoldList::horizontalMoved(int value) {
    const int moved = value - hPosition_;
    hPosition_ = value;
    if (drawing_ && moved != 0) viewport()->scroll(-moved * columnWidth_, 0);
}

void QFoldList::keyPressEvent(QKeyEvent *event) {
    QScrollBar *v = verticalScrollBar();
    QScrollBar *h = horizontalScrollBar();
    switch (event->key()) {
    case Qt::Key_PageUp: v->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: v->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Up: v->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: v->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_Left: h->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: h->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_Home:
    case Qt::Key_End:
        h->setValue(0);
        // setValue calls back into verticalMoved before it returns, so the flag has to be set
        // around this one call. It makes Home and End find their line from the root instead of
        // stepping there.
        fromRoot_ = true;
        v->setValue(event->key() == Qt::Key_Home ? 0 : v->maximum());
        fromRoot_ = false;
        break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

// ---- Toggles -----------------------------------------------------------------------------------

void QFoldList::toggleOpen(WKVFLItem *l, bool repaint) {
    // The row of l in the window before the change, if it is there.
    int row = -1;
    // The row is found before the change and still holds afterwards, since a toggle only affects
    // what comes after l.
    if (repaint) {
        const int rows = windowRows();
        WKVFLItem *at = top_;
        for (int i = 0; at && i <= rows; ++i, at = nextDisplayed(at)) {
            if (at == l) {
                row = i;
                break;
            }
        }
    }
    if (l->open) {
        // The ancestors must lose the count before it is cleared. Opening below works the other
        // way round: the count is computed first, from children whose own counts are kept up even
        // while l is closed, and then passed up.
        addToAncestors(l, -l->count);
        l->count = 0;
        l->open = 0;
    } else {
        l->open = 1;
        l->count = openCount(l);
        addToAncestors(l, l->count);
    }
    if (!repaint || !drawing_) return;
    relayout();
    // Rows above l look the same, so only l's row and what lies below it are repainted. The
    // rectangle reaches past the window and is clipped.
    if (row >= 0) viewport()->update(QRect(0, row * lineHeight_, viewport()->width(), viewport()->height()));
}

// The first text line decides the new state, and all text lines get it, so a mixed state becomes
// uniform. The line always ends up open.
void QFoldList::toggleText(WKVFLItem *l) {
    WKVFLItem *first = nullptr;
    for (WKVFLItem *c = l->firstChild; c && !first; c = c->next)
        if (c->textLine) first = c;
    // Only lines with text lines have an arrow to toggle.
    if (!first) return;
    // Closing first takes the old count out of the ancestors. The hidden flags can then change
    // without touching any count, and the final toggleOpen counts the children anew.
    if (l->open) toggleOpen(l, false);
    const uint16_t hidden = first->hidden ? 0 : 1;
    for (WKVFLItem *c = l->firstChild; c; c = c->next)
        if (c->textLine) c->hidden = hidden;
    toggleOpen(l, true);
}

template <class Change>
void QFoldList::bulk(Change change) {
    qtkit::WaitCursor wait;
    const bool was = drawing_;
    drawing_ = false;
    // The list of lines is taken before the change and includes closed and hidden ones, so
    // toggling during the loop does not affect which lines are visited.
    change(allLines(root_));
    // Does the one layout and repaint for the whole operation. If drawing was off before, it stays
    // off and the layout waits for enableDraw.
    if (was) enableDraw(true);
}

void QFoldList::expandAll() {
    bulk([this](const std::vector<WKVFLItem *> &lines) {
        // Every line comes after its ancestors: backwards, the deepest go first.
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (!(*it)->open && (*it)->firstChild) toggleOpen(*it, false);
    });
}

void QFoldList::expandTexts() {
    bulk([this](const std::vector<WKVFLItem *> &lines) {
        for (WKVFLItem *l : lines)
            if (l->message && hasHiddenChild(l)) toggleText(l);
    });
}

void QFoldList::collapseTexts() {
    bulk([this](const std::vector<WKVFLItem *> &lines) {
        for (WKVFLItem *l : lines)
            if (l->message && !hasHiddenChild(l)) toggleText(l);
    });
}

// ---- Mouse -----------------------------------------------------------------------------------

void QFoldList::mousePressEvent(QMouseEvent *event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) return;
    // Presses reach the list through its viewport, in the viewport's
    // coordinates.
    const QPoint at = event->position().toPoint();
    if (at.y() < 0 || at.y() >= viewport()->height()) return;
    WKVFLItem *l = lineAtRow(at.y() / lineHeight_);
    if (!l) return;
    const int x = at.x();
    const int h = hPosition_ * columnWidth_;
    // The box and arrow positions repeat the arithmetic of paintLines and must change together
    // with it. At depth 2, unscrolled, with a box 9 wide, the box covers x from 34 to 42 and the
    // arrow starts at 34 + 9 + 5 = 48.
    const int indent = depthOf(l) * kIndent - h;
    const FoldListConfig &c = *config_;
    const bool sub = hasSubLine(l);
    const QPixmap *box = sub ? (l->open ? c.openBox : c.closedBox) : c.leaf;
    const int boxWidth = pictureWidth(box);
    if (sub && x >= indent && x < indent + boxWidth) {
        toggleOpen(l, true);
        return;
    }
    if (!hasTextLine(l)) return;
    const QPixmap *arrow = hasHiddenChild(l) ? c.arrowHidden : c.arrowShown;
    const int o = boxWidth > 0 ? boxWidth + kPictureGap : 0;
    if (x >= indent + o && x < indent + o + pictureWidth(arrow)) toggleText(l);
}

// ---- Painting --------------------------------------------------------------------------------

QString QFoldList::displayText(const WKVFLItem *l) {
    QString shown;
    const size_t length = std::strlen(l->text);
    shown.reserve(static_cast<qsizetype>(length));
    for (size_t i = 0; i < length; ++i)
        shown.append(QChar(static_cast<char16_t>(kavrin::platform::cp1252CodePoint(static_cast<uint8_t>(l->text[i])))));
    return shown;
}

// Paints rows from start until the area is full or the lines end, and returns the first line not
// drawn, or null after the last. With drawing off it paints nothing and returns start, so a print
// cursor stays where it was and the printed count is 0.
WKVFLItem *QFoldList::paintLines(QPainter &painter, const QRect &area, WKVFLItem *start, Target target, int *printed) {
    if (printed) *printed = 0;
    if (!drawing_ || !start) return start;
    const bool screen = target == Target::Screen;
    const QFont font = logicalFont(config_->font ? *config_->font : QWidget::font(), this);
    painter.setFont(font);
    const QFontMetrics metrics(font, painter.device());
    const int lh = screen ? lineHeight_ : std::max(1, metrics.height());
    const int ascent = screen ? QFontMetrics(font, this).ascent() : metrics.ascent();
    // The window gets a cut-off last row, a page does not: a height of 100 with lines of 16 gives
    // 7 rows on screen and 99 / 16 = 6 on paper. printRows repeats the paper formula and has to
    // stay in step with it.
    const int rows = screen ? (area.height() + lh - 1) / lh : std::max(0, (area.height() - 1) / lh);
    const QPen treePen(screen ? kScreenTreeLine : QColor(Qt::black), 1, Qt::SolidLine, Qt::FlatCap);
    const QColor textColor = screen ? palette().color(QPalette::Text) : QColor(Qt::black);
    const QBrush background = palette().brush(QPalette::Base);
    const int h = hPosition_ * columnWidth_;
    const FoldListConfig &c = *config_;

    const auto drawPicture = [&](const QPixmap *picture, const QPixmap *mask, int x, int y) {
        // Centres the picture in the row: one 9 high in a row of 16 starts 3 below the row's top.
        const int top = y + (lh - picture->height()) / 2;
        if (screen && mask && !mask->isNull()) {
            painter.drawPixmap(x, top, maskedPicture(*picture, *mask));
        } else {
            painter.drawPixmap(x, top, *picture);
        }
    };

    WKVFLItem *l = start;
    int depth = depthOf(l);
    int i = 0;
    for (; l && i < rows; ++i, l = nextDisplayed(l, &depth)) {
        const int y = area.top() + i * lh;
        if (screen) painter.fillRect(QRect(0, y, area.right() + 1, lh), background);
        const int indent = depth * kIndent - h + area.left();
        int offset = 0;

        const bool sub = hasSubLine(l);
        const QPixmap *box = nullptr;
        const QPixmap *boxMask = nullptr;
        if (sub) {
            box = screen ? (l->open ? c.openBox : c.closedBox) : (l->open ? c.printedOpenBox : c.printedClosedBox);
            boxMask = l->open ? c.openBoxMask : c.closedBoxMask;
        } else {
            box = screen ? c.leaf : c.printedLeaf;
            boxMask = c.leafMask;
        }
        if (box && !box->isNull()) {
            drawPicture(box, boxMask, indent, y);
            offset += box->width() + kPictureGap;
        }
        if (hasTextLine(l)) {
            const bool someHidden = hasHiddenChild(l);
            const QPixmap *arrow =
                screen ? (someHidden ? c.arrowHidden : c.arrowShown) : (someHidden ? c.printedArrowHidden : c.printedArrowShown);
            const QPixmap *arrowMask = someHidden ? c.arrowHiddenMask : c.arrowShownMask;
            if (arrow && !arrow->isNull()) {
                drawPicture(arrow, arrowMask, indent + offset, y);
                offset += arrow->width() + kPictureGap;
            }
        }

        if (depth >= 1) {
            painter.setPen(treePen);
            // A line's own tree column belongs to its parent's level: at depth 3 it lies at 2 * 17
            // + 5 = 39, before scrolling and the area's left edge are applied. Top-level lines
            // have none.
            const int column = (depth - 1) * kIndent + kTreeColumn - h + area.left();
            const int mid = y + lh / 2;
            if (branchFollows(l)) {
                // With a sibling after it, the vertical line runs through the whole row to meet
                // the next one. The last sibling gets a corner instead, ending at mid-row with a
                // tick.
                if (l->next) {
                    painter.drawLine(column, y, column, y + lh);
                    if (l->branch) painter.drawLine(column, mid, column + kTick, mid);
                } else {
                    painter.drawLine(column, y, column, mid);
                    painter.drawLine(column, mid, column + kTick, mid);
                }
            }
            int e = depth - 1;
            // Continues the vertical lines of ancestors that still have siblings below. For a line
            // at depth 3 the parent's column is 17 + 5 = 22 and the grandparent's is 5; the loop
            // stops before the top-level ancestor.
            for (const WKVFLItem *a = l->parent; a && e >= 1; a = a->parent, --e) {
                if (!a->next) continue;
                const int x = (e - 1) * kIndent + kTreeColumn - h + area.left();
                painter.drawLine(x, y, x, y + lh);
            }
        }

        painter.setPen(textColor);
        // drawText takes the baseline rather than the top of the text, hence the ascent.
        painter.drawText(QPoint(indent + offset, y + ascent), displayText(l));
    }
    if (printed) *printed = i;
    return l;
}

QPixmap QFoldList::maskedPicture(const QPixmap &picture, const QPixmap &mask) {
    // Drawing the mask with AND and then the picture with XOR leaves the
    // background where the mask is white and the picture where it is black;
    // the same picture made once, with the background transparent, draws
    // that on any device.
    const auto key = std::make_pair(picture.cacheKey(), mask.cacheKey());
    // The cache key of a QPixmap changes when its contents do, so an altered picture is not served
    // from an old entry. Each pair is converted once; entries stay for the life of the widget.
    const auto found = masked_.find(key);
    if (found != masked_.end()) return found->second;
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage shape = mask.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Dark mask pixels keep the picture, light ones become transparent, and so does any
            // part of the picture that reaches beyond the mask.
            const bool inShape = x < shape.width() && y < shape.height() && qGray(shape.pixel(x, y)) < 128;
            if (!inShape) image.setPixel(x, y, qRgba(0, 0, 0, 0));
        }
    }
    return masked_.emplace(key, QPixmap::fromImage(image)).first->second;
}

void QFoldList::paintEvent(QPaintEvent *) {
    QPainter painter(viewport());
    if (!root_ && drawing_ && !windowTitle().isEmpty()) {
        // An empty list shows its own text, if it has one, as a quiet notice.
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap, windowTitle());
        return;
    }
    // All rows of the window are gone through whatever part needs painting; Qt clips the output to
    // the exposed region.
    paintLines(painter, viewport()->rect(), top_, Target::Screen, nullptr);
}

// Uses the same font and formula as the printer side of paintLines, so a page count worked out
// from it matches what printPage puts on a page. An area too low for one line gives 0.
int QFoldList::printRows(QPainter &painter, int areaHeight) const {
    const QFont font = logicalFont(config_->font ? *config_->font : QWidget::font(), this);
    const int lh = std::max(1, QFontMetrics(font, painter.device()).height());
    return std::max(0, (areaHeight - 1) / lh);
}

int QFoldList::printPage(QPainter &painter, const QRect &area) {
    int printed = 0;
    // The cursor moves on to the line returned by paintLines, so repeated calls print consecutive
    // pages until it is null. It has to be set with resetPrintCursor before the first page.
    printCursor_ = paintLines(painter, area, printCursor_, Target::Printer, &printed);
    return printed;
}

}  // namespace wkavrin

// ---- The exported functions ------------------------------------------------------------------

using wkavrin::QFoldList;
using wkavrin::WKVFLItem;

extern "C" {

// Returns null without a config. The widget becomes a child of config->parent, which deletes it
// along with itself if DELETEFOLDLIST has not done so before.
QFoldList *CREATEFOLDLIST(wkavrin::FoldListConfig *config) {
    if (!config) return nullptr;
    return new QFoldList(config);
}

void DELETEFOLDLIST(QFoldList *list) { delete list; }

void FOLDLISTEMPTY(QFoldList *list) {
    if (list) list->empty();
}

void FOLDLISTENABLEDRAW(QFoldList *list, uint16_t enable) {
    if (list) list->enableDraw(enable != 0);
}

void FOLDLISTCHANGEFONT(QFoldList *list, const QFont *font) {
    if (list) list->changeFont(font);
}

// The text is copied, so the caller may free it afterwards. The returned line belongs to the list
// and serves as previous or parent in later calls, until the list is emptied or deleted. Any
// non-zero flag counts as set.
WKVFLItem *FOLDLISTADDITEM(QFoldList *list, WKVFLItem *previous, WKVFLItem *parent, const char *text, uint16_t open,
                           uint16_t hidden, uint16_t textLine, uint16_t branch, uint16_t message) {
    if (!list) return nullptr;
    return list->addItem(previous, parent, text, open != 0, hidden != 0, textLine != 0, branch != 0, message != 0);
}

}  // extern "C"

// QFoldList: a scrollable tree of text lines.  Each line (WKVFLItem) may have
// children; a line with children is open or closed, any line may be hidden,
// and a line's text lines (children flagged as such) are shown and hidden by
// its arrow.  The file viewer shows a converted file as a flat list and a
// forum thread as a tree of messages with foldable texts; the same painting
// routine draws the window and the printed pages.
//
// The six functions below, exported by name from the program with C linkage,
// are the only way in for creating, filling, switching drawing and changing
// the font; the bulk operations and page painting are the fold list's own.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QPixmap>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QPainter;

namespace wkavrin {

// The creation record.  Owned by the caller and kept by the fold list for its
// whole life: the pictures are drawn from it at every paint, and the font
// field is written by FOLDLISTCHANGEFONT.  A null picture is not drawn (its
// width counts as 0).
struct FoldListConfig {
    int16_t left = 0;
    int16_t top = 0;
    int16_t width = 0;
    int16_t height = 0;
    QWidget *parent = nullptr;
    const QFont *font = nullptr;  // not owned; the widget's own font when null
    const QPixmap *closedBox = nullptr;
    const QPixmap *closedBoxMask = nullptr;
    const QPixmap *openBox = nullptr;
    const QPixmap *openBoxMask = nullptr;
    const QPixmap *leaf = nullptr;
    const QPixmap *leafMask = nullptr;
    const QPixmap *arrowHidden = nullptr;  // some text lines hidden
    const QPixmap *arrowHiddenMask = nullptr;
    const QPixmap *arrowShown = nullptr;   // all text lines shown
    const QPixmap *arrowShownMask = nullptr;
    const QPixmap *printedClosedBox = nullptr;
    const QPixmap *printedOpenBox = nullptr;
    const QPixmap *printedLeaf = nullptr;
    const QPixmap *printedArrowHidden = nullptr;
    const QPixmap *printedArrowShown = nullptr;
};

// One line.  Texts are Windows-1252 bytes, as the library writes them.
struct WKVFLItem {
    char *text = nullptr;  // NUL-terminated copy, owned by the list
    WKVFLItem *next = nullptr;
    WKVFLItem *parent = nullptr;
    WKVFLItem *previous = nullptr;
    WKVFLItem *firstChild = nullptr;
    // Lines displayed below this one while it is open; 0 while closed.
    int32_t count = 0;
    uint16_t open = 0;
    uint16_t branch = 0;    // takes part in the tree lines
    uint16_t hidden = 0;
    uint16_t textLine = 0;  // a text line of its parent
    uint16_t message = 0;   // the bulk text commands act on it
    // Width of the text in the current font, pixels.
    int32_t textWidth = 0;
};

class QFoldList : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Pixels per level of indent.
    static constexpr int kIndent = 17;

    explicit QFoldList(FoldListConfig *config);
    ~QFoldList() override;

    FoldListConfig *config() const { return config_; }
    WKVFLItem *root() const { return root_; }
    WKVFLItem *topLine() const { return top_; }
    WKVFLItem *printCursor() const { return printCursor_; }
    bool drawingEnabled() const { return drawing_; }
    int lineHeight() const { return lineHeight_; }
    int columnWidth() const { return columnWidth_; }
    // Vertical position: the top line's index among the displayed lines;
    // horizontal position: in columns of the average character width.
    int verticalPosition() const { return vPosition_; }
    int horizontalPosition() const { return hPosition_; }

    // The exported operations.
    WKVFLItem *addItem(WKVFLItem *previous, WKVFLItem *parent, const char *text, bool open, bool hidden,
                       bool textLine, bool branch, bool message);
    void empty();
    void enableDraw(bool on);
    void changeFont(const QFont *font);

    // Number of displayed lines: the top-level lines plus their counts.
    int displayedLines() const;
    // Line after l in display order (l may be hidden: its lines are skipped);
    // depth follows when given.
    static WKVFLItem *nextDisplayed(const WKVFLItem *l, int *depth = nullptr);
    static WKVFLItem *previousDisplayed(const WKVFLItem *l);
    static int depthOf(const WKVFLItem *l);
    // The displayed line at index from the root, or null.
    WKVFLItem *displayedAt(int index) const;
    // Rows of the window (a last partial row counts).
    int windowRows() const;

    // Bulk operations, with the wait cursor and drawing off meanwhile.
    void expandAll();
    void expandTexts();
    void collapseTexts();

    // Single toggles, as a click does them.
    void toggleOpen(WKVFLItem *l, bool repaint);
    void toggleText(WKVFLItem *l);

    // Printing: the print cursor goes back to the root; one page is painted
    // from it and the cursor moves on to the first line not printed (null
    // after the last).
    void resetPrintCursor() { printCursor_ = root_; }
    bool hasPrintLine() const { return printCursor_ != nullptr; }
    // Paints one page into area (logical units of painter) from the print
    // cursor; returns the number of lines printed.
    int printPage(QPainter &painter, const QRect &area);
    // Lines a page holds for an area height (logical units).
    int printRows(QPainter &painter, int areaHeight) const;

    // Text of a line as shown.
    static QString displayText(const WKVFLItem *l);

    // The line drawn at a row of the window, or null.
    WKVFLItem *lineAtRow(int row) const;

    // Bytes held for the lines (records and texts), for the benchmarks.
    size_t memoryUsed() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum class Target { Screen, Printer };
    // The one painting routine: lines from start into area; returns the line
    // after the last drawn.
    WKVFLItem *paintLines(QPainter &painter, const QRect &area, WKVFLItem *start, Target target, int *printed);
    QPixmap maskedPicture(const QPixmap &picture, const QPixmap &mask);
    void measureFont();
    int measureText(const char *text) const;
    void relayout();
    void repaintAll();
    void verticalMoved(int value);
    void horizontalMoved(int value);
    void setBar(QScrollBar *bar, int maximum, int position, int page);
    template <class Change>
    void bulk(Change change);
    void setVerticalBar(int maximum, int position);
    void setHorizontalBar(int maximum, int position);
    int lineWidthNeeded() const;
    void clearLines();
    char *copyText(const char *text, size_t length);

    FoldListConfig *config_;
    bool drawing_ = true;
    int lineHeight_ = 1;
    int columnWidth_ = 1;
    float advances_[256] = {};
    WKVFLItem *root_ = nullptr;
    WKVFLItem *top_ = nullptr;
    WKVFLItem *printCursor_ = nullptr;
    int vPosition_ = 0;
    int hPosition_ = 0;
    bool settingBars_ = false;
    bool fromRoot_ = false;
    int layoutDepth_ = 0;
    std::map<std::pair<qint64, qint64>, QPixmap> masked_;

    // Lines and texts live in blocks that go all at once.
    std::vector<std::unique_ptr<WKVFLItem[]>> itemBlocks_;
    size_t itemsInLastBlock_ = 0;
    std::vector<std::unique_ptr<char[]>> textBlocks_;
    size_t textLeft_ = 0;
    char *textNext_ = nullptr;
    size_t textBytes_ = 0;
};

}  // namespace wkavrin

// The exported functions (C linkage, by name).
extern "C" {
wkavrin::QFoldList *CREATEFOLDLIST(wkavrin::FoldListConfig *config);
void DELETEFOLDLIST(wkavrin::QFoldList *list);
void FOLDLISTEMPTY(wkavrin::QFoldList *list);
void FOLDLISTENABLEDRAW(wkavrin::QFoldList *list, uint16_t enable);
void FOLDLISTCHANGEFONT(wkavrin::QFoldList *list, const QFont *font);
wkavrin::WKVFLItem *FOLDLISTADDITEM(wkavrin::QFoldList *list, wkavrin::WKVFLItem *previous,
                                    wkavrin::WKVFLItem *parent, const char *text, uint16_t open, uint16_t hidden,
                                    uint16_t textLine, uint16_t branch, uint16_t message);
}

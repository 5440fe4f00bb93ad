/*
 * Shows a file in a fold list, either as converted text or as a message tree. Text is converted by
 * the library into a temporary file, read back line by line and removed. A thread map is fetched
 * into two areas that grow until it fits, then walked into nested items. The list must be emptied
 * before a file is shown, which ViewerLink and refresh() do; both also reset the list's window
 * title, where showNone() puts its notice. The window deletes itself on closing, so ViewerLink
 * only watches it, and its position is handed to the main dialog once.
 */
#include "app/dlg_viewer.h"

#include <kavrinw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "app/appli.h"
#include "app/core/string_table.h"
#include "app/dlg_main.h"
#include "app/dlg_param_viewer.h"
#include "app/messages.h"
#include "app/resources/pictures.h"
#include "platform/path.h"
#include "qtkit/cursor.h"

namespace wkavrin {

namespace {

using ctl::Viewer;

// Indices into the viewer's pictures.
enum Picture : size_t { ClosedBox, OpenBox, ArrowHidden, ArrowHiddenMask, ArrowShown, ArrowShownMask, PrintedClosed, PrintedOpen };
// The order must match the Picture enumerators, and the count must match pictures_, because the
// constructor uses one index for both arrays.
constexpr int kPictureNumbers[] = {90, 100, 110, 115, 120, 125, 130, 135};

constexpr int kHelpContext = 7;
constexpr int kMargin = 10;
constexpr int kMinWidth = 300;
constexpr int kMinHeight = 150;

// Reports are dropped and answered with 1 each time; the outcome is judged by the return value of
// KAVRINMAIN alone.
uint16_t ignoreReport(void *, uint16_t, const char *) { return 1; }

// Limits instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536.
int16_t toInt16(int value) { return static_cast<int16_t>(std::clamp(value, INT16_MIN, INT16_MAX)); }

uint16_t operator|(ConvertFlags a, ConvertFlags b) { return static_cast<uint16_t>(unsigned{a} | unsigned{b}); }

// One conversion for the text view into output.
uint16_t convertInto(const std::string &output, const std::string &path, uint16_t flags, int16_t lineLength,
                     int16_t tabSize) {
    // The library takes a list of paths ended by a null pointer; here it holds just one.
    const char *specs[] = {path.c_str(), nullptr};
    const KAVRIN_STATUSSINK sink{&ignoreReport, nullptr};
    return KAVRINMAIN(flags, 0, lineLength, tabSize, output.c_str(), specs, &sink);
}

// When either file has no id the answer is false, so convertForViewer then removes the start-up
// file.
bool sameFile(const std::string &a, const std::string &b) {
    const auto idA = kavrin::platform::fileId(a);
    const auto idB = kavrin::platform::fileId(b);
    return idA && idB && *idA == *idB;
}

// Nodes written before the terminator.
size_t nodesWritten(const ThreadMapNode *nodes, size_t capacity) {
    // The terminator is a node with neither author nor text. A caller passing SIZE_MAX, as
    // buildThreadTree does, relies on that terminator being there.
    size_t n = 0;
    while (n < capacity && (nodes[n].author || nodes[n].text)) ++n;
    return n;
}

}  // namespace

// ---- Helpers shared with the openers ----------------------------------------------------------

bool isThreadName(std::string_view name) {
    // The directory part goes first, so that a dot in a directory name does not count:
    // "a.thd/note" is no thread.
    name = kavrin::platform::namePart(name);
    const size_t dot = name.rfind('.');
    return dot != std::string_view::npos && kavrin::platform::equalsFolded(name.substr(dot + 1), "thd");
}

// Any result except KAVRIN_OUTPUT_FAILED returns the start-up path, even if the conversion failed
// for another reason; showText finds out when it opens the file.
std::string convertForViewer(const WKVDlgMain &main, const std::string &path, uint16_t flags) {
    const ViewerParameters &p = main.viewerParameters();
    const std::string startup = main.viewerTemporaryPath();
    const uint16_t result = convertInto(startup, path, flags, p.lineLength, p.tabSize);
    if (result != KAVRIN_OUTPUT_FAILED) return startup;
    // The start-up directory cannot take the file (read-only, full) or the
    // file shown is that very file: a private file of our own instead.  What
    // a failed write left is removed, unless it is the file being shown.
    if (!sameFile(startup, path)) std::remove(startup.c_str());
    // With an error code the lookup does not throw; /tmp stands in when the system names no
    // directory.
    std::error_code error;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(error);
    std::string name = (error ? std::filesystem::path("/tmp") : dir) / "kavrin-viewer-XXXXXX";
    // mkstemp replaces the X's in name itself and creates the file. The descriptor is closed at
    // once because the library opens its output by name.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return {};
    ::close(fd);
    // Stricter than the first attempt: anything but KAVRIN_OK removes the file, so a returned
    // private name always stands for a complete conversion.
    if (convertInto(name, path, flags, p.lineLength, p.tabSize) != KAVRIN_OK) {
        std::remove(name.c_str());
        return {};
    }
    return name;
}

ThreadMap readThreadMap(const std::string &path, uint16_t flags, int16_t lineLength, int16_t tabSize,
                        const ThreadMapLimits &limits) {
    ThreadMap map;
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) {
        map.result = ThreadMap::Result::NotFound;
        return map;
    }
    // The file's own size first; when the library reports an area full, the
    // full one is doubled and the map is asked for again, up to the limits.
    uint32_t textSize = static_cast<uint32_t>(std::clamp<off_t>(info.st_size, 1, UINT32_MAX));
    // A caller may give a first size above its own limit; the limit wins.
    uint16_t nodeCount = std::min(limits.nodesFirst, limits.nodesMost);
    for (;;) {
        // Computed in 64 bits so that large areas cannot wrap round and slip under memoryMost.
        const uint64_t memory = uint64_t{nodeCount} * sizeof(ThreadMapNode) + textSize;
        const bool allowed = memory <= limits.memoryMost;
        // A refused or failed allocation leaves a null pointer instead of throwing, and the text
        // area is not even tried without the nodes. Both cases end as NoMemory.
        map.nodes.reset(allowed ? new (std::nothrow) ThreadMapNode[nodeCount] : nullptr);
        map.text.reset(map.nodes ? new (std::nothrow) char[textSize] : nullptr);
        if (!map.nodes || !map.text) {
            map.nodes.reset();
            map.text.reset();
            map.result = ThreadMap::Result::NoMemory;
            return map;
        }
        const uint16_t result = DLL_GETTHREADMAP(path.c_str(), map.nodes.get(), map.text.get(), textSize, flags,
                                                 lineLength, tabSize, nodeCount);
        if (result == KAVRIN_QUERY_OK) {
            map.result = ThreadMap::Result::Read;
            return map;
        }
        if (result != KAVRIN_QUERY_FULL) break;
        // The library does not say which area was full, so the nodes are counted. With room for
        // 1600, 1599 nodes plus the terminator fill the array, and the nodes must grow; with
        // fewer, the text area was the one that ran out.
        if (nodesWritten(map.nodes.get(), nodeCount) + 1 >= nodeCount) {
            if (nodeCount >= limits.nodesMost) break;
            // From 1600 the sizes run 3200, 6400, 12800, 25600 and then 32769, since 51200 is over
            // the limit.
            nodeCount = static_cast<uint16_t>(std::min<uint32_t>(uint32_t{nodeCount} * 2, limits.nodesMost));
        } else {
            if (textSize >= limits.textMost) break;
            textSize = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{textSize} * 2, limits.textMost));
        }
    }
    // Both a refusal and an area full at its limit arrive here; a partial map is dropped, never
    // shown.
    map.nodes.reset();
    map.text.reset();
    map.result = ThreadMap::Result::Failed;
    return map;
}

// Walks the map depth first: a message, its text lines, its replies, then its next sibling. The
// text is changed for a moment during the walk, so the nodes' text area must be writable.
int buildThreadTree(QFoldList *list, const ThreadMapNode *nodes) {
    const size_t count = nodesWritten(nodes, SIZE_MAX);
    std::vector<bool> visited(count, false);
    // A place in a row of siblings: the node to add next, the message it belongs under (null at
    // top level) and the item it follows.
    struct Chain {
        int index;
        WKVFLItem *parent;
        WKVFLItem *previous;
    };
    // A stack of its own instead of recursion, so a very deep chain of replies cannot exhaust the
    // call stack.
    std::vector<Chain> chains;
    WKVFLItem *lastTopLevel = nullptr;
    int messages = 0;

    const auto walk = [&] {
        while (!chains.empty()) {
            Chain &chain = chains.back();
            // A negative index ends a row. An index outside the map or a node already shown ends
            // it too, which is what stops the walk on links that form a loop.
            if (chain.index < 0 || static_cast<size_t>(chain.index) >= count || visited[chain.index]) {
                chains.pop_back();
                continue;
            }
            const ThreadMapNode &node = nodes[chain.index];
            visited[chain.index] = true;
            WKVFLItem *message =
                FOLDLISTADDITEM(list, chain.previous, chain.parent, node.author ? node.author : "", 1, 0, 0, 1, 1);
            ++messages;
            if (!chain.parent) lastTopLevel = message;
            // Each line of the text below the message, hidden.  Every line
            // feed is cut for the call and put back.
            WKVFLItem *piece = nullptr;
            // Text "a\nb" gives two items, and a line feed at the very end gives a last empty one.
            // Without text, piece stays null and the replies have no item to follow.
            if (char *text = node.text) {
                for (;;) {
                    char *end = std::strchr(text, '\n');
                    if (end) *end = '\0';
                    piece = FOLDLISTADDITEM(list, piece, message, text, 0, 1, 1, 0, 0);
                    if (!end) break;
                    *end = '\n';
                    text = end + 1;
                }
            }
            // The row is moved on before the replies are pushed: push_back may move the stack's
            // elements, after which the reference chain must not be used.
            chain.index = node.nextSibling;
            chain.previous = message;
            // The replies come after the text, under the same message.
            if (node.firstChild >= 0) chains.push_back(Chain{node.firstChild, message, piece});
        }
    };

    if (count == 0) return 0;
    chains.push_back(Chain{0, nullptr, nullptr});
    walk();
    // If nodes 2 and 3 name each other as first reply and nothing else leads to them, 2 is added
    // after the last top-level message with 3 below it; the link back to 2 stops the walk, and 3
    // is then skipped here.
    for (size_t i = 0; i < count; ++i) {
        if (visited[i]) continue;
        chains.push_back(Chain{static_cast<int>(i), nullptr, lastTopLevel});
        walk();
    }
    return messages;
}

// ---- WKVDlgViewer -------------------------------------------------------------------------------

WKVDlgViewer::WKVDlgViewer(WKVAppli &appli)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint),
      appli_(appli) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(applicationIcon());
    controls_ = qtkit::buildDialog(*this, DLG_VIEWER);
    setMinimumSize(kMinWidth, kMinHeight);

    for (size_t i = 0; i < pictures_.size(); ++i) pictures_[i] = picture(kPictureNumbers[i]);
    // Only a starting size; layoutControls() sets the real one. The pictures are passed by address
    // and live in pictures_, so they outlast the list, which the destructor deletes first.
    config_.left = config_.top = config_.width = config_.height = kMargin;
    config_.parent = this;
    config_.font = &main().viewerFont();
    config_.closedBox = &pictures_[ClosedBox];
    config_.openBox = &pictures_[OpenBox];
    config_.arrowHidden = &pictures_[ArrowHidden];
    config_.arrowHiddenMask = &pictures_[ArrowHiddenMask];
    config_.arrowShown = &pictures_[ArrowShown];
    config_.arrowShownMask = &pictures_[ArrowShownMask];
    config_.printedClosedBox = &pictures_[PrintedClosed];
    config_.printedOpenBox = &pictures_[PrintedOpen];
    // The arrows have no printed pictures of their own; their masks serve for that.
    config_.printedArrowHidden = &pictures_[ArrowHiddenMask];
    config_.printedArrowShown = &pictures_[ArrowShownMask];
    foldList_ = CREATEFOLDLIST(&config_);
    foldList_->lower();

    const auto onClick = [this](auto id, auto handler) {
        connect(controls_.get<QAbstractButton>(id), &QAbstractButton::clicked, this, handler);
    };
    onClick(Viewer::Exit, [this] { closeViewer(); });
    onClick(Viewer::Parameters, [this] { parametersCommand(); });
    onClick(Viewer::Print, [this] { printCommand(); });
    onClick(Viewer::ExpandAll, [this] { expandAllCommand(); });
    onClick(Viewer::ExpandTexts, [this] { expandTextsCommand(); });
    onClick(Viewer::CollapseTexts, [this] { collapseTextsCommand(); });
    onClick(ctl::Button::Help, [this] { helpCommand(); });

    setWindowFlag(Qt::WindowStaysOnTopHint, main().viewerParameters().alwaysOnTop != 0);
    // kNoPosition in left alone means that nothing was recorded. A recorded size below the minimum
    // is raised to it.
    const WindowPosition recorded = main().fileViewerPosition();
    if (recorded.left != kNoPosition) {
        move(recorded.left, recorded.top);
        resize(std::max<int>(recorded.width, kMinWidth), std::max<int>(recorded.height, kMinHeight));
    } else {
        move(qtkit::templatePosition(DLG_VIEWER, nullptr, font()));
    }
    // Qt holds back the resize event of a window not yet shown, so the controls are placed here
    // once.
    layoutControls();
}

// Also covers a viewer destroyed without a close event; after a normal close, storePosition() does
// nothing.
WKVDlgViewer::~WKVDlgViewer() {
    storePosition();
    DELETEFOLDLIST(foldList_);
}

// Needs a living main dialog; storePosition() checks for one first because it may run late.
WKVDlgMain &WKVDlgViewer::main() const { return *appli_.mainDialog(); }

void WKVDlgViewer::layoutControls() {
    const auto *exit = controls_.get<QWidget>(Viewer::Exit);
    const int w = exit->width();
    const int h = exit->height();
    const int W = width();
    const int H = height();
    // Ten pixels are left at each side and between list and buttons. In a window 600 wide with
    // buttons of 80, the list covers 10 to 500 and the buttons start at 510.
    foldList_->setGeometry(kMargin, kMargin, std::max(0, W - w - 30), std::max(0, H - 20));
    const qtkit::ControlId column[] = {Viewer::Exit,        Viewer::Parameters,    Viewer::Print,   Viewer::ExpandAll,
                                       Viewer::ExpandTexts, Viewer::CollapseTexts, ctl::Button::Help};
    for (int i = 0; i < 7; ++i) controls_.find(column[i])->move(W - w - 10, 20 + i * (h + 10));
}

void WKVDlgViewer::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutControls();
}

void WKVDlgViewer::setAlwaysOnTop(bool on) {
    // Changing a window flag hides a visible window in Qt, so nothing is done without a change,
    // and otherwise the geometry is put back and the window shown again.
    if (on == windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return;
    const bool visible = isVisible();
    const QRect geometry = this->geometry();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    setGeometry(geometry);
    if (visible) show();
}

// ---- Showing a file -----------------------------------------------------------------------------

void WKVDlgViewer::showFile(const std::string &path, bool thread, bool remember) {
    if (remember) {
        RememberedFile &file = appli_.rememberedFile();
        file.path = path;
        file.thread = thread;
    }
    if (thread && main().viewerParameters().threadsTree != 0) {
        showThreadTree(path);
    } else {
        showText(path);
    }
}

void WKVDlgViewer::refresh() {
    FOLDLISTEMPTY(foldList_);
    foldList_->setWindowTitle(QString());
    // Passed on with remember off, since the file is already the remembered one.
    const RememberedFile file = appli_.rememberedFile();
    if (!file.path.empty()) showFile(file.path, file.thread, false);
}

void WKVDlgViewer::showThreadTree(const std::string &path, const ThreadMapLimits &limits) {
    const ViewerParameters &p = main().viewerParameters();
    uint16_t flags = AnsiCharset;
    if (p.lineWrap) flags |= LineWrap;
    if (p.stripEmptyLines) flags |= StripEmptyLines;
    if (p.expandTabs) flags |= ExpandTabs;
    ThreadMap::Result result;
    {
        // The arrow again before a message is shown.
        qtkit::WaitCursor wait;
        // A line length of 0 goes with wrapping switched off. The map and its areas are freed at
        // the end of this block.
        const ThreadMap map = readThreadMap(path, flags, p.lineWrap ? p.lineLength : 0, p.tabSize, limits);
        result = map.result;
        if (result == ThreadMap::Result::Read) {
            FOLDLISTENABLEDRAW(foldList_, 0);
            buildThreadTree(foldList_, map.nodes.get());
            FOLDLISTENABLEDRAW(foldList_, 1);
        }
    }
    if (result == ThreadMap::Result::NoMemory) showMessage(this, str::NoMoreMemory, qtkit::MessageIcon::Error);
    if (result == ThreadMap::Result::Failed) qtkit::beep();
}

void WKVDlgViewer::showText(const std::string &path) {
    const ViewerParameters &p = main().viewerParameters();
    uint16_t flags = NoSeparators | AnsiCharset;
    if (p.standardHeader) flags |= Header;
    if (p.generateMessage) flags |= MessageText;
    if (p.maximumHeader) flags |= MaximumHeader;
    if (p.minimumHeader) flags |= MinimumHeader;
    if (p.lineWrap) flags |= LineWrap;
    if (p.expandTabs) flags |= ExpandTabs;

    qtkit::WaitCursor wait;
    const std::string temporary = convertForViewer(main(), path, flags);
    std::FILE *in = temporary.empty() ? nullptr : std::fopen(temporary.c_str(), "r");
    if (!in) {
        // Nothing was written: the file cannot be converted.
        if (!temporary.empty()) std::remove(temporary.c_str());
        qtkit::beep();
        return;
    }
    // No return may come between this and the matching call with 1, or the list's drawing would
    // stay off.
    FOLDLISTENABLEDRAW(foldList_, 0);
    // getline allocates this buffer, enlarges it as needed and reuses it for each line; it is
    // freed once after the loop.
    char *line = nullptr;
    size_t capacity = 0;
    WKVFLItem *previous = nullptr;
    ssize_t read = 0;
    while ((read = ::getline(&line, &capacity, in)) >= 0) {
        size_t length = static_cast<size_t>(read);
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) --length;
        // A long line in pieces of 4096 bytes, each a line of its own.
        size_t at = 0;
        // The body runs at least once, so an empty line still gets its item. A line of 10000 bytes
        // gives pieces of 4096, 4096 and 1808.
        do {
            const size_t piece = std::min(kViewerLinePiece, length - at);
            // The byte after the piece is the next piece's first byte, so it is saved and put
            // back. It lies inside the buffer even at the end, because getline adds a terminator.
            const char kept = line[at + piece];
            line[at + piece] = '\0';
            previous = FOLDLISTADDITEM(foldList_, previous, nullptr, line + at, 1, 0, 0, 1, 0);
            line[at + piece] = kept;
            at += piece;
        } while (at < length);
    }
    std::free(line);
    FOLDLISTENABLEDRAW(foldList_, 1);
    std::fclose(in);
    std::remove(temporary.c_str());
}

// ---- Commands -----------------------------------------------------------------------------------

void WKVDlgViewer::parametersCommand() {
    WKVDlgParamViewer parameters(*this);
    parameters.run();
}

void WKVDlgViewer::printCommand() {
    WKVPrintout printout(tableText(str::PrintDocumentTitle), foldList_, true);
    printer_.print(this, printout, true);
}

void WKVDlgViewer::expandAllCommand() { foldList_->expandAll(); }

void WKVDlgViewer::expandTextsCommand() { foldList_->expandTexts(); }

void WKVDlgViewer::collapseTextsCommand() { foldList_->collapseTexts(); }

void WKVDlgViewer::helpCommand() { appli_.helpContext(kHelpContext); }

void WKVDlgViewer::storePosition() {
    // Closing and destruction both come here; the first call wins, and without a main dialog there
    // is nowhere to store.
    if (positionStored_ || !appli_.mainDialog()) return;
    positionStored_ = true;
    // pos() includes the window frame while width() and height() do not, which matches the move()
    // and resize() that restore them.
    const QPoint at = pos();
    main().setFileViewerPosition(WindowPosition{toInt16(at.x()), toInt16(at.y()), toInt16(width()), toInt16(height())});
}

void WKVDlgViewer::closeViewer() { close(); }

void WKVDlgViewer::closeEvent(QCloseEvent *event) {
    storePosition();
    event->accept();
}

// ---- ViewerLink ----------------------------------------------------------------------------------

bool ViewerLink::open() {
    if (viewer_) {
        viewer_->raise();
        viewer_->activateWindow();
        return false;
    }
    // The viewer has no parent and deletes itself on closing; the QPointer then turns null, so
    // isOpen() stays right when the user leaves by Exit.
    viewer_ = new WKVDlgViewer(appli_);
    viewer_->show();
    return true;
}

void ViewerLink::showFile(const std::string &path, bool thread) {
    if (!viewer_) return;
    FOLDLISTEMPTY(viewer_->foldList());
    viewer_->foldList()->setWindowTitle(QString());
    viewer_->showFile(path, thread, true);
}

void ViewerLink::showSeveral() {
    if (!viewer_) return;
    QFoldList *list = viewer_->foldList();
    FOLDLISTEMPTY(list);
    list->setWindowTitle(QString());
    // A missing string gives an empty line. The remembered file is left as it was.
    const std::string notice(loadString(str::OnlyOneFile).value_or(std::string_view()));
    FOLDLISTADDITEM(list, nullptr, nullptr, notice.c_str(), 0, 1, 1, 0, 0);
}

void ViewerLink::showNone(const QString &notice) {
    if (!viewer_) return;
    FOLDLISTEMPTY(viewer_->foldList());
    viewer_->foldList()->setWindowTitle(notice);
    // A new window title does not repaint the list's contents by itself.
    viewer_->foldList()->viewport()->update();
}

void ViewerLink::close() {
    if (viewer_) viewer_->close();
    // Qt deletes the closed window only later, from the event loop; clearing the pointer makes
    // isOpen() false at once.
    viewer_.clear();
}

}  // namespace wkavrin

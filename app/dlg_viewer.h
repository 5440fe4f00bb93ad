// WKVDlgViewer: the file viewer.  A modeless, resizable window that shows
// one CIM file at a time in a fold list, as converted text or, for a forum
// thread, as a tree of messages whose texts open and close; it prints what
// it shows, opens the viewer parameters and expands or collapses the tree.
//
// Openers (the classic selector, the cabinet inspector) drive it through a
// ViewerLink: open it (or bring it forward), make it follow their selection,
// and close it when they go.
#pragma once

#include <kavrinw.h>

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/fold_list.h"
#include "app/printout.h"
#include "app/resources/templates.h"
#include "qtkit/dialog_builder.h"

namespace wkavrin {

class WKVAppli;
class WKVDlgMain;

// Largest areas a thread map is retried with when the library reports one
// full: its own limit of 32768 linked nodes (plus the terminator), and
// 64 MiB of authors and texts.
constexpr uint16_t kThreadNodesFirst = 1600;
constexpr uint16_t kThreadNodesMost = 32769;
constexpr uint32_t kThreadTextMost = 64u * 1024 * 1024;

// The areas a thread map is asked for: the node array first holds nodesFirst
// nodes and the text area is as large as the file; an area the library
// reports full is doubled, up to nodesMost and textMost.  memoryMost is the most both
// areas may take together: areas beyond it cannot be had, as when the
// system has no more memory to give.
struct ThreadMapLimits {
    uint16_t nodesFirst = kThreadNodesFirst;
    uint16_t nodesMost = kThreadNodesMost;
    uint32_t textMost = kThreadTextMost;
    uint64_t memoryMost = UINT64_MAX;
};

// A thread map as the viewer reads it: the nodes and the text area their
// authors and texts point into.
struct ThreadMap {
    enum class Result {
        Read,      // the nodes are the whole map
        NotFound,  // the file system knows no such file
        NoMemory,  // the areas could not be had
        Failed,    // the library's refusal (not a thread, unreadable), or an area full at its limit
    };
    Result result = Result::Failed;
    std::unique_ptr<ThreadMapNode[]> nodes;
    std::unique_ptr<char[]> text;
};

// Reads the thread map of path with the given flags, retrying with larger
// areas within limits.  Only a map that was read keeps its areas.
ThreadMap readThreadMap(const std::string &path, uint16_t flags, int16_t lineLength, int16_t tabSize,
                        const ThreadMapLimits &limits = {});
// Lines of a converted text longer than this are shown in pieces.
constexpr size_t kViewerLinePiece = 4096;

class WKVDlgViewer : public QWidget {
    Q_OBJECT
public:
    // Sets the viewer up (fold list, always-on-top, recorded position,
    // layout) as a window of its own; the caller shows it.
    explicit WKVDlgViewer(WKVAppli &appli);
    ~WKVDlgViewer() override;

    const qtkit::Controls &controls() const { return controls_; }
    QFoldList *foldList() const { return foldList_; }
    WKVPrinter &printer() { return printer_; }
    WKVDlgMain &main() const;

    // Shows path in the fold list, which the caller has emptied: as a thread
    // tree when thread is set and the tree view is on, otherwise as text.
    // remember stores the path and the thread flag as the remembered file.
    void showFile(const std::string &path, bool thread, bool remember);
    // The thread tree of path, its map read within limits (the real ones in
    // every show; a check may give smaller): a beep for a map that cannot be
    // read, message 1025 when its areas cannot be had, nothing for a file
    // that is not there.
    void showThreadTree(const std::string &path, const ThreadMapLimits &limits = {});
    // Empties the list and shows the remembered file again.
    void refresh();
    // Stays above all other windows, or becomes an ordinary window.
    void setAlwaysOnTop(bool on);

    // The buttons.
    void parametersCommand();
    void printCommand();
    void expandAllCommand();
    void expandTextsCommand();
    void collapseTextsCommand();
    void helpCommand();
    // Exit: stores the position and closes (the window is deleted).
    void closeViewer();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void layoutControls();
    void showText(const std::string &path);
    void storePosition();

    WKVAppli &appli_;
    qtkit::Controls controls_;
    // Pictures 90 to 135, in the order of kPictureNumbers.
    std::array<QPixmap, 8> pictures_;
    FoldListConfig config_;
    QFoldList *foldList_ = nullptr;
    WKVPrinter printer_;
    bool positionStored_ = false;
};

// Converts path for the text view into a temporary file and returns its name
// (empty when nothing could be written): "viewer.tmp" in the start-up
// directory, or a private file in the system's temporary directory when the
// start-up directory cannot take it.  The caller removes the file.
std::string convertForViewer(const WKVDlgMain &main, const std::string &path, uint16_t flags);

// Adds the nodes of a thread map as a tree of messages, each message's text
// lines hidden below it, then its replies.  A node is visited at most once;
// nodes that no chain from node 0 reaches (a loop of replies cut off from the
// thread's roots) follow as top-level messages.  Returns the messages added.
int buildThreadTree(QFoldList *list, const ThreadMapNode *nodes);

// True when the name's part after its last '.' is "thd" in any case.
bool isThreadName(std::string_view name);

// The openers' side of the viewer.
class ViewerLink {
public:
    explicit ViewerLink(WKVAppli &appli) : appli_(appli) {}
    ~ViewerLink() { close(); }
    ViewerLink(const ViewerLink &) = delete;
    ViewerLink &operator=(const ViewerLink &) = delete;

    WKVDlgViewer *viewer() const { return viewer_; }
    bool isOpen() const { return viewer_ != nullptr; }
    // An open viewer only gets the focus (false); otherwise a new one is
    // made and shown (true: the opener then shows its selection in it).
    bool open();
    // Follow the selection, only while the viewer is open: one file (shown
    // and remembered), several (the notice line "I can display only one file
    // at a time..."), or none (the list stays empty; notice, when given, is
    // the list's own text, shown in its empty window).
    void showFile(const std::string &path, bool thread);
    void showSeveral();
    void showNone(const QString &notice = QString());
    // Closes the viewer (its position is stored).
    void close();

private:
    WKVAppli &appli_;
    QPointer<WKVDlgViewer> viewer_;
};

}  // namespace wkavrin

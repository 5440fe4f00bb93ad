// WKVBrowser: the program's own modal selector of directories and files.
// One dialog serves three uses: the source files of the main dialog (files
// mode, with a result list), its destination directory (directory mode) and
// the cabinet inspector's search for the directory that holds a watched file
// (directory mode with a watched name and a question).
#pragma once

#include <QAbstractListModel>
#include <QDialog>
#include <QPixmap>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/browser_tree.h"
#include "app/core/file_types.h"
#include "app/dlg_viewer.h"
#include "app/source_list.h"
#include "platform/places.h"
#include "qtkit/dialog_builder.h"

class QComboBox;
class QLabel;
class QListView;

namespace wkavrin {

class WKVDlgMain;

// The directory list: the tree's shown nodes, depth first.
class DirectoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    WKVDirectory *node(int row) const;
    int rowOf(const WKVDirectory *node) const;
    void reset(WKVDirectory *root);
    // The node at row has just been read: its children go in right after it.
    void insertChildren(int row);
    // Frees the descendants of the node at row and takes them out.
    void removeDescendants(int row);
    // The node's picture follows its state.
    void refresh(int row);

private:
    std::vector<WKVDirectory *> rows_;
    // Plain, with subdirectories, open; drawn when first needed.
    mutable QPixmap folders_[3];
};

// The file list in the list's order.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const FileList &files() const { return files_; }
    void assign(std::vector<WKVFile> files, FileOrder order);
    void reorder(FileOrder order);

private:
    FileList files_;
    mutable QPixmap page_;
};

// Draws an item of the selector's lists: its picture and its name, and for
// a directory, 20 pixels a level in, the tree lines to its parent and past
// it to the siblings below.
class BrowserItemDelegate : public OwnerDrawnItemDelegate {
    Q_OBJECT
public:
    using OwnerDrawnItemDelegate::OwnerDrawnItemDelegate;

protected:
    void paintText(QPainter *painter, const QStyleOptionViewItem &option, const QRect &text,
                   const QModelIndex &index) const override;
};

class WKVBrowser : public QDialog {
    Q_OBJECT
public:
    // A watched name makes every directory that holds a file of that name
    // (in any letter case) ask questionId; Yes there acts as OK.
    WKVBrowser(WKVDlgMain &main, QWidget *parent, const QString &caption, bool filesMode,
               std::string watchedName = {}, int questionId = 0);
    ~WKVBrowser() override;

    const qtkit::Controls &controls() const { return controls_; }
    bool filesMode() const { return filesMode_; }
    QListView *directoryList() const;
    QListView *fileList() const;
    QComboBox *placeList() const;
    QComboBox *fileTypeList() const;
    const std::vector<kavrin::platform::Place> &places() const { return places_; }
    const DirectoryListModel &directories() const { return directories_; }
    const FileListModel &files() const { return files_; }
    WKVDirectory *selectedDirectory() const;
    // The rows of the selected files, top to bottom.
    std::vector<int> selectedFileRows() const;
    // Why the shown directory's files could not be listed; empty when they were.
    QString fileListNotice() const;

    // After OK: the chosen directory, or in files mode with none or every
    // file chosen that directory, '/' and the file type's pattern; and in
    // files mode with some files chosen those files, top to bottom.
    const std::string &pathResult() const { return pathResult_; }
    const std::vector<WKVFile> &resultList() const { return resultList_; }

    // Commands, as the controls give them.
    void expandCommand(int row);
    void collapseCommand(int row);
    void toggleCommand(int row);
    // View: opens the file viewer on the chosen file, or brings the one this
    // selector opened forward.
    void viewCommand();
    void okCommand();
    void helpCommand();

    // The viewer this selector opened, while it is open.
    WKVDlgViewer *viewer() const { return viewer_.viewer(); }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectCommands();
    void hideFileControls();
    void fillPlaces(size_t current);
    // Builds the tree from a place down to rest and selects rest's node.
    int showTree(size_t place, const std::string &rest);
    void directoryChanged();
    void placeChanged(int index);
    void fileTypeChanged(int index);
    void sortOrderChanged(FileOrder order);
    void refillFiles();
    void askWatchedFile();
    // The open viewer shows the one chosen file, or says that it cannot show
    // several, or shows nothing.
    void updateViewer();
    void reportUnreadable(const std::string &path, int error);
    FileOrder order() const;

    WKVDlgMain &main_;
    bool filesMode_;
    std::string watchedName_;
    int questionId_;
    qtkit::Controls controls_;
    std::vector<kavrin::platform::Place> places_;
    std::vector<CimFileType> types_;
    size_t typeIndex_ = 0;
    std::unique_ptr<WKVDirectory> root_;
    DirectoryListModel directories_;
    FileListModel files_;
    QLabel *notice_ = nullptr;
    bool shown_ = false;
    std::string pathResult_;
    std::vector<WKVFile> resultList_;
    // Last, so that the viewer closes before the lists it follows go.
    ViewerLink viewer_;
};

// The three uses.  Each opens the selector modally and gives nothing on
// Cancel.
// Files mode, caption 1015: the chosen files as source entries ("%s/%s" of
// the directory and each name), or the one entry of directory and pattern.
std::optional<std::vector<std::string>> chooseSourceFiles(WKVDlgMain &main);
// Directory mode, caption 1014.
std::optional<std::string> chooseDestinationDirectory(WKVDlgMain &main);
// Directory mode with a watched file: every directory chosen that holds
// watchedName (any letter case) asks questionId, and Yes chooses it, also
// for the directory the selector opens in.  The cabinet inspector asks with
// caption 1023, "CABINET.DAT" and 1030.
std::optional<std::string> chooseWatchedDirectory(WKVDlgMain &main, QWidget *parent, const QString &caption,
                                                  const std::string &watchedName, int questionId);

}  // namespace wkavrin

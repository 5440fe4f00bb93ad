// WKVCabinetInspector: the file selector of the "CIM File cabinet" mode.  It
// lists the folders of the user's filing cabinet and its two baskets, reads
// the subjects of a folder's messages, lists them sorted by one of seven keys
// and narrowed by the message filter, lets the user mark messages and look
// at one in the file viewer, and hands the chosen files back on OK.
#pragma once

#include <kavrinw.h>

#include <QAbstractListModel>
#include <QDialog>
#include <QPixmap>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/message_filter.h"
#include "app/core/sort_keys.h"
#include "app/dlg_viewer.h"
#include "app/message_areas.h"
#include "app/resources/templates.h"
#include "app/source_list.h"
#include "qtkit/dialog_builder.h"

class QListView;

namespace qtkit {
class HintLine;
}

namespace wkavrin {

class WKVDlgMain;

// One folder of the cabinet, copied from the library's folder list.
struct WKVFolder {
    std::string path;  // its directory, as the library built it
    std::string name;  // as CABINET.DAT holds it (Windows text)
};

class FolderListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    size_t size() const { return folders_.size(); }
    const WKVFolder &at(size_t row) const { return folders_[row]; }
    void setFolders(std::vector<WKVFolder> folders);

private:
    std::vector<WKVFolder> folders_;
};

// The message list: pointers to the records in the inspector's areas, in
// list order.  The display text is the subject; the record's mark word is
// its marked state.
class MessageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { MarkedRole = Qt::UserRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    size_t size() const { return rows_.size(); }
    MessageListRecord &at(size_t row) const { return *rows_[row]; }
    void setRecords(std::vector<MessageListRecord *> rows);
    void clear() { setRecords({}); }
    // The rows from first to last are to be drawn again (their marks changed).
    void marksChanged(int first, int last);

private:
    std::vector<MessageListRecord *> rows_;
};

// Draws a folder: the folder picture at 2, 2 and its name beside it.
class FolderItemDelegate : public OwnerDrawnItemDelegate {
    Q_OBJECT
public:
    FolderItemDelegate(QBrush highlight, QBrush window, QPixmap picture, QObject *parent);

protected:
    void paintText(QPainter *painter, const QStyleOptionViewItem &option, const QRect &text,
                   const QModelIndex &index) const override;

private:
    QPixmap picture_;
};

// Draws a message: the message or marked-message picture at 2, 2 and the
// subject at 15, 2.
class MessageItemDelegate : public OwnerDrawnItemDelegate {
    Q_OBJECT
public:
    MessageItemDelegate(QBrush highlight, QBrush window, QPixmap message, QPixmap marked, QObject *parent);

protected:
    void paintText(QPainter *painter, const QStyleOptionViewItem &option, const QRect &text,
                   const QModelIndex &index) const override;

private:
    QPixmap message_, marked_;
};

// The dialogs the inspector opens that live elsewhere.
struct InspectorServices {
    // The directory selector that locates CABINET.DAT (title 1023, file
    // "CABINET.DAT", question 1030): the chosen directory, or nothing on
    // Cancel.  Unset: as Cancel.
    std::function<std::optional<std::string>(QWidget *owner)> locateCabinet;
};

// The type names of the information block: the text after the second "|"
// of the file-type strings, "name|type" ("E-Mail|1", ...).  A type without
// an entry has an empty name.
class TypeNames {
public:
    TypeNames();
    QString name(uint16_t type) const;

private:
    std::vector<std::pair<uint16_t, QString>> names_;
};

class WKVCabinetInspector : public QDialog {
    Q_OBJECT
public:
    // The sort combo, the reverse check box and the position come from the
    // main dialog's settings.
    WKVCabinetInspector(WKVDlgMain &main, InspectorServices services);
    ~WKVCabinetInspector() override;

    // Opening: forgets the stored cabinet directory while Ctrl is held,
    // reads the cabinet (locating it when needed) and lists its folders.
    // False when the inspector must close with Cancel (a message has been
    // shown, and the dialog is closed).
    bool openCabinet();
    // openCabinet(), then runs modally.
    int exec() override;

    // After OK: the chosen files' paths, highlighted ones first (top to
    // bottom), then the marked ones (bottom to top).
    const std::vector<std::string> &chosenFiles() const { return chosen_; }

    const qtkit::Controls &controls() const { return controls_; }
    QListView *folderList() const;
    QListView *messageList() const;
    const FolderListModel &folders() const { return folders_; }
    const MessageListModel &messages() const { return messages_; }
    MessageListAreas &areas() { return areas_; }
    const MessageFilter &filter() const { return filter_; }
    // New criteria (as the filter dialog's OK stores them); the list is
    // filled again.
    void setFilter(MessageFilter filter);
    // A folder has been read and its records are kept.
    bool hasRecords() const { return areas_.present(); }
    // The file viewer opened from the inspector, which follows its selection.
    ViewerLink &viewer() { return viewer_; }

    // The commands.
    void readFolder();
    void fillMessageList();
    void updateInformation();
    void viewCommand();
    void filterCommand();
    void markCommand(uint16_t mark);
    void handBack();

protected:
    // Closing: the position, the sort key and the reverse flag go to the
    // main dialog's settings.
    void done(int result) override;

private:
    bool readCabinet();
    std::vector<int> selectedRows() const;
    SortKey sortKey() const;
    bool reverseOrder() const;
    void updateViewer(const std::vector<int> &rows);
    void connectCommands();

    WKVDlgMain &main_;
    InspectorServices services_;
    qtkit::Controls controls_;
    qtkit::HintLine *hintLine_ = nullptr;
    FolderListModel folders_;
    MessageListModel messages_;
    MessageListAreas areas_;
    MessageFilter filter_;
    TypeNames typeNames_;
    ViewerLink viewer_;
    std::vector<std::string> chosen_;
    bool closed_ = false;
};

// The add button's selector in "CIM File cabinet" mode: runs the inspector
// and returns the chosen files, or nothing on Cancel.
std::optional<std::vector<std::string>> chooseFromCabinet(WKVDlgMain &main, InspectorServices services);

}  // namespace wkavrin

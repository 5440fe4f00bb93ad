/*
 * Runs the dialog that lists a cabinet's folders, reads the messages of one folder and returns the
 * paths the user picks. exec() loads the folder list before the dialog appears; a double click on
 * a folder then reads its records into areas_, and fillMessageList() takes them through the filter
 * and the sort into the message model. That model holds pointers into areas_, so it is emptied
 * before the areas are reset or released. Selection changes refresh the labels and an open viewer.
 * handBack() collects the paths, and done() stores the window position and the sort settings.
 */
#include "app/cabinet_window.h"

#include <QAbstractButton>
#include <QBitmap>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "app/ansi_text.h"
#include "app/appli.h"
#include "app/core/string_table.h"
#include "app/dlg_filter.h"
#include "app/dlg_main.h"
#include "app/dlg_status_subjects.h"
#include "app/messages.h"
#include "app/resources/pictures.h"
#include "qtkit/cursor.h"
#include "qtkit/hint_line.h"

namespace wkavrin {

namespace {

using ctl::Cabinet;

// The folder list block: as much as the library's 16-bit size allows.
constexpr uint16_t kFolderBlockSize = 65535;
constexpr int kHelpContext = 4;
constexpr int kPictureLeft = 2;       // pixels from the item's left (and top)
constexpr int kFolderNameGap = 5;     // between the folder picture and the name
constexpr int kSubjectLeft = 15;
constexpr int kFolderPicture = 40, kFolderMask = 45;
constexpr int kMessagePicture = 70, kMessageMask = 75;
constexpr int kMarkedPicture = 80, kMarkedMask = 85;

// A picture cut to its mask: the mask is black where the picture shows.
QPixmap maskedPicture(int number, int maskNumber) {
    QPixmap pixmap = picture(number);
    const QPixmap mask = picture(maskNumber);
    // A missing mask, or one of another size, leaves the picture uncut, because setMask() needs a
    // mask of the pixmap's own size.
    if (pixmap.isNull() || mask.isNull() || mask.size() != pixmap.size()) return pixmap;
    pixmap.setMask(QBitmap::fromImage(mask.toImage(), Qt::MonoOnly | Qt::ThresholdDither));
    return pixmap;
}

QString ansi(const char *text) { return fromAnsiText(text); }

// Clamps where a plain cast would wrap: 40000 becomes 32767, not -25536.
int16_t toInt16(int value) { return static_cast<int16_t>(std::clamp(value, INT16_MIN, INT16_MAX)); }

// The folder list the library wrote into block, in its order.
std::vector<WKVFolder> foldersOf(const char *block) {
    std::vector<WKVFolder> folders;
    for (size_t i = 0;; ++i) {
        // An entry with a null path ends the list, and nothing else bounds the loop, so the block
        // must hold that entry even when the library reports it full. Copying each entry out
        // avoids reading the char block through a pointer of another type.
        FolderListEntry entry;
        std::memcpy(&entry, block + i * sizeof entry, sizeof entry);
        if (entry.path == nullptr) break;
        folders.push_back(WKVFolder{entry.path, entry.name != nullptr ? entry.name : ""});
    }
    return folders;
}

// A directory as the folder list wants it: without a trailing '/'.
std::string withoutTrailingSlash(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // "/cabinet//" has become "/cabinet" here, while a lone "/" is kept by the size test.
    return dir;
}

}  // namespace

// ---- Models ---------------------------------------------------------------------

int FolderListModel::rowCount(const QModelIndex &parent) const {
    // A flat list has rows under the invisible root alone; a valid parent is an item, and items
    // have no children.
    return parent.isValid() ? 0 : static_cast<int>(folders_.size());
}

QVariant FolderListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || static_cast<size_t>(index.row()) >= folders_.size()) return {};
    const WKVFolder &folder = folders_[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole) return fromAnsiText(folder.name);
    if (role == Qt::ToolTipRole) return fromLocalText(folder.path);
    return {};
}

void FolderListModel::setFolders(std::vector<WKVFolder> folders) {
    // The reset makes an attached view drop its selection and current item, so old row numbers are
    // not carried over to the new folders.
    beginResetModel();
    folders_ = std::move(folders);
    endResetModel();
}

int MessageListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || static_cast<size_t>(index.row()) >= rows_.size()) return {};
    // The row is a pointer to the record itself, so a mark changed through at() is seen here at
    // the next repaint.
    const MessageListRecord &record = *rows_[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: return ansi(record.subject);
    case Qt::ToolTipRole: return fromLocalText(record.path != nullptr ? record.path : "");
    case MarkedRole: return record.mark != 0;
    default: return {};
    }
}

void MessageListModel::setRecords(std::vector<MessageListRecord *> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// Tells the views to repaint a run of rows whose marks were written directly into the records.
// Rows inside the run may be unchanged, which costs no more than their repaint.
void MessageListModel::marksChanged(int first, int last) {
    if (first > last) return;
    emit dataChanged(index(first, 0), index(last, 0), {MarkedRole});
}

// ---- Delegates ------------------------------------------------------------------

FolderItemDelegate::FolderItemDelegate(QBrush highlight, QBrush window, QPixmap picture, QObject *parent)
    : OwnerDrawnItemDelegate(std::move(highlight), std::move(window), parent), picture_(std::move(picture)) {}

void FolderItemDelegate::paintText(QPainter *painter, const QStyleOptionViewItem &, const QRect &text,
                                   const QModelIndex &index) const {
    painter->drawPixmap(text.left() + kPictureLeft, text.top(), picture_);
    // The name starts after the picture's real width: a picture 16 pixels wide puts it 2 + 16 + 5
    // = 23 pixels from the left.
    const int left = kPictureLeft + picture_.width() + kFolderNameGap;
    painter->drawText(text.adjusted(left, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
}

MessageItemDelegate::MessageItemDelegate(QBrush highlight, QBrush window, QPixmap message, QPixmap marked,
                                         QObject *parent)
    : OwnerDrawnItemDelegate(std::move(highlight), std::move(window), parent),
      message_(std::move(message)),
      marked_(std::move(marked)) {}

void MessageItemDelegate::paintText(QPainter *painter, const QStyleOptionViewItem &, const QRect &text,
                                    const QModelIndex &index) const {
    const bool marked = index.data(MessageListModel::MarkedRole).toBool();
    painter->drawPixmap(text.left() + kPictureLeft, text.top(), marked ? marked_ : message_);
    // The subject starts at a fixed offset, whichever picture is drawn, so marking a message does
    // not shift its text.
    painter->drawText(text.adjusted(kSubjectLeft, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
}

// ---- Type names -----------------------------------------------------------------

TypeNames::TypeNames() {
    // Takes a name and a number from what follows the second '|' of each string: "a|b|Mail|12"
    // leaves "Mail|12", which is stored as type 12 with the name "Mail". A missing string counts
    // as empty and is skipped, like one with too few bars.
    for (int i = 0; i < static_cast<int>(kFilterTypes.size()); ++i) {
        const std::string_view text = loadString(str::FirstFileType + i).value_or("");
        const size_t first = text.find('|');
        // When no first bar is found, npos is passed on as it is; npos + 1 would wrap to 0 and
        // search the text from its start again.
        const size_t second = first == std::string_view::npos ? first : text.find('|', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view entry = text.substr(second + 1);
        const size_t bar = entry.find('|');
        if (bar == std::string_view::npos) continue;
        int type = 0;
        // Reading stops at the first character that is not a digit, so trailing text after the
        // number does no harm; no digits at all give type 0.
        for (const char c : entry.substr(bar + 1)) {
            if (c < '0' || c > '9') break;
            type = type * 10 + (c - '0');
        }
        names_.emplace_back(static_cast<uint16_t>(type), QString::fromUtf8(entry.data(), static_cast<qsizetype>(bar)));
    }
}

// The first entry with the number wins, and an unknown type gives an empty string, which leaves
// the label blank.
QString TypeNames::name(uint16_t type) const {
    for (const auto &[number, name] : names_) {
        if (number == type) return name;
    }
    return {};
}

// ---- WKVCabinetInspector -----------------------------------------------------------

WKVCabinetInspector::WKVCabinetInspector(WKVDlgMain &main, InspectorServices services)
    : QDialog(&main), main_(main), services_(std::move(services)), viewer_(main.appli()) {
    qtkit::applyFrame(*this, DLG_CABINET);
    controls_ = qtkit::buildDialog(*this, DLG_CABINET);

    QListView *folderView = folderList();
    folderView->setModel(&folders_);
    // setItemDelegate() does not take ownership; the view is passed as parent so that it frees the
    // delegate.
    folderView->setItemDelegate(new FolderItemDelegate(main_.highlightBrush(), main_.windowBrush(),
                                                       maskedPicture(kFolderPicture, kFolderMask), folderView));
    QListView *messageView = messageList();
    messageView->setModel(&messages_);
    messageView->setItemDelegate(new MessageItemDelegate(main_.highlightBrush(), main_.windowBrush(),
                                                         maskedPicture(kMessagePicture, kMessageMask),
                                                         maskedPicture(kMarkedPicture, kMarkedMask), messageView));

    // The sort key and its order as they were last time.
    auto *combo = controls_.get<QComboBox>(Cabinet::SortKey);
    // The position in the combo box is what sortKeyFromIndex() takes and what done() stores, so
    // the entries must be added in the order of the keys.
    for (int i = 0; i < str::SortKeyCount; ++i) combo->addItem(tableText(str::FirstSortKey + i));
    const SortSettings sort = main_.sortSettings();
    // A stored key that matches no sort key falls back to the first entry.
    combo->setCurrentIndex(sortKeyFromIndex(sort.inspectorKey) ? sort.inspectorKey : 0);
    controls_.get<QCheckBox>(Cabinet::ReverseOrder)->setChecked(sort.inspectorReverse != 0);

    const WindowPosition position = main_.cabinetInspectorPosition();
    // kNoPosition in left means that no position has been stored yet; the dialog then takes its
    // place from the template, relative to the main window.
    if (position.left != kNoPosition) {
        move(position.left, position.top);
    } else {
        move(qtkit::templatePosition(DLG_CABINET, &main_, font()));
    }
    hintLine_ = new qtkit::HintLine(this, controls_.get<QLabel>(Cabinet::HintLine), str::HintBase);
    // Connecting comes last for two reasons. The sort controls are already set, so restoring them
    // does not trigger fillMessageList(), and the message list has its selection model, which
    // setModel() creates.
    connectCommands();
}

// The viewer goes with the inspector.
WKVCabinetInspector::~WKVCabinetInspector() { viewer_.close(); }

void WKVCabinetInspector::connectCommands() {
    const auto onClick = [this](auto id, auto handler) {
        connect(controls_.get<QAbstractButton>(id), &QAbstractButton::clicked, this, handler);
    };
    onClick(ctl::Button::Ok, [this] { handBack(); });
    onClick(ctl::Button::Cancel, [this] { reject(); });
    onClick(ctl::Button::Help, [this] { main_.appli().helpContext(kHelpContext); });
    onClick(ctl::Button::View, [this] { viewCommand(); });
    onClick(Cabinet::Filter, [this] { filterCommand(); });
    onClick(Cabinet::Mark, [this] { markCommand(1); });
    onClick(Cabinet::Unmark, [this] { markCommand(0); });
    // A new direction or key lists the records already in areas_ again; the folder is not read
    // anew.
    onClick(Cabinet::ReverseOrder, [this] { fillMessageList(); });
    connect(controls_.get<QComboBox>(Cabinet::SortKey), &QComboBox::currentIndexChanged, this,
            [this] { fillMessageList(); });
    connect(folderList(), &QAbstractItemView::doubleClicked, this, [this] { readFolder(); });
    connect(messageList(), &QAbstractItemView::doubleClicked, this, [this] {
        viewCommand();
        updateInformation();
    });
    // The connection is to the present selection model. Giving the view another model would
    // replace that object, and the labels would stop following the selection.
    connect(messageList()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateInformation(); });
}

QListView *WKVCabinetInspector::folderList() const { return controls_.get<QListView>(Cabinet::FolderList); }

QListView *WKVCabinetInspector::messageList() const { return controls_.get<QListView>(Cabinet::MessageList); }

// Without a readable cabinet the dialog is not shown at all, and the caller gets the same result
// as for a cancel.
int WKVCabinetInspector::exec() {
    if (!openCabinet()) return Rejected;
    return QDialog::exec();
}

bool WKVCabinetInspector::openCabinet() {
    if (readCabinet()) return true;
    // Even though no event loop has run, done() still sets the result and stores the position and
    // sort settings.
    done(Rejected);
    return false;
}

bool WKVCabinetInspector::readCabinet() {
    // Holding Ctrl while the inspector opens forgets the stored directory, so the loop below goes
    // straight to asking for a cabinet.
    if (QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier)) main_.setCabinetDirectory({});

    // The nothrow form turns a failed allocation into a message instead of an exception.
    std::unique_ptr<char[]> block(new (std::nothrow) char[kFolderBlockSize]);
    if (!block) {
        showMessage(this, str::NoMoreMemory, qtkit::MessageIcon::Error);
        return false;
    }
    // Repeats until a folder list is obtained, the cabinet proves corrupted or the user gives up.
    // A chosen directory is stored first and tried in the next round, so a wrong choice leads to
    // the same question again. An empty directory counts as no cabinet without a call to the
    // library.
    for (;;) {
        const std::string dir = main_.cabinetDirectory();
        const uint16_t code =
            dir.empty() ? KAVRIN_FOLDERS_NO_CABINET : DLL_GETFOLDERLIST(dir.c_str(), block.get(), kFolderBlockSize);
        if (code == KAVRIN_QUERY_OK) break;
        if (code == KAVRIN_QUERY_FULL) {
            // The block is full: the folders that fit are listed, the
            // cabinet is sound.
            showMessage(this, str::CabinetListIncomplete, qtkit::MessageIcon::Exclamation);
            break;
        }
        if (code != KAVRIN_FOLDERS_NO_CABINET) {
            showMessage(this, str::CabinetCorrupted, qtkit::MessageIcon::Error);
            // With the directory forgotten, the next opening asks for a cabinet instead of failing
            // on this one again.
            main_.setCabinetDirectory({});
            return false;
        }
        showMessage(this, str::CabinetNotFound, qtkit::MessageIcon::Error);
        const std::optional<std::string> chosen =
            services_.locateCabinet ? services_.locateCabinet(this) : std::nullopt;
        // Giving up leaves the stored directory as it was. A missing locateCabinet service ends
        // here too, after the message.
        if (!chosen) return false;
        main_.setCabinetDirectory(withoutTrailingSlash(*chosen));
    }
    folders_.setFolders(foldersOf(block.get()));
    return true;
}

std::vector<int> WKVCabinetInspector::selectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex &index : messageList()->selectionModel()->selectedRows()) rows.push_back(index.row());
    // The selection model promises no row order; markCommand() takes the front and back of this
    // list as the lowest and highest row.
    std::sort(rows.begin(), rows.end());
    return rows;
}

SortKey WKVCabinetInspector::sortKey() const {
    // With no current entry the index is -1, and the key falls back to the date.
    return sortKeyFromIndex(controls_.get<QComboBox>(Cabinet::SortKey)->currentIndex()).value_or(SortKey::Date);
}

bool WKVCabinetInspector::reverseOrder() const { return controls_.get<QCheckBox>(Cabinet::ReverseOrder)->isChecked(); }

void WKVCabinetInspector::readFolder() {
    // The rows point into areas_, so they must go before the reset below makes those records
    // invalid. The labels are then refreshed, as no row is left to describe.
    messages_.clear();
    updateInformation();
    const QModelIndex current = folderList()->currentIndex();
    // A view can keep a current item that is no longer selected; such a folder is not read.
    if (!current.isValid() || !folderList()->selectionModel()->isSelected(current)) return;
    const WKVFolder folder = folders_.at(static_cast<size_t>(current.row()));

    // A new read replaces the previous folder's records, and their marks.
    if (!areas_.reset()) {
        showMessage(this, str::NoMoreMemory, qtkit::MessageIcon::Error);
        return;
    }
    WKVDlgStatusSubjects reading(this, folder.path, areas_, fromAnsiText(folder.name));
    const int code = reading.exec();
    // Codes other than 0 and the two stop codes are errors, and their number is put into the
    // message. Releasing the areas after a discard leaves no dangling rows, because the model was
    // emptied at the start.
    switch (code) {
    case 0:
    case WKVDlgStatusSubjects::kStoppedKeep:
        fillMessageList();
        break;
    case WKVDlgStatusSubjects::kStoppedDiscard:
        areas_.release();
        break;
    default:
        // The records read so far stay; a later filter lists them.
        showMessage(this, str::MessageListProblem, qtkit::MessageIcon::Error, qtkit::MessageButtons::Ok,
                    {static_cast<long long>(code)});
        break;
    }
}

void WKVCabinetInspector::fillMessageList() {
    const qtkit::WaitCursor wait;
    std::vector<const MessageListRecord *> shown;
    const std::vector<MessageListRecord *> records = areas_.records();
    shown.reserve(records.size());
    for (const MessageListRecord *r : records) {
        if (passesFilter(filter_, *r)) shown.push_back(r);
    }
    // The sort moves pointers, not records, so the records keep their places in areas_ and
    // pointers to them stay valid.
    sortMessages(shown, sortKey(), reverseOrder());
    std::vector<MessageListRecord *> rows;
    rows.reserve(shown.size());
    // The records are the areas' own, which the inspector may change (marks).
    for (const MessageListRecord *r : shown) rows.push_back(const_cast<MessageListRecord *>(r));
    messages_.setRecords(std::move(rows));
    // The model reset clears the selection without a selectionChanged signal, so the labels and
    // the viewer must be refreshed by hand.
    updateInformation();
}

void WKVCabinetInspector::updateInformation() {
    const std::vector<int> rows = selectedRows();
    // The labels describe a single message; with none or several selected, one is null and each
    // label is emptied.
    const MessageListRecord *one = rows.size() == 1 ? &messages_.at(static_cast<size_t>(rows.front())) : nullptr;
    const auto show = [this](Cabinet id, const QString &text) { controls_.get<QLabel>(id)->setText(text); };
    show(Cabinet::SenderName, one ? ansi(one->senderName) : QString());
    show(Cabinet::SenderId, one ? ansi(one->senderId) : QString());
    show(Cabinet::RecipientName, one ? ansi(one->recipientName) : QString());
    show(Cabinet::RecipientId, one ? ansi(one->recipientId) : QString());
    show(Cabinet::Section, one ? ansi(one->section) : QString());
    // The length is bounded by the array, so a date text that fills it without a closing zero is
    // not read past its end.
    show(Cabinet::Date, one ? QString::fromLatin1(one->dateText, static_cast<qsizetype>(::strnlen(one->dateText, sizeof one->dateText)))
                            : QString());
    show(Cabinet::TypeName, one ? typeNames_.name(one->type) : QString());
    updateViewer(rows);
}

void WKVCabinetInspector::updateViewer(const std::vector<int> &rows) {
    // This runs on each selection change, and a closed viewer must not be filled or brought up by
    // that.
    if (!viewer_.isOpen()) return;
    if (rows.size() == 1) {
        const MessageListRecord &record = messages_.at(static_cast<size_t>(rows.front()));
        viewer_.showFile(record.path != nullptr ? record.path : "", record.type == KindForumThread);
    } else if (rows.size() > 1) {
        viewer_.showSeveral();
    } else {
        viewer_.showNone();
    }
}

void WKVCabinetInspector::viewCommand() {
    // An open viewer only comes forward.
    if (viewer_.open()) updateViewer(selectedRows());
}

void WKVCabinetInspector::filterCommand() {
    if (!hasRecords()) {
        showMessage(this, str::NoFolderSelected, qtkit::MessageIcon::Error);
        return;
    }
    const std::vector<MessageListRecord *> records = areas_.records();
    // The dialog edits a copy, so cancelling it leaves the filter in force untouched. It is given
    // the records of the whole folder, including those the present filter hides.
    MessageFilter criteria = filter_;
    WKVDlgFilter dialog(this, criteria, std::vector<const MessageListRecord *>(records.begin(), records.end()));
    if (dialog.exec() == Accepted) setFilter(std::move(criteria));
}

void WKVCabinetInspector::setFilter(MessageFilter filter) {
    // The filter outlives the folder: fillMessageList() applies it to the next folder read as
    // well.
    filter_ = std::move(filter);
    fillMessageList();
}

void WKVCabinetInspector::markCommand(uint16_t mark) {
    const std::vector<int> rows = selectedRows();
    // The mark is written to the record in areas_, not to the row, so it survives a new filter or
    // sort and lasts until another folder is read.
    for (const int row : rows) messages_.at(static_cast<size_t>(row)).mark = mark;
    // The rows are in ascending order, so rows 2, 5 and 9 give one notice for 2 to 9.
    if (!rows.empty()) messages_.marksChanged(rows.front(), rows.back());
}

// Collects the chosen paths from the rows now shown; a marked message hidden by the filter is left
// out. With rows 1 and 4 marked and 2 and 4 highlighted, the user is asked about row 2: Yes gives
// rows 2, 4, 1 and No gives 4, 1. Without marks the highlighted rows are taken unasked, and with
// neither the dialog is accepted with an empty list.
void WKVCabinetInspector::handBack() {
    const QItemSelectionModel *selection = messageList()->selectionModel();
    std::vector<int> highlightedUnmarked, marked;
    int highlighted = 0;
    for (size_t row = 0; row < messages_.size(); ++row) {
        const bool isHighlighted = selection->isRowSelected(static_cast<int>(row), QModelIndex());
        const bool isMarked = messages_.at(row).mark != 0;
        if (isHighlighted) ++highlighted;
        if (isMarked) {
            marked.push_back(static_cast<int>(row));
        } else if (isHighlighted) {
            highlightedUnmarked.push_back(static_cast<int>(row));
        }
    }
    chosen_.clear();
    bool includeHighlighted = marked.empty();
    if (!marked.empty() && !highlightedUnmarked.empty()) {
        // Supplies the plural endings for the message: 1 gives nothing, 2 gives "s".
        const auto ending = [](size_t n) { return std::string_view(n > 1 ? "s" : ""); };
        // This count takes in highlighted rows that are marked as well, so it can exceed the
        // number of rows that Yes would add.
        const size_t count = static_cast<size_t>(highlighted);
        const qtkit::MessageAnswer answer =
            showMessage(this, str::IncludeHighlighted, qtkit::MessageIcon::Question, qtkit::MessageButtons::YesNoCancel,
                        {static_cast<long long>(count), ending(count), static_cast<long long>(marked.size()),
                         ending(marked.size()), ending(count)});
        // Cancel returns to the open dialog; chosen_ has been emptied, and selection and marks are
        // kept.
        if (answer == qtkit::MessageAnswer::Cancel) return;
        includeHighlighted = answer == qtkit::MessageAnswer::Yes;
    }
    const auto pathOf = [this](int row) {
        const char *path = messages_.at(static_cast<size_t>(row)).path;
        return std::string(path != nullptr ? path : "");
    };
    if (highlighted > 0 && includeHighlighted) {
        for (const int row : highlightedUnmarked) chosen_.push_back(pathOf(row));
    }
    // Marked rows follow the highlighted ones and run from the bottom of the list upwards, whereas
    // the highlighted ones run downwards.
    for (auto it = marked.rbegin(); it != marked.rend(); ++it) chosen_.push_back(pathOf(*it));
    accept();
}

// accept() and reject() both end here, so the position and sort settings are stored after a cancel
// too. closed_ keeps a second call from storing them again.
void WKVCabinetInspector::done(int result) {
    if (!closed_) {
        closed_ = true;
        // The stored structure is read first and changed in part, so fields not set here keep
        // their values; the sort settings below are treated the same way.
        WindowPosition position = main_.cabinetInspectorPosition();
        position.left = toInt16(x());
        position.top = toInt16(y());
        main_.setCabinetInspectorPosition(position);
        SortSettings sort = main_.sortSettings();
        sort.inspectorKey = static_cast<int16_t>(controls_.get<QComboBox>(Cabinet::SortKey)->currentIndex());
        sort.inspectorReverse = reverseOrder() ? 1 : 0;
        main_.setSortSettings(sort);
        viewer_.close();
    }
    QDialog::done(result);
}

// Runs the inspector as a local object and copies the paths out before it is destroyed. No value
// means a cancel or a cabinet that could not be opened; an empty vector means the dialog was
// accepted with nothing picked.
std::optional<std::vector<std::string>> chooseFromCabinet(WKVDlgMain &main, InspectorServices services) {
    WKVCabinetInspector inspector(main, std::move(services));
    if (inspector.exec() != QDialog::Accepted) return std::nullopt;
    return inspector.chosenFiles();
}

}  // namespace wkavrin

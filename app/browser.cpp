#include "app/browser.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "app/appli.h"
#include "app/dlg_main.h"
#include "app/messages.h"
#include "app/resources/pictures.h"
#include "app/resources/templates.h"
#include "platform/dir_search.h"
#include "platform/path.h"
#include "qtkit/controls.h"
#include "qtkit/cursor.h"

namespace wkavrin {

namespace {

namespace platform = kavrin::platform;
using ctl::Browser;
using ctl::Button;

// Pictures of the lists.
constexpr int kRemovablePicture = 10;
constexpr int kFixedPicture = 20;
constexpr int kFolderPicture = 40;
constexpr int kFolderWithSubdirectoriesPicture = 50;
constexpr int kOpenFolderPicture = 60;
constexpr int kFilePicture = 70;

// Tree drawing, in pixels.
constexpr int kLevelIndent = 20;
constexpr int kPictureOffset = 2;  // from the item's left and top
constexpr int kNameGap = 5;        // between picture and name

constexpr int kHelpContext = 3;

// The controls that only files mode shows.
constexpr qtkit::ControlId kFileControls[] = {Button::View,        Browser::FileTypeGroup, Browser::FileType,
                                              Browser::FilesGroup, Browser::Files,         Browser::SortLine,
                                              Browser::NewestOnTop, Browser::OldestOnTop,  Browser::SortLabel};

int16_t toInt16(int value) { return static_cast<int16_t>(std::clamp(value, INT16_MIN, INT16_MAX)); }

QString localText(const std::string &text) { return fromLocalText(text); }

// Where the selector opens: the current directory, or when it has gone the
// home directory, or the root.
std::string startDirectory(const std::vector<platform::Place> &places) {
    std::string dir = platform::currentDirectory();
    if (!dir.empty()) return dir;
    for (const platform::Place &place : places) {
        if (place.kind == platform::PlaceKind::Fixed && place.path != "/") return place.path;
    }
    return "/";
}

}  // namespace

// ---- DirectoryListModel -----------------------------------------------------------

int DirectoryListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant DirectoryListModel::data(const QModelIndex &index, int role) const {
    const WKVDirectory *dir = node(index.row());
    if (!index.isValid() || !dir) return {};
    switch (role) {
    case Qt::DisplayRole: return localText(dir->name);
    case Qt::ToolTipRole: return localText(dir->path());
    case Qt::DecorationRole: {
        const size_t kind = dir->expanded() ? 2 : (dir->hasSubdirectories ? 1 : 0);
        QPixmap &folder = folders_[kind];
        if (folder.isNull()) {
            constexpr int kPictures[] = {kFolderPicture, kFolderWithSubdirectoriesPicture, kOpenFolderPicture};
            folder = picture(kPictures[kind]);
        }
        return folder;
    }
    default: return {};
    }
}

WKVDirectory *DirectoryListModel::node(int row) const {
    return row >= 0 && static_cast<size_t>(row) < rows_.size() ? rows_[static_cast<size_t>(row)] : nullptr;
}

int DirectoryListModel::rowOf(const WKVDirectory *dir) const {
    const auto it = std::find(rows_.begin(), rows_.end(), dir);
    return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

void DirectoryListModel::reset(WKVDirectory *root) {
    beginResetModel();
    rows_.clear();
    if (root) appendVisible(*root, rows_);
    endResetModel();
}

void DirectoryListModel::insertChildren(int row) {
    WKVDirectory *dir = node(row);
    if (!dir || dir->children.empty()) return;
    std::vector<WKVDirectory *> level;
    for (const std::unique_ptr<WKVDirectory> &child : dir->children) appendVisible(*child, level);
    beginInsertRows(QModelIndex(), row + 1, row + static_cast<int>(level.size()));
    rows_.insert(rows_.begin() + row + 1, level.begin(), level.end());
    endInsertRows();
    refresh(row);
}

void DirectoryListModel::removeDescendants(int row) {
    WKVDirectory *dir = node(row);
    if (!dir) return;
    const int depth = dir->depth();
    size_t end = static_cast<size_t>(row) + 1;
    while (end < rows_.size() && rows_[end]->depth() > depth) ++end;
    const bool shown = end > static_cast<size_t>(row) + 1;
    if (shown) beginRemoveRows(QModelIndex(), row + 1, static_cast<int>(end) - 1);
    rows_.erase(rows_.begin() + row + 1, rows_.begin() + static_cast<std::ptrdiff_t>(end));
    collapseDirectory(*dir);
    if (shown) endRemoveRows();
    refresh(row);
}

void DirectoryListModel::refresh(int row) {
    const QModelIndex at = index(row, 0);
    emit dataChanged(at, at);
}

// ---- FileListModel ---------------------------------------------------------------------

int FileListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(files_.size());
}

QVariant FileListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || static_cast<size_t>(index.row()) >= files_.size()) return {};
    const WKVFile &file = files_.at(static_cast<size_t>(index.row()));
    if (role == Qt::DisplayRole) return localText(file.name);
    if (role == Qt::DecorationRole) {
        if (page_.isNull()) page_ = picture(kFilePicture);
        return page_;
    }
    return {};
}

void FileListModel::assign(std::vector<WKVFile> files, FileOrder order) {
    beginResetModel();
    files_.assign(std::move(files), order);
    endResetModel();
}

void FileListModel::reorder(FileOrder order) {
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<size_t> items;
    for (const QModelIndex &at : before) items.push_back(files_.order()[static_cast<size_t>(at.row())]);
    files_.reorder(order);
    // Selected files stay selected wherever they go.
    std::vector<int> rowOfItem(files_.size());
    for (size_t row = 0; row < files_.size(); ++row) rowOfItem[files_.order()[row]] = static_cast<int>(row);
    QModelIndexList after;
    for (const size_t item : items) after.push_back(index(rowOfItem[item], 0));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// ---- BrowserItemDelegate -----------------------------------------------------------------

void BrowserItemDelegate::paintText(QPainter *painter, const QStyleOptionViewItem &option, const QRect &text,
                                    const QModelIndex &index) const {
    const QRect item = option.rect;
    const auto *directories = qobject_cast<const DirectoryListModel *>(index.model());
    const WKVDirectory *dir = directories ? directories->node(index.row()) : nullptr;
    const int depth = dir ? dir->depth() : 0;
    const int left = item.left();
    if (depth > 0) {
        const QPen textPen = painter->pen();
        painter->setPen(QPen(Qt::black, 1));
        const int middle = item.top() + item.height() / 2;
        const int x = left + kLevelIndent * depth - kLevelIndent / 2;
        painter->drawLine(x, item.top(), x, dir->hasNextSibling() ? item.bottom() : middle);
        painter->drawLine(x, middle, left + kLevelIndent * depth, middle);
        // The lines of the levels above that go on below this item.
        for (const WKVDirectory *above = dir->parent; above && above->parent; above = above->parent) {
            if (!above->hasNextSibling()) continue;
            const int ax = left + kLevelIndent * above->depth() - kLevelIndent / 2;
            painter->drawLine(ax, item.top(), ax, item.bottom());
        }
        painter->setPen(textPen);
    }
    const QPixmap pictureOfItem = index.data(Qt::DecorationRole).value<QPixmap>();
    const int pictureLeft = left + kLevelIndent * depth + kPictureOffset;
    painter->drawPixmap(pictureLeft, item.top() + kPictureOffset, pictureOfItem);
    const QRect name(pictureLeft - kPictureOffset + pictureOfItem.width() + kNameGap, text.top(), item.width(),
                     text.height());
    painter->drawText(name, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
}

// ---- WKVBrowser ----------------------------------------------------------------------------

WKVBrowser::WKVBrowser(WKVDlgMain &main, QWidget *parent, const QString &caption, bool filesMode,
                       std::string watchedName, int questionId)
    : QDialog(parent),
      main_(main),
      filesMode_(filesMode),
      watchedName_(std::move(watchedName)),
      questionId_(questionId),
      places_(platform::userPlaces()),
      types_(fileTypes()),
      viewer_(main.appli()) {
    qtkit::applyFrame(*this, DLG_BROWSER);
    // Modal to its owner only: the file viewer it opens stays usable.
    setWindowModality(Qt::WindowModal);
    controls_ = qtkit::buildDialog(*this, DLG_BROWSER);

    QListView *dirs = directoryList();
    dirs->setModel(&directories_);
    dirs->setItemDelegate(new BrowserItemDelegate(main_.highlightBrush(), main_.windowBrush(), dirs));
    dirs->installEventFilter(this);
    QListView *list = fileList();
    list->setModel(&files_);
    list->setItemDelegate(new BrowserItemDelegate(main_.highlightBrush(), main_.windowBrush(), list));
    notice_ = new QLabel(list->viewport());
    notice_->setWordWrap(true);
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setEnabled(false);
    notice_->hide();

    // Set-up: the sort order, the recorded position, the mode, the caption.
    controls_.get<QAbstractButton>(order() == FileOrder::OldestOnTop ? Browser::OldestOnTop : Browser::NewestOnTop)
        ->setChecked(true);
    const WindowPosition position = main_.classicSelectorPosition();
    if (position.left != kNoPosition) {
        move(position.left, position.top);
    } else {
        move(qtkit::templatePosition(DLG_BROWSER, parent, font()));
    }
    if (!filesMode_) hideFileControls();
    setWindowTitle(caption);

    // The places, the current directory's tree, the file types.
    const std::string start = startDirectory(places_);
    std::string rest;
    size_t place = platform::placeFor(places_, start, &rest);
    if (place == places_.size()) place = 0;
    fillPlaces(place);
    QComboBox *types = fileTypeList();
    for (const CimFileType &type : types_) types->addItem(QString::fromUtf8(type.display.c_str()));
    types->setCurrentIndex(0);
    connectCommands();
    showTree(place, rest);
}

WKVBrowser::~WKVBrowser() = default;

QListView *WKVBrowser::directoryList() const { return controls_.get<QListView>(Browser::Directories); }
QListView *WKVBrowser::fileList() const { return controls_.get<QListView>(Browser::Files); }
QComboBox *WKVBrowser::placeList() const { return controls_.get<QComboBox>(Browser::Drives); }
QComboBox *WKVBrowser::fileTypeList() const { return controls_.get<QComboBox>(Browser::FileType); }

void WKVBrowser::connectCommands() {
    const auto onClick = [this](qtkit::ControlId id, auto handler) {
        connect(controls_.get<QAbstractButton>(id), &QAbstractButton::clicked, this, handler);
    };
    onClick(Button::Ok, [this] { okCommand(); });
    onClick(Button::Cancel, [this] { reject(); });
    onClick(Button::Help, [this] { helpCommand(); });
    onClick(Button::View, [this] { viewCommand(); });
    onClick(Browser::NewestOnTop, [this] { sortOrderChanged(FileOrder::NewestOnTop); });
    onClick(Browser::OldestOnTop, [this] { sortOrderChanged(FileOrder::OldestOnTop); });

    QListView *dirs = directoryList();
    connect(dirs->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { directoryChanged(); });
    connect(dirs, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &at) { toggleCommand(at.row()); });
    connect(placeList(), &QComboBox::currentIndexChanged, this, &WKVBrowser::placeChanged);
    connect(fileTypeList(), &QComboBox::currentIndexChanged, this, &WKVBrowser::fileTypeChanged);
    QListView *list = fileList();
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateViewer(); });
    connect(list, &QAbstractItemView::doubleClicked, this, [this] {
        viewCommand();
        updateViewer();
    });
}

void WKVBrowser::hideFileControls() {
    for (const qtkit::ControlId id : kFileControls) controls_.find(id)->hide();
    // The dialog ends 4 pixels right of where the files group begins.
    setFixedSize(controls_.find(Browser::FilesGroup)->geometry().left() + 4, height());
}

void WKVBrowser::fillPlaces(size_t current) {
    QComboBox *combo = placeList();
    const QPixmap removable = picture(kRemovablePicture);
    const QPixmap fixed = picture(kFixedPicture);
    combo->setIconSize(fixed.size());
    for (const platform::Place &place : places_) {
        combo->addItem(place.kind == platform::PlaceKind::Removable ? removable : fixed, localText(place.label));
    }
    combo->setCurrentIndex(static_cast<int>(current));
}

int WKVBrowser::showTree(size_t place, const std::string &rest) {
    WKVDirectory *target = nullptr;
    int error = 0;
    {
        const qtkit::WaitCursor wait;
        directories_.reset(nullptr);
        root_.reset();
        root_ = buildDirectoryTree(places_[place].path, rest, &target, &error);
        directories_.reset(root_.get());
    }
    const int row = std::max(0, directories_.rowOf(target));
    directoryList()->setCurrentIndex(directories_.index(row, 0));
    directoryList()->scrollTo(directories_.index(row, 0));
    return error;
}

WKVDirectory *WKVBrowser::selectedDirectory() const {
    const QModelIndexList selected = directoryList()->selectionModel()->selectedRows();
    return selected.isEmpty() ? nullptr : directories_.node(selected.first().row());
}

std::vector<int> WKVBrowser::selectedFileRows() const {
    std::vector<int> rows;
    for (const QModelIndex &at : fileList()->selectionModel()->selectedRows()) rows.push_back(at.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString WKVBrowser::fileListNotice() const { return notice_->text(); }

FileOrder WKVBrowser::order() const {
    return main_.sortSettings().classicOrder == 1 ? FileOrder::OldestOnTop : FileOrder::NewestOnTop;
}

void WKVBrowser::directoryChanged() {
    const WKVDirectory *dir = selectedDirectory();
    if (!dir) return;
    qtkit::setEditText(controls_.get<QLineEdit>(Browser::Path), localText(dir->path()));
    refillFiles();
    updateViewer();
    // Before the dialog is on screen the question waits for it.
    if (shown_) askWatchedFile();
}

void WKVBrowser::refillFiles() {
    if (!filesMode_) return;
    const WKVDirectory *dir = selectedDirectory();
    QListView *list = fileList();
    const qtkit::WaitCursor wait;
    list->setUpdatesEnabled(false);
    platform::DatedFileListing listing;
    if (dir && typeIndex_ < types_.size()) {
        listing = platform::findDatedFiles(platform::joinPath(dir->path(), types_[typeIndex_].pattern));
    }
    std::vector<WKVFile> files;
    files.reserve(listing.files.size());
    for (platform::DatedFile &found : listing.files) files.push_back(WKVFile{found.stamp.date, found.stamp.time, std::move(found.name)});
    files_.assign(std::move(files), order());
    if (listing.error != 0 && dir) {
        notice_->setText(tableText(str::DirectoryUnreadable, {std::string_view(dir->path()), std::string_view(std::strerror(listing.error))}));
        notice_->setGeometry(list->viewport()->rect());
        notice_->show();
    } else {
        notice_->clear();
        notice_->hide();
    }
    list->setUpdatesEnabled(true);
}

void WKVBrowser::askWatchedFile() {
    const WKVDirectory *dir = selectedDirectory();
    if (watchedName_.empty() || !dir) return;
    if (platform::findFiles(platform::joinPath(dir->path(), watchedName_)).empty()) return;
    if (showMessage(this, questionId_, qtkit::MessageIcon::Error, qtkit::MessageButtons::YesNo) == qtkit::MessageAnswer::Yes) {
        okCommand();
    }
}

void WKVBrowser::viewCommand() {
    if (viewer_.open()) updateViewer();
}

void WKVBrowser::updateViewer() {
    if (!viewer_.isOpen()) return;
    const WKVDirectory *dir = selectedDirectory();
    if (!dir) {
        qtkit::beep();
        viewer_.showNone();
        return;
    }
    const std::vector<int> rows = selectedFileRows();
    if (rows.empty()) {
        viewer_.showNone(tableText(str::NoFileToDisplay));
    } else if (rows.size() > 1) {
        viewer_.showSeveral();
    } else {
        const WKVFile &file = files_.files().at(static_cast<size_t>(rows.front()));
        viewer_.showFile(platform::joinPath(dir->path(), file.name), isThreadName(file.name));
    }
}

void WKVBrowser::reportUnreadable(const std::string &path, int error) {
    showMessage(this, str::DirectoryUnreadable, qtkit::MessageIcon::Error, qtkit::MessageButtons::Ok,
                {std::string_view(path), std::string_view(std::strerror(error))});
}

void WKVBrowser::placeChanged(int index) {
    if (index < 0 || static_cast<size_t>(index) >= places_.size()) return;
    const int error = showTree(static_cast<size_t>(index), std::string());
    if (error != 0) reportUnreadable(places_[static_cast<size_t>(index)].path, error);
}

void WKVBrowser::fileTypeChanged(int index) {
    if (index < 0) return;
    typeIndex_ = static_cast<size_t>(index);
    refillFiles();
}

void WKVBrowser::sortOrderChanged(FileOrder newOrder) {
    SortSettings sort = main_.sortSettings();
    sort.classicOrder = static_cast<int16_t>(newOrder);
    main_.setSortSettings(sort);
    QListView *list = fileList();
    const qtkit::WaitCursor wait;
    list->setUpdatesEnabled(false);
    files_.reorder(newOrder);
    list->setUpdatesEnabled(true);
    updateViewer();
}

void WKVBrowser::expandCommand(int row) {
    WKVDirectory *dir = directories_.node(row);
    if (!dir || dir->expanded()) return;
    int error = 0;
    {
        const qtkit::WaitCursor wait;
        directoryList()->setUpdatesEnabled(false);
        error = expandDirectory(*dir);
        directories_.insertChildren(row);
        directories_.refresh(row);
        directoryList()->setUpdatesEnabled(true);
    }
    if (error != 0) reportUnreadable(dir->path(), error);
}

void WKVBrowser::collapseCommand(int row) {
    WKVDirectory *dir = directories_.node(row);
    if (!dir || !dir->expanded()) return;
    const qtkit::WaitCursor wait;
    directoryList()->setUpdatesEnabled(false);
    directories_.removeDescendants(row);
    directoryList()->setUpdatesEnabled(true);
}

void WKVBrowser::toggleCommand(int row) {
    const WKVDirectory *dir = directories_.node(row);
    if (!dir) return;
    if (dir->expanded()) {
        collapseCommand(row);
    } else {
        expandCommand(row);
    }
}

bool WKVBrowser::eventFilter(QObject *watched, QEvent *event) {
    if (watched == directoryList() && event->type() == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent *>(event)->text();
        if (typed == QLatin1String("+") || typed == QLatin1String("-")) {
            const QModelIndex current = directoryList()->currentIndex();
            if (current.isValid()) {
                if (typed == QLatin1String("+")) {
                    expandCommand(current.row());
                } else {
                    collapseCommand(current.row());
                }
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void WKVBrowser::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (shown_) return;
    shown_ = true;
    // The opening directory may hold the watched file: ask once the
    // selector is on screen, so that Yes can close it.
    QTimer::singleShot(0, this, [this] { askWatchedFile(); });
}

void WKVBrowser::okCommand() {
    const WKVDirectory *dir = selectedDirectory();
    if (!dir) return;
    const std::string path = dir->path();
    // The chosen directory becomes current, so that the next opening starts
    // there; one that has gone or cannot be entered is no choice.
    if (::chdir(path.c_str()) != 0) {
        reportUnreadable(path, errno);
        return;
    }
    pathResult_ = path;
    resultList_.clear();
    if (filesMode_) {
        const std::vector<int> rows = selectedFileRows();
        if (rows.empty() || rows.size() == files_.files().size()) {
            if (typeIndex_ < types_.size()) pathResult_ = platform::joinPath(path, types_[typeIndex_].pattern);
        } else {
            for (const int row : rows) resultList_.push_back(files_.files().at(static_cast<size_t>(row)));
        }
    }
    accept();
}

void WKVBrowser::helpCommand() { main_.appli().helpContext(kHelpContext); }

void WKVBrowser::done(int result) {
    WindowPosition position = main_.classicSelectorPosition();
    position.left = toInt16(x());
    position.top = toInt16(y());
    main_.setClassicSelectorPosition(position);
    QDialog::done(result);
}

// ---- The three uses ---------------------------------------------------------------------------

std::optional<std::vector<std::string>> chooseSourceFiles(WKVDlgMain &main) {
    WKVBrowser browser(main, &main, tableText(str::SourceSelectorCaption), true);
    if (browser.exec() != QDialog::Accepted) return std::nullopt;
    std::vector<std::string> entries;
    if (browser.resultList().empty()) {
        entries.push_back(browser.pathResult());
    } else {
        for (const WKVFile &file : browser.resultList()) entries.push_back(platform::joinPath(browser.pathResult(), file.name));
    }
    return entries;
}

std::optional<std::string> chooseDestinationDirectory(WKVDlgMain &main) {
    WKVBrowser browser(main, &main, tableText(str::DestinationSelectorCaption), false);
    if (browser.exec() != QDialog::Accepted) return std::nullopt;
    return browser.pathResult();
}

std::optional<std::string> chooseWatchedDirectory(WKVDlgMain &main, QWidget *parent, const QString &caption,
                                                  const std::string &watchedName, int questionId) {
    WKVBrowser browser(main, parent, caption, false, watchedName, questionId);
    if (browser.exec() != QDialog::Accepted) return std::nullopt;
    return browser.pathResult();
}

}  // namespace wkavrin

// The main dialog's source list: the WKVCIMFile entries (file
// specifications whose last component may hold wildcards) in list order, as a
// model, and the delegate that draws an entry by its name part only.
#pragma once

#include <QAbstractListModel>
#include <QBrush>
#include <QStyledItemDelegate>

#include <string>
#include <vector>

namespace wkavrin {

struct WKVCIMFile {
    std::string spec;
};

class SourceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    size_t size() const { return entries_.size(); }
    const WKVCIMFile &at(size_t row) const { return entries_[row]; }
    const std::vector<WKVCIMFile> &entries() const { return entries_; }

    // A new entry at the end; duplicates are not looked for.
    void append(std::string spec);
    // Removes the given rows (any order, duplicates ignored), last first.
    void remove(std::vector<int> rows);
    void clear();

private:
    std::vector<WKVCIMFile> entries_;
};

// The look of the application's owner-drawn lists: an item is filled with
// the highlight brush when selected and the window brush otherwise, gets a
// focus rectangle when it has the focus, and its text goes in the
// highlight-text or window-text colour, 2 pixels below its top; every item is
// one line of text high, with 2 pixels above and below.
class OwnerDrawnItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    OwnerDrawnItemDelegate(QBrush highlight, QBrush window, QObject *parent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const final;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    // Draws a real item's text into its rectangle less the top 2 pixels,
    // with the pen and font already set.
    virtual void paintText(QPainter *painter, const QStyleOptionViewItem &option, const QRect &text,
                           const QModelIndex &index) const = 0;

private:
    QBrush highlight_;
    QBrush window_;
};

// Draws a source entry by its name part (what follows its last '/') at the
// item's left.
class SourceItemDelegate : public OwnerDrawnItemDelegate {
    Q_OBJECT
public:
    using OwnerDrawnItemDelegate::OwnerDrawnItemDelegate;

protected:
    void paintText(QPainter *painter, const QStyleOptionViewItem &option, const QRect &text,
                   const QModelIndex &index) const override;
};

}  // namespace wkavrin

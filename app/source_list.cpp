/*
 * Holds the list of source files and paints its rows. The model keeps full file specifications and
 * shows only their name part. The delegate's paint draws background and focus first, then hands
 * the text area to paintText, so a list can vary its text without repeating the rest.
 */
#include "app/source_list.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <algorithm>

#include "app/local_text.h"
#include "platform/path.h"

namespace wkavrin {

namespace {
constexpr int kTextTop = 2;  // pixels between an item's top and its text
}  // namespace

// A flat list: only the invisible root has rows, and an entry has no children.
int SourceListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant SourceListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || static_cast<size_t>(index.row()) >= entries_.size()) return {};
    const std::string &spec = entries_[static_cast<size_t>(index.row())].spec;
    if (role == Qt::DisplayRole) return fromLocalText(kavrin::platform::namePart(spec));
    // The name alone cannot tell two "*.*" entries apart; the tooltip can.
    if (role == Qt::ToolTipRole || role == Qt::UserRole) return fromLocalText(spec);
    return {};
}

void SourceListModel::append(std::string spec) {
    const int row = static_cast<int>(entries_.size());
    // The row must be announced before entries_ changes and closed after it, or attached views
    // lose step with the data.
    beginInsertRows(QModelIndex(), row, row);
    entries_.push_back(WKVCIMFile{std::move(spec)});
    endInsertRows();
}

void SourceListModel::remove(std::vector<int> rows) {
    // Works from the highest row down, so that an erased entry does not shift those still to go.
    // For rows 1, 3, 3 it removes 3, then 1; without dropping the duplicate, the entry that moved
    // up into row 3 would go too.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : rows) {
        if (row < 0 || static_cast<size_t>(row) >= entries_.size()) continue;
        beginRemoveRows(QModelIndex(), row, row);
        entries_.erase(entries_.begin() + row);
        endRemoveRows();
    }
}

void SourceListModel::clear() {
    beginResetModel();
    entries_.clear();
    endResetModel();
}

OwnerDrawnItemDelegate::OwnerDrawnItemDelegate(QBrush highlight, QBrush window, QObject *parent)
    : QStyledItemDelegate(parent), highlight_(std::move(highlight)), window_(std::move(window)) {}

void OwnerDrawnItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const {
    // An empty list's focus-only item is never highlighted.
    const bool selected = (option.state & QStyle::State_Selected) && index.isValid();
    painter->fillRect(option.rect, selected ? highlight_ : window_);
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Copies the part both option types share, such as rectangle, state and palette; the
        // background colour is then set separately.
        focus.QStyleOption::operator=(option);
        focus.backgroundColor = (selected ? highlight_ : window_).color();
        const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
    }
    // Without an item, background and focus frame are still drawn, but there is no text to fetch.
    if (!index.isValid()) return;
    painter->save();
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    paintText(painter, option, option.rect.adjusted(0, kTextTop, 0, 0), index);
    painter->restore();
}

QSize OwnerDrawnItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    // Items are as tall as the system font, taller than the dialog font, so
    // that text drawn 2 pixels down still fits.
    const int width = option.widget ? option.widget->width() : option.rect.width();
    // Room above and below the text: a font height of 16 gives rows of 20 pixels.
    return {width, option.fontMetrics.height() + 2 * kTextTop};
}

void SourceItemDelegate::paintText(QPainter *painter, const QStyleOptionViewItem &, const QRect &text,
                                   const QModelIndex &index) const {
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
}

}  // namespace wkavrin

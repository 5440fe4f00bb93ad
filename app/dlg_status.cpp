#include "app/dlg_status.h"

#include <kavrinw.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <string>

#include "app/core/output_check.h"
#include "app/core/result_texts.h"
#include "app/core/string_table.h"
#include "app/dlg_main.h"
#include "app/messages.h"
#include "app/resources/templates.h"
#include "platform/path.h"

namespace wkavrin {

namespace {

using ctl::Status;

constexpr int kNameLeft = 5;       // pixels from the item's left
constexpr int kResultLeft = 150;
constexpr size_t kNameCut = 13;          // a name without a blank is cut here
// While the library runs, the list is painted at most this often (ms): often
// enough to follow, rare enough to cost the run nothing.
constexpr qint64 kRepaintInterval = 50;

uint16_t reportToDialog(void *context, uint16_t code, const char *name12) {
    // Nothing may leave through the library's frames.
    try {
        return static_cast<WKVDlgStatus *>(context)->report(code, name12) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

QString number(int value) { return QString::number(value); }

}  // namespace

// ---- ResultListModel ----------------------------------------------------------

int ResultListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant ResultListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || static_cast<size_t>(index.row()) >= lines_.size()) return {};
    const ResultLine &line = lines_[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: return line.name + QLatin1Char('|') + line.text;
    case Qt::ToolTipRole: return line.toolTip.isEmpty() ? line.text : line.toolTip;
    case NameRole: return line.name;
    case TextRole: return line.text;
    default: return {};
    }
}

void ResultListModel::append(ResultLine line) {
    const int row = static_cast<int>(lines_.size());
    beginInsertRows(QModelIndex(), row, row);
    lines_.push_back(std::move(line));
    endInsertRows();
}

void ResultListModel::removeFirst() {
    if (lines_.empty()) return;
    beginRemoveRows(QModelIndex(), 0, 0);
    lines_.erase(lines_.begin());
    endRemoveRows();
}

// ---- ResultLineDelegate ---------------------------------------------------------

ResultLineLayout layoutResultLine(const QFontMetrics &metrics, const QRect &area, const QString &name,
                                  const QString &text) {
    ResultLineLayout layout;
    const int nameWidth = kResultLeft - kNameLeft;
    layout.name = QRect(area.left() + kNameLeft, area.top(), nameWidth, area.height());
    int textLeft = kResultLeft;
    // A text too long for its column starts after the name instead, so that a
    // reason at its end still shows.
    if (metrics.horizontalAdvance(text) > area.width() - kResultLeft) {
        const int nameEnd = kNameLeft + std::min(nameWidth, metrics.horizontalAdvance(name));
        textLeft = std::min(kResultLeft, nameEnd + metrics.horizontalAdvance(QStringLiteral("  ")));
    }
    layout.text = QRect(area.left() + textLeft, area.top(), std::max(0, area.width() - textLeft), area.height());
    // Whatever is still too long loses its middle, so that the reason at its
    // end stays; the tooltip has it whole.
    layout.shownText = metrics.elidedText(text, Qt::ElideMiddle, layout.text.width());
    return layout;
}

void ResultLineDelegate::paintText(QPainter *painter, const QStyleOptionViewItem &option, const QRect &text,
                                   const QModelIndex &index) const {
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    const QString name = index.data(ResultListModel::NameRole).toString();
    const ResultLineLayout layout =
        layoutResultLine(option.fontMetrics, text, name, index.data(ResultListModel::TextRole).toString());
    painter->drawText(layout.name, flags, name);
    painter->drawText(layout.text, flags, layout.shownText);
}

// ---- Free helpers ---------------------------------------------------------------

QString reportName(std::string_view name12) {
    std::string_view name = name12.substr(0, kNameCut);
    const size_t blank = name.find(' ');
    if (blank != std::string_view::npos) name = name.substr(0, blank);
    return fromLocalText(name).toLower();
}

bool resultStringsWellFormed(StringLoader loader) {
    for (int i = 0; i < str::ResultTextCount; ++i) {
        const std::optional<std::string_view> text = loader(str::FirstResultText + i);
        if (!text || text->find('|') == std::string_view::npos) return false;
    }
    return true;
}

// ---- WKVDlgStatus ---------------------------------------------------------------

WKVDlgStatus::WKVDlgStatus(WKVDlgMain &main, RunDestination destination)
    : QDialog(&main), main_(main), destination_(std::move(destination)) {
    if (!resultStringsWellFormed(&loadString)) {
        qtkit::showMessage(this, QString(), tableText(str::ResourceFileError), qtkit::MessageIcon::None,
                           qtkit::MessageButtons::Ok);
    }
    qtkit::applyFrame(*this, DLG_STATUS);
    controls_ = qtkit::buildDialog(*this, DLG_STATUS);
    move(qtkit::templatePosition(DLG_STATUS, &main_, font()));

    QListView *list = resultList();
    list->setModel(&results_);
    list->setItemDelegate(new ResultLineDelegate(main_.highlightBrush(), main_.windowBrush(), list));

    controls_.get<QLabel>(Status::Total)->setText(number(main_.counters().total));
    connect(controls_.get<QAbstractButton>(ctl::Button::Ok), &QAbstractButton::clicked, this, &QDialog::accept);
    connect(controls_.get<QAbstractButton>(ctl::Button::Cancel), &QAbstractButton::clicked, this,
            &WKVDlgStatus::cancelCommand);
    QWidget *cancel = controls_.find(ctl::Button::Cancel);
    cancel->setCursor(Qt::ArrowCursor);
    // The list only shows results: in focus it would mark a line as current.
    list->setFocusPolicy(Qt::ClickFocus);
    cancel->setFocus();
}

QListView *WKVDlgStatus::resultList() const { return controls_.get<QListView>(Status::ResultList); }

void WKVDlgStatus::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // The start request: the run begins once the dialog is on screen.
    if (!started_) {
        started_ = true;
        QTimer::singleShot(0, this, &WKVDlgStatus::run);
    }
}

void WKVDlgStatus::run() {
    updateCursor();
    if (destination_.singleFile) {
        runSingleFile();
    } else {
        runMultipleFiles();
    }
    endRun();
}

void WKVDlgStatus::runSingleFile() {
    std::vector<std::string> entries;
    for (const WKVCIMFile &entry : main_.sources().entries()) entries.push_back(entry.spec);
    const SingleFilePlan plan = planSingleFile(entries, destination_);
    if (plan.outputIsSource) {
        // The library would refuse the whole call; say which source is at stake.
        addOwnLine(*plan.outputIsSource, tableText(str::OutputIsSourceSkipped));
        return;
    }
    std::vector<const char *> specs;
    for (const std::string &entry : plan.entries) specs.push_back(entry.c_str());
    specs.push_back(nullptr);
    const kavrin::Options options = main_.runOptions();
    const KAVRIN_STATUSSINK sink{&reportToDialog, this};
    const uint16_t result = KAVRINMAIN(kavrin::flagsWord(options), options.leftMargin, options.lineLength,
                                       options.tabSize, plan.output.c_str(), specs.data(), &sink);
    if (result == KAVRIN_OUTPUT_FAILED) addOutputFailure(plan.output, plan.entries);
}

void WKVDlgStatus::runMultipleFiles() {
    std::vector<std::string> entries;
    for (const WKVCIMFile &entry : main_.sources().entries()) entries.push_back(entry.spec);
    // Each output file is created or replaced: appending counts only into a
    // single file.
    kavrin::Options options = main_.runOptions();
    options.append = false;
    const uint16_t flags = kavrin::flagsWord(options);
    const KAVRIN_STATUSSINK sink{&reportToDialog, this};
    for (const PlannedFile &file : planMultipleFiles(entries, destination_)) {
        if (stop_) break;
        if (file.outputIsSource) {
            addOwnLine(file.source, tableText(str::OutputIsSourceSkipped));
        } else {
            const char *const specs[] = {file.source.c_str(), nullptr};
            const uint16_t result =
                KAVRINMAIN(flags, options.leftMargin, options.lineLength, options.tabSize, file.output.c_str(), specs,
                           &sink);
            if (result == KAVRIN_OUTPUT_FAILED) addOutputFailure(file.output, {file.source});
        }
        QCoreApplication::processEvents();
    }
}

bool WKVDlgStatus::report(uint16_t code, const char *name12) {
    if (name12 == nullptr) return true;
    addLine(ResultLine{reportName(std::string_view(name12, ::strnlen(name12, kNameCut))),
                       fromLocalText(resultText(code)), code != ResultConverted, QString()});
    QCoreApplication::processEvents();
    return !stop_;
}

void WKVDlgStatus::addOwnLine(const std::string &path, const QString &text) {
    // The tooltip has the path and, should the list have cut it, the text.
    addLine(ResultLine{fromLocalText(kavrin::platform::namePart(path)).toLower(), text, true,
                       fromLocalText(path) + QLatin1Char('\n') + text});
}

void WKVDlgStatus::addOutputFailure(const std::string &output, const std::vector<std::string> &specs) {
    const std::string text = outputFailureText(output, specs);
    addOwnLine(output, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void WKVDlgStatus::addLine(ResultLine line) {
    // The list never scrolls: the oldest lines make room for the newest.
    const QListView *list = resultList();
    QStyleOptionViewItem option;
    option.initFrom(list);
    const int itemHeight = std::max(1, list->itemDelegate()->sizeHint(option, QModelIndex()).height());
    // The client height without scroll bars, known before the list is laid out.
    const size_t fit = static_cast<size_t>(std::max(1, list->maximumViewportSize().height() / itemHeight));
    while (results_.size() >= fit) results_.removeFirst();
    const bool error = line.error;
    results_.append(std::move(line));

    RunCounters &counters = main_.counters();
    ++counters.processed;
    controls_.get<QLabel>(Status::Processed)->setText(number(counters.processed));
    if (error) {
        ++counters.errors;
        controls_.get<QLabel>(Status::Errors)->setText(number(counters.errors));
    }
    showLatest(false);
}

void WKVDlgStatus::showLatest(bool now) {
    if (!now && sincePainted_.isValid() && sincePainted_.elapsed() < kRepaintInterval) return;
    // Inside a long library call the view's own deferred layout may never
    // come, and its list would stay empty on screen; do it here.
    QListView *list = resultList();
    list->doItemsLayout();
    list->viewport()->repaint();
    sincePainted_.start();
}

void WKVDlgStatus::endRun() {
    showLatest(true);
    controls_.find(ctl::Button::Cancel)->hide();
    QWidget *ok = controls_.find(ctl::Button::Ok);
    ok->show();
    ok->setFocus();
    stop_ = true;
    ended_ = true;
    updateCursor();
    emit runFinished();
}

void WKVDlgStatus::cancelCommand() {
    if (stop_) return;
    if (showMessage(this, str::AbortProcess, qtkit::MessageIcon::Error, qtkit::MessageButtons::YesNo) ==
        qtkit::MessageAnswer::Yes) {
        stop_ = true;
        updateCursor();
    }
}

void WKVDlgStatus::updateCursor() { setCursor(stop_ ? Qt::ArrowCursor : Qt::WaitCursor); }

void WKVDlgStatus::closeEvent(QCloseEvent *event) {
    if (!stop_) {
        qtkit::beep();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void WKVDlgStatus::reject() {
    // Escape during the run is the Cancel button; afterwards it closes.
    if (!ended_) {
        cancelCommand();
        return;
    }
    QDialog::reject();
}

}  // namespace wkavrin

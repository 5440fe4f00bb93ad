// WKVDlgStatus: the modal dialog that carries out a conversion run.  It calls
// the library once with every kept entry (into a single file) or once per
// matched file (into multiple files), shows one line per file with running
// counts, lets the user abort and waits for OK at the end.
#pragma once

#include <QAbstractListModel>
#include <QDialog>
#include <QElapsedTimer>
#include <QRect>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/resources/templates.h"
#include "app/core/run_plan.h"
#include "app/source_list.h"
#include "qtkit/dialog_builder.h"

class QFontMetrics;
class QLabel;
class QListView;

namespace wkavrin {

class WKVDlgMain;

// One line of the status list: a file name and what became of it.
struct ResultLine {
    QString name;
    QString text;
    bool error = false;
    QString toolTip;  // the text itself when empty
};

// The status list: its display text is "name|text".
class ResultListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole, TextRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    size_t size() const { return lines_.size(); }
    const ResultLine &at(size_t row) const { return lines_[row]; }
    void append(ResultLine line);
    void removeFirst();

private:
    std::vector<ResultLine> lines_;
};

// Where a result line's two columns go in its item (area: the item less its
// top margin): the name 5 pixels from the left, the text at 150 pixels, or
// just after the name when it would not fit there; shownText is the text as
// drawn, its middle cut out only when it does not fit even so.
struct ResultLineLayout {
    QRect name;
    QRect text;
    QString shownText;
};
ResultLineLayout layoutResultLine(const QFontMetrics &metrics, const QRect &area, const QString &name,
                                  const QString &text);

// Draws a line in its two columns.
class ResultLineDelegate : public OwnerDrawnItemDelegate {
    Q_OBJECT
public:
    using OwnerDrawnItemDelegate::OwnerDrawnItemDelegate;

protected:
    void paintText(QPainter *painter, const QStyleOptionViewItem &option, const QRect &text,
                   const QModelIndex &index) const override;
};

// The name of a report as the list shows it: cut at its first blank (or
// after 13 characters), in lower case.
QString reportName(std::string_view name12);

// The "code|text" strings 2001 to 2006 all have their "|" (loader: the
// string table, or a stand-in).
using StringLoader = std::optional<std::string_view> (*)(int id);
bool resultStringsWellFormed(StringLoader loader);

class WKVDlgStatus : public QDialog {
    Q_OBJECT
public:
    // Checks the result strings (a damaged table says so once) and shows the
    // main dialog's total.  The run starts once the dialog is on screen.
    WKVDlgStatus(WKVDlgMain &main, RunDestination destination);

    const qtkit::Controls &controls() const { return controls_; }
    QListView *resultList() const;
    const ResultListModel &results() const { return results_; }
    // Set once the user confirmed an abort and when the run has ended.
    bool stopFlag() const { return stop_; }
    bool runEnded() const { return ended_; }

    // A per-file report of the library: adds the line, updates the counts,
    // handles pending events (so Cancel works) and tells whether to go on.
    bool report(uint16_t code, const char *name12);

signals:
    // The run has ended; only OK remains.
    void runFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void run();
    void runSingleFile();
    void runMultipleFiles();
    // A result line that the library did not report, for the file at path
    // (its name in the list, its full path in the tooltip): counted as a
    // processed file with an error.
    void addOwnLine(const std::string &path, const QString &text);
    // After a call the library refused as a whole: the reason, for its output.
    void addOutputFailure(const std::string &output, const std::vector<std::string> &specs);
    void addLine(ResultLine line);
    // Lays the list out and paints it now, unless it was painted less than
    // the repaint interval ago (always when now is set).
    void showLatest(bool now);
    void endRun();
    void cancelCommand();
    void updateCursor();

    WKVDlgMain &main_;
    RunDestination destination_;
    qtkit::Controls controls_;
    ResultListModel results_;
    bool stop_ = false;
    bool ended_ = false;
    bool started_ = false;
    QElapsedTimer sincePainted_;
};

}  // namespace wkavrin

// WKVDlgFilter: the modal dialog that edits the cabinet inspector's message
// filter.  It offers the senders, recipients and sections found in the
// folder that was read, the five file types and a date range, and replaces
// the inspector's criteria only on OK.
#pragma once

#include <kavrinw.h>

#include <QDialog>

#include <vector>

#include "app/core/message_filter.h"
#include "app/resources/templates.h"
#include "qtkit/dialog_builder.h"

class QListWidget;

namespace wkavrin {

// The type list's row names: the text of the file-type strings before the
// blank that precedes their first "(" ("E-Mail messages", ...).
QStringList filterTypeRows();

class WKVDlgFilter : public QDialog {
    Q_OBJECT
public:
    // criteria: the inspector's, changed on OK only; records: every record
    // of the folder that was read, for the value lists.
    WKVDlgFilter(QWidget *inspector, MessageFilter &criteria, std::vector<const MessageListRecord *> records);

    const qtkit::Controls &controls() const { return controls_; }
    QListWidget *list(ctl::Filter id) const;

    // Checks the dates, then stores the criteria and closes with OK; a
    // refused date keeps the dialog open and the criteria as they were.
    void accept() override;

private:
    enum class Values { Senders, Recipients, Sections };
    // Fills a value list from the records (IDs or names by its check box),
    // case-blind without repeats and in alphabetical order, and selects the
    // values of the stored list.
    void fillValues(Values which);
    // The dates as the dialog accepts them: read, rewritten into the edits,
    // swapped when the user agrees.  False when refused.
    bool checkDates();
    void enableRules();
    bool isChecked(ctl::Filter id) const;
    std::vector<std::string> selectedValues(ctl::Filter id) const;

    MessageFilter &criteria_;
    std::vector<const MessageListRecord *> records_;
    qtkit::Controls controls_;
};

}  // namespace wkavrin

/*
 * Lets the user edit a message filter. The constructor loads the criteria into the controls,
 * fillValues() lists the distinct senders, recipients and sections found in the records, and
 * enableRules() greys what belongs to an unchecked rule. Nothing is written back until accept(),
 * which checks the dates, gathers a fresh filter from the controls and replaces criteria_ in one
 * step; Cancel leaves it as it was.
 */
#include "app/dlg_filter.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>
#include <string>
#include <unordered_set>

#include "app/ansi_text.h"
#include "app/appli.h"
#include "app/core/sort_keys.h"
#include "app/core/string_table.h"
#include "app/messages.h"
#include "qtkit/controls.h"
#include "qtkit/cursor.h"

namespace wkavrin {

namespace {

using ctl::Filter;

constexpr int kDateLimit = 10;  // "MM/DD/YYYY"
constexpr int kHelpContext = 8;
// Holds the bytes of a value as the record has them. The visible text has been through
// fromAnsiText(), so selectedValues() reads this role instead and the stored criteria can be
// compared with later fills.
constexpr int kRawValueRole = Qt::UserRole;

const char *orEmpty(const char *text) { return text != nullptr ? text : ""; }

// Has to fold the same letters as compareFolded(), so that removing duplicates and sorting agree
// on which values are equal.
std::string foldedUpper(std::string_view text) {
    std::string out(text);
    for (char &c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

QString editText(const QLineEdit *edit) { return edit->text(); }

}  // namespace

QStringList filterTypeRows() {
    QStringList rows;
    for (int i = 0; i < static_cast<int>(kFilterTypes.size()); ++i) {
        // "E-Mail messages (*.plx)|..." is cut to "E-Mail messages". A missing text gives an empty
        // row rather than none, because row i stands for types[i] and later rows must not shift.
        const std::string_view text = loadString(str::FirstFileType + i).value_or("");
        std::string_view row = text.substr(0, text.find('('));
        if (!row.empty() && row.back() == ' ') row.remove_suffix(1);
        rows << QString::fromUtf8(row.data(), static_cast<qsizetype>(row.size()));
    }
    return rows;
}

// The records are kept as pointers and read again whenever a list is refilled, so they must
// outlive the dialog.
WKVDlgFilter::WKVDlgFilter(QWidget *inspector, MessageFilter &criteria, std::vector<const MessageListRecord *> records)
    : QDialog(inspector), criteria_(criteria), records_(std::move(records)) {
    qtkit::applyFrame(*this, DLG_FILTER);
    controls_ = qtkit::buildDialog(*this, DLG_FILTER);
    if (inspector) move(qtkit::templatePosition(DLG_FILTER, inspector, font()));

    // The value lists keep the order of the fill, which is case-blind.
    for (const Filter id : {Filter::Senders, Filter::Recipients, Filter::Sections}) list(id)->setSortingEnabled(false);

    // Opening.
    list(Filter::Types)->addItems(filterTypeRows());
    const auto setChecked = [this](Filter id, bool on) { controls_.get<QCheckBox>(id)->setChecked(on); };
    // The ID boxes must be set before fillValues(), which reads them to choose between names and
    // IDs.
    setChecked(Filter::SenderIds, criteria_.senderIds);
    setChecked(Filter::OnlyFrom, !criteria_.senders.empty());
    fillValues(Values::Senders);
    setChecked(Filter::RecipientIds, criteria_.recipientIds);
    setChecked(Filter::OnlyTo, !criteria_.recipients.empty());
    fillValues(Values::Recipients);
    setChecked(Filter::FromSections, !criteria_.sections.empty());
    fillValues(Values::Sections);
    setChecked(Filter::BetweenDates, criteria_.dateOn);
    auto *from = controls_.get<QLineEdit>(Filter::FromDate);
    auto *to = controls_.get<QLineEdit>(Filter::ToDate);
    qtkit::setEditText(from, QString::fromStdString(criteria_.fromDate));
    qtkit::setEditText(to, QString::fromStdString(criteria_.toDate));
    // Filters store no "rule on" flag for types: with no type set, the rule counts as off and no
    // row is selected.
    const bool anyType = std::find(criteria_.types.begin(), criteria_.types.end(), true) != criteria_.types.end();
    setChecked(Filter::TypesAllowed, anyType);
    if (anyType) {
        for (size_t i = 0; i < criteria_.types.size(); ++i)
            list(Filter::Types)->item(static_cast<int>(i))->setSelected(criteria_.types[i]);
    }
    qtkit::setTextLimit(from, kDateLimit);
    qtkit::setTextLimit(to, kDateLimit);
    // Needed once by hand, since setChecked() does not emit clicked().
    enableRules();

    const auto onClick = [this](auto id, auto handler) {
        connect(controls_.get<QAbstractButton>(id), &QAbstractButton::clicked, this, handler);
    };
    for (const Filter id : {Filter::OnlyFrom, Filter::OnlyTo, Filter::BetweenDates, Filter::FromSections, Filter::TypesAllowed})
        onClick(id, [this] { enableRules(); });
    // Switching between names and IDs rebuilds the list and selects from criteria_ alone, so
    // choices made since the dialog opened are lost. Stored names select nothing among IDs, but
    // are selected again after switching back.
    onClick(Filter::SenderIds, [this] { fillValues(Values::Senders); });
    onClick(Filter::RecipientIds, [this] { fillValues(Values::Recipients); });
    onClick(ctl::Button::Ok, [this] { accept(); });
    onClick(ctl::Button::Cancel, [this] { reject(); });
    onClick(ctl::Button::Help, [] {
        if (WKVAppli *appli = WKVAppli::instance()) appli->helpContext(kHelpContext);
    });
}

QListWidget *WKVDlgFilter::list(Filter id) const { return controls_.get<QListWidget>(id); }

bool WKVDlgFilter::isChecked(Filter id) const { return controls_.get<QCheckBox>(id)->isChecked(); }

// Disabling a control leaves its text and selection in place, so checking the rule again brings
// them back.
void WKVDlgFilter::enableRules() {
    const auto enable = [this](Filter id, bool on) { controls_.find(id)->setEnabled(on); };
    const bool senders = isChecked(Filter::OnlyFrom);
    enable(Filter::Senders, senders);
    enable(Filter::SenderIds, senders);
    const bool recipients = isChecked(Filter::OnlyTo);
    enable(Filter::Recipients, recipients);
    enable(Filter::RecipientIds, recipients);
    const bool dates = isChecked(Filter::BetweenDates);
    enable(Filter::FromDate, dates);
    enable(Filter::ToDate, dates);
    enable(Filter::Sections, isChecked(Filter::FromSections));
    enable(Filter::Types, isChecked(Filter::TypesAllowed));
}

void WKVDlgFilter::fillValues(Values which) {
    const qtkit::WaitCursor wait;
    Filter id = Filter::Sections;
    const std::vector<std::string> *stored = &criteria_.sections;
    bool ids = false;
    if (which == Values::Senders) {
        id = Filter::Senders;
        stored = &criteria_.senders;
        ids = isChecked(Filter::SenderIds);
    } else if (which == Values::Recipients) {
        id = Filter::Recipients;
        stored = &criteria_.recipients;
        ids = isChecked(Filter::RecipientIds);
    }
    const auto valueOf = [which, ids](const MessageListRecord &r) -> const char * {
        switch (which) {
        case Values::Senders: return orEmpty(ids ? r.senderId : r.senderName);
        case Values::Recipients: return orEmpty(ids ? r.recipientId : r.recipientName);
        case Values::Sections: break;
        }
        return orEmpty(r.section);
    };

    // The first spelling met of every value, compared without case.
    std::vector<const char *> values;
    std::unordered_set<std::string> seen;
    for (const MessageListRecord *r : records_) {
        const char *value = valueOf(*r);
        // insert() reports whether the folded text is new: after "Bob", a later "BOB" is dropped.
        // Empty values get no row.
        if (*value != '\0' && seen.insert(foldedUpper(value)).second) values.push_back(value);
    }
    std::stable_sort(values.begin(), values.end(), [](const char *a, const char *b) { return compareFolded(a, b) < 0; });

    QListWidget *widget = list(id);
    widget->setUpdatesEnabled(false);
    widget->clear();
    for (const std::string_view value : values) {
        // Giving the list as parent appends the item and hands over its ownership; an item outside
        // a list could not be selected below.
        auto *item = new QListWidgetItem(fromAnsiText(value), widget);
        item->setData(kRawValueRole, QByteArray(value.data(), static_cast<qsizetype>(value.size())));
        // Compares the bytes exactly, unlike the case-blind removal of duplicates above.
        const bool kept = std::find(stored->begin(), stored->end(), value) != stored->end();
        if (kept) item->setSelected(true);
    }
    widget->setUpdatesEnabled(true);
}

std::vector<std::string> WKVDlgFilter::selectedValues(Filter id) const {
    std::vector<std::string> values;
    const QListWidget *widget = list(id);
    for (int row = 0; row < widget->count(); ++row) {
        const QListWidgetItem *item = widget->item(row);
        if (item->isSelected()) values.push_back(item->data(kRawValueRole).toByteArray().toStdString());
    }
    return values;
}

// Runs whether or not BetweenDates is checked. On success it rewrites both edits with the texts
// from checkFilterDates(), swapped if the user agreed: 12/31/1995 and 01/01/1995 reported as
// inverted put 01/01/1995 into FromDate. On false the edits are unchanged.
bool WKVDlgFilter::checkDates() {
    auto *fromEdit = controls_.get<QLineEdit>(Filter::FromDate);
    auto *toEdit = controls_.get<QLineEdit>(Filter::ToDate);
    const FilterDateCheck check =
        checkFilterDates(editText(fromEdit).toStdString(), editText(toEdit).toStdString());
    if (!check.readable) {
        showMessage(this, str::BadDateFormat, qtkit::MessageIcon::Error);
        return false;
    }
    std::string from = check.from, to = check.to;
    if (check.inverted) {
        if (showMessage(this, str::DatesInverted, qtkit::MessageIcon::Question, qtkit::MessageButtons::YesNo) !=
            qtkit::MessageAnswer::Yes) {
            return false;
        }
        std::swap(from, to);
    }
    qtkit::setEditText(fromEdit, QString::fromStdString(from));
    qtkit::setEditText(toEdit, QString::fromStdString(to));
    return true;
}

// checkDates() must come first, because the dates are read below from the edits it rewrites; when
// it fails, the dialog stays open. An unchecked OnlyFrom, OnlyTo or FromSections leaves its list
// empty. The constructor derives those boxes from the lists, so a box checked with nothing
// selected is off the next time.
void WKVDlgFilter::accept() {
    if (!checkDates()) return;
    MessageFilter f;
    // A flag whose list is off keeps what it was.
    f.senderIds = criteria_.senderIds;
    f.recipientIds = criteria_.recipientIds;
    if (isChecked(Filter::OnlyFrom)) {
        f.senderIds = isChecked(Filter::SenderIds);
        f.senders = selectedValues(Filter::Senders);
    }
    if (isChecked(Filter::OnlyTo)) {
        f.recipientIds = isChecked(Filter::RecipientIds);
        f.recipients = selectedValues(Filter::Recipients);
    }
    if (isChecked(Filter::FromSections)) f.sections = selectedValues(Filter::Sections);
    f.dateOn = isChecked(Filter::BetweenDates);
    // Both texts are stored even with the date rule off, so they reappear when the dialog is
    // opened again.
    f.fromDate = controls_.get<QLineEdit>(Filter::FromDate)->text().toStdString();
    f.toDate = controls_.get<QLineEdit>(Filter::ToDate)->text().toStdString();
    if (isChecked(Filter::TypesAllowed)) {
        for (size_t i = 0; i < f.types.size(); ++i) f.types[i] = list(Filter::Types)->item(static_cast<int>(i))->isSelected();
    }
    criteria_ = std::move(f);
    // The class name is required: a plain accept() would call this method again. criteria_ is
    // already replaced when the dialog reports its result.
    QDialog::accept();
}

}  // namespace wkavrin

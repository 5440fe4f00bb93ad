// The message filter dialog, offscreen, over a folder made by our writer: its
// value lists (case-blind, sorted, IDs or names), the date fields read,
// rewritten and swapped, the type rows, what OK stores and Cancel keeps, and
// the inspector's list narrowed by it, with messages of 2001 and 2040.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <string>
#include <vector>

#include "app/dlg_filter.h"
#include "app/resources/templates.h"
#include "app_cabinet_support.h"
#include "app_qt_support.h"

namespace wkavrin {
namespace {

namespace w = kavrin::writer;
using kavrin::testing::folderFiles;
using kavrin::testing::InspectorTest;
using kavrin::testing::MessageSpec;
using ctl::Filter;

// The file name doubles as the subject, so a test that compares subjects is naming the files
// listed. Every message gets the same recipient ID, "1,1".
MessageSpec message(const char *file, const char *sender, const char *senderId, const char *recipient,
                    const char *section, w::CimDate created, uint8_t kind = w::kKindForumMessage) {
    MessageSpec s;
    s.file = file;
    s.subject = file;
    s.sender = sender;
    s.senderId = senderId;
    s.recipient = recipient;
    s.recipientId = "1,1";
    s.section = section;
    s.created = created;
    s.kind = kind;
    return s;
}

// Fixture for all the tests here: five messages in one folder, an inspector that has read them,
// and at most one directly opened dialog. Tests that go through the inspector's Filter button use
// the inspector's own criteria; those that call open() pass their own.
class FilterDialog : public InspectorTest {
protected:
    void SetUp() override {
        InspectorTest::SetUp();
        // The values are chosen to collide and to sit on edges. "smith" comes in three spellings,
        // "Jones" in two, and D and E have no section. A falls in the last hour of January 31 and
        // B in the first hour of February 1, so a bound that is off by a day or an hour changes a
        // listing. The sender of C holds the single byte F6, which the dialog must show as U+00F6.
        makeCabinet(folderFiles({
            message("A.MSG", "smith", "7007,3", "Jones", "Layout", w::cimDate(1995, 1, 31, 23)),
            message("B.MSG", "SMITH", "7007,12", "jones", "signals", w::cimDate(1995, 2, 1, 0)),
            message("C.MSG", "J\xF6rg", "999,1", "All", "Layout", w::cimDate(2001, 3, 5, 9)),
            message("D.MSG", "adam", "7007,3", "All", "", w::cimDate(2040, 7, 4, 12)),
            message("E.PLX", "Smith", "7007,12", "Harold", "", w::cimDate(1999, 12, 31, 23), w::kKindEMail),
        }));
        inspector = openInspector();
        ASSERT_TRUE(inspector);
        readFolder(*inspector, "Mixed");
        // Whole subject lists are compared below, so the order has to be fixed; with this key they
        // are expected to run from A to E.
        inspector->controls().get<QComboBox>(ctl::Cabinet::SortKey)->setCurrentIndex(6);
        ASSERT_EQ(subjects(*inspector).size(), 5);
    }
    // The dialog was built with pointers to the inspector and to its records, so it is destroyed
    // first, and the base fixture is torn down last.
    void TearDown() override {
        dialog_.reset();
        inspector.reset();
        InspectorTest::TearDown();
    }

    // A filter dialog over the folder's records and the given criteria.
    WKVDlgFilter &open(MessageFilter &criteria) {
        // The vector is rebuilt from iterators because a vector of plain pointers does not convert
        // to one of const pointers. The dialog is shown without a modal loop, so the test drives
        // it directly and reads its criteria after OK. A second call destroys the dialog of the
        // first, and references to that one are then dead.
        const std::vector<MessageListRecord *> records = inspector->areas().records();
        dialog_ = std::make_unique<WKVDlgFilter>(inspector.get(), criteria,
                                                 std::vector<const MessageListRecord *>(records.begin(), records.end()));
        dialog_->show();
        return *dialog_;
    }
    static QStringList rows(const WKVDlgFilter &d, Filter id) {
        QStringList out;
        for (int i = 0; i < d.list(id)->count(); ++i) out << d.list(id)->item(i)->text();
        return out;
    }
    static QStringList selected(const WKVDlgFilter &d, Filter id) {
        QStringList out;
        for (int i = 0; i < d.list(id)->count(); ++i)
            if (d.list(id)->item(i)->isSelected()) out << d.list(id)->item(i)->text();
        return out;
    }
    // Sets the whole selection: rows not named in texts are deselected. The match is exact and
    // sensitive to case, and a text without a row is silently passed over, so the spelling must be
    // the one the list shows.
    static void select(WKVDlgFilter &d, Filter id, const QStringList &texts) {
        for (int i = 0; i < d.list(id)->count(); ++i) d.list(id)->item(i)->setSelected(texts.contains(d.list(id)->item(i)->text()));
    }
    static QCheckBox *box(const WKVDlgFilter &d, Filter id) { return d.controls().get<QCheckBox>(id); }
    static QLineEdit *edit(const WKVDlgFilter &d, Filter id) { return d.controls().get<QLineEdit>(id); }
    // Takes the general control ID rather than Filter, so that it also reaches the OK and Cancel
    // buttons.
    static void clickOn(const WKVDlgFilter &d, qtkit::ControlId id) {
        QTest::mouseClick(d.controls().get<QAbstractButton>(id), Qt::LeftButton);
    }

    std::unique_ptr<WKVCabinetInspector> inspector;
    std::unique_ptr<WKVDlgFilter> dialog_;
};

TEST_F(FilterDialog, OpensEmptyWithTheFoldersValuesCaseBlindAndSorted) {
    MessageFilter criteria;
    WKVDlgFilter &d = open(criteria);
    EXPECT_EQ(d.windowTitle(), "Kavrin for Windows 1.20 - Message filter");
    EXPECT_EQ(rows(d, Filter::Types),
              (QStringList{"E-Mail messages", "Forum messages", "Forum threads", "Display articles", "News stories"}));
    // The first spelling met of smith, SMITH and Smith; in the order of the
    // upper-case fold.
    EXPECT_EQ(rows(d, Filter::Senders), (QStringList{"adam", QString::fromUtf8("J\u00f6rg"), "smith"}));
    EXPECT_EQ(rows(d, Filter::Recipients), (QStringList{"All", "Harold", "Jones"}));
    EXPECT_EQ(rows(d, Filter::Sections), (QStringList{"Layout", "signals"}));
    for (const Filter id : {Filter::OnlyFrom, Filter::OnlyTo, Filter::BetweenDates, Filter::FromSections,
                            Filter::TypesAllowed, Filter::SenderIds, Filter::RecipientIds})
        EXPECT_FALSE(box(d, id)->isChecked()) << static_cast<int>(id);
    // SenderIds and RecipientIds are in both loops: they are check boxes, but start disabled as
    // well as unchecked.
    for (const Filter id : {Filter::Senders, Filter::SenderIds, Filter::Recipients, Filter::RecipientIds,
                            Filter::FromDate, Filter::ToDate, Filter::Sections, Filter::Types})
        EXPECT_FALSE(d.controls().find(id)->isEnabled()) << static_cast<int>(id);
    EXPECT_EQ(edit(d, Filter::FromDate)->text(), "");
    // The check boxes enable their lists; Show IDs fills the list with IDs.
    QTest::mouseClick(box(d, Filter::OnlyFrom), Qt::LeftButton);
    EXPECT_TRUE(d.list(Filter::Senders)->isEnabled());
    EXPECT_TRUE(box(d, Filter::SenderIds)->isEnabled());
    // This works only after the click on OnlyFrom, since a disabled widget ignores the mouse.
    QTest::mouseClick(box(d, Filter::SenderIds), Qt::LeftButton);
    // Five messages give three IDs, because 7007,3 and 7007,12 each occur twice. They are sorted
    // as text, not as numbers: "7007,12" comes before "7007,3" as '1' is less than '3'.
    EXPECT_EQ(rows(d, Filter::Senders), (QStringList{"7007,12", "7007,3", "999,1"}));
    QTest::mouseClick(box(d, Filter::BetweenDates), Qt::LeftButton);
    EXPECT_TRUE(edit(d, Filter::FromDate)->isEnabled());
    EXPECT_TRUE(edit(d, Filter::ToDate)->isEnabled());
}

TEST_F(FilterDialog, OkStoresTheSelectionsAndTheInspectorListsWhatPasses) {
    // The handler must be set before the Filter button is clicked, because the dialog runs and
    // closes within that click.
    kavrin::testing::onNextModal([](QWidget *modal) {
        auto *d = qobject_cast<WKVDlgFilter *>(modal);
        ASSERT_NE(d, nullptr);
        QTest::mouseClick(box(*d, Filter::OnlyFrom), Qt::LeftButton);
        select(*d, Filter::Senders, {"smith"});
        QTest::mouseClick(box(*d, Filter::TypesAllowed), Qt::LeftButton);
        select(*d, Filter::Types, {"Forum messages"});
        clickOn(*d, ctl::Button::Ok);
    });
    click(*inspector, ctl::Cabinet::Filter);
    // smith, SMITH and Smith; the e-mail is not of an allowed type.
    EXPECT_EQ(subjects(*inspector), (QStringList{"A.MSG", "B.MSG"}));
    const MessageFilter &f = inspector->filter();
    // One row's text is stored, yet it matches senders in any case: A and B pass by it, and E
    // would too but for its type.
    EXPECT_EQ(f.senders, std::vector<std::string>{"smith"});
    EXPECT_FALSE(f.senderIds);
    // The array follows the rows of the type list, so "Forum messages", the second row, sets index
    // 1.
    EXPECT_EQ(f.types, (std::array<bool, 5>{false, true, false, false, false}));
    // The date fields were never touched, but OK stores the widest range in place of empty text;
    // the next opening shows it.
    EXPECT_EQ(f.fromDate, "01/01/1900");
    EXPECT_EQ(f.toDate, "12/31/9999");

    // The next opening shows them; Cancel keeps them.
    kavrin::testing::onNextModal([](QWidget *modal) {
        auto *d = qobject_cast<WKVDlgFilter *>(modal);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(box(*d, Filter::OnlyFrom)->isChecked());
        EXPECT_EQ(selected(*d, Filter::Senders), QStringList{"smith"});
        EXPECT_TRUE(box(*d, Filter::TypesAllowed)->isChecked());
        EXPECT_EQ(selected(*d, Filter::Types), QStringList{"Forum messages"});
        EXPECT_EQ(edit(*d, Filter::FromDate)->text(), "01/01/1900");
        EXPECT_EQ(edit(*d, Filter::ToDate)->text(), "12/31/9999");
        // Makes a change that must be lost: if the dialog wrote to the filter before OK, the
        // sender checked after Cancel would be gone.
        QTest::mouseClick(box(*d, Filter::OnlyFrom), Qt::LeftButton);
        clickOn(*d, ctl::Button::Cancel);
    });
    click(*inspector, ctl::Cabinet::Filter);
    EXPECT_EQ(inspector->filter().senders, std::vector<std::string>{"smith"});
    EXPECT_EQ(subjects(*inspector), (QStringList{"A.MSG", "B.MSG"}));
}

// A ticked box with no row selected leaves its criterion empty. For the types, five false values
// mean that there is no type condition, not that nothing is allowed.
TEST_F(FilterDialog, CheckedListsWithNothingSelectedSetNoCondition) {
    MessageFilter criteria;
    WKVDlgFilter &d = open(criteria);
    for (const Filter id : {Filter::OnlyFrom, Filter::OnlyTo, Filter::FromSections, Filter::TypesAllowed})
        QTest::mouseClick(box(d, id), Qt::LeftButton);
    clickOn(d, ctl::Button::Ok);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(criteria.senders.empty() && criteria.recipients.empty() && criteria.sections.empty());
    EXPECT_EQ(criteria.types, (std::array<bool, 5>{}));
    // A new dialog over the same criteria shows its boxes unticked, so a tick without a selection
    // is not remembered. From here on d refers to a destroyed dialog.
    WKVDlgFilter &again = open(criteria);
    for (const Filter id : {Filter::OnlyFrom, Filter::OnlyTo, Filter::FromSections, Filter::TypesAllowed})
        EXPECT_FALSE(box(again, id)->isChecked()) << static_cast<int>(id);
}

TEST_F(FilterDialog, RecipientIdsAndSectionsMatchWithoutCase) {
    MessageFilter criteria;
    WKVDlgFilter &d = open(criteria);
    QTest::mouseClick(box(d, Filter::OnlyTo), Qt::LeftButton);
    select(d, Filter::Recipients, {"Jones"});
    QTest::mouseClick(box(d, Filter::FromSections), Qt::LeftButton);
    select(d, Filter::Sections, {"Layout"});
    clickOn(d, ctl::Button::Ok);
    EXPECT_EQ(criteria.recipients, std::vector<std::string>{"Jones"});
    EXPECT_EQ(criteria.sections, std::vector<std::string>{"Layout"});
    // "jones" of B passes the recipient, but its section is another.
    const std::vector<MessageListRecord *> records = inspector->areas().records();
    std::vector<std::string> passing;
    // The criteria are local and not the inspector's, so its list is not narrowed and the records
    // are tested one by one. Both conditions must hold: A has Jones and Layout, B fails on the
    // section, C on the recipient, D and E on both.
    for (const MessageListRecord *r : records)
        if (passesFilter(criteria, *r)) passing.push_back(r->subject);
    EXPECT_EQ(passing, std::vector<std::string>{"A.MSG"});
}

// The date fields: read in either form, rewritten in full, refused with
// 1028 or swapped after 1029.
struct DateCase {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits and
    // underscores only.
    const char *defect;
    const char *from, *to;
    // The button given back when a message box appears; it matters only where the swap is offered.
    QMessageBox::StandardButton answer;
    const char *message;  // "" for none
    bool accepted;
    // The field texts after OK: the full form when accepted, exactly what was typed when refused.
    const char *fromShown, *toShown;
};

class FilterDates : public FilterDialog, public ::testing::WithParamInterface<DateCase> {};

TEST_P(FilterDates, AreReadRewrittenOrRefused) {
    const DateCase &c = GetParam();
    MessageFilter criteria;
    // Known bounds to start from, so that a refused entry can be shown to have left the criteria
    // alone.
    criteria.fromDate = "01/01/1995";
    criteria.toDate = "12/31/1995";
    const MessageFilter before = criteria;
    WKVDlgFilter &d = open(criteria);
    // Set before the click on OK, since the question is asked and answered during it.
    messages.setAnswer(c.answer);
    edit(d, Filter::FromDate)->setText(c.from);
    edit(d, Filter::ToDate)->setText(c.to);
    clickOn(d, ctl::Button::Ok);
    if (*c.message) {
        // Fatal, because the next line indexes the first message.
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].text.toStdString(), c.message);
    } else {
        EXPECT_TRUE(messages.messages().empty());
    }
    EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted);
    // A refusal keeps the dialog open for correction. After acceptance it is only hidden and still
    // owned by the fixture, so its fields can be read below.
    EXPECT_EQ(d.isVisible(), !c.accepted);
    EXPECT_EQ(edit(d, Filter::FromDate)->text().toStdString(), c.fromShown);
    EXPECT_EQ(edit(d, Filter::ToDate)->text().toStdString(), c.toShown);
    if (c.accepted) {
        EXPECT_EQ(criteria.fromDate, c.fromShown);
        EXPECT_EQ(criteria.toDate, c.toShown);
    } else {
        EXPECT_EQ(criteria.fromDate, before.fromDate);
        EXPECT_EQ(criteria.toDate, before.toDate);
    }
}

constexpr const char *kBadDate = "Bad date format! It should be MM/DD/YY or MM/DD/YYYY...";
constexpr const char *kInverted = "Dates are incompatible! They seem to be inverted, do you want to swap them?";
const auto kNone = QMessageBox::NoButton;

// Short years count from 1900. In six_digits, "030795" reads as 03/07/1995 and "1/1/0" as
// 01/01/1900; the first is later, so the question appears, and Yes stores them exchanged. Equal
// dates, as in short_forms_are_rewritten, are not inverted and raise no question. Answering No
// refuses the entry and leaves even the short forms as typed.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterDates,
    ::testing::Values(
        DateCase{"empty_fields_are_no_bounds", "", "", kNone, "", true, "01/01/1900", "12/31/9999"},
        DateCase{"short_forms_are_rewritten", "3/7/95", "03071995", kNone, "", true, "03/07/1995", "03/07/1995"},
        DateCase{"six_digits", "030795", "1/1/0", QMessageBox::Yes, kInverted, true, "01/01/1900", "03/07/1995"},
        DateCase{"month_13_refused", "13/01/95", "", kNone, kBadDate, false, "13/01/95", ""},
        DateCase{"dashes_refused", "03-07-95", "", kNone, kBadDate, false, "03-07-95", ""},
        DateCase{"no_year_refused", "", "3/7", kNone, kBadDate, false, "", "3/7"},
        DateCase{"year_1850_refused", "1/1/1850", "", kNone, kBadDate, false, "1/1/1850", ""},
        DateCase{"inverted_swapped", "12/31/1995", "01/01/1995", QMessageBox::Yes, kInverted, true, "01/01/1995",
                 "12/31/1995"},
        DateCase{"inverted_kept_as_typed", "12/31/95", "1/1/95", QMessageBox::No, kInverted, false, "12/31/95",
                 "1/1/95"}),
    [](const ::testing::TestParamInfo<DateCase> &param) { return std::string(param.param.defect); });

// The range compares real dates: 2001 and 2040 messages fall inside or
// outside it, and an empty "to" field sets no upper bound.
TEST_F(FilterDialog, DateRangeHoldsAfter2000And2038) {
    struct Case {
        const char *from, *to;
        QStringList listed;
    };
    // Both bounds include their whole day: A, at 23 hours on January 31, passes an upper bound of
    // 01/31/1995, and B, at hour 0 on February 1, passes a lower bound of 2/1/95. The fourth range
    // starts one day after C and ends one day before D, so it lists nothing.
    const Case cases[] = {
        {"01/01/1995", "01/31/1995", {"A.MSG"}},
        {"2/1/95", "12/31/99", {"B.MSG", "E.PLX"}},
        {"01/01/2001", "12/31/2001", {"C.MSG"}},
        {"03/06/2001", "07/03/2040", {}},
        {"01/01/2040", "12/31/2040", {"D.MSG"}},
        {"01/01/2000", "", {"C.MSG", "D.MSG"}},
        {"", "", {"A.MSG", "B.MSG", "C.MSG", "D.MSG", "E.PLX"}},
    };
    for (const Case &c : cases) {
        // Capturing c by reference is sound because the handler runs during the click below,
        // within the same pass of the loop.
        kavrin::testing::onNextModal([&c](QWidget *modal) {
            auto *d = qobject_cast<WKVDlgFilter *>(modal);
            ASSERT_NE(d, nullptr);
            // The inspector keeps its filter from one pass to the next, so the box may already be
            // ticked, and another click would untick it.
            if (!box(*d, Filter::BetweenDates)->isChecked()) QTest::mouseClick(box(*d, Filter::BetweenDates), Qt::LeftButton);
            edit(*d, Filter::FromDate)->setText(c.from);
            edit(*d, Filter::ToDate)->setText(c.to);
            clickOn(*d, ctl::Button::Ok);
        });
        click(*inspector, ctl::Cabinet::Filter);
        EXPECT_EQ(subjects(*inspector), c.listed) << c.from << " - " << c.to;
    }
    // None of the ranges, short or open ones included, may have raised a format or swap message.
    EXPECT_TRUE(messages.messages().empty());
}

}  // namespace
}  // namespace wkavrin

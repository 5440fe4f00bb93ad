// The Qt layer: dialogs built from templates, its controls, the message
// service, the help window and the hint line.  Offscreen, DejaVu Sans 9 pt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

#include <cmath>
#include <fstream>
#include <optional>

#include "app_message_watcher.h"
#include "app_qt_support.h"
#include "app_test_support.h"
#include "qtkit/controls.h"
#include "qtkit/dialog_builder.h"
#include "qtkit/help_window.h"
#include "qtkit/hint_line.h"
#include "qtkit/message_box.h"
#include "qtkit/resources.h"

namespace {

using qtkit::ControlKind;
using qtkit::kNoId;
namespace style = qtkit::style;

// The order matters: tab order, mnemonic targets and radio groups follow from it. style::Group on
// 102 and 104 splits the radio buttons into the groups 102, 103 and 104, 105. The nameless label
// must stay last, because the hint line test fetches it with controls.all().back().
constexpr qtkit::ControlTemplate kControls[] = {
    {kNoId, ControlKind::GroupBox, " &Group ", {5, 5, 100, 60}, 0},
    {101, ControlKind::Edit, "", {10, 15, 50, 12}, 0},
    {102, ControlKind::RadioButton, "&First", {10, 30, 40, 10}, style::Group},
    {103, ControlKind::RadioButton, "&Second", {10, 40, 40, 10}, 0},
    {104, ControlKind::RadioButton, "&Third", {55, 30, 40, 10}, style::Group},
    {105, ControlKind::RadioButton, "F&ourth", {55, 40, 40, 10}, 0},
    {kNoId, ControlKind::Static, "&Name:", {110, 5, 28, 8}, 0},
    {106, ControlKind::Edit, "", {140, 5, 40, 12}, style::Lowercase},
    {107, ControlKind::CheckBox, "&Check", {110, 20, 40, 10}, 0},
    {108, ControlKind::ListBox, "", {110, 35, 60, 40}, style::OwnerDraw | style::ExtendedSelect | style::VScroll},
    {109, ControlKind::ComboBox, "", {110, 80, 60, 50}, 0},
    {259, ControlKind::PictureButton, "&E", {5, 70, 37, 25}, 0},
    {260, ControlKind::PictureButton, "&R", {50, 70, 37, 25}, style::Default},
    {110, ControlKind::ListBox, "", {5, 100, 40, 30}, style::Sorted | style::MultipleSelect},
    {111, ControlKind::PushButton, "&Push", {100, 140, 40, 14}, style::Hidden},
    {120, ControlKind::CheckBox, "A check box with a long text", {50, 100, 20, 10}, 0},
    {121, ControlKind::Edit, "", {140, 100, 20, 12}, 0},
    {122, ControlKind::CheckBox, "Another long check box text", {50, 115, 20, 10}, 0},
    {kNoId, ControlKind::Static, "", {5, 150, 190, 8}, style::NoWrap},
};
// The rectangle is in dialog units, so the size in pixels depends on the dialog's font.
const qtkit::DialogTemplate kTestDialog{"DLG_TEST", 0, "Test caption", {0, 0, 200, 160}, qtkit::frame::Child, kControls};

// Texts are found by a base plus the control id: captions at 21000 (259 gives 21259, "Exit") and
// hints at 10000 (101 gives 10101). Ids left out, such as 107, have no hint, which the hint line
// test relies on.
std::optional<std::string_view> testStrings(int id) {
    switch (id) {
    case 21259: return "Exit";
    case 21260: return "Run";
    case 10101: return "Type here...";
    case 10102: return "The first choice...";
    default: return std::nullopt;
    }
}

// The numbers are the picture buttons' ids 259 and 260 plus 1000; other numbers give a null
// pixmap.
QPixmap testPicture(int number) {
    if (number != 1259 && number != 1260) return {};
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return pixmap;
}

// Gives each test a freshly built and shown dialog. The resources are global to qtkit, so they are
// set before buildDialog() needs them and reset afterwards, which keeps them out of the tests that
// do not use this fixture.
class Layer : public ::testing::Test {
protected:
    Layer() {
        qtkit::Resources resources;
        resources.string = &testStrings;
        resources.picture = &testPicture;
        resources.captionBase = 21000;
        qtkit::setResources(resources);
        controls = qtkit::buildDialog(dialog, kTestDialog);
        dialog.show();
        // Focus, key and mouse tests need a window that is really on screen. EXPECT is used
        // because a fatal assertion cannot return from a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    ~Layer() override { qtkit::setResources({}); }

    // A missing control is recorded as a failure together with its id. A test that wants a null
    // result therefore has to use find() and qobject_cast, as the check on list 108 does.
    template <class W>
    W *get(int id) {
        W *widget = controls.get<W>(id);
        EXPECT_NE(widget, nullptr) << id;
        return widget;
    }

    QWidget dialog;
    qtkit::Controls controls;
};

// A horizontal unit is a quarter of the average letter width, a vertical one an eighth of the font
// height. The average stays fractional: with 6.5 pixels, 350 units are 568.75, rounded to 569,
// while a width first rounded to 7 would give 613.
TEST(DialogUnits, FollowTheFontsAverageLetterWidthAndHeight) {
    for (const QFont &font : {QFont("DejaVu Sans", 9), QFont("DejaVu Sans", 14), QFont("DejaVu Sans Mono", 10)}) {
        const QFontMetrics metrics(font);
        const double baseX =
            metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
        const qtkit::DialogUnits units(font);
        EXPECT_DOUBLE_EQ(units.baseX(), baseX);
        EXPECT_EQ(units.baseY(), metrics.height());
        EXPECT_EQ(units.toPixelsX(350), std::lround(350 * baseX / 4));
        // 278.0 keeps the division in floating point: at a height of 14 the result is 486.5,
        // rounded to 487, where integer division would give 486.
        EXPECT_EQ(units.toPixelsY(278), std::lround(278.0 * metrics.height() / 8));

        QWidget dialog;
        // The font must be set before buildDialog(), as the expected sizes are computed from the
        // same font.
        dialog.setFont(font);
        const qtkit::Controls controls = qtkit::buildDialog(dialog, kTestDialog);
        EXPECT_EQ(dialog.size(), units.toPixels(200, 160));
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "a dialog without sizing border has a fixed size";
        EXPECT_EQ(controls.find(101)->geometry(), units.toPixels(qtkit::DlgRect{10, 15, 50, 12}));
    }
}

TEST_F(Layer, ControlsAreFoundByIdWithTheirKindAndText) {
    EXPECT_EQ(dialog.windowTitle(), "Test caption");
    // The lookup through Controls, the lookup through the dialog and the id read back from the
    // widget must all agree. Entries with kNoId have nothing to be looked up by.
    for (const qtkit::ControlTemplate &c : kControls) {
        if (c.id == kNoId) continue;
        QWidget *widget = controls.find(c.id);
        ASSERT_NE(widget, nullptr) << c.id.value();
        EXPECT_EQ(qtkit::findControl(&dialog, c.id), widget);
        EXPECT_EQ(qtkit::controlId(widget), c.id.value());
    }
    EXPECT_EQ(controls.find(999), nullptr);
    // all() includes the nameless controls too: 19 entries, 16 of them with an id.
    EXPECT_EQ(controls.all().size(), std::size(kControls));

    EXPECT_NE(get<QLineEdit>(101), nullptr);
    EXPECT_EQ(get<qtkit::RadioButton>(103)->text(), "&Second");
    EXPECT_NE(get<QCheckBox>(107), nullptr);
    // An owner-drawn list gets its model from its owner; a plain one holds texts.
    EXPECT_EQ(qobject_cast<QListWidget *>(controls.find(108)), nullptr);
    EXPECT_EQ(get<QListView>(108)->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(get<QListWidget>(110)->isSortingEnabled());
    EXPECT_EQ(get<QListWidget>(110)->selectionMode(), QAbstractItemView::MultiSelection);
    EXPECT_NE(get<QComboBox>(109), nullptr);
    EXPECT_FALSE(get<QPushButton>(111)->isVisible());
    // Inner widgets answer for their control.
    EXPECT_EQ(qtkit::controlId(get<QListView>(108)->viewport()), 108);
}

// Each Tab must reach the next entry of kControls, from 101 to 102 and from 107 to 108. The second
// step enters the owner-drawn list, which has no model here.
TEST_F(Layer, TabOrderFollowsTheTemplate) {
    get<QLineEdit>(101)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), controls.find(102));
    get<QCheckBox>(107)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), controls.find(108));
}

TEST_F(Layer, RadioClickUnchecksOnlyItsTemplateGroup) {
    auto *first = get<qtkit::RadioButton>(102);
    auto *second = get<qtkit::RadioButton>(103);
    auto *third = get<qtkit::RadioButton>(104);
    // One button is checked in each group, so the click on 103 has something to clear in its own
    // group and something to leave alone in the other.
    first->setChecked(true);
    third->setChecked(true);

    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_TRUE(second->isChecked());
    EXPECT_FALSE(first->isChecked());
    EXPECT_TRUE(third->isChecked()) << "another group";

    // A click on the checked button keeps it checked.
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_TRUE(second->isChecked());

    // The program may set any state, as the original's check calls do.
    first->setChecked(true);
    EXPECT_TRUE(first->isChecked());
    EXPECT_TRUE(second->isChecked());
    // Clearing 104 leaves its group with no checked button; 105 must not be checked in its place.
    third->setChecked(false);
    EXPECT_FALSE(get<qtkit::RadioButton>(105)->isChecked());
    EXPECT_FALSE(third->isChecked());

    // Arrow keys move through the group and check the button reached.
    first->setFocus();
    // Both 102 and 103 are checked at this point, so the key has to clear 102 as well as move the
    // focus.
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), second);
    EXPECT_TRUE(second->isChecked());
    EXPECT_FALSE(first->isChecked());
    // 103 is the last of its group, so Down returns to 102 instead of going on to 104.
    QTest::keyClick(second, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), first) << "wraps within the group";
}

// The limit cannot simply be QLineEdit's maxLength, which would also cut texts set by the program.
// Here "abcdef" stays whole under a limit of 3, but typing is refused until deletions bring the
// text below the limit.
TEST_F(Layer, EditLimitAndLowercaseApplyToTypingOnly) {
    auto *edit = get<QLineEdit>(101);
    qtkit::setTextLimit(edit, 3);
    EXPECT_EQ(qtkit::textLimit(edit), 3);
    qtkit::setEditText(edit, "abcdef");
    EXPECT_EQ(edit->text(), "abcdef") << "a text set by the program is kept whole";
    edit->setFocus();
    // Puts the cursor at the end with nothing selected; otherwise "g" could replace a selection
    // and Backspace would not take the last letter.
    edit->end(false);
    QTest::keyClicks(edit, "g");
    EXPECT_EQ(edit->text(), "abcdef");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "abcde");
    QTest::keyClick(edit, Qt::Key_Backspace);
    // This brings the text to "abc", exactly the limit, so "xy" still finds no room.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, "xy");
    EXPECT_EQ(edit->text(), "abc") << "once the text fits, the limit holds again";
    edit->clear();
    QTest::keyClicks(edit, "wxyz");
    EXPECT_EQ(edit->text(), "wxy");
    edit->clear();
    QApplication::clipboard()->setText("pasted");
    edit->paste();
    EXPECT_EQ(edit->text(), "pas") << "a paste is cut to fit";

    auto *lower = get<QLineEdit>(106);
    lower->setFocus();
    QTest::keyClicks(lower, "ReadMe.TXT");
    EXPECT_EQ(lower->text(), "readme.txt");
    lower->setText("MiXed");
    EXPECT_EQ(lower->text(), "mixed") << "set texts are lowered too";
}

// Labels and group boxes cannot take the focus themselves, so their mnemonics pass it to the entry
// that follows them in kControls: "&Name:" to 106 and " &Group " to 101.
TEST_F(Layer, MnemonicsReachTheirControls) {
    QTest::keyClick(&dialog, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), controls.find(106)) << "a label's mnemonic focuses the control after it";
    QTest::keyClick(&dialog, Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), controls.find(101)) << "so does a group box's";

    QSignalSpy exit(get<QPushButton>(259), &QAbstractButton::clicked);
    QTest::keyClick(&dialog, Qt::Key_E, Qt::AltModifier);
    // wait() sees only signals that arrive after it is called, so the count covers a click that
    // was already delivered by the key press.
    EXPECT_TRUE(exit.wait(1000) || exit.count() == 1);

    QTest::keyClick(&dialog, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return get<QCheckBox>(107)->isChecked(); }, 1000));
}

TEST_F(Layer, ReturnPressesTheDefaultButtonOfAClientDialog) {
    auto *run = get<QPushButton>(260);
    QSignalSpy clicked(run, &QAbstractButton::clicked);
    // The focus is in an edit, not on a button, so the press must come from the dialog's default
    // button, 260, which carries style::Default.
    get<QLineEdit>(101)->setFocus();
    QTest::keyClick(get<QLineEdit>(101), Qt::Key_Return);
    EXPECT_TRUE(clicked.wait(1000) || clicked.count() == 1);

    run->setEnabled(false);
    QTest::keyClick(get<QLineEdit>(101), Qt::Key_Return);
    // Lets the event loop run for a while, so that a click delivered late would still be counted.
    QTest::qWait(50);
    EXPECT_EQ(clicked.count(), 1) << "a disabled default button stays unpressed";
}

TEST_F(Layer, PictureButtonsShowTheirPictureAndMarkedCaption) {
    auto *exit = get<qtkit::PictureButton>(259);
    // The words come from testStrings and the mnemonic from the template: 21000 + 259 finds
    // "Exit", and "&E" marks its E.
    EXPECT_EQ(exit->text(), "&Exit");
    EXPECT_EQ(exit->picture().size(), QSize(16, 16));
    EXPECT_EQ(get<qtkit::PictureButton>(260)->text(), "&Run");
    EXPECT_TRUE(get<qtkit::PictureButton>(260)->isDefault());

    // The marked letter is matched without regard to case and the caption keeps its spelling, as
    // in "Para&m.". A letter the caption lacks is appended, "Run (&Z)"; an empty caption falls
    // back to the template text; a lone "&" marks nothing.
    const struct {
        const char *caption;
        const char *templateText;
        const char *expected;
    } cases[] = {
        {"Exit", "&E", "&Exit"},         {"Param.", "&M", "Para&m."}, {"Expand All", "&X", "E&xpand All"},
        {"Collapse Texts", "&C", "&Collapse Texts"}, {"OK", "", "OK"}, {"", "&V", "&V"},
        {"Run", "&Z", "Run (&Z)"},      {"Cancel", "&", "Cancel"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(qtkit::mnemonicCaption(c.caption, c.templateText), c.expected) << c.caption << " " << c.templateText;
    }
}

// Check box 120 ends at unit 70 and edit 121 starts at 140 in the same row, so it may grow only
// within that gap. Check box 122 lies below the edit and has the row free up to the dialog's edge
// at 200.
TEST_F(Layer, LongTextsGrowIntoFreeSpaceButNeverOverAnotherControl) {
    const qtkit::DialogUnits units(dialog.font());
    auto *blocked = get<QCheckBox>(120);
    const QRect obstacle = controls.find(121)->geometry();
    EXPECT_GT(blocked->width(), units.toPixelsX(20));
    // QRect::right() is the last pixel inside the rectangle, so a box that touches the edit passes
    // and one that overlaps it by a single pixel fails.
    EXPECT_LT(blocked->geometry().right(), obstacle.left());

    auto *free = get<QCheckBox>(122);
    EXPECT_EQ(free->width(), free->sizeHint().width()) << "room enough for the whole text";
    // Only the width grows; the height stays at the template's 10 units.
    EXPECT_EQ(free->height(), units.toPixelsY(10));
}

TEST(MessageService, ShowsCaptionPlainTextIconAndButtonsAndReturnsTheAnswer) {
    // Must exist before the first showMessage(), which returns only after its box has been
    // answered; the watcher's timer does that from inside the call.
    kavrin::testing::MessageBoxWatcher watcher(QMessageBox::No);
    EXPECT_EQ(qtkit::showMessage(nullptr, "Caption", "Line 1\nLine <b>2</b>", qtkit::MessageIcon::Question,
                                 qtkit::MessageButtons::YesNoCancel),
              qtkit::MessageAnswer::No);
    // From here on the watcher presses each box's own default button, so the answers below show
    // which button that is.
    watcher.setAnswer(QMessageBox::NoButton);
    EXPECT_EQ(qtkit::showMessage(nullptr, "Other", "Failed", qtkit::MessageIcon::Error, qtkit::MessageButtons::Ok),
              qtkit::MessageAnswer::Ok);
    EXPECT_EQ(qtkit::showMessage(nullptr, "Third", "Sure?", qtkit::MessageIcon::Error, qtkit::MessageButtons::YesNo),
              qtkit::MessageAnswer::Yes)
        << "Yes is the default button";

    // Fatal, because the lines below index into the messages.
    ASSERT_EQ(watcher.messages().size(), 3u);
    const kavrin::testing::ShownMessage &first = watcher.messages()[0];
    EXPECT_EQ(first.caption, "Caption");
    EXPECT_EQ(first.text, "Line 1\nLine <b>2</b>");
    EXPECT_EQ(first.icon, QMessageBox::Question);
    EXPECT_EQ(first.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(watcher.messages()[1].icon, QMessageBox::Critical);
    EXPECT_EQ(watcher.messages()[1].buttons, QMessageBox::Ok);
    EXPECT_EQ(watcher.messages()[2].buttons, QMessageBox::Yes | QMessageBox::No);
}

// The page has 200 lines of filler on either side of the context's anchor, so the anchor starts
// out of sight and there is enough text after it to scroll it into view.
TEST(HelpService, ShowsContentsAndContextsAndReportsAMissingFile) {
    kavrin::testing::ScratchDirectory dir;
    const std::string file = dir.file("test.hlp");
    {
        // The stream lives in its own block so that the file is flushed and closed before the help
        // service reads it.
        std::ofstream out(file);
        out << "<html><body><h1><a name=\"contents\"></a>Contents</h1>";
        for (int i = 0; i < 200; ++i) out << "<p>Filler line " << i << "</p>";
        out << "<h2><a name=\"context-8\"></a>The filter</h2><p>Only from...</p>";
        for (int i = 0; i < 200; ++i) out << "<p>More filler " << i << "</p>";
        out << "</body></html>";
    }
    qtkit::HelpService help("Help caption", "Cannot read %1.");
    EXPECT_TRUE(help.showContents(QString::fromStdString(file)));
    ASSERT_NE(help.window(), nullptr);
    EXPECT_TRUE(help.window()->isVisible());
    EXPECT_EQ(help.window()->windowTitle(), "Help caption");
    EXPECT_FALSE(help.window()->testAttribute(Qt::WA_QuitOnClose)) << "help never keeps the program running";
    QScrollBar *scroll = help.window()->browser()->verticalScrollBar();
    EXPECT_EQ(scroll->value(), 0);

    // Context 8 belongs to the anchor "context-8" written above.
    EXPECT_TRUE(help.showContext(QString::fromStdString(file), 8));
    EXPECT_TRUE(QTest::qWaitFor([&] { return scroll->value() > 0; }, 1000)) << "scrolled to the context";
    EXPECT_TRUE(help.showContents(QString::fromStdString(file)));
    EXPECT_EQ(scroll->value(), 0);

    const QString missing = QString::fromStdString(dir.file("missing.hlp"));
    // The call reports failure, yet the window still has something to show: the message with the
    // path in place of %1.
    EXPECT_FALSE(help.showContext(missing, 3));
    EXPECT_EQ(help.window()->browser()->toPlainText(), "Cannot read " + missing + ".");

    // A QPointer turns null when its object is destroyed, so this proves that quit() deletes the
    // window and does not merely hide it.
    QPointer<qtkit::HelpWindow> window = help.window();
    help.quit();
    EXPECT_TRUE(window.isNull());
}

TEST_F(Layer, HintLineShowsTheStringOfTheControlUnderTheMouse) {
    auto *line = qobject_cast<QLabel *>(controls.all().back().data());
    ASSERT_NE(line, nullptr);
    // 10000 is the base added to a control's id: 101 gives string 10101, "Type here...".
    new qtkit::HintLine(&dialog, line, 10000);

    QTest::mouseMove(controls.find(101), QPoint(5, 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return line->text() == "Type here..."; }, 1000)) << line->text().toStdString();
    QTest::mouseMove(controls.find(102), QPoint(5, 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return line->text() == "The first choice..."; }, 1000));
    // A control without a hint clears the line, and so does the dialog.
    QTest::mouseMove(controls.find(107), QPoint(5, 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return line->text().isEmpty(); }, 1000));
    // Brings a hint back first; the line is already empty, so the last check would otherwise prove
    // nothing.
    QTest::mouseMove(controls.find(101), QPoint(5, 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !line->text().isEmpty(); }, 1000));
    // Two pixels in from the top right corner is bare dialog: the nearest control, edit 106, ends
    // at unit 180 and starts 5 units down.
    QTest::mouseMove(&dialog, QPoint(dialog.width() - 2, 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return line->text().isEmpty(); }, 1000));
}

}  // namespace

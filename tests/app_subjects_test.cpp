// Reading a folder's subjects, offscreen, on folders made by our writer: the
// counts shown at the library's progress calls, stopping with Yes, No and
// Cancel, the growth of both areas (also across a moved strings area), an
// area that cannot grow, and the refused close.
#include <gtest/gtest.h>

#include <kavrinw.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstring>
#include <string>
#include <vector>

#include "app/cabinet_window.h"
#include "app/dlg_status_subjects.h"
#include "app/message_areas.h"
#include "app/resources/templates.h"
#include "app_cabinet_support.h"
#include "app_qt_support.h"

namespace wkavrin {
namespace {

namespace w = kavrin::writer;
using kavrin::testing::InspectorTest;
using kavrin::testing::numberedMessages;
using ctl::ReadSubjects;
constexpr uint32_t kSlot = MessageListAreas::kSlotSize;

// One progress call as the dialog has shown it.
struct Progress {
    QString shown;
    uint32_t records;
    uint32_t recordsSize;
    uint32_t stringsSize;
    friend bool operator==(const Progress &, const Progress &) = default;
};

class SubjectReading : public InspectorTest {
protected:
    // Writes the folder and reads it with a dialog of its own.
    int read(std::vector<w::CabinetFile> files, MessageListAreas &areas) {
        const w::CabinetPaths paths = makeCabinet(std::move(files));
        EXPECT_TRUE(areas.reset());
        WKVDlgStatusSubjects dialog(&this->dialog(), paths.folders[0].string(), areas, "Mixed");
        EXPECT_EQ(dialog.windowTitle(), "Kavrin for Windows 1.20 - Reading subjects");
        EXPECT_EQ(dialog.controls().get<QLabel>(ReadSubjects::FolderName)->text(), "Mixed");
        QObject::connect(&dialog, &WKVDlgStatusSubjects::progressed, &dialog, [&](uint32_t records) {
            progress.push_back({dialog.controls().get<QLabel>(ReadSubjects::MessageCount)->text(), records,
                                areas.buffers().recordsSize, areas.buffers().stringsSize});
            if (onProgress) onProgress(dialog);
        });
        return dialog.exec();
    }

    // Clicks Cancel while the library is at its first progress call: the
    // click is queued behind the dialog's start request, so the first call's
    // handling of pending events meets it.
    class CancelWhileReading : public QObject {
    public:
        CancelWhileReading() { qApp->installEventFilter(this); }
        ~CancelWhileReading() override { qApp->removeEventFilter(this); }

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override {
            auto *dialog = qobject_cast<WKVDlgStatusSubjects *>(watched);
            if (!dialog || event->type() != QEvent::Show) return false;
            QAbstractButton *cancel = dialog->controls().get<QAbstractButton>(ctl::Button::Cancel);
            QTimer::singleShot(0, cancel, [cancel] {
                QMetaObject::invokeMethod(cancel, &QAbstractButton::click, Qt::QueuedConnection);
            });
            return false;
        }
    };

    std::vector<Progress> progress;
    std::function<void(WKVDlgStatusSubjects &)> onProgress;
};

TEST_F(SubjectReading, ShowsTheCountEveryTenMessagesAndEndsWithZero) {
    MessageListAreas areas;
    EXPECT_EQ(read(numberedMessages(25), areas), 0);
    const uint32_t r = MessageListAreas::kRecordsInitial, s = MessageListAreas::kStringsInitial;
    EXPECT_EQ(progress, (std::vector<Progress>{{"10", 10, r, s}, {"20", 20, r, s}}));
    EXPECT_EQ(areas.records().size(), 25u);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(SubjectReading, AFolderOfSevenShowsNoCount) {
    MessageListAreas areas;
    EXPECT_EQ(read(numberedMessages(7), areas), 0);
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(areas.records().size(), 7u);
}

// The records area grows at the call where records used + 15 slots first
// reaches its size: 120 records of 128 slots.
TEST_F(SubjectReading, RecordsAreaGrowsAtTheCallAt120Records) {
    MessageListAreas areas;
    EXPECT_EQ(read(numberedMessages(130), areas), 0);
    ASSERT_EQ(progress.size(), 13u);
    EXPECT_EQ(progress[10].records, 110u);
    EXPECT_EQ(progress[10].recordsSize, 128 * kSlot);
    EXPECT_EQ(progress[11].records, 120u);
    EXPECT_EQ(progress[11].recordsSize, 256 * kSlot);
    EXPECT_EQ(progress[12].recordsSize, 256 * kSlot);
    EXPECT_EQ(areas.records().size(), 130u);
    EXPECT_EQ(areas.buffers().recordsUsed, 131 * kSlot);  // the terminator too
}

// Long subjects move the strings area while the library runs; every text of
// every record is found in the new area afterwards.
TEST_F(SubjectReading, StringsStayValidAcrossAMovedStringsArea) {
    MessageListAreas areas;
    const std::string tail = " " + std::string(200, 'x');
    EXPECT_EQ(read(numberedMessages(300, tail), areas), 0);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().stringsSize, MessageListAreas::kStringsInitial);
    EXPECT_GE(progress.back().stringsSize, 2 * MessageListAreas::kStringsInitial);
    const MessageListBuffers &b = areas.buffers();
    EXPECT_LT(b.stringsUsed, b.stringsSize);
    const std::vector<MessageListRecord *> records = areas.records();
    ASSERT_EQ(records.size(), 300u);
    for (size_t i = 0; i < records.size(); ++i) {
        char subject[32];
        std::snprintf(subject, sizeof subject, "Message %03zu", i + 1);
        const MessageListRecord &r = *records[i];
        for (const char *text : {r.path, r.senderName, r.senderId, r.recipientName, r.recipientId, r.subject, r.forum, r.section}) {
            ASSERT_GE(text, b.stringsStart) << i;
            ASSERT_LT(text, b.stringsStart + b.stringsUsed) << i;
        }
        EXPECT_EQ(r.subject, std::string(subject) + tail) << i;
        EXPECT_STREQ(r.senderName, "Ann");
    }
}

TEST_F(SubjectReading, AnAreaThatCannotGrowEndsWithOutOfMemory) {
    // No area may grow beyond the strings area's first size.
    MessageListAreas areas(MessageListAreas::kStringsInitial);
    EXPECT_EQ(read(numberedMessages(400), areas), WKVDlgStatusSubjects::kStoppedDiscard);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text, "No more memory! I can't continue...");
    EXPECT_EQ(messages.messages()[0].caption, "WinKavrin 1.20 - Attention !");
    // The areas stay as they were, and the library stopped at the call that
    // could not grow them.
    EXPECT_LE(areas.buffers().recordsSize, MessageListAreas::kStringsInitial);
    EXPECT_EQ(areas.buffers().stringsSize, MessageListAreas::kStringsInitial);
    const size_t listed = areas.records().size();
    EXPECT_EQ(listed % 10, 0u);
    EXPECT_LT(listed, 400u);
    EXPECT_EQ(listed, progress.empty() ? 10u : progress.back().records + 10);
}

TEST_F(SubjectReading, CancelAnsweredCancelGoesOn) {
    MessageListAreas areas;
    messages.setAnswer(QMessageBox::Cancel);
    CancelWhileReading cancel;
    EXPECT_EQ(read(numberedMessages(25), areas), 0);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text, "Do you want to keep subjects already retrieved?");
    EXPECT_EQ(messages.messages()[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(areas.records().size(), 25u);
}

TEST_F(SubjectReading, CloseIsRefusedWhileReadingAndTheCursorShowsWhatWorks) {
    MessageListAreas areas;
    std::vector<bool> visibleAfterClose;
    std::vector<Qt::CursorShape> dialogCursor, cancelCursor;
    onProgress = [&](WKVDlgStatusSubjects &dialog) {
        dialog.close();
        visibleAfterClose.push_back(dialog.isVisible());
        dialogCursor.push_back(dialog.cursor().shape());
        cancelCursor.push_back(dialog.controls().find(ctl::Button::Cancel)->cursor().shape());
    };
    EXPECT_EQ(read(numberedMessages(25), areas), 0);
    EXPECT_EQ(visibleAfterClose, (std::vector<bool>{true, true}));
    EXPECT_EQ(dialogCursor, (std::vector<Qt::CursorShape>{Qt::WaitCursor, Qt::WaitCursor}));
    EXPECT_EQ(cancelCursor, (std::vector<Qt::CursorShape>{Qt::ArrowCursor, Qt::ArrowCursor}));
    EXPECT_EQ(areas.records().size(), 25u);
}

// Stopping in the inspector: Yes keeps the ten read so far, No keeps none.
class StopReading : public SubjectReading, public ::testing::WithParamInterface<QMessageBox::StandardButton> {};

TEST_P(StopReading, AtTenMessages) {
    makeCabinet(numberedMessages(25));
    auto inspector = openInspector();
    ASSERT_TRUE(inspector);
    messages.setAnswer(GetParam());
    uint32_t recordsAtQuestion = 0;
    messages.onMessage = [&](const kavrin::testing::ShownMessage &) {
        recordsAtQuestion = inspector->areas().recordsUsedSlots();
    };
    CancelWhileReading cancel;
    readFolder(*inspector, "Mixed");
    EXPECT_EQ(recordsAtQuestion, 10u);
    if (GetParam() == QMessageBox::Yes) {
        EXPECT_EQ(subjects(*inspector).size(), 10);
        EXPECT_TRUE(inspector->hasRecords());
        EXPECT_EQ(messages.messages().size(), 1u);
    } else {
        EXPECT_TRUE(subjects(*inspector).isEmpty());
        EXPECT_FALSE(inspector->hasRecords());
        // As before the first folder: the filter has nothing to work on.
        click(*inspector, ctl::Cabinet::Filter);
        EXPECT_EQ(messages.messages().back().text, "No folder has been selected!\nPlease retry...");
    }
    inspector.reset();
}

INSTANTIATE_TEST_SUITE_P(Answers, StopReading, ::testing::Values(QMessageBox::Yes, QMessageBox::No),
                         [](const ::testing::TestParamInfo<QMessageBox::StandardButton> &param) {
                             return std::string(param.param == QMessageBox::Yes ? "Yes" : "No");
                         });

}  // namespace
}  // namespace wkavrin

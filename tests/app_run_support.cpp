/*
 * Writes small CIM sample files and drives the main dialog and its status dialog for tests. The
 * fixture starts an application in a scratch directory before each test, and its helpers reach the
 * controls and the source list through that application. The watch filters the events of the whole
 * application, hooks the signals of the first status dialog shown and, when the run finishes,
 * copies what the dialog displays into plain fields before a queued click on OK. Tests can
 * therefore check the run's result without touching the dialog again.
 */
#include "app_run_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>

#include "app/frame_window.h"
#include "app/resources/templates.h"
#include "testing/cim_writer.h"

namespace kavrin::testing {

namespace w = kavrin::writer;

void writeForumMessage(const std::string &path, const std::string &subject) {
    w::ForumMessageFile file;
    file.common.subject = subject;
    file.commonMessage.subject = subject;
    file.text = "About " + subject + ".\r\n\r\nSecond paragraph\twith a tab.\r\n";
    w::write(path, file);
}

void writeForumThread(const std::string &path, const std::string &subject, size_t depth) {
    w::ForumThreadFile file = w::replyChainThread(depth);
    file.common.subject = subject;
    file.thread.subject = subject;
    w::write(path, file);
}

void writeEMail(const std::string &path, const std::string &subject) {
    w::EMailFile file;
    file.common.subject = subject;
    file.message.subject = subject;
    file.email.contents.push_back(w::textItem(subject));
    file.texts.push_back("Mail about " + subject + ".\r\n");
    w::write(path, file);
}

void writeJunk(const std::string &path) { w::writeBytes(path, "not a CIM file at all\r\n"); }

// A filter on the application object sees events for every object in its thread, so the watch can
// wait for a dialog that does not exist yet. Create it after the QApplication and before the run.
StatusWatch::StatusWatch() { qApp->installEventFilter(this); }

StatusWatch::~StatusWatch() { qApp->removeEventFilter(this); }

bool StatusWatch::eventFilter(QObject *watched, QEvent *event) {
    // One watch serves one run: once shown is set, later status dialogs pass unhooked. The filter
    // returns false throughout, so the event still reaches its receiver.
    if (event->type() != QEvent::Show || shown) return false;
    auto *status = qobject_cast<wkavrin::WKVDlgStatus *>(watched);
    if (!status) return false;
    shown = true;
    if (onShown) onShown(*status);
    QObject::connect(&status->results(), &QAbstractItemModel::rowsInserted, this,
                     [this, status](const QModelIndex &, int first, int) {
                         if (onLine) onLine(*status, first);
                     });
    QObject::connect(status, &wkavrin::WKVDlgStatus::runFinished, this, [this, status] {
        record(*status);
        QAbstractButton *ok = status->controls().get<QAbstractButton>(wkavrin::ctl::Button::Ok);
        // The click waits for the event loop, so the other receivers of runFinished are served
        // before OK acts. With the button as context, the click is dropped if the button is
        // destroyed first.
        QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
    });
    return false;
}

void StatusWatch::record(wkavrin::WKVDlgStatus &status) {
    finished = true;
    const wkavrin::ResultListModel &results = status.results();
    lines.clear();
    for (int row = 0; row < results.rowCount(); ++row) lines << results.index(row, 0).data().toString();
    const qtkit::Controls &controls = status.controls();
    total = controls.get<QLabel>(wkavrin::ctl::Status::Total)->text();
    processed = controls.get<QLabel>(wkavrin::ctl::Status::Processed)->text();
    errors = controls.get<QLabel>(wkavrin::ctl::Status::Errors)->text();
    // Visibility has to be read while the dialog is still open, since a child of a hidden window
    // reports false.
    okVisible = controls.find(wkavrin::ctl::Button::Ok)->isVisible();
    cancelVisible = controls.find(wkavrin::ctl::Button::Cancel)->isVisible();
    cursorAtEnd = status.cursor().shape();
}

void MainDialogTest::SetUp() {
    current = std::make_unique<CurrentDirectory>(dir.path());
    appli = std::make_unique<wkavrin::WKVAppli>();
    appli->start();
    ASSERT_NE(appli->frameWindow(), nullptr);
    ASSERT_TRUE(appli->frameWindow()->isVisible());
}

void MainDialogTest::TearDown() {
    // Leave the scratch directory without a settings file.
    appli->setSettingsSaved(true);
    // The application goes first, then its leftover events, and the current directory object last,
    // the reverse of SetUp.
    appli.reset();
    QApplication::processEvents();
    current.reset();
}

QAbstractButton *MainDialogTest::button(qtkit::ControlId id) { return dialog().controls().get<QAbstractButton>(id); }

QLineEdit *MainDialogTest::edit(wkavrin::ctl::Main id) { return dialog().control<QLineEdit>(id); }

void MainDialogTest::click(qtkit::ControlId id) {
    QAbstractButton *target = button(id);
    // A disabled button ignores the click, so this names the control instead of leaving a puzzling
    // failure later.
    EXPECT_TRUE(target->isEnabled()) << id.value();
    QTest::mouseClick(target, Qt::LeftButton);
}

void MainDialogTest::activate() {
    QWidget *frame = dialog().window();
    frame->activateWindow();
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
}

QStringList MainDialogTest::shownSources() {
    QStringList names;
    const QAbstractItemModel *model = dialog().sourceList()->model();
    for (int row = 0; row < model->rowCount(); ++row) names << model->index(row, 0).data().toString();
    return names;
}

std::vector<std::string> MainDialogTest::sourceSpecs() {
    std::vector<std::string> specs;
    for (const wkavrin::WKVCIMFile &entry : dialog().sources().entries()) specs.push_back(entry.spec);
    return specs;
}

void MainDialogTest::setSources(const std::vector<std::string> &specs) {
    dialog().sources().clear();
    for (const std::string &spec : specs) dialog().sources().append(spec);
}

}  // namespace kavrin::testing

// Saves pictures of the main window, the About dialog, the main dialog with
// sources from the sample cabinet, the status dialog after converting them,
// the status dialog during a single-file run and with the lines of outputs
// that were not written, the classic selector in files and directory mode, the
// file viewer with its parameters, and the cabinet inspector with its subject
// reading and message filter, as PNG files (and the viewer's printout as a
// PDF):
//   wkavrin_screenshots OUTPUT_DIR
// Run it offscreen (QT_QPA_PLATFORM=offscreen) from a scratch directory: the
// program's start-up directory is where it looks for its settings, and the
// run reads ./cim (a copy of the sample cabinet) and writes into ./converted.
// The selectors open in ./cim's folders, below the home directory; the
// subject reading reads a forum folder it writes into ./forum.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QDir>
#include <QFont>
#include <QListView>
#include <QCursor>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <QComboBox>
#include <QItemSelectionModel>
#include <QPrinter>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/appli.h"
#include "app/browser.h"
#include "app/cabinet_window.h"
#include "app/dlg_about.h"
#include "app/dlg_filter.h"
#include "app/dlg_main.h"
#include "app/dlg_param_viewer.h"
#include "app/dlg_status.h"
#include "app/dlg_status_subjects.h"
#include "app/dlg_viewer.h"
#include "app/frame_window.h"
#include "app/resources/templates.h"
#include "testing/cim_writer.h"

namespace {

using Main = wkavrin::ctl::Main;

// Grabs the status dialog of the next run and closes it when the run ends:
// by default once the run has ended; with `at`, from the screen as the user
// sees it while the library works, when report `at` comes (the one before it
// was given time to be painted).
class StatusGrabber : public QObject {
public:
    explicit StatusGrabber(QString file, int at = 0) : file_(std::move(file)), at_(at) {
        qApp->installEventFilter(this);
    }
    bool saved() const { return saved_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *status = qobject_cast<wkavrin::WKVDlgStatus *>(watched);
        if (!status || event->type() != QEvent::Show) return false;
        qApp->removeEventFilter(this);
        connect(&status->results(), &QAbstractItemModel::rowsInserted, this, [this, status] {
            ++reports_;
            // The dialog paints the list at most every 50 ms.
            if (reports_ == at_ - 1) QThread::msleep(60);
            if (reports_ == at_) saved_ = status->screen()->grabWindow(status->winId()).save(file_);
        });
        connect(status, &wkavrin::WKVDlgStatus::runFinished, this, [this, status] {
            QTimer::singleShot(0, status, [this, status] {
                if (at_ == 0) saved_ = status->grab().save(file_);
                status->accept();
            });
        });
        return false;
    }

private:
    QString file_;
    int at_;
    int reports_ = 0;
    bool saved_ = false;
};

// The main dialog with sources from the sample cabinet, two of them
// selected, and the hint of the Run button; then the run's status dialog.
bool grabRun(wkavrin::WKVDlgMain &dialog, const QDir &out) {
    if (!QDir(QStringLiteral("cim")).exists() || !QDir(QStringLiteral("converted")).exists()) {
        std::fprintf(stderr, "wkavrin_screenshots: ./cim or ./converted is missing\n");
        return false;
    }
    dialog.sources().clear();
    for (const char *spec : {"cim/CABINET/RAILWAY.FLD/*.*", "cim/CABINET/GENEALOG.FLD/00002001.THD",
                             "cim/CABINET/TRAVEL.FLD/*.NWS", "cim/BASKET.IN/*.PLX", "cim/CABINET/CABINET.DAT"}) {
        dialog.sources().append(spec);
    }
    dialog.setText(Main::DestinationPath, QStringLiteral("converted"));
    dialog.setChecked(Main::SameNames, false);
    dialog.setChecked(Main::OtherExtension, true);
    dialog.setText(Main::Extension, QStringLiteral("txt"));
    QListView *list = dialog.sourceList();
    for (const int row : {1, 3}) list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
    // The mouse over the Run button, so that the hint line shows its text.
    const auto *run = dialog.control<QAbstractButton>(Main::Run);
    QCursor::setPos(run->mapToGlobal(run->rect().center()));
    QApplication::processEvents();
    bool ok = dialog.window()->grab().save(out.filePath(QStringLiteral("main-dialog-sources.png")));

    StatusGrabber grabber(out.filePath(QStringLiteral("status-dialog.png")));
    dialog.runCommand();
    return grabber.saved() && ok;
}

// A single-file run over the whole sample cabinet, caught half-way.
bool grabSingleFileRun(wkavrin::WKVDlgMain &dialog, const QDir &out) {
    dialog.sources().clear();
    for (const char *folder : {"CABINET/ARCHIVE.FLD", "CABINET/CORRESP.FLD", "CABINET/GENEALOG.FLD",
                               "CABINET/RAILWAY.FLD", "CABINET/TRAVEL.FLD", "BASKET.IN", "BASKET.OUT"}) {
        dialog.sources().append(std::string("cim/") + folder + "/*.*");
    }
    dialog.setChecked(Main::IntoMultipleFiles, false);
    dialog.setChecked(Main::IntoSingleFile, true);
    dialog.singleFileRules();
    dialog.setChecked(Main::Append, false);
    dialog.setText(Main::SingleFileName, QStringLiteral("cabinet.txt"));
    StatusGrabber grabber(out.filePath(QStringLiteral("status-dialog-running.png")), 15);
    dialog.runCommand();
    return grabber.saved();
}

// One file per source into a folder that already holds two CIM files and a
// directory of the same names: the lines that say why those were not written.
bool grabFailureLines(wkavrin::WKVDlgMain &dialog, const QDir &out) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path again("converted/again");
    fs::create_directories(again / "00002006.PLX", error);
    for (const char *name : {"00002003.MSG", "00002005.PLX"})
        fs::copy_file(fs::path("cim/CABINET/GENEALOG.FLD") / name, again / name, fs::copy_options::overwrite_existing,
                      error);
    if (error) return false;
    dialog.sources().clear();
    dialog.sources().append("cim/CABINET/GENEALOG.FLD/*.*");
    dialog.setText(Main::DestinationPath, QString::fromStdString(again.string()));
    dialog.setChecked(Main::IntoSingleFile, false);
    dialog.setChecked(Main::IntoMultipleFiles, true);
    dialog.multipleFilesRules();
    dialog.setChecked(Main::OtherExtension, false);
    dialog.setChecked(Main::SameNames, true);
    StatusGrabber grabber(out.filePath(QStringLiteral("status-dialog-failures.png")));
    dialog.runCommand();
    // The selector pictures show the scratch directory as it was.
    fs::remove_all(again, error);
    return grabber.saved();
}

// The viewer on a thread of the sample cabinet: the tree with some texts
// open, the text view, the parameters dialog, the font selector, and the
// first printed page as a PDF (scripts/screenshots turns it into a PNG).
bool grabViewer(wkavrin::WKVAppli &appli, const QDir &out) {
    const std::string thread = "cim/CABINET/GENEALOG.FLD/00002001.THD";
    wkavrin::ViewerLink link(appli);
    link.open();
    wkavrin::WKVDlgViewer *viewer = link.viewer();
    viewer->resize(640, 420);
    link.showFile(thread, true);
    // The texts of the first two messages open.
    wkavrin::QFoldList *list = viewer->foldList();
    int opened = 0;
    for (wkavrin::WKVFLItem *l = list->root(); l && opened < 2; l = wkavrin::QFoldList::nextDisplayed(l)) {
        if (!l->message) continue;
        list->toggleText(l);
        ++opened;
    }
    QApplication::processEvents();
    bool ok = viewer->grab().save(out.filePath(QStringLiteral("viewer-thread-tree.png")));

    QPrinter &printer = viewer->printer().printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out.filePath(QStringLiteral("viewer-printout.pdf")));
    wkavrin::WKVPrintout printout(QStringLiteral("Test"), list, true);
    ok = viewer->printer().print(viewer, printout, false) && ok;

    link.showFile(thread, false);
    QApplication::processEvents();
    ok = viewer->grab().save(out.filePath(QStringLiteral("viewer-text.png"))) && ok;

    wkavrin::WKVDlgParamViewer parameters(*viewer);
    parameters.show();
    QApplication::processEvents();
    ok = parameters.grab().save(out.filePath(QStringLiteral("viewer-parameters.png"))) && ok;
    {
        wkavrin::WKVDlgChooseFont selector(&parameters, appli.mainDialog()->fontSelection());
        selector.setFace(QStringLiteral("DejaVu Serif"));
        selector.setPointSize(140);
        selector.show();
        QApplication::processEvents();
        ok = selector.grab().save(out.filePath(QStringLiteral("font-selector.png"))) && ok;
    }
    parameters.hide();
    return ok;
}

// The selector opened in dir: in files mode with two files chosen, in
// directory mode with the current folder's level read.
bool grabSelector(wkavrin::WKVDlgMain &dialog, bool filesMode, const QString &dir, const QString &file) {
    const QString back = QDir::currentPath();
    if (!QDir::setCurrent(dir)) return false;
    bool ok = false;
    {
        wkavrin::WKVBrowser browser(dialog, &dialog,
                                    filesMode ? QStringLiteral("WinKavrin 1.20 - Source files selector")
                                              : QStringLiteral("WinKavrin 1.20 - Destination path selector"),
                                    filesMode);
        browser.show();
        QApplication::processEvents();
        if (filesMode) {
            QItemSelectionModel *selection = browser.fileList()->selectionModel();
            for (const int row : {0, 2}) selection->select(browser.files().index(row, 0), QItemSelectionModel::Select);
        } else if (const QModelIndex current = browser.directoryList()->currentIndex(); current.isValid()) {
            browser.expandCommand(current.row());
        }
        QApplication::processEvents();
        ok = browser.grab().save(file);
        browser.reject();
    }
    QDir::setCurrent(back);
    return ok;
}

// A forum folder of 40 messages, for the subject-reading dialog.
std::string writeForumFolder(const QDir &dir) {
    namespace w = kavrin::writer;
    const std::string folder = dir.absoluteFilePath(QStringLiteral("forum")).toStdString();
    const char *topics[] = {"Track plan ideas", "Point motors", "DCC or DC?", "Weathering wagons", "Ballast glue"};
    for (int i = 0; i < 40; ++i) {
        w::ForumMessageFile f;
        const std::string subject = (i % 3 ? "Re: " : "") + std::string(topics[i % 5]);
        f.common.subject = subject;
        f.commonMessage.subject = subject;
        f.commonMessage.authorName = "Member " + std::to_string(100 + i);
        f.forumMessage.sectionName = "Layout Design";
        char name[16];
        std::snprintf(name, sizeof name, "%08d.MSG", 4001 + i);
        w::write(folder + "/" + name, f);
    }
    return folder;
}

// The inspector on the sample cabinet's Railway Club, newest first, with
// two messages marked and one highlighted; the subject-reading dialog at
// its count of 30; the filter with two senders and a date range.
bool grabInspector(wkavrin::WKVDlgMain &dialog, const QDir &out) {
    using wkavrin::ctl::Cabinet;
    using wkavrin::ctl::Filter;
    dialog.setCabinetDirectory(QDir(QStringLiteral("cim/CABINET")).absolutePath().toStdString());
    wkavrin::WKVCabinetInspector inspector(dialog, {});
    if (!inspector.openCabinet()) return false;
    inspector.show();
    QListView *folders = inspector.folderList();
    for (int row = 0; row < inspector.folders().rowCount(); ++row) {
        if (inspector.folders().at(static_cast<size_t>(row)).name == "Railway Club") {
            folders->setCurrentIndex(inspector.folders().index(row, 0));
        }
    }
    inspector.readFolder();
    QItemSelectionModel *selection = inspector.messageList()->selectionModel();
    const auto only = [&](std::initializer_list<int> rows) {
        QItemSelection chosen;
        for (const int row : rows) chosen.select(inspector.messages().index(row, 0), inspector.messages().index(row, 0));
        selection->select(chosen, QItemSelectionModel::ClearAndSelect);
    };
    only({1, 4});
    inspector.markCommand(1);
    only({2});
    // The mouse over the message list, so that the hint line shows its text.
    QWidget *viewport = inspector.messageList()->viewport();
    const QPointF at = viewport->rect().center();
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QApplication::processEvents();
    bool ok = inspector.messages().size() > 0 && inspector.grab().save(out.filePath(QStringLiteral("cabinet-window.png")));

    {
        wkavrin::MessageListAreas areas;
        bool saved = false;
        if (!areas.reset()) return false;
        wkavrin::WKVDlgStatusSubjects reading(&inspector, writeForumFolder(QDir::current()), areas,
                                              QStringLiteral("Model Railroading"));
        QObject::connect(&reading, &wkavrin::WKVDlgStatusSubjects::progressed, &reading, [&](uint32_t records) {
            if (records != 30) return;
            // Drawn with the count of this call (the dialog may hold its repaint back).
            reading.controls().find(wkavrin::ctl::ReadSubjects::MessageCount)->setUpdatesEnabled(true);
            saved = reading.grab().save(out.filePath(QStringLiteral("reading-subjects.png")));
        });
        reading.exec();
        ok = saved && ok;
    }

    wkavrin::MessageFilter criteria;
    const std::vector<MessageListRecord *> records = inspector.areas().records();
    wkavrin::WKVDlgFilter filter(&inspector, criteria, std::vector<const MessageListRecord *>(records.begin(), records.end()));
    filter.controls().get<QCheckBox>(Filter::OnlyFrom)->click();
    QListWidget *senders = filter.list(Filter::Senders);
    for (int row = 0; row < senders->count() && row < 2; ++row) senders->item(row)->setSelected(true);
    filter.controls().get<QCheckBox>(Filter::BetweenDates)->click();
    filter.controls().get<QLineEdit>(Filter::FromDate)->setText(QStringLiteral("01/01/1995"));
    filter.controls().get<QLineEdit>(Filter::ToDate)->setText(QStringLiteral("6/30/95"));
    filter.show();
    QApplication::processEvents();
    ok = filter.grab().save(out.filePath(QStringLiteral("message-filter.png"))) && ok;
    filter.hide();
    inspector.reject();
    return ok;
}

}  // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: wkavrin_screenshots OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));

    wkavrin::WKVAppli appli;
    appli.start();
    wkavrin::WKVFrameWindow *frame = appli.frameWindow();
    if (!frame || !frame->isVisible()) {
        std::fprintf(stderr, "wkavrin_screenshots: the main window did not open\n");
        return 1;
    }
    QApplication::processEvents();
    bool ok = frame->grab().save(out.filePath(QStringLiteral("main-window.png")));

    {
        wkavrin::WKVDlgAbout about(appli.mainDialog());
        about.show();
        QApplication::processEvents();
        ok = about.grab().save(out.filePath(QStringLiteral("about-dialog.png"))) && ok;
    }
    ok = grabRun(*appli.mainDialog(), out) && ok;
    ok = grabSingleFileRun(*appli.mainDialog(), out) && ok;
    ok = grabFailureLines(*appli.mainDialog(), out) && ok;
    ok = grabViewer(appli, out) && ok;
    ok = grabSelector(*appli.mainDialog(), true, QStringLiteral("cim/CABINET/RAILWAY.FLD"),
                      out.filePath(QStringLiteral("selector-files.png"))) &&
         ok;
    ok = grabSelector(*appli.mainDialog(), false, QStringLiteral("cim/CABINET"),
                      out.filePath(QStringLiteral("selector-directories.png"))) &&
         ok;
    ok = grabInspector(*appli.mainDialog(), out) && ok;

    // Leave without touching the settings of the scratch directory.
    appli.setSettingsSaved(true);
    frame->close();
    QApplication::processEvents();
    if (!ok) std::fprintf(stderr, "wkavrin_screenshots: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}

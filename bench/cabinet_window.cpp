// inspector FOLDER_DIR REPEAT: the cabinet inspector reads a folder, sorts
// it by sender and narrows it to e-mail and forum messages of 1993 to 1997,
// then paints its list, as after a double click on the folder.  Run it
// offscreen (QT_QPA_PLATFORM=offscreen).  Prints "<best seconds> <messages
// listed>", the best of REPEAT rounds after one untimed round; the time runs
// from the double click to the painted list, the program's start-up is not
// in it.  The folder is reached through a cabinet of one folder, made in a
// scratch directory, whose folder directory is a link to FOLDER_DIR.
#include <QApplication>
#include <QComboBox>
#include <QListView>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/appli.h"
#include "app/cabinet_window.h"
#include "app/dlg_main.h"
#include "app/resources/templates.h"
#include "testing/cim_writer.h"

namespace {

namespace fs = std::filesystem;
namespace w = kavrin::writer;

// The same sort and filter as bench/run gives kavrin list.
wkavrin::MessageFilter benchFilter() {
    wkavrin::MessageFilter f;
    f.types = {true, true, false, false, false};  // e-mail, forum messages
    f.dateOn = true;
    f.fromDate = "01/01/1993";
    f.toDate = "12/31/1997";
    return f;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: inspector FOLDER_DIR REPEAT\n");
        return 2;
    }
    const fs::path folder = fs::absolute(argv[1]);
    const int repeat = std::max(1, std::atoi(argv[2]));

    std::string scratch = (fs::temp_directory_path() / "kavrin-bench-inspector.XXXXXX").string();
    if (::mkdtemp(scratch.data()) == nullptr) {
        std::perror("inspector: mkdtemp");
        return 1;
    }
    int status = 1;
    {
        w::Cabinet cabinet;
        w::Folder benchFolder;
        benchFolder.record = {"BENCH", "FLD", "Bench", std::nullopt};
        benchFolder.createDirectory = false;
        cabinet.folders.push_back(benchFolder);
        cabinet.createBaskets = false;
        const w::CabinetPaths paths = w::writeCabinet(scratch, cabinet);
        fs::create_directory_symlink(folder, paths.cabinetDirectory / "BENCH.FLD");
        fs::current_path(scratch);

        wkavrin::WKVAppli appli;
        appli.start();
        wkavrin::WKVDlgMain *main = appli.mainDialog();
        main->setCabinetDirectory(paths.cabinetDirectory.string());
        {
            wkavrin::WKVCabinetInspector inspector(*main, {});
            if (inspector.openCabinet()) {
                inspector.show();
                inspector.controls().get<QComboBox>(wkavrin::ctl::Cabinet::SortKey)->setCurrentIndex(1);
                inspector.setFilter(benchFilter());
                QListView *folders = inspector.folderList();
                folders->setCurrentIndex(inspector.folders().index(2, 0));
                QApplication::processEvents();
                double best = -1;
                for (int round = 0; round <= repeat; ++round) {
                    const auto start = std::chrono::steady_clock::now();
                    inspector.readFolder();
                    inspector.messageList()->viewport()->repaint();
                    const double seconds = secondsSince(start);
                    if (round > 0 && (best < 0 || seconds < best)) best = seconds;
                }
                std::printf("%.6f %zu\n", best, inspector.messages().size());
                status = inspector.messages().size() > 0 ? 0 : 1;
                inspector.reject();
            } else {
                std::fprintf(stderr, "inspector: the cabinet could not be opened\n");
            }
        }
        // Leave without writing settings into the scratch directory.
        appli.setSettingsSaved(true);
    }
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);
    fs::remove_all(scratch, ignored);
    return status;
}

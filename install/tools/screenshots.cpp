// Saves pictures of the installer for the README, as PNG files:
//   kvinstall_screenshots OUTPUT_DIR
// install-dialog.png: the main window with the install dialog;
// replacement-dialog.png: the replacement dialog for an older BWCC.DLL.
// Run it offscreen (QT_QPA_PLATFORM=offscreen) with HOME set to the home
// directory the picture should show.
#include <QApplication>
#include <QDir>
#include <QFont>

#include <cstdio>

#include "install/appli.h"
#include "install/dlg_conflict.h"
#include "install/install_plan.h"
#include "install/main_window.h"

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvinstall_screenshots OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));

    kvinstall::ITApplication appli;
    appli.start();
    kvinstall::ITFenetrePrincipale *window = appli.mainWindow();
    QApplication::processEvents();
    bool ok = window->grab().save(out.filePath(QStringLiteral("install-dialog.png")));

    const kvinstall::PlanFile &bwcc = kvinstall::kInstallPlan[1];
    kvinstall::ConflictData data;
    data.fileName = bwcc.target;
    data.currentVersion = kvinstall::formatVersion({2, 3, 5, 0});
    data.currentSize = 160768;
    data.newVersion = kvinstall::formatVersion(bwcc.version);
    data.newSize = bwcc.size;
    data.replace = true;
    {
        kvinstall::ITDialogConflit conflict(window, data);
        conflict.show();
        QApplication::processEvents();
        ok = conflict.grab().save(out.filePath(QStringLiteral("replacement-dialog.png"))) && ok;
    }
    window->close();
    QApplication::processEvents();
    if (!ok) std::fprintf(stderr, "kvinstall_screenshots: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}

// Saves pictures of the main window and the About dialog as PNG files:
//   wkavrin_screenshots OUTPUT_DIR
// Run it offscreen (QT_QPA_PLATFORM=offscreen) from a scratch directory: the
// program's start-up directory is where it looks for its settings.
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QTimer>

#include <cstdio>

#include "app/appli.h"
#include "app/dlg_about.h"
#include "app/dlg_main.h"
#include "app/frame_window.h"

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

    // Leave without touching the settings of the scratch directory.
    appli.setSettingsSaved(true);
    frame->close();
    QApplication::processEvents();
    if (!ok) std::fprintf(stderr, "wkavrin_screenshots: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}

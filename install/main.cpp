// INSTALL, the installer of Kavrin for Windows.
#include <QApplication>

#include <csignal>

#include "install/appli.h"

int main(int argc, char *argv[]) {
    // A file-size limit then fails a copy with its reason instead of ending
    // the program in the middle of it.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication application(argc, argv);
    kvinstall::ITApplication appli;
    return appli.run();
}

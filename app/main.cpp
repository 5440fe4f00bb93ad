// WKAVRIN, the desktop application.
#include <QApplication>

#include "app/appli.h"

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    wkavrin::WKVAppli appli;
    return appli.run();
}

// Writes the desktop application's icon as a PNG file for the desktop entry
// of the package:  wkavrin_icon FILE.png
#include <QGuiApplication>
#include <QIcon>

#include <cstdio>

#include "app/resources/pictures.h"

int main(int argc, char *argv[]) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: wkavrin_icon FILE.png\n");
        return 2;
    }
    if (!wkavrin::applicationIcon().pixmap(32, 32).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "wkavrin_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

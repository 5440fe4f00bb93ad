// min_dialog WIDTH HEIGHT: the least a Qt Widgets program does to show a
// window, the floor of the desktop application's start-up figure: one empty
// dialog of the given size.
#include <QApplication>
#include <QDialog>

#include <cstdlib>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    if (argc != 3) return 2;
    QDialog dialog;
    dialog.resize(std::atoi(argv[1]), std::atoi(argv[2]));
    dialog.show();
    return application.exec();
}

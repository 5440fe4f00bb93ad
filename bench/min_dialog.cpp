// min_dialog WIDTH HEIGHT: the least a Qt Widgets program does to show a
// dialog, the floor of the desktop application's start-up figure: one dialog
// of the given size with one line of text (so that, like any dialog with
// words in it, it sets up the desktop's fonts).
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include <cstdlib>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    if (argc != 3) return 2;
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Kavrin for Windows 1.20")));
    dialog.resize(std::atoi(argv[1]), std::atoi(argv[2]));
    dialog.show();
    return application.exec();
}

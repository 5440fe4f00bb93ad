// Preloaded into the real wkavrin by app_version_test (LD_PRELOAD): from the
// moment the program makes its QApplication, every message box it shows is
// printed to standard output as one line
//     MESSAGE|<caption>|<icon>|<text, line breaks as \n>
// and answered with its default button.  With KAVRIN_PROBE_CLOSE_AFTER_MS set,
// the visible windows are closed that long after start-up, each printed as
//     CLOSE|<caption>
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "app_message_watcher.h"

namespace {

QByteArray escaped(QString text) {
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return text.toUtf8();
}

const char *iconName(QMessageBox::Icon icon) {
    switch (icon) {
    case QMessageBox::Critical: return "error";
    case QMessageBox::Question: return "question";
    case QMessageBox::Warning: return "exclamation";
    case QMessageBox::Information: return "information";
    default: return "none";
    }
}

void startProbe() {
    auto *watcher = new kavrin::testing::MessageBoxWatcher(QMessageBox::NoButton, QCoreApplication::instance());
    watcher->onMessage = [](const kavrin::testing::ShownMessage &message) {
        std::printf("MESSAGE|%s|%s|%s\n", escaped(message.caption).constData(), iconName(message.icon),
                    escaped(message.text).constData());
        std::fflush(stdout);
    };
    if (const char *after = std::getenv("KAVRIN_PROBE_CLOSE_AFTER_MS")) {
        QTimer::singleShot(std::atoi(after), QCoreApplication::instance(), [] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (!window->isVisible()) continue;
                std::printf("CLOSE|%s\n", escaped(window->windowTitle()).constData());
                std::fflush(stdout);
                window->close();
            }
        });
    }
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)

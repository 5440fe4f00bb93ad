/*
 * Creates the single QApplication before the first test runs and destroys it after the last, and
 * lets a test arrange beforehand what happens to a modal dialog that will block it.
 */
#include "app_qt_support.h"

#include <QApplication>
#include <QFont>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

namespace kavrin::testing {

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps references to argc and argv, so both must outlive it.
        static int argc = 1;
        static char name[] = "kavrin-test";
        static char *argv[] = {name, nullptr};
        application_ = std::make_unique<QApplication>(argc, argv);
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] ::testing::Environment *const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

void onNextModal(std::function<void(QWidget *)> action) {
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        // Stopped before action runs, since action may spin an event loop in which another tick
        // would run it again.
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

}  // namespace kavrin::testing

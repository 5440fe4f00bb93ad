// The Qt side of the desktop application's tests: one QApplication for the
// whole test program (offscreen, DejaVu Sans 9 pt), made when the program
// starts its tests, and waiting for modal dialogs.
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <ostream>

// Failed comparisons print Qt strings as text (found by argument lookup).
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList &list, std::ostream *os) {
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0) *os << ", ";
        PrintTo(list[i], os);
    }
    *os << '}';
}

namespace kavrin::testing {

// Runs action with the next modal dialog once it is on screen.
void onNextModal(std::function<void(QWidget *)> action);

}  // namespace kavrin::testing

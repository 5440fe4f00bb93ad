// The Qt side of the desktop application's tests: one QApplication for the
// whole test program (offscreen, DejaVu Sans 9 pt), made when the program
// starts its tests, and waiting for modal dialogs.
#pragma once

#include <QWidget>

#include <functional>

namespace kavrin::testing {

// Runs action with the next modal dialog once it is on screen.
void onNextModal(std::function<void(QWidget *)> action);

}  // namespace kavrin::testing

// What a window manager is told about a window's frame.  A window without a
// sizing border and maximize box must say so in its Motif hints, the ones X11
// window managers draw frames by: Qt always puts a resize handle and the
// resize function there, and a fixed size alone keeps neither window manager
// from drawing a sizing border nor from offering to resize.
#pragma once

class QWidget;

namespace qtkit {

// Tells the window manager that window, a top-level window whose native
// window exists, has a fixed frame: a border, its caption, and the system
// menu, minimize box and close function its flags give, but no sizing border,
// no maximize box and no resizing.  Does nothing where no X11 display is used.
void setFixedFrameHints(QWidget *window);

// Gives window these hints each time it is shown, after its native window is
// made and before the window manager maps it, which is when a window manager
// reads them.  For windows of a fixed size, whose frame offers no resizing.
void keepFixedFrameHints(QWidget *window);

}  // namespace qtkit

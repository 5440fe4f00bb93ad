// The application's pictures, drawn in code: list pictures (drives, folders,
// documents, fold boxes and arrows), the pictures of the picture buttons
// (button id + 1000) and the program's icon.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace wkavrin {

// Picture by number; a null pixmap for a number without one.
QPixmap picture(int number);

// "APPLI_ICON".
QIcon applicationIcon();

}  // namespace wkavrin

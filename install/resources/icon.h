// The installer's icon (icon resource 1): a distribution disk.
#pragma once

#include <QIcon>

namespace kvinstall {

QIcon installerIcon();

}  // namespace kvinstall

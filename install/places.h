// Where the installer puts what Windows keeps in its Windows directory, and
// where the desktop looks for menus: the user's home and the XDG base
// directories.
#pragma once

#include <string>

namespace kvinstall {

// $HOME, or the password database's home of the user.
std::string homeDirectory();
// $XDG_DATA_HOME and $XDG_CONFIG_HOME when they hold a full path, else
// ~/.local/share and ~/.config.
std::string dataHome();
std::string configHome();

// The Windows directory: a directory of the user's own under the data home;
// "system" in it is its system directory.
std::string windowsDirectory();
std::string systemDirectory(const std::string &windowsDirectory);

// The install directory offered first: "kavrinw" in the home directory.
std::string defaultInstallDirectory();

// The directory of the running program (where the distribution disk is).
std::string programDirectory();

}  // namespace kvinstall

// Which of the libraries the installer replaces are in use: the memory maps
// of every running process (/proc/PID/maps) name the files mapped into it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvinstall {

// The library name a mapped file stands for: "KAVRINW.DLL" for
// libkavrinw.so with any version suffix (".1", ".1.2.0"), "BWCC.DLL" and
// "CTL3DV2.DLL" for the stand-ins of those names; nothing for other files.
std::optional<std::string> planLibraryOf(std::string_view mappedPath);

// Each library that some process has mapped, once, in the order first met
// (processes by ascending id, maps in file order).  processRoot is the proc
// file system; processes whose maps cannot be read are passed over.
std::vector<std::string> loadedPlanLibraries(const std::string &processRoot = "/proc");

}  // namespace kvinstall

// Directory search: what the Windows design's "normal, read-only and archive
// files" search yields here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavrin::platform {

// The files a specification matches: its directory part (the current
// directory when empty) searched for regular files (symlinks followed) whose
// names do not begin with '.', and whose names match the last component.  A
// last component with wildcards matches by wildcardMatch(); one without
// matches the file of that name exactly, or else the first file (in directory
// order) whose name differs only in ASCII case.  Names are returned (not
// paths), in directory order (compareDirectoryOrder), so every run is
// reproducible.  A directory that cannot be read yields nothing.
std::vector<std::string> findFiles(std::string_view spec);

// Every file of a directory, as findFiles(dir + "/*.*").
std::vector<std::string> listFiles(const std::string &dir);

}  // namespace kavrin::platform

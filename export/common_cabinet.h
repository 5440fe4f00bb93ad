// The walk every rescue output makes over a cabinet: its folders in the
// folder list's order (the two baskets first), and each folder's files in
// directory order.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "kavrin/library.h"

namespace kavrin::rescue {

struct CabinetFolder {
    size_t position = 0;  // in the folder list, from 0
    std::string path;     // its directory, as the folder list built it
    std::string name;     // as the user sees it, in UTF-8
    std::string storedName;  // as CABINET.DAT holds it (Windows-1252)
    int error = 0;        // errno of opening the directory; 0 when it opens
};

// What the walk hands over for one file: its name in the folder directory
// and its path.
struct CabinetFile {
    const CabinetFolder &folder;
    const std::string &name;
    const std::string &path;
};

// Calls onFolder for each folder, then onFile for each of its files: the
// regular files (links followed) whose names do not begin with '.', as a
// conversion run finds them.  Memory does not grow with a folder's size.  A
// callback that returns false ends the walk; so does walkCabinet's result.
bool walkCabinet(const std::vector<Folder> &folders, const std::function<bool(const CabinetFolder &)> &onFolder,
                 const std::function<bool(const CabinetFile &)> &onFile);

// How many files the walk meets, counted without keeping their names.
size_t countCabinetFiles(const std::vector<Folder> &folders);

}  // namespace kavrin::rescue

/*
 * Visits the files of each folder through callbacks, or just counts them, using the same search
 * pattern for both so that the two agree.
 */
#include "export/common_cabinet.h"

#include <dirent.h>

#include <cerrno>

#include "platform/cp1252.h"
#include "platform/dir_search.h"
#include "platform/path.h"

namespace kavrin::rescue {

namespace {

constexpr const char *kEveryFile = "*.*";

// Opens the directory only to learn whether it can be read; EIO stands in if errno was left at 0,
// so a failure never looks like success.
int openError(const std::string &dir) {
    DIR *d = ::opendir(dir.c_str());
    if (d == nullptr) return errno != 0 ? errno : EIO;
    ::closedir(d);
    return 0;
}

}  // namespace

bool walkCabinet(const std::vector<Folder> &folders, const std::function<bool(const CabinetFolder &)> &onFolder,
                 const std::function<bool(const CabinetFile &)> &onFile) {
    for (size_t i = 0; i < folders.size(); ++i) {
        CabinetFolder folder{i, folders[i].path, platform::cp1252ToUtf8(folders[i].name), folders[i].name,
                             openError(folders[i].path)};
        if (!onFolder(folder)) return false;
        // An unreadable folder has already been reported to onFolder with its error; the walk goes
        // on with the next.
        if (folder.error != 0) continue;
        platform::FileWalk walk(platform::joinPath(folder.path, kEveryFile));
        std::string path;
        while (const std::string *name = walk.next()) {
            path = platform::joinPath(folder.path, *name);
            // CabinetFile holds references to variables this loop reuses, so a callback must copy
            // what it wants to keep.
            if (!onFile(CabinetFile{folder, *name, path})) return false;
        }
    }
    return true;
}

size_t countCabinetFiles(const std::vector<Folder> &folders) {
    size_t count = 0;
    for (const Folder &f : folders) count += platform::countFiles(platform::joinPath(f.path, kEveryFile));
    return count;
}

}  // namespace kavrin::rescue

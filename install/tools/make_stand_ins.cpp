// Writes the distribution disk's stand-ins for the two shared control
// libraries into a directory: each holds a version block with the version of
// the install plan and has exactly the plan's size.
//   kvinstall_stand_ins DIRECTORY
#include <cstdio>
#include <cstring>
#include <string>

#include "install/install_plan.h"
#include "install/replace_file.h"
#include "install/version_block.h"

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvinstall_stand_ins DIRECTORY\n");
        return 2;
    }
    for (const kvinstall::PlanFile &file : kvinstall::kInstallPlan) {
        if (file.destination != kvinstall::Destination::WindowsDirectory) continue;
        const std::string path = std::string(argv[1]) + "/" + file.target;
        const std::string bytes = kvinstall::makeStandInLibrary(file.target, file.version, file.size);
        if (const int error = kvinstall::replaceFileContents(path, bytes, 0644)) {
            std::fprintf(stderr, "kvinstall_stand_ins: %s: %s\n", path.c_str(), std::strerror(error));
            return 1;
        }
    }
    return 0;
}

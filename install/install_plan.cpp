/*
 * Formats library versions and decides whether the offered one should replace the existing one.
 */
#include "install/install_plan.h"

#include <cstdio>

namespace kvinstall {

std::string formatVersion(const FileVersion &v) {
    // Four numbers of up to five digits, three dots and the terminator: 24 bytes.
    char text[24];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", v.major, v.minor, v.third, v.fourth);
    return text;
}

bool recommendReplacing(const std::optional<FileVersion> &existing, const FileVersion &offered) {
    return !existing || offered > *existing;
}

}  // namespace kvinstall

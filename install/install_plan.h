// The install plan: the eight files of the distribution disk, where each one
// goes, and the versions of the two shared control libraries it carries.
#pragma once

#include <sys/types.h>

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace kvinstall {

// Four unsigned 16-bit parts, most significant first; compared part by part.
struct FileVersion {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t third = 0;
    uint16_t fourth = 0;
    friend auto operator<=>(const FileVersion &, const FileVersion &) = default;
};

// "%d.%d.%d.%d".
std::string formatVersion(const FileVersion &version);

// Replace exactly when the new version is greater; an existing file without
// a readable version is taken as older than any.
bool recommendReplacing(const std::optional<FileVersion> &existing, const FileVersion &offered);

enum class Destination : uint8_t {
    InstallDirectory,
    WindowsDirectory,  // the Windows directory or its system directory, after a version check
};

struct PlanFile {
    const char *source;  // on the disk; names ending in '_' are compressed
    const char *target;  // the installed name
    Destination destination;
    FileVersion version;  // shared libraries only
    uint32_t size;        // shared libraries only: bytes once expanded
    mode_t mode;
};

constexpr std::array<PlanFile, 8> kInstallPlan = {{
    {"CTL3DV2.DL_", "CTL3DV2.DLL", Destination::WindowsDirectory, {2, 2, 0, 0}, 25808, 0644},
    {"BWCC.DLL", "BWCC.DLL", Destination::WindowsDirectory, {2, 3, 5, 1}, 164928, 0644},
    {"WKAVRIN.EX_", "wkavrin", Destination::InstallDirectory, {}, 0, 0755},
    {"WKAVRIN.HL_", "wkavrin.hlp", Destination::InstallDirectory, {}, 0, 0644},
    {"KAVRINW.DL_", "libkavrinw.so.1", Destination::InstallDirectory, {}, 0, 0644},
    {"README.WRI", "README.WRI", Destination::InstallDirectory, {}, 0, 0644},
    {"PARADOX.TX_", "PARADOX.TXT", Destination::InstallDirectory, {}, 0, 0644},
    {"INFOSLCT.TX_", "INFOSLCT.TXT", Destination::InstallDirectory, {}, 0, 0644},
}};

// What step 4 looks for in the install directory, and the read-me.
constexpr const char *kInstalledProgram = "wkavrin";
constexpr const char *kReadMe = "README.WRI";

// The longest install directory the edit takes (PATH_MAX - 1).
constexpr int kMaxDirectoryLength = 4095;

}  // namespace kvinstall

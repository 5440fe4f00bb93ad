// The version block of a shared library: the fixed file information record
// of a Windows version resource, found in the file by its signature.  The
// distribution disk's stand-ins for the two shared control libraries carry
// one, and the installer reads it back from the copies it finds installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "install/install_plan.h"

namespace kvinstall {

// The fixed file information record: thirteen little-endian 32-bit fields.
namespace fixed_info {
constexpr uint32_t kSignature = 0xFEEF04BD;
constexpr uint32_t kStructVersion = 0x00010000;
constexpr size_t kSignatureOffset = 0;
constexpr size_t kStructVersionOffset = 4;
constexpr size_t kFileVersionMsOffset = 8;   // major << 16 | minor
constexpr size_t kFileVersionLsOffset = 12;  // third << 16 | fourth
constexpr size_t kProductVersionMsOffset = 16;
constexpr size_t kProductVersionLsOffset = 20;
constexpr size_t kFileFlagsMaskOffset = 24;
constexpr size_t kFileOsOffset = 32;
constexpr size_t kFileTypeOffset = 36;
constexpr size_t kSize = 52;
constexpr uint32_t kOsWindows16 = 0x00000001;
constexpr uint32_t kTypeDll = 0x00000002;
}  // namespace fixed_info

// The file version of the first fixed file information record in bytes,
// or nothing when there is none whole.
std::optional<FileVersion> findFileVersion(std::string_view bytes);
// The same for a file, read in pieces; nothing when it cannot be read or
// holds no record.
std::optional<FileVersion> readFileVersion(const std::string &path);

// A stand-in library: a line saying what it is, a version resource
// ("VS_VERSION_INFO" with its fixed file information), zeros up to size.
// size must leave room for the first two.
std::string makeStandInLibrary(std::string_view name, const FileVersion &version, size_t size);

}  // namespace kvinstall

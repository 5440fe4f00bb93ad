// The fuzz entry points, shared by the libFuzzer targets and the regression
// test that replays every checked-in crashing input through the same code.
//
// Each entry point writes its input where the library expects a file (in a
// scratch directory of this process), runs the library on it and checks what
// came back: result codes from the documented sets, every pointer inside the
// caller's areas, every string terminated there, every tree link in range.
// A failed check goes to the failure handler (by default: print and abort, so
// libFuzzer keeps the input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "engine.h"
#include "queries.h"
#include "records.h"

namespace kavrin::fuzz {

// Converter input: a 6-byte prefix, then the file.
//   0-1  ConvertFlags, little-endian
//   2    line length - 50 (so 50..305, both clamps reached)
//   3    tab size, signed
//   4    left margin, signed
//   5    run options (the kRun* bits below)
inline constexpr size_t kConvertPrefixSize = 6;
inline constexpr uint8_t kRunFallbackBuffers = 0x01;  // the 57344-byte library
inline constexpr uint8_t kRunUtf8Output = 0x02;       // OutputEncoding::Utf8
inline constexpr uint8_t kRunOutputHoldsData = 0x04;  // the output exists with data before the run
inline constexpr uint8_t kRunTwice = 0x08;            // the file named twice in one run
inline constexpr uint8_t kRunWildcard = 0x10;         // the file reached through "*.*"
inline constexpr int kLineLengthBase = 50;

// Kind probe and every converter (the prefix above, then the file).
void convertOneInput(const uint8_t *data, size_t size);
// The input as CABINET.DAT, the baskets beside it, several buffer sizes.
void folderListOneInput(const uint8_t *data, size_t size);
// The input as one file of a folder beside fixed valid files.
void messageListOneInput(const uint8_t *data, size_t size);
// The input as a .thd file, several node capacities and text-area sizes.
void threadMapOneInput(const uint8_t *data, size_t size);

// A named entry point, for the tools that run all of them.
struct Target {
    const char *name;  // also the directory name under fuzz/regressions/
    void (*run)(const uint8_t *data, size_t size);
};
inline constexpr Target kTargets[] = {
    {"convert", convertOneInput},
    {"folder_list", folderListOneInput},
    {"message_list", messageListOneInput},
    {"thread_map", threadMapOneInput},
};

// Called with a description when a check fails; must not return normally
// (abort, or throw to the caller of the entry point).
using FailureHandler = std::function<void(const std::string &what)>;
void setFailureHandler(FailureHandler handler);
void check(bool ok, std::string_view what);

// This process's scratch directory (created on first use under $TMPDIR, or
// /dev/shm when that is writable, removed at exit).
const std::filesystem::path &scratchDirectory();
// Writes bytes to path, replacing it (the directory must exist).
void writeFile(const std::filesystem::path &path, const void *data, size_t size);
std::string readFile(const std::filesystem::path &path);

// The process's two library instances, initialised on first use: the normal
// one and one that had to fall back to the smaller work buffers.
Engine &library(bool fallbackBuffers);

}  // namespace kavrin::fuzz

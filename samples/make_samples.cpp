// make_samples OUTDIR: writes the demo cabinet below OUTDIR (CABINET/,
// BASKET.IN/, BASKET.OUT/).  OUTDIR must be empty or absent, so that no stale
// file survives a regeneration.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "samples/sample_cabinet.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples OUTDIR\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::error_code ec;
    if (std::filesystem::exists(out, ec) && !std::filesystem::is_empty(out, ec)) {
        std::fprintf(stderr, "make_samples: %s is not empty; remove it first\n", out.c_str());
        return 1;
    }
    try {
        const auto paths = kavrin::samples::writeSampleCabinet(out);
        std::printf("make_samples: wrote %s\n", paths.index.c_str());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_samples: %s\n", e.what());
        return 1;
    }
    return 0;
}

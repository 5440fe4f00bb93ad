// The benchmark corpus: CIM files of every kind with the sizes of a real
// cabinet (300 bytes to 60 KB, most of them a few KB, a few large threads),
// built by the CIM writer from a seed, so the same seed and count always give
// the same files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace kavrin::bench {

struct CorpusStats {
    size_t files = 0;
    uint64_t bytes = 0;
    size_t largeThreads = 0;
};

// Writes count files named <8 hex digits>.<kind extension> into dir (created
// as needed).  File i depends only on seed and i, so a smaller corpus is a
// prefix of a larger one.
CorpusStats writeCorpus(const std::filesystem::path &dir, size_t count, uint64_t seed);

// A text of about size bytes in the CR LF lines of a CIM message.
std::string proseText(size_t size, uint64_t seed);

}  // namespace kavrin::bench

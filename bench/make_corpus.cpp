// make_corpus DIR COUNT [SEED]: writes the benchmark corpus (see corpus.h) and
// prints "<files> <bytes> <large threads>".
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "bench/corpus.h"

int main(int argc, char **argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s DIR COUNT [SEED]\n", argv[0]);
        return 2;
    }
    const size_t count = std::strtoull(argv[2], nullptr, 10);
    const uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 0) : 1995;
    try {
        const kavrin::bench::CorpusStats s = kavrin::bench::writeCorpus(argv[1], count, seed);
        std::printf("%zu %llu %zu\n", s.files, static_cast<unsigned long long>(s.bytes), s.largeThreads);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_corpus: %s\n", e.what());
        return 1;
    }
    return 0;
}

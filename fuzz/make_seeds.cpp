// make_seeds DIR [TARGET...]: writes the seed corpus of each target (all by
// default) into DIR/<target>/, replacing files of the same names.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/seed_corpus.h"

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [TARGET...]\n", argv[0]);
        return 2;
    }
    std::vector<std::string> targets(argv + 2, argv + argc);
    if (targets.empty())
        for (const auto &t : kavrin::fuzz::kTargets) targets.emplace_back(t.name);
    for (const std::string &target : targets) {
        const std::vector<kavrin::fuzz::Seed> seeds = kavrin::fuzz::seedsFor(target);
        if (seeds.empty()) {
            std::fprintf(stderr, "make_seeds: no seeds for target '%s'\n", target.c_str());
            return 1;
        }
        const std::filesystem::path dir = std::filesystem::path(argv[1]) / target;
        std::filesystem::create_directories(dir);
        for (const auto &seed : seeds) kavrin::fuzz::writeFile(dir / seed.name, seed.bytes.data(), seed.bytes.size());
    }
    return 0;
}

// Inputs the fuzzers once crashed on, replayed through the same entry points;
// and the seed corpora, which must pass every check of those entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/seed_corpus.h"

namespace {

namespace fs = std::filesystem;
using kavrin::fuzz::Target;

struct CheckFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class FuzzEntryPoint : public ::testing::TestWithParam<Target> {
protected:
    void SetUp() override {
        kavrin::fuzz::setFailureHandler([](const std::string &what) { throw CheckFailed(what); });
    }
    // Runs one input; a failed check becomes a test failure naming the input.
    static void replay(const std::string &name, const std::string &bytes) {
        SCOPED_TRACE(name);
        try {
            GetParam().run(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        } catch (const CheckFailed &e) {
            ADD_FAILURE() << GetParam().name << " input " << name << ": " << e.what();
        }
    }
};

TEST_P(FuzzEntryPoint, CheckedInCrashInputsNoLongerFail) {
    const fs::path dir = fs::path(KAVRIN_FUZZ_REGRESSIONS) / GetParam().name;
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no crash inputs for " << GetParam().name;
    std::vector<fs::path> inputs;
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path &input : inputs) replay(input.filename().string(), kavrin::fuzz::readFile(input));
}

TEST_P(FuzzEntryPoint, SeedInputsPassEveryCheck) {
    const std::vector<kavrin::fuzz::Seed> seeds = kavrin::fuzz::seedsFor(GetParam().name);
    ASSERT_FALSE(seeds.empty());
    for (const auto &seed : seeds) replay(seed.name, seed.bytes);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzEntryPoint, ::testing::ValuesIn(kavrin::fuzz::kTargets),
                         [](const ::testing::TestParamInfo<Target> &p) { return std::string(p.param.name); });

}  // namespace

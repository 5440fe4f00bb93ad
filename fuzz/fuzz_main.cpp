// One libFuzzer target: KAVRIN_FUZZ_ENTRY names its entry point in harness.h.
#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kavrin::fuzz::KAVRIN_FUZZ_ENTRY(data, size);
    return 0;
}

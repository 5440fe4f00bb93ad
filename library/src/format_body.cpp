// formatBody: checks the buffer, then runs the six passes on the fastest scan
// back end this processor runs (format_body.h).

#include "format_body.h"

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
// Gates the AVX-512 cases as well as the AVX2 ones: both back ends' files compile their code under
// this same condition, so the three tests must change together or the calls below lose their
// definitions.
#define KAVRIN_HAVE_AVX2_BACK_END 1
#else
#define KAVRIN_HAVE_AVX2_BACK_END 0
#endif

#include "text_engine.h"

namespace kavrin {

namespace {

#if KAVRIN_HAVE_AVX2_BACK_END
// LZCNT has no name __builtin_cpu_supports takes in every compiler: the
// extended CPUID leaf tells.
bool haveLzcnt() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid returns 0 when the processor lacks this leaf, so ecx is tested only once it has
    // been filled in.
    return __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) && (ecx & bit_LZCNT);
}

bool haveAvx2() {
    // Worked out once, on the first call. The list has to cover every feature in the KAVRIN_AVX2
    // target string, since the compiler may use any of them anywhere in that back end.
    static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                             __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                             __builtin_cpu_supports("pclmul") && haveLzcnt();
    return have;
}

// The AVX-512 features are reported only where the system also saves the
// 512-bit registers.
bool haveAvx512() {
    // haveAvx2 comes first because the AVX-512 functions are also built with BMI1/2, LZCNT, POPCNT
    // and PCLMUL.
    static const bool have = haveAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2");
    return have;
}
#endif

ScanBackEnd fastestBackEnd() {
#if defined(KAVRIN_PORTABLE_SCAN)
    return ScanBackEnd::Portable;
#else
    // The first match wins, so the order of kScanBackEnds decides: with AVX2 but no VBMI2, Avx512
    // is refused and Avx2 returned.
    for (ScanBackEnd backEnd : kScanBackEnds)
        if (scanBackEndRuns(backEnd)) return backEnd;
    return ScanBackEnd::Portable;
#endif
}

}  // namespace

const char *scanBackEndName(ScanBackEnd backEnd) {
    switch (backEnd) {
        case ScanBackEnd::Avx512:
            return "avx512";
        case ScanBackEnd::Avx2:
            return "avx2";
        case ScanBackEnd::Sse2:
            return "sse2";
        case ScanBackEnd::Portable:
            break;
    }
    return "portable";
}

bool scanBackEndRuns(ScanBackEnd backEnd) {
    switch (backEnd) {
        case ScanBackEnd::Avx512:
#if KAVRIN_HAVE_AVX2_BACK_END
            return haveAvx512();
#else
            return false;
#endif
        case ScanBackEnd::Avx2:
#if KAVRIN_HAVE_AVX2_BACK_END
            return haveAvx2();
#else
            return false;
#endif
        case ScanBackEnd::Sse2:
#if defined(__SSE2__)
            // A build with SSE2 enabled already needs it throughout, so no run-time test is made.
            return true;
#else
            return false;
#endif
        case ScanBackEnd::Portable:
            break;
    }
    return true;
}

ScanBackEnd selectedScanBackEnd() {
    static const ScanBackEnd selected = fastestBackEnd();
    return selected;
}

bool formatBodyOn(ScanBackEnd backEnd, BodyBuffer &body, uint16_t flags, bool reflow, uint16_t lineLength,
                  uint16_t tabSize) {
    // Nothing to format counts as success; this also keeps capacity - 1 below from wrapping at 0.
    if (!body.data || body.capacity == 0) return true;
    // The passes need the length below the capacity: length 300 in a capacity of 256 becomes 255.
    if (body.length >= body.capacity) body.length = body.capacity - 1;
    switch (backEnd) {
#if KAVRIN_HAVE_AVX2_BACK_END
        // Support isn't checked again here; a caller naming a back end itself must ask
        // scanBackEndRuns first.
        case ScanBackEnd::Avx512:
            return body::formatBodyAvx512(body, flags, reflow, lineLength, tabSize);
        case ScanBackEnd::Avx2:
            return body::formatBodyAvx2(body, flags, reflow, lineLength, tabSize);
#endif
#if defined(__SSE2__)
        case ScanBackEnd::Sse2:
            return body::formatBodySse2(body, flags, reflow, lineLength, tabSize);
#endif
        // Takes Portable and also any back end whose case is compiled out.
        default:
            return body::formatBodyPortable(body, flags, reflow, lineLength, tabSize);
    }
}

bool formatBody(BodyBuffer &body, uint16_t flags, bool reflow, uint16_t lineLength, uint16_t tabSize) {
    return formatBodyOn(selectedScanBackEnd(), body, flags, reflow, lineLength, tabSize);
}

}  // namespace kavrin

// libFuzzer target of the settings reader: the input is a wkavrin.ini.
//
// Checks, besides the sanitizers: a file counts as accepted exactly when
// every field was read; and an accepted file, written out and read back,
// is accepted again with the same values (the first 100 source entries),
// unless writing made one of its lines longer than the reader takes, or
// ended one with a CR (a text field that held one before a comma: the
// reader strips the CRs at the end of a line).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/core/settings_codec.h"
#include "platform/text_file.h"

namespace {

using namespace wkavrin;

void fail(const char *what) {
    std::fprintf(stderr, "fuzz_settings: %s\n", what);
    std::abort();
}

// A file of this process in the temporary directory.
std::string scratchPath(const char *suffix) {
    return (std::filesystem::temp_directory_path() / ("fuzz-settings-" + std::to_string(::getpid()) + suffix)).string();
}

SettingsReadResult readFile(const std::string &path) {
    const auto lines = kavrin::platform::readTextFile(path);
    if (!lines) fail("the scratch file cannot be read");
    return readSettings(lines->lines, lines->lastLineComplete);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string input = scratchPath("-in.ini");
    static const std::string output = scratchPath("-out.ini");
    {
        std::FILE *file = std::fopen(input.c_str(), "wb");
        if (!file) fail("the scratch file cannot be created");
        if (size > 0 && std::fwrite(data, 1, size, file) != size) fail("the scratch file cannot be written");
        std::fclose(file);
    }
    const SettingsReadResult first = readFile(input);
    if (first.fieldsRead > kSettingsFieldCount) fail("more fields read than there are");
    if (first.accepted != (first.fieldsRead == kSettingsFieldCount)) fail("accepted does not match the fields read");
    if (!first.accepted) return 0;

    const std::string written = writeSettings(first.values);
    size_t lineStart = 0;
    for (size_t lf = written.find('\n'); lf != std::string::npos; lf = written.find('\n', lineStart)) {
        if (lf - lineStart > kMaxSettingsLineLength) return 0;
        if (lf > lineStart && written[lf - 1] == '\r') return 0;
        lineStart = lf + 1;
    }
    if (kavrin::platform::replaceTextFile(output, written) != 0) fail("the settings cannot be written");
    const SettingsReadResult second = readFile(output);
    if (!second.accepted) fail("a written file is rejected");
    SettingsValues expected = first.values;
    if (expected.sourceEntries.size() > kMaxSourceEntriesWritten) expected.sourceEntries.resize(kMaxSourceEntriesWritten);
    if (!(second.values == expected)) fail("a written file reads back different values");
    return 0;
}

// Running one conversion end to end through a library instance and reading what
// it wrote, for the converter tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine.h"
#include "testing/cim_writer.h"

namespace kavrin::test {

// A directory of its own below the temporary directory, removed with the
// object.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::filesystem::path &path() const { return path_; }
    std::string file(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// One per-file report of a run.
struct Reported {
    uint16_t code = 0;
    std::string name12;
    std::string path;
};

// What a run did: its return code, its reports and the bytes of the output
// file (empty and outputExists false when the run left none).
struct Conversion {
    uint16_t runCode = 0;
    std::vector<Reported> reports;
    bool outputExists = false;
    std::string output;
    // The code of the only file of the run; -1 unless exactly one report.
    int result() const { return reports.size() == 1 ? reports.front().code : -1; }
};

// The numbers of a run besides its flags.
struct RunSettings {
    int16_t leftMargin = 0;
    int16_t lineLength = 80;
    int16_t tabSize = 8;
};

// An initialised library and a scratch directory for inputs and outputs.
class Converter {
public:
    explicit Converter(LibraryOptions options = {});
    Engine &library() { return library_; }
    const ScratchDir &dir() const { return dir_; }
    // init() of the library; 0 when it worked.
    uint16_t initCode() const { return initCode_; }

    // Writes bytes or a file of the CIM writer into the scratch directory and
    // returns its path.
    std::string putBytes(std::string_view name, std::string_view bytes);
    template <typename File>
    std::string put(std::string_view name, const File &file) {
        const writer::Bytes bytes = writer::encode(file);
        return putBytes(name, bytes);
    }

    // Converts the given files into a fresh output file "out.txt".
    Conversion convert(const std::vector<std::string> &inputs, uint16_t flags, RunSettings settings = {});
    Conversion convert(const std::string &input, uint16_t flags, RunSettings settings = {}) {
        return convert(std::vector<std::string>{input}, flags, settings);
    }
    // A run as given (its outputPath defaults to "out.txt" in the directory).
    Conversion run(ConvertRequest request);

private:
    ScratchDir dir_;
    Engine library_;
    uint16_t initCode_ = 0;
};

using kavrin::writer::readBytes;

// Output framing of the line format with L = 80 and ANSI rule characters.
std::string repeat(char c, size_t count);
inline std::string separatorLine() { return repeat('=', 79) + "\r\n"; }
inline std::string ruleLine() { return repeat('-', 79) + "\r\n"; }
// The text block: empty line, rule line, empty line, the text, a line end.
inline std::string bodyBlock(std::string_view text) {
    return "\r\n" + ruleLine() + "\r\n" + std::string(text) + "\r\n";
}

extern const char kDatabaseHeader[];  // the header line of a database export, with CR LF

// The output formats and header levels every converter offers, for tables
// over all their combinations.
enum class Format { Line, Formfeed, Database, Tapcis };
enum class Level { None, Minimum, Standard, Maximum };
inline constexpr Format kAllFormats[] = {Format::Line, Format::Formfeed, Format::Database, Format::Tapcis};
inline constexpr Level kAllLevels[] = {Level::None, Level::Minimum, Level::Standard, Level::Maximum};
uint16_t formatFlags(Format format);
uint16_t levelFlags(Level level);  // Header, MinimumHeader, MaximumHeader bits
std::string caseName(Format format, Level level);

// What one file converts to, in pieces of literal bytes: the File and Type
// lines, the standard, minimum and maximum headers, the text block, the
// database rows (without the header line) and the TapCIS record.
struct ExpectedParts {
    std::string fileLines;
    std::string minimumHeader, standardHeader, maximumHeader;
    std::string body;
    std::string databaseRows;
    std::string tapcis;
};

// The whole output of a run in the given format and level: one conversion of
// the file, or two of the same file for the formfeed format (so that the
// formfeed between them shows).
std::string expectedOutput(const ExpectedParts &parts, Format format, Level level);
// Puts margin before every line that is not empty (CR LF lines), as the line
// formats do with LineWrap and a left margin.
std::string withMargin(std::string_view text, std::string_view margin);

// The inputs of such a run: the file once, or twice for the formfeed format.
std::vector<std::string> runInputs(const std::string &path, Format format);

// Runs the file in the format and level (with extraFlags besides) and checks
// that every file converts and the output is expectedOutput(parts, ...).
void expectWholeOutput(Converter &c, const std::string &path, Format format, Level level, uint16_t extraFlags,
                       const ExpectedParts &parts);

// Test names for tables over kAllFormats x kAllLevels.
std::string formatLevelName(const ::testing::TestParamInfo<std::tuple<Format, Level>> &info);

}  // namespace kavrin::test

/*
 * Runs conversions in a scratch directory and compares the bytes they write with a text put
 * together from literal pieces. A Converter initialises its library on construction, putBytes()
 * places inputs beside the output, and run() clears an old output, converts, collects the reports
 * and reads the result back. expectWholeOutput() joins both halves, so runInputs() and
 * expectedOutput() must agree that the formfeed format takes the same file twice.
 */
#include "convert_test_support.h"

#include <unistd.h>

#include <atomic>
#include <system_error>

namespace kavrin::test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    static std::atomic<unsigned> counter{0};
    // The process id separates test processes running side by side, the counter separates objects
    // within one process.
    path_ = fs::temp_directory_path() /
            ("kavrin_convert_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::error_code ec;
    // Leftovers under a reused process id go first. A failure here is ignored, while
    // create_directories() throws if the path cannot be made.
    fs::remove_all(path_, ec);
    fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}


std::string repeat(char c, size_t count) { return std::string(count, c); }

const char kDatabaseHeader[] =
    "\"File\",\"Type\",\"Forum\",\"Section\",\"Message ID\",\"Parent ID\",\"Subject\",\"To\",\"To ID\","
    "\"From\",\"From ID\",\"Creation Date\",\"Creation Time\",\"Message Body\"\r\n";

uint16_t formatFlags(Format format) {
    switch (format) {
    case Format::Line: return 0;
    case Format::Formfeed: return FormfeedSeparated;
    case Format::Database: return DatabaseExport;
    case Format::Tapcis: return TapcisFormat;
    }
    return 0;
}

uint16_t levelFlags(Level level) {
    switch (level) {
    case Level::None: return 0;
    case Level::Minimum: return Header | MinimumHeader;
    case Level::Standard: return Header;
    case Level::Maximum: return Header | MaximumHeader;
    }
    return 0;
}

std::string caseName(Format format, Level level) {
    static const char *const formats[] = {"Line", "Formfeed", "Database", "Tapcis"};
    static const char *const levels[] = {"NoHeader", "MinimumHeader", "StandardHeader", "MaximumHeader"};
    // The enum values index both tables, so the names must stay in enumerator order.
    return std::string(formats[static_cast<int>(format)]) + "_" + levels[static_cast<int>(level)];
}

std::string expectedOutput(const ExpectedParts &parts, Format format, Level level) {
    // These two formats have one expected text for every level; the level matters only below.
    if (format == Format::Database) return kDatabaseHeader + parts.databaseRows;
    if (format == Format::Tapcis) return parts.tapcis;
    std::string file;
    switch (level) {
    case Level::None: file = parts.fileLines; break;
    case Level::Minimum: file = parts.minimumHeader; break;
    case Level::Standard: file = parts.fileLines + "\r\n" + parts.standardHeader; break;
    case Level::Maximum: file = parts.fileLines + "\r\n" + parts.maximumHeader; break;
    }
    file += parts.body;
    // Matches the two inputs of runInputs(), with the formfeed between them and none after the
    // last.
    if (format == Format::Formfeed) return file + "\f" + file;
    return separatorLine() + "\r\n" + file + "\r\n" + separatorLine();
}

std::string withMargin(std::string_view text, std::string_view margin) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        end = end == std::string_view::npos ? text.size() : end + 2;
        std::string_view line = text.substr(start, end - start);
        // With margin ">" the text "a\r\n\r\nb" becomes ">a\r\n\r\n>b": the empty line stays bare,
        // and a last line without CR LF still gets its margin.
        if (line != "\r\n") out += margin;
        out += line;
        start = end;
    }
    return out;
}

std::vector<std::string> runInputs(const std::string &path, Format format) {
    if (format == Format::Formfeed) return {path, path};
    return {path};
}

// dir_ is declared before library_, so the directory outlives the library.
Converter::Converter(LibraryOptions options) : library_(options) { initCode_ = library_.init(); }

std::string Converter::putBytes(std::string_view name, std::string_view bytes) {
    const std::string path = dir_.file(name);
    writer::writeBytes(path, bytes);
    return path;
}

Conversion Converter::convert(const std::vector<std::string> &inputs, uint16_t flags, RunSettings settings) {
    ConvertRequest request;
    request.flags = flags;
    request.leftMargin = settings.leftMargin;
    request.lineLength = settings.lineLength;
    request.tabSize = settings.tabSize;
    request.fileSpecs = inputs;
    return run(std::move(request));
}

Conversion Converter::run(ConvertRequest request) {
    if (request.outputPath.empty()) request.outputPath = dir_.file("out.txt");
    std::error_code ec;
    // Without this an output of an earlier run could be read back as the result of this one; an
    // appending run needs the old bytes kept.
    if (!(request.flags & AppendOutput)) fs::remove(request.outputPath, ec);
    Conversion result;
    result.runCode = library_.convert(request, [&result](const FileReport &report) {
        // The texts are copied into strings, so the result does not depend on the report once the
        // callback has returned.
        result.reports.push_back({report.resultCode, std::string(report.name12), std::string(report.path)});
        return true;
    });
    result.outputExists = fs::exists(request.outputPath);
    if (result.outputExists) result.output = readBytes(request.outputPath);
    return result;
}

void expectWholeOutput(Converter &c, const std::string &path, Format format, Level level, uint16_t extraFlags,
                       const ExpectedParts &parts) {
    const Conversion run = c.convert(runInputs(path, format), formatFlags(format) | levelFlags(level) | extraFlags);
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(run.runCode, 0);
    for (const Reported &r : run.reports) EXPECT_EQ(r.code, 0) << r.path;
    EXPECT_EQ(run.output, expectedOutput(parts, format, level));
}

std::string formatLevelName(const ::testing::TestParamInfo<std::tuple<Format, Level>> &info) {
    return caseName(std::get<0>(info.param), std::get<1>(info.param));
}

}  // namespace kavrin::test

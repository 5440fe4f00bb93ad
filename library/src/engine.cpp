#include "engine.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "converters.h"
#include "database_export.h"
#include "platform/dir_search.h"
#include "platform/path.h"

namespace kavrin {

namespace {

constexpr size_t kReportNameWidth = 12;

// The name part of a path, left-justified and padded (or cut) to 12.
std::string reportName(std::string_view path) {
    std::string name(platform::namePart(path).substr(0, kReportNameWidth));
    name.resize(kReportNameWidth, ' ');
    return name;
}

int clampTo(int value, int low, int high) {
    return value < low ? low : (value > high ? high : value);
}

}  // namespace

uint16_t Engine::init() {
    if (initialised()) return KAVRIN_ALREADY_INIT;
    const bool larger = options_.bufferBytes > KAVRINW_BUFFER_SIZE;
    const std::vector<uint32_t> sizes = larger ? std::vector<uint32_t>{options_.bufferBytes}
                                               : std::vector<uint32_t>{KAVRINW_BUFFER_SIZE, KAVRINW_BUFFER_SIZE_FALLBACK};
    for (uint32_t size : sizes) {
        if (!larger && size > options_.maxBufferBytes) continue;
        std::unique_ptr<char[]> body(new (std::nothrow) char[size]);
        std::unique_ptr<char[]> scratch(new (std::nothrow) char[size]);
        if (!body || !scratch) continue;
        try {
            work_.duplicates.clear();
            work_.map.clear();
            work_.duplicates.reserve(size / kDuplicateEntrySize);
            work_.map.reserve(size / kMapEntrySize);
            records_.primaryLists.configure(size);
            records_.emailLists.configure(size);
        } catch (const std::bad_alloc &) {
            continue;
        }
        work_.duplicateCapacity = size / kDuplicateEntrySize;
        work_.mapCapacity = size / kMapEntrySize;
        work_.body = std::move(body);
        work_.scratch = std::move(scratch);
        bufferSize_ = size;
        run_.bufferSize = size;
        return KAVRIN_OK;
    }
    return KAVRIN_NO_MEMORY;
}

uint16_t Engine::exit() {
    if (!initialised()) return KAVRIN_NOT_INITIALISED;
    work_.body.reset();
    work_.scratch.reset();
    work_.duplicates = {};
    work_.map = {};
    records_.primaryLists.configure(0);
    records_.emailLists.configure(0);
    return KAVRIN_OK;
}

BodyBuffer Engine::body() {
    BodyBuffer b;
    b.data = work_.body.get();
    b.scratch = work_.scratch.get();
    b.capacity = bufferSize_;
    b.length = 0;
    b.data[0] = '\0';
    return b;
}

uint16_t Engine::convert(const ConvertRequest &request, const StatusSink &sink) {
    if (!initialised()) return KAVRIN_NOT_INITIALISED;

    uint16_t flags = request.flags;
    int margin = request.leftMargin;
    int lineLength = request.lineLength;
    if (flags & (DatabaseExport | TapcisFormat)) margin = 0;
    if (flags & DatabaseExport) flags &= static_cast<uint16_t>(~LineWrap);
    if (!(flags & LineWrap)) {
        margin = 0;
        lineLength = kDefaultLineLength;
    }
    margin = clampTo(margin, 0, kMaxMargin);
    run_.margin.assign(static_cast<size_t>(margin), ' ');
    run_.lineLength = static_cast<uint16_t>(clampTo(lineLength, kMinLineLength, kMaxLineLength));
    run_.tabSize = (flags & ExpandTabs)
                       ? static_cast<uint16_t>(clampTo(request.tabSize, kMinTabSize, kMaxTabSize))
                       : kDefaultTabSize;
    run_.firstFile = true;
    run_.bufferSize = bufferSize_;

    outputError_ = 0;
    if (request.fileSpecs.empty()) return KAVRIN_NO_SPECS;

    // Before the output is touched: a run must never truncate or append to
    // one of its own sources.  The files are walked, not listed, so a run
    // over a folder of any size needs the same memory.
    const std::optional<platform::FileId> outputId = platform::fileId(request.outputPath);
    if (outputId)
        for (const std::string &spec : request.fileSpecs)
            if (platform::findFileById(spec, *outputId)) return KAVRIN_OUTPUT_FAILED;
    // Nor may it replace or append to a CIM message (through a link as well).
    if (outputId && hasCimMark(request.outputPath)) return KAVRIN_OUTPUT_FAILED;

    platform::TextFileWriter out;
    bool append = (flags & AppendOutput) != 0;
    if (!out.open(request.outputPath, append ? platform::TextFileWriter::Mode::Append
                                             : platform::TextFileWriter::Mode::Truncate)) {
        outputError_ = out.error();
        return KAVRIN_OUTPUT_FAILED;
    }
    out.setUtf8FromCp1252(request.encoding == OutputEncoding::Utf8);
    // An output this run has just made may be met by the walk of its own
    // directory; it is no source, as it was not there when the run began.
    std::optional<platform::FileId> newOutput, newOutputDirectory;
    if (!outputId) {
        // The output and its own directory, found without resolving the
        // whole path (which costs a look-up of every component, for every
        // file of an --each run); only a symbolic link may lead elsewhere.
        struct stat link {};
        if (::lstat(request.outputPath.c_str(), &link) == 0 && !S_ISLNK(link.st_mode)) {
            newOutput = platform::FileId{static_cast<uint64_t>(link.st_dev), static_cast<uint64_t>(link.st_ino)};
            const std::string_view directory = platform::directoryPart(request.outputPath);
            newOutputDirectory = platform::fileId(directory.empty() ? std::string(".") : std::string(directory));
        } else {
            newOutput = platform::fileId(request.outputPath);
            std::error_code ec;
            const std::filesystem::path real = std::filesystem::canonical(request.outputPath, ec);
            if (!ec) newOutputDirectory = platform::fileId(real.parent_path().string());
        }
    }
    run_.out = &out;
    bool holdsData = append && out.initialSize() > 0;

    if (flags & MinimumHeader) flags |= Header;
    if (flags & MaximumHeader) {
        flags |= Header;
        flags &= static_cast<uint16_t>(~MinimumHeader);
    }
    if ((flags & DatabaseExport) && !holdsData) out.write(kDatabaseHeaderLine);
    if ((flags & FormfeedSeparated) && holdsData) out.put('\f');

    BodyBuffer bodyBuffer = body();
    ConvertContext cx{run_, records_, bodyBuffer, work_};
    auto report = [&](uint16_t code, std::string_view path) {
        if (!sink) return true;
        std::string name = reportName(path);
        return sink(FileReport{code, name, path});
    };

    bool stopped = false;
    for (const std::string &spec : request.fileSpecs) {
        if (stopped) break;
        const std::string directory(platform::directoryPart(spec));
        // Only a walk of the output's directory needs to compare each file
        // with it (every file, when that directory is unknown).
        const bool mayMeetOutput =
            newOutput && (!newOutputDirectory ||
                          platform::fileId(directory.empty() ? std::string(".") : directory) == newOutputDirectory);
        platform::FileWalk walk(spec);
        bool matched = false;
        while (const std::string *name = walk.next()) {
            std::string path = directory + *name;
            if (mayMeetOutput && platform::fileId(path) == newOutput) continue;
            matched = true;
            uint8_t kind = probeKind(path);
            uint16_t result;
            bodyBuffer = body();
            switch (kind) {
            case KindEMail: result = convertEmail(cx, path, flags); break;
            case KindForumMessage: result = convertForumMessage(cx, path, flags); break;
            case KindForumThread: result = convertForumThread(cx, path, flags); break;
            case KindDisplayArticle: result = convertDisplayArticle(cx, path, flags); break;
            case KindNewsStory: result = convertNewsStory(cx, path, flags); break;
            case KindCannotOpen: result = ResultFileNotFound; break;
            default: result = ResultInvalidFormat; break;
            }
            if (!report(result, path)) {
                stopped = true;
                break;
            }
        }
        if (!matched) stopped = !report(ResultFileNotFound, spec);
    }

    uint64_t size = out.flushAndSize();
    bool written = out.close();
    outputError_ = out.error();
    run_.out = nullptr;
    // Only a regular file is removed: an output such as /dev/null stays.
    std::error_code ec;
    if (size == 0 && std::filesystem::is_regular_file(request.outputPath, ec)) std::remove(request.outputPath.c_str());
    // A write that failed (a full disk) must not look like a finished run.
    return written ? KAVRIN_OK : KAVRIN_OUTPUT_FAILED;
}

}  // namespace kavrin

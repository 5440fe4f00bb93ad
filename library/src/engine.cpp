#include "engine.h"

#include <sys/stat.h>

#include <algorithm>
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

// Which converter reads which kind of file.
struct KindConverter {
    uint8_t kind;
    uint16_t (*convert)(ConvertContext &cx, const std::string &path, uint16_t flags);
};
constexpr KindConverter kConverters[] = {
    {KindEMail, convertEmail},
    {KindForumMessage, convertForumMessage},
    {KindForumThread, convertForumThread},
    {KindDisplayArticle, convertDisplayArticle},
    {KindNewsStory, convertNewsStory},
};

// The output of a run, opened only once it is known not to be one of the
// run's sources.  An output the run has just made may be met by the walk of
// its own directory; it is no source, as it was not there when the run began.
class RunOutput {
public:
    explicit RunOutput(platform::TextFileWriter &out) : out_(out) {}
    ~RunOutput() { out_.close(); }
    RunOutput(const RunOutput &) = delete;
    RunOutput &operator=(const RunOutput &) = delete;

    // false when the output is a source or cannot be opened.
    bool open(const ConvertRequest &request, uint16_t flags) {
        // The files are walked, not listed, so a run over a folder of any
        // size needs the same memory.
        struct stat st {};
        std::optional<platform::FileId> existing;
        if (::stat(request.outputPath.c_str(), &st) == 0)
            existing = platform::FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
        if (existing)
            for (const std::string &spec : request.fileSpecs)
                if (platform::findFileById(spec, *existing)) return false;
        // Nor may it replace or append to a CIM message (through a link as
        // well); an empty file holds no mark.
        if (existing && !(S_ISREG(st.st_mode) && st.st_size == 0) && hasCimMark(request.outputPath)) return false;
        const bool append = (flags & AppendOutput) != 0;
        if (!out_.open(request.outputPath, append ? platform::TextFileWriter::Mode::Append
                                                  : platform::TextFileWriter::Mode::Truncate))
            return false;
        out_.setUtf8FromCp1252(request.encoding == OutputEncoding::Utf8);
        if (!existing) {
            // The output and its own directory, found without resolving the
            // whole path (which costs a look-up of every component, for every
            // file of an --each run); only a symbolic link may lead elsewhere.
            struct stat link {};
            if (::lstat(request.outputPath.c_str(), &link) == 0 && !S_ISLNK(link.st_mode)) {
                made_ = platform::FileId{static_cast<uint64_t>(link.st_dev), static_cast<uint64_t>(link.st_ino)};
                hasMade_ = true;
                const std::string_view directory = platform::directoryPart(request.outputPath);
                madeDirectory_ = platform::fileId(directory.empty() ? std::string(".") : std::string(directory));
            } else {
                const std::optional<platform::FileId> id = platform::fileId(request.outputPath);
                hasMade_ = id.has_value();
                if (id) made_ = *id;
                std::error_code ec;
                const std::filesystem::path real = std::filesystem::canonical(request.outputPath, ec);
                if (!ec) madeDirectory_ = platform::fileId(real.parent_path().string());
            }
        }
        holdsData_ = append && out_.initialSize() > 0;
        return true;
    }

    platform::TextFileWriter &writer() { return out_; }
    // The system's error number of the output's first failure; 0 for none,
    // and for an output refused as a source.
    int error() const { return out_.error(); }
    // Appending to a file that already held data.
    bool holdsData() const { return holdsData_; }

    // Only a walk of the output's directory needs to compare each file with
    // it (every file, when that directory is unknown).
    bool mayMeet(const std::string &directory) const {
        return hasMade_ && (!madeDirectory_ ||
                         platform::fileId(directory.empty() ? std::string(".") : directory) == madeDirectory_);
    }
    bool isOutput(const std::string &path) const {
        if (!hasMade_) return false;
        const std::optional<platform::FileId> id = platform::fileId(path);
        return id && *id == made_;
    }

    // Closes the output and removes it when it stayed empty and is a regular
    // file (an output such as /dev/null stays).  false when a write failed.
    bool close(const std::string &path) {
        const uint64_t size = out_.flushAndSize();
        const bool written = out_.close();
        std::error_code ec;
        if (size == 0 && std::filesystem::is_regular_file(path, ec)) std::remove(path.c_str());
        return written;
    }

private:
    platform::TextFileWriter &out_;
    // The output this run made (not there before), and its directory.
    platform::FileId made_;
    bool hasMade_ = false;
    std::optional<platform::FileId> madeDirectory_;
    bool holdsData_ = false;
};

}  // namespace

RunSettings normaliseRun(uint16_t flags, int leftMargin, int lineLength, int tabSize) {
    int margin = leftMargin;
    if (flags & (DatabaseExport | TapcisFormat)) margin = 0;
    if (flags & DatabaseExport) flags &= static_cast<uint16_t>(~LineWrap);
    if (!(flags & LineWrap)) {
        margin = 0;
        lineLength = kDefaultLineLength;
    }
    if (flags & MinimumHeader) flags |= Header;
    if (flags & MaximumHeader) {
        flags |= Header;
        flags &= static_cast<uint16_t>(~MinimumHeader);
    }
    RunSettings run;
    run.flags = flags;
    run.margin = std::clamp(margin, 0, kMaxMargin);
    run.lineLength = static_cast<uint16_t>(std::clamp<int>(lineLength, kMinLineLength, kMaxLineLength));
    run.tabSize = (flags & ExpandTabs) ? static_cast<uint16_t>(std::clamp<int>(tabSize, kMinTabSize, kMaxTabSize))
                                       : kDefaultTabSize;
    return run;
}

ReadExtent finishReading(InputFile &file) {
    file.noteEnd(file.position());
    ReadExtent extent;
    extent.complete = file.complete();
    extent.missingBytes = file.missingBytes();
    extent.endsInsideRecord = file.endsInsideRecord();
    extent.textCut = file.textCut();
    return extent;
}

uint16_t convertFile(ConvertContext &cx, const std::string &path, uint16_t flags) {
    const uint8_t kind = probeKind(path);
    if (kind == KindCannotOpen) return ResultFileNotFound;
    for (const KindConverter &k : kConverters)
        if (k.kind == kind) return k.convert(cx, path, flags);
    return ResultInvalidFormat;
}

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

    const RunSettings settings = normaliseRun(request.flags, request.leftMargin, request.lineLength, request.tabSize);
    const uint16_t flags = settings.flags;
    run_.margin.assign(static_cast<size_t>(settings.margin), ' ');
    run_.lineLength = settings.lineLength;
    run_.tabSize = settings.tabSize;
    run_.firstFile = true;
    run_.bufferSize = bufferSize_;

    outputError_ = 0;
    if (request.fileSpecs.empty()) return KAVRIN_NO_SPECS;

    // Before the output is touched: a run must never truncate or append to
    // one of its own sources, or to a CIM file.
    RunOutput output(out_);
    if (!output.open(request, flags)) {
        outputError_ = output.error();
        return KAVRIN_OUTPUT_FAILED;
    }
    platform::TextFileWriter &out = output.writer();
    run_.out = &out;
    if ((flags & DatabaseExport) && !output.holdsData()) out.write(kDatabaseHeaderLine);
    if ((flags & FormfeedSeparated) && output.holdsData()) out.put('\f');

    BodyBuffer bodyBuffer = body();
    ConvertContext cx{run_, records_, bodyBuffer, work_, input_};
    auto report = [&](uint16_t code, std::string_view path, const ReadExtent &extent) {
        if (!sink) return true;
        const std::string name = reportName(path);
        FileReport r;
        static_cast<ReadExtent &>(r) = extent;
        r.resultCode = code;
        r.name12 = name;
        r.path = path;
        return sink(r);
    };

    bool stopped = false;
    for (const std::string &spec : request.fileSpecs) {
        if (stopped) break;
        const std::string directory(platform::directoryPart(spec));
        const bool mayMeetOutput = output.mayMeet(directory);
        platform::FileWalk walk(spec);
        bool matched = false;
        while (const std::string *name = walk.next()) {
            std::string path = directory + *name;
            if (mayMeetOutput && output.isOutput(path)) continue;
            matched = true;
            bodyBuffer = body();
            const uint16_t code = convertFile(cx, path, flags);
            // A file the converter could not open was not read at all.
            const ReadExtent extent = input_.isOpen() ? finishReading(input_) : ReadExtent{};
            input_.close();
            if (!report(code, path, extent)) {
                stopped = true;
                break;
            }
        }
        if (!matched) stopped = !report(ResultFileNotFound, spec, ReadExtent{});
    }

    const bool written = output.close(request.outputPath);
    outputError_ = output.error();
    run_.out = nullptr;
    // A write that failed (a full disk) must not look like a finished run.
    return written ? KAVRIN_OK : KAVRIN_OUTPUT_FAILED;
}

}  // namespace kavrin

// A library instance: work buffers, run context and record set in one object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "file_reader.h"
#include "kavrin/library.h"
#include "records.h"
#include "run_context.h"
#include "thread_scratch.h"

namespace kavrin {

// A KAVRINMAIN call: the flags word, the three numbers as given, the output
// and the specifications.  The C exports and the face both make one.
enum class OutputEncoding {
    Native,  // exactly the bytes of the format (ANSI or code page 437)
    Utf8     // Windows-1252 output turned into UTF-8 (with AnsiCharset)
};
struct ConvertRequest {
    uint16_t flags = 0;
    int16_t leftMargin = 0;
    int16_t lineLength = kDefaultLineLength;
    int16_t tabSize = kDefaultTabSize;
    std::string outputPath;
    std::vector<std::string> fileSpecs;
    OutputEncoding encoding = OutputEncoding::Native;
};

// The DLL_GETMESSAGELIST progress call: false stops the listing.
using ProgressSink = std::function<bool(uint16_t count, uint32_t stringsUsed)>;

// The tables of a forum thread kept in work buffer 2 (duplicate table and
// message map table) and the body buffers.  Capacities follow the buffer size:
// buffer size / 8 duplicate entries, buffer size / 43 map entries.
struct DuplicateEntry {
    uint32_t messageId = 0;  // 0: a record without an ID, never a copy of another
    uint32_t parentId = 0;
    bool skipped = false;    // a copy that is not converted
};
struct MapEntry {
    char text[27] = {};  // first 26 characters of the author name
    uint32_t messageId = 0, parentId = 0, nextSibling = 0, firstChild = 0;
};
inline constexpr uint32_t kDuplicateEntrySize = 8;
inline constexpr uint32_t kMapEntrySize = 43;

struct WorkBuffers {
    std::unique_ptr<char[]> body;      // work buffer 1
    std::unique_ptr<char[]> scratch;   // second half of the body's normalisation
    std::vector<DuplicateEntry> duplicates;  // work buffer 2, reserved once
    std::vector<MapEntry> map;               // work buffer 2, reserved once
    uint32_t duplicateCapacity = 0;
    uint32_t mapCapacity = 0;
    ThreadScratch thread;  // the thread converter's analysis arrays
};

// The flags and numbers a run works with, from those it was given: the
// database and TapCIS formats have no margin and the database export no
// wrap; without wrap the line length is 80 and there is no margin, without
// tab expansion the tab size is 8; the numbers are clamped to their ranges;
// a minimum or maximum header sets Header, and maximum wins over minimum.
struct RunSettings {
    uint16_t flags = 0;
    int margin = 0;
    uint16_t lineLength = kDefaultLineLength;
    uint16_t tabSize = kDefaultTabSize;
    friend bool operator==(const RunSettings &, const RunSettings &) = default;
};
RunSettings normaliseRun(uint16_t flags, int leftMargin, int lineLength, int tabSize);

// What the reading of a file found of the bytes it declares, once it is done
// and while the file is still open: a seek past the end that no read
// followed leaves bytes missing too.
ReadExtent finishReading(InputFile &file);

struct ConvertContext;
// Probes the file's kind and hands it to that kind's converter: the file's
// ResultCode (101 when the probe cannot open it, 102 for a kind no
// converter reads).
uint16_t convertFile(ConvertContext &cx, const std::string &path, uint16_t flags);

class Engine {
public:
    explicit Engine(LibraryOptions options = {}) : options_(options) {}

    uint16_t init();
    uint16_t exit();
    bool initialised() const { return static_cast<bool>(work_.body); }
    uint32_t bufferSize() const { return bufferSize_; }

    uint16_t convert(const ConvertRequest &request, const StatusSink &sink = {});
    int outputError() const { return outputError_; }

    // For the converters and queries.
    RunContext &run() { return run_; }
    RecordSet &records() { return records_; }
    WorkBuffers &work() { return work_; }
    BodyBuffer body();
    // The file a conversion, read() or a thread map reads, one at a time;
    // its buffer serves every file.
    InputFile &input() { return input_; }

private:
    LibraryOptions options_;
    uint32_t bufferSize_ = KAVRINW_BUFFER_SIZE;
    int outputError_ = 0;
    // The output stream of every run, kept between runs so that its buffer
    // is made once (a run a file, in --each, made and cleared it each time).
    platform::TextFileWriter out_;
    WorkBuffers work_;
    RunContext run_;
    RecordSet records_;
    InputFile input_;
};

}  // namespace kavrin

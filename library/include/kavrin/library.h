// The C++ face of the conversion library.  A Library owns its run context, its
// three work buffers and its record set; independent instances may run on
// different threads.  The C exports of <kavrinw.h> drive one process-wide
// instance of this class.
#pragma once

#include <kavrinw.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin {

class Engine;  // internal state

// What one per-file report carries.  name12 is the 12-character name of the C
// interface; path is the full path of the file (or the specification itself
// when it matched nothing).
struct FileReport {
    uint16_t resultCode;
    std::string_view name12;
    std::string_view path;
};

// Returns false to stop the run after this file.
using StatusSink = std::function<bool(const FileReport &)>;

// Returns false to stop the listing after this file (see KAVRIN_PROGRESSPROC).
using ProgressSink = std::function<bool(uint16_t count, uint32_t stringsUsed)>;

// How the bytes the library writes reach the output file.
enum class OutputEncoding {
    Native,  // exactly the bytes of the format (ANSI or code page 437)
    Utf8     // Windows-1252 output turned into UTF-8 (use with AnsiCharset)
};

struct LibraryOptions {
    // The most memory one work buffer may take.  Below the normal buffer size
    // the fallback size is used; below that, init() fails with 3.  Lets tests
    // see the fallback limits.
    uint32_t maxBufferBytes = KAVRINW_BUFFER_SIZE;
    // Work buffers larger than the normal size, for texts that do not fit it
    // (a message text must stay below the buffer size): init() then takes
    // exactly this size, or fails with 3.  0 or a size not above the normal
    // one: the normal sizes.  Files that fit the normal buffers convert to the
    // same bytes with any size.
    uint32_t bufferBytes = 0;
};

struct ConvertRequest {
    uint16_t flags = 0;
    int16_t leftMargin = 0;
    int16_t lineLength = 80;
    int16_t tabSize = 8;
    std::string outputPath;
    std::vector<std::string> fileSpecs;
    OutputEncoding encoding = OutputEncoding::Native;
};

class KAVRINW_API Library {
public:
    explicit Library(LibraryOptions options = {});
    ~Library();
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    uint16_t init();                 // KAVRININIT
    uint16_t exit();                 // KAVRINEXIT
    bool initialised() const;
    uint32_t bufferSize() const;     // 65504, 57344 (or the last size after exit)

    // KAVRINMAIN.  The sink may be empty (no reports, never stops).
    uint16_t convert(const ConvertRequest &request, const StatusSink &sink = {});
    // After a convert() that answered KAVRIN_OUTPUT_FAILED because the output
    // could not be opened or written: the system's error number (errno) of
    // the first failure, such as ENOSPC on a full disk.  0 after a run whose
    // output was written, and when the output was refused as a source.
    int outputError() const;

    // The kind probe: a FileKind code (1..253 as stored in byte 9, 254, 255).
    static uint8_t probeKind(const std::string &path);

    // DLL_GETFOLDERLIST, DLL_GETMESSAGELIST, DLL_GETTHREADMAP with the same
    // areas and codes as the C exports.
    static uint16_t folderList(const std::string &cabinetDir, void *buffer, uint16_t bufferSize);
    uint16_t messageList(const std::string &folderPath, MessageListBuffers &buffers,
                         const ProgressSink &progress = {});
    uint16_t threadMap(const std::string &threadPath, ThreadMapNode *nodes, uint16_t nodeCapacity,
                       char *textArea, uint32_t textAreaSize, uint16_t flags, int16_t lineLength,
                       int16_t tabSize);

private:
    std::unique_ptr<Engine> engine_;
};

}  // namespace kavrin

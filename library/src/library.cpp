// The C++ face: each Library owns one Engine.
#include "kavrin/library.h"

#include <filesystem>

#include "document.h"
#include "engine.h"
#include "platform/cp1252.h"
#include "queries.h"
#include "records.h"

namespace kavrin {

namespace {

// Utf8 sets AnsiCharset just as the ANSI choice does: the engine has no UTF-8 flag here, and
// threadMap converts the finished texts itself.
uint16_t threadMapFlags(const ThreadMapOptions &o) {
    unsigned flags = 0;
    if (o.charset != Charset::Oem) flags |= AnsiCharset;
    if (o.lineWrap) flags |= LineWrap;
    if (o.stripEmptyLines) flags |= StripEmptyLines;
    if (o.expandTabs) flags |= ExpandTabs;
    return static_cast<uint16_t>(flags);
}

}  // namespace

Library::Library(LibraryOptions options) : engine_(std::make_unique<Engine>(options)) {}
// Defined here because engine_ can only delete an Engine where that type is complete.
Library::~Library() = default;

uint16_t Library::init() { return engine_->init(); }
uint16_t Library::exit() { return engine_->exit(); }
bool Library::initialised() const { return engine_->initialised(); }
uint32_t Library::bufferSize() const { return engine_->bufferSize(); }

uint16_t Library::convert(const Options &options, const std::string &output, const std::vector<std::string> &specs,
                          const StatusSink &sink) {
    ConvertRequest request;
    request.flags = flagsWord(options);
    request.leftMargin = options.leftMargin;
    request.lineLength = options.lineLength;
    request.tabSize = options.tabSize;
    request.outputPath = output;
    request.fileSpecs = specs;
    // Oem and ANSI both give Native, so only the flags word can tell them apart.
    request.encoding = options.charset == Charset::Utf8 ? OutputEncoding::Utf8 : OutputEncoding::Native;
    return engine_->convert(request, sink);
}

int Library::outputError() const { return engine_->outputError(); }

// Without the qualifier the name would find this member again and recurse without end.
uint8_t Library::probeKind(const std::string &path) { return kavrin::probeKind(path); }

std::optional<uint32_t> Library::bufferToHold(const std::string &path) const {
    constexpr uint64_t kStep = 64 * 1024;
    constexpr uint64_t kLargest = uint64_t{1} << 30;  // a text of a gigabyte is no message
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);
    // A file exactly as large as the present buffer still gets an answer; a failed size query
    // gives none.
    if (ec || size < bufferSize() || size >= kLargest) return std::nullopt;
    // The next multiple of 64 KiB strictly above size: 65535 gives 65536, but 65536 gives 131072.
    // With size below kLargest the result is at most 2^30, so the cast loses nothing.
    return static_cast<uint32_t>((size / kStep + 1) * kStep);
}

FolderList Library::folders(const std::string &cabinetDir) { return listFolders(cabinetDir); }

// An engine not initialised gives an empty list with that code. Progress is called after every
// tenth message listed; returning false ends the list but keeps those already in it.
MessageList Library::messages(const std::string &folderPath, const MessageProgress &progress) {
    return listMessages(*engine_, folderPath, progress);
}

ThreadMap Library::threadMap(const std::string &threadPath, const ThreadMapOptions &options) {
    ThreadMap map = mapThread(*engine_, threadPath, threadMapFlags(options), options.lineLength, options.tabSize);
    // Done after mapping, since one cp1252 byte may become two or three in UTF-8.
    if (options.charset == Charset::Utf8) {
        for (ThreadNode &node : map.nodes) {
            node.author = platform::cp1252ToUtf8(node.author);
            node.text = platform::cp1252ToUtf8(node.text);
        }
    }
    return map;
}

CimDocument Library::read(const std::string &path, const ReadOptions &options) {
    return readDocument(*engine_, path, options);
}

}  // namespace kavrin

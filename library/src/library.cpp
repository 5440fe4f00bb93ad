// The C++ face: each Library owns one Engine.
#include "kavrin/library.h"

#include "engine.h"
#include "queries.h"
#include "records.h"

namespace kavrin {

Library::Library(LibraryOptions options) : engine_(std::make_unique<Engine>(options)) {}
Library::~Library() = default;

uint16_t Library::init() { return engine_->init(); }
uint16_t Library::exit() { return engine_->exit(); }
bool Library::initialised() const { return engine_->initialised(); }
uint32_t Library::bufferSize() const { return engine_->bufferSize(); }

uint16_t Library::convert(const ConvertRequest &request, const StatusSink &sink) {
    return engine_->convert(request, sink);
}

int Library::outputError() const { return engine_->outputError(); }

uint8_t Library::probeKind(const std::string &path) { return kavrin::probeKind(path); }

uint16_t Library::folderList(const std::string &cabinetDir, void *buffer, uint16_t bufferSize) {
    return getFolderList(cabinetDir, buffer, bufferSize);
}

uint16_t Library::messageList(const std::string &folderPath, MessageListBuffers &buffers,
                              const ProgressSink &progress) {
    return getMessageList(*engine_, folderPath, buffers, progress);
}

uint16_t Library::threadMap(const std::string &threadPath, ThreadMapNode *nodes, uint16_t nodeCapacity,
                            char *textArea, uint32_t textAreaSize, uint16_t flags, int16_t lineLength,
                            int16_t tabSize) {
    return getThreadMap(*engine_, threadPath, nodes, nodeCapacity, textArea, textAreaSize, flags, lineLength,
                        tabSize);
}

}  // namespace kavrin

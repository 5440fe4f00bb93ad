// The three filing-cabinet queries.
#pragma once

#include <cstdint>
#include <string>

#include "engine.h"

namespace kavrin {

// Needs no library initialisation and no instance state.
uint16_t getFolderList(const std::string &cabinetDir, void *buffer, uint16_t bufferSize);
uint16_t getMessageList(Engine &engine, const std::string &folderPath, MessageListBuffers &buffers,
                        const ProgressSink &progress);
uint16_t getThreadMap(Engine &engine, const std::string &threadPath, ThreadMapNode *nodes,
                      uint16_t nodeCapacity, char *textArea, uint32_t textAreaSize, uint16_t flags,
                      int16_t lineLength, int16_t tabSize);

}  // namespace kavrin

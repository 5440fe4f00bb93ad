// The three filing-cabinet queries.
#pragma once

#include <cstdint>
#include <string>

#include "engine.h"

namespace kavrin {

// Needs no library initialisation and no instance state.
uint16_t getFolderList(const std::string &cabinetDir, void *buffer, uint16_t bufferSize);
// The same list as values, with no area to fill (so never 102).
FolderList listFolders(const std::string &cabinetDir);
uint16_t getMessageList(Engine &engine, const std::string &folderPath, MessageListBuffers &buffers,
                        const ProgressSink &progress = {});
// The same listing as values, with no area to fill.
MessageList listMessages(Engine &engine, const std::string &folderPath, const MessageProgress &progress);
uint16_t getThreadMap(Engine &engine, const std::string &threadPath, ThreadMapNode *nodes,
                      uint16_t nodeCapacity, char *textArea, uint32_t textAreaSize, uint16_t flags,
                      int16_t lineLength, int16_t tabSize);

// The same map as values: texts in storage of its own, no node array.
ThreadMap mapThread(Engine &engine, const std::string &threadPath, uint16_t flags, int16_t lineLength,
                    int16_t tabSize);

}  // namespace kavrin

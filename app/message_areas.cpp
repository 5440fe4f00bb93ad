/*
 * Allocates and enlarges two separate malloc blocks and keeps a MessageListBuffers that describes
 * them for the library. Growth updates the descriptor's size first and its start pointer right
 * after. Unless both blocks exist there are no areas: growing fails and the record list is empty.
 */
#include "app/message_areas.h"

#include <cstring>

namespace wkavrin {

bool MessageListAreas::reset() {
    release();
    if (kRecordsInitial > sizeLimit_ || kStringsInitial > sizeLimit_) return false;
    Block records(static_cast<char *>(std::malloc(kRecordsInitial)));
    Block strings(static_cast<char *>(std::malloc(kStringsInitial)));
    // Nothing is stored until both blocks exist; if one fails, the other is freed on return.
    if (!records || !strings) return false;
    records_ = std::move(records);
    strings_ = std::move(strings);
    buffers_ = MessageListBuffers{records_.get(), kRecordsInitial, 0, strings_.get(), kStringsInitial, 0};
    return true;
}

void MessageListAreas::release() {
    records_.reset();
    strings_.reset();
    buffers_ = MessageListBuffers{};
}

// size refers to the field in buffers_. For the first strings area, 26767 used bytes still pass
// (32767 < 32768), while 26768 make it grow to 65536.
bool MessageListAreas::growIfNeeded(Block &block, uint32_t &size, uint32_t used, uint32_t reserve, uint32_t step) {
    if (!present()) return false;
    if (uint64_t{used} + reserve < size) return true;
    const uint64_t newSize = uint64_t{size} + step;
    if (newSize > sizeLimit_ || newSize > UINT32_MAX) return false;
    Block larger(static_cast<char *>(std::malloc(static_cast<size_t>(newSize))));
    if (!larger) return false;
    if (used > 0) std::memcpy(larger.get(), block.get(), used);
    block = std::move(larger);
    size = static_cast<uint32_t>(newSize);
    return true;
}

bool MessageListAreas::growRecordsIfNeeded() {
    const bool grown = growIfNeeded(records_, buffers_.recordsSize, buffers_.recordsUsed, kRecordsReserve, kRecordsStep);
    // A move frees the old block, so the descriptor must follow; after a failure this sets the
    // same address again.
    buffers_.recordsStart = records_.get();
    return grown;
}

bool MessageListAreas::growStringsIfNeeded() {
    const bool grown = growIfNeeded(strings_, buffers_.stringsSize, buffers_.stringsUsed, kStringsReserve, kStringsStep);
    buffers_.stringsStart = strings_.get();
    return grown;
}

std::vector<MessageListRecord *> MessageListAreas::records() const {
    std::vector<MessageListRecord *> out;
    if (!present()) return out;
    const uint32_t slots = buffers_.recordsUsed / kSlotSize;
    out.reserve(slots);
    // Blocks from malloc are aligned for any record.
    auto *slot = reinterpret_cast<MessageListRecord *>(records_.get());
    for (uint32_t i = 0; i < slots && slot[i].path != nullptr; ++i) out.push_back(&slot[i]);
    return out;
}

}  // namespace wkavrin

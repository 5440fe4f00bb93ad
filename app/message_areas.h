// The cabinet inspector's message list areas: the records area and the
// strings area of a MessageListBuffers, each a block of its own.  They start
// small and grow by fixed steps while the library lists a folder; growing
// moves a block, which the library allows during its progress calls (it then
// moves the string pointers it has written).  Qt-free.
#pragma once

#include <kavrinw.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace wkavrin {

class MessageListAreas {
public:
    // One record slot of this platform.
    static constexpr uint32_t kSlotSize = sizeof(MessageListRecord);
    // Records: 128 slots at first, 128 more whenever fewer than 15 slots
    // would be left after the next ten records.
    static constexpr uint32_t kRecordsInitial = 128 * kSlotSize;
    static constexpr uint32_t kRecordsReserve = 15 * kSlotSize;
    static constexpr uint32_t kRecordsStep = 128 * kSlotSize;
    // Strings: 32768 bytes at first, 32768 more when fewer than 6000 are left.
    static constexpr uint32_t kStringsInitial = 32768;
    static constexpr uint32_t kStringsReserve = 6000;
    static constexpr uint32_t kStringsStep = 32768;

    // sizeLimit: the most either area may hold; the 32-bit sizes of the
    // descriptor allow no more than the default.
    explicit MessageListAreas(uint64_t sizeLimit = UINT32_MAX) : sizeLimit_(sizeLimit) {}

    // Frees both areas and allocates new ones of the initial sizes with both
    // used counters at 0.  False when either cannot be had: then there are
    // no areas, as before the first folder.
    bool reset();
    // No areas (no records).
    void release();
    bool present() const { return records_ != nullptr && strings_ != nullptr; }

    MessageListBuffers &buffers() { return buffers_; }
    const MessageListBuffers &buffers() const { return buffers_; }
    // Records in use, the terminator included.
    uint32_t recordsUsedSlots() const { return buffers_.recordsUsed / kSlotSize; }

    // The growth rules, applied once per progress call.  Each grows its area
    // by one step when the rule asks for it; false when it asked and the
    // area could not be enlarged (the area then stays as it was).
    bool growRecordsIfNeeded();
    bool growStringsIfNeeded();

    // The records from the start of the area up to the terminator (or the
    // end of what is in use), in area order.  Empty without areas.
    std::vector<MessageListRecord *> records() const;

private:
    struct FreeBlock {
        void operator()(void *p) const { std::free(p); }
    };
    using Block = std::unique_ptr<char, FreeBlock>;
    // One growth rule: when fewer than reserve bytes are left, block becomes
    // a new block of step more bytes holding the used ones (it moves).
    // False when it cannot be had; block and size then stay.
    bool growIfNeeded(Block &block, uint32_t &size, uint32_t used, uint32_t reserve, uint32_t step);

    uint64_t sizeLimit_;
    Block records_, strings_;
    MessageListBuffers buffers_{};
};

}  // namespace wkavrin

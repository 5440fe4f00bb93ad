// Working storage of the forum thread converter: an index from message ID to
// table entry and the arrays of the duplicate analysis and the map links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavrin {

constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

// Message ID -> table index, open addressing over at least twice as many
// slots as entries.  The storage is reused from file to file.
class IdIndex {
public:
    void reset(size_t entries) {
        unsigned bits = 4;
        while ((size_t{1} << bits) < 2 * entries) ++bits;
        keys_.assign(size_t{1} << bits, 0);
        values_.assign(size_t{1} << bits, kNoIndex);
        mask_ = (size_t{1} << bits) - 1;
        shift_ = 32 - bits;
    }
    uint32_t find(uint32_t id) const {
        for (size_t s = slot(id);; s = (s + 1) & mask_) {
            if (values_[s] == kNoIndex) return kNoIndex;
            if (keys_[s] == id) return values_[s];
        }
    }
    // The index stored for id; when id is new, value is stored and returned.
    uint32_t insert(uint32_t id, uint32_t value) {
        for (size_t s = slot(id);; s = (s + 1) & mask_) {
            if (values_[s] == kNoIndex) {
                keys_[s] = id;
                values_[s] = value;
                return value;
            }
            if (keys_[s] == id) return values_[s];
        }
    }

private:
    // Fibonacci hashing: the top bits of the product spread close IDs apart.
    size_t slot(uint32_t id) const { return static_cast<uint32_t>(id * 0x9E3779B1u) >> shift_; }
    std::vector<uint32_t> keys_, values_;
    size_t mask_ = 0;
    unsigned shift_ = 28;
};

// Working storage of the duplicate analysis and the map links.  Owned by one
// library instance; the vectors keep their capacity between files.
struct ThreadScratch {
    IdIndex index;
    std::vector<uint32_t> group;         // entry -> group of its message ID
    std::vector<uint32_t> previousSame;  // entry -> previous entry of its group still counted
    std::vector<uint32_t> parentGroup;   // entry -> group of its parent ID, when that is a message ID
    std::vector<uint32_t> tail;          // group -> last entry still counted
    std::vector<uint32_t> parentCount;   // group -> counted entries whose parent is the group's ID
    std::vector<uint32_t> lastChild;     // map entry -> its reply linked last
};

}  // namespace kavrin

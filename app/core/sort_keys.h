// The cabinet inspector's seven sort keys over the library's message records,
// with the inspector's exact comparison.  Qt-free: the desktop list box and
// the command-line tool order messages with the very same code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/include/kavrin/library.h"
#include "library/include/kavrinw.h"

namespace wkavrin {

// The index of the key in the inspector's sort combo box.
enum class SortKey : int {
    Date = 0,
    SenderName = 1,
    RecipientName = 2,
    SenderId = 3,
    RecipientId = 4,
    Section = 5,
    Subject = 6,
};
inline constexpr int kSortKeyCount = 7;

// The key of a combo box index, or nothing outside 0..6.
std::optional<SortKey> sortKeyFromIndex(int index);

// Case-insensitive text comparison: bytes compared after folding a-z to A-Z,
// the terminating NUL included; the result is the difference of the first
// two folded bytes (unsigned) that differ, 0 when equal.
int compareFolded(const char *a, const char *b);

// The ID key: "7007,12" becomes "000000700712", zeros filling the part
// before the first comma to ten characters (none when it has ten or more),
// then that part and the rest without the comma.  It orders IDs by the
// number before the comma, then by the text after it.
std::string idKey(std::string_view id);

// The value a signed 32-bit time_t makes of the record's time.
inline int32_t recordTime(const MessageListRecord &r) { return static_cast<int32_t>(r.time); }

// The list box comparison: negative when a belongs above b, positive when
// below.  Date puts the newest first (oldest first with reverse) and never
// answers 0, so an item inserted later goes above one of the same time
// (below with reverse).  The text and ID keys compare a with b, or b with a
// with reverse.
int compareMessages(const MessageListRecord &a, const MessageListRecord &b, SortKey key, bool reverse);

// Orders the records as the inspector's list box places them when they are
// added in the given order: each one goes above the first item it compares
// below zero with, so items with equal text keys keep their order and equal
// times end up as compareMessages() decides.
void sortMessages(std::vector<const MessageListRecord *> &records, SortKey key, bool reverse);
// The same order for summaries of the library's C++ face, except that the
// date key is the stored creation date, compared number by number (year,
// month, day, hour, minute, second): right for every year a cabinet can
// hold, where the record's 32-bit time wraps after 2038.
void sortMessages(std::vector<const kavrin::MessageSummary *> &summaries, SortKey key, bool reverse);

}  // namespace wkavrin

/*
 * Orders message lists by a chosen key, either by comparing two records or by sorting a vector of
 * pointers. Dates take a path of their own; the other keys are compared as folded text, ID keys
 * after padding. The summary overload makes records of its items, passes them to the record
 * overload and maps the result back by position. Ties between text keys keep their input order in
 * both directions.
 */
#include "app/core/sort_keys.h"

#include "app/core/message_filter.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace wkavrin {

namespace {

constexpr size_t kIdNumberWidth = 10;  // the zeros of "%*.*s" come from "0000000000"

unsigned char foldUpper(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c; }

const char *orEmpty(const char *text) { return text != nullptr ? text : ""; }

// The text a text key compares; null for the date key.
const char *keyText(const MessageListRecord &r, SortKey key) {
    switch (key) {
    case SortKey::SenderName: return orEmpty(r.senderName);
    case SortKey::RecipientName: return orEmpty(r.recipientName);
    case SortKey::SenderId: return orEmpty(r.senderId);
    case SortKey::RecipientId: return orEmpty(r.recipientId);
    case SortKey::Section: return orEmpty(r.section);
    case SortKey::Subject: return orEmpty(r.subject);
    case SortKey::Date: break;
    }
    // Callers branch on Date before asking for a text, since neither a C string nor a string_view
    // can be read from null.
    return nullptr;
}

bool isIdKey(SortKey key) { return key == SortKey::SenderId || key == SortKey::RecipientId; }

// Newest first puts a later-added item above an equal one, so ties come out
// in reverse order; oldest first keeps them in order.
template <typename Item, typename Time>
void sortByDate(std::vector<const Item *> &items, Time time, bool reverse) {
    if (!reverse) {
        // Reversing first turns the stability of the sort around: A then B with the same time
        // become B, A, and the sort leaves B above A.
        std::reverse(items.begin(), items.end());
        std::stable_sort(items.begin(), items.end(), [&](const Item *a, const Item *b) { return time(*a) > time(*b); });
    } else {
        std::stable_sort(items.begin(), items.end(), [&](const Item *a, const Item *b) { return time(*a) < time(*b); });
    }
}

// The six stored numbers in calendar order, as one number: a date that is
// no real date sorts by what it holds, next to the real ones.
uint64_t storedDateKey(const kavrin::StoredDate &d) {
    uint64_t key = 0;
    // Each part takes eight bits, the year highest, so 1, 2, 3, 0, 0, 0 gives 0x010203000000 and a
    // plain integer comparison follows the calendar.
    for (uint8_t part : {d.year, d.month, d.day, d.hour, d.minute, d.second}) key = key << 8 | part;
    return key;
}

int compareDates(const MessageListRecord &a, const MessageListRecord &b, bool reverse) {
    // Equal times count as not older, so swapping the arguments gives the same sign. That is no
    // strict ordering: std::sort and its kin must not be given this function, and sortByDate()
    // compares the times directly.
    const bool notOlder = recordTime(a) >= recordTime(b);
    if (!reverse) return notOlder ? -1 : 1;
    return notOlder ? 1 : -1;
}

}  // namespace

std::optional<SortKey> sortKeyFromIndex(int index) {
    if (index < 0 || index >= kSortKeyCount) return std::nullopt;
    return static_cast<SortKey>(index);
}

int compareFolded(const char *a, const char *b) {
    a = orEmpty(a);
    b = orEmpty(b);
    for (size_t i = 0;; ++i) {
        const unsigned char ca = foldUpper(static_cast<unsigned char>(a[i]));
        const unsigned char cb = foldUpper(static_cast<unsigned char>(b[i]));
        // A shorter text stops here on its NUL, so the index runs past neither end: "ab" against
        // "abc" gives 0 - 67, negative.
        if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
        if (ca == 0) return 0;
    }
}

std::string idKey(std::string_view id) {
    const size_t comma = id.find(',');
    const std::string_view number = id.substr(0, comma);
    std::string key;
    key.reserve(kIdNumberWidth + id.size());
    // The size test keeps the unsigned subtraction from wrapping. "7007" gets six zeros, an empty
    // ID becomes ten zeros, and an ID without a comma is padded as a whole.
    if (number.size() < kIdNumberWidth) key.append(kIdNumberWidth - number.size(), '0');
    key.append(number);
    if (comma != std::string_view::npos) key.append(id.substr(comma + 1));
    return key;
}

int compareMessages(const MessageListRecord &a, const MessageListRecord &b, SortKey key, bool reverse) {
    if (key == SortKey::Date) return compareDates(a, b, reverse);
    const MessageListRecord &first = reverse ? b : a;
    const MessageListRecord &second = reverse ? a : b;
    // The temporary keys live until the end of the full expression, so both c_str() pointers hold
    // during the comparison.
    if (isIdKey(key)) return compareFolded(idKey(keyText(first, key)).c_str(), idKey(keyText(second, key)).c_str());
    return compareFolded(keyText(first, key), keyText(second, key));
}

void sortMessages(std::vector<const MessageListRecord *> &records, SortKey key, bool reverse) {
    if (key == SortKey::Date) {
        sortByDate(records, recordTime, reverse);
        return;
    }

    // Keys built once: an ID key is a text of its own.
    std::vector<std::string> idKeys;
    if (isIdKey(key)) {
        idKeys.reserve(records.size());
        for (const MessageListRecord *r : records) idKeys.push_back(idKey(keyText(*r, key)));
    }
    auto text = [&](size_t i) { return idKeys.empty() ? keyText(*records[i], key) : idKeys[i].c_str(); };

    // Positions are sorted instead of the records, because idKeys[i] belongs to records[i] and
    // would lose its partner if the records moved.
    std::vector<size_t> order(records.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        const int c = compareFolded(text(x), text(y));
        return reverse ? c > 0 : c < 0;
    });
    std::vector<const MessageListRecord *> sorted;
    sorted.reserve(records.size());
    for (size_t i : order) sorted.push_back(records[i]);
    records = std::move(sorted);
}

void sortMessages(std::vector<const kavrin::MessageSummary *> &summaries, SortKey key, bool reverse) {
    if (key == SortKey::Date) {
        sortByDate(summaries, [](const kavrin::MessageSummary &s) { return storedDateKey(s.created); }, reverse);
        return;
    }
    std::vector<MessageListRecord> records;
    records.reserve(summaries.size());
    for (const kavrin::MessageSummary *s : summaries) records.push_back(recordOf(*s));
    std::vector<const MessageListRecord *> order;
    order.reserve(records.size());
    // Pointers are taken once records is complete; a later push_back could move its storage and
    // leave them dangling.
    for (const MessageListRecord &r : records) order.push_back(&r);
    sortMessages(order, key, reverse);
    std::vector<const kavrin::MessageSummary *> sorted;
    sorted.reserve(order.size());
    for (const MessageListRecord *r : order) sorted.push_back(summaries[static_cast<size_t>(r - records.data())]);
    summaries = std::move(sorted);
}

}  // namespace wkavrin

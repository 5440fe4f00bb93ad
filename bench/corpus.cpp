/*
 * Generates a repeatable set of message files for benchmarks and writes them into a directory. For
 * each file, writeCorpus seeds a new generator from the corpus seed and the file's index, draws a
 * target size and a kind, has the matching builder fill and encode a writer structure, and stores
 * the bytes. Helpers and builders draw from that one generator by reference, so adding, dropping
 * or moving a draw changes whatever follows in the same file but leaves other files alone.
 * proseText offers the text generator without a file around it.
 */
#include "bench/corpus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "testing/cim_writer.h"

namespace kavrin::bench {

namespace {

namespace w = kavrin::writer;

constexpr size_t kMinSize = 300;
constexpr size_t kMaxSize = 60 * 1024;
constexpr size_t kLargeThreadEvery = 997;  // about twenty in 20 000 files
constexpr size_t kLineWidth = 72;

// splitmix64: small, fast and the same on every platform.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    // Adding an odd constant modulo 2^64 takes the state through all its values before one
    // repeats. The mixing works on a copy, so it does not affect later states.
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must not be 0, as it is the divisor.
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }
    // Keeps the top 53 bits, as many as a double holds exactly, so the result is at least 0 and
    // below 1.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    bool chance(unsigned percent) { return below(100) < percent; }

private:
    uint64_t state_;
};

// Accented letters are single bytes, not UTF-8. A hex escape swallows every hex digit after it, so
// a letter from a to f straight after an accent would need a split literal. Adding or removing a
// word changes the generated texts.
constexpr std::string_view kWords[] = {
    "the", "of", "and", "to", "a", "in", "is", "that", "for", "it", "was", "on", "with", "as", "be", "at",
    "by", "this", "had", "not", "are", "but", "from", "or", "have", "an", "they", "which", "one", "you",
    "were", "her", "all", "she", "there", "would", "their", "we", "him", "been", "has", "when", "who",
    "will", "more", "no", "if", "out", "so", "said", "what", "up", "its", "about", "into", "than", "them",
    "can", "only", "other", "new", "some", "could", "time", "these", "two", "may", "then", "do", "first",
    "any", "my", "now", "such", "like", "our", "over", "man", "me", "even", "most", "made", "after",
    "also", "did", "many", "before", "must", "through", "back", "years", "where", "much", "your", "way",
    "well", "down", "should", "because", "each", "just", "those", "people", "modem", "forum", "message",
    "download", "library", "section", "sysop", "thread", "upload", "version", "program", "printer",
    "diskette", "memory", "Windows", "CompuServe", "meeting", "exhibition", "locomotive", "well-known",
    "\"quoted\"", "caf\xE9", "na\xEFve", "M\xFCller", "r\xE9sum\xE9",
};

std::string names(Random &r, const char *prefix) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s %zu", prefix, r.below(5000));
    return buffer;
}

// Draws of 42 and 17 give "70042,17".
std::string userId(Random &r) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "7%04zu,%zu", r.below(10000), r.below(4000));
    return buffer;
}

// Days stop at 28 so that each one exists in every month.
w::CimDate date(Random &r) {
    return w::cimDate(1990 + static_cast<int>(r.below(10)), 1 + static_cast<int>(r.below(12)),
                      1 + static_cast<int>(r.below(28)), static_cast<int>(r.below(24)),
                      static_cast<int>(r.below(60)), static_cast<int>(r.below(60)));
}

std::string subject(Random &r) {
    std::string s = r.chance(30) ? "Re: " : "";
    const size_t words = 2 + r.below(6);
    for (size_t i = 0; i < words; ++i) {
        if (i) s += ' ';
        s += kWords[r.below(std::size(kWords))];
    }
    return s;
}

// Paragraphs of CR LF lines, now and then a quoted or tab-indented line.
std::string text(Random &r, size_t size) {
    std::string out;
    out.reserve(size + kLineWidth);
    std::string line;
    while (out.size() < size) {
        const unsigned kind = static_cast<unsigned>(r.below(100));
        if (kind < 4) {
            line = "\t";
        } else if (kind < 10) {
            line = "> ";
        } else {
            line.clear();
        }
        // 53 to 72, a least width rather than a limit: words are added until it is reached, so a
        // 71-character line can still take a space and a ten-letter word and end at 82.
        const size_t width = kLineWidth - r.below(20);
        while (line.size() < width) {
            // Adds no separator at the start of a line or straight after the tab or "> " it was
            // started with.
            if (!line.empty() && line.back() != '\t' && line.back() != ' ') line += r.chance(3) ? '\t' : ' ';
            line += kWords[r.below(std::size(kWords))];
        }
        out += line;
        out += "\r\n";
        if (r.chance(12)) out += "\r\n";  // paragraph break
    }
    // Cuts the overshoot to exactly size bytes, perhaps inside a word, then overwrites the last
    // two with CR LF so that the text still ends its line.
    out.resize(size);
    if (size >= 2) out.replace(size - 2, 2, "\r\n");
    return out;
}

// 300 bytes to 60 KB, most around a few KB (triangular in log space).
size_t fileSize(Random &r) {
    const double lo = std::log(static_cast<double>(kMinSize)), hi = std::log(static_cast<double>(kMaxSize));
    // The mean of two uniform draws peaks half-way; at 0.5 each, the size is the geometric mean of
    // the limits, about 4,290 bytes.
    const double x = lo + (hi - lo) * (r.unit() + r.unit()) / 2;
    // Rounding in log and exp could land just outside the limits.
    return std::clamp(static_cast<size_t>(std::exp(x)), kMinSize, kMaxSize);
}

constexpr size_t kHeaderAllowance = 200;
// A 300-byte target leaves 100 bytes of text. The test also keeps the unsigned subtraction from
// wrapping. Headers are only estimated, so encoded files miss their target somewhat.
size_t textSize(size_t fileBytes) { return fileBytes > kHeaderAllowance + 40 ? fileBytes - kHeaderAllowance : 40; }

w::Bytes email(Random &r, size_t size) {
    w::EMailFile f;
    f.common.subject = subject(r);
    f.common.created = f.common.received = date(r);
    f.message.created = f.message.received = f.common.created;
    f.message.subject = f.common.subject;
    if (!r.chance(15)) {
        f.message.authorName = names(r, "Member");
        f.message.authorAddress = userId(r);
    }
    // One recipient as a rule; one mail in five draws again for 1 to 4.
    const size_t to = 1 + (r.chance(20) ? r.below(4) : 0);
    for (size_t i = 0; i < to; ++i) f.message.primary.push_back(w::recipient(names(r, "Reader"), userId(r)));
    if (r.chance(25)) f.email.copies.push_back(w::recipient(names(r, "Copy"), userId(r)));
    f.email.emailType = static_cast<uint8_t>(r.below(5));
    f.email.messageId = "MSG" + userId(r);
    f.email.contents.push_back(w::textItem({}, r.chance(20) ? w::kItemTextObject : w::kItemText));
    f.texts.push_back(text(r, textSize(size)));
    if (r.chance(10)) f.email.contents.push_back(w::fileItem(w::kItemBinary, "FILE.ZIP", "C:\\CIM\\FILE.ZIP"));
    return w::encode(f);
}

w::Bytes forumMessage(Random &r, size_t size) {
    w::ForumMessageFile f;
    f.common.subject = f.commonMessage.subject = subject(r);
    f.common.created = f.commonMessage.created = date(r);
    f.commonMessage.authorName = names(r, "Member");
    f.commonMessage.authorAddress = userId(r);
    f.commonMessage.recipientName = r.chance(50) ? "All" : names(r, "Reader");
    f.forumMessage.messageId = static_cast<uint32_t>(100000 + r.below(900000));
    // A reply names an id 1 to 50 below its own, which need not belong to any file of the corpus;
    // 0 is used for the rest.
    f.forumMessage.parentId = r.chance(60) ? f.forumMessage.messageId - 1 - static_cast<uint32_t>(r.below(50)) : 0;
    f.forumMessage.sectionId = static_cast<uint8_t>(1 + r.below(16));
    f.forumMessage.sectionName = "Section " + std::to_string(f.forumMessage.sectionId);
    f.forumMessage.serviceName = "FORUM" + std::to_string(r.below(40));
    f.forumMessage.forumName = w::PString("Forum " + std::to_string(r.below(40)));
    f.text = text(r, textSize(size));
    return w::encode(f);
}

w::Bytes thread(Random &r, size_t messages, size_t messageText) {
    w::ForumThreadFile f;
    f.common.subject = f.thread.subject = subject(r);
    f.thread.forumName = "Forum " + std::to_string(r.below(40));
    f.thread.sectionName = "General";
    f.thread.serviceName = "FORUM";
    const uint32_t first = static_cast<uint32_t>(100000 + r.below(900000));
    for (size_t i = 0; i < messages; ++i) {
        w::ForumThreadMessage m;
        m.header.messageId = first + static_cast<uint32_t>(i);
        // Replies go to an earlier message, so the thread is a tree rooted at the first: message 3
        // answers 0, 1 or 2. The test for 0 also avoids below(0).
        m.header.parentId = i == 0 ? 0 : first + static_cast<uint32_t>(r.below(i));
        m.header.created = date(r);
        m.header.authorName = names(r, "Member");
        m.header.authorAddress = userId(r);
        m.header.recipientName = i == 0 ? "All" : names(r, "Member");
        // Ranges from half to just under one and a half times messageText, averaging about
        // messageText, which must not be 0: 900 gives 450 to 1349.
        m.text = text(r, std::max<size_t>(40, messageText / 2 + r.below(messageText)));
        f.messages.push_back(std::move(m));
    }
    // Needs the complete list, so it comes after the last message is added and before encoding.
    w::linkThread(f.messages);
    return w::encode(f);
}

w::Bytes article(Random &r, size_t size) {
    w::DisplayArticleFile f;
    f.common.subject = subject(r);
    f.common.serviceName = "Service " + std::to_string(r.below(20));
    f.common.created = date(r);
    f.text = text(r, textSize(size));
    return w::encode(f);
}

w::Bytes story(Random &r, size_t size) {
    w::NewsStoryFile f;
    f.common.subject = f.story.title = subject(r);
    f.common.creatorName = names(r, "Reporter");
    f.story.wireId = r.chance(50) ? "AP" : "Reuters";
    f.story.storyNumber = static_cast<uint32_t>(r.below(1000000));
    f.story.created = date(r);
    f.text = text(r, textSize(size));
    return w::encode(f);
}

}  // namespace

// A shorter text with the same seed matches the start of a longer one, except for its last two
// bytes.
std::string proseText(size_t size, uint64_t seed) {
    Random r(seed);
    return text(r, size);
}

// Files already in dir are not removed. Another seed can give the same number a different
// extension, so start with an empty directory when the contents must match the returned stats.
CorpusStats writeCorpus(const std::filesystem::path &dir, size_t count, uint64_t seed) {
    std::filesystem::create_directories(dir);
    CorpusStats stats;
    for (size_t i = 0; i < count; ++i) {
        // The odd multiplier gives every index its own seed, so raising count adds files without
        // changing the earlier ones.
        Random r(seed ^ (0xA24BAED4963EE407u * (i + 1)));
        const size_t size = fileSize(r);
        w::Bytes bytes;
        const char *extension;
        // First true at i = 996. These threads ignore the drawn size: 300 messages hold about 270
        // KB of text, well beyond kMaxSize.
        if (i % kLargeThreadEvery == kLargeThreadEvery - 1) {
            bytes = thread(r, 200 + r.below(200), 900);
            extension = "THD";
            ++stats.largeThreads;
        } else {
            // The thresholds are cumulative: 45% mail, 30% forum messages, 10% threads, 8%
            // articles and 7% stories.
            const unsigned kind = static_cast<unsigned>(r.below(100));
            if (kind < 45) {
                bytes = email(r, size);
                extension = "PLX";
            } else if (kind < 75) {
                bytes = forumMessage(r, size);
                extension = "MSG";
            } else if (kind < 85) {
                // A 6,000-byte target gives 4 messages of about 1,500 bytes; a 300-byte one is
                // raised to 2 of about 150.
                const size_t messages = std::max<size_t>(2, size / 1500);
                bytes = thread(r, messages, size / messages);
                extension = "THD";
            } else if (kind < 93) {
                bytes = article(r, size);
                extension = "ART";
            } else {
                bytes = story(r, size);
                extension = "NWS";
            }
        }
        char name[32];
        // The number is hexadecimal and starts at 1, so i = 9 gives 0000000A and the first large
        // thread is 000003E5.THD.
        std::snprintf(name, sizeof name, "%08zX.%s", i + 1, extension);
        w::writeBytes(dir / name, bytes);
        ++stats.files;
        // Counts the encoded length, not the size drawn.
        stats.bytes += bytes.size();
    }
    return stats;
}

}  // namespace kavrin::bench

// In-process figures, each taken pair by pair: the code and its floor run in
// turn (A B A B ...), after a few untimed pairs, and each pair gives one
// ratio; a figure is the median of those ratios, printed with their min and
// max.  So both sides of a ratio meet the same state of a shared machine.
//
//   formatBody  on a 60 KB text of each shape, on each scan back end this
//               processor runs, against memcpy of 60 KB (cache-hot: a
//               strict floor), time per byte; and the same formatBody on 60
//               KB against 15 KB (time per byte must not grow with the text)
//   message list of --folder=DIR against a bare loop that lists the
//               folder, opens each file by its path and reads 512 bytes
//
// Output, one figure a line (ratios, then what they were taken from):
//   format_body SHAPE BACKEND MEDIAN MIN MAX NS_PER_CALL
//   linear SHAPE BACKEND MEDIAN MIN MAX
//   memcpy MB_PER_S
//   message_list MEDIAN MIN MAX LIST_MS LOOP_MS FILES
//
//   inprocess [--folder=DIR] [--pairs=N] [--shapes=a,b] [--back-ends=a,b]
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/corpus.h"
#include "format_body.h"
#include "engine.h"
#include "queries.h"
#include "kavrinw.h"

namespace {

using kavrin::BodyBuffer;
using kavrin::ScanBackEnd;
using Clock = std::chrono::steady_clock;

constexpr size_t kTextSize = 60 * 1024;
constexpr uint32_t kBufferSize = KAVRINW_BUFFER_SIZE;

// Keeps the compiler from dropping or moving a computation whose result is
// not used, and from keeping memory in registers across it.
template <class T>
inline void keep(T &&value) {
    asm volatile("" : : "r,m"(value) : "memory");
}
inline void clobber() { asm volatile("" : : : "memory"); }

double seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

struct Ratios {
    double median = 0, min = 0, max = 0;
};

Ratios summarize(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

// Runs pairs of (a, b) after warmUp untimed pairs; each returns its time in
// seconds.  Returns the ratios a / b and keeps the median times.
template <class A, class B>
Ratios paired(int pairs, int warmUp, A &&a, B &&b, double *medianA = nullptr, double *medianB = nullptr) {
    std::vector<double> ratios, as, bs;
    for (int i = 0; i < warmUp + pairs; ++i) {
        const double ta = a();
        const double tb = b();
        if (i < warmUp) continue;
        ratios.push_back(ta / tb);
        as.push_back(ta);
        bs.push_back(tb);
    }
    if (medianA) *medianA = summarize(as).median;
    if (medianB) *medianB = summarize(bs).median;
    return summarize(ratios);
}

// ---- formatBody -------------------------------------------------------------------------

struct Shape {
    const char *name;
    std::string (*make)(size_t size);
    uint16_t flags;
    bool reflow;
    uint16_t lineLength;
    uint16_t tabSize;
};

std::string repeatTo(std::string_view unit, size_t size) {
    std::string s;
    s.reserve(size + unit.size());
    while (s.size() < size) s += unit;
    s.resize(size);
    return s;
}

std::string prose(size_t size) { return kavrin::bench::proseText(size, 7); }

// Short CR LF lines, as lists and tables come.
std::string crlfLines(size_t size) { return repeatTo("item 12, 3 pcs\r\nnext entry\r\n\r\n", size); }

std::string markupHeavy(size_t size) {
    return repeatTo("Name@bAddress @@ home@b\r\n@lliteral\r\nlines@l soft\r\nbreak @@@@ at@b\r\n", size);
}

// Two tabs in every short line; four fifths of the size, which expands to
// about 64 KB, the most the buffer holds.
std::string tabHeavy(size_t size) { return repeatTo("\tname\tvalue of it\r\n", size * 4 / 5); }

std::string longWord(size_t size) { return std::string(size, 'x'); }

const Shape kShapes[] = {
    {"prose", prose, 0, true, 80, 8},
    {"crlf_lines", crlfLines, 0, false, 80, 8},
    {"markup", markupHeavy, 0, true, 80, 8},
    {"tabs", tabHeavy, ExpandTabs, true, 80, 4},
    {"long_word", longWord, LineWrap, true, 80, 8},
    {"wrap65", prose, LineWrap, true, 65, 8},
};

struct Buffers {
    std::unique_ptr<char[]> data{new char[kBufferSize]}, scratch{new char[kBufferSize]};
};

// Four formatBody calls, each on a fresh copy of text, the calls timed alone
// (the copies are not); the fastest of them.  An interrupt or a preemption
// only ever slows a call, so the fastest of a few close together is what the
// call costs at that moment, which its floor meets at the same moment.
class FormatCall {
public:
    FormatCall(const Shape &shape, ScanBackEnd backEnd, std::string text)
        : shape_(shape), backEnd_(backEnd), text_(std::move(text)) {}

    bool fits() {
        BodyBuffer body = load();
        return kavrin::formatBodyOn(backEnd_, body, shape_.flags, shape_.reflow, shape_.lineLength, shape_.tabSize);
    }
    size_t size() const { return text_.size(); }
    double operator()() {
        constexpr int kCalls = 4;
        double fastest = 1e30;
        for (int i = 0; i < kCalls; ++i) {
            BodyBuffer body = load();
            clobber();
            const auto start = Clock::now();
            keep(kavrin::formatBodyOn(backEnd_, body, shape_.flags, shape_.reflow, shape_.lineLength, shape_.tabSize));
            clobber();
            fastest = std::min(fastest, seconds(start, Clock::now()));
        }
        return fastest;
    }

private:
    BodyBuffer load() {
        BodyBuffer body{b_.data.get(), b_.scratch.get(), kBufferSize, static_cast<uint32_t>(text_.size())};
        std::memcpy(body.data, text_.data(), text_.size());
        body.data[text_.size()] = '\0';
        return body;
    }

    const Shape &shape_;
    ScanBackEnd backEnd_;
    std::string text_;
    Buffers b_;
};

// memcpy of a 60 KB text: the fastest of four runs of sixteen copies (so
// the clock's own cost does not flatter the floor), the time of one copy.
class CopyCall {
public:
    CopyCall() : text_(prose(kTextSize)) {}
    double operator()() {
        constexpr int kRuns = 4, kCopies = 16;
        double fastest = 1e30;
        for (int run = 0; run < kRuns; ++run) {
            const auto start = Clock::now();
            for (int i = 0; i < kCopies; ++i) {
                std::memcpy(b_.data.get(), text_.data(), text_.size());
                clobber();
            }
            fastest = std::min(fastest, seconds(start, Clock::now()) / kCopies);
        }
        return fastest;
    }

private:
    std::string text_;
    Buffers b_;
};

bool listed(const std::string &list, const char *name) {
    if (list.empty()) return true;
    const std::string padded = "," + list + ",";
    return padded.find("," + std::string(name) + ",") != std::string::npos;
}

int formatBodyFigures(int pairs, const std::string &shapes, const std::string &backEnds) {
    CopyCall copy;
    std::vector<double> copies;
    for (int i = 0; i < 16; ++i) copies.push_back(copy());
    std::printf("memcpy %.0f\n", kTextSize / summarize(copies).min / 1e6);
    int failures = 0;
    for (const Shape &shape : kShapes) {
        if (!listed(shapes, shape.name)) continue;
        for (ScanBackEnd backEnd : kavrin::kScanBackEnds) {
            if (!kavrin::scanBackEndRuns(backEnd) || !listed(backEnds, kavrin::scanBackEndName(backEnd))) continue;
            FormatCall big(shape, backEnd, shape.make(kTextSize)), quarter(shape, backEnd, shape.make(kTextSize / 4));
            if (!big.fits() || !quarter.fits()) {
                std::fprintf(stderr, "inprocess: formatBody %s does not fit the buffer\n", shape.name);
                ++failures;
                continue;
            }
            // Per byte of text against per byte copied.
            const double bytes = static_cast<double>(big.size()), copied = static_cast<double>(kTextSize);
            double callSeconds = 0;
            const Ratios r = paired(
                pairs, pairs / 8 + 2, [&] { return big() / bytes; }, [&] { return copy() / copied; }, &callSeconds);
            std::printf("format_body %s %s %.2f %.2f %.2f %.0f\n", shape.name, kavrin::scanBackEndName(backEnd),
                        r.median, r.min, r.max, callSeconds * bytes * 1e9);
            const double quarterBytes = static_cast<double>(quarter.size());
            const Ratios l = paired(
                pairs, pairs / 8 + 2, [&] { return big() / bytes; }, [&] { return quarter() / quarterBytes; });
            std::printf("linear %s %s %.2f %.2f %.2f\n", shape.name, kavrin::scanBackEndName(backEnd), l.median, l.min,
                        l.max);
            std::fflush(stdout);
        }
    }
    return failures;
}

// ---- Message list -------------------------------------------------------------------------

int messageListFigure(const std::string &folder, int pairs) {
    kavrin::Engine library;
    library.init();
    std::vector<char> records(8u << 20), strings(32u << 20);
    size_t listedFiles = 0, files = 0;
    bool failed = false;
    const auto list = [&] {
        MessageListBuffers b{records.data(), static_cast<uint32_t>(records.size()), 0,
                             strings.data(), static_cast<uint32_t>(strings.size()), 0};
        const auto start = Clock::now();
        if (kavrin::getMessageList(library, folder, b) != KAVRIN_QUERY_OK) failed = true;
        const double s = seconds(start, Clock::now());
        listedFiles = b.recordsUsed / sizeof(MessageListRecord) - 1;
        return s;
    };
    // The floor: find the files, open each by its path, read its first 512 bytes.
    const auto loop = [&] {
        char head[512];
        const auto start = Clock::now();
        files = 0;
        if (DIR *dir = opendir(folder.c_str())) {
            while (const dirent *e = readdir(dir)) {
                if (e->d_name[0] == '.') continue;
                const std::string path = folder + "/" + e->d_name;
                const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) continue;
                keep(read(fd, head, sizeof head));
                close(fd);
                ++files;
            }
            closedir(dir);
        } else {
            failed = true;
        }
        return seconds(start, Clock::now());
    };
    double listSeconds = 0, loopSeconds = 0;
    const Ratios r = paired(pairs, 2, list, loop, &listSeconds, &loopSeconds);
    if (failed || listedFiles != files) {
        std::fprintf(stderr, "inprocess: the message list of %s failed (%zu of %zu files)\n", folder.c_str(),
                     listedFiles, files);
        return 1;
    }
    std::printf("message_list %.3f %.3f %.3f %.2f %.2f %zu\n", r.median, r.min, r.max, listSeconds * 1e3,
                loopSeconds * 1e3, files);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    std::string folder, shapes, backEnds;
    int pairs = 101, listPairs = 33;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&](std::string_view option) { return std::string(arg.substr(option.size())); };
        if (arg.starts_with("--folder=")) {
            folder = value("--folder=");
        } else if (arg.starts_with("--pairs=")) {
            pairs = std::max(7, std::atoi(value("--pairs=").c_str()));
            listPairs = std::max(7, pairs / 3);
        } else if (arg.starts_with("--shapes=")) {
            shapes = value("--shapes=");
        } else if (arg.starts_with("--back-ends=")) {
            backEnds = value("--back-ends=");
        } else {
            std::fprintf(stderr, "usage: %s [--folder=DIR] [--pairs=N] [--shapes=a,b] [--back-ends=a,b]\n", argv[0]);
            return 2;
        }
    }
    int failures = 0;
    if (!(shapes == "none")) failures += formatBodyFigures(pairs, shapes, backEnds);
    if (!folder.empty()) failures += messageListFigure(folder, listPairs);
    return failures ? 1 : 0;
}

// In-process figures (Google Benchmark): formatBody on 60 KB texts of each
// shape beside memcpy of the same bytes, each at a quarter of the size too
// (time per byte must not grow with the text); and, with --folder=DIR, the
// message list of that folder beside a bare loop that opens each of its files
// and reads the first 512 bytes.
//
// formatBody and memcpy also report fastest_ns, the fastest single call: on
// a shared machine whole stretches of a second run slower (another guest on
// the same core), and the fastest call is what the code itself costs.  Each
// formatBody call is timed alone (the text is copied in untimed); memcpy is
// timed sixteen copies at a time, so the clock's own cost does not flatter
// the floor.
//
//   inprocess [--folder=DIR] [Google Benchmark options]
#include <benchmark/benchmark.h>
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
#include "kavrin/library.h"
#include "text_engine.h"

namespace {

using kavrin::BodyBuffer;
using Clock = std::chrono::steady_clock;

constexpr size_t kTextSize = 60 * 1024;
constexpr uint32_t kBufferSize = KAVRINW_BUFFER_SIZE;

// One shape: a text and the formatBody arguments it is meant for.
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

void formatBody(benchmark::State &state, const Shape &shape, size_t size) {
    const std::string text = shape.make(size);
    Buffers b;
    auto load = [&] {
        BodyBuffer body{b.data.get(), b.scratch.get(), kBufferSize, static_cast<uint32_t>(text.size())};
        std::memcpy(body.data, text.data(), text.size());
        body.data[text.size()] = '\0';
        return body;
    };
    BodyBuffer check = load();
    if (!kavrin::formatBody(check, shape.flags, shape.reflow, shape.lineLength, shape.tabSize)) {
        state.SkipWithError("the formatted text does not fit the buffer");
        return;
    }
    double fastest = 1e9;
    for (auto _ : state) {
        BodyBuffer body = load();
        benchmark::ClobberMemory();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(kavrin::formatBody(body, shape.flags, shape.reflow, shape.lineLength, shape.tabSize));
        benchmark::ClobberMemory();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        fastest = std::min(fastest, seconds);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["fastest_ns"] = fastest * 1e9;
}

void copyBaseline(benchmark::State &state, size_t size) {
    constexpr int kCopies = 16;
    const std::string text = prose(size);
    Buffers b;
    double fastest = 1e9;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kCopies; ++i) {
            std::memcpy(b.data.get(), text.data(), text.size());
            benchmark::ClobberMemory();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        fastest = std::min(fastest, seconds / kCopies);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCopies * text.size()));
    state.counters["fastest_ns"] = fastest * 1e9;
}

// ---- Message list ---------------------------------------------------------------------

void messageList(benchmark::State &state, const std::string &folder) {
    kavrin::Library library;
    library.init();
    std::vector<char> records(8u << 20), strings(32u << 20);
    size_t listed = 0;
    for (auto _ : state) {
        MessageListBuffers b{records.data(), static_cast<uint32_t>(records.size()), 0,
                             strings.data(), static_cast<uint32_t>(strings.size()), 0};
        if (library.messageList(folder, b) != KAVRIN_QUERY_OK) {
            state.SkipWithError("message list failed");
            return;
        }
        listed = b.recordsUsed / sizeof(MessageListRecord) - 1;
    }
    state.SetLabel(std::to_string(listed) + " files");
}

// The floor: find the files, open each by its path, read its first 512
// bytes.
void bareLoop(benchmark::State &state, const std::string &folder) {
    char head[512];
    size_t files = 0;
    for (auto _ : state) {
        files = 0;
        DIR *dir = opendir(folder.c_str());
        if (dir == nullptr) {
            state.SkipWithError("cannot open the folder");
            return;
        }
        while (const dirent *e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            const std::string path = folder + "/" + e->d_name;
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            benchmark::DoNotOptimize(read(fd, head, sizeof head));
            close(fd);
            ++files;
        }
        closedir(dir);
    }
    state.SetLabel(std::to_string(files) + " files");
}

}  // namespace

int main(int argc, char **argv) {
    std::string folder;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--folder=")) folder = argv[i] + std::strlen("--folder=");
        else args.push_back(argv[i]);
    }
    // Each figure is the best of several repetitions: the machine may be busy.
    auto best = [](benchmark::internal::Benchmark *b, double minTime) {
        b->MinTime(minTime)->Repetitions(7)->ReportAggregatesOnly(true)->ComputeStatistics(
            "min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); });
    };
    for (const Shape &shape : kShapes) {
        for (size_t size : {kTextSize, kTextSize / 4}) {
            const std::string name = std::string("format_body/") + shape.name + "/" + std::to_string(size);
            best(benchmark::RegisterBenchmark(name.c_str(), formatBody, shape, size)->UseManualTime(), 0.05);
        }
    }
    for (size_t size : {kTextSize, kTextSize / 4})
        best(benchmark::RegisterBenchmark(("memcpy/" + std::to_string(size)).c_str(), copyBaseline, size)
                 ->UseManualTime(),
             0.05);
    if (!folder.empty()) {
        // Google Benchmark runs each once before it times it, so both start warm.
        best(benchmark::RegisterBenchmark("message_list", messageList, folder)->Unit(benchmark::kMillisecond), 0.3);
        best(benchmark::RegisterBenchmark("bare_loop", bareLoop, folder)->Unit(benchmark::kMillisecond), 0.3);
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

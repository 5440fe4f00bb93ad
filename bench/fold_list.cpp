// The file viewer's load: a converted text of LINES lines (100 000) into
// the fold list and its first screen painted, against QPlainTextEdit's
// setPlainText of the same text and its first paint, in the same run, and
// the heap each holds per line.  Prints one line:
//   fold_ms plain_ms fold_bytes_per_line plain_bytes_per_line
// Run offscreen (QT_QPA_PLATFORM=offscreen): bench/run does.
#include <kavrinw.h>
#include <malloc.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/fold_list.h"
#include "platform/cp1252.h"
#include "testing/cim_writer.h"

namespace {

namespace w = kavrin::writer;

// Counts the bytes malloc currently has handed out from its arenas. The difference of two readings
// is what was kept between them; temporaries freed in the meantime drop out.
size_t heapInUse() { return mallinfo2().uordblks; }

// Real converted text: a thread of long messages through the library, as
// the viewer converts it, repeated to the line count.
std::vector<std::string> convertedLines(size_t count, const std::filesystem::path &dir) {
    w::ForumThreadFile thread = w::replyChainThread(40);
    for (size_t i = 0; i < thread.messages.size(); ++i) {
        std::string text;
        // Each paragraph runs past 100 characters and carries a tab and the byte E9, so wrapping,
        // tab expansion and the later cp1252 decoding all have work to do.
        for (int p = 0; p < 12; ++p)
            text += "Paragraph " + std::to_string(p) + " of message " + std::to_string(i) +
                    ": the locomotive left the depot at dawn, \xE9tait late, and the timetable\tsaid otherwise.\r\n\r\n";
        thread.messages[i].text = text;
    }
    const std::string source = (dir / "thread.thd").string();
    const std::string output = (dir / "viewer.tmp").string();
    w::write(source, thread);
    const char *specs[] = {source.c_str(), nullptr};
    KAVRININIT();
    KAVRINMAIN(NoSeparators | AnsiCharset | Header | MessageText | LineWrap | ExpandTabs, 0, 80, 8, output.c_str(), specs,
               nullptr);
    const std::string bytes = w::readBytes(output);
    std::vector<std::string> one;
    // Splits at CR LF without keeping it. "ab\r\ncd" gives "ab", then "cd" from the end-of-text
    // case, where at becomes 8 and ends the loop. A closing CR LF adds no empty line, but a blank
    // line inside the text stays as an empty string.
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) end = bytes.size();
        one.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    // Cycles through the converted lines: with 3 of them and a count of 7 the indexes are 0 1 2 0
    // 1 2 0. With no converted lines the result stays empty, which main detects by its size.
    std::vector<std::string> lines;
    while (lines.size() < count && !one.empty()) lines.push_back(one[lines.size() % one.size()]);
    return lines;
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const int repeat = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kavrin-bench-foldlist";
    std::filesystem::create_directories(dir);
    const std::vector<std::string> lines = convertedLines(count, dir);
    // The lines are in memory by now, so no file access falls into the timed part.
    std::filesystem::remove_all(dir);
    if (lines.size() != count) {
        std::fprintf(stderr, "fold_list: no converted text\n");
        return 1;
    }
    // The same text for the text edit, decoded as the fold list shows it.
    QString plain;
    for (const std::string &line : lines) {
        plain += QString::fromStdString(kavrin::platform::cp1252ToUtf8(line));
        plain += QLatin1Char('\n');
    }

    const QFont font(QStringLiteral("DejaVu Sans Mono"), 10);
    QWidget window;
    window.resize(800, 600);
    window.show();
    // Shows the parent before the first run, so that its own first display is not charged to
    // either control.
    QApplication::processEvents();

    double foldBest = 1e30;
    double plainBest = 1e30;
    // The times keep the best run, while these two are overwritten and so report the last run.
    size_t foldBytes = 0;
    size_t plainBytes = 0;
    for (int run = 0; run < repeat; ++run) {
        {
            wkavrin::FoldListConfig config;
            config.width = 780;
            config.height = 580;
            config.parent = &window;
            config.font = &font;
            // Heap and clock are read before the list exists, so both figures include creating the
            // control as well as filling it.
            const size_t before = heapInUse();
            const auto start = std::chrono::steady_clock::now();
            wkavrin::QFoldList *list = CREATEFOLDLIST(&config);
            // Drawing stays off during the adds and has to be on again before the repaint below.
            FOLDLISTENABLEDRAW(list, 0);
            wkavrin::WKVFLItem *previous = nullptr;
            // Each call gets the item returned by the one before, null for the first, which chains
            // the lines in order.
            for (const std::string &line : lines) previous = FOLDLISTADDITEM(list, previous, nullptr, line.c_str(), 1, 0, 0, 1, 0);
            FOLDLISTENABLEDRAW(list, 1);
            // repaint() paints before it returns, so the paint is inside the measured time;
            // update() would only queue it.
            list->viewport()->repaint();
            foldBest = std::min(foldBest, msSince(start));
            // Must be read before the list is deleted, or the memory it holds would no longer
            // show.
            foldBytes = heapInUse() - before;
            DELETEFOLDLIST(list);
        }
        {
            auto *edit = new QPlainTextEdit(&window);
            edit->setFont(font);
            edit->setGeometry(0, 0, 780, 580);
            // A child added to a window already visible stays hidden until shown explicitly.
            edit->show();
            QApplication::processEvents();
            // Read after the edit is built and shown, so these figures cover only loading the text
            // and painting it.
            const size_t before = heapInUse();
            const auto start = std::chrono::steady_clock::now();
            edit->setPlainText(plain);
            edit->viewport()->repaint();
            plainBest = std::min(plainBest, msSince(start));
            plainBytes = heapInUse() - before;
            delete edit;
        }
        // Handles events left over from this run so that they do not land in the next one's
        // timing.
        QApplication::processEvents();
    }
    std::printf("%.2f %.2f %.1f %.1f\n", foldBest, plainBest, static_cast<double>(foldBytes) / static_cast<double>(count),
                static_cast<double>(plainBytes) / static_cast<double>(count));
    return 0;
}

// The C exports: they drive one process-wide library instance, one call at a
// time, as the C interface promises its callers.  This is
// the only code that takes caller-owned areas and hands back 16-bit codes to
// foreign callers; the C++ face gives the same results as values.
#include <kavrinw.h>

#include <string>
#include <vector>

#include "engine.h"
#include "queries.h"

// A test build may report another version to exercise callers' version checks.
#ifndef KAVRINW_REPORTED_MAJOR
#define KAVRINW_REPORTED_MAJOR KAVRINW_VERSION_MAJOR
#endif
#ifndef KAVRINW_REPORTED_MINOR
#define KAVRINW_REPORTED_MINOR KAVRINW_VERSION_MINOR
#endif

namespace {

kavrin::Engine &instance() {
    static kavrin::Engine engine;
    return engine;
}

}  // namespace

extern "C" {

KAVRINW_API uint16_t KAVRININIT(void) { return instance().init(); }

KAVRINW_API uint16_t KAVRINEXIT(void) { return instance().exit(); }

KAVRINW_API void KAVRINVER(int16_t *major, int16_t *minor) {
    if (major) *major = KAVRINW_REPORTED_MAJOR;
    if (minor) *minor = KAVRINW_REPORTED_MINOR;
}

KAVRINW_API uint16_t KAVRINMAIN(uint16_t flags, int16_t leftMargin, int16_t lineLength, int16_t tabSize,
                                const char *outputPath, const char *const *fileSpecs,
                                const KAVRIN_STATUSSINK *statusWindow) {
    try {
        kavrin::ConvertRequest request;
        request.flags = flags;
        request.leftMargin = leftMargin;
        request.lineLength = lineLength;
        request.tabSize = tabSize;
        request.outputPath = outputPath ? outputPath : "";
        if (fileSpecs) {
            for (const char *const *spec = fileSpecs; *spec; ++spec) request.fileSpecs.emplace_back(*spec);
        }
        kavrin::StatusSink sink;
        if (statusWindow && statusWindow->report) {
            KAVRIN_STATUSSINK window = *statusWindow;
            sink = [window](const kavrin::FileReport &report) {
                std::string name(report.name12);
                return window.report(window.context, report.resultCode, name.c_str()) != 0;
            };
        }
        return instance().convert(request, sink);
    } catch (...) {
        // Nothing may cross the C boundary; running out of memory ends the run.
        return KAVRIN_OUTPUT_FAILED;
    }
}

KAVRINW_API uint16_t DLL_GETFOLDERLIST(const char *cabinetDir, void *buffer, uint16_t bufferSize) {
    try {
        return kavrin::getFolderList(cabinetDir ? cabinetDir : "", buffer, bufferSize);
    } catch (...) {
        return KAVRIN_QUERY_FULL;
    }
}

KAVRINW_API uint16_t DLL_GETMESSAGELIST(const char *folderPath, MessageListBuffers *buffers,
                                        const KAVRIN_PROGRESSSINK *window) {
    if (!instance().initialised()) return KAVRIN_NOT_INITIALISED;
    if (!buffers) return KAVRIN_QUERY_FULL;
    try {
        kavrin::ProgressSink progress;
        if (window && window->progress) {
            KAVRIN_PROGRESSSINK sink = *window;
            progress = [sink](uint16_t count, uint32_t stringsUsed) {
                return sink.progress(sink.context, count, stringsUsed) != 0;
            };
        }
        return kavrin::getMessageList(instance(), folderPath ? folderPath : "", *buffers, progress);
    } catch (...) {
        return KAVRIN_QUERY_FULL;
    }
}

KAVRINW_API uint16_t DLL_GETTHREADMAP(const char *threadPath, ThreadMapNode *nodes, char *textArea,
                                      uint32_t textAreaSize, uint16_t flags, int16_t lineLength,
                                      int16_t tabSize, uint16_t nodeCapacity) {
    try {
        return kavrin::getThreadMap(instance(), threadPath ? threadPath : "", nodes, nodeCapacity, textArea,
                                    textAreaSize, flags, lineLength, tabSize);
    } catch (...) {
        return KAVRIN_THREAD_UNREADABLE;
    }
}

}  // extern "C"

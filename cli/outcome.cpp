#include "cli/outcome.h"

#include <dirent.h>

#include <cerrno>

#include "app/core/result_texts.h"
#include "cli/cabinet.h"
#include "cli/file_facts.h"
#include "kavrin/library.h"
#include "platform/path.h"

namespace kavrin::cli {

namespace {

// Why the library found nothing: for a pattern, its directory; for a name,
// the file.  Nothing when there really is no such file.
std::optional<std::string> notFoundReason(const std::string &path) {
    if (platform::hasWildcards(platform::namePart(path))) {
        const std::string dir(platform::directoryPart(path));
        DIR *d = ::opendir(dir.empty() ? "." : dir.c_str());
        if (d == nullptr) return "cannot read the directory: " + systemReason(errno);
        ::closedir(d);
        return std::nullopt;
    }
    std::optional<std::string> reason = whyNotReadable(path);
    if (reason && *reason == "no such file") return std::nullopt;
    return reason;
}

}  // namespace

std::string_view statusName(FileStatus status) {
    switch (status) {
    case FileStatus::Converted: return "converted";
    case FileStatus::Partial: return "partial";
    case FileStatus::Failed: return "failed";
    case FileStatus::Skipped: return "skipped";
    }
    return {};
}

FileStatus statusFromName(std::string_view name) {
    for (const FileStatus status : {FileStatus::Converted, FileStatus::Partial, FileStatus::Skipped})
        if (statusName(status) == name) return status;
    return FileStatus::Failed;
}

std::string reportText(uint16_t code, const std::string &path) {
    std::string text(wkavrin::resultText(code));
    if (code == ResultFileNotFound)
        if (const auto reason = notFoundReason(path)) text += " (" + *reason + ")";
    return text;
}

std::string failureReason(uint16_t code, const std::string &path) {
    switch (code) {
    case ResultFileNotFound: return notFoundReason(path).value_or("no such file");
    case ResultInvalidFormat: {
        const uint8_t kind = Library::probeKind(path);
        if (kind == KindNotCim) return "not a CIM file";
        return "a CIM file of a kind no converter reads (" + probeName(kind) + ")";
    }
    case ResultCannotOpen: return "cannot be opened: " + whyNotReadable(path).value_or("unknown reason");
    case ResultHeaderUnreadable: return "a header cannot be read";
    case ResultTextUnreadable: return "the message text cannot be read";
    default: return "result " + std::to_string(code);
    }
}

void Tally::add(FileStatus status) {
    switch (status) {
    case FileStatus::Converted: ++converted; break;
    case FileStatus::Partial: ++partial; break;
    case FileStatus::Failed: ++failed; break;
    case FileStatus::Skipped: break;
    }
}

std::string Tally::summary() const {
    const size_t total = converted + partial + failed;
    return std::to_string(total) + (total == 1 ? " file: " : " files: ") + std::to_string(converted) +
           " converted, " + std::to_string(partial) + " partly read, " + std::to_string(failed) + " failed";
}

}  // namespace kavrin::cli

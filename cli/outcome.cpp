/*
 * Turns the library's result code and read extent for one file into a status, a short reason and a
 * message. outcomeOf() leads: a failure code goes to failureReason() and reportText(), a converted
 * file to partialReason(). Several reasons come from looking at the path again after the run, so
 * they describe the file as it is then. Tally counts the resulting statuses for the closing line.
 */
#include "cli/outcome.h"

#include <dirent.h>
#include <sys/stat.h>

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
        // A pattern without a directory part is looked up in the current directory, hence ".".
        DIR *d = ::opendir(dir.empty() ? "." : dir.c_str());
        if (d == nullptr) return "cannot read the directory: " + systemReason(errno);
        ::closedir(d);
        return std::nullopt;
    }
    std::optional<std::string> reason = whyNotReadable(path);
    // Matched by its exact words: with another wording, reportText() would add the reason in
    // brackets to a message that already says the file was not found.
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
    // Failed is left out because it is the fallback: "failed" and an unknown text end alike.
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

std::optional<std::string> partialReason(const std::string &path, const ReadExtent &extent) {
    std::string reason;
    if (!extent.complete) {
        struct stat st {};
        // Byte counts are given only when the missing amount is known and the size can be read. A
        // file of 287 bytes with 215 missing gives "only 287 of 502 bytes could be read".
        if (extent.endsInsideRecord || extent.missingBytes == 0 || ::stat(path.c_str(), &st) != 0) {
            reason = "the file ends inside a record";
        } else {
            const auto size = static_cast<uint64_t>(st.st_size);
            reason = "only " + std::to_string(size) + " of " + std::to_string(size + extent.missingBytes) +
                     " bytes could be read";
        }
    }
    if (extent.textCut)
        reason += (reason.empty() ? "" : "; ") + std::string("the text is larger than the work buffer and was cut short");
    if (reason.empty()) return std::nullopt;
    return reason;
}

FileOutcome outcomeOf(const Report &report) {
    FileOutcome o;
    if (report.code != ResultConverted) {
        o.status = FileStatus::Failed;
        o.reason = failureReason(report.code, report.path);
        o.message = reportText(report.code, report.path);
        return o;
    }
    // Puts "; " between two texts only when neither is empty.
    const auto join = [](std::string a, const std::string &b) { return b.empty() ? a : a.empty() ? b : a + "; " + b; };
    if (const auto partial = partialReason(report.path, report.extent)) {
        o.status = FileStatus::Partial;
        o.reason = join(*partial, report.note);
        // The remark on incomplete text is for missing bytes; a cut at the work buffer is already
        // told by its own reason.
        o.message = join(*partial + (report.extent.complete ? "" : "; the text is incomplete"), report.note);
        return o;
    }
    // The status keeps its default, Converted. Without a note the message stays unset, so there is
    // nothing to report.
    o.reason = report.note;
    if (!report.note.empty()) o.message = report.note;
    return o;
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
    // Skipped files are in none of the three counters, so the total leaves them out.
    const size_t total = converted + partial + failed;
    return std::to_string(total) + (total == 1 ? " file: " : " files: ") + std::to_string(converted) +
           " converted, " + std::to_string(partial) + " partly read, " + std::to_string(failed) + " failed";
}

}  // namespace kavrin::cli

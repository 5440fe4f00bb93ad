/*
 * Collects the extra files of a job as pending streams and puts them in place together or not at
 * all. write creates or resumes the stream of a path, pausing the one written before, and records
 * which source the file belongs to. commit places the streams in order; unplace undoes that, and
 * the destructor abandons whatever is left.
 */
#include "cli/job_outputs.h"

#include <unistd.h>

namespace kavrin::cli {

JobOutputs::~JobOutputs() { abandon(); }

JobOutputs::Pending *JobOutputs::find(const std::string &path) {
    const auto found = byPath_.find(path);
    return found == byPath_.end() ? nullptr : found->second;
}

std::optional<OutputFailure> JobOutputs::open(const std::string &path, bool dropWhenEmpty) {
    if (writing_ != nullptr)
        if (auto failed = writing_->stream->pause()) return failed;
    // byPath_ and writing_ point into pending_; a deque keeps its elements where they are when one
    // is added at the end, which a vector would not.
    pending_.push_back(Pending{path, std::make_unique<OutputStream>(path, dropWhenEmpty)});
    writing_ = &pending_.back();
    byPath_.emplace(path, writing_);
    return writing_->stream->open();
}

std::optional<OutputFailure> JobOutputs::write(size_t source, FileColumn column, const std::string &path,
                                               std::string_view bytes) {
    Pending *file = find(path);
    const bool made = file == nullptr;
    if (made) {
        if (auto failed = open(path, false)) return failed;
        file = writing_;
    } else if (file != writing_) {
        if (writing_ != nullptr)
            if (auto failed = writing_->stream->pause()) return failed;
        writing_ = file;
    }
    if (auto failed = file->stream->write(bytes)) return failed;
    // A source writes its pieces of a file one after another; a file made
    // here is kept even when empty, so it is named too.
    const bool known = !files_.empty() && files_.back().source == source && files_.back().column == column &&
                       files_.back().path == path;
    // An empty write to a file that already exists records nothing, so a source without mail does
    // not name a shared mbox.
    if (!known && (made || !bytes.empty())) files_.push_back(FurtherFile{source, column, path});
    return std::nullopt;
}

void JobOutputs::handBack(size_t source, std::string bytes) {
    if (!bytes.empty()) pieces_.push_back(Piece{source, std::move(bytes)});
}

std::optional<OutputFailure> JobOutputs::commit() {
    writing_ = nullptr;
    for (Pending &p : pending_) {
        // The failing stream has placed still false, so unplace() removes only the files committed
        // before it.
        if (auto failed = p.stream->commit()) {
            unplace();
            abandon();
            return failed;
        }
        p.placed = p.stream->placedByRun();
    }
    // A file that was opened but written nothing is no further file of a source.
    std::erase_if(files_, [&](const FurtherFile &f) { return !find(f.path)->stream->holdsResult(); });
    return std::nullopt;
}

void JobOutputs::unplace() {
    for (Pending &p : pending_)
        if (p.placed) {
            ::unlink(p.path.c_str());
            p.placed = false;
        }
}

void JobOutputs::abandon() {
    writing_ = nullptr;
    for (Pending &p : pending_) p.stream->abandon();
}

}  // namespace kavrin::cli

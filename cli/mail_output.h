// The mail of a run (--mail mbox|eml of `export` and `convert`): what each
// job writes of its files' messages, and the writing itself on a worker.
//
// Every file of a job is read once as a document; its messages become mail
// messages (export/mail_build.h).  The mail is a part of the job
// (cli/job_outputs.h): an mbox is written whole by the job that holds all of
// its files (`convert -o`, `export --single`); in a per-file export each job
// hands its entries back, and the run joins them, in job order, into the
// folder's mbox.  The .eml files of a job are written beside its text output
// and put in place with it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/job_outputs.h"
#include "kavrin/library.h"

namespace kavrin::rescue {
class AttachmentDirectory;
}

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace kavrin::cli {

struct OutputControls;

enum class MailForm { Mbox, Eml };

// The options of the command line.
struct MailControls {
    std::string form;          // "", "mbox", "eml"
    std::string attachments;   // a directory, or ""
    CLI::Option *formOption = nullptr;
    CLI::Option *attachmentsOption = nullptr;
    bool wanted() const { return !form.empty(); }
};

// Registers --mail and --attachments on a command.
void addMailOptions(CLI::App &command, MailControls &controls, const std::string &mailHelp);

// What every job of a run shares.
struct MailRun {
    MailForm form = MailForm::Mbox;
    ReadOptions read;  // how the texts are read: the run's character set, tabs and empty lines, never wrapped
    std::shared_ptr<const rescue::AttachmentDirectory> attachments;  // none: nothing is attached
};

// The mail run of the controls, with the attachment directory opened (its
// absolute path replaces the one given).  Throws CannotStart when that
// directory cannot be read.
std::shared_ptr<const MailRun> mailRun(MailControls &mail, const OutputControls &text);

// One source of a job.
struct MailFile {
    std::string path;       // the file (or, with missing, the pattern that matched nothing)
    bool missing = false;
    std::string shownPath;  // for the X-Kavrin-Source field (UTF-8)
    // With .eml files: they are emlDir/STEM.eml for a file of one message,
    // emlDir/STEM-001.eml, -002, ... for the messages of a thread.
    std::string emlDir;
    std::string emlStem;
    bool numbered = false;
};

// The .eml file name of a message.
std::string emlName(const MailFile &file, unsigned number);

// The MailFile of a source: its kind decides whether its messages are
// numbered; the stem is left to emlStems.
MailFile mailFile(const std::string &path, uint8_t kind, std::string shownPath, const std::string &emlDir);

// Gives the files that share a directory their .eml stems, in order: the
// name without its extension, made a safe file name (UTF-8), numbered where
// it would clash with an earlier one ("NAME (2)"), or with a thread's
// numbered files ("T-001" beside the thread T).
void assignEmlStems(std::vector<MailFile *> &files);

struct JobMail {
    std::shared_ptr<const MailRun> run;
    std::vector<MailFile> files;  // in the order the job converts them
    // With an mbox: the file the job writes whole; empty when its entries go
    // back to the run, for the job's joined file.
    std::string mbox;
    // A job without text output: the mail reports every file.
    bool reports = false;
};

// The part of a job that writes (or hands back) the mail of its files.  A
// file whose text is too large for the library's work buffer is read again
// with a larger one.
JobPart mailPart(std::shared_ptr<const JobMail> mail);

}  // namespace kavrin::cli

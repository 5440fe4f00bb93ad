// kavrin convert SPEC... (-o FILE | --each DIR [--ext EXT])
// With --mail: one mbox (-o) or one .eml per message (--each) instead.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/interrupt.h"
#include "cli/mail_output.h"
#include "cli/naming.h"
#include "cli/outcome.h"
#include "cli/run_check.h"
#include "cli/run_options.h"
#include "cli/runner.h"
#include "cli/text.h"
#include "platform/dir_search.h"
#include "platform/path.h"

namespace kavrin::cli {

namespace {

// The option pointers tell an option that was given from one left at its default. CLI11 owns them,
// so the application must outlive the run: eachFileJobs still asks extOption for its count then.
struct ConvertArgs {
    std::vector<std::string> specs;
    std::string output;
    std::string each;
    std::string ext;
    unsigned jobs = defaultJobs();
    bool quiet = false;
    bool dryRun = false;
    OutputControls controls;
    MailControls mail;
    CLI::Option *outputOption = nullptr;
    CLI::Option *eachOption = nullptr;
    CLI::Option *extOption = nullptr;
};

// One job per matching file in the multiple-files mode; a specification that
// matches nothing stays in the list, to be reported in its place.
std::vector<Job> eachFileJobs(const ConvertArgs &args) {
    // Null means that --ext was not given, which an empty string could not tell apart from an
    // empty extension.
    const std::string *ext = args.extOption->count() > 0 ? &args.ext : nullptr;
    std::vector<Job> jobs;
    for (const std::string &spec : args.specs) {
        const std::string dir(platform::directoryPart(spec));
        const std::vector<std::string> names = platform::findFiles(spec);
        // This placeholder has no sources, no output and a count of 0; only the specification is
        // filled in.
        if (names.empty()) jobs.push_back(Job{{}, {}, 0, spec, {}});
        for (const std::string &name : names)
            jobs.push_back(Job{{dir + name}, platform::joinPath(args.each, outputName(name, ext)), 1, {}, {}});
    }
    return jobs;
}

// The patterns go into the job unexpanded; their matches are only counted here. A pattern without
// a match counts as 1, so that it still weighs in the total: patterns that match 3 and 0 files
// make 4.
Job singleOutputJob(const ConvertArgs &args) {
    Job job{args.specs, args.output, 0, {}, {}};
    for (const std::string &spec : args.specs) job.files += std::max<size_t>(platform::countFiles(spec), 1);
    return job;
}

// The mail of the sources instead of their text: one mbox (-o), or the .eml
// files of every source in the directory of --each.
std::vector<Job> mailJobs(const ConvertArgs &args, const std::shared_ptr<const MailRun> &run) {
    // Sources are gathered from all the patterns before a job is made from them, since one mbox
    // takes them in a single part and the .eml stems are assigned over all of them together.
    const bool single = !args.output.empty();
    std::vector<MailFile> files;
    std::vector<Job> jobs;
    for (const std::string &pattern : args.specs) {
        const std::string dir(platform::directoryPart(pattern));
        const std::vector<std::string> names = platform::findFiles(pattern);
        if (names.empty()) {
            // With one mbox, a pattern that matches nothing becomes an entry marked missing, in
            // its place among the sources. With --each it becomes a job without sources, and such
            // jobs come ahead of those made from files below.
            if (single) {
                MailFile missing;
                missing.path = pattern;
                missing.missing = true;
                files.push_back(std::move(missing));
            }
            else jobs.push_back(Job{{}, {}, 0, pattern});
        }
        for (const std::string &name : names) {
            const std::string path = dir + name;
            files.push_back(mailFile(path, Library::probeKind(path), pathText(path), args.each));
        }
    }
    if (single) {
        Job job = singleOutputJob(args);
        job.text = false;
        job.parts.push_back(mailPart(std::make_shared<JobMail>(JobMail{run, std::move(files), args.output, true})));
        return {std::move(job)};
    }
    // The pointers lead into files, so that vector must not grow before the stems are assigned.
    std::vector<MailFile *> stems;
    for (MailFile &f : files) stems.push_back(&f);
    assignEmlStems(stems);
    for (MailFile &f : files) {
        // The job's output names the first .eml of the source. It has to be worked out before f is
        // moved into the mail part below.
        Job job{{f.path}, platform::joinPath(f.emlDir, emlName(f, 1)), 1, {}};
        job.text = false;
        job.parts.push_back(mailPart(std::make_shared<JobMail>(JobMail{run, {std::move(f)}, {}, true})));
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// A path that exists but is no directory stops a dry run as well, while a missing directory is
// merely announced by it. Missing parents are created too.
void prepareDirectory(const std::string &dir, bool dryRun) {
    std::error_code ec;
    const bool exists = std::filesystem::exists(dir, ec);
    if (exists && !std::filesystem::is_directory(dir, ec))
        throw CannotStart{pathText(absolutePath(dir)) + " is not a directory"};
    if (exists) return;
    if (dryRun) {
        Console::plan("would create the directory " + pathText(absolutePath(dir)));
        return;
    }
    std::filesystem::create_directories(dir, ec);
    if (ec) throw CannotStart{"cannot create the directory " + pathText(absolutePath(dir)) + ": " + ec.message()};
}

// Works out all the jobs, checks their outputs, prepares the directory and only then converts, so
// a refusal by the checks comes before anything is written. runJobs hands over each file's report
// and then the job's result through two hooks; the tally, the messages and the exit status are
// made from these.
int runConvert(ConvertArgs args) {
    Console console(args.quiet);
    const bool single = !args.output.empty();
    const Options options = runOptions(args.controls, single);
    const std::vector<Job> jobs = args.mail.wanted() ? mailJobs(args, mailRun(args.mail, args.controls))
                                  : single           ? std::vector<Job>{singleOutputJob(args)}
                                                     : eachFileJobs(args);

    // Worked out once and given to both checks, so that they judge by the same state of the disk.
    const std::vector<bool> mayExist = outputsThatMayExist(jobs);
    if (const auto reason = checkOutputs(jobs, mayExist)) throw CannotStart{*reason + "; nothing was written"};
    if (const auto reason = checkNoCimOutput(jobs, mayExist, args.controls.append))
        throw CannotStart{*reason + "; nothing was written"};
    if (!single) prepareDirectory(args.each, args.dryRun);
    if (args.dryRun) return describeJobs(jobs, console);

    catchInterrupts();
    Tally tally;
    std::vector<FileStatus> pending;  // the statuses of the job being delivered
    size_t written = 0;
    int repeatingError = 0;  // a full disk is told once, not for every file in flight
    const RunEnd end = runJobs(
        jobs, options, args.jobs, console,
        RunHooks{[&](size_t, const Report &r) {
                     const FileOutcome outcome = outcomeOf(r);
                     // Statuses are only collected here. Whether a file counts as rescued depends
                     // on what became of the job's output, so the tally waits for the hook below.
                     pending.push_back(outcome.status);
                     if (outcome.message) console.fileError(r.path, *outcome.message);
                 },
                 [&](size_t index, const JobResult &result) {
                     const auto failure = callFailure(jobs[index], result);
                     const int error = result.failure ? result.failure->error : 0;
                     // An error of 0 carries no system reason and is told every time. On a full
                     // disk the first failed job is told, repeatingError is set after that, and
                     // later jobs with the same error stay quiet, though their files still count
                     // as failed.
                     if (failure && (error == 0 || error != repeatingError)) console.message(*failure);
                     if (repeatsForEveryFile(error)) repeatingError = error;
                     // A file whose output was not kept was not rescued.
                     const bool kept = result.written || (!failure && !result.cut);
                     // When a job's output is lost, its reports count as Failed whatever they
                     // said: a job with 3 good reports and a failed output adds 3 to the failures.
                     for (FileStatus status : pending) tally.add(kept ? status : FileStatus::Failed);
                     // Sources never converted because their output could not be made.
                     if (failure && pending.empty()) tally.failed += jobs[index].files;
                     // Emptied last, because the next job collects its statuses in the same list.
                     pending.clear();
                     if (result.written) ++written;
                 },
                 {}});

    if (end.interrupted) {
        console.message("interrupted: " + std::to_string(written) + " of " + std::to_string(jobs.size()) +
                        " output files were written; the file being written was removed");
        endByInterrupt();
    }
    console.summary(tally.summary());
    if (end.writeFailure) {
        console.message("the run stopped at the first write failure: " + std::to_string(written) + " of " +
                        std::to_string(jobs.size()) + " output files were written");
        // Status 3 tells the caller that nothing was written, so it is kept for a run that put no
        // output in place; a single finished output makes it 1.
        return written > 0 ? kExitSomeFailed : kExitCannotStart;
    }
    return tally.failed + tally.partial > 0 ? kExitSomeFailed : kExitOk;
}

}  // namespace

void addConvertCommand(CLI::App &app, Action &action) {
    // CLI11 keeps references to these fields and fills them during parsing, after this function
    // has returned, so they live in a shared_ptr that the callback holds.
    auto args = std::make_shared<ConvertArgs>();
    CLI::App *cmd = app.add_subcommand("convert", "Convert CIM message files into text");
    cmd->add_option("SPEC", args->specs, "Files to convert: paths, or patterns such as 'CABINET/MAIL.FLD/*.PLX'")
        ->required()
        ->type_name("SPEC");
    args->outputOption = cmd->add_option("-o,--output", args->output,
                                         "Convert everything into this one file ('-': standard output)")
                             ->type_name("FILE");
    args->eachOption = cmd->add_option("--each", args->each,
                                       "Convert every file into a file of its own in this directory, with the "
                                       "same name (or with the extension of --ext)")
                           ->type_name("DIR")
                           ->excludes(args->outputOption);
    args->extOption = cmd->add_option("--ext", args->ext, "With --each: give the output files this extension")
                          ->type_name("EXT")
                          ->needs(args->eachOption);
    addRunControls(*cmd, args->jobs, args->quiet, args->dryRun);
    addOutputOptions(*cmd, args->controls, true);
    // get_option throws for a name that is not registered, so this has to follow addOutputOptions.
    cmd->get_option("--append")->needs(args->outputOption);
    addMailOptions(*cmd, args->mail,
                   "Write the messages as mail instead of text: mbox (one mbox file, with -o) or eml (one .eml "
                   "file per message, with --each), in UTF-8, for a mail client");
    cmd->footer(
        "Every file the specifications match is converted, either into one output file (-o) or into one "
        "output file per source (--each).  A specification is a path whose last part may hold the "
        "wildcards * and ?, matched without regard to case (quote it so the shell leaves it alone).  "
        "Every file that fails, or that could be read only in part, is named on standard error with the "
        "reason.\n\n"
        "Defaults: line separated text, standard header, message text, ANSI characters, lines wrapped at 80 "
        "without margin, tabs expanded every 8 columns.  An existing output file is replaced, once the new "
        "one is complete, unless --append is given; a CIM message file is never replaced or appended to.\n\n"
        "Exit status: 0 when every file was converted, 1 when some failed or were read only in part, 2 for a "
        "wrong command line, 3 when the run could not start (nothing was written then).\n\n"
        "Examples:\n"
        "  kavrin convert 'CIM/CABINET/MAIL.FLD/*.PLX' -o mail.txt\n"
        "  kavrin convert 'CIM/BASKET.IN/*.*' --each converted --ext txt --charset utf8 --jobs 4\n"
        "  kavrin convert 'CIM/CABINET/RAILWAY.FLD/*.*' --mail mbox -o railway.mbox");

    cmd->callback([args, cmd, &action] {
        // excludes() above forbids giving both outputs but does not ask for one of them.
        if (args->outputOption->count() == 0 && args->eachOption->count() == 0)
            throw CLI::ValidationError("give the output: -o FILE or --each DIR");
        // runConvert tells its two modes apart by whether output is empty, so an empty name for -o
        // would be taken for --each.
        if (args->outputOption->count() > 0 && args->output.empty())
            throw CLI::ValidationError("--output", "the output file name is empty");
        if (args->eachOption->count() > 0 && args->each.empty())
            throw CLI::ValidationError("--each", "the output directory is empty");
        if (args->controls.append && args->output == OutputFile::kStandardOutput)
            throw CLI::ValidationError("--append", "cannot append to standard output");
        checkOutputOptions(args->controls);
        if (args->mail.wanted()) {
            // Because -o and --each exclude each other, asking mbox for the one and eml for the
            // other also rules out the wrong pairing.
            if (args->mail.form == "mbox" && args->outputOption->count() == 0)
                throw CLI::ValidationError("--mail", "mbox writes one file: give it with -o FILE");
            if (args->mail.form == "eml" && args->eachOption->count() == 0)
                throw CLI::ValidationError("--mail", "eml writes one file per message: give their directory with --each DIR");
            // What only a text output has.
            for (const char *name : {"--format", "--header", "--no-text", "--map", "--wrap", "--no-wrap", "--margin",
                                     "--append", "--ext"})
                if (cmd->get_option(name)->count() > 0)
                    throw CLI::ValidationError(name, "cannot be used with --mail, which writes no text output");
        }
        // Only stored here; the caller runs it once parsing is over. The run gets its own copy of
        // the arguments.
        action = [args] { return runConvert(*args); };
    });
}

}  // namespace kavrin::cli

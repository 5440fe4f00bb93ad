/*
 * Turns the messages of a job's files into mail, as one mbox, as pieces for a joined mbox, or as
 * one .eml file per message. mailRun settles what all jobs share, mailFile and assignEmlStems fix
 * the names, and mailPart packs a job's dry-run text with a function that later calls writeMail on
 * the worker. writeMail reads each file, has the messages built and rendered, and passes the bytes
 * to JobOutputs, which decides when files appear. The stems must be assigned before mailPart is
 * called, because its plan already spells out the .eml names.
 */
#include "cli/mail_output.h"

#include <CLI/CLI.hpp>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "cli/cabinet.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/file_facts.h"
#include "cli/interrupt.h"
#include "cli/naming.h"
#include "cli/run_options.h"
#include "cli/runner.h"
#include "cli/text.h"
#include "export/mail_attach.h"
#include "export/mail_build.h"
#include "export/mail_message.h"
#include "platform/path.h"

namespace kavrin::cli {

namespace {

constexpr std::string_view kEmlExtension = ".eml";
constexpr int kNumberWidth = 3;  // -001: a thread's messages sort in order

std::time_t modificationTime(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// The document of a file, read again with a work buffer that holds it when
// its text was too large for the usual one.
CimDocument readDocument(Library &library, const std::string &path, const ReadOptions &options, std::string &note) {
    // Each step that fails falls back to the first reading, so the caller gets a document in any
    // case. note is set only when the larger buffer really gave a complete conversion.
    CimDocument doc = library.read(path, options);
    if (!tooLargeForBuffer(doc.result, doc)) return doc;
    const auto bytes = library.bufferToHold(path);
    if (!bytes) return doc;
    Library large(LibraryOptions{.bufferBytes = *bytes});
    if (large.init() != KAVRIN_OK) return doc;
    CimDocument again = large.read(path, options);
    if (again.result != ResultConverted || tooLargeForBuffer(again.result, again)) return doc;
    note = largerBufferNote(*bytes);
    return again;
}

}  // namespace

void addMailOptions(CLI::App &command, MailControls &c, const std::string &mailHelp) {
    const std::string group = "Mail options";
    // The options write straight into c, so c must outlive the parsing. This one is registered
    // first because --attachments refers to it through needs(), which rejects --attachments
    // without --mail.
    c.formOption = command.add_option("--mail", c.form, mailHelp)
                       ->check(CLI::IsMember({"mbox", "eml"}))
                       ->type_name("mbox|eml")
                       ->group(group);
    c.attachmentsOption =
        command
            .add_option("--attachments", c.attachments,
                        "With --mail: attach the files e-mails sent that are found in DIR (the last part of the "
                        "stored path, matched without regard to case; nothing outside DIR is read)")
            ->type_name("DIR")
            ->needs(c.formOption)
            ->group(group);
}

std::shared_ptr<const MailRun> mailRun(MailControls &mail, const OutputControls &text) {
    auto run = std::make_shared<MailRun>();
    // Any form but "eml" gives an mbox, an empty one included; the option itself lets only the two
    // names through.
    run->form = mail.form == "eml" ? MailForm::Eml : MailForm::Mbox;
    // The characters of the run's text output, in UTF-8; never wrapped.
    run->read.charset = text.charset == "oem" ? Charset::Oem : Charset::Utf8;
    run->read.lineWrap = false;
    run->read.expandTabs = !text.noTabs;
    run->read.tabSize = static_cast<int16_t>(text.tabs);
    run->read.stripEmptyLines = text.stripEmpty;
    if (!mail.attachments.empty()) {
        // Made absolute before it is opened, so the error below names the full path.
        mail.attachments = platform::absoluteDirectory(mail.attachments);
        auto dir = std::make_shared<rescue::AttachmentDirectory>(mail.attachments);
        if (dir->error() != 0)
            throw CannotStart{"cannot read the directory of attachments " + pathText(mail.attachments) + ": " +
                              systemReason(dir->error())};
        run->attachments = std::move(dir);
    }
    return run;
}

std::string emlName(const MailFile &file, unsigned number) {
    if (!file.numbered) return file.emlStem + std::string(kEmlExtension);
    // The width is a minimum: 7 gives "-007" and 1234 gives "-1234". The dash, ten digits of a
    // 32-bit number and the closing null take 12 of the 16 bytes.
    char digits[16];
    std::snprintf(digits, sizeof digits, "-%0*u", kNumberWidth, number);
    return file.emlStem + digits + std::string(kEmlExtension);
}

MailFile mailFile(const std::string &path, uint8_t kind, std::string shownPath, const std::string &emlDir) {
    MailFile f;
    f.path = path;
    f.shownPath = std::move(shownPath);
    f.emlDir = emlDir;
    f.numbered = !rescue::holdsOneMessage(kind);
    return f;
}

void assignEmlStems(std::vector<MailFile *> &files) {
    auto wantedStem = [](const MailFile &f) {
        const std::string name(platform::namePart(f.path));
        // Only the last extension goes: "a.b.msg" gives "a.b". A name whose only dot is its first
        // character stays whole, as its stem would be empty.
        const size_t dot = name.find_last_of('.');
        return safeFileName(pathText(dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)));
    };
    auto folded = [](std::string text) {
        for (char &c : text) c = platform::foldAscii(c);
        return text;
    };
    // Gathered in a pass of its own, since a thread may come after the single message whose name
    // it clashes with. Folding makes "t-001" clash with a thread "T" as well.
    std::set<std::string> threads;  // folded stems whose files are numbered
    for (const MailFile *f : files)
        if (f->numbered) threads.insert(folded(wantedStem(*f)));
    UniqueNames names;
    for (MailFile *f : files) {
        std::string wanted = wantedStem(*f);
        // "T-001" of a single message would be the name of a thread T's first message.
        const size_t dash = wanted.find_last_of('-');
        // For "T-001" the dash is at 1, which leaves 5 - 1 - 1 = 3 characters, all digits, so it
        // qualifies. "T-01" has too few and "T-00a" has a letter; neither can be a numbered name.
        const bool digits = dash != std::string::npos && wanted.size() - dash - 1 >= static_cast<size_t>(kNumberWidth) &&
                            wanted.find_first_not_of("0123456789", dash + 1) == std::string::npos;
        // Reserving the name first makes take() below choose another one for this message, which
        // leaves "T-001" to the thread.
        if (!f->numbered && digits && threads.contains(folded(wanted.substr(0, dash)))) names.reserve(wanted);
        f->emlStem = names.take(wanted, false);
    }
}

namespace {

// What a dry run says of a job's mail.
std::vector<std::string> mailPlan(const JobMail &mail) {
    std::vector<std::string> lines;
    if (mail.run->form == MailForm::Mbox) {
        // With no mbox of its own the job only hands pieces back, so it has no file to announce
        // here.
        if (!mail.mbox.empty()) {
            const std::string shown =
                mail.mbox == OutputFile::kStandardOutput ? "standard output" : pathText(absolutePath(mail.mbox));
            lines.push_back("would write the mbox " + shown + " from " + std::to_string(mail.files.size()) +
                            (mail.files.size() == 1 ? " file" : " files"));
        }
        return lines;
    }
    for (const MailFile &f : mail.files)
        if (!f.missing)
            lines.push_back("would write " + pathText(absolutePath(platform::joinPath(f.emlDir, emlName(f, 1)))) +
                            (f.numbered ? " and the other messages' .eml files" : "") + " from " +
                            pathText(absolutePath(f.path)));
    return lines;
}

std::optional<OutputFailure> writeMail(Library &library, const JobMail &mail, JobOutputs &out) {
    const MailRun &run = *mail.run;
    // True when this job writes the mbox itself. It is then opened before any file is read, and
    // dropped again if no message is written to it.
    const bool whole = run.form == MailForm::Mbox && !mail.mbox.empty();
    if (whole)
        if (auto failed = out.open(mail.mbox, true)) return failed;
    for (size_t i = 0; i < mail.files.size(); ++i) {
        const MailFile &f = mail.files[i];
        // Not asked before the first file, so a job that has begun handles at least one. A cut is
        // no failure: it returns nothing, and the caller learns of it from isCut().
        if (i > 0 && interrupted()) {
            out.cut();
            return std::nullopt;
        }
        if (f.missing) {
            out.report(Report{ResultFileNotFound, f.path, {}, {}});
            continue;
        }
        std::string note;
        const CimDocument doc = readDocument(library, f.path, run.read, note);
        if (mail.reports) out.report(Report{doc.result, f.path, note, doc});

        rescue::MailFileInfo info;
        info.fileName = std::string(platform::namePart(f.path));
        info.shownPath = f.shownPath;
        // A date that is no real one takes the file's time.
        const bool undated = std::any_of(doc.messages.begin(), doc.messages.end(),
                                         [](const CimMessage &m) { return !m.created.valid; });
        // One undated message is enough to fetch the file's time; otherwise the stat() is spared
        // and modified stays 0.
        info.modified = undated ? modificationTime(f.path) : 0;
        info.charset = run.read.charset;
        info.attachments = run.attachments.get();
        const rescue::FileMail fileMail = rescue::mailOfDocument(doc, info);
        for (const rescue::MailNote &n : fileMail.notes)
            out.note(f.path, n.error == 0 ? n.text : n.text + ": " + systemReason(n.error));

        if (run.form == MailForm::Eml) {
            for (size_t k = 0; k < fileMail.messages.size(); ++k) {
                const std::string path = platform::joinPath(f.emlDir, emlName(f, fileMail.numbers[k]));
                if (auto failed = out.write(i, FileColumn::Mail, path,
                                            rescue::renderMessage(fileMail.messages[k], rescue::LineEnd::CrLf)))
                    return failed;
            }
            continue;
        }
        std::string entries;
        for (const rescue::MailMessage &m : fileMail.messages) entries += rescue::mboxEntry(m);
        // The index i travels with the bytes, so that the joined file can be traced to its source.
        // A file without messages gives an empty string, which handBack drops.
        if (!whole) {
            out.handBack(i, std::move(entries));
            continue;
        }
        if (auto failed = out.write(i, FileColumn::Mail, mail.mbox, entries)) return failed;
    }
    return std::nullopt;
}

}  // namespace

JobPart mailPart(std::shared_ptr<const JobMail> mail) {
    JobPart part;
    part.plan = mailPlan(*mail);
    // Moves mail away, so the plan has to be made above. The function then shares ownership of the
    // job's mail for as long as the part exists.
    part.make = [mail = std::move(mail)](Library &library, JobOutputs &out) { return writeMail(library, *mail, out); };
    return part;
}

}  // namespace kavrin::cli

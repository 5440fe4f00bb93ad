/*
 * Builds the seeds in memory: writer structures are filled with chosen shapes, encoded, and
 * returned as named byte strings, and seedsFor picks the builder by target name. One collection of
 * message files feeds three targets: message_list takes it as it is, thread_map keeps the threads,
 * and convert puts a six-byte settings prefix before each file. A file added to that collection
 * therefore reaches the others too. The cabinet indexes are built separately, from folder records.
 */
#include "fuzz/seed_corpus.h"

#include <cstdint>
#include <string>
#include <utility>

#include "fuzz/harness.h"
#include "samples/sample_cabinet.h"
#include "testing/cim_writer.h"

namespace kavrin::fuzz {

namespace {

namespace w = kavrin::writer;

// A text that reaches every pass of the normalisation: CR LF and bare LF,
// an end-of-file mark, soft breaks, paragraphs, the @b, @l and @@ markup,
// tabs, a hyphenated and an over-long word, quotes and Windows characters.
const std::string kBusyText =
    "First line of a soft\r\nwrapped paragraph that goes on\r\nand on.\r\n\r\n"
    "  Indented line\r\n\tTabbed\tcolumns\there\r\n"
    "@lLiteral\r\nblock\r\n@l and @@ an escaped at, a break@bhere, @b\r\nend\r\n"
    "\"Quoted\" words, well-known hyphen-ated terms and a long "
    "Donaudampfschifffahrtsgesellschaftskapitaenskajuetenschluesselanhaenger word.\r\n"
    "Caf\xE9 \x80 \xE4\xF6\xFC\r\n\r\n\r\n\x1A";

struct Files {
    // The order of this list matters: messageFiles cuts every third entry and convertSeeds gives
    // the first eight every run, so a file inserted early changes which seeds come out.
    std::vector<Seed> all;
    void add(std::string name, std::string bytes) { all.push_back({std::move(name), std::move(bytes)}); }
};

void addEmails(Files &f) {
    w::EMailFile mail;
    mail.common.subject = "Every list";
    mail.message.authorName = "Author Name";
    mail.message.authorAddress = "70000,100";
    mail.message.primary = {w::recipient("To One", "70000,1"), w::recipient("To Two", "INTERNET:two@example.com")};
    mail.message.flags = 0x0102;
    mail.message.furtherPrimary = std::vector{w::recipient("Further", "70000,3")};
    mail.email.emailType = w::kEMailOutBasket;
    mail.email.copies = {w::recipient("Copy", "70000,4")};
    mail.email.blinds = {w::recipient("Blind", "70000,5")};
    mail.email.messageId = "ABC12345";
    mail.email.contents = {w::textItem("Text"), w::textItem("Object", w::kItemTextObject),
                           w::fileItem(w::kItemGif, "A.GIF", "C:\\PIC\\A.GIF"), w::fileItem(1, "X", "C:\\X")};
    mail.email.sendOptions2 = 7;
    mail.email.furtherCopies = std::vector{w::recipient("Further copy", "70000,6")};
    mail.email.furtherBlinds = std::vector{w::recipient("Further blind", "70000,7")};
    mail.texts = {kBusyText, "Second text\r\nwith soft\r\nbreaks.\r\n"};
    f.add("email_lists.plx", w::encode(mail));

    w::EMailFile empty;
    empty.email.messageId = "ABC";
    f.add("email_no_contents.plx", w::encode(empty));

    w::EMailFile single;
    single.message.primary = {w::recipient("Reader", "70000,1")};
    single.email.contents = {w::textItem()};
    single.email.contents[0].size = 4;  // smaller than the text: one item takes the rest
    // With its CR LF the text is 3002 bytes long, against the 4 declared above.
    single.texts = {std::string(3000, 'x') + "\r\n"};
    f.add("email_single.plx", w::encode(single));
}

void addForumMessages(Files &f) {
    w::ForumMessageFile message;
    message.common.subject = "Forum message";
    message.commonMessage.authorName = "Poster";
    message.commonMessage.recipientName = "All";
    message.commonMessage.flags = 3;
    message.forumMessage.messageId = 1234;
    message.forumMessage.parentId = 1200;
    message.forumMessage.sectionName = "General";
    message.forumMessage.forumName = w::PString("Model Railways");
    message.text = kBusyText;
    f.add("forum_message.msg", w::encode(message));
    f.add("forum_message_plain.msg", w::encode(w::ForumMessageFile{}));
}

void addThreads(Files &f) {
    f.add("thread_chain.thd", w::encode(w::replyChainThread(5)));
    f.add("thread_deep.thd", w::encode(w::replyChainThread(70)));

    // A duplicate after a reply to it, a plain duplicate, an orphan, a
    // reply stored before its root.
    w::ForumThreadFile thread;
    thread.common.subject = "Duplicates and orphans";
    thread.thread.subject = "Duplicates and orphans";
    thread.thread.forumName = "Forum";
    thread.thread.sectionName = "Section";
    auto message = [](uint32_t id, uint32_t parent, std::string author, std::string text) {
        w::ForumThreadMessage m;
        m.header.messageId = id;
        m.header.parentId = parent;
        m.header.authorName = std::move(author);
        m.text = std::move(text);
        return m;
    };
    // Six messages carry four distinct IDs: 8, 7, 9 and 20. Message 8 comes before its parent 7,
    // the second 7 follows replies to the first, and the parent of 20, message 99, is not stored.
    thread.messages = {message(8, 7, "Replier", "A reply before its root.\r\n"),
                       message(7, 0, "Root", kBusyText),
                       message(9, 7, "Second", "Second reply\r\n"),
                       message(7, 0, "Root again", "Duplicate root\r\n"),
                       message(9, 7, "Second again", "Duplicate reply\r\n"),
                       message(20, 99, "An author name of thirty chars", "Orphan\r\n")};
    w::linkThread(thread.messages);
    f.add("thread_duplicates.thd", w::encode(thread));
}

void addArticlesAndStories(Files &f) {
    w::DisplayArticleFile article;
    article.common.notRead = true;
    article.common.serviceName = "Service";
    article.text = kBusyText;
    f.add("article.art", w::encode(article));

    w::NewsStoryFile story;
    story.story.wireId = "AP";
    story.story.title = "Title";
    story.story.storyNumber = 42;
    story.common.created = w::cimDate(2001, 3, 5, 14, 3, 9);
    story.text = kBusyText;
    f.add("story.nws", w::encode(story));
}

// Every kind, the sample cabinet's files, and a truncated copy of a few.
std::vector<Seed> messageFiles() {
    Files f;
    addEmails(f);
    addForumMessages(f);
    addThreads(f);
    addArticlesAndStories(f);
    const w::Cabinet cabinet = samples::sampleCabinet();
    // The names should stay distinct within the collection, because make_seeds writes each seed to
    // a file of its name and a later one replaces an earlier.
    for (const w::Folder &folder : cabinet.folders)
        for (const w::CabinetFile &file : folder.files) f.add("sample_" + file.name, file.bytes);
    for (const auto *basket : {&cabinet.inBasket, &cabinet.outBasket})
        for (const w::CabinetFile &file : *basket) f.add("sample_" + file.name, file.bytes);

    // The count is fixed before the loop because add makes the list grow; with the live size the
    // loop would go on to halve its own cut copies.
    const size_t whole = f.all.size();
    for (size_t i = 0; i < whole; i += 3) {
        // The reference is good only until add appends, which may move the elements. Both
        // arguments are new strings made before that, and s is not used afterwards.
        const Seed &s = f.all[i];
        // The mark goes in front of the name so that the extension survives, and threadSeeds still
        // finds the cut threads by it.
        f.add("cut_" + s.name, s.bytes.substr(0, s.bytes.size() / 2));
    }
    // A member of a local object is not moved by a plain return, so without std::move the whole
    // list would be copied.
    return std::move(f.all);
}

std::string prefix(uint16_t flags, uint8_t lineLength, int8_t tabSize, int8_t margin, uint8_t options) {
    // The braces make a string of exactly these six characters, zero bytes included. The flags go
    // low byte first: 0x0102 becomes 0x02, 0x01. The line length is stored as its distance from
    // kLineLengthBase, so it fits one byte only within a limited range above that base.
    return {static_cast<char>(flags & 0xFF), static_cast<char>(flags >> 8),
            static_cast<char>(lineLength - kLineLengthBase), static_cast<char>(tabSize), static_cast<char>(margin),
            static_cast<char>(options)};
}

std::vector<Seed> convertSeeds() {
    struct Run {
        const char *name;
        std::string prefix;
    };
    const Run runs[] = {
        {"standard", prefix(Header | MessageText, 80, 8, 0, 0)},
        {"maximum", prefix(Header | MessageText | MaximumHeader | AnsiCharset, 80, 8, 0, kRunTwice)},
        {"minimum_map", prefix(Header | MinimumHeader | MessageMap, 80, 8, 0, kRunFallbackBuffers)},
        {"tapcis", prefix(TapcisFormat | MessageText | ExpandTabs, 80, 4, 0, kRunUtf8Output)},
        {"database", prefix(DatabaseExport | MessageText | AnsiCharset | AppendOutput, 80, 8, 0,
                            kRunOutputHoldsData)},
        {"wrap", prefix(Header | MessageText | LineWrap | StripEmptyLines | ExpandTabs | FormfeedSeparated |
                            AppendOutput,
                        65, 3, 5, kRunTwice | kRunOutputHoldsData | kRunWildcard)},
        {"viewer", prefix(MessageText | NoSeparators | AnsiCharset | LineWrap, 120, 8, 30, 0)},
    };
    std::vector<Seed> seeds;
    const std::vector<Seed> files = messageFiles();
    for (size_t i = 0; i < files.size(); ++i) {
        // Every file once with a run that varies with it, the first few with all.
        for (size_t r = 0; r < std::size(runs); ++r) {
            // The first eight files, which are the emails, forum messages and threads built above,
            // get all seven runs, or 56 seeds. From then on the index picks one: file 8, the
            // article, gets run 1 (maximum), file 9, the story, gets run 2, and file 14 starts
            // again at run 0.
            if (i >= 8 && r != i % std::size(runs)) continue;
            seeds.push_back({std::string(runs[r].name) + "_" + files[i].name, runs[r].prefix + files[i].bytes});
        }
    }
    seeds.push_back({"not_cim", prefix(Header | MessageText, 80, 8, 0, 0) + "VIS001\x01\x00\x00\x07 and more"});
    return seeds;
}

std::vector<Seed> threadSeeds() {
    std::vector<Seed> seeds;
    // The temporary list lives until the loop ends, so its elements can be moved out. The
    // comparison is exact in case, hence the two spellings.
    for (Seed &s : messageFiles())
        if (s.name.ends_with(".thd") || s.name.ends_with(".THD")) seeds.push_back(std::move(s));
    seeds.push_back({"not_thread.msg", w::encode(w::ForumMessageFile{})});
    return seeds;
}

std::vector<Seed> cabinetSeeds() {
    std::vector<Seed> seeds;
    seeds.push_back({"sample_cabinet.dat", w::encode(samples::sampleCabinet().index())});
    seeds.push_back({"header_only.dat", w::cabinetHeader()});

    w::CabinetIndex index;
    auto record = [](std::string base, std::string extension, std::string name) {
        return w::FolderRecord{std::move(base), std::move(extension), std::move(name), {}};
    };
    // The first name has 19 characters and the second record is blank. The rest are out of order,
    // and Alpha and alpha are equal once folded, so the sort meets a tie, which the folder list
    // check accepts in either order.
    index.records = {record("FOLDER01", "FLD", "Exactly nineteen ch"), record("", "", ""),
                     record("beta", "fld", "beta"), record("ALPHA", "FLD", "Alpha"),
                     record("alpha2", "", "alpha"), record("MAIL", "FLD", "Mail")};
    // This record is given as raw bytes. The explicit length is needed because the literal
    // contains NULs and would otherwise end after the two dots: 2 + 9 + 10 + 9 makes 30, one whole
    // record.
    index.records.push_back({{}, {}, {}, w::Bytes("..\0\0\0\0\0\0\0\0\0Up and out\0\0\0\0\0\0\0\0\0", 30)});
    // Seven bytes are too few for a 30-byte record, so this tail must not count as a folder.
    index.trailer = "partial";
    seeds.push_back({"records.dat", w::encode(index)});

    // The same records are encoded again with only the header changed, 11 letters and 9 zeros
    // filling its 20 bytes. The index above must therefore be encoded before this line.
    index.header = w::Bytes("cim keyfile") + w::Bytes(9, '\0');
    seeds.push_back({"lower_case_header.dat", w::encode(index)});
    // At 11 bytes this ends inside the 20-byte header, so there is no record to read.
    seeds.push_back({"short.dat", "CIM KEYFILE"});
    return seeds;
}

}  // namespace

// Names are compared exactly, and a target added to kTargets needs a branch here: make_seeds takes
// an empty result as an error and stops.
std::vector<Seed> seedsFor(std::string_view target) {
    if (target == "convert") return convertSeeds();
    if (target == "folder_list") return cabinetSeeds();
    if (target == "message_list") return messageFiles();
    if (target == "thread_map") return threadSeeds();
    return {};
}

}  // namespace kavrin::fuzz

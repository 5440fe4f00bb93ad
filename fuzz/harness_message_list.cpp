// The message list of a folder that holds the input beside fixed valid files.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "testing/cim_writer.h"

namespace kavrin::fuzz {

namespace {

namespace w = kavrin::writer;

constexpr size_t kSlot = sizeof(MessageListRecord);
constexpr char kInputName[] = "INPUT.DAT";

// Nine files that always qualify, so a tenth (the input) brings the
// progress notification; and one that never does.
std::vector<std::string> writeFixedFiles(const std::filesystem::path &folder) {
    // The names are listed in ascending order, and the returned paths keep it, because
    // messageListOneInput compares them with the library's list element by element.
    std::vector<std::pair<std::string, w::Bytes>> files;
    w::EMailFile mail;
    mail.common.subject = "Fixed mail";
    mail.message.authorName = "Author";
    mail.message.primary = {w::recipient("Reader", "70000,1")};
    mail.email.contents = {w::textItem()};
    mail.texts = {"Text.\r\n"};
    files.emplace_back("A0000001.PLX", w::encode(mail));
    // The same mail is encoded again with its only recipient in the further list, so a reader that
    // looks at the primary list alone finds none.
    mail.message.primary.clear();
    mail.message.furtherPrimary = std::vector{w::recipient("Later", "70000,2")};
    files.emplace_back("A0000002.PLX", w::encode(mail));
    w::ForumMessageFile message;
    message.forumMessage.forumName = w::PString("Forum");
    files.emplace_back("B0000001.MSG", w::encode(message));
    files.emplace_back("B0000002.MSG", w::encode(w::ForumMessageFile{}));
    files.emplace_back("C0000001.THD", w::encode(w::replyChainThread(3)));
    files.emplace_back("C0000002.THD", w::encode(w::replyChainThread(1, 40)));
    files.emplace_back("D0000001.ART", w::encode(w::DisplayArticleFile{}));
    w::NewsStoryFile story;
    story.common.created = w::cimDate(2001, 3, 5);
    files.emplace_back("E0000001.NWS", w::encode(story));
    files.emplace_back("E0000002.NWS", w::encode(w::NewsStoryFile{}));
    files.emplace_back("NOTES.TXT", "not a message file\r\n");

    std::vector<std::string> paths;
    for (const auto &[name, bytes] : files) {
        writeFile(folder / name, bytes.data(), bytes.size());
        // The text file is written but not returned, so listing it would make the comparison with
        // the fixed paths fail.
        if (name != "NOTES.TXT") paths.push_back((folder / name).string());
    }
    return paths;
}

// The caller's two areas; a notification may move both to larger blocks.
struct Areas {
    // These own the memory, while b holds raw pointers into it. Both must change together, which
    // is why allocate is the one place that sets them.
    std::unique_ptr<char[]> records, strings;
    MessageListBuffers b{};
    bool moveOnProgress = false;
    unsigned notifications = 0;

    Areas(uint32_t recordsSize, uint32_t stringsSize) { allocate(recordsSize, stringsSize, 0, 0); }

    // Replaces both areas, carrying over the given numbers of bytes, which may exceed neither the
    // old nor the new sizes. The used counters in b are left alone, so they still describe the
    // copied content.
    void allocate(uint32_t recordsSize, uint32_t stringsSize, uint32_t keepRecords, uint32_t keepStrings) {
        auto r = std::make_unique<char[]>(recordsSize);
        auto s = std::make_unique<char[]>(stringsSize);
        if (records) std::memcpy(r.get(), records.get(), keepRecords);
        if (strings) std::memcpy(s.get(), strings.get(), keepStrings);
        // The old blocks are freed here. Records were copied byte for byte, so string pointers
        // inside them still hold old addresses at this moment; checkText later requires them to
        // lie in the current strings area.
        records = std::move(r);
        strings = std::move(s);
        b.recordsStart = records.get();
        b.recordsSize = recordsSize;
        b.stringsStart = strings.get();
        b.stringsSize = stringsSize;
    }

    bool progress(uint16_t count, uint32_t stringsUsed) {
        ++notifications;
        // During the run the terminator is not counted yet: after ten files recordsUsed must be 10
        // slots, whereas the finished list of ten takes 11.
        check(count % 10 == 0 && count * kSlot == b.recordsUsed, "progress count differs from the records written");
        check(stringsUsed == b.stringsUsed, "progress strings-used differs from the descriptor");
        if (moveOnProgress)
            allocate(b.recordsSize * 2, b.stringsSize * 2, b.recordsUsed, b.stringsUsed);
        return true;
    }
};

void checkText(const char *s, const MessageListBuffers &b) {
    // Measured against the used part and not the whole area, so text the library wrote without
    // counting it is rejected as well.
    check(s != nullptr && s >= b.stringsStart && s < b.stringsStart + b.stringsUsed,
          "message list text outside the used strings area");
    check(std::memchr(s, '\0', static_cast<size_t>(b.stringsStart + b.stringsUsed - s)) != nullptr,
          "message list text not terminated inside the used strings area");
}

// Checks the records and returns their paths.
std::vector<std::string> checkList(const Areas &a, uint16_t rc) {
    const MessageListBuffers &b = a.b;
    check(rc == KAVRIN_QUERY_OK || rc == KAVRIN_QUERY_FULL, "message list result outside its set");
    // At least one slot is required even for an empty list, because the terminator counts as used.
    // The subtraction below relies on this: with zero slots it would wrap to a huge count.
    check(b.recordsUsed % kSlot == 0 && b.recordsUsed >= kSlot && b.recordsUsed <= b.recordsSize,
          "records used is not a whole number of slots inside the area");
    check(b.stringsUsed <= b.stringsSize, "strings used beyond the strings area");
    const size_t count = b.recordsUsed / kSlot - 1;
    std::vector<std::string> paths;
    // Runs one step beyond the count on purpose, so that the last used slot is read too and must
    // be the terminator.
    for (size_t i = 0; i <= count; ++i) {
        MessageListRecord r;
        std::memcpy(&r, a.records.get() + i * kSlot, kSlot);
        if (i == count) {
            check(r.path == nullptr, "the list does not end with a terminator");
            break;
        }
        for (const char *s : {r.path, r.senderName, r.senderId, r.recipientName, r.recipientId, r.subject, r.forum,
                              r.section})
            checkText(s, b);
        check(r.type == 1 || r.type == 2 || r.type == 3 || r.type == 5 || r.type == 6, "listed a kind no one reads");
        check(std::memchr(r.dateText, '\0', sizeof r.dateText) != nullptr, "date text not terminated");
        check(r.mark == 0, "mark set by the library");
        for (uint8_t byte : r.reserved) check(byte == 0, "reserved bytes not zero");
        paths.emplace_back(r.path);
    }
    return paths;
}

}  // namespace

void messageListOneInput(const uint8_t *data, size_t size) {
    // Declared apart from the list because the initialiser below sets it as a side effect. Both
    // are filled on the first call and kept, so later calls rewrite only the input file.
    static std::filesystem::path folder;
    static const std::vector<std::string> fixed = [] {
        folder = scratchDirectory() / "message_list" / "FOLDER.FLD";
        std::filesystem::create_directories(folder);
        return writeFixedFiles(folder);
    }();
    writeFile(folder / kInputName, data, size);
    Engine &lib = library(false);

    // Roomy areas that move at every notification: all fixed files listed.
    {
        // At most ten files can be listed, which needs 11 of the 64 slots, so a full result here
        // is an error.
        Areas a(64 * kSlot, 16384);
        a.moveOnProgress = true;
        const uint16_t rc =
            getMessageList(lib, folder.string(), a.b, [&](uint16_t c, uint32_t u) { return a.progress(c, u); });
        std::vector<std::string> paths = checkList(a, rc);
        check(rc == KAVRIN_QUERY_OK, "a roomy list came back full");
        // Integer division gives the expected number: nine paths mean no notification, and ten,
        // when the input qualifies, mean one.
        check(a.notifications == paths.size() / 10, "progress notifications not every tenth file");
        const std::string input = (folder / kInputName).string();
        // Whether the input is listed depends on its bytes, so its path is taken out if present,
        // and what remains must equal the fixed list exactly.
        std::erase(paths, input);
        check(paths == fixed, "the fixed files are not listed in directory order");
    }
    // Tight areas: the list fills up and stays valid.
    for (auto [recordsSize, stringsSize] : {std::pair<uint32_t, uint32_t>{3 * kSlot, 4096}, {64 * kSlot, 300}}) {
        Areas a(recordsSize, stringsSize);
        // No callback is passed, so these runs also cover a list made without notifications or
        // moving areas.
        const uint16_t rc = getMessageList(lib, folder.string(), a.b, {});
        checkList(a, rc);
        check(rc == KAVRIN_QUERY_FULL, "an area too small for the folder did not fill up");
    }
}

}  // namespace kavrin::fuzz

/*
 * Turns in-memory descriptions of CIM records, message files and a whole filing cabinet into their
 * bytes, and writes them to disk. An encode() call runs put functions against one Encoder, which
 * appends fields in order and, if given a Layout, notes where each one landed. Sizes and counts
 * left undeclared are computed from the data, while declared ones go out as given, even when they
 * contradict what follows. Builders prepare sample messages, and the damage helpers alter finished
 * bytes at offsets that a Layout can supply. writeCabinet() ties it together by encoding the index
 * and laying out folders and baskets below a root.
 */
#include "testing/cim_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace kavrin::writer {

namespace {

inline constexpr size_t kMarkPartSize = 3;
// Keeps the low 31 bits of the presentation field for the size, so that the not-read flag can be
// merged in without the size disturbing it.
inline constexpr uint32_t kPresentationSizeMask = 0x7FFFFFFFu;
// A PString has a single length byte, so 255 is the longest text whose length can be computed for
// it.
inline constexpr size_t kMaxPStringLength = 255;
// The largest value a record's length word can hold; lengthPrefixed() refuses a longer record
// unless its length is declared.
inline constexpr size_t kMaxRecordLength = 0xFFFF;

// Reports data that cannot be encoded. Offsets or field names that do not exist raise
// std::out_of_range instead, so callers can tell the two apart.
[[noreturn]] void invalid(const std::string &what) { throw std::invalid_argument("cim_writer: " + what); }

// Writes the low width bytes of value, least significant first, whatever the byte order of the
// host: 0x1234 with width 2 becomes 34 12.
void appendLe(Bytes &out, uint32_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

// Appends fields to a byte string and, when a layout is wanted, notes each
// field's name, offset and size.  Nested records push a name prefix.
class Encoder {
public:
    // The layout may be null, in which case no positions are noted. It is not owned and must
    // outlive the encoder.
    explicit Encoder(Layout *layout) : layout_(layout) {}

    // Gives mutable access so that the finished string can be moved out; the encoder's size() and
    // offsets mean nothing after that.
    Bytes &bytes() { return out_; }
    size_t size() const { return out_.size(); }

    void byte(std::string_view name, uint8_t value) { put(name, Bytes(1, static_cast<char>(value))); }
    void word(std::string_view name, uint16_t value) { put(name, le16(value)); }
    void dword(std::string_view name, uint32_t value) { put(name, le32(value)); }
    void raw(std::string_view name, std::string_view value) { put(name, value); }

    // Writes one length byte and then the text without a terminator. A declared length replaces
    // the real one but the text is still written whole: "abc" declared as 9 gives the byte 09
    // followed by three characters. Text over 255 bytes therefore needs a declared length.
    void pstring(std::string_view name, const PString &value) {
        if (!value.declared && value.text.size() > kMaxPStringLength)
            invalid("PString '" + prefix_ + std::string(name) + "' is longer than 255 bytes");
        Bytes field(1, static_cast<char>(value.declared.value_or(static_cast<uint8_t>(value.text.size()))));
        field += value.text;
        put(name, field);
    }

    // Fixes the order of the six date bytes, seconds first and year last. Copying them by name
    // keeps the output independent of how CimDate arranges its members.
    void date(std::string_view name, const CimDate &value) {
        const uint8_t fields[] = {value.second, value.minute, value.hour, value.day, value.month, value.year};
        put(name, std::string_view(reinterpret_cast<const char *>(fields), sizeof fields));
    }

    // Overwrites two bytes already written, low byte first, and adds no layout entry. The offset
    // must leave both bytes inside the output, as nothing checks it here.
    void patchWord(size_t offset, uint16_t value) {
        out_[offset] = static_cast<char>(value & 0xFFu);
        out_[offset + 1] = static_cast<char>(value >> 8);
    }

    // A named group of fields (a record or a list entry); its entry in the
    // layout covers all of them.
    class Scope {
    public:
        // Opens the group with size 0, since its extent is unknown until its fields are written,
        // and extends the prefix for them. Within "email", the entry "contents[0]" makes its size
        // field "email.contents[0].size". The group's entry thus comes before those of its fields.
        Scope(Encoder &enc, std::string_view name) : enc_(enc), savedPrefix_(enc.prefix_) {
            if (enc_.layout_) {
                // An index is kept rather than a pointer, because fields added inside the group
                // can make the vector reallocate.
                index_ = enc_.layout_->fields.size();
                enc_.layout_->fields.push_back({enc_.prefix_ + std::string(name), enc_.size(), 0});
            }
            enc_.prefix_ += std::string(name) + ".";
        }
        // Fills in the group's size from the bytes added since it opened and restores the outer
        // prefix. Scopes must close in the reverse order of opening, which record() ensures by
        // keeping each one on the stack.
        ~Scope() {
            if (enc_.layout_) {
                Field &f = enc_.layout_->fields[index_];
                f.size = enc_.size() - f.offset;
            }
            enc_.prefix_ = savedPrefix_;
        }
        // A copy would close the same group a second time, so copying is ruled out.
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        Encoder &enc_;
        std::string savedPrefix_;
        size_t index_ = 0;
    };

private:
    // Every field goes through here. The offset is taken before the value is appended, so it
    // points at the field's first byte.
    void put(std::string_view name, std::string_view value) {
        if (layout_) layout_->fields.push_back({prefix_ + std::string(name), out_.size(), value.size()});
        out_ += value;
    }

    Layout *layout_;
    Bytes out_;
    std::string prefix_;
};

// The fields put() writes, listed together under name.
template <class Put>
void record(Encoder &enc, std::string_view name, Put put) {
    // The scope closes after put() returns, which is when the group's size can be computed. It
    // also closes if put() throws, so the prefix is restored either way.
    Encoder::Scope scope(enc, name);
    put();
}

std::string indexed(std::string_view name, size_t i) {
    return std::string(name) + "[" + std::to_string(i) + "]";
}

// Declared ahead of its definition because declaredCount() below names it with an explicit
// template argument.
template <class Field>
Field fits(size_t n, std::string_view what);

// A declared count is returned unchecked, so it may disagree with the list: five entries declared
// as 2 write the count 2 and still all five entries. Without a declaration, the actual count must
// fit the type Count.
template <class Count>
Count declaredCount(std::optional<Count> declared, size_t actual, std::string_view what) {
    return declared ? *declared : fits<Count>(actual, what);
}

// A length-prefixed record: the length word, then body(), then extra; the
// length counts every byte after the word unless declared.
template <class Body>
void lengthPrefixed(Encoder &enc, std::optional<uint16_t> length, const Bytes &extra, Body body) {
    const size_t lengthAt = enc.size();
    // Reserves the two length bytes with a zero that is patched at the end, as the length is known
    // only once the body has been written.
    enc.word("length", 0);
    const size_t start = enc.size();
    body();
    if (!extra.empty()) enc.raw("extra", extra);
    // The length word itself is not counted: a body of 10 bytes with 2 extra bytes gives 12,
    // though the record takes 14 bytes.
    const size_t actual = enc.size() - start;
    // A declared length lifts this limit, because then the actual size is not stored anywhere.
    if (!length && actual > kMaxRecordLength) invalid("record longer than 65535 bytes");
    enc.patchWord(lengthAt, length.value_or(static_cast<uint16_t>(actual)));
}

// Pads the part with zero bytes to exactly three, so that the fields after it keep their
// positions: "AB" becomes 41 42 00.
void putMark(Encoder &enc, std::string_view name, const std::string &mark) {
    if (mark.size() > kMarkPartSize) invalid("mark part longer than 3 bytes");
    Bytes field = mark;
    field.resize(kMarkPartSize, '\0');
    enc.raw(name, field);
}

// The caller supplies the kind and text size that suit its file type; values set in the record
// take precedence over both.
void putCommon(Encoder &enc, const CommonHeader &rec, uint8_t defaultKind, uint32_t defaultPresentation) {
    putMark(enc, "markPart1", rec.markPart1);
    putMark(enc, "markPart2", rec.markPart2);
    enc.byte("unused6", rec.unused6);
    enc.word("unused7", rec.unused7);
    enc.byte("kind", rec.kind.value_or(defaultKind));
    enc.date("created", rec.created);
    enc.date("received", rec.received);
    // The mask applies to declared sizes too: 0x80000005 is written as 5, with the not-read bit
    // decided by notRead alone.
    const uint32_t size = rec.presentationSize.value_or(defaultPresentation) & kPresentationSizeMask;
    enc.dword("presentation", size | (rec.notRead ? kNotReadBit : 0u));
    enc.pstring("subject", rec.subject);
    enc.pstring("creatorName", rec.creatorName);
    enc.pstring("creatorAddress", rec.creatorAddress);
    enc.pstring("serviceName", rec.serviceName);
}

void putRecipient(Encoder &enc, const RecipientEntry &rec) {
    enc.pstring("name", rec.name);
    enc.pstring("address", rec.address);
    enc.dword("options", rec.options);
}

// Writes the entries only. The caller writes the count first, and its width differs: a byte for
// the main lists, a word for the further ones.
void putRecipients(Encoder &enc, std::string_view list, const std::vector<RecipientEntry> &entries) {
    for (size_t i = 0; i < entries.size(); ++i) record(enc, indexed(list, i), [&] { putRecipient(enc, entries[i]); });
}

void putContentsItem(Encoder &enc, const ContentsItem &rec, uint32_t defaultSize) {
    enc.byte("id", rec.id);
    enc.dword("size", rec.size.value_or(defaultSize));
    enc.pstring("subject", rec.subject);
    enc.pstring("fileName", rec.fileName);
    enc.byte("type", rec.type);
    enc.dword("directoryId", rec.directoryId);
    enc.pstring("pathName", rec.pathName);
}

void putMessageHeader(Encoder &enc, const MessageHeader &rec) {
    lengthPrefixed(enc, rec.length, rec.extra, [&] {
        enc.date("created", rec.created);
        enc.date("received", rec.received);
        enc.pstring("subject", rec.subject);
        enc.pstring("authorName", rec.authorName);
        enc.pstring("authorAddress", rec.authorAddress);
        enc.byte("primaryCount", declaredCount(rec.primaryCount, rec.primary.size(), "primary"));
        putRecipients(enc, "primary", rec.primary);
        // A declared further count is enough to bring in this part, even with no list behind it;
        // the count is then written with no entries.
        const bool further = rec.furtherPrimary || rec.furtherPrimaryCount;
        // The further list comes after flags, so flags must be present whenever the list is, as 0
        // if not set. With neither, the record ends after the primary recipients. No bit of flags
        // is derived from the list.
        if (rec.flags || further) enc.word("flags", rec.flags.value_or(0));
        if (further) {
            // A shared empty vector lets both branches below yield a reference, so the recipient
            // list is not copied.
            static const std::vector<RecipientEntry> none;
            const auto &entries = rec.furtherPrimary ? *rec.furtherPrimary : none;
            enc.word("furtherPrimaryCount", declaredCount(rec.furtherPrimaryCount, entries.size(), "furtherPrimary"));
            putRecipients(enc, "furtherPrimary", entries);
        }
    });
}

// Decides which contents items take their size from the message texts; both text types count.
bool isTextItem(uint8_t type) { return type == kItemText || type == kItemTextObject; }

// texts[j] belongs to the j-th text item; other items default to size 0.
void putEMailHeader(Encoder &enc, const EMailHeader &rec, const std::vector<Bytes> *texts) {
    lengthPrefixed(enc, rec.length, rec.extra, [&] {
        enc.byte("emailType", rec.emailType);
        enc.byte("copyCount", declaredCount(rec.copyCount, rec.copies.size(), "copies"));
        putRecipients(enc, "copies", rec.copies);
        enc.byte("blindCount", declaredCount(rec.blindCount, rec.blinds.size(), "blinds"));
        putRecipients(enc, "blinds", rec.blinds);
        enc.pstring("messageId", rec.messageId);
        enc.dword("options", rec.options);
        enc.byte("sendOptions1", rec.sendOptions1);
        enc.date("releaseDate", rec.releaseDate);
        enc.date("expirationDate", rec.expirationDate);
        enc.pstring("inReplyTo", rec.inReplyTo);
        enc.byte("contentsCount", declaredCount(rec.contentsCount, rec.contents.size(), "contents"));
        // Counts text items separately from all items. For a text, a file and another text, with
        // texts of 10 and 20 bytes, the default sizes are 10, 0 and 20.
        size_t textIndex = 0;
        for (size_t i = 0; i < rec.contents.size(); ++i) {
            const ContentsItem &item = rec.contents[i];
            uint32_t defaultSize = 0;
            if (isTextItem(item.type)) {
                // Text items beyond the supplied texts keep size 0. The cast loses nothing for a
                // whole e-mail file, since encode() has by then checked that the sum of all texts
                // fits 32 bits.
                if (texts && textIndex < texts->size()) defaultSize = static_cast<uint32_t>((*texts)[textIndex].size());
                // Advances even if the item declares its own size, so that later items still match
                // their own texts.
                ++textIndex;
            }
            record(enc, indexed("contents", i), [&] { putContentsItem(enc, item, defaultSize); });
        }
        // Any one of these four brings in the whole closing part: sendOptions2, then both lists
        // with their counts. Further copies alone are thus followed by a blind count of 0, which
        // keeps the field order fixed.
        const bool further = rec.furtherCopies || rec.furtherCopyCount || rec.furtherBlinds || rec.furtherBlindCount;
        if (rec.sendOptions2 || further) enc.byte("sendOptions2", rec.sendOptions2.value_or(0));
        if (further) {
            static const std::vector<RecipientEntry> none;
            const auto &copies = rec.furtherCopies ? *rec.furtherCopies : none;
            const auto &blinds = rec.furtherBlinds ? *rec.furtherBlinds : none;
            enc.word("furtherCopyCount", declaredCount(rec.furtherCopyCount, copies.size(), "furtherCopies"));
            putRecipients(enc, "furtherCopies", copies);
            enc.word("furtherBlindCount", declaredCount(rec.furtherBlindCount, blinds.size(), "furtherBlinds"));
            putRecipients(enc, "furtherBlinds", blinds);
        }
    });
}

// Holds exactly one recipient, while recipientCount is written as given and not derived from it.
// The flags word is optional and comes last, so leaving it out shifts no other field.
void putCommonMessageHeader(Encoder &enc, const CommonMessageHeader &rec) {
    lengthPrefixed(enc, rec.length, rec.extra, [&] {
        enc.date("created", rec.created);
        enc.date("received", rec.received);
        enc.pstring("subject", rec.subject);
        enc.pstring("authorName", rec.authorName);
        enc.pstring("authorAddress", rec.authorAddress);
        enc.byte("recipientCount", rec.recipientCount);
        enc.pstring("recipientName", rec.recipientName);
        enc.pstring("recipientAddress", rec.recipientAddress);
        enc.dword("options", rec.options);
        if (rec.flags) enc.word("flags", *rec.flags);
    });
}

void putForumMessageHeader(Encoder &enc, const ForumMessageHeader &rec, uint32_t defaultSize) {
    lengthPrefixed(enc, rec.length, rec.extra, [&] {
        enc.dword("messageId", rec.messageId);
        enc.dword("parentId", rec.parentId);
        enc.dword("nextSiblingId", rec.nextSiblingId);
        enc.dword("firstChildId", rec.firstChildId);
        enc.byte("replies", rec.replies);
        enc.byte("sectionId", rec.sectionId);
        enc.pstring("sectionName", rec.sectionName);
        enc.pstring("serviceName", rec.serviceName);
        enc.byte("flags", rec.flags);
        enc.dword("threadId", rec.threadId);
        enc.dword("messageSize", rec.messageSize.value_or(defaultSize));
        // Without a value the field is left out and the length shrinks with it. A value with empty
        // text still writes its length byte, so the two cases give different bytes.
        if (rec.forumName) enc.pstring("forumName", *rec.forumName);
    });
}

// Unlike the headers built by lengthPrefixed(), this one opens with a plain word taken from the
// record; no length is computed or patched in.
void putForumThreadHeader(Encoder &enc, const ForumThreadHeader &rec, uint16_t defaultCount) {
    enc.word("unused", rec.unused);
    enc.byte("sectionId", rec.sectionId);
    enc.pstring("serviceName", rec.serviceName);
    enc.dword("threadId", rec.threadId);
    enc.pstring("sectionName", rec.sectionName);
    enc.pstring("forumName", rec.forumName);
    enc.word("messageCount", rec.messageCount.value_or(defaultCount));
    enc.pstring("subject", rec.subject);
    enc.dword("highWaterMark", rec.highWaterMark);
}

// The message size is only a word here, whereas a single forum message stores it in a dword. The
// caller therefore has to check the text size before passing it as the default.
void putForumThreadMessageHeader(Encoder &enc, const ForumThreadMessageHeader &rec, uint16_t defaultSize) {
    enc.word("unused", rec.unused);
    enc.dword("messageId", rec.messageId);
    enc.dword("parentId", rec.parentId);
    enc.dword("firstChildId", rec.firstChildId);
    enc.dword("nextSiblingId", rec.nextSiblingId);
    enc.byte("replies", rec.replies);
    enc.date("created", rec.created);
    enc.date("received", rec.received);
    enc.pstring("authorName", rec.authorName);
    enc.pstring("authorAddress", rec.authorAddress);
    enc.pstring("recipientName", rec.recipientName);
    enc.pstring("recipientAddress", rec.recipientAddress);
    enc.byte("flags", rec.flags);
    enc.word("messageSize", rec.messageSize.value_or(defaultSize));
}

void putEnsStoryHeader(Encoder &enc, const EnsStoryHeader &rec, uint32_t defaultSize) {
    enc.word("unused", rec.unused);
    enc.dword("storyNumber", rec.storyNumber);
    enc.date("created", rec.created);
    enc.pstring("wireId", rec.wireId);
    enc.pstring("title", rec.title);
    enc.dword("storySize", rec.storySize.value_or(defaultSize));
}

void putFolderRecord(Encoder &enc, const FolderRecord &rec) {
    // Raw bytes replace all three name fields and may be of any length, which also allows a record
    // that is too short or malformed.
    if (rec.raw) {
        enc.raw("raw", *rec.raw);
        return;
    }
    // Short text is filled up with zero bytes; text of exactly the full width has no terminating
    // zero. Longer text is refused rather than cut, so a name is not changed unnoticed.
    auto field = [&](std::string_view name, const std::string &text, size_t width) {
        if (text.size() > width) invalid("folder " + std::string(name) + " '" + text + "' is longer than " +
                                         std::to_string(width) + " bytes");
        Bytes value = text;
        value.resize(width, '\0');
        enc.raw(name, value);
    };
    field("baseName", rec.baseName, kFolderBaseNameSize);
    field("extension", rec.extension, kFolderExtensionSize);
    field("name", rec.name, kFolderNameSize);
}

void putTrailer(Encoder &enc, const Bytes &trailer) {
    // An empty trailer leaves no entry in the layout, so Layout::contains("trailer") tells whether
    // there is one.
    if (!trailer.empty()) enc.raw("trailer", trailer);
}

// A size or count computed for a field; one too large for it must be declared.
template <class Field>
Field fits(size_t n, std::string_view what) {
    // For a one-byte field 255 passes and 256 throws, instead of wrapping round to 0.
    if (n > std::numeric_limits<Field>::max())
        invalid(std::string(what) + " of " + std::to_string(n) + " does not fit its field; declare it");
    return static_cast<Field>(n);
}

// One whole encoded piece: body() writes the fields, then the trailer.
template <class Body>
Bytes encodeFile(Layout *layout, const Bytes &trailer, Body body) {
    // Drops the entries of an earlier call, so a reused Layout describes only the latest encoding.
    if (layout) layout->fields.clear();
    Encoder enc(layout);
    body(enc);
    putTrailer(enc, trailer);
    // bytes() returns a reference to a member, so without the move the whole output would be
    // copied.
    return std::move(enc.bytes());
}

template <class Rec, class Put>
Bytes encodeRecord(const Rec &rec, Layout *layout, Put put) {
    static const Bytes none;
    return encodeFile(layout, none, [&](Encoder &enc) { put(enc, rec); });
}

std::string hexBytes(std::string_view bytes) {
    std::string out;
    // Room for two hex digits, a space and the terminating zero.
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

std::string printable(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.');
    return out;
}

// Comparing width with the bytes that remain avoids computing offset + width, which could wrap
// round for huge values. A range of width 0 right at the end is accepted.
void checkRange(std::string_view bytes, size_t offset, size_t width) {
    if (offset > bytes.size() || width > bytes.size() - offset)
        throw std::out_of_range("cim_writer: offset " + std::to_string(offset) + " + " + std::to_string(width) +
                                " is beyond " + std::to_string(bytes.size()) + " bytes");
}

}  // namespace

// ---- Layout --------------------------------------------------------------------

bool Layout::contains(std::string_view name) const {
    return std::any_of(fields.begin(), fields.end(), [&](const Field &f) { return f.name == name; });
}

// Needs the full dotted name, such as "message.subject", and returns the first match. The
// reference points into fields, so it is lost when the same layout is used for another encoding.
const Field &Layout::field(std::string_view name) const {
    for (const Field &f : fields)
        if (f.name == name) return f;
    throw std::out_of_range("cim_writer: no field '" + std::string(name) + "' in the layout");
}

// Gives the offset just past the field; for a group, that is past its last member.
size_t Layout::end(std::string_view name) const {
    const Field &f = field(name);
    return f.offset + f.size;
}

// Lists each layout entry with offset, size and name, and adds the first 32 bytes in hex and as
// text for entries that are not groups.
std::string describe(std::string_view bytes, const Layout &layout) {
    std::string out;
    char head[48];
    for (size_t i = 0; i < layout.fields.size(); ++i) {
        const Field &f = layout.fields[i];
        // A layout does not mark groups, so they are recognised by the next entry starting inside
        // this one. A plain field is followed by an entry that starts at or after its end. Groups
        // show no bytes, as their fields list them.
        const bool group = i + 1 < layout.fields.size() && layout.fields[i + 1].offset < f.offset + f.size &&
                           layout.fields[i + 1].offset >= f.offset && f.size > 0;
        std::snprintf(head, sizeof head, "%6zu %5zu  ", f.offset, f.size);
        out += head;
        out += f.name;
        // The bytes may be shorter than the layout says, for instance after truncated(). An offset
        // past the end would make substr() throw, so such an entry shows only its position and
        // name.
        if (!group && f.offset <= bytes.size()) {
            const std::string_view piece = bytes.substr(f.offset, std::min<size_t>(f.size, 32));
            out += ": " + hexBytes(piece) + "  '" + printable(piece) + "'";
            if (f.size > 32) out += " ...";
        }
        out += "\n";
    }
    return out;
}

// ---- Primitive types -------------------------------------------------------------

CimDate cimDate(int year, int month, int day, int hour, int minute, int second) {
    // The year is stored as one byte counted from 1970, so 1995 becomes 25 and 2225 is the last
    // that fits.
    if (year < 1970 || year > 1970 + 255) invalid("year " + std::to_string(year) + " outside 1970..2225");
    // Checks only that the value fits a byte, not that it makes a real date: month 13 is accepted,
    // 256 is not.
    auto byte = [](int v, const char *what) {
        if (v < 0 || v > 255) invalid(std::string(what) + " outside 0..255");
        return static_cast<uint8_t>(v);
    };
    CimDate d;
    d.second = byte(second, "second");
    d.minute = byte(minute, "minute");
    d.hour = byte(hour, "hour");
    d.day = byte(day, "day");
    d.month = byte(month, "month");
    d.year = static_cast<uint8_t>(year - 1970);
    return d;
}

Bytes le16(uint16_t value) {
    Bytes out;
    appendLe(out, value, 2);
    return out;
}

Bytes le32(uint32_t value) {
    Bytes out;
    appendLe(out, value, 4);
    return out;
}

// ---- Files -------------------------------------------------------------------------

Bytes encode(const EMailFile &file, Layout *layout) {
    return encodeFile(layout, file.trailer, [&](Encoder &enc) {
        size_t total = 0;
        // The common header precedes the texts but holds their combined size, so the sum has to be
        // taken first.
        for (const Bytes &t : file.texts) total += t.size();
        record(enc, "common", [&] { putCommon(enc, file.common, kKindEMail, fits<uint32_t>(total, "text size")); });
        record(enc, "message", [&] { putMessageHeader(enc, file.message); });
        record(enc, "email", [&] { putEMailHeader(enc, file.email, &file.texts); });
        // The texts follow one another without separators; the sizes in the contents items are
        // what divides them. Their number is not compared with the number of text items.
        for (size_t i = 0; i < file.texts.size(); ++i) enc.raw(indexed("text", i), file.texts[i]);
    });
}

Bytes encode(const ForumMessageFile &file, Layout *layout) {
    return encodeFile(layout, file.trailer, [&](Encoder &enc) {
        // One size serves as default for both the common header and the forum message header; each
        // can still be overridden separately.
        const uint32_t size = fits<uint32_t>(file.text.size(), "text size");
        record(enc, "common", [&] { putCommon(enc, file.common, kKindForumMessage, size); });
        record(enc, "commonMessage", [&] { putCommonMessageHeader(enc, file.commonMessage); });
        record(enc, "forumMessage", [&] { putForumMessageHeader(enc, file.forumMessage, size); });
        enc.raw("text", file.text);
    });
}

Bytes encode(const ForumThreadFile &file, Layout *layout) {
    return encodeFile(layout, file.trailer, [&](Encoder &enc) {
        size_t total = 0;
        for (const ForumThreadMessage &m : file.messages) total += m.text.size();
        record(enc, "common", [&] { putCommon(enc, file.common, kKindForumThread, fits<uint32_t>(total, "text size")); });
        record(enc, "thread", [&] {
            // Resolving the count here applies the 16-bit check to the number of messages, but
            // only if no count is declared.
            putForumThreadHeader(enc, file.thread,
                                 declaredCount(file.thread.messageCount, file.messages.size(), "message count"));
        });
        for (size_t i = 0; i < file.messages.size(); ++i) {
            const ForumThreadMessage &m = file.messages[i];
            record(enc, indexed("messages", i), [&] {
                // A text of 70000 bytes throws unless messageSize is declared. With a declared
                // size the text is still written in full.
                putForumThreadMessageHeader(enc, m.header,
                                            declaredCount(m.header.messageSize, m.text.size(), "message size"));
                enc.raw("text", m.text);
            });
        }
    });
}

Bytes encode(const DisplayArticleFile &file, Layout *layout) {
    return encodeFile(layout, file.trailer, [&](Encoder &enc) {
        record(enc, "common", [&] {
            putCommon(enc, file.common, kKindDisplayArticle, fits<uint32_t>(file.text.size(), "text size"));
        });
        enc.raw("text", file.text);
    });
}

Bytes encode(const NewsStoryFile &file, Layout *layout) {
    return encodeFile(layout, file.trailer, [&](Encoder &enc) {
        const uint32_t size = fits<uint32_t>(file.text.size(), "text size");
        record(enc, "common", [&] { putCommon(enc, file.common, kKindNewsStory, size); });
        record(enc, "story", [&] { putEnsStoryHeader(enc, file.story, size); });
        // The text size appears three times in this file: in the common header, in the story
        // header and here. Each can be declared on its own, which makes files with conflicting
        // sizes possible.
        enc.dword("textLength", file.textLength.value_or(size));
        enc.raw("text", file.text);
    });
}

// ---- Single records ------------------------------------------------------------------

Bytes encode(const CommonHeader &rec, Layout *layout) {
    // A record encoded alone has no file around it to supply defaults, so an undeclared kind or
    // size becomes 0 here and in the overloads below.
    return encodeRecord(rec, layout, [](Encoder &e, const CommonHeader &r) { putCommon(e, r, 0, 0); });
}
Bytes encode(const MessageHeader &rec, Layout *layout) {
    return encodeRecord(rec, layout, putMessageHeader);
}
Bytes encode(const EMailHeader &rec, Layout *layout) {
    // With no texts at hand, text items without a declared size are written with size 0.
    return encodeRecord(rec, layout, [](Encoder &e, const EMailHeader &r) { putEMailHeader(e, r, nullptr); });
}
Bytes encode(const CommonMessageHeader &rec, Layout *layout) {
    return encodeRecord(rec, layout, putCommonMessageHeader);
}
Bytes encode(const ForumMessageHeader &rec, Layout *layout) {
    return encodeRecord(rec, layout, [](Encoder &e, const ForumMessageHeader &r) { putForumMessageHeader(e, r, 0); });
}
Bytes encode(const ForumThreadHeader &rec, Layout *layout) {
    return encodeRecord(rec, layout, [](Encoder &e, const ForumThreadHeader &r) { putForumThreadHeader(e, r, 0); });
}
Bytes encode(const ForumThreadMessageHeader &rec, Layout *layout) {
    return encodeRecord(rec, layout,
                        [](Encoder &e, const ForumThreadMessageHeader &r) { putForumThreadMessageHeader(e, r, 0); });
}
Bytes encode(const EnsStoryHeader &rec, Layout *layout) {
    return encodeRecord(rec, layout, [](Encoder &e, const EnsStoryHeader &r) { putEnsStoryHeader(e, r, 0); });
}
Bytes encode(const RecipientEntry &rec, Layout *layout) {
    return encodeRecord(rec, layout, putRecipient);
}
Bytes encode(const ContentsItem &rec, Layout *layout) {
    return encodeRecord(rec, layout, [](Encoder &e, const ContentsItem &r) { putContentsItem(e, r, 0); });
}
Bytes encode(const PString &value) {
    // Runs without a layout, so the empty field name shows up only in the error for an overlong
    // text.
    Encoder enc(nullptr);
    enc.pstring("", value);
    return std::move(enc.bytes());
}
Bytes encode(const CimDate &value) {
    Encoder enc(nullptr);
    enc.date("", value);
    return std::move(enc.bytes());
}

// ---- Writing files ----------------------------------------------------------------------

void writeBytes(const std::filesystem::path &path, std::string_view bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing explicitly flushes the buffer while errors can still be seen; the destructor would
    // drop them.
    if (out) out.close();
    if (!out) {
        // The stream itself gives no error code, so errno is used if set, with EIO as the
        // fallback.
        const int err = errno != 0 ? errno : EIO;
        throw std::filesystem::filesystem_error("cim_writer: cannot write file", path,
                                                std::error_code(err, std::generic_category()));
    }
}

// Does not throw for a file that cannot be opened; the result is then an empty string, the same as
// for an empty file.
std::string readBytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Encoding finishes before writeBytes() opens the file, so data that cannot be encoded leaves an
// existing file untouched. The same holds for the overloads below.
void write(const std::filesystem::path &path, const EMailFile &file) { writeBytes(path, encode(file)); }
void write(const std::filesystem::path &path, const ForumMessageFile &file) { writeBytes(path, encode(file)); }
void write(const std::filesystem::path &path, const ForumThreadFile &file) { writeBytes(path, encode(file)); }
void write(const std::filesystem::path &path, const DisplayArticleFile &file) { writeBytes(path, encode(file)); }
void write(const std::filesystem::path &path, const NewsStoryFile &file) { writeBytes(path, encode(file)); }

// ---- Builders ----------------------------------------------------------------------------

RecipientEntry recipient(std::string name, std::string address, uint32_t options) {
    RecipientEntry r;
    r.name = std::move(name);
    r.address = std::move(address);
    r.options = options;
    return r;
}

// Does not set a size, so that it can come from the matching entry of EMailFile::texts. Texts must
// be added in the same order as their text items.
ContentsItem textItem(std::string subject, uint8_t type) {
    ContentsItem item;
    item.subject = std::move(subject);
    item.type = type;
    return item;
}

ContentsItem fileItem(uint8_t type, std::string fileName, std::string pathName, std::string subject) {
    ContentsItem item;
    item.type = type;
    item.fileName = std::move(fileName);
    item.pathName = std::move(pathName);
    item.subject = std::move(subject);
    return item;
}

// Builds a thread in which each message answers the one before. Depth 3 from ID 100 gives IDs 100,
// 101, 102 with parents 0, 100, 101, first children 101, 102, 0 and reply counts 1, 1, 0. Depth 0
// gives an empty list.
std::vector<ForumThreadMessage> replyChain(size_t depth, uint32_t firstId) {
    std::vector<ForumThreadMessage> chain;
    chain.reserve(depth);
    for (size_t i = 0; i < depth; ++i) {
        const std::string n = std::to_string(i + 1);
        ForumThreadMessage m;
        ForumThreadMessageHeader &h = m.header;
        h.messageId = firstId + static_cast<uint32_t>(i);
        h.parentId = i == 0 ? 0 : h.messageId - 1;
        h.firstChildId = i + 1 < depth ? h.messageId + 1 : 0;
        h.replies = i + 1 < depth ? 1 : 0;
        // Times advance by one minute per message from 12:00, so index 125 gets 14:05. The hour
        // stays within 12 to 23, and the times repeat after 720 messages.
        h.created.minute = static_cast<uint8_t>(i % 60);
        h.created.hour = static_cast<uint8_t>(12 + (i / 60) % 12);
        h.received = h.created;
        h.authorName = "Author " + n;
        h.authorAddress = "70000," + n;
        // Author numbers start at 1, so the author of the message before index i is number i; the
        // first message goes to "All" with no address.
        h.recipientName = i == 0 ? std::string("All") : "Author " + std::to_string(i);
        h.recipientAddress = i == 0 ? std::string() : "70000," + std::to_string(i);
        m.text = "Message " + n + "\r\n";
        chain.push_back(std::move(m));
    }
    return chain;
}

ForumThreadFile replyChainThread(size_t depth, uint32_t firstId) {
    ForumThreadFile file;
    file.common.subject = "Reply chain";
    file.common.serviceName = "TESTFORUM";
    file.thread.serviceName = "TESTFORUM";
    // The thread takes the ID of its first message.
    file.thread.threadId = firstId;
    file.thread.sectionName = "General";
    file.thread.forumName = "Test Forum";
    file.thread.subject = "Reply chain";
    file.messages = replyChain(depth, firstId);
    return file;
}

// Recomputes child, sibling and reply fields from messageId and parentId, overwriting what was
// there. Records 1, 2 and 3, with 2 and 3 both answering 1, give message 1 first child 2 and two
// replies, and message 2 next sibling 3. The order of the vector decides the order of siblings.
void linkThread(std::vector<ForumThreadMessage> &messages) {
    // The first record of each message ID stands for it.
    std::vector<size_t> canonical;
    // Searches only the first records collected so far, which is why the loop below can use it to
    // spot repeated IDs while it fills the list.
    auto firstOf = [&](uint32_t id) -> const ForumThreadMessageHeader * {
        for (size_t c : canonical)
            if (messages[c].header.messageId == id) return &messages[c].header;
        return nullptr;
    };
    for (size_t i = 0; i < messages.size(); ++i)
        if (!firstOf(messages[i].header.messageId)) canonical.push_back(i);

    for (size_t ci = 0; ci < canonical.size(); ++ci) {
        ForumThreadMessageHeader &h = messages[canonical[ci]].header;
        h.firstChildId = 0;
        h.nextSiblingId = 0;
        unsigned replies = 0;
        for (size_t c : canonical) {
            const ForumThreadMessageHeader &other = messages[c].header;
            // A message that names itself as parent is not counted as its own reply. Repeated
            // records do not raise the count either, as only first records are visited.
            if (other.parentId == h.messageId && other.messageId != h.messageId) {
                if (replies == 0) h.firstChildId = other.messageId;
                ++replies;
            }
        }
        // The field is one byte, so 300 replies are stored as 255 rather than wrapping to 44.
        h.replies = static_cast<uint8_t>(std::min(replies, 255u));
        // Messages with parent 0 start their own trees and are not linked to each other. The
        // search looks only forward, so the last sibling keeps 0.
        if (h.parentId != 0) {
            for (size_t cj = ci + 1; cj < canonical.size(); ++cj) {
                const ForumThreadMessageHeader &later = messages[canonical[cj]].header;
                if (later.parentId == h.parentId) {
                    h.nextSiblingId = later.messageId;
                    break;
                }
            }
        }
    }
    // Later copies of a message carry the links of its first record.
    for (ForumThreadMessage &m : messages) {
        const ForumThreadMessageHeader *first = firstOf(m.header.messageId);
        // Runs after all first records are linked, since it copies their final values. The address
        // comparison leaves the first record itself alone.
        if (first && first != &m.header) {
            m.header.firstChildId = first->firstChildId;
            m.header.nextSiblingId = first->nextSiblingId;
            m.header.replies = first->replies;
        }
    }
}

// ---- Damage helpers -------------------------------------------------------------------------

Bytes truncated(std::string_view bytes, size_t size) {
    checkRange(bytes, 0, size);
    return Bytes(bytes.substr(0, size));
}

void truncate(Bytes &bytes, size_t size) {
    // Without this check, resize() would lengthen the string with zero bytes when size is too
    // large.
    checkRange(bytes, 0, size);
    bytes.resize(size);
}

// Overwrites in place and leaves the length unchanged, so offsets from a Layout stay valid for
// further patches.
void patchBytes(Bytes &bytes, size_t offset, std::string_view value) {
    checkRange(bytes, offset, value.size());
    bytes.replace(offset, value.size(), value);
}

void patchByte(Bytes &bytes, size_t offset, uint8_t value) { patchBytes(bytes, offset, Bytes(1, static_cast<char>(value))); }
void patchWord(Bytes &bytes, size_t offset, uint16_t value) { patchBytes(bytes, offset, le16(value)); }
void patchDword(Bytes &bytes, size_t offset, uint32_t value) { patchBytes(bytes, offset, le32(value)); }

// ---- Filing cabinet -------------------------------------------------------------------------

Bytes cabinetHeader() {
    Bytes header(kCabinetSignature);
    header.resize(kCabinetHeaderSize, '\0');
    return header;
}

Bytes encode(const FolderRecord &rec, Layout *layout) {
    return encodeRecord(rec, layout, putFolderRecord);
}

// Writes the header as given and then the folder records back to back. No record count is written,
// and raw records may differ in length.
Bytes encode(const CabinetIndex &index, Layout *layout) {
    return encodeFile(layout, index.trailer, [&](Encoder &enc) {
        enc.raw("header", index.header);
        for (size_t i = 0; i < index.records.size(); ++i)
            record(enc, indexed("records", i), [&] { putFolderRecord(enc, index.records[i]); });
    });
}

// Makes one record per folder in the same order, unused slots included, so a folder's position is
// also its position in the index.
CabinetIndex Cabinet::index() const {
    CabinetIndex idx;
    idx.header = header;
    for (const Folder &f : folders) idx.records.push_back(f.record);
    idx.trailer = trailer;
    return idx;
}

// Builds the directory name from the same fields the index stores. The dot is added even if the
// extension is empty, so base name "MAIL" alone gives "MAIL.".
std::string folderDirectoryName(const FolderRecord &rec) {
    // Limits the text to the field's width and then stops at the first zero byte, so the padding
    // does not end up in the name.
    auto cut = [](std::string_view text, size_t width) {
        text = text.substr(0, std::min(width, text.size()));
        return std::string(text.substr(0, text.find('\0')));
    };
    if (rec.raw) {
        const std::string_view raw = *rec.raw;
        // Raw bytes too short to reach the extension give an empty one; the check also keeps
        // substr() from throwing.
        const std::string_view ext = raw.size() > kFolderBaseNameSize ? raw.substr(kFolderBaseNameSize) : "";
        return cut(raw, kFolderBaseNameSize) + "." + cut(ext, kFolderExtensionSize);
    }
    return cut(rec.baseName, kFolderBaseNameSize) + "." + cut(rec.extension, kFolderExtensionSize);
}

namespace {

// A slot counts as unused if its base name is empty or starts with a zero byte. Raw records are
// judged by their first byte, which is where the base name begins.
bool unusedSlot(const FolderRecord &rec) {
    const std::string_view first = rec.raw ? std::string_view(*rec.raw) : std::string_view(rec.baseName);
    return first.empty() || first[0] == '\0';
}

void writeFiles(const std::filesystem::path &dir, const std::vector<CabinetFile> &files) {
    std::filesystem::create_directories(dir);
    for (const CabinetFile &f : files) {
        // The name is joined to dir, so anything that is not a plain name would lead elsewhere.
        // The check runs file by file, so files earlier in the list are already written when it
        // throws.
        if (f.name.empty() || f.name.find('/') != std::string::npos || f.name == "." || f.name == "..")
            invalid("cabinet file name '" + f.name + "' is not a plain file name");
        writeBytes(dir / f.name, f.bytes);
    }
}

}  // namespace

// Writes the cabinet below root and returns where everything belongs. Index and basket paths are
// filled in even if the cabinet's switches leave those parts unwritten, so a returned path need
// not exist.
CabinetPaths writeCabinet(const std::filesystem::path &root, const Cabinet &cabinet) {
    CabinetPaths paths;
    paths.root = root;
    paths.cabinetDirectory = root / cabinet.directoryName;
    paths.index = paths.cabinetDirectory / "CABINET.DAT";
    paths.inBasket = root / "BASKET.IN";
    paths.outBasket = root / "BASKET.OUT";

    std::filesystem::create_directories(paths.cabinetDirectory);
    if (cabinet.writeIndex) writeBytes(paths.index, encode(cabinet.index()));
    for (const Folder &folder : cabinet.folders) {
        std::filesystem::path dir;
        if (!unusedSlot(folder.record)) {
            dir = paths.cabinetDirectory / folderDirectoryName(folder.record);
            if (folder.createDirectory) writeFiles(dir, folder.files);
        }
        // Adds an entry for each folder, an empty path for an unused slot, so that paths.folders
        // and cabinet.folders share the same indices. A folder with createDirectory off still gets
        // its path.
        paths.folders.push_back(dir);
    }
    if (cabinet.createBaskets) {
        writeFiles(paths.inBasket, cabinet.inBasket);
        writeFiles(paths.outBasket, cabinet.outBasket);
    }
    return paths;
}

}  // namespace kavrin::writer

/*
 * Builds a demo cabinet of mail, forum messages, threads, articles and news stories in memory and
 * hands it to the writer. The texts pass from UTF-8 literals through ansi(), by way of T() for
 * one-line fields and body() for message texts, into a record that a helper such as mail() or
 * thread() fills. A folder function may still adjust that record before file() encodes it under
 * its file name. sampleCabinet() gathers the folders and the two baskets, and writeSampleCabinet()
 * passes the result on.
 */
#include "samples/sample_cabinet.h"

#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

// Everything here is invented: the club, the forums, the people and their
// user IDs.  Texts are written in UTF-8 and stored in Windows-1252 with CR LF
// line ends, as CIM keeps them.

namespace kavrin::samples {

namespace w = kavrin::writer;

// Decodes one character at a time and writes one byte for it, or two for a newline when crlf is
// set. U+0000..U+007F and U+00A0..U+00FF keep their number as the byte, ten further characters go
// through kSpecials, and anything else throws std::invalid_argument instead of being replaced. For
// example "£" (C2 A3) becomes A3 and "€" (E2 82 AC) becomes 80. An empty text gives an empty
// string.
std::string ansi(std::string_view utf8, bool crlf) {
    // Windows-1252 bytes 0x80..0x9F that stand for characters above U+00FF.
    static const std::pair<char32_t, unsigned char> kSpecials[] = {
        {0x20AC, 0x80}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94},
        {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97}, {0x2026, 0x85}, {0x2122, 0x99}};
    std::string out;
    // Enough room unless newlines grow, because a multi-byte sequence shrinks to one byte; added
    // CRs merely make the string grow.
    out.reserve(utf8.size());
    // The loop header has no step: a character takes one to three bytes, so i moves by len once
    // the character is decoded.
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0;
        size_t len = 1;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            // A lead byte 110xxxxx gives five bits and announces one more byte. For "é" (C3 A9) cp
            // starts as 3, and the loop below makes it 3 * 64 + 0x29 = 0xE9.
            cp = lead & 0x1Fu;
            len = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            // A lead byte 1110xxxx gives four bits and announces two more bytes. For an en dash
            // (E2 80 93) cp runs through 2, 0x80 and 0x2013, which kSpecials then maps to 96.
            cp = lead & 0x0Fu;
            len = 3;
        } else {
            // Reached by a four-byte sequence, that is a character above U+FFFF such as an emoji,
            // and by a continuation byte standing where a lead byte is due. Windows-1252 has no
            // byte for characters that high, so nothing that could be stored is refused here.
            throw std::invalid_argument("ansi: unsupported UTF-8 sequence");
        }
        // Must come before the continuation bytes are read, since utf8 is a view and may end at
        // any byte. A text whose last byte is a lone C3 has i + len one past its size and throws
        // here.
        if (i + len > utf8.size()) throw std::invalid_argument("ansi: truncated UTF-8 sequence");
        // Each further byte adds its low six bits. For ASCII len is 1, the loop does not run and
        // cp stays the byte itself.
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        i += len;
        // Texts are to use a bare "\n". A "\r" counts as an ordinary ASCII character, so "\r\n" in
        // a literal would come out as CR CR LF with crlf set. Without crlf a newline takes the
        // next branch and stays a single LF.
        if (cp == '\n' && crlf) {
            out += "\r\n";
        } else if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            // The gap between the two ranges matters: 0x80..0x9F are control codes in Unicode but
            // mostly printable characters in Windows-1252, so a code from there must not be copied
            // as a byte.
            out.push_back(static_cast<char>(cp));
        } else {
            bool found = false;
            for (const auto &[code, byte] : kSpecials) {
                if (code == cp) {
                    out.push_back(static_cast<char>(byte));
                    found = true;
                    break;
                }
            }
            // Also reached by U+0080..U+009F, which no row of the table names. To use a further
            // character in the samples, add its code and byte to kSpecials: "Š", say, has the byte
            // 8A in Windows-1252 but no row, so it would end up here.
            if (!found) throw std::invalid_argument("ansi: character not in Windows-1252");
        }
    }
    return out;
}

namespace {

// ---- People, forums and helpers ----------------------------------------------------

struct Person {
    // Views of string literals, which live as long as the program, so a Person can be copied into
    // lists and posts freely. Both are UTF-8 and go through T() before they are stored.
    std::string_view name, id;
};

// The owner of the cabinet.
const Person kHarold{"Harold Pemberton", "76543,2101"};
// The Millbrook & District Model Railway Club and friends.
const Person kMargaret{"Margaret Ellison", "71234,567"};
const Person kTom{"Tom Whitaker", "72345,1010"};
const Person kJose{"José Muñoz", "73456,2020"};
const Person kJurgen{"Jürgen Weiß", "74567,303"};
// An Internet sender carries the prefix in the id itself. There is no comma in it for mailId() to
// replace, so it is used whole.
const Person kRenee{"Renée Dubois", "INTERNET:renee.dubois@example.fr"};
const Person kPeter{"Peter O'Malley", "70123,4567"};
const Person kIngrid{"Ingrid Sørensen", "75012,3344"};
const Person kWalter{"Walt Kowalski", "71550,1200"};
const Person kDorothy{"Dorothy Hale", "72771,456"};
const Person kCarmen{"Carmen Núñez", "73301,2611"};
const Person kFrancois{"François Lefèvre", "74020,1775"};
const Person kBill{"Bill Armitage", "70551,34"};
const Person kSysop{"Sysop Gail Brandt", "76000,10"};
const Person kAgent{"Wanderlust Travel Desk", "75300,1999"};
// A name without an id, the recipient of every post here that opens a thread.
const Person kAll{"All", ""};
// Both parts are empty, so the sender fields of the owner's mail are blank, and mailId() falls
// back on the owner's real id. The owner's forum posts use kHarold instead, which keeps the name
// in them.
const Person kSelf{"", ""};   // a message the owner wrote

// For names, ids, subjects and other header fields. These are expected to be a single line, as a
// newline would stay a lone LF.
std::string T(std::string_view utf8) { return ansi(utf8, false); }
// For message texts. Each "\n" of a literal becomes two bytes and each accented letter only one,
// so the stored length differs from that of the literal; take sizes from the result.
std::string body(std::string_view utf8) { return ansi(utf8, true); }

// Takes calendar values with the year in full. The CimDate it returns counts years from 1970,
// which is why mail() adds 1970 to get back a calendar year and mailId() adds 70 to get its last
// two digits.
w::CimDate at(int year, int month, int day, int hour, int minute, int second = 0) {
    return w::cimDate(year, month, day, hour, minute, second);
}

// Name and id are converted here, so callers pass a Person as it is. entries() leaves options at
// 0.
w::RecipientEntry entry(const Person &p, uint32_t options = 0) {
    return w::recipient(T(p.name), T(p.id), options);
}

// Keeps the order of the list; an empty list gives an empty vector. The To, copy and blind lists,
// the further ones included, are all made here.
std::vector<w::RecipientEntry> entries(std::initializer_list<Person> people) {
    std::vector<w::RecipientEntry> list;
    for (const Person &p : people) list.push_back(entry(p));
    return list;
}

// CIM-style message ID: the date and the sender's ID with a dot.
std::string mailId(const w::CimDate &d, const Person &from) {
    // Six two-digit fields and the terminating null need 13 bytes, and snprintf would cut a longer
    // stamp, not overrun the buffer. A year field of 25 prints as 95, while 31 gives 101 % 100 =
    // 1, printed as 01, so stamps do not sort by time across the century.
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02u%02u%02u%02u%02u%02u", (d.year + 70u) % 100u, unsigned{d.month},
                  unsigned{d.day}, unsigned{d.hour}, unsigned{d.minute}, unsigned{d.second});
    // Mail from kSelf has no id of its own, so the owner's takes its place; without this the
    // message id would end in a bare underscore. The id is copied because the view cannot be
    // changed: 12,34 becomes 12.34 in the copy.
    std::string id(from.id.empty() ? kHarold.id : from.id);
    for (char &c : id)
        if (c == ',') c = '.';
    // Two messages of one sender get different ids only if their times differ by at least a
    // second, so give added mail a time of its own.
    return std::string(stamp) + "_" + id;
}

// Fills the common header, the message header and the e-mail part of a mail file, with sender,
// subject and times repeated in the first two. type decides the unread mark and the options word.
// The result has one text and a To list; copies, blinds and attachments are left to the caller,
// who must add them to the returned record before file() encodes it.
w::EMailFile mail(uint8_t type, const Person &from, std::initializer_list<Person> to, const w::CimDate &created,
                  const w::CimDate &received, std::string_view subject, std::string_view text) {
    w::EMailFile f;
    f.common.created = created;
    f.common.received = received;
    f.common.subject = T(subject);
    f.common.creatorName = T(from.name);
    f.common.creatorAddress = T(from.id);
    f.common.serviceName = "CompuServe Mail";
    // Mail in the in-basket is unread; filed mail and mail in the out-basket is not.
    f.common.notRead = type == w::kEMailInBasket;
    f.message.created = created;
    f.message.received = received;
    f.message.subject = T(subject);
    f.message.authorName = T(from.name);
    f.message.authorAddress = T(from.id);
    f.message.primary = entries(to);
    f.email.emailType = type;
    f.email.messageId = mailId(created, from);
    // 1 for the two types the owner's own mail has, in the out-basket or filed in a folder, and 0
    // for the received ones.
    f.email.options = type == w::kEMailOutBasket || type == w::kEMailUnsentCabinet ? 0x00000001u : 0x00000000u;
    f.email.releaseDate = created;
    // The first day of the month after created. Month 2 gives 2 % 12 + 1 = 3 in the same year;
    // month 12 gives 12 % 12 + 1 = 1, and the extra 1 moves it into the next year. Day 1 exists in
    // every month, so month lengths play no part.
    f.email.expirationDate = w::cimDate(created.year + 1970 + (created.month == 12 ? 1 : 0),
                                        created.month % 12 + 1, 1);
    // contents lists the parts of the message and texts holds the bodies, so this first text item
    // belongs to the first text. A caller that adds another text item must also append its body to
    // texts, in the same order, as inBasket() does for the minutes. File items bring no text.
    f.email.contents = {w::textItem(T(subject))};
    f.texts = {body(text)};
    return f;
}

// The short service name goes into both the common header and the forum fields of a message; the
// longer name is stored only as the forum name.
struct Forum {
    std::string_view service, name;
};
// Nothing ties a section to its forum, so the caller has to pass a pair that belongs together:
// kLayout and kLocos go with kTrains, kSurnames and kImmigration with kRoots.
struct Section {
    uint8_t id;
    std::string_view name;
};

const Forum kTrains{"TRAINS", "Model Railroad Forum"};
const Forum kRoots{"ROOTS", "Roots & Branches Genealogy Forum"};
const Section kLayout{4, "Layout Design"};
const Section kLocos{7, "Locos & Rolling Stock"};
const Section kSurnames{3, "Surnames A-M"};
const Section kImmigration{9, "Immigration Records"};

// Builds one forum message filed on its own. A message that opens a thread has id equal to
// threadId and parent 0; a reply keeps the opening message's id as threadId and names the message
// it answers as parent. The three numbers have the same type, so swapping them still compiles: the
// order is thread, message, parent. The sender goes into both headers, the recipient only into the
// message header.
w::ForumMessageFile forumMessage(const Forum &forum, const Section &section, uint32_t threadId, uint32_t id,
                                 uint32_t parent, const Person &from, const Person &to, const w::CimDate &created,
                                 const w::CimDate &received, std::string_view subject, std::string_view text) {
    w::ForumMessageFile f;
    f.common.created = created;
    f.common.received = received;
    f.common.subject = T(subject);
    f.common.creatorName = T(from.name);
    f.common.creatorAddress = T(from.id);
    f.common.serviceName = T(forum.service);
    f.commonMessage.created = created;
    f.commonMessage.received = received;
    f.commonMessage.subject = T(subject);
    f.commonMessage.authorName = T(from.name);
    f.commonMessage.authorAddress = T(from.id);
    f.commonMessage.recipientName = T(to.name);
    f.commonMessage.recipientAddress = T(to.id);
    f.forumMessage.messageId = id;
    f.forumMessage.parentId = parent;
    f.forumMessage.sectionId = section.id;
    f.forumMessage.sectionName = T(section.name);
    f.forumMessage.serviceName = T(forum.service);
    f.forumMessage.threadId = threadId;
    f.forumMessage.forumName = T(forum.name);
    f.text = body(text);
    return f;
}

// One message as thread() takes it, with parent 0 for the opening post. People and date are held
// by value and text views a literal, so a list written inside a call stays valid. There is no
// received time, because thread() gives all posts the time of the download.
struct Post {
    uint32_t id, parent;
    Person from, to;
    w::CimDate created;
    std::string_view text;
};

// Builds a thread file from its posts. posts must not be empty and has to begin with the opening
// post, since front() supplies the creator and creation time of the thread. The posts keep the
// order they are given in, with repeated ids and unknown parents passed on as they are. The
// subject is stored once for the thread, not for each post.
w::ForumThreadFile thread(const Forum &forum, const Section &section, uint32_t threadId, std::string_view subject,
                          const w::CimDate &downloaded, const std::vector<Post> &posts) {
    w::ForumThreadFile f;
    f.common.created = downloaded;            // last update
    f.common.received = posts.front().created;  // thread created
    f.common.subject = T(subject);
    f.common.creatorName = T(posts.front().from.name);
    f.common.creatorAddress = T(posts.front().from.id);
    f.common.serviceName = T(forum.service);
    f.thread.sectionId = section.id;
    f.thread.serviceName = T(forum.service);
    f.thread.threadId = threadId;
    f.thread.sectionName = T(section.name);
    f.thread.forumName = T(forum.name);
    f.thread.subject = T(subject);
    for (const Post &p : posts) {
        w::ForumThreadMessage m;
        m.header.messageId = p.id;
        m.header.parentId = p.parent;
        m.header.created = p.created;
        // The whole thread counts as fetched at once, so every message gets the same received
        // time, the one that the common header has as its last update.
        m.header.received = downloaded;
        m.header.authorName = T(p.from.name);
        m.header.authorAddress = T(p.from.id);
        m.header.recipientName = T(p.to.name);
        m.header.recipientAddress = T(p.to.id);
        m.text = body(p.text);
        // Keeps the highest id, which need not be the last one read. Where 140702 comes again
        // after 140715, the mark stays at 140715 until 140730 raises it.
        if (p.id > f.thread.highWaterMark) f.thread.highWaterMark = p.id;
        f.messages.push_back(std::move(m));
    }
    // Takes the complete list, so it has to follow the loop; a message pushed after it would have
    // had no part in the linking.
    w::linkThread(f.messages);
    return f;
}

// An article has a single date, used for both created and received. The creator is a plain name,
// so unlike in mail and forum messages no creator address is set.
w::DisplayArticleFile article(std::string_view service, std::string_view creator, std::string_view subject,
                              const w::CimDate &created, std::string_view text) {
    w::DisplayArticleFile f;
    f.common.created = created;
    f.common.received = created;
    f.common.subject = T(subject);
    f.common.creatorName = T(creator);
    f.common.serviceName = T(service);
    f.text = body(text);
    return f;
}

// wire serves as both creator and wire id, and title as both subject and story title, so each pair
// agrees. created comes before received, and as both are CimDate a swap would still compile.
w::NewsStoryFile news(std::string_view wire, uint32_t number, std::string_view title, const w::CimDate &created,
                      const w::CimDate &received, std::string_view text) {
    w::NewsStoryFile f;
    f.common.created = created;
    f.common.received = received;
    f.common.subject = T(title);
    f.common.creatorName = T(wire);
    f.common.serviceName = "Executive News Service";
    f.story.storyNumber = number;
    f.story.created = created;
    f.story.wireId = T(wire);
    f.story.title = T(title);
    // Must be set before the size below, which counts the stored bytes, CRs included. A text of
    // 600 bytes gives 1111 / 512 = 2 blocks and so 1024; one of exactly 512 stays 512, and an
    // empty one gives 0.
    f.text = body(text);
    // The story size is an upper bound; the service rounds it up.
    f.story.storySize = static_cast<uint32_t>((f.text.size() + 511) / 512 * 512);
    return f;
}

// Pairs a file name with the encoded record, the encoder being chosen by the record's type.
// Encoding happens in this call, so a change made to the record afterwards does not reach the
// cabinet. The extension is not checked against the type and the caller has to match them: PLX for
// mail, MSG for a forum message, THD for a thread, ART for an article, NWS for a news story.
template <class File>
w::CabinetFile file(std::string name, const File &f) {
    return {std::move(name), w::encode(f)};
}

// ---- Railway Club ---------------------------------------------------------------------

std::vector<w::CabinetFile> railwayClub() {
    // File names count up from 00001001. The fifth digit tells the lists apart: 1 here, 2 for
    // genealogy() and so on up to 7 for the out-basket.
    std::vector<w::CabinetFile> files;

    // Held in a variable because a copy list is still to be added and the reply below needs its
    // message id.
    auto meeting = mail(w::kEMailReceivedCabinet, kMargaret, {kHarold}, at(1995, 2, 14, 19, 42, 10),
                        at(1995, 2, 14, 21, 5, 33), "March meeting and the exhibition",
                        "Harold,\n"
                        "\n"
                        "The committee met last night at St. Aldhelm's hall.  Three things for\n"
                        "your diary:\n"
                        "\n"
                        "1. The March meeting moves to Thursday the 9th, 7.30 pm, because the\n"
                        "   hall is booked for the jumble sale on the Tuesday.\n"
                        "2. Ashcombe Junction goes to the Westbury exhibition on 22 April.  We\n"
                        "   need four operators for each day.  Can you do the Saturday?\n"
                        "3. Subscriptions are now £18 a year (£9 for juniors).\n"
                        "\n"
                        "Tom has offered his van for the baseboards.  I've copied him in.\n"
                        "\n"
                        "Regards,\n"
                        "Margaret\n"
                        "(Hon. Secretary)\n");
    meeting.email.copies = entries({kTom});
    files.push_back(file("00001001.PLX", meeting));

    // Written by the owner, hence kSelf and the same time for created and received. All of the
    // owner's mail in the cabinet follows this pattern.
    auto reply = mail(w::kEMailUnsentCabinet, kSelf, {kMargaret}, at(1995, 2, 15, 7, 58, 2),
                      at(1995, 2, 15, 7, 58, 2), "Re: March meeting and the exhibition",
                      "Margaret,\n"
                      "\n"
                      "Saturday at Westbury is fine.  I'll bring the spare controller and the\n"
                      "box of couplings.  Put me down for the fiddle yard; my eyes are no\n"
                      "longer good enough for the scenic end!\n"
                      "\n"
                      "Harold\n");
    reply.email.copies = entries({kTom});
    reply.email.blinds = entries({kPeter});
    // Links the reply to its original through the id that mailId() made for it. meeting can still
    // be read although it has been filed, because file() takes the record by const reference.
    reply.email.inReplyTo = meeting.email.messageId;
    files.push_back(file("00001002.PLX", reply));

    auto plans = mail(w::kEMailReceivedCabinet, kTom, {kHarold}, at(1995, 3, 2, 22, 17, 45),
                      at(1995, 3, 3, 8, 1, 12), "Track plan for the new branch",
                      "Harold,\n"
                      "\n"
                      "Attached is the track plan for the Ashcombe branch extension, drawn in\n"
                      "the CAD program the lads at work lent me.  It's zipped; you'll need\n"
                      "PKUNZIP 2.04g.  The loop is 6 ft 6 in, which just clears the door.\n"
                      "\n"
                      "Tom\n");
    // mail() has already put the text item into contents, so this attachment is the second part.
    // Its name, path and description are given, not the data of the file. They skip T() because
    // they are pure ASCII; an accented name would need the conversion.
    plans.email.contents.push_back(w::fileItem(w::kItemBinary, "BRANCH.ZIP", "C:\\CIM\\DOWNLOAD\\BRANCH.ZIP",
                                               "Branch track plan"));
    // back() is the attachment just added, so the id goes to it and not to the text item. Another
    // push_back in between would change that.
    plans.email.contents.back().id = 1;
    files.push_back(file("00001003.PLX", plans));

    auto photo = mail(w::kEMailReceivedCabinet, kJose, {kHarold}, at(1995, 5, 20, 11, 3, 0),
                      at(1995, 5, 20, 18, 44, 27), "Photo of the Garratt",
                      "Hola Harold,\n"
                      "\n"
                      "Here is the photo of my Beyer-Garratt I promised at the exhibition.\n"
                      "The paint is Humbrol 85 over a grey primer, weathered with a little\n"
                      "powder.  It took me from January to May, ¡demasiado tiempo!\n"
                      "\n"
                      "Saludos,\n"
                      "José\n");
    // No description is passed for the picture, and its id stays as fileItem() returned it.
    photo.email.contents.push_back(w::fileItem(w::kItemGif, "GARRATT.GIF", "C:\\CIM\\DOWNLOAD\\GARRATT.GIF"));
    files.push_back(file("00001004.PLX", photo));

    // A reply filed on its own. Its thread and its parent are both 118230, a message that is in
    // none of the lists here, so the parent cannot be found in the cabinet.
    files.push_back(file(
        "00001005.MSG",
        forumMessage(kTrains, kLocos, 118230, 118247, 118230, kPeter, kHarold, at(1995, 6, 3, 14, 25, 0),
                     at(1995, 6, 4, 9, 12, 40), "Re: Brass locomotives",
                     "Harold,\n"
                     "\n"
                     "> Is it worth having a brass import repainted, or should I leave it\n"
                     "> in the factory finish?\n"
                     "\n"
                     "Leave it.  A factory-painted brass loco keeps its value; a repaint\n"
                     "halves it unless the painter has a name.  If you must, have the\n"
                     "lettering done and nothing else.\n"
                     "\n"
                     "Peter\n")));

    // A message saved before the forum name was kept: the forum shows as the
    // service name.
    auto oldMessage = forumMessage(kTrains, kLayout, 97112, 97112, 0, kWalter, kAll, at(1994, 11, 8, 20, 11, 5),
                                   at(1994, 11, 9, 7, 30, 0), "Helix or no helix?",
                                   "I am planning a two-level layout in a 10 x 12 ft spare room and\n"
                                   "wonder whether a helix is worth the space.  At 2% grade the helix\n"
                                   "needs a 30 in radius, which eats most of one corner.  Has anyone\n"
                                   "built one with a lift-out section instead?\n"
                                   "\n"
                                   "Walt\n");
    // forumMessage() has filled the field in, so it has to be taken out again before file()
    // encodes the record. reset() leaves it absent, which is not the same as an empty name.
    oldMessage.forumMessage.forumName.reset();
    // forumMessage() has no parameter for flags, so they are set on the record. This message and
    // the swap meet mail in correspondence() are the two given a non-zero value.
    oldMessage.commonMessage.flags = 0x0001;
    files.push_back(file("00001006.MSG", oldMessage));

    // The replies form a tree: 120461 and 120472 both answer the opening post, 120470 continues
    // the first branch, and 120480 and 120488 continue the second. The posts stand in order of
    // time, so the last one, 120488, also gives the high water mark.
    files.push_back(file(
        "00001007.THD",
        thread(kTrains, kLayout, 120455, "Turnout wiring for DCC", at(1995, 9, 18, 6, 45, 12),
               {
                   {120455, 0, kHarold, kAll, at(1995, 9, 12, 21, 4, 0),
                    "We are converting Ashcombe Junction to DCC over the winter.  The\n"
                    "turnouts are the old insulfrog type.  Do I need to gap the frogs, or\n"
                    "can I leave them as they are?\n"
                    "\n"
                    "Harold Pemberton\n"
                    "Millbrook & District MRC\n"},
                   {120461, 120455, kBill, kHarold, at(1995, 9, 13, 8, 15, 0),
                    "Harold,\n"
                    "\n"
                    "Insulfrog points are fine as they are.  Just make sure every siding\n"
                    "fed through a point has its own feed, or it will be dead when the\n"
                    "point is set against it.\n"
                    "\n"
                    "Bill\n"},
                   {120470, 120461, kHarold, kBill, at(1995, 9, 13, 19, 2, 30),
                    "> Just make sure every siding fed through a point has its own feed\n"
                    "\n"
                    "Thanks, Bill.  That's eleven extra droppers; I'd better buy more wire.\n"},
                   {120472, 120455, kIngrid, kHarold, at(1995, 9, 14, 10, 40, 0),
                    "Harold, one more tip: with DCC a short at a point blade shuts down\n"
                    "the whole booster.  A cheap circuit breaker per district saves a lot\n"
                    "of hunting on exhibition days.  Hilsen, Ingrid\n"},
                   {120480, 120472, kTom, kIngrid, at(1995, 9, 15, 22, 55, 10),
                    "Ingrid,\n"
                    "\n"
                    "Which breaker do you use?  The one in the catalogue is £24.95 each,\n"
                    "and we would need four.\n"
                    "\n"
                    "Tom\n"},
                   {120488, 120480, kIngrid, kTom, at(1995, 9, 16, 9, 5, 0),
                    "Tom, a car headlamp bulb in series with each district does the\n"
                    "same job for a few pence.  It glows when there is a short.\n"},
               })));

    // A long conversation: every reply answers the one before.
    files.push_back(file(
        "00001008.THD",
        thread(kTrains, kLocos, 121002, "Kit-built girder bridge", at(1995, 10, 30, 7, 0, 0),
               {
                   {121002, 0, kDorothy, kAll, at(1995, 10, 20, 18, 0, 0),
                    "Has anyone built the 250 mm girder bridge kit?  The instructions are\n"
                    "one sheet of photocopied drawings.\n"},
                   {121010, 121002, kPeter, kDorothy, at(1995, 10, 21, 9, 30, 0),
                    "Yes.  Start with the deck, not the girders, whatever the sheet says.\n"},
                   {121015, 121010, kDorothy, kPeter, at(1995, 10, 22, 11, 0, 0),
                    "Deck done.  The girders are warped; soak them in warm water?\n"},
                   {121021, 121015, kPeter, kDorothy, at(1995, 10, 23, 20, 10, 0),
                    "No, heat them gently with a hair dryer and clamp them flat overnight.\n"},
                   {121030, 121021, kDorothy, kPeter, at(1995, 10, 25, 19, 45, 0),
                    "That worked.  The rivet detail survived too.\n"},
                   {121033, 121030, kPeter, kDorothy, at(1995, 10, 26, 8, 0, 0),
                    "Good.  Paint the inside faces before you glue the ends on.\n"},
                   {121040, 121033, kDorothy, kPeter, at(1995, 10, 28, 15, 20, 0),
                    "Too late!  I'll use a small brush.  Photos when it's weathered.\n"},
                   {121044, 121040, kWalter, kDorothy, at(1995, 10, 29, 21, 5, 0),
                    "Dorothy, please post the photos in Library 4 when you have them.\n"},
               })));

    // A long message: one paragraph per line, as some editors send them.
    auto newsletter = mail(
        w::kEMailReceivedCabinet, kMargaret, {kHarold}, at(1996, 1, 5, 17, 30, 0), at(1996, 1, 5, 20, 2, 18),
        "Club newsletter, January 1996",
        "MILLBROOK & DISTRICT MODEL RAILWAY CLUB - NEWSLETTER No. 47\n"
        "\n"
        "Happy New Year to all members.  The Christmas running session was the best attended for years, with "
        "nineteen members and eleven guests, and the mince pies ran out before the last train left the fiddle "
        "yard.  Thanks to everyone who brought stock, and especially to Tom for the loan of his sound-fitted "
        "class 37, which the children loved and the grown-ups pretended not to.\n"
        "\n"
        "The winter work programme starts on 11 January.  On Ashcombe Junction we shall finish the DCC "
        "conversion of the main line, re-lay the goods yard with code 75 track, and rebuild the station "
        "building, which has suffered from being carried in and out of halls for nine years.  If you have "
        "a skill to offer, whether wiring, scenery, carpentry or making the tea, please come along.\n"
        "\n"
        "Exhibition dates for 1996:\n"
        "\tWestbury\t20-21 April\tAshcombe Junction\n"
        "\tFrome\t\t15 June\t\tthe N gauge layout\n"
        "\tMillbrook\t5-6 October\tboth layouts (our own show)\n"
        "\n"
        "Subscriptions for 1996 are due now: £18, juniors £9.  Cheques payable to the club, please, not "
        "to me.\n"
        "\n"
        "Margaret Ellison, Hon. Secretary\n");
    // Literals without "\n" join up, so body() puts CR LF only at the end of a paragraph, a
    // heading or a table row. The tabs in the list of dates are stored as they are.
    files.push_back(file("00001009.PLX", newsletter));

    return files;
}

// ---- Genealogy -------------------------------------------------------------------------

std::vector<w::CabinetFile> genealogy() {
    // The threads below contain repeated ids and a missing parent. thread() passes these on as
    // given, so the cases do reach the written files; tidying the lists would lose them.
    std::vector<w::CabinetFile> files;

    // Message 140702 comes twice: the second copy arrives after a reply to it,
    // and 140730 answers a message that was never downloaded.
    files.push_back(file(
        "00002001.THD",
        thread(kRoots, kSurnames, 140690, "Muñoz family of Valladolid", at(1996, 4, 2, 7, 12, 0),
               {
                   {140690, 0, kCarmen, kAll, at(1996, 3, 25, 16, 20, 0),
                    "I am researching the Muñoz family of Valladolid, who emigrated to\n"
                    "Buenos Aires about 1889.  My great-grandfather was Tomás Muñoz Peña,\n"
                    "born 1867, a cooper.  Does anyone have access to the parish records\n"
                    "of San Lorenzo?\n"
                    "\n"
                    "Carmen Núñez\n"},
                   {140702, 140690, kJose, kCarmen, at(1996, 3, 26, 9, 5, 0),
                    "Carmen,\n"
                    "\n"
                    "My own Muñoz line is from Valladolid too!  The parish books of San\n"
                    "Lorenzo were filmed by the LDS; ask your local Family History Centre\n"
                    "for the film numbers.  Baptisms 1850-1875 are on two films.\n"
                    "\n"
                    "José\n"},
                   {140715, 140702, kCarmen, kJose, at(1996, 3, 27, 20, 45, 0),
                    "> ask your local Family History Centre for the film numbers\n"
                    "\n"
                    "¡Gracias, José!  I ordered both films today.  Perhaps we are cousins.\n"},
                   {140702, 140690, kJose, kCarmen, at(1996, 3, 26, 9, 5, 0),
                    "Carmen,\n"
                    "\n"
                    "My own Muñoz line is from Valladolid too!  The parish books of San\n"
                    "Lorenzo were filmed by the LDS; ask your local Family History Centre\n"
                    "for the film numbers.  Baptisms 1850-1875 are on two films.\n"
                    "\n"
                    "José\n"},
                   {140730, 140699, kFrancois, kCarmen, at(1996, 3, 29, 13, 0, 0),
                    "Carmen, about the passenger list you mentioned: the ship was the\n"
                    "\"Ciudad de Cádiz\", and the manifest is at the national archive.\n"
                    "\n"
                    "François\n"},
                   {140744, 140730, kCarmen, kFrancois, at(1996, 3, 30, 10, 15, 0),
                    "Merci, François.  Tomás is there, age 22, \"tonelero\".\n"},
               })));

    // 150211 comes twice with no reply between the copies: the later,
    // corrected copy is the one that counts.
    files.push_back(file(
        "00002002.THD",
        thread(kRoots, kImmigration, 150200, "Passenger lists of the 1880s", at(1996, 7, 1, 6, 30, 0),
               {
                   {150200, 0, kDorothy, kAll, at(1996, 6, 20, 14, 0, 0),
                    "Where do I start looking for a passenger arriving in New York in\n"
                    "1883?  Castle Garden or Ellis Island?\n"},
                   {150211, 150200, kSysop, kDorothy, at(1996, 6, 20, 18, 30, 0),
                    "Dorothy, Ellis Island opened in 1893, so an 1883 arrival came through\n"
                    "Castle Gardens.  The indexes are on microfilm.\n"},
                   {150219, 150200, kJurgen, kDorothy, at(1996, 6, 21, 7, 45, 0),
                    "If he sailed from Hamburg, try the Hamburg emigration lists first;\n"
                    "they give the home town, which the American lists often do not.\n"
                    "\n"
                    "Grüße aus München,\n"
                    "Jürgen\n"},
                   {150211, 150200, kSysop, kDorothy, at(1996, 6, 20, 18, 30, 0),
                    "Dorothy, Ellis Island opened in 1892, so an 1883 arrival came through\n"
                    "Castle Garden.  The indexes are on microfilm.\n"
                    "[Corrected by the sysop: 1892, not 1893.]\n"},
               })));

    // Opens its thread, so thread and message are both 151000 and the parent is 0. The "ß" in the
    // subject and the sender's name is U+00DF and is stored as the single byte DF.
    files.push_back(file(
        "00002003.MSG",
        forumMessage(kRoots, kSurnames, 151000, 151000, 0, kJurgen, kAll, at(1996, 7, 14, 21, 10, 0),
                     at(1996, 7, 15, 6, 55, 3), "Weiß or Weiss?",
                     "A question for the German researchers: my family wrote the name Weiß\n"
                     "until 1901 and Weiss afterwards, and the American branch writes it\n"
                     "Weiss or even White.  How do you file them?  I keep one surname\n"
                     "with all spellings noted, but my program sorts ß after z.\n"
                     "\n"
                     "Jürgen Weiß, München\n")));

    // Answers the message above, with 151000 as both thread and parent. The two are separate
    // files, and these numbers are what connects them. body() gives "@" no meaning, so the doubled
    // ones in the text are stored doubled.
    files.push_back(file(
        "00002004.MSG",
        forumMessage(kRoots, kSurnames, 151000, 151013, 151000, kSysop, kJurgen, at(1996, 7, 15, 9, 0, 0),
                     at(1996, 7, 15, 18, 2, 41), "Re: Weiß or Weiss?",
                     "Jürgen,\n"
                     "\n"
                     "File them under one surname and record the spelling of each document\n"
                     "as you find it.  For e-mail addresses, remember that the Internet\n"
                     "gateway wants user@@host, so write 74567.303@@compuserve.com with a dot\n"
                     "in place of the comma.\n"
                     "\n"
                     "Gail (sysop)\n")));

    auto gedcom = mail(w::kEMailReceivedCabinet, kJurgen, {kHarold}, at(1996, 8, 2, 19, 0, 0),
                       at(1996, 8, 3, 8, 14, 9), "Weiß family file",
                       "Harold,\n"
                       "\n"
                       "As promised, the Weiß family file in GEDCOM 5.5, 214 persons.  Your\n"
                       "Pemberton connection is through Anna Weiß (1842-1911), who married a\n"
                       "Samuel Pemberton in Bristol in 1866.\n"
                       "\n"
                       "Viele Grüße,\n"
                       "Jürgen\n");
    // The third kind of attachment in the cabinet: a text file, after the binary archive and the
    // GIF picture in railwayClub().
    gedcom.email.contents.push_back(w::fileItem(w::kItemTextFile, "WEISS.GED", "C:\\CIM\\DOWNLOAD\\WEISS.GED",
                                                "GEDCOM file"));
    files.push_back(file("00002005.PLX", gedcom));

    auto cousins = mail(w::kEMailReceivedCabinet, kJose, {kHarold}, at(1996, 9, 9, 12, 30, 0),
                        at(1996, 9, 9, 22, 1, 50), "Carmen and I are cousins!",
                        "Harold,\n"
                        "\n"
                        "You will remember the Muñoz thread in the Roots forum.  Carmen Núñez\n"
                        "and I compared notes: her great-grandfather Tomás and my great-great-\n"
                        "grandfather Andrés were brothers.  We are third cousins once removed.\n"
                        "Señora Núñez is coming to the exhibition in October.\n"
                        "\n"
                        "José\n");
    // mail() takes only the To list, so the copy is added here, ahead of the file() call.
    cousins.email.copies = entries({kCarmen});
    files.push_back(file("00002006.PLX", cousins));

    // The @b and @l in the text are ordinary characters to body() and reach the file as typed. The
    // table is aligned with spaces, unlike the timetable in travelNotes(), which uses tabs.
    files.push_back(file("00002007.ART",
                         article("ROOTS", "Sysop Gail Brandt", "Getting started with census records",
                                 at(1996, 2, 1, 0, 0, 0),
                                 "GETTING STARTED WITH CENSUS RECORDS\n"
                                 "\n"
                                 "Census returns are the backbone of family history research.  In\n"
                                 "England and Wales a census was taken every ten years from 1841;\n"
                                 "the returns are open after 100 years, so 1891 is the latest one\n"
                                 "you can see today.\n"
                                 "\n"
                                 "What each census gives you:@b\n"
                                 "@l\n"
                                 "  Year   Ages          Birthplace\n"
                                 "  1841   rounded down  county only (or \"Y\"/\"N\")\n"
                                 "  1851   exact         parish and county\n"
                                 "  1881   exact         parish and county (indexed)\n"
                                 "@l\n"
                                 "Start with the most recent census in which your family appears and\n"
                                 "work backwards, ten years at a time.  Note every neighbour's name:\n"
                                 "families moved together more often than you might think.\n")));
    return files;
}

// ---- Travel Notes ----------------------------------------------------------------------

std::vector<w::CabinetFile> travelNotes() {
    std::vector<w::CabinetFile> files;
    // The running text has no "\n" inside a paragraph, so each paragraph is stored as one long
    // line, while the timetable rows end in a line break and part their columns with tabs. One
    // article thus holds both forms.
    files.push_back(file(
        "00003001.ART",
        article("TRAVEL", "Wanderlust Travel Club", "Rail Ways No. 12: The Rhaetian Railway",
                at(1997, 3, 1, 8, 0, 0),
                "RAIL WAYS - the travel newsletter for railway enthusiasts - No. 12\n"
                "\n"
                "THE RHAETIAN RAILWAY\n"
                "\n"
                "Few journeys match the climb from Chur to St. Moritz over the Albula line.  "
                "The metre-gauge track loops through spiral tunnels and over the Landwasser "
                "viaduct, and in winter the little red trains run through a landscape of snow "
                "that seems made for a model railway.  Our party of fourteen travelled in "
                "February, stayed in Bergün for three nights, and walked the railway path "
                "between Preda and Bergün, where every bridge and tunnel is explained on a "
                "board beside the track.\n"
                "\n"
                "Timetable (winter 1996/97, daily):\n"
                "\tChur\tdep 08.58\t10.58\t12.58\n"
                "\tFilisur\tarr 10.05\t12.05\t14.05\n"
                "\tBergün\tarr 10.23\t12.23\t14.23\n"
                "\tSt. Moritz\tarr 11.00\t13.00\t15.00\n"
                "\n"
                "Fares: a day ticket costs about 60 francs; the Swiss Card gives half fare.@b\n"
                "Hotel: Hotel Weisses Kreuz, Bergün, about 95 francs a night with breakfast.\n"
                "\n"
                "Next issue: the Ffestiniog Railway and the Welsh narrow gauge.\n")));

    // Unlike the issue before it, this one has its lines broken in the text itself, so the stored
    // paragraphs consist of short lines.
    files.push_back(file(
        "00003002.ART",
        article("TRAVEL", "Wanderlust Travel Club", "Rail Ways No. 13: Welsh narrow gauge",
                at(1997, 6, 1, 8, 0, 0),
                "RAIL WAYS - No. 13\n"
                "\n"
                "THE WELSH NARROW GAUGE\n"
                "\n"
                "From Porthmadog the Ffestiniog climbs 700 feet in thirteen and a half\n"
                "miles to Blaenau Ffestiniog.  Sit on the right going up for the views\n"
                "of the estuary, and on the left for the spiral at Dduallt.\n"
                "\n"
                "Our readers' offer: 10% off a Rover ticket, quoting \"Rail Ways\" @@\n"
                "any booking office.\n")));

    // Received some hours after it was created, so the two times can be told apart in the written
    // file. The story size follows from the text, and editing the text needs no other change.
    files.push_back(file("00003003.NWS",
                         news("TNW", 55021, "Narrow gauge line to reopen after 60 years", at(1997, 4, 11, 14, 20, 0),
                              at(1997, 4, 11, 18, 3, 2),
                              "LLANFAIR, Wales (TNW) -- A volunteer society has won approval to\n"
                              "re-open four miles of narrow gauge railway closed to passengers in\n"
                              "1937.  The society, formed in 1989, has rebuilt two bridges and\n"
                              "restored a 1902 tank locomotive.  Services are planned for the\n"
                              "summer of 1999.\n"
                              "\n"
                              "The society's chairman said the line would bring visitors back to\n"
                              "the valley.  \"People want to travel slowly again,\" he said.\n")));

    // The wire is a name with a space here and not a short code as in the story above, and it is
    // stored as both creator and wire id in the same way.
    files.push_back(file("00003004.NWS",
                         news("Harbour Wire", 61877, "Winter ferry timetable cuts Sunday sailings",
                              at(1997, 10, 2, 9, 45, 0), at(1997, 10, 2, 12, 0, 40),
                              "DOVER (Harbour Wire) -- Sunday sailings on the night route will be\n"
                              "withdrawn from November to March, the operator said on Thursday.\n"
                              "Weekday departures at 22.15 and 02.30 are unchanged.  Foot\n"
                              "passengers holding return tickets may travel on Monday instead.\n")));

    // The sender has an Internet id, so the address fields hold it with its prefix and the message
    // id ends in the whole of it. The accented letters all lie in U+00A0..U+00FF and become one
    // byte each.
    auto renee = mail(w::kEMailReceivedCabinet, kRenee, {kHarold}, at(1997, 5, 3, 10, 12, 0),
                      at(1997, 5, 3, 19, 40, 11), "Voyage en Suisse",
                      "Cher Harold,\n"
                      "\n"
                      "Your article on the Albula line made me book the same trip for\n"
                      "September.  I shall stay in Bergün as you did; is the Hôtel Weisses\n"
                      "Kreuz still the best choice, or is there something nearer the station?\n"
                      "\n"
                      "À bientôt,\n"
                      "Renée\n");
    files.push_back(file("00003005.PLX", renee));

    // kSelf leaves the sender's name and address blank, so in this record the owner shows only in
    // the message id and in the signature of the text.
    auto booking = mail(w::kEMailUnsentCabinet, kSelf, {kAgent}, at(1997, 6, 20, 21, 5, 0),
                        at(1997, 6, 20, 21, 5, 0), "Booking: Ffestiniog weekend, party of 12",
                        "Please reserve twelve Rover tickets for Saturday 16 August, and\n"
                        "twelve rooms for the nights of 15 and 16 August in Porthmadog.\n"
                        "Two members need ground-floor rooms.\n"
                        "\n"
                        "Harold Pemberton\n"
                        "Millbrook & District MRC, 76543,2101\n");
    booking.email.copies = entries({kMargaret});
    files.push_back(file("00003006.PLX", booking));
    return files;
}

// ---- Correspondence 1996 ----------------------------------------------------------------

std::vector<w::CabinetFile> correspondence() {
    std::vector<w::CabinetFile> files;
    // Nothing is added to this mail, so the record goes straight from mail() to file() without a
    // variable.
    files.push_back(file("00004001.PLX",
                         mail(w::kEMailReceivedCabinet, kIngrid, {kHarold}, at(1996, 2, 11, 8, 30, 0),
                              at(1996, 2, 11, 17, 2, 0), "Greetings from Bergen",
                              "Dear Harold,\n"
                              "\n"
                              "Thank you for the Christmas card with the picture of the layout.\n"
                              "Here it is -12 °C and the Bergen line is closed by snow for the\n"
                              "second time this winter.  I am building a model of Finse station\n"
                              "instead, in 1:87, with real cotton wool for the snow drifts.\n"
                              "\n"
                              "Hilsen,\n"
                              "Ingrid Sørensen\n")));

    // Created in one month and received in the next. The expiration date is worked out from
    // created, so month 4 gives 4 % 12 + 1 = 5.
    auto walt = mail(w::kEMailReceivedCabinet, kWalter, {kHarold}, at(1996, 4, 30, 23, 55, 0),
                     at(1996, 5, 1, 7, 10, 30), "Swap meet",
                     "Harold - the swap meet is on for the 18th.  Bring the two\n"
                     "\tHornby Dublo coaches (boxed)\n"
                     "\tthe Triang turntable\n"
                     "and I'll bring the brass 4-4-0 you liked.  Cash or swap, your call.\n"
                     "Walt\n");
    walt.message.flags = 0x0002;
    files.push_back(file("00004002.PLX", walt));

    auto francois = mail(w::kEMailReceivedCabinet, kFrancois, {kHarold}, at(1996, 6, 18, 16, 0, 0),
                         at(1996, 6, 18, 20, 20, 20), "Lyon exhibition",
                         "Harold,\n"
                         "\n"
                         "The Lyon exhibition is on 12-13 October this year.  Our club would be\n"
                         "très heureux to host Ashcombe Junction.  We can offer the ferry, two\n"
                         "nights' lodging and a dinner at the Brasserie de la Gare.\n"
                         "\n"
                         "Cordialement,\n"
                         "François Lefèvre\n"
                         "Cercle Ferroviaire Lyonnais\n");
    // Two copies and one blind copy, all set before file() encodes the record. This is the one
    // received mail in the cabinet with a blind list; the others with blind recipients are the
    // owner's own.
    francois.email.copies = entries({kMargaret, kTom});
    francois.email.blinds = entries({kRenee});
    files.push_back(file("00004003.PLX", francois));

    // Answers the letter above by its subject alone. inReplyTo is not set, so unlike the reply in
    // railwayClub() it has no link by message id.
    files.push_back(file("00004004.PLX",
                         mail(w::kEMailUnsentCabinet, kSelf, {kFrancois}, at(1996, 6, 20, 8, 0, 0),
                              at(1996, 6, 20, 8, 0, 0), "Re: Lyon exhibition",
                              "François,\n"
                              "\n"
                              "The committee accepts with pleasure, provided the ferry can take a\n"
                              "Transit van 5.2 m long.  Margaret will send the list of operators.\n"
                              "\n"
                              "Harold\n")));
    return files;
}

// ---- Archive 2000-2001 -------------------------------------------------------------------

std::vector<w::CabinetFile> archive() {
    std::vector<w::CabinetFile> files;
    // Two people in the To list itself, not one and a copy. The year field is 30, so the message
    // id begins with (30 + 70) % 100 = 0, printed as 00.
    files.push_back(file("00005001.PLX",
                         mail(w::kEMailReceivedCabinet, kTom, {kHarold, kMargaret}, at(2000, 1, 1, 0, 12, 5),
                              at(2000, 1, 1, 10, 30, 0), "Y2K and all's well",
                              "Harold, Margaret,\n"
                              "\n"
                              "Happy New Year!  The computer came through midnight without a\n"
                              "murmur, and so did the DCC system, which I half expected to run\n"
                              "every train at full speed into the buffers.\n"
                              "\n"
                              "Tom\n")));

    files.push_back(file("00005002.NWS",
                         news("TNW", 90114, "Heritage railways report record year", at(2001, 2, 27, 11, 0, 0),
                              at(2001, 2, 28, 7, 5, 0),
                              "LONDON (TNW) -- Heritage railways carried more passengers in 2000\n"
                              "than in any year since the preservation movement began, their\n"
                              "association said on Tuesday.  Millennium events and good summer\n"
                              "weather were given as the reasons.\n")));

    // The same post appears again in the thread file below, with equal ids, people, creation time
    // and text, so the folder holds it once by itself and once in its conversation. Edit both
    // together to keep them equal.
    files.push_back(file(
        "00005003.MSG",
        forumMessage(kTrains, kLayout, 301770, 301772, 301770, kBill, kHarold, at(2001, 3, 5, 14, 3, 9),
                     at(2001, 3, 5, 20, 0, 0), "Re: Ashcombe Junction retires",
                     "Harold,\n"
                     "\n"
                     "Sorry to hear the old layout is retiring after fourteen years on the\n"
                     "circuit.  If the club wants a home for the station building, I have a\n"
                     "shelf waiting.\n"
                     "\n"
                     "Bill\n")));

    // The opening post is the owner's, under kHarold. The thread takes its creator from that post,
    // and kSelf would leave the creator blank. Both replies answer 301770 directly.
    files.push_back(file(
        "00005004.THD",
        thread(kTrains, kLayout, 301770, "Ashcombe Junction retires", at(2001, 3, 8, 6, 0, 0),
               {
                   {301770, 0, kHarold, kAll, at(2001, 3, 4, 19, 30, 0),
                    "After fourteen years and 61 exhibitions, Ashcombe Junction will make\n"
                    "its last appearance at Millbrook in October.  Thanks to everyone in\n"
                    "this forum for the advice over the years.\n"},
                   {301772, 301770, kBill, kHarold, at(2001, 3, 5, 14, 3, 9),
                    "Harold,\n"
                    "\n"
                    "Sorry to hear the old layout is retiring after fourteen years on the\n"
                    "circuit.  If the club wants a home for the station building, I have a\n"
                    "shelf waiting.\n"
                    "\n"
                    "Bill\n"},
                   {301790, 301770, kIngrid, kHarold, at(2001, 3, 6, 8, 20, 0),
                    "What comes next?  I hope it is something Norwegian.  ;-)\n"},
               })));
    return files;
}

// ---- Baskets -------------------------------------------------------------------------------

std::vector<w::CabinetFile> inBasket() {
    std::vector<w::CabinetFile> files;
    // The type kEMailInBasket is what makes mail() mark the message as unread; being in this list
    // alone would not.
    files.push_back(file("00006001.PLX",
                         mail(w::kEMailInBasket, kMargaret, {kHarold}, at(2001, 9, 20, 18, 0, 0),
                              at(2001, 9, 21, 7, 30, 0), "Final show: operators' rota",
                              "Harold,\n"
                              "\n"
                              "The rota for the final Ashcombe show is below.  You are on the\n"
                              "fiddle yard on Saturday morning, as ever.\n"
                              "\n"
                              "Sat am\tHarold, Tom\n"
                              "Sat pm\tPeter, Dorothy\n"
                              "Sun am\tMargaret, Walt\n"
                              "Sun pm\tEveryone!\n"
                              "\n"
                              "Margaret\n")));

    // Two texts: a covering note and the committee minutes as a text object.
    auto minutes = mail(w::kEMailInBasket, kTom, {kHarold}, at(2001, 9, 22, 21, 10, 0), at(2001, 9, 23, 7, 30, 0),
                        "Minutes of the September committee",
                        "Harold, the minutes are attached below as usual.  Tom\n");
    minutes.email.copies = entries({kMargaret});
    // The second text item, after the one mail() made for the covering note, so its body has to be
    // the second entry of texts. The title is pure ASCII and needs no T().
    minutes.email.contents.push_back(w::textItem("Minutes", w::kItemTextObject));
    // Goes through body() like the first text, so both have CR LF line ends. Leaving this out
    // would give contents two text items for a single text.
    minutes.texts.push_back(body("MINUTES OF THE COMMITTEE MEETING, 19 SEPTEMBER 2001\n"
                                 "\n"
                                 "Present: M. Ellison (chair), T. Whitaker, H. Pemberton,\n"
                                 "P. O'Malley.\n"
                                 "\n"
                                 "1. The final showing of Ashcombe Junction was confirmed for\n"
                                 "the Millbrook show on 6-7 October.\n"
                                 "2. The new layout will be an N gauge model of a Norwegian\n"
                                 "branch line, to be designed with the help of Ingrid Sørensen.\n"
                                 "3. Any other business: none.\n"));
    files.push_back(file("00006002.PLX", minutes));
    return files;
}

// Returns the mail waiting to be sent. Both messages come from kSelf with the type
// kEMailOutBasket, for which mail() sets the options word to 1 and leaves the message marked as
// read.
std::vector<w::CabinetFile> outBasket() {
    std::vector<w::CabinetFile> files;
    files.push_back(file("00007001.PLX",
                         mail(w::kEMailOutBasket, kSelf, {kIngrid}, at(2001, 9, 23, 9, 0, 0), at(2001, 9, 23, 9, 0, 0),
                              "A Norwegian branch line",
                              "Ingrid,\n"
                              "\n"
                              "The committee would like to build a Norwegian branch line in N gauge\n"
                              "as our next layout.  Would you be our adviser?  We would need track\n"
                              "plans, pictures of the stations and, above all, the colours.\n"
                              "\n"
                              "Harold\n")));

    // A circular to many members: the later recipients sit in the further
    // lists of both headers.
    auto circular = mail(w::kEMailOutBasket, kSelf, {kMargaret, kTom}, at(2001, 9, 23, 9, 20, 0),
                         at(2001, 9, 23, 9, 20, 0), "Ashcombe Junction: the final show",
                         "Dear members,\n"
                         "\n"
                         "The final show of Ashcombe Junction is at Millbrook on 6-7 October.\n"
                         "The attached programme lists the trains we shall run.  Please bring\n"
                         "your own stock if it ever ran on the layout.\n"
                         "\n"
                         "Harold Pemberton\n");
    circular.message.flags = 0x0000;
    // primary already holds the two people passed to mail(), so with these two the circular has
    // four main recipients. Reading primary alone would miss half of them.
    circular.message.furtherPrimary = entries({kPeter, kDorothy});
    circular.email.copies = entries({kWalter});
    // Set on this message alone, which is also the only one with further lists.
    circular.email.sendOptions2 = 0x01;
    // The further copies and blinds belong to the e-mail part, while the further main recipients
    // above are in the message header. There are further blinds here although no first blind list
    // is set.
    circular.email.furtherCopies = entries({kBill});
    circular.email.furtherBlinds = entries({kJose, kJurgen});
    circular.email.contents.push_back(w::fileItem(w::kItemTextFile, "PROGRAM.TXT", "C:\\CLUB\\PROGRAM.TXT",
                                                  "Programme"));
    files.push_back(file("00007002.PLX", circular));
    return files;
}

}  // namespace

// Assembles the cabinet in memory and writes nothing. Each list is made afresh and returned by
// value, so two calls give independent cabinets.
w::Cabinet sampleCabinet() {
    w::Cabinet cab;
    // Each entry has a header (file name, extension and title, with the last part left empty), the
    // files and a flag. The order counts: the empty slot is at index 2, so the three folders after
    // it are at 3, 4 and 5, and removing it would move them all up by one. The file names have at
    // most eight letters, hence the shortened ones; the full name is in the title.
    cab.folders = {
        {{"RAILWAY", "FLD", "Railway Club", {}}, railwayClub(), true},
        {{"GENEALOG", "FLD", "Genealogy", {}}, genealogy(), true},
        {{}, {}, true},  // a deleted folder's slot
        {{"TRAVEL", "FLD", "Travel Notes", {}}, travelNotes(), true},
        {{"CORRESP", "FLD", "Correspondence 1996", {}}, correspondence(), true},
        {{"ARCHIVE", "FLD", "Archive 2000-2001", {}}, archive(), true},
    };
    // The baskets are lists of their own beside the folders and have no name or title here.
    cab.inBasket = inBasket();
    cab.outBasket = outBasket();
    return cab;
}

// The cabinet is built in full before writeCabinet() is called, so a text that ansi() cannot
// convert throws before the writer has started. Exceptions are not caught here but go on to the
// caller; make_samples prints the message and returns 1.
w::CabinetPaths writeSampleCabinet(const std::filesystem::path &root) {
    return w::writeCabinet(root, sampleCabinet());
}

}  // namespace kavrin::samples

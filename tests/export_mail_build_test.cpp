// The mail of a document, from documents made of plain values: who a message
// is from and to, its IDs and threading, its date and its fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/mail_build.h"

namespace kavrin::rescue {
namespace {

// The messages differ only in their IDs. The sender, date and forum are fixed, so expected values
// can be written out; the space in the forum name becomes _20 in the message IDs.
CimMessage forumMessage(uint32_t id, uint32_t parent) {
    CimMessage m;
    m.kind = KindForumThread;
    m.messageId = id;
    m.parentId = parent;
    m.forum = "Model Railroading";
    m.senderName = "Bill Armitage";
    m.senderAddress = "70551,34";
    m.recipients = {Recipient{RecipientRole::To, "All", ""}};
    // Seconds come first and the year counts from 1970, so this is 1995-03-05 14:03:09.
    m.created = StoredDate{9, 3, 14, 5, 3, 25, true};
    m.text = "Text.\n";
    return m;
}

// A thread whose messages answer each other as parents says, with the
// document's own links (parent index) as read() makes them.
CimDocument threadOf(const std::vector<std::pair<uint32_t, uint32_t>> &idsAndParents) {
    CimDocument doc;
    doc.kind = KindForumThread;
    for (const auto &[id, parent] : idsAndParents) doc.messages.push_back(forumMessage(id, parent));
    for (CimMessage &m : doc.messages) {
        // Numbers are the places in the thread counted from 1; mailOfDocument() hands them on in
        // FileMail::numbers.
        m.number = static_cast<unsigned>(&m - doc.messages.data() + 1);
        // A parent ID of 0 never links, and an ID that no message has leaves parent untouched, as
        // for 6 answering 9. A message may link to itself, as 7 does.
        for (size_t k = 0; k < doc.messages.size(); ++k)
            if (m.parentId != 0 && doc.messages[k].messageId == m.parentId) m.parent = k;
    }
    return doc;
}

MailFileInfo info() {
    MailFileInfo i;
    i.fileName = "00001001.THD";
    i.shownPath = "CABINET/RAILWAY.FLD/00001001.THD";
    // 2020-01-02 03:04:05 UTC, the date a mail gets when its stored one cannot be used.
    i.modified = 1577934245;
    return i;
}

// The expected IDs come from the same function as the real ones, so the threading checks look only
// at who is named; the spelling of an ID is pinned once as a literal.
std::string id(uint32_t n) { return forumMessageId("Model Railroading", n); }

TEST(MailThreading, ReferencesFollowTheParentsAndStopAtACycleOrAMissingOne) {
    // 1 <- 2 <- 3; 5 <- 4 <- 5 (a cycle); 6 answers 9, which is not there;
    // 7 answers itself.
    const FileMail mail = mailOfDocument(threadOf({{1, 0}, {2, 1}, {3, 2}, {4, 5}, {5, 4}, {6, 9}, {7, 7}}), info());
    ASSERT_EQ(mail.messages.size(), 7u);
    // References run from the oldest ancestor to the direct parent. For 4 the walk goes to 5 and
    // then back to 4 itself, so only 5 is listed; 6 still names 9, though no message has that ID.
    const struct {
        std::vector<std::string> references;
    } expected[] = {{{}}, {{id(1)}}, {{id(1), id(2)}}, {{id(5)}}, {{id(4)}}, {{id(9)}}, {{}}};  // never its own ID
    for (size_t i = 0; i < mail.messages.size(); ++i) {
        const MailMessage &m = mail.messages[i];
        EXPECT_EQ(m.references, expected[i].references) << i;
        EXPECT_EQ(m.inReplyTo.empty(), expected[i].references.empty()) << i;
        // front() may be read only when there is a parent; it must be the last of the references.
        if (!m.inReplyTo.empty()) {
            EXPECT_EQ(m.inReplyTo.front(), expected[i].references.back()) << i;
        }
    }
    EXPECT_EQ(mail.messages[0].messageId, "<1.Model_20Railroading@forum.compuserve.invalid>");
    EXPECT_EQ(mail.numbers, (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(MailIds, ForumStoredAndFileIds) {
    // Without a forum name the dot after the number goes too.
    EXPECT_EQ(forumMessageId("", 42), "<42@forum.compuserve.invalid>");
    // Bytes other than letters and digits become an underscore and two hex digits: the two bytes
    // of é give _C3_A9, the ampersand _26, the full stop _2E.
    EXPECT_EQ(forumMessageId("Caf\xC3\xA9 & Co.", 42), "<42.Caf_C3_A9_20_26_20Co_2E@forum.compuserve.invalid>");
    // A long forum name is cut, with a checksum of the whole, so the ID fits a line.
    const std::string longId = forumMessageId(std::string(255, '+'), 1);
    // Escaped in full, 255 plus signs alone would take 765 characters.
    EXPECT_LT(longId.size(), 140u);
    // The two names differ only in length, beyond the cut, so the checksum has to tell them apart.
    EXPECT_NE(longId, forumMessageId(std::string(254, '+'), 1));

    const struct {
        std::string stored, id;
    } stored[] = {
        {"<abc.1@example.org>", "<abc.1@example.org>"},
        {"abc.1@example.org", "<abc.1@example.org>"},
        {" 950921183012 72345,1010 ", "<950921183012_2072345_2C1010@mail.compuserve.invalid>"},
        {"<not valid>", "<_3Cnot_20valid_3E@mail.compuserve.invalid>"},
        {"", ""},
    };
    // A usable ID gets at most its missing angle brackets. One that is not is trimmed and escaped,
    // brackets included, under a domain of its own; an empty one stays empty.
    for (const auto &s : stored) EXPECT_EQ(storedMailId(s.stored), s.id) << s.stored;

    // Without an ID of its own a message gets one from its file: the same in
    // every run, another for another message.
    CimDocument article;
    article.kind = KindDisplayArticle;
    CimMessage m;
    m.kind = KindDisplayArticle;
    m.senderName = "RAILNEWS";
    m.subject = "Timetable";
    m.created = StoredDate{0, 0, 0, 1, 6, 27, true};
    m.text = "Text.\n";
    article.messages = {m};
    const std::string first = mailOfDocument(article, info()).messages[0].messageId;
    EXPECT_EQ(mailOfDocument(article, info()).messages[0].messageId, first);
    // The domain with its @ and closing bracket is 25 characters long.
    EXPECT_EQ(first.substr(first.size() - 25), "@file.compuserve.invalid>");
    // The subject goes into the made ID, so changing it alone must change the ID.
    article.messages[0].subject = "Another";
    EXPECT_NE(mailOfDocument(article, info()).messages[0].messageId, first);
}

TEST(MailPeople, BccOnlyOfTheOwnersOwnMail) {
    CimMessage m;
    m.kind = KindEMail;
    m.senderName = "Tom";
    m.senderAddress = "72345,1010";
    m.recipients = {{RecipientRole::To, "Ann", "1,1"}, {RecipientRole::Cc, "Bob", "2,2"}, {RecipientRole::Bcc, "Di", "1,4"}};
    m.created = StoredDate{0, 0, 9, 2, 1, 30, true};
    const struct {
        std::optional<EmailType> type;
        std::string sender;
        bool bcc;
    } cases[] = {
        {EmailType::InBasket, "Tom", false},       {EmailType::ReceivedCabinet, "Tom", false},
        {EmailType::OutBasket, "Tom", true},       {EmailType::UnsentCabinet, "Tom", true},
        {EmailType::Untyped, "", true},  // no author: the owner's own
    };
    for (const auto &c : cases) {
        CimDocument doc;
        doc.kind = KindEMail;
        doc.messages = {m};
        doc.messages[0].emailType = c.type;
        doc.messages[0].senderName = c.sender;
        // The owner's own mail is recognised here by having no author at all, so the address must
        // go with the name.
        if (c.sender.empty()) doc.messages[0].senderAddress.clear();
        const MailMessage mail = mailOfDocument(doc, info()).messages[0];
        EXPECT_EQ(mail.to, (std::vector<MailAddress>{{"Ann", "1.1@compuserve.com"}}));
        EXPECT_EQ(mail.cc, (std::vector<MailAddress>{{"Bob", "2.2@compuserve.com"}}));
        EXPECT_EQ(mail.bcc.size(), c.bcc ? 1u : 0u) << c.sender;
        EXPECT_EQ(mail.from.name, c.sender.empty() ? "(unknown)" : c.sender);
    }
}

TEST(MailDates, AStoredDateThatIsNoRealOneGivesTheFilesTime) {
    CimDocument doc = threadOf({{1, 0}});
    doc.messages[0].created = StoredDate{9, 3, 14, 31, 2, 25, false};  // 31 February 1995
    const MailMessage m = mailOfDocument(doc, info()).messages[0];
    // The file's time is known in UTC, hence +0000. A stored date has no zone and is written with
    // -0000, as the last check shows.
    EXPECT_EQ(rfc5322Date(m.date, m.zone), "Thu, 02 Jan 2020 03:04:05 +0000");
    // The impossible date is kept digit by digit in a field of its own, not rolled over to 3
    // March.
    EXPECT_EQ(m.extraFields.back(), (std::pair<std::string, std::string>{"X-Kavrin-Stored-Date", "1995-02-31 14:03:09"}));
    const MailMessage real = mailOfDocument(threadOf({{1, 0}}), info()).messages[0];
    EXPECT_EQ(rfc5322Date(real.date, real.zone), "Sun, 05 Mar 1995 14:03:09 -0000");
}

}  // namespace
}  // namespace kavrin::rescue

// The mail of a CIM file: every message of its document (an e-mail, a forum
// message, each message of a thread, a display article or news story) as a
// mail message, threaded by deterministic message IDs.
//
// A forum message's ID is made from its forum and its message ID, so that a
// reply, which knows only its parent's ID and forum, names it, and the copies
// of one message in a thread file and in a message file share it.  An e-mail
// keeps the ID it was stored with (made valid), or gets one from its file.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "export/mail_message.h"
#include "kavrin/library.h"

namespace kavrin::rescue {

class AttachmentDirectory;

// What the mail of a file tells beside its document.
struct MailFileInfo {
    std::string fileName;    // the file's name in its directory (bytes)
    std::string shownPath;   // UTF-8, for X-Kavrin-Source: its path in the cabinet, or as given
    std::time_t modified = 0;  // its modification time: the date of a message whose date is no real one
    Charset charset = Charset::Utf8;  // of the document's texts
    const AttachmentDirectory *attachments = nullptr;  // where sent files may be found; none: none attached
};

// Something the user should hear about a file's mail (a file that was not
// attached); error is the errno behind it, 0 when there is none.
struct MailNote {
    std::string text;
    int error = 0;
};

struct FileMail {
    std::vector<MailMessage> messages;  // in the document's order
    std::vector<unsigned> numbers;      // per message: its number in the file (from 1)
    std::vector<MailNote> notes;
};

FileMail mailOfDocument(const CimDocument &doc, const MailFileInfo &info);

// Whether a file of this kind holds one message (all but forum threads).
bool holdsOneMessage(uint8_t kind);

// The message IDs.  A forum message: "<ID.FORUM@forum.compuserve.invalid>"
// (the forum's characters other than letters, digits and '-' as _XX); an
// e-mail: its stored ID when that is one ("<local@domain>" or
// "local@domain"), else "<TEXT@mail.compuserve.invalid>"; empty for an
// empty one.
std::string forumMessageId(std::string_view forum, uint32_t messageId);
std::string storedMailId(std::string_view stored);

// A text of the document in UTF-8.
std::string utf8Text(std::string_view text, Charset charset);

}  // namespace kavrin::rescue

// The mailboxes of the people a CIM file names.  A CompuServe user ID or an
// INTERNET: address is a real address; anything else keeps its text in the
// display name of an address in the reserved .invalid domain, which no mail
// can reach, so that a reply never goes to a stranger.
#pragma once

#include <string>
#include <string_view>

#include "export/mail_encode.h"

namespace kavrin::rescue {

// The display name of a message that names no author (the owner's own, as
// CIM stores some).
inline constexpr std::string_view kUnknownPerson = "(unknown)";

// The mailbox of a name and a stored address (both UTF-8): "Ann" at
// "70551,34" is Ann <70551.34@compuserve.com>; "Ann" at "MCIMAIL:123" is
// "Ann (MCIMAIL:123)" <Ann@compuserve.invalid>; with neither, (unknown).
MailAddress mailbox(std::string_view name, std::string_view stored);

// A mailbox of the .invalid domain for a name (a service, a creator).
MailAddress invalidMailbox(std::string_view name);

// A name made a local part: letters (accented Latin ones without their
// accents), digits, '-' and '_' as they are, every other run of characters
// one '.', at most 64 characters; "unknown" when nothing is left.
std::string localPartOf(std::string_view utf8);

}  // namespace kavrin::rescue

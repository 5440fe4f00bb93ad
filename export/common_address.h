// The e-mail address behind an address a CIM file stores: a CompuServe user
// ID "N,M" is the mailbox N.M@compuserve.com, and "INTERNET:" names an
// Internet address.  Every rescue output that shows or links an address
// turns it into one the same way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavrin::rescue {

// Whether a character may stand in an atom of an address or a phrase
// (letters, digits and !#$%&'*+-/=?^_`{|}~).
bool isAtomChar(char c);

// Whether the text, without surrounding blanks, is a CompuServe user ID: two
// runs of digits separated by one comma ("70551,34").
bool isCompuServeId(std::string_view stored);

// Whether the text is an address as mail carries it (local-part@domain, both
// dot-atoms of printable ASCII without blanks or special characters).
bool isMailAddress(std::string_view text);

// The e-mail address of a stored address: "70551,34" gives
// "70551.34@compuserve.com", "INTERNET:ann@example.org" (any case, blanks
// around it allowed) gives "ann@example.org".  Nothing for anything else: the
// address of another mail service, a name, an empty field, an Internet
// address that is not a valid one.
std::optional<std::string> emailAddress(std::string_view stored);

}  // namespace kavrin::rescue

// Paths of the rescue outputs as links: the bytes of a path (which need not
// be UTF-8, and may hold '#', '?' or '%') made into a relative URL that any
// browser or web server resolves to exactly those bytes.
#pragma once

#include <string>
#include <string_view>

namespace kavrin::rescue {

// Every byte of a path outside the unreserved characters of RFC 3986
// (A-Z a-z 0-9 - . _ ~) as %XX (upper-case hex), so also : (no name reads
// as a URL scheme); '/' stays a separator.
// Decoding every %XX gives the bytes back.
std::string percentEncodedPath(std::string_view path);

// The relative URL from a file to another, both given relative to the same
// top directory with '/' between components: "a/b.html" to "c/d.html" is
// "../c/d.html", "a/b.html" to "a/e.html" is "e.html".  Percent-encoded.
std::string relativeUrl(std::string_view fromFile, std::string_view toFile);

}  // namespace kavrin::rescue

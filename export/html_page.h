// The frame every page of the web archive shares: UTF-8, the one style sheet
// inline, a security policy that admits nothing but that style sheet and our
// one script (by their hashes), the way up to the top of the archive and the
// way across to the neighbours in the folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::html {

// A link as the page shows it: a relative, percent-encoded URL (or a
// fragment) and its text in UTF-8.
struct Link {
    std::string href;
    std::string text;
};

struct Frame {
    std::string title;                   // UTF-8 text
    std::vector<Link> trail;             // from the top of the archive down to the page's parent
    std::optional<Link> previous, next;  // the neighbours in the folder
    bool sortScript = false;             // the page's table sorts by its headings
};

// The whole page around its main content, which is HTML already made of
// escaped text.
std::string page(const Frame &frame, std::string_view mainContent);

// The Content-Security-Policy of a page with or without the script.
std::string securityPolicy(bool withScript);

// <a href="...">text</a>, both escaped.
void appendLink(std::string &out, const Link &link);

}  // namespace kavrin::html

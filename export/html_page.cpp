/*
 * Builds a complete HTML page as one string: the head, the trail, a pager, the main content, a
 * second pager and, if asked for, the script. The policy in the head admits the inline style sheet
 * and script by hash, so page must write both exactly as securityPolicy hashed them. Titles, link
 * texts and URLs go through appendText; the main content and the pager labels are copied raw and
 * must already be HTML.
 */
#include "export/html_page.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>

#include "export/html_assets.h"
#include "export/html_text.h"

namespace kavrin::html {

namespace {

// 'sha256-<base64>' of a text, as a security policy names what it admits.
std::string hashSource(std::string_view text) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char *>(text.data()), text.size(), digest.data());
    // Base64 makes 4 characters of each started group of 3 bytes: 32 bytes give 4 * 11 = 44, and
    // the one extra byte takes the NUL that EVP_EncodeBlock writes.
    std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> base64{};
    const int length = EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(digest.size()));
    return "'sha256-" + std::string(reinterpret_cast<const char *>(base64.data()), static_cast<size_t>(length)) + "'";
}

void appendPager(std::string &out, const Frame &frame, std::string_view label) {
    if (!frame.previous && !frame.next) return;
    out += "<nav class=\"pager\" aria-label=\"";
    out += label;
    out += "\">";
    if (frame.previous) {
        out += "<span class=\"previous\">\u2190 Previous: ";
        appendLink(out, *frame.previous);
        out += "</span>";
    }
    if (frame.next) {
        out += "<span class=\"next\">Next: ";
        appendLink(out, *frame.next);
        out += " \u2192</span>";
    }
    out += "</nav>\n";
}

}  // namespace

std::string securityPolicy(bool withScript) {
    // Both hashes are computed once, on the first call, and shared by later pages.
    static const std::string style = hashSource(kStyleSheet);
    static const std::string script = hashSource(kSortScript);
    std::string policy = "default-src 'none'; style-src " + style;
    // Without this part scripts fall under default-src 'none', so a page without the script runs
    // none.
    if (withScript) policy += "; script-src " + script;
    return policy + "; base-uri 'none'; form-action 'none'";
}

void appendLink(std::string &out, const Link &link) {
    out += "<a href=\"";
    appendText(out, link.href);
    out += "\">";
    appendText(out, link.text);
    out += "</a>";
}

std::string page(const Frame &frame, std::string_view mainContent) {
    std::string out;
    out.reserve(mainContent.size() + kStyleSheet.size() + 1024 + (frame.sortScript ? kSortScript.size() : 0));
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    out += securityPolicy(frame.sortScript);
    out += "\">\n<meta name=\"referrer\" content=\"no-referrer\">\n<title>";
    appendText(out, frame.title);
    out += "</title>\n<style>";
    // No line break may come between the tags and the text: a browser hashes the element's exact
    // content and would refuse the style.
    out += kStyleSheet;
    out += "</style>\n</head>\n<body>\n";
    if (!frame.trail.empty()) {
        out += "<nav class=\"trail\" aria-label=\"Up\">";
        for (const Link &link : frame.trail) appendLink(out, link);
        out += "</nav>\n";
    }
    appendPager(out, frame, "In the folder");
    out += "<main>\n";
    out += mainContent;
    out += "</main>\n";
    appendPager(out, frame, "In the folder, below");
    // The script stands after the main content, so the table is already parsed when it runs.
    if (frame.sortScript) {
        out += "<script>";
        out += kSortScript;
        out += "</script>\n";
    }
    out += "</body>\n</html>\n";
    return out;
}

}  // namespace kavrin::html

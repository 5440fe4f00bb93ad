/*
 * Translates kind codes to names and back through one table, so the two directions cannot
 * disagree. A probe answer is looked up there first, then compared with the two special codes, and
 * otherwise shown with its number.
 */
#include "export/common_kinds.h"

#include <kavrinw.h>

#include <array>
#include <utility>

namespace kavrin::rescue {

namespace {

constexpr std::array<std::pair<uint16_t, std::string_view>, 5> kKindNames = {{
    {KindEMail, "email"},
    {KindForumMessage, "forum-message"},
    {KindForumThread, "forum-thread"},
    {KindDisplayArticle, "display-article"},
    {KindNewsStory, "news-story"},
}};

}  // namespace

std::string_view kindName(uint16_t kind) {
    for (const auto &[code, name] : kKindNames)
        if (code == kind) return name;
    return {};
}

uint16_t kindFromName(std::string_view name) {
    for (const auto &[code, known] : kKindNames)
        if (known == name) return code;
    // No table entry has an empty name, so the empty text kindName gives for an unlisted code
    // comes back as 0.
    return 0;
}

std::string probeName(uint8_t kind) {
    if (const std::string_view name = kindName(kind); !name.empty()) return std::string(name);
    if (kind == KindNotCim) return "not-cim";
    if (kind == KindCannotOpen) return "unreadable";
    return "unknown-" + std::to_string(kind);
}

}  // namespace kavrin::rescue

/*
 * Builds file and directory names for output. outputName() swaps a name's extension,
 * safeFileName() reduces a text to one acceptable name, and UniqueNames remembers folded names so
 * that reserve() and take() share one set. Names that must not be handed out have to be reserved
 * before the first take().
 */
#include "cli/naming.h"

#include "platform/path.h"

namespace kavrin::cli {

namespace {

constexpr std::string_view kForbidden = "/\\:*?\"<>|";
constexpr char kReplacement = '_';

std::string folded(std::string_view name) {
    std::string out(name);
    for (char &c : out) c = platform::foldAscii(c);
    return out;
}

bool isTrimmed(char c) { return c == ' ' || c == '.'; }

}  // namespace

std::string outputName(std::string_view sourceName, const std::string *ext) {
    std::string name(sourceName);
    if (ext == nullptr) return name;
    const size_t dot = name.find_last_of('.');
    // The dot stays, so ext comes without one: "a.msg" is cut to "a." and becomes "a.txt".
    if (dot != std::string::npos) name.erase(dot + 1);
    else name.push_back('.');
    return name + *ext;
}

std::string safeFileName(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // C1 controls arrive as C2 80..C2 9F.
        if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
            out.push_back(kReplacement);
            ++i;
        } else if (c < 0x20 || c == 0x7F || kForbidden.find(static_cast<char>(c)) != std::string_view::npos) {
            out.push_back(kReplacement);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    // Trimming follows the replacement, so ". ." shrinks to nothing and comes back as "_".
    size_t first = 0, last = out.size();
    while (first < last && isTrimmed(out[first])) ++first;
    while (last > first && isTrimmed(out[last - 1])) --last;
    out = out.substr(first, last - first);
    return out.empty() ? std::string(1, kReplacement) : out;
}

void UniqueNames::reserve(std::string_view name) { taken_.insert(folded(name)); }

std::string UniqueNames::take(std::string_view wanted, bool keepExtension) {
    const size_t dot = keepExtension ? wanted.find_last_of('.') : std::string_view::npos;
    const std::string_view stem = dot == std::string_view::npos ? wanted : wanted.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : wanted.substr(dot);
    std::string name(wanted);
    // The insert both tests and claims a name. With "a.txt" taken, n = 2 tries "a (2).txt", and
    // the loop goes on past numbers already taken.
    for (int n = 2; !taken_.insert(folded(name)).second; ++n)
        name = std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
    return name;
}

}  // namespace kavrin::cli

/*
 * Finds texts by number in a constant sorted table and fills in their arguments. tableString()
 * joins the two steps: loadString() searches the table and formatString() copies the text,
 * replacing its placeholders. Nothing here changes after compilation, so there is no set-up and no
 * order of calls to keep.
 */
#include "install/resources/strings.h"

#include <algorithm>
#include <iterator>

namespace kvinstall {

namespace {

struct Entry {
    int id;
    std::string_view text;
};

// Kept in ascending order.
constexpr Entry kStrings[] = {
    {1001, "Can't create directory! Please retry..."},
    {1002, "Attention"},
    {1003, "Problem creating file '%s'..."},
    {1004, "Problem opening file '%s'..."},
    {1005, "Problem copying file '%s' in '%s'..."},
    {1006, "The path specified already contains Kavrin for Windows... Do you want to overwrite?"},
    {1007, "Kavrin for Windows has been successfully installed... Do you want to read the README.WRI file now?"},
    {1008, "Problem while running write..."},
    {1009, "Some DLLs have been replaced...To prevent any trouble, you'd better restart Windows!"},
    {1010, "Do you want to create a group 'Kavrin for Windows'?"},
    {1011, "Problem while creating 'Kavrin for Windows' group..."},
    {1012, "The module '%s' is already loaded! For a safer installation, you'd better quit the others running "
           "applications... Go on anyway?"},

    {2001, "Replace (choose 'Yes')"},
    {2002, "Not replace (choose 'No')"},
    {2003, "Kavrin for Windows 1.1 - Installation"},

    {20001, "%s: %s"},
    {20002, "The install directory must be a full path, beginning with \"/\"."},
    {20003, "The install directory may not hold the character %s."},
    {20004, "It is neither in %s nor in %s."},
    {20005, "Nothing was copied."},
    {20006, "The compressed data is damaged."},
    {20007, "The compressed file is cut short."},
    {20009, "Not a directory"},
    {20010, "The install directory may hold at most %s characters."},
};

}  // namespace

// A binary search, which goes wrong if an entry is added out of order. The view returned points at
// a string literal and stays valid for the whole run.
std::optional<std::string_view> loadString(int id) {
    const auto *found = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                         [](const Entry &e, int key) { return e.id < key; });
    // lower_bound gives the first id not below the one sought, so a gap must be checked for: 20008
    // lands on 20009 and yields nothing.
    if (found == std::end(kStrings) || found->id != id) return std::nullopt;
    return found->text;
}

// One pass from left to right. Inserted arguments are not scanned again, so a path that holds "%s"
// comes out unchanged. Arguments beyond the last %s are ignored.
std::string formatString(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string out;
    const std::string_view *next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        // A percent sign that ends the text has no partner and is copied as it is.
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out.push_back('%');
                ++i;
                continue;
            }
            if (format[i + 1] == 's' && next != args.end()) {
                // "%s: %s" with "/a" and "Not a directory" gives "/a: Not a directory".
                out += *next++;
                ++i;
                continue;
            }
        }
        out.push_back(format[i]);
    }
    return out;
}

std::string tableString(int id, std::initializer_list<std::string_view> args) {
    // An unknown number gives an empty text, not an error.
    return formatString(loadString(id).value_or(std::string_view()), args);
}

}  // namespace kvinstall

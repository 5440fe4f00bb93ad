/*
 * Carries out program group requests by writing desktop entries, links and a merged menu. A client
 * connects first, which prepares the directories, and then executes a command text. The text is
 * parsed and built into groups and items in memory before writing starts, so a faulty command
 * leaves the disk untouched. Failures while building keep the conversation open; failures while
 * writing end it and notify the callback. The failure text, the connection flag and the list of
 * written files are the state shared between the steps.
 */
#include "install/program_group.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "install/desktop_entry.h"
#include "install/directories.h"
#include "install/group_commands.h"
#include "install/places.h"
#include "install/replace_file.h"
#include "platform/cp1252.h"
#include "platform/path.h"

namespace kvinstall {

namespace {

namespace fs = kavrin::platform;

// Windows programs an item may name, and what stands for them here.
enum class Program : uint8_t { Unknown, Opener, Help };
struct WindowsProgram {
    std::string_view name;
    Program program;
    const char *icon;  // themed icon name
};
constexpr WindowsProgram kPrograms[] = {
    {"write", Program::Opener, "x-office-document"},
    {"notepad", Program::Opener, "accessories-text-editor"},
    {"winhelp", Program::Help, "help-browser"},
};
constexpr const char *kOpener = "xdg-open";
constexpr const char *kProgramIcon = "application-x-executable";

// The name must be longer than the ending, so a file called just ".exe" keeps its name.
std::string_view withoutExe(std::string_view name) {
    if (name.size() > 4 && fs::equalsFolded(name.substr(name.size() - 4), ".exe")) name.remove_suffix(4);
    return name;
}

// Directory, case and ".exe" do not matter: "WRITE.EXE" finds the entry "write". Null means the
// program has no counterpart here.
const WindowsProgram *windowsProgram(std::string_view file) {
    const std::string_view name = withoutExe(fs::namePart(file));
    for (const WindowsProgram &p : kPrograms) {
        if (fs::equalsFolded(name, p.name)) return &p;
    }
    return nullptr;
}

// A file of an item as it is on disk: exactly, else without regard to case,
// else a program "x" for "x.exe"; as given when there is none.
std::string resolveInstalled(std::string_view path) {
    const std::string dir(fs::directoryPart(path));
    const std::string_view name = fs::namePart(path);
    // The "." serves the search alone; the result is built from dir, so a bare name stays bare.
    const std::string where = dir.empty() ? std::string(".") : dir;
    std::optional<std::string> found = fs::findEntryFolded(where, name);
    // Differing lengths mean that an ".exe" was cut off. With no "wkavrin.exe" in the directory,
    // ".../wkavrin.exe" becomes ".../wkavrin".
    if (!found && withoutExe(name).size() != name.size()) found = fs::findEntryFolded(where, withoutExe(name));
    return found ? dir + *found : std::string(path);
}

bool isUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<uint8_t>(text[i]);
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<uint8_t>(text[i + k]) >> 6) != 0x2) return false;
        }
        i += length;
    }
    return true;
}

int number(std::string_view text) {
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        // The cap of 1048576 is applied at every digit, so the product stays near ten million and
        // cannot overflow an int. Empty or non-numeric text gives 0.
        value = std::min(value * 10 + (c - '0'), 1 << 20);
    }
    return value;
}

// "X-" and the group name with every run of other characters as one '-'.
std::string categoryOf(std::string_view name) {
    std::string category = "X-";
    bool gap = false;
    for (const char c : name) {
        const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!keep) {
            gap = true;
            continue;
        }
        // A gap is written only before a kept character that follows another, so there is no dash
        // doubled after "X-" and none at the end: "Kavrin for Windows" gives
        // "X-Kavrin-for-Windows".
        if (gap && category.size() > 2) category.push_back('-');
        gap = false;
        category.push_back(c);
    }
    return category;
}

std::string reason(int error) { return std::strerror(error); }

}  // namespace

struct ProgramGroupService::Item {
    std::string name;  // UTF-8
    // May be empty; writeGroup then makes up a name from the item's position.
    std::string slug;
    // The program followed by its arguments, one string each, not yet quoted for an Exec line.
    std::vector<std::string> exec;
    std::string workingDirectory;
    std::string icon;
    std::string helpDocument;  // shown through a link named ".html"
    int x = 0;
    int y = 0;
};

struct ProgramGroupService::Group {
    std::string name;
    std::vector<Item> items;
};

ProgramGroupService::ProgramGroupService(GroupCallback callback)
    : ProgramGroupService(callback, GroupPlaces{dataHome(), configHome()}) {}

ProgramGroupService::ProgramGroupService(GroupCallback callback, GroupPlaces places)
    : callback_(callback), places_(std::move(places)) {}

// Returns false so that callers can record the reason and leave in one statement. The conversation
// stays as it was.
bool ProgramGroupService::fail(std::string why) {
    failure_ = std::move(why);
    return false;
}

bool ProgramGroupService::writeFailed(const std::string &path, int error) {
    failure_ = path + ": " + reason(error);
    // The reason and the closed state are set before the callback runs, so a callback that looks
    // at the service sees both.
    connected_ = false;
    if (callback_) callback_(GroupNotification::Disconnect);
    return false;
}

bool ProgramGroupService::makeLink(const std::string &target, const std::string &link) {
    // A fresh link under a temporary name, then renamed over the old one.
    const std::string temporary = link + ".new";
    ::unlink(temporary.c_str());
    // symlink refuses an existing name, which is why a leftover temporary link is removed first.
    // The rename then swaps the link in one step, so its path is at no time missing.
    if (::symlink(target.c_str(), temporary.c_str()) != 0) return writeFailed(temporary, errno);
    if (::rename(temporary.c_str(), link.c_str()) != 0) {
        // Saved at once, because the unlink may change errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        return writeFailed(link, error);
    }
    written_.push_back(link);
    return true;
}

bool ProgramGroupService::connect(std::string_view service, std::string_view topic) {
    // A failed attempt also ends an earlier conversation.
    connected_ = false;
    if (!fs::equalsFolded(service, kName) || !fs::equalsFolded(topic, kName)) {
        return fail(std::string(service) + "|" + std::string(topic) + ": no such service");
    }
    for (const std::string &dir : {fs::joinPath(places_.dataHome, "applications"),
                                   fs::joinPath(places_.dataHome, "desktop-directories"),
                                   fs::joinPath(places_.configHome, "menus/applications-merged")}) {
        if (const std::optional<DirectoryFailure> failed = makeDirectory(dir)) {
            return fail(failed->path + ": " + reason(failed->error));
        }
        // A directory that already exists may still refuse writing; finding that here keeps a
        // request from failing halfway.
        if (::access(dir.c_str(), W_OK) != 0) return fail(dir + ": " + reason(errno));
    }
    connected_ = true;
    return true;
}

bool ProgramGroupService::buildItem(const std::vector<std::string> &arguments, Item &item) {
    // Missing trailing arguments read as empty. The order is command line, name, icon file, icon
    // index, x, y, working directory; the icon index is not used.
    const auto field = [&](size_t i) { return i < arguments.size() ? std::string_view(arguments[i]) : std::string_view(); };
    const std::string_view commandLine = field(0);
    if (commandLine.empty()) return fail("AddItem: no command line");
    // Paths go into the entries byte for byte, and desktop entries are UTF-8. The item name is not
    // checked because it is converted from Windows-1252 below.
    if (!isUtf8(commandLine) || !isUtf8(field(2)) || !isUtf8(field(6))) {
        return fail(std::string(commandLine) + ": a path that is not UTF-8");
    }
    const WindowsProgram *iconProgram = windowsProgram(field(2));
    item.icon = iconProgram ? iconProgram->icon : kProgramIcon;
    // A command line starting with a slash is one path as a whole, spaces included, and takes no
    // arguments.
    if (commandLine.front() == '/') {
        // A program of its own, given by its path.
        item.exec = {resolveInstalled(commandLine)};
    } else {
        // Splits at the first space, so the file name may hold more: "notepad /home/a/my
        // dir/x.txt" gives "notepad" and "/home/a/my dir/x.txt".
        const size_t space = commandLine.find(' ');
        const std::string_view word = commandLine.substr(0, space);
        const WindowsProgram *program = windowsProgram(word);
        // A known program is accepted by its bare name; with a directory in front it is refused.
        if (!program || fs::directoryPart(word).size() != 0) return fail(std::string(word) + ": no such program here");
        if (space == std::string_view::npos || space + 1 == commandLine.size()) {
            return fail(std::string(commandLine) + ": no file to open");
        }
        const std::string file = resolveInstalled(commandLine.substr(space + 1));
        if (program->program == Program::Help) item.helpDocument = file;
        item.exec = {kOpener, file};
    }
    // Without a name the item is called after the file it opens or runs.
    item.name = fs::cp1252ToUtf8(field(1).empty() ? fs::namePart(item.exec.back()) : field(1));
    item.x = number(field(4));
    item.y = number(field(5));
    item.workingDirectory = std::string(field(6));
    return true;
}

// Writes the item entries first, then the directory entry, and last the menu that refers to them.
// Stops at the first failure, and files already written stay.
bool ProgramGroupService::writeGroup(const Group &group) {
    const std::string slug = nameSlug(group.name).empty() ? std::string("group") : nameSlug(group.name);
    const std::string category = categoryOf(group.name);
    const std::string entryDir = fs::joinPath(places_.dataHome, "applications/" + slug);
    const std::string linkDir = fs::joinPath(places_.dataHome, slug);
    for (const std::string &dir : {entryDir, linkDir}) {
        if (const std::optional<DirectoryFailure> failed = makeDirectory(dir)) {
            return writeFailed(failed->path, failed->error);
        }
    }

    std::vector<const Item *> order;
    for (const Item &item : group.items) order.push_back(&item);
    // Reading order, rows first and then columns: items at x 21, 96 and 171 with y 0 come out in
    // that order. The stable sort keeps the request's order for items at the same place.
    std::stable_sort(order.begin(), order.end(),
                     [](const Item *a, const Item *b) { return std::pair(a->y, a->x) < std::pair(b->y, b->x); });

    std::string layout;
    for (size_t i = 0; i < order.size(); ++i) {
        const Item &item = *order[i];
        const std::string itemSlug = item.slug.empty() ? "item-" + std::to_string(i + 1) : item.slug;
        std::vector<std::string> exec = item.exec;
        if (!item.helpDocument.empty()) {
            // The ending is added, not exchanged: "wkavrin.hlp" is opened as "wkavrin.hlp.html".
            const std::string link = fs::joinPath(linkDir, std::string(fs::namePart(item.helpDocument)) + ".html");
            if (!makeLink(item.helpDocument, link)) return false;
            // The last word is the document, so the opener before it stays.
            exec.back() = link;
        } else if (exec.size() == 1 && exec[0].find('%') != std::string::npos) {
            // Desktops look for the program of an Exec line before they turn
            // its "%%" into "%", so a path with a percent sign is started
            // through a link whose path has none.
            const std::string link = fs::joinPath(linkDir, itemSlug);
            if (!makeLink(exec[0], link)) return false;
            exec[0] = link;
        }
        std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.4\n";
        entry += "Name=" + escapeDesktopString(item.name) + "\n";
        entry += "Exec=" + desktopExecLine(exec) + "\n";
        if (!item.workingDirectory.empty()) entry += "Path=" + escapeDesktopString(item.workingDirectory) + "\n";
        // The category is what the menu's Include rule selects by, so both must come from the same
        // string.
        entry += "Icon=" + item.icon + "\nTerminal=false\nCategories=" + category + ";\n";
        const std::string path = fs::joinPath(entryDir, itemSlug + ".desktop");
        if (const int error = replaceFileContents(path, entry, 0644)) return writeFailed(path, error);
        written_.push_back(path);
        // The menu names an entry by its desktop file ID, in which the subdirectory's slash
        // becomes a dash: "applications/a/b.desktop" is "a-b.desktop".
        layout += "      <Filename>" + escapeXml(slug + "-" + itemSlug + ".desktop") + "</Filename>\n";
    }

    const std::string directoryEntry = "[Desktop Entry]\nType=Directory\nVersion=1.4\nName=" +
                                       escapeDesktopString(group.name) + "\nIcon=folder\n";
    // The base name must match the Directory element of the menu below.
    const std::string directoryPath = fs::joinPath(places_.dataHome, "desktop-directories/" + slug + ".directory");
    if (const int error = replaceFileContents(directoryPath, directoryEntry, 0644)) {
        return writeFailed(directoryPath, error);
    }
    written_.push_back(directoryPath);

    // The outer menu is named Applications so that merging adds the group as a submenu of the
    // desktop's main menu.
    std::string menu =
        "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
        "<Menu>\n  <Name>Applications</Name>\n  <Menu>\n";
    menu += "    <Name>" + escapeXml(group.name) + "</Name>\n";
    menu += "    <Directory>" + escapeXml(slug) + ".directory</Directory>\n";
    menu += "    <Include>\n      <Category>" + escapeXml(category) + "</Category>\n    </Include>\n";
    // Lists the items in their sorted order; the Merge element lets the desktop append whatever
    // else belongs to the submenu.
    menu += "    <Layout>\n" + layout + "      <Merge type=\"all\"/>\n    </Layout>\n  </Menu>\n</Menu>\n";
    const std::string menuPath = fs::joinPath(places_.configHome, "menus/applications-merged/" + slug + ".menu");
    if (const int error = replaceFileContents(menuPath, menu, 0644)) return writeFailed(menuPath, error);
    written_.push_back(menuPath);
    return true;
}

bool ProgramGroupService::execute(std::string_view commands) {
    // Cleared even when the request is then refused, so the list does not show files of an earlier
    // one.
    written_.clear();
    if (!connected_) return fail("no conversation");
    try {
        const std::optional<std::vector<GroupCommand>> parsed = parseGroupCommands(commands);
        if (!parsed) return fail("the request is not a list of commands");
        std::vector<Group> groups;
        for (const GroupCommand &command : *parsed) {
            if (fs::equalsFolded(command.name, "CreateGroup")) {
                if (command.arguments.empty() || command.arguments[0].empty()) return fail("CreateGroup: no name");
                groups.push_back({fs::cp1252ToUtf8(command.arguments[0]), {}});
            } else if (fs::equalsFolded(command.name, "AddItem")) {
                if (groups.empty()) return fail("AddItem: no group");
                Item item;
                if (!buildItem(command.arguments, item)) return false;
                item.slug = nameSlug(item.name);
                // An item joins the group created last, so CreateGroup must come before its items.
                groups.back().items.push_back(std::move(item));
            } else {
                return fail(command.name + ": no such command");
            }
        }
        // Reached once every command has been understood and every item built.
        for (const Group &group : groups) {
            if (!writeGroup(group)) return false;
        }
    } catch (const std::bad_alloc &) {
        // Running out of memory is reported as an error, but the conversation stays open.
        if (callback_) callback_(GroupNotification::Error);
        return fail(reason(ENOMEM));
    }
    return true;
}

}  // namespace kvinstall

/*
 * Builds the text that asks for the program group and turns such a text back into commands. The
 * two halves stand apart: the first copies a fixed format and drops the directory in, the second
 * walks the text once with a single position and gives up at the first malformed spot, so a caller
 * gets the full list or nothing.
 */
#include "install/group_commands.h"

namespace kvinstall {

namespace {

// Each %s is the install directory.
constexpr std::string_view kCommandFormat =
    "[CreateGroup(Kavrin for Windows)]"
    "[AddItem(%s/wkavrin.exe,Kavrin for Windows,%s/wkavrin.exe,0,21,0,%s)]"
    "[AddItem(winhelp %s/wkavrin.hlp,Kavrin for Windows Help,winhelp.exe,0,96,0,%s)]"
    "[AddItem(write %s/readme.wri,Read me first,write.exe,0,171,0,%s)]"
    "[AddItem(notepad %s/paradox.txt,Paradox\xA9 import script,notepad.exe,0,246,0,%s)]"
    "[AddItem(notepad %s/infoslct.txt,Info Select\xA9 note,notepad.exe,0,321,0,%s)]";

}  // namespace

std::string groupCommandText(std::string_view directory) {
    std::string text;
    // Eleven directories replace eleven two-byte marks, so this is 22 bytes more than needed and
    // the appends below do not reallocate.
    text.reserve(kCommandFormat.size() + 11 * directory.size());
    for (size_t i = 0; i < kCommandFormat.size(); ++i) {
        if (kCommandFormat[i] == '%' && i + 1 < kCommandFormat.size() && kCommandFormat[i + 1] == 's') {
            // The scan runs over the format, not the result, so a "%s" inside the directory itself
            // is copied and not expanded again.
            text += directory;
            ++i;
        } else {
            text.push_back(kCommandFormat[i]);
        }
    }
    return text;
}

std::optional<std::vector<GroupCommand>> parseGroupCommands(std::string_view text) {
    std::vector<GroupCommand> commands;
    size_t at = 0;
    const auto skipBlanks = [&] {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
    };
    skipBlanks();
    while (at < text.size()) {
        if (text[at++] != '[') return std::nullopt;
        // Parentheses are optional: "[Name]" gives no arguments, while "[Name()]" gives one empty
        // argument.
        GroupCommand command;
        while (at < text.size() && text[at] != '(' && text[at] != ']') command.name.push_back(text[at++]);
        if (command.name.empty() || at == text.size()) return std::nullopt;
        if (text[at] == '(') {
            ++at;
            std::string argument;
            bool quoted = false;
            for (;;) {
                if (at == text.size()) return std::nullopt;
                const char c = text[at++];
                // Inside quotes a comma or parenthesis is plain text: a,"b,c" gives the two
                // arguments a and b,c.
                if (quoted) {
                    if (c == '"') {
                        quoted = false;
                    } else {
                        argument.push_back(c);
                    }
                } else if (c == '"') {
                    quoted = true;
                } else if (c == ',' || c == ')') {
                    command.arguments.push_back(std::move(argument));
                    // A moved-from string has an unspecified value, so it is emptied before the
                    // next argument is collected.
                    argument.clear();
                    if (c == ')') break;
                } else {
                    argument.push_back(c);
                }
            }
        }
        if (at == text.size() || text[at++] != ']') return std::nullopt;
        commands.push_back(std::move(command));
        // Trailing line ends are consumed here, so they do not count as a broken command.
        skipBlanks();
    }
    if (commands.empty()) return std::nullopt;
    return commands;
}

}  // namespace kvinstall

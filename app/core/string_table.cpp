/*
 * Holds the application's texts in one constant array and fills in their placeholders.
 * loadString() finds a text by binary search, so the array has to stay sorted by number, and a
 * caller passes the result to formatText() when the text contains conversions. Texts with "|"
 * parts are returned whole; splitting them is left to the caller. The array is constant and has
 * static storage, so the views and pointers handed out stay valid while the program runs.
 */
#include "app/core/string_table.h"

#include <algorithm>
#include <iterator>

namespace wkavrin {

namespace {

// Kept in ascending order; lookups search it by halves.
constexpr StringEntry kStrings[] = {
    {1001, "Kavrin for Windows 1.20"},
    {1002, "Source files missing! Please retry..."},
    {1003, "Destination path missing! Please retry..."},
    {1004, "WinKavrin 1.20 - Attention !"},
    {1005, "Not enough memory..."},
    {1006, "No source file can be found! Please retry..."},
    {1007, "Destination path doesn't exist! Please retry..."},
    {1008, "The line length must be between 65 and 255! Please re-enter a valid number..."},
    {1009, "The left margin must be between 0 and 20! Please re-enter a valid number..."},
    {1010, "Some source files or directories are invalid!\nDo you want to remove them from the list?"},
    {1011, "Export file name missing! Please retry..."},
    {1012, "The file extension is missing! Go on anyway?"},
    {1013, "Do you really want to abort the process?"},
    {1014, "WinKavrin 1.20 - Destination path selector"},
    {1015, "WinKavrin 1.20 - Source files selector"},
    {1018, "I can display only one file at a time..."},
    {1019, "No file to display..."},
    {1020, "Incorrect KAVRINW.DLL.\nVersion %d.%d expected\nVersion %d.%d found!\n\nPlease re-install..."},
    {1021, "I can't find the File Cabinet database! Please locate the directory containing the CABINET.DAT "
           "file..."},
    {1022, "The File Cabinet database is probably corrupted! You'd better first 'rebuild indexes' in CIM "
           "program..."},
    {1023, "WinKavrin 1.20 - CompuServe path?"},
    {1024, "Do you want to keep subjects already retrieved?"},
    {1025, "No more memory! I can't continue..."},
    {1026, "Pb DLL_GetMessageList %d..."},
    {1027, "No folder has been selected!\nPlease retry..."},
    {1028, "Bad date format! It should be MM/DD/YY or MM/DD/YYYY..."},
    {1029, "Dates are incompatible! They seem to be inverted, do you want to swap them?"},
    {1030, "I've found a CABINET.DAT file in the current directory! Is it OK?"},
    {1031, "Do you really want to empty the source files list?"},
    {1032, "You have selected (highlighted) %d message%s and marked %d other%s. Do you want to include the "
           "highlited item%s too?"},
    {1033, "The TAB size must be between 2 and 32! Please re-enter a valid number..."},
    {1034, "The line length must be between 20 and 32000! Please re-enter a valid number..."},

    {2001, "0|Ok..."},
    {2002, "101|Error: File not found..."},
    {2003, "102|Error: Invalid file format..."},
    {2004, "103|Error opening file..."},
    {2005, "104|Error reading message header..."},
    {2006, "105|Error reading message body..."},
    {2007, "Skipped: the output is one of the sources..."},
    {2008, "Cannot create the output file: %s..."},
    {2009, "Not replaced: the output is a CIM message file..."},
    {2010, "The settings could not be saved in %s: %s..."},
    {2011, "Not every folder of the File Cabinet could be listed..."},
    {2012, "The directory %s cannot be read: %s..."},

    {4000, "E-Mail messages (*.plx)|*.plx|E-Mail|1"},
    {4001, "Forum messages (*.msg)|*.msg|Forum msg|2"},
    {4002, "Forum threads (*.thd)|*.thd|Forum thrd|3"},
    {4003, "Display articles (*.art)|*.art|Display art.|5"},
    {4004, "News stories (*.nws)|*.nws|News story|6"},
    {4005, "All files (*.*)|*.*||"},

    {5001, "Date"},
    {5002, "Sender name"},
    {5003, "Recipient name"},
    {5004, "Sender ID"},
    {5005, "Recipient ID"},
    {5006, "Section title"},
    {5007, "Subject"},

    {10257, "Call the file selector to add new source files..."},
    {10258, "Call the directory selector..."},
    {10259, "Exit Kavrin for Windows 1.20... Thanks!"},
    {10260, "Launch the conversion process..."},
    {10263, "About Kavrin for Windows 1.20..."},
    {10264, "Remove the selected items from the source files list..."},
    {10265, "Call the file viewer to see read the currently selected file..."},
    {10267, "Call the message filter to list only the files matching the selected criterias..."},
    {10268, "Empty the source files list..."},
    {10998, "Call the on-line help for more detailed information..."},
    {13001, "Double-click to list the content of a folder..."},
    {13002, "Select the files you want to process..."},
    {13012, "Choose the kind of sort you want to use..."},
    {13013, "Reverse the current sort order..."},
    {15001, "The list of source files to convert..."},
    {15002, "Enter the path where converted files will be created..."},
    {15003, "Enter the left margin (number of space characters)..."},
    {15004, "Enter the line length (number of characters)..."},
    {15005, "Use the ANSI (Windows mode) character set..."},
    {15006, "Use the OEM (DOS mode) character set..."},
    {15007, "Extract the message text..."},
    {15009, "Extract the maximum of information contained in the header..."},
    {15010, "Extract the message MAP (tree structure)..."},
    {15012, "All files will be converted into a single one..."},
    {15013, "Each file will have its own extracted file..."},
    {15014, "Create converted files using the original file names..."},
    {15015, "Use another extension (using the base name of the original file)..."},
    {15016, "Enter the name of the file to create or append..."},
    {15018, "Enter the extension to use in replacement of original one..."},
    {15019, "Append the existing file..."},
    {15020, "Wrap lines (or not for a use with a word processor)..."},
    {15021, "Use a file cabinet based selector..."},
    {15022, "Use a classic file selector..."},
    {15025, "Extract the most useful information contained in the header..."},
    // The backslash and n are shown as they stand, not as a line break.
    {15026, "Use a linefeed (\\n) as line separator. Useful for common text editors..."},
    {15027, "Use a formfeed (CTRL L) as line separator. Useful for Micro Logic's InfoSelect® compatible output "
            "files..."},
    {15028, "Create a file in order to be imported into a database..."},
    {15029, "Generate TapCIS© compatible messages..."},

    {20001, "Invalid code... Resource file corrupted???"},
    {20002, "Error in resource file...\n"},
    {20010, "Printing"},
    {20011, "Now printing"},
    {20012, "'%s' on the"},
    {20013, "%s on %s"},
    {20014, "Cancel"},
    {20015, "Printing Page %d of"},
    {20016, "'%s' not printed. %s."},
    {20017, "Print Error"},
    {20018, "Out of memory"},
    {20019, "Out of disk space"},
    {20020, "Printing canceled"},
    {20021, "Printing aborted in Print Manager"},
    {20022, "Error encountered during print"},
    {20023, "Test"},
    {20030, "Drive %c: %s"},
    {20031, "%s - %d pts"},
    {20032, "AaBbCcZz"},
    {20040, "Kavrin for Windows 1.20 - Help"},
    {20041, "The help file %s cannot be found.\nPut wkavrin.hlp into the directory the program was started "
            "from."},

    {21001, "OK"},
    {21002, "Cancel"},
    {21259, "Exit"},
    {21260, "Run"},
    {21263, "About"},
    {21265, "View"},
    {21266, "Param."},
    {21267, "Filter"},
    {21269, "Mark"},
    {21270, "Unmark"},
    {21271, "Select"},
    {21272, "Print"},
    {21273, "Expand All"},
    {21274, "Expand Texts"},
    {21275, "Collapse Texts"},
    {21998, "Help"},
};

}  // namespace

// An unknown number is an ordinary result here, not an error: the caller gets nullopt and chooses
// its own fallback, as filterTypeRows() does with value_or("").
std::optional<std::string_view> loadString(int id) {
    const auto *end = std::end(kStrings);
    // Finds the first entry whose number is not below id. This holds only while the numbers
    // ascend: an entry added out of place could be missed, or hide others, with no sign of it at
    // compile time. Of two entries with the same number, the first would be the one found.
    const auto *it = std::lower_bound(std::begin(kStrings), end, id,
                                      [](const StringEntry &entry, int key) { return entry.id < key; });
    // The search stops at the place where id would stand, so the number still has to be compared:
    // 1016 is not in the table and lands on 1018. A number above the last entry gives end, which
    // must be tested before it is dereferenced.
    if (it == end || it->id != id) return std::nullopt;
    // The view refers to the string literal itself, so nothing is copied and the caller has
    // nothing to free.
    return it->text;
}

// Together with stringTableEnd() this gives a half-open range for walking the table; the end
// pointer lies one past the last entry and must not be read.
const StringEntry *stringTableBegin() { return std::begin(kStrings); }
const StringEntry *stringTableEnd() { return std::end(kStrings); }

// Walks the format once and takes the arguments strictly from left to right. For text 1032 the
// arguments 3, "s", 1, "", "s" give "3 messages and marked 1 other" and then "item" with its
// plural s. Arguments left over at the end are ignored. Inserted text is not scanned again, so a
// file name that contains "%d" comes out unchanged. Going byte by byte suits UTF-8, where no byte
// of a multi-byte character equals '%'.
std::string formatText(std::string_view format, std::initializer_list<TextArg> args) {
    std::string out;
    // Sixteen bytes per argument is only an estimate; longer arguments make the string grow.
    out.reserve(format.size() + 16 * args.size());
    const TextArg *next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // A '%' at the very end has no conversion letter after it. It is copied as it is, and the
        // test keeps the read of format[i + 1] inside the text.
        if (c != '%' || i + 1 == format.size()) {
            out.push_back(c);
            continue;
        }
        const char conv = format[i + 1];
        // Both percent signs are consumed for one in the output, and no argument is used up.
        if (conv == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        // Just the '%' is copied here; what follows it is then copied as ordinary text. With the
        // single argument "a", "%s: %s" becomes "a: %s". Widths and flags are not understood, so
        // "%5d" stays as written and leaves its argument for the next conversion.
        if ((conv != 'd' && conv != 's' && conv != 'c') || next == args.end()) {
            out.push_back(c);
            continue;
        }
        // A text, number or character goes in as it is, whichever of the three
        // conversions asked for it.
        const TextArg &arg = *next++;
        // The type held by the argument decides, not the letter: 42 given for %s prints as "42",
        // and 'A' given for %d prints as "A", not as 65. A type added to TextArg needs a branch of
        // its own, as the last one assumes a char.
        if (const auto *n = std::get_if<long long>(&arg)) {
            out += std::to_string(*n);
        } else if (const auto *s = std::get_if<std::string_view>(&arg)) {
            out += *s;
        } else {
            out.push_back(std::get<char>(arg));
        }
        // Steps onto the conversion letter; the loop's own increment then moves past it.
        ++i;
    }
    return out;
}

}  // namespace wkavrin

// From the output controls to what a conversion run hands the library: the
// one mapping that the main dialog and the command-line tool both use.  The
// typed options it gives become the flags word in kavrin/options.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "library/include/kavrin/options.h"

namespace wkavrin {

// The output controls as the user left them: each check box and radio
// button, and the three numbers as read from their edits (nothing when the
// text is not a number).  The format radio buttons are exclusive; a choice
// with none set is line separated text.
struct OutputChoice {
    bool standardHeader = true;
    bool minimumHeader = false;
    bool maximumHeader = false;
    bool messageText = true;
    bool messageMap = false;
    bool formfeedSeparated = false;
    bool databaseExport = false;
    bool tapcisFormat = false;
    kavrin::Charset charset = kavrin::Charset::Ansi;
    bool lineWrap = true;
    bool stripEmptyLines = false;
    bool expandTabs = true;
    bool append = false;
    bool intoSingleFile = false;
    std::optional<uint16_t> leftMargin = 0;
    std::optional<uint16_t> lineLength = KAVRINW_DEFAULT_LINE_LENGTH;
    std::optional<uint16_t> tabSize = KAVRINW_DEFAULT_TAB_SIZE;
};

// The run options of the controls.  The header: maximum when Maximum header
// is checked, else standard when Standard header is, else minimum when
// Minimum header is, else none.  The format: TapCIS, then the database
// export, then formfeed separated text, else line separated text.  Append
// counts only into a single file.  The numbers: the left margin (0 when it
// is no number), the line length (80 when it is none) and the TAB size (8
// unless it is a number from 2 to 32); values beyond the 16-bit signed range
// are passed as its maximum, for the library to clamp.
kavrin::Options runOptions(const OutputChoice &choice);

// The check boxes as the dialog's format rules leave them, for a caller whose
// controls are not widgets that the rules clear as they are clicked: the
// database export clears the headers, the text, the map, stripping, wrap and
// tab expansion; TapCIS clears the headers, the text and the map.
void applyFormatRules(OutputChoice &choice);

// An edit's text as an unsigned 16-bit decimal number: digits only, blanks
// around them allowed; nothing for an empty text, a sign, any other
// character or a value above 65535.
std::optional<uint16_t> dialogNumber(std::string_view text);

}  // namespace wkavrin

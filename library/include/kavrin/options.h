// What a conversion writes, in typed form, and the one place where it becomes
// the flags word and the three numbers of KAVRINMAIN.  Header only: the
// desktop application, which calls the C interface, builds its flags word
// here too, so it and the C++ face never disagree on a bit.
#pragma once

#include <kavrinw.h>

#include <cstdint>

namespace kavrin {

// How the converted files follow each other.  TapCIS wins over the database
// export, which wins over the two text formats; one enumerator says which.
enum class Format : uint8_t {
    LineSeparated,      // separator lines between files
    FormfeedSeparated,  // a formfeed between files
    DatabaseExport,     // comma-separated quoted fields under a header line
    TapcisFormat        // TapCIS messages
};

// The header written before each message.
enum class HeaderKind : uint8_t {
    None,
    Standard,
    Minimum,  // the standard header without File, Type, IDs and thread dates
    Maximum   // every field of every record
};

// The character set of everything written.  CIM files hold Windows (ANSI)
// text; Oem turns it into code page 437 with DOS line graphics; Utf8 writes
// the ANSI text as UTF-8 (the C interface has no such choice).
enum class Charset : uint8_t { Ansi, Oem, Utf8 };

// The output options of a conversion.  The numbers go to the library as they
// are: it clamps them (see KAVRINMAIN), so a caller passes what its user gave.
struct Options {
    Format format = Format::LineSeparated;
    HeaderKind header = HeaderKind::Standard;
    bool messageText = true;
    bool messageMap = false;     // forum threads: the reply tree instead of the texts
    Charset charset = Charset::Ansi;
    bool lineWrap = true;
    int16_t leftMargin = 0;      // with lineWrap: 0..KAVRINW_MAX_LEFT_MARGIN spaces
    int16_t lineLength = KAVRINW_DEFAULT_LINE_LENGTH;
    bool expandTabs = true;
    int16_t tabSize = KAVRINW_DEFAULT_TAB_SIZE;
    bool stripEmptyLines = false;
    bool append = false;         // append to the output instead of replacing it
    bool noSeparators = false;   // no file separators at all (the file viewer's text)
    friend bool operator==(const Options &, const Options &) = default;
};

// The ConvertFlags word of the options.  A header kind sets its own bit only
// (the library adds Header to the minimum and maximum headers itself), and
// UTF-8 output is ANSI output re-encoded, so it sets AnsiCharset.
constexpr uint16_t flagsWord(const Options &o) {
    unsigned flags = 0;
    switch (o.header) {
    case HeaderKind::None: break;
    case HeaderKind::Standard: flags |= Header; break;
    case HeaderKind::Minimum: flags |= MinimumHeader; break;
    case HeaderKind::Maximum: flags |= MaximumHeader; break;
    }
    switch (o.format) {
    case Format::LineSeparated: break;
    case Format::FormfeedSeparated: flags |= FormfeedSeparated; break;
    case Format::DatabaseExport: flags |= DatabaseExport; break;
    case Format::TapcisFormat: flags |= TapcisFormat; break;
    }
    if (o.messageText) flags |= MessageText;
    if (o.messageMap) flags |= MessageMap;
    if (o.charset != Charset::Oem) flags |= AnsiCharset;
    if (o.lineWrap) flags |= LineWrap;
    if (o.stripEmptyLines) flags |= StripEmptyLines;
    if (o.expandTabs) flags |= ExpandTabs;
    if (o.append) flags |= AppendOutput;
    if (o.noSeparators) flags |= NoSeparators;
    return static_cast<uint16_t>(flags);
}

}  // namespace kavrin

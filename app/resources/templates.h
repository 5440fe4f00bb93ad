// The application's dialog templates and the ids of their controls.
#pragma once

#include "qtkit/dialog_template.h"

namespace wkavrin {

// The extern matters: a const object at namespace scope is otherwise local to its source file, so
// templates.cpp has to include these declarations for its definitions to be seen by the linker.
extern const qtkit::DialogTemplate DLG_ABOUT;
extern const qtkit::DialogTemplate DLG_BROWSER;
extern const qtkit::DialogTemplate DLG_MAIN;
extern const qtkit::DialogTemplate DLG_STATUS;
extern const qtkit::DialogTemplate DLG_CABINET;
extern const qtkit::DialogTemplate DLG_STATUS_READ_SUBJECTS;
extern const qtkit::DialogTemplate DLG_FILTER;
extern const qtkit::DialogTemplate DLG_VIEWER;
extern const qtkit::DialogTemplate DLG_PARAM_VIEWER;
extern const qtkit::DialogTemplate DLG_CHOOSE_FONT;

// The controls of each dialog, by name.  Ids are scoped enums, so that a
// control name (the database export button, say) is never mistaken for the
// library flag of the same name.
namespace ctl {

// Buttons that several dialogs share.
enum class Button : int {
    // Ok and Cancel have the values of IDOK and IDCANCEL in Windows. A picture button's picture is
    // its id plus 1000, so these two use pictures 1001 and 1002.
    Ok = 1,
    Cancel = 2,
    Help = 998,
    // The numbers 257 to 275 are all taken by picture buttons across these enums. As the picture
    // follows from the id alone, a new button needs an unused number unless it is to share a
    // picture.
    View = 265,
};

// DLG_MAIN.
enum class Main : int {
    SourceList = 5001,
    AddSources = 257,
    RemoveSources = 264,
    EmptySources = 268,
    CabinetSelector = 5021,
    ClassicSelector = 5022,
    DestinationPath = 5002,
    DestinationSelector = 258,
    IntoSingleFile = 5012,
    SingleFileName = 5016,
    Append = 5019,
    IntoMultipleFiles = 5013,
    SameNames = 5014,
    OtherExtension = 5015,
    Extension = 5018,
    LineSeparated = 5026,
    FormfeedSeparated = 5027,
    DatabaseExport = 5028,
    TapcisFormat = 5029,
    StandardHeader = 5025,
    MinimumHeader = 5032,
    MaximumHeader = 5009,
    MessageText = 5007,
    MessageMap = 5010,
    // Equal to ParamViewer::StripEmptyLines. Ids need to be distinct only within one dialog, so a
    // bare number does not tell which dialog it came from.
    StripEmptyLines = 6009,
    LineWrap = 5020,
    LeftMargin = 5003,
    LineLength = 5004,
    ExpandTabs = 5030,
    TabSize = 5031,
    Ansi = 5005,
    Oem = 5006,
    Run = 260,
    About = 263,
    Exit = 259,
    HintLine = 5017,
};

// DLG_ABOUT.
enum class About : int {
    LibraryCredit = 261,
    InterfaceCredit = 262,
};

// DLG_BROWSER.
enum class Browser : int {
    Path = 2001,
    Directories = 2002,
    Files = 2003,
    Drives = 2004,
    FileTypeGroup = 2005,
    FileType = 2006,
    FilesGroup = 2007,
    DrivesGroup = 2008,
    NewestOnTop = 2009,
    OldestOnTop = 2010,
    SortLine = 2011,
    SortLabel = 2012,
};

// DLG_STATUS.
enum class Status : int {
    ResultList = 7001,
    Processed = 7002,
    Total = 7003,
    Errors = 7004,
};

// DLG_VIEWER.
enum class Viewer : int {
    // The same number as Main::Exit, so both buttons show picture 1259.
    Exit = 259,
    Parameters = 266,
    Print = 272,
    ExpandAll = 273,
    ExpandTexts = 274,
    CollapseTexts = 275,
};

// DLG_PARAM_VIEWER.
enum class ParamViewer : int {
    LineWrap = 6002,
    LineLength = 6003,
    ExpandTabs = 6010,
    TabSize = 6011,
    ThreadsTree = 6008,
    AlwaysOnTop = 9002,
    GenerateMessage = 6004,
    StandardHeader = 6005,
    MinimumHeader = 6012,
    MaximumHeader = 6001,
    StripEmptyLines = 6009,
    FontDescription = 6007,
    SelectFont = 271,
};

// DLG_CHOOSE_FONT: the control ids of the system's font dialog.
enum class ChooseFont : int {
    FontGroup = 1088,
    // FaceName, Style, Size and Color are cmb1 to cmb4 of the Windows dialog header, so these
    // values cannot be renumbered freely.
    FaceName = 1136,
    StyleGroup = 1089,
    Style = 1137,
    Size = 1138,
    SampleGroup = 1073,
    Sample = 1092,
    EffectsGroup = 1072,
    Strikeout = 1040,
    Underline = 1041,
    Apply = 1026,
    Help = 1038,
    ColorLabel = 1091,
    Color = 1139,
    ScriptLabel = 1093,
};

// DLG_CABINET.
enum class Cabinet : int {
    FolderList = 3001,
    MessageList = 3002,
    // Name and id fields are not numbered in pairs: the sender has 3003 and 3010, the recipient
    // 3008 and 3009. Use the enumerators, not arithmetic.
    SenderName = 3003,
    SenderId = 3010,
    RecipientName = 3008,
    RecipientId = 3009,
    Date = 3004,
    TypeName = 3005,
    Section = 3011,
    Filter = 267,
    Mark = 269,
    Unmark = 270,
    SortKey = 3012,
    ReverseOrder = 3013,
    HintLine = 3014,
};

// DLG_STATUS_READ_SUBJECTS.
enum class ReadSubjects : int {
    FolderName = 8001,
    MessageCount = 8002,
};

// DLG_FILTER.
enum class Filter : int {
    // No fixed distance links a check box to its list: OnlyFrom is 4 above Senders, while
    // FromSections is 3 below Sections.
    OnlyFrom = 4009,
    SenderIds = 4011,
    Senders = 4005,
    OnlyTo = 4010,
    RecipientIds = 4012,
    Recipients = 4006,
    BetweenDates = 4001,
    FromDate = 4002,
    ToDate = 4003,
    FromSections = 4004,
    Sections = 4007,
    TypesAllowed = 4013,
    Types = 4008,
};

}  // namespace ctl

}  // namespace wkavrin

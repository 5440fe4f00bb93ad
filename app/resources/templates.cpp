/*
 * Lays out the program's dialogs as data. Each dialog is an array of rows giving a control's id,
 * kind, text, rectangle (left, top, width, height) and style flags, and a DialogTemplate at the
 * end joins that array to a name, resource number, title, rectangle and frame flags. Rows with
 * kNoId are labels, boxes and lines without a number of their own; the others take their ids from
 * the scoped enums in namespace ctl. The arrays are private to this file but last as long as the
 * program, so the templates, the only names visible outside, can rely on them.
 */
#include "app/resources/templates.h"

namespace wkavrin {

namespace {

using qtkit::kNoId;
using ctl::About;
using ctl::Browser;
using ctl::Button;
using ctl::Cabinet;
using ctl::ChooseFont;
using ctl::Filter;
using ctl::Main;
using ctl::ParamViewer;
using ctl::ReadSubjects;
using ctl::Status;
using ctl::Viewer;
using K = qtkit::ControlKind;
namespace s = qtkit::style;
namespace f = qtkit::frame;

// Shared by six lists in the browser, main, status and cabinet dialogs, so a flag changed here
// changes them all. Single rows add what they need on top, such as Sorted, ExtendedSelect or
// VariableHeight.
constexpr uint32_t kOwnerList = s::OwnerDraw | s::VScroll | s::Border;

// The introduction is one sentence broken by hand over five NoWrap lines, each 8 units high and
// placed 8 below the one before, from 10 to 42. A longer wording has to be broken again, and a
// sixth line would end at 58, beyond the white frame's lower edge at 55. The version number in the
// group box is a separate copy from those in the dialog titles, so a new version means changing
// them together.
constexpr qtkit::ControlTemplate kAbout[] = {
    {kNoId, K::WhiteFrame, "", {5, 5, 234, 50}, 0},
    {kNoId, K::Static, "Kavrin for Windows, allows you to convert e-mail, forum messages", {10, 10, 226, 8}, s::NoWrap},
    {kNoId, K::Static, "and all other types of files from the CIM (CompuServe Information", {10, 18, 226, 8}, s::NoWrap},
    {kNoId, K::Static, "Manager®) filing cabinet into plain text. Kavrin for Windows can", {10, 26, 226, 8}, s::NoWrap},
    {kNoId, K::Static, "also be used to convert CIM files to a format that can be imported", {10, 34, 226, 8}, s::NoWrap},
    {kNoId, K::Static, "into most database managers, such as Access® or Paradox®...", {10, 42, 226, 8}, s::NoWrap},
    {kNoId, K::GroupBox, " Version 1.20 ", {5, 60, 174, 58}, 0},
    {About::LibraryCredit, K::PictureButton, "", {11, 72, 26, 19}, 0},
    {kNoId, K::Static, "Conversion program (DLL)...", {42, 73, 132, 8}, s::NoWrap},
    {kNoId, K::Static, "The Kavrin developers", {42, 82, 132, 8}, s::NoWrap},
    {About::InterfaceCredit, K::PictureButton, "", {11, 95, 26, 19}, 0},
    {kNoId, K::Static, "Windows interface...", {42, 96, 132, 8}, s::NoWrap},
    {kNoId, K::Static, "The Kavrin developers", {42, 105, 132, 8}, s::NoWrap},
    {Button::Ok, K::PictureButton, "", {191, 78, 37, 25}, s::Default},
};

// Two columns: the left one ends at 161 and the right one starts at 166, ending at 322, 5 units
// short of the dialog's width of 327. The Drives, File type and Files boxes and the sort line and
// label have ids, so they can be reached at run time; the Path and Directories boxes cannot. Group
// on the first radio button opens a set that the second, without the flag, joins. The combo boxes
// are taller than the boxes around them because, as in Windows dialog templates, the height
// includes the dropped list.
constexpr qtkit::ControlTemplate kBrowser[] = {
    {kNoId, K::GroupBox, " &Path ", {5, 5, 156, 30}, 0},
    {Browser::Path, K::Edit, "", {12, 16, 142, 12}, s::ReadOnly},
    {kNoId, K::GroupBox, " &Directories ", {5, 38, 156, 166}, 0},
    {Browser::Directories, K::ListBox, "", {13, 50, 140, 146}, kOwnerList},
    {Browser::DrivesGroup, K::GroupBox, " Dri&ves ", {5, 207, 156, 32}, 0},
    {Browser::Drives, K::ComboBox, "", {12, 218, 142, 100}, s::OwnerDraw},
    {Button::Ok, K::PictureButton, "&O", {15, 246, 37, 25}, s::Default},
    {Button::Cancel, K::PictureButton, "&C", {65, 246, 37, 25}, 0},
    {Button::Help, K::PictureButton, "&H", {114, 246, 37, 25}, 0},
    {Browser::FileTypeGroup, K::GroupBox, " File &type ", {166, 5, 137, 30}, 0},
    {Browser::FileType, K::ComboBox, "", {173, 16, 123, 70}, 0},
    {Button::View, K::PictureButton, "&V", {306, 12, 16, 21}, 0},
    {Browser::FilesGroup, K::GroupBox, " &Files ", {166, 38, 156, 235}, 0},
    {Browser::Files, K::ListBox, "", {174, 50, 140, 195}, kOwnerList | s::Sorted | s::ExtendedSelect},
    {Browser::SortLine, K::HorizontalLine, "", {167, 252, 154, 2}, 0},
    {Browser::SortLabel, K::Static, "Sort:", {173, 259, 17, 8}, 0},
    {Browser::NewestOnTop, K::RadioButton, "&Newest on top", {195, 258, 60, 10}, s::Group},
    {Browser::OldestOnTop, K::RadioButton, "Oldest on top", {256, 258, 60, 10}, 0},
};

// Names are case-sensitive here, so the destination, file name and extension
// edits keep the case of what is typed or loaded.
constexpr qtkit::ControlTemplate kMain[] = {
    {kNoId, K::GroupBox, " Source files ", {5, 5, 191, 169}, 0},
    {Main::SourceList, K::ListBox, "", {12, 16, 151, 139}, kOwnerList | s::ExtendedSelect},
    {Main::AddSources, K::PictureButton, "", {167, 45, 24, 16}, 0},
    {Main::RemoveSources, K::PictureButton, "", {167, 77, 24, 16}, 0},
    {Main::EmptySources, K::PictureButton, "", {167, 109, 24, 16}, 0},
    {kNoId, K::Static, "File selector mode:", {12, 161, 62, 8}, 0},
    {Main::CabinetSelector, K::RadioButton, "&CIM File cabinet", {79, 160, 64, 10}, s::Group},
    {Main::ClassicSelector, K::RadioButton, "Class&ic", {148, 160, 34, 10}, 0},
    {kNoId, K::GroupBox, " &Destination path ", {5, 179, 191, 78}, 0},
    {Main::DestinationPath, K::Edit, "", {12, 189, 151, 12}, 0},
    {Main::DestinationSelector, K::PictureButton, "", {167, 187, 24, 16}, 0},
    {Main::IntoSingleFile, K::RadioButton, "Into a single &file:", {10, 205, 67, 10}, s::Group},
    {Main::SingleFileName, K::Edit, "", {80, 204, 60, 12}, 0},
    {Main::Append, K::CheckBox, "Appe&nd", {145, 205, 40, 10}, 0},
    {Main::IntoMultipleFiles, K::RadioButton, "Into m&ultiple files...", {10, 217, 74, 10}, 0},
    {Main::SameNames, K::RadioButton, "... &with the same names", {26, 229, 90, 10}, s::Group},
    {Main::OtherExtension, K::RadioButton, "... with ano&ther extension:", {26, 241, 97, 10}, 0},
    {Main::Extension, K::Edit, "", {126, 239, 23, 12}, 0},
    {kNoId, K::GroupBox, " Output &format ", {201, 5, 102, 60}, 0},
    {Main::LineSeparated, K::RadioButton, "&Line separated text", {208, 17, 74, 10}, s::Group},
    {Main::FormfeedSeparated, K::RadioButton, "&Formfeed separated text", {208, 27, 89, 10}, 0},
    {Main::DatabaseExport, K::RadioButton, "Data&base export", {208, 40, 66, 10}, 0},
    {Main::TapcisFormat, K::RadioButton, "TapCI&S message format", {208, 50, 91, 10}, 0},
    {kNoId, K::GroupBox, " Output &parameters ", {201, 70, 102, 144}, 0},
    {Main::StandardHeader, K::CheckBox, "&Standard header", {208, 82, 67, 10}, 0},
    {Main::MinimumHeader, K::CheckBox, "&Minimum header", {208, 92, 66, 10}, 0},
    {Main::MaximumHeader, K::CheckBox, "Ma&ximum header", {208, 102, 67, 10}, 0},
    {Main::MessageText, K::CheckBox, "Message &text", {208, 115, 56, 10}, 0},
    {Main::MessageMap, K::CheckBox, "Message &map", {208, 125, 56, 10}, 0},
    {kNoId, K::HorizontalLine, "", {203, 138, 98, 2}, 0},
    {Main::StripEmptyLines, K::CheckBox, "&Strip empty lines", {208, 144, 65, 10}, 0},
    {Main::LineWrap, K::CheckBox, "Auto&matic line wrap:", {208, 154, 76, 10}, 0},
    {kNoId, K::Static, "&Left margin:", {231, 168, 39, 8}, 0},
    {Main::LeftMargin, K::Edit, "", {273, 166, 20, 12}, 0},
    {kNoId, K::Static, "Line len&gth:", {231, 181, 39, 8}, 0},
    {Main::LineLength, K::Edit, "", {273, 179, 20, 12}, 0},
    {Main::ExpandTabs, K::CheckBox, "Expand TABs:", {208, 197, 58, 10}, 0},
    {Main::TabSize, K::Edit, "", {273, 196, 20, 12}, 0},
    {kNoId, K::GroupBox, " Character &Set ", {201, 219, 102, 38}, 0},
    {Main::Ansi, K::RadioButton, "&ANSI (Windows)", {208, 231, 65, 10}, s::Group},
    {Main::Oem, K::RadioButton, "&OEM (MS-DOS)", {208, 241, 63, 10}, 0},
    {Main::Run, K::PictureButton, "&R", {308, 30, 37, 25}, s::Default},
    {Main::About, K::PictureButton, "&A", {308, 87, 37, 25}, 0},
    {Main::Exit, K::PictureButton, "&E", {308, 144, 37, 25}, 0},
    {Button::Help, K::PictureButton, "&H", {308, 201, 37, 25}, 0},
    {kNoId, K::HorizontalLine, "", {0, 262, 350, 2}, 0},
    {Main::HintLine, K::Static, "", {5, 266, 340, 8}, s::NoWrap},
};

// Ok and Cancel occupy the same rectangle, and Ok starts hidden, so the dialog opens with Cancel
// in that place. Whatever shows one of them must hide the other, and moving one means moving both.
// The three counters start empty, each 5 units to the right of its label: "Total:" ends at 30 + 19
// = 49 and its number starts at 54.
constexpr qtkit::ControlTemplate kStatus[] = {
    {kNoId, K::GroupBox, " Process status... ", {5, 5, 230, 139}, 0},
    {Status::ResultList, K::ListBox, "", {12, 16, 215, 110}, kOwnerList},
    {kNoId, K::Static, "Total:", {30, 130, 19, 8}, 0},
    {Status::Total, K::Static, "", {54, 130, 25, 8}, 0},
    {kNoId, K::Static, "Processed:", {84, 130, 37, 8}, 0},
    {Status::Processed, K::Static, "", {126, 130, 25, 8}, 0},
    {kNoId, K::Static, "Error:", {161, 130, 18, 8}, 0},
    {Status::Errors, K::Static, "", {184, 130, 25, 8}, 0},
    {Button::Ok, K::PictureButton, "", {101, 154, 37, 25}, s::Hidden},
    {Button::Cancel, K::PictureButton, "", {101, 154, 37, 25}, 0},
};

// The empty statics in the upper right box are fields to be filled at run time, each beside a
// fixed label. Those with NoWrap keep a long name or section on one line instead of running into
// the row below, which starts only 8 units further down. The folder list adds VariableHeight
// because its rows need not be equally tall, whereas the message list is sorted and allows several
// rows to be selected. The lower line is 327 units wide to span the whole dialog, so it has to
// follow a change of the dialog's width.
constexpr qtkit::ControlTemplate kCabinet[] = {
    {kNoId, K::GroupBox, " &Cabinet ", {5, 5, 156, 217}, 0},
    {Cabinet::FolderList, K::ListBox, "", {12, 16, 142, 199}, kOwnerList | s::VariableHeight},
    {Button::Ok, K::PictureButton, "&O", {15, 227, 37, 25}, s::Default},
    {Button::Cancel, K::PictureButton, "&C", {65, 227, 37, 25}, 0},
    {Button::Help, K::PictureButton, "&H", {114, 227, 37, 25}, 0},
    {kNoId, K::GroupBox, "", {166, 5, 137, 44}, 0},
    {kNoId, K::Static, "From:", {171, 13, 19, 8}, 0},
    {Cabinet::SenderName, K::Static, "", {195, 13, 54, 8}, s::NoWrap},
    {Cabinet::SenderId, K::Static, "", {254, 13, 44, 8}, 0},
    {kNoId, K::Static, "To:", {171, 21, 19, 8}, 0},
    {Cabinet::RecipientName, K::Static, "", {195, 21, 54, 8}, s::NoWrap},
    {Cabinet::RecipientId, K::Static, "", {254, 21, 44, 8}, 0},
    {kNoId, K::Static, "Date:", {171, 29, 18, 8}, 0},
    {Cabinet::Date, K::Static, "", {195, 29, 34, 8}, s::NoWrap},
    {kNoId, K::Static, "Type:", {234, 29, 19, 8}, 0},
    {Cabinet::TypeName, K::Static, "", {258, 29, 40, 8}, s::NoWrap},
    {kNoId, K::Static, "Section:", {171, 37, 28, 8}, 0},
    {Cabinet::Section, K::Static, "", {204, 37, 94, 8}, s::NoWrap},
    {Button::View, K::PictureButton, "&V", {306, 8, 16, 21}, 0},
    {Cabinet::Filter, K::PictureButton, "&F", {306, 29, 16, 21}, 0},
    {kNoId, K::GroupBox, " &Messages ", {166, 52, 156, 201}, 0},
    {Cabinet::MessageList, K::ListBox, "", {173, 64, 142, 149}, kOwnerList | s::Sorted | s::MultipleSelect | s::ExtendedSelect},
    {Cabinet::Mark, K::PictureButton, "&M", {204, 215, 32, 12}, 0},
    {Cabinet::Unmark, K::PictureButton, "&U", {252, 215, 32, 12}, 0},
    {kNoId, K::HorizontalLine, "", {167, 229, 154, 2}, 0},
    {kNoId, K::Static, "&Sort:", {173, 237, 16, 8}, 0},
    {Cabinet::SortKey, K::ComboBox, "", {194, 235, 60, 69}, 0},
    {Cabinet::ReverseOrder, K::CheckBox, "&Reverse order", {259, 236, 60, 10}, 0},
    {kNoId, K::HorizontalLine, "", {0, 259, 327, 2}, 0},
    {Cabinet::HintLine, K::Static, "", {5, 263, 317, 8}, s::NoWrap},
};

// Cancel is the only button here, so the dialog offers no way to confirm. The folder name may take
// the 130 units up to 180, just inside the box's edge at 185, and does not wrap.
constexpr qtkit::ControlTemplate kReadSubjects[] = {
    {kNoId, K::GroupBox, " Process status ", {5, 5, 180, 34}, 0},
    {kNoId, K::Static, "Folder:", {10, 16, 23, 8}, 0},
    {ReadSubjects::FolderName, K::Static, "", {50, 16, 130, 8}, s::NoWrap},
    {kNoId, K::Static, "Messages:", {10, 26, 35, 8}, 0},
    {ReadSubjects::MessageCount, K::Static, "", {50, 26, 28, 8}, 0},
    {Button::Cancel, K::PictureButton, "", {190, 11, 37, 25}, 0},
};

// Unlike kOwnerList this has no OwnerDraw, so these lists hold plain text. The message types list
// below spells out the same flags without Sorted, which leaves its rows in the order they are
// added.
constexpr uint32_t kValueList = s::Sorted | s::MultipleSelect | s::ExtendedSelect | s::VScroll | s::Border;

// Four conditions, each a check box followed by its values: three have a list and the date range
// has two edits. The "&and" label stands directly before the second date because, by the Windows
// dialog convention, a label's access key leads to the control after it; a row put between them
// would take over that key. The two "Show IDs" boxes belong to the sender and recipient lists
// only.
constexpr qtkit::ControlTemplate kFilter[] = {
    {Filter::OnlyFrom, K::CheckBox, "Only &from...", {5, 5, 50, 10}, 0},
    {Filter::SenderIds, K::CheckBox, "&Show IDs", {85, 5, 44, 10}, 0},
    {Filter::Senders, K::ListBox, "", {17, 17, 110, 58}, kValueList},
    {Filter::OnlyTo, K::CheckBox, "Only &to...", {139, 5, 43, 10}, 0},
    {Filter::RecipientIds, K::CheckBox, "&Show IDs", {219, 5, 44, 10}, 0},
    {Filter::Recipients, K::ListBox, "", {151, 17, 110, 58}, kValueList},
    {Filter::BetweenDates, K::CheckBox, "&Between dates...", {5, 81, 68, 10}, 0},
    {Filter::FromDate, K::Edit, "", {78, 80, 50, 12}, 0},
    {kNoId, K::Static, "&and", {132, 82, 14, 8}, 0},
    {Filter::ToDate, K::Edit, "", {150, 80, 50, 12}, 0},
    {Filter::FromSections, K::CheckBox, "&Coming from sections...", {5, 97, 89, 10}, 0},
    {Filter::Sections, K::ListBox, "", {20, 109, 110, 58}, kValueList},
    {Filter::TypesAllowed, K::CheckBox, "&Message types allowed...", {139, 97, 95, 10}, 0},
    {Filter::Types, K::ListBox, "", {151, 109, 110, 58}, s::MultipleSelect | s::ExtendedSelect | s::VScroll | s::Border},
    {kNoId, K::HorizontalLine, "", {1, 173, 266, 2}, 0},
    {Button::Ok, K::PictureButton, "", {40, 185, 37, 25}, s::Default},
    {Button::Cancel, K::PictureButton, "", {115, 185, 37, 25}, 0},
    {Button::Help, K::PictureButton, "", {190, 185, 37, 25}, 0},
};

// Holds just the column of buttons, 30 units apart from 10 to 190, and leaves everything left of
// 315 free. The dialog's frame can be resized, so these positions are right only for the starting
// width of 360, where the column ends 8 units before the edge. There is no Ok or Cancel row;
// leaving goes through Viewer::Exit.
constexpr qtkit::ControlTemplate kViewer[] = {
    {Viewer::Exit, K::PictureButton, "&E", {315, 10, 37, 25}, 0},
    {Viewer::Parameters, K::PictureButton, "&M", {315, 40, 37, 25}, 0},
    {Viewer::Print, K::PictureButton, "&P", {315, 70, 37, 25}, 0},
    {Viewer::ExpandAll, K::PictureButton, "&X", {315, 100, 37, 25}, 0},
    {Viewer::ExpandTexts, K::PictureButton, "&T", {315, 130, 37, 25}, 0},
    {Viewer::CollapseTexts, K::PictureButton, "&C", {315, 160, 37, 25}, 0},
    {Button::Help, K::PictureButton, "&H", {315, 190, 37, 25}, 0},
};

// The vertical line at 114 separates the display settings on the left from the message settings on
// the right. The two number edits stand on the lines of the check boxes they belong to, line wrap
// and TAB expansion. The font is not edited here: the static only describes it, and the button
// beside it is the one for selecting another.
constexpr qtkit::ControlTemplate kParamViewer[] = {
    {kNoId, K::GroupBox, " &Parameters ", {5, 5, 217, 63}, 0},
    {ParamViewer::LineWrap, K::CheckBox, "Auto&matic line wrap", {10, 16, 75, 10}, 0},
    {ParamViewer::LineLength, K::Edit, "", {88, 15, 20, 12}, 0},
    {ParamViewer::ExpandTabs, K::CheckBox, "Expand &TABs", {10, 32, 55, 10}, 0},
    {ParamViewer::TabSize, K::Edit, "", {88, 31, 20, 12}, 0},
    {ParamViewer::ThreadsTree, K::CheckBox, "&Threads-tree viewer", {10, 44, 76, 10}, 0},
    {ParamViewer::AlwaysOnTop, K::CheckBox, "Always on top...", {10, 54, 65, 10}, 0},
    {kNoId, K::VerticalLine, "", {114, 11, 2, 55}, 0},
    {ParamViewer::GenerateMessage, K::CheckBox, "Ge&nerate message", {126, 14, 73, 10}, 0},
    {ParamViewer::StandardHeader, K::CheckBox, "&Standard header", {126, 24, 68, 10}, 0},
    {ParamViewer::MinimumHeader, K::CheckBox, "&Minimum header", {126, 34, 65, 10}, 0},
    {ParamViewer::MaximumHeader, K::CheckBox, "Ma&ximum header", {126, 44, 66, 10}, 0},
    {ParamViewer::StripEmptyLines, K::CheckBox, "&Strip empty lines", {126, 54, 65, 10}, 0},
    {kNoId, K::GroupBox, " Font ", {5, 73, 217, 25}, 0},
    {ParamViewer::FontDescription, K::Static, "", {12, 84, 170, 8}, s::NoWrap},
    {ParamViewer::SelectFont, K::PictureButton, "&S", {186, 80, 33, 15}, 0},
    {Button::Ok, K::PictureButton, "", {53, 103, 37, 25}, s::Default},
    {Button::Cancel, K::PictureButton, "", {137, 103, 37, 25}, 0},
};

// Face, style and size only: the effects, colour, Apply and Help controls
// the font dialog expects are there, hidden below the visible area.
constexpr qtkit::ControlTemplate kChooseFont[] = {
    {ChooseFont::FontGroup, K::GroupBox, " Font ", {5, 5, 232, 30}, 0},
    {ChooseFont::FaceName, K::ComboBox, "", {12, 16, 218, 100}, 0},
    {kNoId, K::GroupBox, " Size ", {125, 38, 112, 30}, 0},
    {ChooseFont::Size, K::ComboBox, "", {132, 49, 98, 80}, 0},
    {ChooseFont::StyleGroup, K::GroupBox, " Style ", {5, 38, 112, 30}, 0},
    {ChooseFont::Style, K::ComboBox, "", {12, 49, 98, 80}, 0},
    {ChooseFont::SampleGroup, K::GroupBox, " Sample ", {5, 71, 232, 62}, 0},
    {ChooseFont::Sample, K::Static, "", {12, 82, 218, 46}, 0},
    {Button::Ok, K::PictureButton, "", {60, 140, 37, 25}, s::Default},
    {Button::Cancel, K::PictureButton, "", {145, 140, 37, 25}, 0},
    {ChooseFont::EffectsGroup, K::GroupBox, "Effects", {5, 180, 100, 40}, s::Hidden},
    {ChooseFont::Strikeout, K::CheckBox, "Stri&keout", {10, 190, 50, 10}, s::Hidden},
    {ChooseFont::Underline, K::CheckBox, "&Underline", {10, 202, 50, 10}, s::Hidden},
    {ChooseFont::Apply, K::PushButton, "&Apply", {110, 180, 40, 14}, s::Hidden},
    {ChooseFont::Help, K::PushButton, "&Help", {155, 180, 40, 14}, s::Hidden},
    {ChooseFont::ColorLabel, K::Static, "&Color:", {110, 200, 30, 8}, s::Hidden},
    {ChooseFont::Color, K::ComboBox, "", {140, 198, 60, 60}, s::Hidden},
    {ChooseFont::ScriptLabel, K::Static, "", {110, 215, 60, 8}, s::Hidden},
};

// Used by five dialogs. It is nothing more than two frame flags, so it gives a title bar with a
// system menu and does not by itself make a dialog modal. The browser, status and cabinet dialogs
// take Caption alone and so have no system menu.
constexpr uint32_t kModal = f::Caption | f::SystemMenu;
// Templates that have a resource number carry it; 0 for the rest.

}  // namespace

// The fields are name, resource number, title, rectangle, frame flags and controls, in this order
// for all the templates below. The size is that of the content plus a margin: the white frame ends
// at 239 and the width is 244.
const qtkit::DialogTemplate DLG_ABOUT{
    "DLG_ABOUT", 1, "About Kavrin for Windows 1.20", {0, 0, 244, 123}, kModal, kAbout};
// Has a title bar but no title text, so the caption must be supplied at run time.
const qtkit::DialogTemplate DLG_BROWSER{"DLG_BROWSER", 2, "", {6, 15, 327, 278}, f::Caption, kBrowser};
// A Child frame without caption, meant to sit inside another window. In kMain the order of rows
// matters: a radio set runs from a row with Group to the next such row, so the single-file and
// multiple-files buttons form one set across the edit and check box between them, and SameNames
// opens a second one. A Group flag added in between would split a set and let two of its choices
// be on together.
const qtkit::DialogTemplate DLG_MAIN{"DLG_MAIN", 6, "", {0, 0, 350, 278}, f::Child, kMain};
// Caption alone gives no system menu, which leaves the two stacked buttons as the dialog's own
// controls for ending it.
const qtkit::DialogTemplate DLG_STATUS{
    "DLG_STATUS", 8, "Kavrin for Windows 1.20 - Process running...", {6, 15, 240, 189}, f::Caption, kStatus};
const qtkit::DialogTemplate DLG_CABINET{
    "DLG_CABINET", 0, "Kavrin for Windows 1.20 - Cabinet inspector", {6, 15, 327, 273}, f::Caption, kCabinet};
const qtkit::DialogTemplate DLG_STATUS_READ_SUBJECTS{"DLG_STATUS_READ_SUBJECTS", 0,
                                                     "Kavrin for Windows 1.20 - Reading subjects",
                                                     {6, 15, 237, 44}, kModal, kReadSubjects};
const qtkit::DialogTemplate DLG_FILTER{
    "DLG_FILTER", 0, "Kavrin for Windows 1.20 - Message filter", {6, 15, 268, 220}, kModal, kFilter};
// The only template with a sizing border and a maximize box, so its rectangle is just the opening
// size.
const qtkit::DialogTemplate DLG_VIEWER{"DLG_VIEWER", 0, "Kavrin for Windows 1.20 - File Viewer", {10, 22, 360, 250},
                                       f::Caption | f::SizingBorder | f::MaximizeBox, kViewer};
const qtkit::DialogTemplate DLG_PARAM_VIEWER{"DLG_PARAM_VIEWER", 0, "Kavrin for Windows 1.20 - Viewer parameters",
                                             {6, 15, 227, 134}, kModal, kParamViewer};
// The height of 174 is what keeps the extra controls out of view, since they start at 180 while
// the visible buttons end at 165. A taller dialog would reach into their area and leave only their
// Hidden flag to conceal them.
const qtkit::DialogTemplate DLG_CHOOSE_FONT{"DLG_CHOOSE_FONT", 0, "Kavrin for Windows 1.20 - Font selector",
                                            {14, 35, 242, 174}, kModal, kChooseFont};

}  // namespace wkavrin

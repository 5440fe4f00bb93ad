// The application's dialog templates and the ids of their controls.
#pragma once

#include "qtkit/dialog_template.h"

namespace wkavrin {

extern const qtkit::DialogTemplate DLG_ABOUT;
extern const qtkit::DialogTemplate DLG_BROWSER;
extern const qtkit::DialogTemplate DLG_MAIN;
extern const qtkit::DialogTemplate DLG_STATUS;
extern const qtkit::DialogTemplate DLG_CABINET;
extern const qtkit::DialogTemplate DLG_STATUS_READ_SUBJECTS;
extern const qtkit::DialogTemplate DLG_FILTER;
extern const qtkit::DialogTemplate DLG_VIEWER;
extern const qtkit::DialogTemplate DLG_PARAM_VIEWER;

// Buttons that several dialogs share.
namespace ctl {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Help = 998;
constexpr int View = 265;
}  // namespace ctl

// DLG_MAIN.
namespace ctl::main {
constexpr int SourceList = 5001;
constexpr int AddSources = 257;
constexpr int RemoveSources = 264;
constexpr int EmptySources = 268;
constexpr int CabinetSelector = 5021;
constexpr int ClassicSelector = 5022;
constexpr int DestinationPath = 5002;
constexpr int DestinationSelector = 258;
constexpr int IntoSingleFile = 5012;
constexpr int SingleFileName = 5016;
constexpr int Append = 5019;
constexpr int IntoMultipleFiles = 5013;
constexpr int SameNames = 5014;
constexpr int OtherExtension = 5015;
constexpr int Extension = 5018;
constexpr int LineSeparated = 5026;
constexpr int FormfeedSeparated = 5027;
constexpr int DatabaseExport = 5028;
constexpr int TapcisFormat = 5029;
constexpr int StandardHeader = 5025;
constexpr int MinimumHeader = 5032;
constexpr int MaximumHeader = 5009;
constexpr int MessageText = 5007;
constexpr int MessageMap = 5010;
constexpr int StripEmptyLines = 6009;
constexpr int LineWrap = 5020;
constexpr int LeftMargin = 5003;
constexpr int LineLength = 5004;
constexpr int ExpandTabs = 5030;
constexpr int TabSize = 5031;
constexpr int Ansi = 5005;
constexpr int Oem = 5006;
constexpr int Run = 260;
constexpr int About = 263;
constexpr int Exit = 259;
constexpr int HintLine = 5017;
}  // namespace ctl::main

// DLG_ABOUT.
namespace ctl::about {
constexpr int LibraryCredit = 261;
constexpr int InterfaceCredit = 262;
}  // namespace ctl::about

}  // namespace wkavrin

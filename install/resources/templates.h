// The installer's dialog templates and the ids of their controls.
#pragma once

#include "qtkit/dialog_template.h"

namespace kvinstall {

extern const qtkit::DialogTemplate DLG_MAIN;
extern const qtkit::DialogTemplate DLG_CONFLICT;

namespace ctl {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Yes = 6;
constexpr int No = 7;
}  // namespace ctl

// DLG_MAIN.
namespace ctl::main {
constexpr int InstallDirectory = 1003;
}  // namespace ctl::main

// DLG_CONFLICT.
namespace ctl::conflict {
constexpr int FileName = 1001;
constexpr int CurrentSize = 1002;
constexpr int CurrentVersion = 1003;
constexpr int NewSize = 1004;
constexpr int NewVersion = 1005;
constexpr int Recommendation = 1006;
}  // namespace ctl::conflict

}  // namespace kvinstall

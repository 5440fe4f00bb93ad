// The installer's dialog templates and the ids of their controls.
#pragma once

#include "qtkit/dialog_template.h"

namespace kvinstall {

extern const qtkit::DialogTemplate DLG_MAIN;
extern const qtkit::DialogTemplate DLG_CONFLICT;

// The controls of each dialog, by name.
namespace ctl {

enum class Button : int {
    Ok = 1,
    Cancel = 2,
    Yes = 6,
    No = 7,
};

// DLG_MAIN.
enum class Main : int {
    InstallDirectory = 1003,
};

// DLG_CONFLICT.
enum class Conflict : int {
    FileName = 1001,
    CurrentSize = 1002,
    CurrentVersion = 1003,
    NewSize = 1004,
    NewVersion = 1005,
    Recommendation = 1006,
};

}  // namespace ctl

}  // namespace kvinstall

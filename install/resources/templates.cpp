/*
 * Holds the layout of the two dialogs as constant data: a control table for each, and a template
 * that ties the table to a caption, a rectangle and a frame. The ids in the tables must agree with
 * the enums in the header, since the compiler does not compare them.
 */
#include "install/resources/templates.h"

namespace kvinstall {

namespace {

using qtkit::kNoId;
using K = qtkit::ControlKind;
namespace s = qtkit::style;
namespace f = qtkit::frame;

constexpr qtkit::ControlTemplate kMain[] = {
    {1, K::PushButton, "OK", {5, 5, 37, 25}, s::Default},
    {1003, K::Edit, "", {52, 12, 199, 12}, 0},
    {2, K::PushButton, "Cancel", {261, 5, 37, 25}, 0},
};

// Ids are distinct only within one dialog: 1003 is the current version here but the directory
// field in kMain. The " New " group repeats the " Current " group 38 units lower (36 to 74, 47 to
// 85, 56 to 94), so move both together.
constexpr qtkit::ControlTemplate kConflict[] = {
    {kNoId, K::GroupBox, " File ", {5, 5, 95, 26}, 0},
    {1001, K::Static, "", {10, 17, 85, 8}, s::NoWrap},
    {kNoId, K::GroupBox, " Current ", {5, 36, 95, 33}, 0},
    {kNoId, K::Static, "Size:", {10, 47, 22, 8}, 0},
    {1002, K::Static, "", {45, 47, 50, 8}, s::NoWrap},
    {kNoId, K::Static, "Version:", {10, 56, 26, 8}, 0},
    {1003, K::Static, "", {45, 56, 50, 8}, s::NoWrap},
    {kNoId, K::GroupBox, " New ", {5, 74, 95, 33}, 0},
    {kNoId, K::Static, "Size:", {10, 85, 22, 8}, 0},
    {1004, K::Static, "", {45, 85, 50, 8}, s::NoWrap},
    {kNoId, K::Static, "Version:", {10, 94, 26, 8}, 0},
    {1005, K::Static, "", {45, 94, 50, 8}, s::NoWrap},
    {kNoId, K::GroupBox, " You should... ", {5, 112, 95, 26}, 0},
    {1006, K::Static, "", {10, 124, 85, 8}, s::NoWrap},
    {6, K::PushButton, "Yes", {10, 148, 37, 25}, 0},
    {7, K::PushButton, "No", {58, 148, 37, 25}, 0},
};

}  // namespace

const qtkit::DialogTemplate DLG_MAIN = {"DLG_MAIN", 100, "", {19, 43, 303, 34}, f::Child, kMain};
// The height of 183 leaves 10 units under the buttons, which end at 148 + 25 = 173.
const qtkit::DialogTemplate DLG_CONFLICT = {"DLG_CONFLICT", 101, "Replacing file...", {6, 15, 105, 183}, f::Caption,
                                            kConflict};

}  // namespace kvinstall

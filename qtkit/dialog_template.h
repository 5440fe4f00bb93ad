// Dialog templates as data: a dialog's frame and its controls with their ids,
// kinds, texts (with their & mnemonics) and rectangles in dialog units.  The
// builder (dialog_builder.h) turns a template into widgets.  Plain data, no Qt.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>

namespace qtkit {

// Controls that nothing refers to (labels, frames, separators).
constexpr int kNoId = -1;

// The id of a control: a plain number, or an enumerator of a program's scoped
// id enum (each dialog names its controls in an enum class, so that no control
// name can be mistaken for a flag or another dialog's control).
class ControlId {
public:
    constexpr ControlId(int value) : value_(value) {}
    template <class E>
        requires std::is_enum_v<E>
    constexpr ControlId(E id) : value_(static_cast<int>(id)) {}
    constexpr int value() const { return value_; }
    friend constexpr bool operator==(ControlId, ControlId) = default;

private:
    int value_;
};

// left, top, width, height in dialog units.
struct DlgRect {
    int16_t x;
    int16_t y;
    int16_t cx;
    int16_t cy;
};

enum class ControlKind : uint8_t {
    GroupBox,
    Static,          // a line of text
    WhiteFrame,      // an empty white rectangle
    Edit,            // single line
    ListBox,
    ComboBox,        // drop-down list (no edit part)
    RadioButton,     // automatic: a click checks it and unchecks its group
    CheckBox,        // automatic
    PushButton,
    PictureButton,   // push button with a picture and a caption (by id)
    HorizontalLine,  // separator
    VerticalLine,
};

// Control styles; combine with |.
namespace style {
constexpr uint32_t Group = 1u << 0;         // starts a group of radio buttons
constexpr uint32_t Default = 1u << 1;       // the default push button
constexpr uint32_t Lowercase = 1u << 2;     // edit: typed letters become lower case
constexpr uint32_t ReadOnly = 1u << 3;      // edit
constexpr uint32_t OwnerDraw = 1u << 4;     // list or combo drawn by its owner (model and delegate)
constexpr uint32_t VariableHeight = 1u << 5;  // owner-drawn items of different heights
constexpr uint32_t ExtendedSelect = 1u << 6;  // list: shift and ctrl extend the selection
constexpr uint32_t MultipleSelect = 1u << 7;  // list: a click toggles an item
constexpr uint32_t Sorted = 1u << 8;        // list or combo keeps its items sorted
constexpr uint32_t VScroll = 1u << 9;       // list: vertical scroll bar
constexpr uint32_t Border = 1u << 10;       // list: framed
constexpr uint32_t NoWrap = 1u << 11;       // static: one line, cut at the right
constexpr uint32_t Hidden = 1u << 12;
constexpr uint32_t Disabled = 1u << 13;
}  // namespace style

struct ControlTemplate {
    ControlId id;
    ControlKind kind;
    const char *text;  // UTF-8; "" for none
    DlgRect rect;
    uint32_t style;
};

// Dialog frame styles.
namespace frame {
constexpr uint32_t Child = 1u << 0;         // a client window inside another window
constexpr uint32_t Caption = 1u << 1;
constexpr uint32_t SystemMenu = 1u << 2;
constexpr uint32_t SizingBorder = 1u << 3;
constexpr uint32_t MaximizeBox = 1u << 4;
}  // namespace frame

struct DialogTemplate {
    const char *name;     // "DLG_MAIN"
    int number;           // resource number
    const char *caption;  // UTF-8
    DlgRect rect;         // position (relative to the owner) and client size
    uint32_t frame;
    std::span<const ControlTemplate> controls;
};

}  // namespace qtkit

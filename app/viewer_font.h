// The file viewer's font: its logical description (as the settings file keeps
// it), the font selector's starting data and the Qt font made from them.
#pragma once

#include <QFont>

#include <cstdint>
#include <string>

#include "app/core/settings_codec.h"

namespace wkavrin {

struct LogicalFont {
    int16_t height = 0;  // negative: character height; positive: cell height
    int16_t width = 0;
    int16_t escapement = 0;
    int16_t orientation = 0;
    int16_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;   // default
    uint8_t clipPrecision = 0;  // default
    uint8_t quality = 0;        // 2: proof
    uint8_t pitchAndFamily = 0; // 2: variable pitch
    std::string faceName;
    friend bool operator==(const LogicalFont &, const LogicalFont &) = default;
};

// What the font selector starts from.
namespace fontflag {
constexpr uint32_t ScreenFonts = 0x00000001;
constexpr uint32_t InitFromLogicalFont = 0x00000040;
constexpr uint32_t ForceFontExist = 0x00010000;
}  // namespace fontflag
constexpr uint16_t kScreenFontType = 0x2000;

struct FontSelection {
    uint32_t flags = 0;
    LogicalFont logicalFont;
    int pointSize = 0;  // tenths of a point
    uint32_t color = 0;
    std::string style;
    uint16_t fontType = 0;
    int sizeMin = 0;
    int sizeMax = 0;
};

// The logical font of the saved values: recorded height, weight, italic and
// face; quality proof and variable pitch; everything else 0.
LogicalFont viewerLogicalFont(const ViewerFontValues &values);
// The selector's data: screen fonts, start from the logical font, existing
// fonts only; black; screen font type; sizes 6 to 128; 10 points.
FontSelection viewerFontSelection(const LogicalFont &font);
// The Qt font of a logical font.
QFont makeFont(const LogicalFont &font);

}  // namespace wkavrin

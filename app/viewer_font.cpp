#include "app/viewer_font.h"

#include <algorithm>
#include <cstdlib>

namespace wkavrin {

LogicalFont viewerLogicalFont(const ViewerFontValues &values) {
    LogicalFont font;
    font.height = values.height;
    font.weight = values.weight;
    font.italic = static_cast<uint8_t>(values.italic);
    font.quality = 2;
    font.pitchAndFamily = 2;
    font.faceName = values.faceName;
    return font;
}

FontSelection viewerFontSelection(const LogicalFont &font) {
    FontSelection selection;
    selection.flags = fontflag::ScreenFonts | fontflag::InitFromLogicalFont | fontflag::ForceFontExist;
    selection.logicalFont = font;
    selection.pointSize = 100;
    selection.color = 0;
    selection.fontType = kScreenFontType;
    selection.sizeMin = 6;
    selection.sizeMax = 128;
    return selection;
}

QFont makeFont(const LogicalFont &logical) {
    QFont font(QString::fromLocal8Bit(logical.faceName.data(), static_cast<qsizetype>(logical.faceName.size())));
    // Either height is taken as the pixel size: Qt sizes a font by its
    // character height, and a cell height is close enough to it.
    if (logical.height != 0) font.setPixelSize(std::abs(logical.height));
    // Weight 0 leaves the choice to the system: normal.
    font.setWeight(logical.weight <= 0 ? QFont::Normal : static_cast<QFont::Weight>(std::min<int>(logical.weight, 1000)));
    font.setItalic(logical.italic != 0);
    font.setUnderline(logical.underline != 0);
    font.setStrikeOut(logical.strikeOut != 0);
    font.setFixedPitch(false);
    font.setStyleStrategy(QFont::PreferQuality);
    return font;
}

}  // namespace wkavrin

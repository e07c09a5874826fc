// The dashboard's colours.
#pragma once

#include "vstgui/ccolor.h"

namespace CorvelRimo {

using VSTGUI::CColor;

// Each colour lists red, green, blue and alpha from 0 to 255, and an alpha of 255 is opaque.
inline constexpr CColor kColorBackground{20, 25, 28, 255};
inline constexpr CColor kColorHeader{32, 40, 45, 255};
inline constexpr CColor kColorAccent{104, 214, 232, 255};
inline constexpr CColor kColorBorder{72, 90, 99, 255};
inline constexpr CColor kColorButton{48, 58, 64, 255};
inline constexpr CColor kColorWell{12, 20, 24, 255};
inline constexpr CColor kColorTextSecondary{172, 189, 197, 255};
inline constexpr CColor kColorLabel{135, 185, 206, 255};
inline constexpr CColor kColorGood{98, 230, 168, 255};
inline constexpr CColor kColorWarning{255, 189, 112, 255};
inline constexpr CColor kColorText{237, 243, 245, 255};
inline constexpr CColor kColorError{255, 142, 156, 255};
inline constexpr CColor kColorCell{18, 27, 31, 255};
inline constexpr CColor kColorFooter{27, 35, 39, 255};
inline constexpr CColor kColorKnobBody{6, 10, 13, 255};

// Used only by the drawing primitives.
inline constexpr CColor kColorPanel{32, 39, 43, 255};
// The selected button pairs this fill with the accent border and accent label.
inline constexpr CColor kColorButtonSelected{41, 70, 80, 255};
inline constexpr CColor kColorValueBox{17, 26, 30, 255};
// This fills the meter segments that are not lit.
inline constexpr CColor kColorMeterOff{23, 38, 43, 255};
inline constexpr CColor kColorLogoStroke{0, 235, 255, 255};
// An alpha of 200 lets the background show through the logo's filled core.
inline constexpr CColor kColorLogoFill{6, 36, 48, 200};
// These two colours fill the orbiting dots. The second one is dimmer and more transparent, with an
// alpha of 150 against 230.
inline constexpr CColor kColorLogoDot{0, 235, 255, 230};
inline constexpr CColor kColorLogoDotDim{51, 192, 221, 150};

}  // namespace CorvelRimo

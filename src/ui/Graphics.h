// Colours, fonts and rectangles as the window's design states them (pixels at 96 dots per inch).
#pragma once

#include <cstdint>
#include <string>

// 0x00BBGGRR, or a system colour when the top byte is 0xFF.
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMedGray = 0xA4A0A0;  // red 160, green 160, blue 164
constexpr TColor clWindowText = 0xFF000008;

struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = -11;  // negative: character height without internal leading, as in LOGFONT
    bool Bold = false;
    TColor Color = clWindowText;
};

struct TBounds {
    int Left;
    int Top;
    int Width;
    int Height;
};

// The height a font is drawn at: MS Sans Serif is a bitmap font whose smallest size is 8 points
// (height -11), and smaller requests draw at that size. Scalable fonts that stand in for it keep that.
inline int ShownHeight(const TFont& font)
{
    return font.Name == "MS Sans Serif" && font.Height < 0 && font.Height > -11 ? -11 : font.Height;
}

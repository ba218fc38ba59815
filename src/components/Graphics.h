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

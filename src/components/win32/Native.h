// What the Win32 form and its controls share inside the backend.
#pragma once

#include "../Forms.h"
#include "ScopedWin.h"

#include <map>
#include <stdexcept>

struct NativeFont {
    ScopedFont font;
};

// Creates the font a design asks for, scaled to the form's dots per inch.
ScopedFont CreateDesignFont(const TForm& form, const TFont& font);
COLORREF ToColorRef(TColor color);

struct TForm::Native {
    ScopedBrush background;
    std::map<UINT_PTR, TTimer*> timers;
    UINT_PTR nextTimerId = 1;
    HWND savedFocus = nullptr;  // restored when the window is activated again
    bool restoringFocus = false;
    int normalLeft = 0;  // the position while not minimised
    int normalTop = 0;
    bool activatedOnce = false;
    bool shown = false;
    int dpi = 96;
    ScopedIcon smallIcon;
    ScopedIcon bigIcon;

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(TForm& form, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static void Paint(const TForm& form, HDC dc);
};

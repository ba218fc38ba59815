// See-through on Windows: a layered window whose colour key is the form's colour, so every pixel in
// that colour shows (and lets clicks through to) what lies behind.
#include "ui/win32/Native.h"

void TForm::SetTransparentColor(bool on)
{
    if (on == transparent_) {
        return;
    }
    HWND hwnd = static_cast<HWND>(handle_);
    LONG_PTR exStyle = GetWindowLongPtrA(hwnd, GWL_EXSTYLE);
    if (on) {
        SetWindowLongPtrA(hwnd, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
        SetLayeredWindowAttributes(hwnd, ToColorRef(design_.Color), 0, LWA_COLORKEY);
    } else {
        SetWindowLongPtrA(hwnd, GWL_EXSTYLE, exStyle & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
        RedrawWindow(hwnd, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    transparent_ = on;
}

// Owners for Win32 handles: one type per kind, each knowing how to release it; movable, not copyable.
#pragma once

#include "base/Scoped.h"

#include <windows.h>

struct DeleteGdiObject {
    void operator()(HGDIOBJ h) const noexcept { DeleteObject(h); }
};
struct DestroyIconHandle {
    void operator()(HICON h) const noexcept { DestroyIcon(h); }
};
struct FreeLocal {
    void operator()(void* p) const noexcept { LocalFree(p); }
};
struct FreeModule {
    void operator()(HMODULE m) const noexcept { FreeLibrary(m); }
};

using ScopedFont = Scoped<HFONT, DeleteGdiObject>;
using ScopedBrush = Scoped<HBRUSH, DeleteGdiObject>;
using ScopedPen = Scoped<HPEN, DeleteGdiObject>;
using ScopedIcon = Scoped<HICON, DestroyIconHandle>;
using ScopedLocal = Scoped<void*, FreeLocal>;
using ScopedModule = Scoped<HMODULE, FreeModule>;

// Selects a GDI object into a device context for the scope's length.
class SelectIn {
public:
    SelectIn(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
    ~SelectIn() { SelectObject(dc_, old_); }
    SelectIn(const SelectIn&) = delete;
    SelectIn& operator=(const SelectIn&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// The device context of the screen, for measuring.
class ScreenDC {
public:
    ScreenDC() : dc_(GetDC(nullptr)) {}
    ~ScreenDC() { ReleaseDC(nullptr, dc_); }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

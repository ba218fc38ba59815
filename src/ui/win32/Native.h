// What the Win32 form and its controls share inside the backend.
#pragma once

#include "ui/Forms.h"
#include "base/win32/ScopedWin.h"

#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct NativeFont {
    ScopedFont font;
};

// The clipboard's text, as UTF-8; empty when it holds none.
std::string ClipboardText(HWND owner);
// While one lives, a box's paste puts in `text` instead of what the clipboard holds now: a paste held
// during a Send pastes what the clipboard held when it was pressed.
class PastingHeldText {
public:
    explicit PastingHeldText(const std::string& text);
    ~PastingHeldText();
    PastingHeldText(const PastingHeldText&) = delete;
    PastingHeldText& operator=(const PastingHeldText&) = delete;

private:
    const std::string* outer_;
};

// Gives a control that shows no caption of its own a name for screen readers (its look unchanged).
void NameForScreenReaders(HWND control, const std::string& name);
// The property on a label's static text control that leads to its TLabel::Native.
extern const char LabelProperty[];
// Creates the font a design asks for, scaled to the form's dots per inch.
ScopedFont CreateDesignFont(const TForm& form, const TFont& font);
COLORREF ToColorRef(TColor color);
// Rows of a multi-line edit box's text split at its line breaks: CR LF where the operator broke the
// line and, while the box shows its soft breaks (EM_FMTLINES), CR CR LF where it wrapped the line.
std::vector<std::string> SplitRows(const std::string& text);
// A key message as the form's dialog keys see it, with the modifier keys as they stand now.
TKeyStroke KeyStrokeOf(const MSG& msg);

struct TLabel::Native {
    ScopedFont font;
    TColor color;
    HWND window = nullptr;  // the static text control, sized to its text
};

struct TWinControl::Native {
    // Makes the control's window from a window class, at its place in the design, with its font, and
    // registers it with its form.
    static void Create(TWinControl& control, const wchar_t* windowClass, DWORD style, DWORD exStyle,
                       const std::string& text);
};

struct TForm::Native {
    ScopedBrush background;
    std::map<UINT_PTR, TTimer*> timers;
    UINT_PTR nextTimerId = 1;
    HWND savedFocus = nullptr;  // restored when the window is activated again
    bool restoringFocus = false;
    int dpi = 96;        // of the monitor the window is on
    int systemDpi = 96;  // the desktop's, which the system's metrics are given in
    ScopedIcon smallIcon;
    ScopedIcon bigIcon;
    HWND tooltips = nullptr;  // made for the first hint; owned by the form, destroyed with it
    // Hints given before the form's loop runs: their tooltips are made once the window shows
    // (AddHints), since a tooltip window costs the start-up a top-level window and only a pointer
    // resting on its control shows it.
    std::vector<std::pair<HWND, std::vector<wchar_t>>> hints;

    // The caption's and the task bar's icons, made for the form's DPI.
    void SetIcons(const TForm& form);
    // Lays the form out at `newDpi` in the frame `suggested` (WM_DPICHANGED).
    void Rescale(TForm& form, int newDpi, const RECT& suggested);
    // A tooltip saying `hint` for `control`, made once the form's loop runs (AddHints).
    static void AddHint(TForm& form, HWND control, std::vector<wchar_t> hint);
    // Gives the controls of the hints waiting their tooltips, in the form's tooltip window.
    void AddHints(TForm& form);

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(TForm& form, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static void Paint(const TForm& form, HDC dc);
    // The form's dialog keys for a message from the queue; true when the form took it. A held key
    // message comes with the key stroke it made when it was taken from the queue.
    static bool PreTranslate(TForm& form, const MSG& msg, const TKeyStroke* held = nullptr);
};

// Posted to the form when input held during a handler's wait is to be replayed.
constexpr UINT ReplayHeldInput = WM_APP + 1;
// Posted to the form with the first hint waiting for its tooltip.
constexpr UINT AddWaitingHints = WM_APP + 2;

struct TApplication::Native {
    // A key (with the characters it typed) or a click taken from the queue during a handler's wait.
    struct Held {
        MSG msg;
        TKeyStroke stroke;  // with the modifier keys as they stood when it came
        std::vector<std::pair<MSG, TKeyStroke>> chars;
        TWaitEvent event;  // what it was where it came
        std::optional<std::string> pasted;  // a paste (Ctrl+V, Shift+Insert): what the clipboard held then
    };

    // What came while a handler waits: keys and clicks taken (held or dropped), the rest handled.
    void Pump(TApplication& application);
    void Take(TApplication& application, const MSG& msg);
    // What a held key or click is, with the meaning it has where the focus is now.
    static TWaitEvent Sort(const TForm& form, const Held& held);
    // The held input, dispatched as the message loop would have (the form's ReplayHeldInput).
    void Replay(TApplication& application, TForm& form);
    void Deliver(TForm& form, const Held& held);
    static bool IsEditBox(const TForm& form, HWND window);
    // Appends the characters of a plain key that types only printable ones; false for any other.
    static bool TypedCharacters(const Held& held, std::vector<wchar_t>& run);

    // Marks the message the loop is handling while it lives: the press a handler runs for.
    class Handling {
    public:
        Handling(Native& native, const MSG& msg);
        ~Handling();
        Handling(const Handling&) = delete;
        Handling& operator=(const Handling&) = delete;

    private:
        Native& native_;
        const MSG* outer_;
    };

    // Whether the message being handled is a press of a mouse button: a replayed click is one, though
    // the button is up again by the time it is replayed.
    bool HandlingClick() const;

    std::deque<Held> held;
    const MSG* handling = nullptr;
    TPressId lastKey;  // the last key pressed: a character or a release comes from it
};

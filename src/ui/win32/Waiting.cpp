// A Send's wait on Win32: the thread's messages are handled while the socket or the deadline is
// waited for, and the keys and clicks that come meanwhile are sorted for the portable rule (cancel,
// close, drop or hold), the held ones replayed after the handler where they land then.
#include "ui/win32/Native.h"
#include "base/win32/Wide.h"

#include "net/Socket.h"

#include <optional>

namespace {

bool IsKeyMessage(UINT message)
{
    return message >= WM_KEYFIRST && message <= WM_KEYLAST;
}

bool IsKeyDown(UINT message)
{
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
}

bool IsCharacter(UINT message)
{
    return message == WM_CHAR || message == WM_SYSCHAR;
}

bool IsKeyOrClick(UINT message)
{
    switch (message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
        return false;
    default:
        return IsKeyMessage(message) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
               (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
    }
}

bool IsButtonRelease(UINT message)
{
    switch (message) {
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_XBUTTONUP:
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONUP:
    case WM_NCMBUTTONUP:
    case WM_NCXBUTTONUP:
        return true;
    default:
        return false;
    }
}

bool IsModifier(WPARAM key)
{
    switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
        return true;
    default:
        return false;
    }
}

// The edit box's own paste keys: Ctrl+V and Shift+Insert.
bool IsPaste(const MSG& msg, const TKeyStroke& stroke)
{
    return msg.message == WM_KEYDOWN && !stroke.alt &&
           ((msg.wParam == 'V' && stroke.control) || (msg.wParam == VK_INSERT && stroke.shift && !stroke.control));
}

TPressId KeyId(const MSG& msg, const TKeyStroke& stroke)
{
    unsigned modifiers = (stroke.shift ? 1u : 0u) | (stroke.control ? 2u : 0u) | (stroke.alt ? 4u : 0u);
    return TPressId{TPressId::Key, msg.wParam, modifiers};
}

}  // namespace

bool TApplication::WaitOnce(const net::Waitable* what, std::size_t count, net::Deadline until)
{
    native_->Pump(*this);
    if (cancelled_) {
        return false;
    }
    std::vector<HANDLE> objects;
    for (std::size_t i = 0; i < count; ++i) {
        objects.push_back(reinterpret_cast<HANDLE>(what[i].handle));
    }
    // Wakes for the sockets, for messages sent by other programs (the desktop asking whether the
    // window is alive among them), and for anything posted or typed.
    DWORD result = MsgWaitForMultipleObjectsEx(static_cast<DWORD>(count), objects.data(),
                                               static_cast<DWORD>(net::MillisecondsUntil(until, 0x7FFFFFFF)), QS_ALLINPUT, 0);
    if (result == WAIT_FAILED) {
        throw std::runtime_error(SystemErrorText("Waiting failed", GetLastError()));
    }
    return result < WAIT_OBJECT_0 + count;
}

// Handles what has come while a handler waits: everything but keys and clicks goes its usual way
// (painting, the desktop's questions, a close request); timer ticks find the form busy.
void TApplication::Native::Pump(TApplication& application)
{
    MSG msg;
    while (!application.cancelled_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            application.Terminate();
        } else if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
            // Moving the pointer only sets its shape (WM_SETCURSOR, sent on the way here).
        } else if (IsKeyOrClick(msg.message)) {
            Take(application, msg);
        } else {
            DispatchMessageW(&msg);
        }
    }
}

TWaitEvent TApplication::Native::Sort(const TForm& form, const Held& h)
{
    const MSG& msg = h.msg;
    TWaitEvent event;
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
        event.input = TWaitInput::Escape;
    } else if ((msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4) ||
               (msg.message == WM_NCLBUTTONDOWN && msg.wParam == HTCLOSE)) {
        event.input = TWaitInput::CloseRequest;
    } else if (IsKeyDown(msg.message) || IsCharacter(msg.message)) {
        event.input = TWaitInput::Key;
        event.pressesButton = form.PressesButton(h.stroke);
        for (const auto& c : h.chars) {
            event.pressesButton = event.pressesButton || form.PressesButton(c.second);
        }
        event.modifierKey = IsKeyDown(msg.message) && IsModifier(msg.wParam);
        event.id = KeyId(msg, h.stroke);
    } else if (IsKeyMessage(msg.message)) {
        event.input = TWaitInput::KeyRelease;
    } else if (IsButtonRelease(msg.message)) {
        event.input = TWaitInput::ClickRelease;
    } else {
        event.input = TWaitInput::Click;
        event.pressesButton = (msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONDBLCLK) && form.IsButton(msg.hwnd);
        event.id = TPressId{TPressId::Click, reinterpret_cast<std::uintptr_t>(msg.hwnd), 0};
    }
    return event;
}

void TApplication::Native::Take(TApplication& application, const MSG& msg)
{
    const TForm& form = *application.mainForm_;
    Held h{msg, KeyStrokeOf(msg), {}, {}, {}};
    h.event = Sort(form, h);
    if (IsKeyDown(msg.message) && h.event.input == TWaitInput::Key) {
        // Translated now, while the key states are those of this key: the characters it typed are
        // posted straight after it, and go with it.
        TranslateMessage(&msg);
        MSG c;
        while (PeekMessageW(&c, nullptr, WM_CHAR, WM_DEADCHAR, PM_REMOVE) ||
               PeekMessageW(&c, nullptr, WM_SYSCHAR, WM_SYSDEADCHAR, PM_REMOVE)) {
            h.chars.emplace_back(c, KeyStrokeOf(c));
        }
        h.event = Sort(form, h);
    }
    switch (application.WhileWaiting(h.event)) {
    case TWaitAction::Cancel: application.CancelWait(); return;
    case TWaitAction::Close: application.Terminate(); return;
    case TWaitAction::Refuse: MessageBeep(MB_OK); return;
    case TWaitAction::Drop: return;
    case TWaitAction::Hold:
        if (IsPaste(msg, h.stroke)) {
            h.pasted = ClipboardText(msg.hwnd);
        }
        held.push_back(std::move(h));
        return;
    case TWaitAction::Handle: DispatchMessageW(&msg); return;
    }
}

TApplication::Native::Handling::Handling(Native& native, const MSG& msg) : native_(native), outer_(native.handling)
{
    native.handling = &msg;
    if (IsKeyDown(msg.message)) {
        native.lastKey = KeyId(msg, KeyStrokeOf(msg));
    }
}

TApplication::Native::Handling::~Handling()
{
    native_.handling = outer_;
}

bool TApplication::Native::HandlingClick() const
{
    if (!handling) {
        return false;
    }
    switch (handling->message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        return true;
    default:
        return false;
    }
}

TPressId TApplication::CurrentPress() const
{
    const MSG* msg = native_->handling;
    if (!msg) {
        return TPressId{};
    }
    // A character or a release that presses a button comes from the key pressed before it.
    if (IsKeyMessage(msg->message)) {
        return native_->lastKey;
    }
    if ((msg->message >= WM_LBUTTONDOWN && msg->message <= WM_LBUTTONDBLCLK)) {
        return TPressId{TPressId::Click, reinterpret_cast<std::uintptr_t>(msg->hwnd), 0};
    }
    return TPressId{};
}

void TApplication::ShowBusy(bool on)
{
    HWND form = static_cast<HWND>(mainForm_->Handle());
    POINT at;
    GetCursorPos(&at);
    HWND under = WindowFromPoint(at);
    if (!under || (under != form && !IsChild(form, under))) {
        return;  // the pointer is elsewhere: WM_SETCURSOR sets it when it comes
    }
    if (on) {
        SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
        return;
    }
    LRESULT hit = SendMessageA(under, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
    SendMessageA(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(LOWORD(hit), WM_MOUSEMOVE));
}

void TApplication::Beep()
{
    MessageBeep(MB_OK);
}

bool TApplication::HoldsInput() const
{
    return !native_->held.empty();
}

bool TApplication::ScheduleReplay()
{
    if (native_->held.empty() || !mainForm_) {
        return false;
    }
    PostMessageA(static_cast<HWND>(mainForm_->Handle()), ReplayHeldInput, 0, 0);
    return true;
}

std::vector<TTypedKey> TApplication::TakeHeldKeys()
{
    std::vector<TTypedKey> keys;
    for (const Native::Held& h : native_->held) {
        if (h.event.input != TWaitInput::Key && !(h.event.input == TWaitInput::Click && h.event.pressesButton)) {
            continue;
        }
        if (h.pasted) {
            keys.push_back(TTypedKey{h.stroke, *h.pasted, false, true});
            continue;
        }
        if (h.msg.message == WM_KEYDOWN && h.msg.wParam == 'Z' && h.stroke.control && !h.stroke.alt && !h.stroke.shift) {
            keys.push_back(TTypedKey{h.stroke, std::string(), false, false, true});
            continue;
        }
        TTypedKey key{h.stroke, std::string(), h.event.pressesButton};
        std::vector<wchar_t> typed;
        for (const auto& c : h.chars) {
            if (key.stroke.character == 0) {
                key.stroke.character = c.second.character;
                key.stroke.alt = key.stroke.alt || c.second.alt;
            }
            if (c.first.message == WM_CHAR) {
                typed.push_back(static_cast<wchar_t>(c.first.wParam));
            }
        }
        key.text = Utf8Text(typed.data(), static_cast<int>(typed.size()));
        keys.push_back(std::move(key));
    }
    native_->held.clear();
    return keys;
}

void TApplication::Native::Replay(TApplication& application, TForm& form)
{
    TApplication::ReplayTurn turn(application);
    if (!turn.Taken()) {
        return;
    }
    while (!held.empty() && !application.inOperation_) {
        Held h = std::move(held.front());
        held.pop_front();
        // Keys go where the focus is now, as Windows gives queued keys to the focus of the moment they
        // are taken from the queue (typed during a Send, they land in the emptied message box). A control
        // that reads the modifier keys itself (Shift+arrow selecting, say) sees them as they are now; the
        // form's own keys go by the held states.
        HWND focus = GetFocus();
        if (IsKeyMessage(h.msg.message) && focus) {
            h.msg.hwnd = focus;
            for (auto& c : h.chars) {
                c.first.hwnd = focus;
            }
        }
        if (application.Replaying(Sort(form, h)) == TReplayAction::Drop) {
            continue;
        }
        std::vector<wchar_t> run;
        if (IsEditBox(form, focus) && TypedCharacters(h, run)) {
            // Keys replayed one at a time into a box cost a re-wrap of its paragraph each: a run of
            // plain characters (with their releases) goes in at once, as one replacement of the
            // selection, and the window answers meanwhile.
            while (!held.empty() && (held.front().msg.message == WM_KEYUP || TypedCharacters(held.front(), run))) {
                if (held.front().msg.message != WM_KEYUP) {
                    application.Replaying(Sort(form, held.front()));
                }
                held.pop_front();
            }
            run.push_back(L'\0');
            SendMessageW(focus, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(run.data()));
            continue;
        }
        Deliver(form, h);
    }
}

bool TApplication::Native::IsEditBox(const TForm& form, HWND window)
{
    wchar_t name[8] = {};
    return window && IsChild(static_cast<HWND>(form.Handle()), window) && GetClassNameW(window, name, 8) == 4 &&
           lstrcmpiW(name, L"EDIT") == 0;
}

bool TApplication::Native::TypedCharacters(const Held& h, std::vector<wchar_t>& run)
{
    // A key without Ctrl or Alt whose characters are all printable, none of them a dead key's.
    if (h.msg.message != WM_KEYDOWN || h.stroke.control || h.stroke.alt || h.pasted || h.chars.empty()) {
        return false;
    }
    for (const auto& c : h.chars) {
        if (c.first.message != WM_CHAR || c.first.wParam < 0x20 || c.first.wParam == 0x7F || (c.first.wParam >= 0x80 && c.first.wParam <= 0x9F)) {
            return false;
        }
    }
    for (const auto& c : h.chars) {
        run.push_back(static_cast<wchar_t>(c.first.wParam));
    }
    return true;
}

void TApplication::Native::Deliver(TForm& form, const Held& h)
{
    std::optional<PastingHeldText> paste;
    if (h.pasted) {
        paste.emplace(*h.pasted);
    }
    {
        Handling handling(*this, h.msg);
        if (TForm::Native::PreTranslate(form, h.msg, &h.stroke)) {
            return;  // the form's own key; the characters it typed go with it
        }
        DispatchMessageW(&h.msg);
    }
    for (const auto& c : h.chars) {
        Handling handling(*this, c.first);
        if (!TForm::Native::PreTranslate(form, c.first, &c.second)) {
            DispatchMessageW(&c.first);
        }
    }
}

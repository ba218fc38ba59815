// A Send's wait on Win32: the thread's messages are handled while the socket or the deadline is
// waited for, and the keys and clicks that come meanwhile are sorted for the portable rule (cancel,
// close, drop or hold), the held ones replayed after the handler.
#include "Native.h"

#include "../Socket.h"

namespace {

bool IsKeyOrClick(UINT message)
{
    switch (message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
        return false;
    default:
        return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
               (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
               (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
    }
}

}  // namespace

bool TApplication::WaitOnce(const net::Waitable& what, net::Deadline until)
{
    native_->Pump(*this);
    if (cancelled_) {
        return false;
    }
    HANDLE object = reinterpret_cast<HANDLE>(what.handle);
    // Wakes for the socket, for messages sent by other programs (the desktop asking whether the
    // window is alive among them), and for anything posted or typed.
    switch (MsgWaitForMultipleObjectsEx(1, &object, static_cast<DWORD>(net::MillisecondsUntil(until, 0x7FFFFFFF)), QS_ALLINPUT, 0)) {
    case WAIT_OBJECT_0: return true;
    case WAIT_FAILED: throw net::SocketError(static_cast<int>(GetLastError()));
    default: return false;
    }
}

// Handles what has come while a handler waits: everything but keys and clicks goes its usual way
// (painting, the desktop's questions, a close request); timer ticks find the form busy.
void TApplication::Native::Pump(TApplication& application)
{
    MSG msg;
    while (!application.cancelled_ && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            application.Terminate();
        } else if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
            // Moving the pointer only sets its shape (WM_SETCURSOR, sent on the way here).
        } else if (IsKeyOrClick(msg.message)) {
            ApplyWaitRule(application, msg);
        } else {
            DispatchMessageA(&msg);
        }
    }
}

namespace {

bool IsCharacter(UINT message)
{
    return message == WM_CHAR || message == WM_SYSCHAR;
}

}  // namespace

TWaitInput TApplication::Native::Sort(const TApplication& application, const MSG& msg)
{
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
        return TWaitInput::Escape;
    }
    if ((msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4) || (msg.message == WM_NCLBUTTONDOWN && msg.wParam == HTCLOSE)) {
        return TWaitInput::CloseRequest;
    }
    const TForm& form = *application.mainForm_;
    bool key = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN || IsCharacter(msg.message);
    if (key ? form.PressesButton(KeyStrokeOf(msg)) : msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST && form.IsButton(msg.hwnd)) {
        return TWaitInput::ButtonPress;
    }
    return TWaitInput::KeyOrClick;
}

void TApplication::Native::ApplyWaitRule(TApplication& application, MSG& msg)
{
    switch (application.WhileWaiting(Sort(application, msg))) {
    case TWaitAction::Cancel:
        application.CancelWait();
        return;
    case TWaitAction::Close:
        application.Terminate();
        return;
    case TWaitAction::Drop:
        // A character that presses a button goes with the key that typed it.
        if (IsCharacter(msg.message) && !held.empty() &&
            (held.back().msg.message == WM_KEYDOWN || held.back().msg.message == WM_SYSKEYDOWN)) {
            held.pop_back();
        }
        return;
    case TWaitAction::Hold:
        break;
    case TWaitAction::Handle:
        DispatchMessageA(&msg);
        return;
    }
    // Translated now, while the key states are those of this key: its characters follow in the queue
    // and are held after it (or dropped with it).
    TranslateMessage(&msg);
    held.push_back(Held{msg, KeyStrokeOf(msg)});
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

void TApplication::ReleaseHeldInput(bool replay)
{
    if (!replay) {
        native_->held.clear();
    } else if (!native_->held.empty() && mainForm_) {
        PostMessageA(static_cast<HWND>(mainForm_->Handle()), ReplayHeldInput, 0, 0);
    }
}

void TApplication::Native::Replay(TForm& form)
{
    std::vector<Held> batch;
    batch.swap(held);
    // Keys go where the focus is now, as Windows gives queued keys to the focus of the moment they
    // are taken from the queue (typed during a Send, they land in the emptied message box). A control
    // that reads the modifier keys itself (Shift+arrow selecting, say) sees them as they are now; the
    // form's own keys go by the held states.
    for (Held h : batch) {
        HWND focus = GetFocus();
        if (h.msg.message >= WM_KEYFIRST && h.msg.message <= WM_KEYLAST && focus) {
            h.msg.hwnd = focus;
        }
        if (!TForm::Native::PreTranslate(form, h.msg, &h.stroke)) {
            DispatchMessageA(&h.msg);
        }
    }
}

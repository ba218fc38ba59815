// Win32 backend of the form and the application object: window procedure, keyboard handling,
// painting of drawn components, timers and the message loop. See-through is SeeThrough.cpp; the
// error box, ErrorBox.cpp.
#include "ui/win32/Native.h"

#include "net/Socket.h"

#include <commctrl.h>

#include <algorithm>

namespace {

// RegisterFormClass and the TForm constructor must use the same name, or CreateWindowExA finds no
// class.
const char FormClass[] = "HalvaneAnnouncerForm";

// GetKeyState sets the top bit of its 16-bit result while a key is down, which makes it negative.
// It tells the state as of the message last taken from the queue, not of this instant.
bool KeyDown(int key)
{
    return GetKeyState(key) < 0;
}

bool MouseButtonDown()
{
    return KeyDown(VK_LBUTTON) || KeyDown(VK_RBUTTON) || KeyDown(VK_MBUTTON);
}

void RegisterFormClass()
{
    // Set only after success: a failed registration throws and is tried again for the next form,
    // while a second registration of the same name would fail.
    static bool registered = false;
    if (registered) {
        return;
    }
    // No background brush is set here: each form has its own colour and erases itself with its own
    // brush in WM_ERASEBKGND.
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TForm::Native::WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = FormClass;
    if (!RegisterClassExA(&wc)) {
        throw std::runtime_error("Error creating window class.");
    }
    registered = true;
}

// The icon is loaded without LR_SHARED, so the caller owns it and must destroy it; null if loading
// fails.
HICON LoadIconSized(int resource, int size)
{
    return static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resource), IMAGE_ICON, size,
                                         size, LR_DEFAULTCOLOR));
}

}  // namespace

// Any bit set in the top byte marks a system colour, whose index is the low byte: 0xFF000008 asks
// GetSysColor for index 8. Other values are already in COLORREF's order and pass unchanged.
COLORREF ToColorRef(TColor color)
{
    return (color & 0xFF000000) ? GetSysColor(static_cast<int>(color & 0xFF)) : static_cast<COLORREF>(color);
}

// The caller must keep the returned font alive as long as a control uses it. It fits only the
// form's DPI at this moment, so a Rescale needs a new one.
ScopedFont CreateDesignFont(const TForm& form, const TFont& font)
{
    LOGFONTA lf{};
    // A ShownHeight of 12 becomes 18 at 144 DPI.
    lf.lfHeight = form.Scale(ShownHeight(font));
    lf.lfWeight = font.Bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    // Crisp edges, as the bitmap font has: smoothed text would leave a grey fringe when see-through.
    lf.lfQuality = NONANTIALIASED_QUALITY;
    // Cuts a longer name to 31 characters and always ends it with a null.
    lstrcpynA(lf.lfFaceName, font.Name.c_str(), LF_FACESIZE);
    return ScopedFont(CreateFontIndirectA(&lf));
}

TForm::TForm(const TFormDesign& design) : design_(design), native_(std::make_unique<Native>())
{
    RegisterFormClass();
    {
        ScreenDC screen;
        // Must come before the first Scale, which divides by 96 from this value. Rescale changes
        // dpi later; systemDpi keeps the starting value, against which SetIcons works.
        native_->dpi = native_->systemDpi = GetDeviceCaps(screen.Get(), LOGPIXELSY);
    }
    native_->background.Reset(CreateSolidBrush(ToColorRef(design.Color)));
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    // The wanted client area, grown outward by AdjustWindowRectEx: left and top turn negative, so
    // the window's size is right - left and bottom - top, not right and bottom.
    RECT frame{0, 0, Scale(design.ClientWidth), Scale(design.ClientHeight)};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    // WM_NCCREATE binds the window to this object, so every message finds it.
    if (!CreateWindowExA(0, FormClass, design.Caption.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                         frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                         GetModuleHandleA(nullptr), this)) {
        throw std::runtime_error("Error creating window.");
    }
    HWND hwnd = static_cast<HWND>(handle_);
    native_->SetIcons(*this);
    // Windows chose the place (CW_USEDEFAULT), so it is read back; later moves are followed in
    // WM_WINDOWPOSCHANGED.
    RECT placed;
    GetWindowRect(hwnd, &placed);
    left_ = placed.left;
    top_ = placed.top;
}

TForm::~TForm()
{
    if (handle_) {
        HWND hwnd = static_cast<HWND>(handle_);
        // Unbound first: the messages that DestroyWindow sends then go to DefWindowProcA instead
        // of an object already being destroyed.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        DestroyWindow(hwnd);
    }
}

bool TForm::HasPosition() const
{
    return true;
}

bool TForm::PositionMayBeUnsaved()
{
    return false;
}

// Converts a design length to the form's current DPI, rounded to the nearest pixel: 10 at 120 DPI
// is 12.5 and gives 13.
int TForm::Scale(int pixelsAt96) const
{
    return MulDiv(pixelsAt96, native_->dpi, 96);
}

void TForm::SetTop(int top)
{
    // Records that the place was set explicitly. top_ itself is not written here: SetWindowPos
    // sends WM_WINDOWPOSCHANGED before it returns, and Handle stores the new place.
    topSet_ = true;
    SetWindowPos(static_cast<HWND>(handle_), nullptr, Left(), top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetLeft(int left)
{
    leftSet_ = true;
    SetWindowPos(static_cast<HWND>(handle_), nullptr, left, Top(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

// Right and bottom lie just outside the area: Left 100 with Width 200 gives right 300.
RECT RectOf(const TBounds& b)
{
    return RECT{b.Left, b.Top, b.Left + b.Width, b.Top + b.Height};
}

}  // namespace

// The whole window with caption and borders, in screen coordinates, asked from Windows rather than
// taken from left_ and top_.
TBounds TForm::FrameBounds() const
{
    RECT r;
    GetWindowRect(static_cast<HWND>(handle_), &r);
    return TBounds{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The whole primary monitor, task bar included; its top left corner is the origin of the screen
// coordinates.
TBounds TForm::CentringArea() const
{
    return TBounds{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

bool TForm::OnAnyScreen(const TBounds& frame) const
{
    RECT r = RectOf(frame);
    // Null only when the frame touches no monitor: a sliver on one is enough to count as on
    // screen.
    return MonitorFromRect(&r, MONITOR_DEFAULTTONULL) != nullptr;
}

// The nearest-monitor flag yields a monitor even for a frame off every screen. The work area
// leaves out the task bar, and its left or top may be negative on a monitor beside the primary
// one.
TBounds TForm::NearestWorkArea(const TBounds& frame) const
{
    RECT r = RectOf(frame);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    return TBounds{work.left, work.top, work.right - work.left, work.bottom - work.top};
}

// Unlike SetTop and SetLeft, this leaves topSet_ and leftSet_ alone and does not hold back
// activation.
void TForm::MoveFrame(int left, int top)
{
    SetWindowPos(static_cast<HWND>(handle_), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void TForm::Present()
{
    HWND hwnd = static_cast<HWND>(handle_);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    // Paints now, without waiting for the message loop to reach WM_PAINT.
    UpdateWindow(hwnd);
}

void TForm::Hide()
{
    ShowWindow(static_cast<HWND>(handle_), SW_HIDE);
}

std::uintptr_t TForm::AddTimer(TTimer* timer, unsigned intervalMs)
{
    // Numbers count upward and are not handed out again on removal, so a late tick of a removed
    // timer cannot reach a newer one.
    UINT_PTR id = native_->nextTimerId++;
    if (!SetTimer(static_cast<HWND>(handle_), id, intervalMs, nullptr)) {
        throw std::runtime_error("Not enough timers available.");
    }
    // The map does not own the timer: it must be taken out with RemoveTimer before the object
    // goes.
    native_->timers[id] = timer;
    return id;
}

void TForm::RemoveTimer(std::uintptr_t id)
{
    KillTimer(static_cast<HWND>(handle_), id);
    // KillTimer leaves a WM_TIMER already in the queue; with the entry gone, Handle ignores it.
    native_->timers.erase(id);
}

void TForm::Native::SetIcons(const TForm& form)
{
    HWND hwnd = static_cast<HWND>(form.handle_);
    // The system's icon sizes are those of the desktop's DPI; the form's monitor may have another.
    int smallSize = MulDiv(GetSystemMetrics(SM_CXSMICON), dpi, systemDpi);
    // For example, 32 on a 96 DPI desktop becomes 48 on a 144 DPI monitor.
    int bigSize = MulDiv(GetSystemMetrics(SM_CXICON), dpi, systemDpi);
    ScopedIcon small(LoadIconSized(form.design_.IconResource, smallSize));
    // The task bar shows the program's main icon; the caption shows the window's own.
    ScopedIcon big(static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), "MAINICON", IMAGE_ICON, bigSize, bigSize,
                                                 LR_DEFAULTCOLOR)));
    SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.Get()));
    SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.Get()));
    // The old icons are freed only here, after the window has been given the new ones.
    smallIcon = std::move(small);
    bigIcon = std::move(big);
}

void TForm::Native::Rescale(TForm& form, int newDpi, const RECT& suggested)
{
    // First, because every Scale call below reads it: the controls' places and fonts, and the
    // icons' sizes.
    dpi = newDpi;
    for (TWinControl* c : form.controls_) {
        c->Rescale();
    }
    for (TGraphicControl* g : form.graphics_) {
        g->Rescale();
    }
    SetIcons(form);
    HWND hwnd = static_cast<HWND>(form.handle_);
    SetWindowPos(hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // Drawn components have no window to repaint themselves, so the whole form is erased and
    // painted anew.
    InvalidateRect(hwnd, nullptr, TRUE);
}

void TForm::Native::AddHint(TForm& form, HWND control, std::vector<wchar_t> hint)
{
    auto& waiting = form.native_->hints;
    // An empty list means that no message is under way: the first hint posts one, and those added
    // before it is handled share it. Three hints in a row cost one message and one AddHints.
    if (waiting.empty()) {
        PostMessageA(static_cast<HWND>(form.handle_), AddWaitingHints, 0, 0);
    }
    waiting.emplace_back(control, std::move(hint));
}

void TForm::Native::AddHints(TForm& form)
{
    HWND hwnd = static_cast<HWND>(form.handle_);
    // Made once, at the first hint. The form's window owns it, so Windows destroys it along with
    // the form.
    if (!tooltips && !hints.empty()) {
        tooltips = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, hwnd, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    for (auto& [control, text] : hints) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // The tool is the control's window itself, and the tooltip subclasses it to see the mouse,
        // so the form need not relay mouse messages.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = hwnd;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        tool.lpszText = text.data();  // copied by the tooltip window
        SendMessageW(tooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    // Besides dropping the texts, this lets the next AddHint post its message again.
    hints.clear();
}

// Gives null for a null handle and for windows not in controls_, a label's among them; callers
// rely on this to skip them.
TWinControl* TForm::ControlOf(NativeHandle handle) const
{
    for (TWinControl* c : controls_) {
        if (c->Handle() == handle) {
            return c;
        }
    }
    return nullptr;
}

void TForm::Native::Paint(const TForm& form, HDC dc)
{
    // In list order: where two overlap, the later one covers the earlier.
    for (const TGraphicControl* g : form.graphics_) {
        g->Paint(dc);
    }
}

// Null when the focus is on the form itself, in another window or nowhere.
TWinControl* TForm::ActiveControl() const
{
    return ControlOf(GetFocus());
}

// Reads the modifiers as they are now, so it must be called while the message is current; for a
// message handled later, PreTranslate is given the stroke recorded earlier.
TKeyStroke KeyStrokeOf(const MSG& msg)
{
    TKeyStroke stroke;
    stroke.shift = KeyDown(VK_SHIFT);
    stroke.control = KeyDown(VK_CONTROL);
    // WM_SYSCHAR comes from a key typed with Alt, so it counts as Alt even if the key state no
    // longer says so.
    stroke.alt = KeyDown(VK_MENU) || msg.message == WM_SYSCHAR;
    if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
        // For the character messages wParam is a character, not a key code, so it must not reach
        // the switch below: '%' has the same number as VK_LEFT.
        stroke.character = static_cast<unsigned>(msg.wParam);
        return stroke;
    }
    switch (msg.wParam) {
    case VK_TAB: stroke.key = TKey::Tab; break;
    case VK_RETURN: stroke.key = TKey::Return; break;
    case VK_LEFT: stroke.key = TKey::Left; break;
    case VK_UP: stroke.key = TKey::Up; break;
    case VK_RIGHT: stroke.key = TKey::Right; break;
    case VK_DOWN: stroke.key = TKey::Down; break;
    default: break;
    }
    return stroke;
}

// True means the key is used up: the message loops then skip TranslateMessage and
// DispatchMessageW, so a used WM_KEYDOWN yields no WM_CHAR and does not reach the control.
bool TForm::Native::PreTranslate(TForm& form, const MSG& msg, const TKeyStroke* held)
{
    // Only keys are handled here. Everything else (the caret's blink timer among it) passes without
    // asking for the focus and the key states, which under Wine are calls to its server.
    if (msg.message != WM_KEYDOWN && msg.message != WM_CHAR && msg.message != WM_SYSCHAR) {
        return false;
    }
    HWND hwnd = static_cast<HWND>(form.handle_);
    // Keys for windows outside the form, such as a message box, are left to them.
    if (msg.hwnd != hwnd && !IsChild(hwnd, msg.hwnd)) {
        return false;
    }
    return form.DialogKey(held ? *held : KeyStrokeOf(msg));
}

LRESULT CALLBACK TForm::Native::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        form->handle_ = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // Messages that come before WM_NCCREATE, or after the destructor has cleared the pointer, get
    // the default handling.
    if (form == nullptr) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    // Exceptions stop here because they must not unwind through the Windows code that called this
    // procedure. The message counts as handled, and the loop goes on after the error box.
    try {
        return form->native_->Handle(*form, hwnd, message, wParam, lParam);
    } catch (const std::exception& error) {
        Application.ShowException(error);
        return 0;
    } catch (...) {
        Application.ShowErrorText(UnknownErrorText);
        return 0;
    }
}

LRESULT TForm::Native::Handle(TForm& form, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, background.Get());
        return 1;
    }
    case WM_PRINTCLIENT: {
        // Themed controls draw their parent's background through this.
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, background.Get());
        Paint(form, reinterpret_cast<HDC>(wParam));
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(form, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        // Labels, radio buttons, the check box and the button's corners stand on the form's colour.
        HDC dc = reinterpret_cast<HDC>(wParam);
        HWND child = reinterpret_cast<HWND>(lParam);
        TColor color = clWindowText;
        if (auto* label = static_cast<TLabel::Native*>(GetPropA(child, LabelProperty))) {
            color = label->color;
            SetBkMode(dc, TRANSPARENT);
        } else if (TWinControl* c = form.ControlOf(child)) {
            color = c->Font().Color;
        }
        SetTextColor(dc, ToColorRef(color));
        SetBkColor(dc, ToColorRef(form.design_.Color));
        return reinterpret_cast<LRESULT>(background.Get());
    }
    case WM_COMMAND:
        if (TWinControl* c = form.ControlOf(reinterpret_cast<HWND>(lParam))) {
            int code = HIWORD(wParam);
            // An edit box entered from the keyboard or by the program selects all its text; not
            // when clicked into (also by a click replayed after a Send), nor when the focus only comes
            // back to it with the window.
            if (code == EN_SETFOCUS && !restoringFocus && !MouseButtonDown() && !Application.native_->HandlingClick()) {
                if (auto* edit = dynamic_cast<TEdit*>(c)) {
                    edit->SelectAll();
                }
            }
            if (code == BN_CLICKED) {
                if (auto* button = dynamic_cast<TButton*>(c)) {
                    button->Click();
                } else if (auto* box = dynamic_cast<TCheckBox*>(c)) {
                    box->Click();
                }
            }
        }
        return 0;
    case WM_TIMER: {
        auto found = timers.find(wParam);
        if (found != timers.end()) {
            form.Invoke(found->second->OnTimer);
        }
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(hwnd, focus)) {
                savedFocus = focus;
            }
        } else if (!HIWORD(wParam)) {
            // The first time the handler runs; after that the focus goes back where it was.
            if (!form.DoFirstActivate() && savedFocus && IsWindow(savedFocus)) {
                restoringFocus = true;
                SetFocus(savedFocus);
                restoringFocus = false;
            }
        }
        return 0;
    case WM_WINDOWPOSCHANGED:
        if (!IsIconic(hwnd)) {
            RECT r;
            GetWindowRect(hwnd, &r);
            form.left_ = r.left;
            form.top_ = r.top;
        }
        break;
    case WM_DPICHANGED:
        // Moved to a monitor of another scale: laid out there from the design, as at the start.
        Rescale(form, HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_SETCURSOR:
        if (Application.Busy()) {
            SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
            return TRUE;
        }
        break;
    case ReplayHeldInput:
        Application.native_->Replay(Application, form);
        return 0;
    case AddWaitingHints:
        AddHints(form);
        return 0;
    case WM_CLOSE:
        Application.Terminate();
        return 0;
    case WM_ENDSESSION:
        if (wParam) {
            // The program may be ended as soon as this returns; its loop will not run again. The form
            // (this object among it) may be gone after this call.
            Application.EndSession();
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TApplication::TApplication() : native_(std::make_unique<Native>()) {}

TApplication::~TApplication() = default;

void TApplication::QuitLoop()
{
    // Makes GetMessageW in Run return 0, which ends the loop.
    PostQuitMessage(0);
}

void TApplication::Initialize()
{
    // Must run before the first control is made: the up-down class and the tooltip class (part of
    // ICC_TAB_CLASSES) are registered here.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
}

void TApplication::Run()
{
    if (!mainForm_) {
        return;
    }
    mainForm_->Show();
    MSG msg;
    // The Unicode loop: the keys reach the Unicode controls as the characters typed, whatever the code page.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Lives to the end of this pass, so it spans the key handling as well as the dispatch, and
        // also ends on the continue.
        Native::Handling handling(*native_, msg);
        if (TForm::Native::PreTranslate(*mainForm_, msg)) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Only after the loop, when no more messages are dispatched from here to the form.
    DestroyMainForm();
}

// Empties the queue without waiting for more, for use while a longer task keeps Run's loop from
// turning.
void TApplication::ProcessMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The quit message has been taken out of the queue here, so it is posted again for the
            // outer loop; otherwise Run would never end.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        Native::Handling handling(*native_, msg);
        if (mainForm_ && TForm::Native::PreTranslate(*mainForm_, msg)) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}


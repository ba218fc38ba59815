// Win32 backend of the components: standard controls for the windowed ones, GDI for the drawn ones.
#include "ui/win32/Native.h"
#include "base/win32/Wide.h"

#include <commctrl.h>

#include <algorithm>

namespace {

HWND Hwnd(NativeHandle h)
{
    return static_cast<HWND>(h);
}

RECT ScaledRect(const TForm& form, const TBounds& b)
{
    return RECT{form.Scale(b.Left), form.Scale(b.Top), form.Scale(b.Left + b.Width), form.Scale(b.Top + b.Height)};
}

}  // namespace

const char LabelProperty[] = "HalvaneAnnouncerLabel";

namespace {

// A label's size at `font`: its text measured as the control draws it, with room for what a bold or
// substituted font draws past its measured width (its overhang), so that none of it is cut off.
SIZE LabelSize(HFONT font, const std::string& caption)
{
    RECT text{0, 0, 0, 0};
    ScreenDC screen;
    SelectIn selected(screen.Get(), font);
    DrawTextW(screen.Get(), WideText(caption).data(), -1, &text, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    TEXTMETRICA metrics{};
    GetTextMetricsA(screen.Get(), &metrics);
    return SIZE{text.right + metrics.tmOverhang + metrics.tmAveCharWidth / 2, text.bottom};
}

}  // namespace

// A real static text control, not a drawing: Windows' screen readers name an input after the static
// text before it. Sized to its text and standing on the form's colour, it looks as a drawn label would.
// Made at its place and size with its font: each later change would cost the start-up a round of
// messages.
TLabel::TLabel(TForm& owner, const TLabelDesign& design)
    : TGraphicControl(owner, design.bounds), caption_(design.caption), font_(design.font), native_(std::make_unique<Native>())
{
    native_->color = font_.Color;
    ScopedFont font = CreateDesignFont(owner_, font_);
    SIZE size = LabelSize(font.Get(), caption_);
    RECT r = ScaledRect(owner_, bounds_);
    native_->window = CreateWindowExW(0, L"STATIC", WideText(caption_).data(), WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX,
                                      r.left, r.top, size.cx, size.cy, Hwnd(owner.Handle()), nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
    if (!native_->window) {
        throw std::runtime_error("Error creating window.");
    }
    SendMessageA(native_->window, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), FALSE);
    native_->font = std::move(font);
    // The form colours it as the label's design says (WM_CTLCOLORSTATIC).
    SetPropA(native_->window, LabelProperty, native_.get());
}

// Its font, place and size at the form's new scale.
void TLabel::Rescale()
{
    ScopedFont font = CreateDesignFont(owner_, font_);
    SIZE size = LabelSize(font.Get(), caption_);
    RECT r = ScaledRect(owner_, bounds_);
    SetWindowPos(native_->window, nullptr, r.left, r.top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageA(native_->window, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), TRUE);
    native_->font = std::move(font);  // the old one only now: the control used it until the line above
}

TLabel::~TLabel()
{
    RemovePropA(native_->window, LabelProperty);
    DestroyWindow(native_->window);
}

void TLabel::Paint(NativeHandle) const {}

// Windows walks back in z-order from an input to the nearest static text, stopping at a control that is
// both a group start and a tab stop: so the label goes immediately before its input.
void TLabel::SetFocusControl(TWinControl& control)
{
    HWND input = Hwnd(control.Handle());
    HWND before = GetWindow(input, GW_HWNDPREV);
    if (before != native_->window) {
        SetWindowPos(native_->window, before ? before : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// A control that shows no caption is named by the hint for screen readers; its tooltip says it too.
void TWinControl::SetHint(const std::string& hint)
{
    HWND hwnd = Hwnd(handle_);
    if (GetWindowTextLengthW(hwnd) == 0) {
        NameForScreenReaders(hwnd, hint);
    }
    TForm::Native::AddHint(owner_, hwnd, WideText(hint));
}

TBevel::TBevel(TForm& owner, TBounds bounds) : TGraphicControl(owner, bounds) {}

void TBevel::Paint(NativeHandle canvas) const
{
    HDC dc = static_cast<HDC>(canvas);
    RECT r = ScaledRect(owner_, bounds_);
    const COLORREF colours[2] = {GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW)};
    for (int row = 0; row < 2; ++row) {
        ScopedPen pen(CreatePen(PS_SOLID, 1, colours[row]));
        SelectIn selected(dc, pen.Get());
        MoveToEx(dc, r.left, r.top + row, nullptr);
        LineTo(dc, r.right, r.top + row);
    }
}

TImage::TImage(TForm& owner, TBounds bounds, int iconResource)
    : TGraphicControl(owner, bounds), iconResource_(iconResource), icon_(nullptr)
{
    Rescale();
}

TImage::~TImage()
{
    if (icon_) {
        DestroyIcon(static_cast<HICON>(icon_));
    }
}

// The picture of the icon made for the size it is shown at, not a smaller one stretched.
void TImage::Rescale()
{
    RECT r = ScaledRect(owner_, bounds_);
    HANDLE icon = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(iconResource_), IMAGE_ICON, r.right - r.left,
                             r.bottom - r.top, LR_DEFAULTCOLOR);
    if (icon_) {
        DestroyIcon(static_cast<HICON>(icon_));
    }
    icon_ = icon;
}

void TImage::Paint(NativeHandle canvas) const
{
    RECT r = ScaledRect(owner_, bounds_);
    DrawIconEx(static_cast<HDC>(canvas), r.left, r.top, static_cast<HICON>(icon_), r.right - r.left,
               r.bottom - r.top, 0, nullptr, DI_NORMAL);
}

TWinControl::~TWinControl()
{
    owner_.RemoveWinControl(this);
    if (handle_) {
        DestroyWindow(Hwnd(handle_));
    }
}

void TWinControl::Native::Create(TWinControl& control, const wchar_t* windowClass, DWORD style, DWORD exStyle,
                                 const std::string& text)
{
    RECT r = ScaledRect(control.owner_, control.bounds_);
    // Unicode controls: they hold the text as typed, whatever the code page; it is converted at a Send.
    HWND hwnd = CreateWindowExW(exStyle, windowClass, WideText(text).data(), WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, Hwnd(control.owner_.Handle()),
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id_)),
                                GetModuleHandleA(nullptr), nullptr);
    if (!hwnd) {
        throw std::runtime_error("Error creating window.");
    }
    control.handle_ = hwnd;
    control.nativeFont_ = std::make_unique<NativeFont>(NativeFont{CreateDesignFont(control.owner_, control.font_)});
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(control.nativeFont_->font.Get()), FALSE);
    control.owner_.AddWinControl(&control);
}

void TWinControl::Rescale()
{
    RECT r = ScaledRect(owner_, bounds_);
    SetWindowPos(Hwnd(handle_), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    auto font = std::make_unique<NativeFont>(NativeFont{CreateDesignFont(owner_, font_)});
    SendMessageA(Hwnd(handle_), WM_SETFONT, reinterpret_cast<WPARAM>(font->font.Get()), TRUE);
    nativeFont_ = std::move(font);  // the old one only now: the control used it until the line above
}

void TWinControl::SetFocus()
{
    ::SetFocus(Hwnd(handle_));
}

bool TWinControl::CanFocus() const
{
    return IsWindowVisible(Hwnd(handle_)) && IsWindowEnabled(Hwnd(handle_));
}

TButton::TButton(TForm& owner, const TButtonDesign& design)
    : TWinControl(owner, design), default_(design.isDefault), mnemonic_(MnemonicOf(design.caption))
{
    Native::Create(*this, L"BUTTON", WS_TABSTOP | WS_GROUP | (design.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0,
                   design.caption);
}

TCheckBox::TCheckBox(TForm& owner, const TCheckBoxDesign& design) : TWinControl(owner, design)
{
    Native::Create(*this, L"BUTTON", WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 0, design.caption);
}

bool TCheckBox::Checked() const
{
    return SendMessageA(Hwnd(handle_), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

TRadioButton::TRadioButton(TForm& owner, const TRadioButtonDesign& design) : TWinControl(owner, design)
{
    Native::Create(*this, L"BUTTON", WS_TABSTOP | BS_AUTORADIOBUTTON, 0, design.caption);
    SetChecked(design.checked);
}

bool TRadioButton::Checked() const
{
    return SendMessageA(Hwnd(handle_), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The form's radio buttons form one group: selecting one clears the others. Windows groups auto
// radio buttons by WS_GROUP; the other controls carry it, so consecutive radio buttons group.
void TRadioButton::SetChecked(bool checked)
{
    SendMessageA(Hwnd(handle_), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    if (!checked) {
        return;
    }
    HWND parent = GetParent(Hwnd(handle_));
    for (HWND sibling = GetWindow(parent, GW_CHILD); sibling; sibling = GetWindow(sibling, GW_HWNDNEXT)) {
        if (sibling != Hwnd(handle_) &&
            (GetWindowLongPtrA(sibling, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
            SendMessageA(sibling, BM_SETCHECK, BST_UNCHECKED, 0);
        }
    }
}

namespace {

const UINT_PTR PasteSubclass = 2;

const std::string* heldPaste = nullptr;

}  // namespace

PastingHeldText::PastingHeldText(const std::string& text) : outer_(heldPaste)
{
    heldPaste = &text;
}

PastingHeldText::~PastingHeldText()
{
    heldPaste = outer_;
}

std::string ClipboardText(HWND owner)
{
    std::string text;
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(owner)) {
        return text;
    }
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* locked = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = Utf8Text(locked);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

namespace {

// An edit box's paste goes through the same rule on both editions: the one-line boxes take the
// text up to its first line break, the multi-line box shows every break (a lone CR too) as a row
// break. The box's own replace-selection keeps its typing limit and its undo.
LRESULT CALLBACK PasteByRule(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR multiLine)
{
    if (message == WM_PASTE) {
        std::string text = heldPaste ? *heldPaste : ClipboardText(hwnd);
        text = multiLine ? MultiLinePaste(text, "\r\n") : OneLinePaste(text);
        SendMessageW(hwnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(WideText(text).data()));
        return 0;
    }
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, PasteByRule, PasteSubclass);
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

TEdit::TEdit(TForm& owner, const TEditDesign& design) : TWinControl(owner, design)
{
    Native::Create(*this, L"EDIT", WS_TABSTOP | WS_GROUP | ES_LEFT | ES_AUTOHSCROLL | (design.passwordChar ? ES_PASSWORD : 0),
                   WS_EX_CLIENTEDGE, design.text);
    SetWindowSubclass(Hwnd(handle_), PasteByRule, PasteSubclass, FALSE);
    // 0 lifts the system's default limit on typing.
    SendMessageA(Hwnd(handle_), EM_LIMITTEXT, static_cast<WPARAM>(design.maxLength), 0);
    if (design.passwordChar) {
        SendMessageW(Hwnd(handle_), EM_SETPASSWORDCHAR, static_cast<unsigned char>(design.passwordChar), 0);
    }
}

namespace {

std::vector<wchar_t> WideWindowText(HWND hwnd)
{
    std::vector<wchar_t> text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::string WindowText(HWND hwnd)
{
    std::vector<wchar_t> text = WideWindowText(hwnd);
    return Utf8Text(text.data(), static_cast<int>(text.size()));
}

}  // namespace

std::string TEdit::Text() const
{
    return WindowText(Hwnd(handle_));
}

void TEdit::SetText(const std::string& text)
{
    SetWindowTextW(Hwnd(handle_), WideText(text).data());
    SendMessageA(Hwnd(handle_), EM_SETMODIFY, FALSE, 0);
}

bool TEdit::Modified() const
{
    return SendMessageA(Hwnd(handle_), EM_GETMODIFY, 0, 0) != 0;
}

void TEdit::SelectAll()
{
    SendMessageA(Hwnd(handle_), EM_SETSEL, 0, -1);
}

TMemo::TMemo(TForm& owner, const TMemoDesign& design) : TWinControl(owner, design)
{
    // No ES_AUTOHSCROLL: the box wraps at its width.
    Native::Create(*this, L"EDIT", WS_TABSTOP | WS_GROUP | ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, WS_EX_CLIENTEDGE,
           "");
    SendMessageA(Hwnd(handle_), EM_LIMITTEXT, 0, 0);  // a long paste is taken whole
    SetWindowSubclass(Hwnd(handle_), PasteByRule, PasteSubclass, TRUE);
}

void TMemo::SetText(const std::string& text)
{
    SetWindowTextW(Hwnd(handle_), WideText(text).data());
}

std::string TMemo::Text() const
{
    return WindowText(Hwnd(handle_));
}

void TMemo::AppendText(const std::string& text)
{
    HWND hwnd = Hwnd(handle_);
    auto end = static_cast<WPARAM>(GetWindowTextLengthW(hwnd));
    SendMessageA(hwnd, EM_SETSEL, end, static_cast<LPARAM>(end));
    SendMessageW(hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(WideText(text).data()));
    SendMessageA(hwnd, EM_SCROLLCARET, 0, 0);
}

std::vector<std::string> SplitRows(const std::string& text)
{
    // From break to break, each row taken whole: a long message has hundreds of thousands of rows.
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at)) {
        std::size_t length = text.compare(at, 3, "\r\r\n") == 0 ? 3 : text.compare(at, 2, "\r\n") == 0 ? 2 : 0;
        if (length == 0) {
            ++at;  // a lone CR is the row's own
            continue;
        }
        rows.emplace_back(text, start, at - start);
        at += length;
        start = at;
    }
    rows.emplace_back(text, start, std::string::npos);
    return rows;
}

std::vector<std::string> TMemo::ShownRows() const
{
    HWND hwnd = Hwnd(handle_);
    // Reading the rows one by one costs, under Wine, a walk from the top of the text for each row:
    // seconds for a long message. So the text is read once, with the box marking where it wrapped
    // rows (soft breaks), and split; where the count then disagrees with the box's (Wine marks no
    // soft breaks), only the rows' starting points are asked for.
    auto count = static_cast<std::size_t>(SendMessageW(hwnd, EM_GETLINECOUNT, 0, 0));
    SendMessageW(hwnd, EM_FMTLINES, TRUE, 0);
    std::string text = WindowText(hwnd);
    SendMessageW(hwnd, EM_FMTLINES, FALSE, 0);
    // Each step over a long message takes some hundred milliseconds: the window answers between them.
    Application.KeepAlive();
    std::vector<std::string> rows = SplitRows(text);
    if (rows.size() == count) {
        return rows;
    }
    // Row starts are counted in the box's own (UTF-16) units.
    std::vector<wchar_t> wide = WideWindowText(hwnd);
    std::vector<std::size_t> starts(count + 1, wide.size());
    // Asking row by row takes seconds for a long message: the window stays alive meanwhile.
    auto aliveUntil = std::chrono::steady_clock::now() + KeepAliveEvery;
    for (std::size_t i = 1; i < count; ++i) {
        if (i % 32 == 0 && std::chrono::steady_clock::now() >= aliveUntil) {
            Application.KeepAlive();
            aliveUntil = std::chrono::steady_clock::now() + KeepAliveEvery;
        }
        auto start = SendMessageW(hwnd, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
        starts[i] = start < 0 ? wide.size() : std::min(static_cast<std::size_t>(start), wide.size());
    }
    starts[0] = 0;
    rows.assign(count, std::string());
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t end = std::max(starts[i], starts[i + 1]);
        if (end - starts[i] >= 2 && wide[end - 2] == L'\r' && wide[end - 1] == L'\n') {
            end -= 2;
        }
        rows[i] = Utf8Text(wide.data() + starts[i], static_cast<int>(end - starts[i]));
    }
    return rows;
}

TUpDown::TUpDown(TForm& owner, const TUpDownDesign& design)
    : TWinControl(owner, design), min_(design.min), max_(design.max), position_(design.position)
{
    Native::Create(*this, UPDOWN_CLASSW, WS_GROUP | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, "");
    SendMessageA(Hwnd(handle_), UDM_SETRANGE32, static_cast<WPARAM>(min_), static_cast<LPARAM>(max_));
}

void TUpDown::SetAssociate(TEdit& associate)
{
    // Bound where it stands: no alignment flag, which would move it and shrink the box. Some
    // implementations still resize the arrows to a default width on binding: keep the design's.
    SendMessageA(Hwnd(handle_), UDM_SETBUDDY, reinterpret_cast<WPARAM>(associate.Handle()), 0);
    RECT r = ScaledRect(owner_, bounds_);
    SetWindowPos(Hwnd(handle_), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageA(Hwnd(handle_), UDM_SETPOS32, 0, position_);
    associate_ = &associate;
}

void TUpDown::Step(int delta)
{
    // The control reads the number from the box itself (UDS_SETBUDDYINT) before it steps.
    BOOL invalid = FALSE;
    int now = static_cast<int>(SendMessageA(Hwnd(handle_), UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&invalid)));
    int next = now + delta < min_ ? min_ : now + delta > max_ ? max_ : now + delta;
    SendMessageA(Hwnd(handle_), UDM_SETPOS32, 0, next);
}

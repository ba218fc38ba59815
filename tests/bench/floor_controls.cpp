// The start-up benchmark's third floor: a plain Win32 program, without our component layer, that
// creates the main window the way any Win32 program with this design would: the same frame, client
// size and grey, the same standard controls with their fonts and limits, the labels and the picture
// drawn, Winsock 1.1 started, and the saved settings read from the same registry key (the PIN
// unprotected when it is stored protected, as the program stores it).
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <wincrypt.h>

#include <string>

namespace {

// WinMain starts the system services, makes the shared brush, fonts and icon, then builds the
// window and its child controls, fills them from the registry and runs a dialog-style message
// loop. Procedure paints from those same globals, so they have to exist before the window is
// created and last until it is gone. The labels and the picture are not windows: they are drawn
// again at each WM_PAINT, while the controls paint themselves and ask Procedure for their
// background.
const COLORREF Grey = RGB(160, 160, 164);
HBRUSH background;
HFONT plain, bold, small;
HICON picture;

struct Label {
    int left, top;
    const char* text;
    // A pointer to the font variable, not the handle itself: the table is initialised before
    // WinMain has made the fonts, and WM_PAINT reads the handle through it later.
    HFONT* font;
};
const Label labels[] = {{44, 4, "Host:", &bold},          {152, 4, "Pin Number:", &bold},
                        {16, 56, "Type of Message:", &bold}, {168, 56, "Duration:", &bold},
                        {8, 116, "Message:", &bold},        {3, 216, "Thanks to the crews of our first venues", &small},
                        {36, 232, "Halvane Announcer by quorvel", &small}};

HFONT Font(int height, bool isBold)
{
    LOGFONTA lf{};
    // A negative height asks for the character height without internal leading, so -11 gives 11
    // pixel letters; a positive 11 would be the height of the whole cell.
    lf.lfHeight = height;
    lf.lfWeight = isBold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = NONANTIALIASED_QUALITY;
    lstrcpyA(lf.lfFaceName, "MS Sans Serif");
    return CreateFontIndirectA(&lf);
}

HWND Child(HWND parent, const char* cls, const char* text, DWORD style, DWORD exStyle, int x, int y, int w, int h,
           int id, HFONT font)
{
    // For a child window the menu parameter carries the control id, which CheckRadioButton later
    // uses to find the radio buttons.
    HWND child = CreateWindowExA(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
    SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

std::string ReadString(HKEY key, const char* name)
{
    char data[1024] = "";
    // One byte less than the zeroed buffer is offered, so the text stays terminated even if the
    // stored value has no terminator. A value over 1023 bytes fails the query and comes back as an
    // empty string.
    DWORD size = sizeof data - 1, type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::string();
    }
    return data;
}

std::string ReadPin(HKEY key)
{
    BYTE data[1024];
    DWORD size = sizeof data, type = 0;
    if (RegQueryValueExA(key, "PIN", nullptr, &type, data, &size) != ERROR_SUCCESS) {
        return std::string();
    }
    // A PIN stored as plain text is read again as a string; a binary one goes on to be
    // unprotected, using the size the query has just set.
    if (type != REG_BINARY) {
        return ReadString(key, "PIN");
    }
    DATA_BLOB sealed{size, data}, opened{};
    // With UI forbidden the call fails rather than show a prompt, and the PIN is then returned
    // empty.
    if (!CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &opened)) {
        return std::string();
    }
    // The unprotected bytes carry no terminator, so the length is passed. The system allocated
    // this buffer: it is wiped first, because LocalFree does not clear it.
    std::string pin(reinterpret_cast<char*>(opened.pbData), opened.cbData);
    SecureZeroMemory(opened.pbData, opened.cbData);
    LocalFree(opened.pbData);
    return pin;
}

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // The window class has no background brush, so the grey is filled here; returning 1 tells
    // Windows that the erasing is done.
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, background);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // Without this, the text would be drawn on boxes of the device context's own background
        // colour instead of the grey.
        SetBkMode(dc, TRANSPARENT);
        for (const Label& l : labels) {
            HGDIOBJ old = SelectObject(dc, *l.font);
            // The 240 by 13 box just anchors the text at its top left corner: DT_NOCLIP lets
            // longer text run past it.
            RECT r{l.left, l.top, l.left + 240, l.top + 13};
            DrawTextA(dc, l.text, -1, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
            // The previous font goes back so that ours is not left selected when EndPaint releases
            // the device context.
            SelectObject(dc, old);
        }
        DrawIconEx(dc, 4, 4, picture, 32, 32, 0, nullptr, DI_NORMAL);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        // The colour goes behind the control's text and the returned brush fills the rest, so
        // radio buttons and the check box blend into the window. The control does not take over
        // the brush, which is shared by later calls.
        SetBkColor(reinterpret_cast<HDC>(wParam), Grey);
        return reinterpret_cast<LRESULT>(background);
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    WSADATA winsock;
    WSAStartup(MAKEWORD(1, 1), &winsock);
    background = CreateSolidBrush(Grey);
    plain = Font(-11, false);
    bold = Font(-11, true);
    small = Font(-11, false);
    HFONT pinFont = Font(-24, true), durationFont = Font(-16, false);
    // LR_SHARED leaves the icon in the system's ownership, so it must not be destroyed here.
    picture = static_cast<HICON>(LoadImageA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION), IMAGE_ICON, 32, 32,
                                            LR_SHARED));

    WNDCLASSA wc{};
    wc.lpfnWndProc = Procedure;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = "ControlsFloor";
    RegisterClassA(&wc);
    // WS_CLIPCHILDREN keeps the grey fill in Procedure from painting over the controls.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    RECT frame{0, 0, 246, 247};
    // Grows the 246 by 247 client area to the outer size. The left and top edges turn negative,
    // hence the subtractions below: a 3 pixel border would give left -3 and right 249, so a width
    // of 252.
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    HWND hwnd = CreateWindowExA(0, wc.lpszClassName, "Controls floor", style, CW_USEDEFAULT, CW_USEDEFAULT,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);

    HWND host = Child(hwnd, "EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 44, 20, 97, 21, 100, plain);
    // A limit of 0 lifts the edit control's default cap to the largest it supports; it does not
    // forbid typing. The message box gets the same.
    SendMessageA(host, EM_LIMITTEXT, 0, 0);
    HWND pin = Child(hwnd, "EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, WS_EX_CLIENTEDGE, 152, 20, 57, 21, 101,
                     pinFont);
    SendMessageA(pin, EM_LIMITTEXT, 4, 0);
    Child(hwnd, "BUTTON", "Pulsating", WS_TABSTOP | BS_AUTORADIOBUTTON, 0, 16, 72, 73, 17, 102, plain);
    Child(hwnd, "BUTTON", "Scrolling", BS_AUTORADIOBUTTON, 0, 16, 88, 65, 17, 103, plain);
    CheckRadioButton(hwnd, 102, 103, 102);
    HWND duration = Child(hwnd, "EDIT", "10", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 168, 72, 41, 28, 104,
                          durationFont);
    SendMessageA(duration, EM_LIMITTEXT, 3, 0);
    HWND memo = Child(hwnd, "EDIT", "", WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, WS_EX_CLIENTEDGE,
                      12, 132, 221, 53, 105, plain);
    SendMessageA(memo, EM_LIMITTEXT, 0, 0);
    Child(hwnd, "BUTTON", "&Send", WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 82, 188, 75, 25, 106, plain);
    HWND arrows = Child(hwnd, UPDOWN_CLASSA, "", UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 209, 72, 18, 28,
                        107, plain);
    // The range comes before the position, which is clamped to it, and the buddy before the
    // position too, so that setting 10 writes it into the duration box.
    SendMessageA(arrows, UDM_SETRANGE32, 1, 200);
    SendMessageA(arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(duration), 0);
    SendMessageA(arrows, UDM_SETPOS32, 0, 10);
    Child(hwnd, "BUTTON", "", WS_TABSTOP | BS_AUTOCHECKBOX, 0, 232, 232, 17, 17, 108, plain);

    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\quorvel\\HalvaneAnnouncer", 0, KEY_ALL_ACCESS, &key) ==
        ERROR_SUCCESS) {
        SetWindowTextA(host, ReadString(key, "Host").c_str());
        SetWindowTextA(pin, ReadPin(key).c_str());
        SetWindowTextA(duration, ReadString(key, "Duration").c_str());
        // Both stay 0 when the values are missing. The size is set again before the second query
        // because the first one overwrites it.
        DWORD top = 0, left = 0, size = sizeof top;
        RegQueryValueExA(key, "Top", nullptr, nullptr, reinterpret_cast<BYTE*>(&top), &size);
        size = sizeof left;
        RegQueryValueExA(key, "Left", nullptr, nullptr, reinterpret_cast<BYTE*>(&left), &size);
        // The cast brings back negative positions, as on a monitor left of the main one:
        // 0xFFFFFFF6 becomes -10. Without the registry key this is skipped and the system's
        // default place stands.
        SetWindowPos(hwnd, nullptr, static_cast<int>(left), static_cast<int>(top), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        RegCloseKey(key);
    }
    ShowWindow(hwnd, show);
    UpdateWindow(hwnd);
    SetFocus(host);
    SendMessageA(host, EM_SETSEL, 0, -1);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // Handles Tab, the arrow keys and Enter for the default button. A message it takes has
        // already been dispatched, so passing it on again would handle it twice.
        if (!IsDialogMessageA(hwnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return 0;
}

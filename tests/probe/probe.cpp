// probe: reads the state of another program's window for the end-to-end tests.
//
//   probe text CAPTION ID       text of the child control with that ID
//   probe focus CAPTION         ID of the control that has the keyboard focus (0: none)
//   probe selection CAPTION ID  "start end" of an edit box's selection
//   probe checked CAPTION ID    1 when a check box or radio button is ticked, else 0
//   probe client CAPTION        "width height" of the window's client area
//   probe window CAPTION        "left top" of the window's frame
//   probe origin CAPTION        "x y": the client area's top-left corner on the screen
//   probe exstyle CAPTION       the window's extended style, in hex
//   probe activate CAPTION      makes the window the active, foreground one
//   probe ping CAPTION          asks the window "are you alive" as the desktop does (WM_NULL with
//                               SMTO_ABORTIFHUNG, 1 s at most): the milliseconds it took, or exit 1
//   probe hung CAPTION          1 when the system counts the window as not responding, else 0
//   probe msgbox CAPTION        text of an open message box with that caption (exit 1: none)
//   probe press-ok CAPTION      presses OK in that message box
//   probe catch-clicks FILE [W H]  opens a window over the whole screen (or W x H at its top-left
//                               corner) and appends "click X Y" to FILE for every left click it
//                               receives, until closed
// The main window is the top-level window with the caption that is not a dialog box.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <cstdlib>
#include <string>

namespace {

const char DialogClass[] = "#32770";

struct Search {
    const char* caption;
    bool dialog;
    HWND found;
};

BOOL CALLBACK Visit(HWND hwnd, LPARAM param)
{
    auto* s = reinterpret_cast<Search*>(param);
    char caption[256] = "";
    char cls[64] = "";
    GetWindowTextA(hwnd, caption, sizeof caption);
    GetClassNameA(hwnd, cls, sizeof cls);
    bool isDialog = std::string(cls) == DialogClass;
    if (std::string(caption) == s->caption && isDialog == s->dialog && IsWindowVisible(hwnd)) {
        s->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND Find(const char* caption, bool dialog)
{
    Search s{caption, dialog, nullptr};
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// A control's text as UTF-8, as the program holds it, whatever the code page.
std::string Text(HWND hwnd)
{
    static wchar_t wide[65536];
    wide[0] = L'\0';
    SendMessageW(hwnd, WM_GETTEXT, sizeof wide / sizeof wide[0], reinterpret_cast<LPARAM>(wide));
    static char utf8[4 * 65536];
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr);
    return n > 0 ? std::string(utf8, static_cast<std::size_t>(n - 1)) : std::string();
}

LRESULT CALLBACK CatchClicks(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LBUTTONDOWN) {
        auto* file = reinterpret_cast<const char*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (FILE* out = std::fopen(file, "a")) {
            POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ClientToScreen(hwnd, &p);
            std::fprintf(out, "click %ld %ld\n", p.x, p.y);
            std::fclose(out);
        }
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

int RunClickCatcher(const char* file, int width, int height)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = CatchClicks;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = CreateSolidBrush(RGB(0, 0, 255));
    wc.lpszClassName = "ProbeClickCatcher";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, wc.lpszClassName, "Click catcher", WS_POPUP | WS_VISIBLE, 0, 0,
                                width > 0 ? width : GetSystemMetrics(SM_CXSCREEN),
                                height > 0 ? height : GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, wc.hInstance,
                                nullptr);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(file));
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageA(&msg);
    }
    return 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: probe text|focus|selection|checked|client|window|origin|exstyle|ping|hung|msgbox|press-ok "
                         "CAPTION [ID] | probe catch-clicks FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        return Usage();
    }
    _setmode(_fileno(stdout), _O_BINARY);  // texts as they are, line breaks included
    std::string verb = argv[1];
    if (verb == "catch-clicks") {
        return RunClickCatcher(argv[2], argc > 4 ? std::atoi(argv[3]) : 0, argc > 4 ? std::atoi(argv[4]) : 0);
    }
    const char* caption = argv[2];
    int id = argc > 3 ? std::atoi(argv[3]) : 0;
    if (verb == "msgbox" || verb == "press-ok") {
        HWND box = Find(caption, true);
        if (!box) {
            return 1;
        }
        if (verb == "press-ok") {
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            return 0;
        }
        // The message text is the static control that is not the icon.
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            char cls[64] = "";
            GetClassNameA(child, cls, sizeof cls);
            if (std::string(cls) == "Static" && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
                std::fputs(Text(child).c_str(), stdout);
            }
        }
        return 0;
    }
    HWND window = Find(caption, false);
    if (!window) {
        std::fprintf(stderr, "probe: no window \"%s\"\n", caption);
        return 1;
    }
    if (verb == "text") {
        std::fputs(Text(GetDlgItem(window, id)).c_str(), stdout);
    } else if (verb == "focus") {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
        std::printf("%d", info.hwndFocus ? GetDlgCtrlID(info.hwndFocus) : 0);
    } else if (verb == "selection") {
        // Pointers do not cross processes; the packed result does.
        auto packed = static_cast<DWORD>(SendMessageA(GetDlgItem(window, id), EM_GETSEL, 0, 0));
        std::printf("%u %u", LOWORD(packed), HIWORD(packed));
    } else if (verb == "checked") {
        std::printf("%d", SendMessageA(GetDlgItem(window, id), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
    } else if (verb == "client") {
        RECT r;
        GetClientRect(window, &r);
        std::printf("%ld %ld", r.right, r.bottom);
    } else if (verb == "window") {
        RECT r;
        GetWindowRect(window, &r);
        std::printf("%ld %ld", r.left, r.top);
    } else if (verb == "origin") {
        POINT p{0, 0};
        ClientToScreen(window, &p);
        std::printf("%ld %ld", p.x, p.y);
    } else if (verb == "activate") {
        // As the system does when the operator switches back by keyboard: no mouse involved.
        return SetForegroundWindow(window) ? 0 : 1;
    } else if (verb == "ping") {
        auto sent = std::chrono::steady_clock::now();
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result)) {
            std::printf("none");
            return 1;
        }
        std::printf("%.1f", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
    } else if (verb == "hung") {
        std::printf("%d", IsHungAppWindow(window) ? 1 : 0);
    } else if (verb == "exstyle") {
        std::printf("%lx", static_cast<unsigned long>(GetWindowLongA(window, GWL_EXSTYLE)));
    } else {
        return Usage();
    }
    return 0;
}

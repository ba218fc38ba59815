// The floors of the start-up benchmark: a Win32 program that opens one empty window and nothing else
// (bare_window), and, built with START_SERVICES, the same window plus the system services this
// program's design starts with its window: common controls for the spin arrows, Winsock 1.1 for the TCP
// client, and one per-user data protection round trip, as for a saved PIN (libraries_window).
#ifdef START_SERVICES
#include <winsock2.h>
#endif
#include <windows.h>
#ifdef START_SERVICES
#include <commctrl.h>
#include <wincrypt.h>
#endif

namespace {

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

#ifdef START_SERVICES
void StartServices()
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    WSADATA winsock;
    WSAStartup(MAKEWORD(1, 1), &winsock);
    char pin[] = "1234";
    DATA_BLOB clear{4, reinterpret_cast<BYTE*>(pin)}, sealed{}, opened{};
    if (CryptProtectData(&clear, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed)) {
        if (CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &opened)) {
            LocalFree(opened.pbData);
        }
        LocalFree(sealed.pbData);
    }
}
#endif

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
#ifdef START_SERVICES
    StartServices();
#endif
    WNDCLASSA wc{};
    wc.lpfnWndProc = Procedure;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "FloorWindow";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, wc.lpszClassName, "Floor window", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                                CW_USEDEFAULT, CW_USEDEFAULT, 252, 276, nullptr, nullptr, instance, nullptr);
    ShowWindow(hwnd, show);
    UpdateWindow(hwnd);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageA(&msg);
    }
    return 0;
}

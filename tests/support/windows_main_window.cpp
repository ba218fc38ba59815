// The main window in-process on Windows: error boxes found as dialog windows of this process.
#include "MainWindow.h"

#include "base/Thread.h"
#include "window/Announcer.h"

#include <windows.h>

#include <atomic>

namespace {

// Answers the application's error boxes while it lives: records each text and presses OK.
class ErrorBoxes {
public:
    ErrorBoxes() : worker_([this] { Watch(); }) {}
    ~ErrorBoxes()
    {
        stop_ = true;  // the worker, destroyed first, is waited for
    }
    std::vector<std::string> Texts()
    {
        std::lock_guard<TMutex> hold(lock_);
        return texts_;
    }

private:
    void Watch()
    {
        while (!stop_) {
            HWND box = FindWindowA("#32770", "Halvane Announcer");
            DWORD pid = 0;
            if (box) {
                GetWindowThreadProcessId(box, &pid);
            }
            if (box && pid == GetCurrentProcessId() && IsWindowVisible(box)) {
                for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                    char cls[32] = "", text[512] = "";
                    GetClassNameA(c, cls, sizeof cls);
                    if (std::string(cls) == "Static" && (GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
                        GetWindowTextA(c, text, sizeof text);
                        std::lock_guard<TMutex> hold(lock_);
                        texts_.push_back(text);
                    }
                }
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                Sleep(200);
            }
            Sleep(10);
        }
    }
    std::atomic<bool> stop_{false};
    TMutex lock_;
    std::vector<std::string> texts_;
    TThread worker_;
};

}  // namespace

void StartApplication()
{
    Application.Initialize();
}

std::vector<std::string> CreateMainWindow()
{
    ErrorBoxes boxes;
    Application.CreateForm(Form1);
    return boxes.Texts();
}

std::vector<std::string> OpenMainWindow()
{
    ErrorBoxes boxes;
    Application.CreateForm(Form1);
    Form1->Show();
    HWND form = static_cast<HWND>(Form1->Handle());
    SetForegroundWindow(form);
    Application.ProcessMessages();
    // In front before the test puts the focus anywhere: under Wine the window becomes active when the X
    // server's focus comes (late on a loaded machine), and activating it then would move the focus.
    SettleUntil([form] { return GetForegroundWindow() == form; }, std::chrono::seconds(10));
    return boxes.Texts();
}

void LetTheWindowSettle()
{
    Application.ProcessMessages();
}

std::vector<std::string> AnswerErrorBoxes(const std::function<void()>& action)
{
    ErrorBoxes boxes;
    action();
    return boxes.Texts();
}

std::vector<std::string> CloseMainWindow()
{
    ErrorBoxes boxes;
    Application.DestroyMainForm();
    return boxes.Texts();
}

TBounds MainWindowFrame()
{
    RECT r;
    GetWindowRect(static_cast<HWND>(Form1->Handle()), &r);
    return TBounds{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

TBounds ScreenArea()
{
    return TBounds{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

bool MainWindowCentred()
{
    TBounds r = MainWindowFrame();
    return r.Left == (GetSystemMetrics(SM_CXSCREEN) - r.Width) / 2 && r.Top == (GetSystemMetrics(SM_CYSCREEN) - r.Height) / 2;
}

void ForgetSettings()
{
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\quorvel\\HalvaneAnnouncer");
}

void TypeKeys(const std::string& text)
{
    // Through the system's input queue, to the foreground window's focus, as a keyboard types: once a
    // window of this program is in front (under Wine that waits for the X server's focus, which a loaded
    // machine gives late).
    SettleUntil([] {
        DWORD process = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &process);
        return process == GetCurrentProcessId();
    });
    std::vector<INPUT> inputs;
    auto key = [&](WORD vk, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    for (char c : text) {
        SHORT scan = c == '\n' ? VK_RETURN : c == '\x1b' ? VK_ESCAPE : VkKeyScanA(c == AltS ? 's' : c);
        WORD modifier = c == AltS ? VK_MENU : (scan & 0x100) ? VK_SHIFT : 0;
        if (modifier) {
            key(modifier, false);
        }
        key(static_cast<WORD>(scan & 0xFF), false);
        key(static_cast<WORD>(scan & 0xFF), true);
        if (modifier) {
            key(modifier, true);
        }
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

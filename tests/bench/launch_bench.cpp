// launch_bench RUNS PROGRAM...: starts each PROGRAM in turn, RUNS rounds, and prints for each start
// "PROGRAM milliseconds KiB": the time from starting it to its first visible top-level window, and its
// peak working set a second later. Alternating the programs spreads the machine's noise over all.
// Each start is closed as a user closes it (WM_CLOSE), and ended if it does not exit within 10 s.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Search {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK Visit(HWND hwnd, LPARAM param)
{
    auto* s = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == s->pid && IsWindowVisible(hwnd) && GetWindow(hwnd, GW_OWNER) == nullptr) {
        s->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: launch_bench RUNS PROGRAM...\n");
        return 2;
    }
    int runs = std::atoi(argv[1]);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    for (int start = 0; start < runs * (argc - 2); ++start) {
        const char* program = argv[2 + start % (argc - 2)];
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        LARGE_INTEGER started, shown;
        QueryPerformanceCounter(&started);
        if (!CreateProcessA(program, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            std::fprintf(stderr, "cannot start %s (%lu)\n", program, GetLastError());
            return 1;
        }
        Search s{pi.dwProcessId, nullptr};
        for (int polls = 0; polls < 30000 && !s.found; ++polls) {  // at most about 30 s
            EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
            if (!s.found) {
                Sleep(1);
            }
        }
        QueryPerformanceCounter(&shown);
        Sleep(1000);
        PROCESS_MEMORY_COUNTERS memory{};
        memory.cb = sizeof memory;
        GetProcessMemoryInfo(pi.hProcess, &memory, sizeof memory);
        if (!s.found) {
            std::fprintf(stderr, "%s never showed a window\n", program);
            TerminateProcess(pi.hProcess, 1);
            return 1;
        }
        double ms = 1000.0 * static_cast<double>(shown.QuadPart - started.QuadPart) /
                    static_cast<double>(frequency.QuadPart);
        std::printf("%s %.1f %llu\n", program, ms, static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024));
        std::fflush(stdout);
        PostMessageA(s.found, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) {
            TerminateProcess(pi.hProcess, 1);
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    return 0;
}

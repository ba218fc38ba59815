// The Windows console: told that the text it gets is UTF-8 (and given its code page back at the end);
// its standard handles and its Ctrl+C.
#include "base/Console.h"
#include "base/win32/SystemLibrary.h"
#include "base/win32/Wide.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <fcntl.h>
#include <io.h>

namespace {

// The console's output code page before the tool set it to UTF-8 (0: not changed). The console is the
// operator's, shared with the shell and the programs after the tool: it gets its code page back.
// The end of the run and the console's handler (a thread of the system's) may both restore it.
std::atomic<UINT> outputCodePage{0};

void RestoreConsole() noexcept
{
    if (UINT before = outputCodePage.exchange(0)) {
        std::fflush(stdout);
        std::fflush(stderr);
        SetConsoleOutputCP(before);
    }
}

// Last of the console's handlers: a tool ended by the interrupt (announce-listen) gives the console its
// code page back first.
BOOL WINAPI RestoreWhenEnded(DWORD) noexcept
{
    RestoreConsole();
    return FALSE;
}

void (*onInterrupt)() noexcept = nullptr;
// Signalled when the run has ended; made with the handler, before any interrupt can come.
HANDLE runEnded = nullptr;

// How long a console's end waits for the run: Windows ends the process 5 s after a close.
constexpr DWORD EndGraceMs = 4000;

BOOL WINAPI Interrupted(DWORD type) noexcept
{
    if (onInterrupt) {
        onInterrupt();
    }
    // After these the process is ended as soon as the handler returns: the run is given its time to
    // reset its connections and write its results. Ctrl+C and Ctrl+Break leave the ending to the tool.
    if ((type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) && runEnded) {
        WaitForSingleObject(runEnded, EndGraceMs);
        RestoreConsole();
    }
    return TRUE;
}

bool inputClosed = false;

}  // namespace

void UseSystemLibrariesOnly()
{
    SearchSystemFolderOnly();
}

void UseUtf8Console()
{
    UINT before = GetConsoleOutputCP();
    if (before == 0 || before == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) {
        return;
    }
    outputCodePage = before;
    std::atexit(RestoreConsole);
    SetConsoleCtrlHandler(RestoreWhenEnded, TRUE);
}

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(Utf8Text(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

std::optional<std::string> EnvironmentText(const char* name)
{
    const wchar_t* value = _wgetenv(WideText(name).data());
    return value ? std::optional<std::string>(Utf8Text(value)) : std::nullopt;
}

std::FILE* OpenFile(const std::string& path, const char* mode)
{
    return _wfopen(WideText(path).data(), WideText(mode).data());
}

void KeepStandardStreamsOpen()
{
    struct Stream {
        FILE* file;
        const char* mode;
    };
    for (const Stream& s : {Stream{stdin, "rb"}, Stream{stdout, "w"}, Stream{stderr, "w"}}) {
        int fd = _fileno(s.file);
        if (fd < 0 || _get_osfhandle(fd) == -1 || _get_osfhandle(fd) == -2) {
            inputClosed = inputClosed || s.file == stdin;
            std::freopen("NUL", s.mode, s.file);
        }
    }
    _setmode(_fileno(stdin), _O_BINARY);
}

bool StandardInputWasClosed()
{
    return inputClosed;
}

void OnInterrupt(void (*interrupted)() noexcept)
{
    if (!runEnded) {
        runEnded = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    onInterrupt = interrupted;
    SetConsoleCtrlHandler(Interrupted, TRUE);
}

void RunEnded() noexcept
{
    if (runEnded) {
        // Output the tool wrote is the system's now; the handler may let the process end.
        std::fflush(stdout);
        std::fflush(stderr);
        RestoreConsole();
        SetEvent(runEnded);
    }
}

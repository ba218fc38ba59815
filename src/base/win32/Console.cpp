// The Windows console: told that the text it gets is UTF-8; its standard handles and its Ctrl+C.
#include "base/Console.h"
#include "base/win32/Wide.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <initializer_list>
#include <fcntl.h>
#include <io.h>

namespace {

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
    }
    return TRUE;
}

bool inputClosed = false;

}  // namespace

void UseUtf8Console()
{
    SetConsoleOutputCP(CP_UTF8);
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
        SetEvent(runEnded);
    }
}

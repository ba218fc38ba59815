// The Windows console: told that the text it gets is UTF-8; its standard handles and its Ctrl+C.
#include "../Console.h"
#include "Wide.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <initializer_list>
#include <fcntl.h>
#include <io.h>

namespace {

// Adapts the program to the Windows console: arguments, variables and file paths cross between
// UTF-8 and the system's wide strings, and missing standard streams are replaced by NUL.
// KeepStandardStreamsOpen must run before StandardInputWasClosed can tell anything. The interrupt
// callback is kept here because the system's handler takes no context of its own.
void (*onInterrupt)() noexcept = nullptr;

BOOL WINAPI Interrupted(DWORD) noexcept
{
    if (onInterrupt) {
        onInterrupt();
    }
    return TRUE;  // the tool ends itself, with its results printed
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
        // Without the wide command line, the arguments go on as the runtime split them,
        // unconverted.
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(Utf8Text(wide[i]));
    }
    // The array and its strings are one block, freed only after each has been copied.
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
            // Noted before the stream is reopened: afterwards stdin looks like any open one.
            inputClosed = inputClosed || s.file == stdin;
            std::freopen("NUL", s.mode, s.file);
        }
    }
    // In text mode the runtime would turn CR LF into LF and take Ctrl+Z for the end of input.
    _setmode(_fileno(stdin), _O_BINARY);
}

bool StandardInputWasClosed()
{
    return inputClosed;
}

void OnInterrupt(void (*interrupted)() noexcept)
{
    // Set before the handler is registered, since Windows calls that on a thread of its own.
    onInterrupt = interrupted;
    SetConsoleCtrlHandler(Interrupted, TRUE);
}

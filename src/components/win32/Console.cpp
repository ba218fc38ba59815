// The Windows console: told that the text it gets is UTF-8; its standard handles and its Ctrl+C.
#include "../Console.h"

#include <windows.h>

#include <cstdio>
#include <initializer_list>
#include <fcntl.h>
#include <io.h>

namespace {

void (*onInterrupt)() noexcept = nullptr;

BOOL WINAPI Interrupted(DWORD) noexcept
{
    if (onInterrupt) {
        onInterrupt();
    }
    return TRUE;  // the tool ends itself, with its results printed
}

}  // namespace

void UseUtf8Console()
{
    SetConsoleOutputCP(CP_UTF8);
}

void KeepStandardStreamsOpen()
{
    struct Stream {
        FILE* file;
        const char* mode;
    };
    for (const Stream& s : {Stream{stdin, "r"}, Stream{stdout, "w"}, Stream{stderr, "w"}}) {
        int fd = _fileno(s.file);
        if (fd < 0 || _get_osfhandle(fd) == -1 || _get_osfhandle(fd) == -2) {
            std::freopen("NUL", s.mode, s.file);
        }
    }
}

void OnInterrupt(void (*interrupted)() noexcept)
{
    onInterrupt = interrupted;
    SetConsoleCtrlHandler(Interrupted, TRUE);
}

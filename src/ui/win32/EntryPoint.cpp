// The Windows entry point: runs the program; an error it cannot run past ends it with exit code 1.
#include "ui/Forms.h"
#include "base/win32/SystemLibrary.h"
#include "base/win32/Wide.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    SearchSystemFolderOnly();  // CryptoAPI, loaded when a PIN is first read or saved, among them
    try {
        return ProgramMain();
    } catch (const std::exception& error) {
        MessageBoxW(nullptr, WideText(ErrorBoxText(error.what())).data(), L"Application Error",
                    MB_OK | MB_ICONERROR | MB_TASKMODAL);
        return 1;
    } catch (...) {
        MessageBoxA(nullptr, UnknownErrorText, "Application Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
        return 1;
    }
}

#if defined(__GLIBCXX__)
// The C++ runtime is linked into the program. Its default terminate handler names the escaping
// exception's type through the runtime's demangler and printf: about a fifth of the program, for a
// line that only a console shows. This one ends the program the same way (abort, exit code 3), with
// the exception's message on stderr.
namespace __gnu_cxx {
void __verbose_terminate_handler()
{
    std::fputs("terminate called", stderr);
    if (std::exception_ptr escaping = std::current_exception()) {
        try {
            std::rethrow_exception(escaping);
        } catch (const std::exception& error) {
            std::fputs(" after throwing an exception\n  what():  ", stderr);
            std::fputs(error.what(), stderr);
        } catch (...) {
            std::fputs(" after throwing an exception", stderr);
        }
    } else {
        std::fputs(" without an active exception", stderr);
    }
    std::fputs("\n", stderr);
    std::abort();
}
}
#endif

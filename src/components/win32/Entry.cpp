// The Windows entry point: runs the program; an error it cannot run past ends it with exit code 1.
#include "../Forms.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    try {
        return ProgramMain();
    } catch (const std::exception& error) {
        MessageBoxA(nullptr, ErrorBoxText(error.what()).c_str(), "Application Error",
                    MB_OK | MB_ICONERROR | MB_TASKMODAL);
        return 1;
    } catch (...) {
        MessageBoxA(nullptr, UnknownErrorText, "Application Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
        return 1;
    }
}

// The error box on Windows: the system's message box with the error icon, owned by the window.
#include "Native.h"

void TApplication::ShowErrorText(const std::string& message)
{
    HWND owner = mainForm_ ? static_cast<HWND>(mainForm_->Handle()) : nullptr;
    MessageBoxA(owner, ErrorBoxText(message).c_str(), Title.c_str(), MB_OK | MB_ICONERROR);
}

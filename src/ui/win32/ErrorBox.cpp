// The error box on Windows: the system's message box with the error icon, owned by the window.
#include "ui/win32/Native.h"
#include "base/win32/Wide.h"

void TApplication::ShowErrorText(const std::string& message)
{
    HWND owner = mainForm_ ? static_cast<HWND>(mainForm_->Handle()) : nullptr;
    MessageBoxW(owner, WideText(ErrorBoxText(message)).data(), WideText(Title).data(), MB_OK | MB_ICONERROR);
}

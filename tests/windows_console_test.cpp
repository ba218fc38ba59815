// announce-send on the console it shares with whoever started it: it prints UTF-8, and leaves the
// console's code page as it found it when it ends, so that the operator's other console programs
// still print their own letters rightly. Also when it is stopped with Ctrl+C in the middle of a run
// (here: a connect that a full backlog never answers).
#include "support/TestService.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring SenderPath()
{
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    path = path.substr(0, path.find_last_of(L"\\/"));  // tests
    path = path.substr(0, path.find_last_of(L"\\/"));  // the build
    return path + L"\\tools\\announce-send.exe";
}

// Starts the sender on this console with `arguments`.
PROCESS_INFORMATION StartSender(const std::wstring& arguments)
{
    std::wstring command = L"\"" + SenderPath() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    SetEnvironmentVariableW(L"ANNOUNCER_PIN", L"1");
    EXPECT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        << GetLastError();
    return process;
}

DWORD Finish(PROCESS_INFORMATION& process, DWORD waitMs)
{
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process.hProcess, waitMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

class Console : public testing::Test {
protected:
    void SetUp() override
    {
        AllocConsole();  // none when run from a service or a pipe; one already there is kept
        ASSERT_TRUE(SetConsoleOutputCP(437) && GetConsoleOutputCP() == 437) << "no console whose code page can be set";
    }
};

TEST_F(Console, CodePageIsAsItWasWhenTheSenderEnds)
{
    PROCESS_INFORMATION process = StartSender(L"--version");
    EXPECT_EQ(Finish(process, 30000), 0u);
    EXPECT_EQ(GetConsoleOutputCP(), 437u);
}

// The test's own answer to the Ctrl+C it sends the console: it goes on.
BOOL WINAPI Handled(DWORD) noexcept
{
    return TRUE;
}

TEST_F(Console, CodePageIsAsItWasAfterACtrlC)
{
    SetConsoleCtrlHandler(Handled, TRUE);
    SilentHost silent;
    ASSERT_TRUE(silent.Filled()) << "the backlog never filled";
    PROCESS_INFORMATION process =
        StartSender(L"--host 127.0.0.1 --port " + std::to_wstring(silent.Port()) + L" \"Not sent\"");
    // Once the sender has set the console to UTF-8 it is under way (its connect waits 30 s); a Ctrl+C
    // from then on, before its own handler or after, must leave the console as it found it.
    for (int i = 0; i < 400 && GetConsoleOutputCP() != CP_UTF8; ++i) {
        Sleep(50);
    }
    ASSERT_EQ(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8)) << "the sender never started";
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    EXPECT_NE(Finish(process, 20000), 99u) << "the Ctrl+C did not end it";
    EXPECT_EQ(GetConsoleOutputCP(), 437u);
}

}  // namespace

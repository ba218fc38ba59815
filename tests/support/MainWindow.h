// The main window in-process, as the program makes it, for the window and settings tests of both
// editions; each edition has its own implementation (support/windows_main_window.cpp,
// support/linux_main_window.cpp). Error boxes it shows meanwhile are answered with OK, their texts kept.
#pragma once

#include "net/Socket.h"
#include "ui/Forms.h"
#include "ui/Graphics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Starts the application object as the program does; on Linux at the font resolution this run asks for
// (ANNOUNCER_TEST_DPI, default 96).
void StartApplication();
// Creates the window (loading the saved settings) and shows it; the texts of the error boxes shown.
std::vector<std::string> OpenMainWindow();
// Creates it only: not shown, its loop not turned (so what it waits for, the keyring, has not answered).
std::vector<std::string> CreateMainWindow();
// Lets the window take in what was done to it (moved, say): some turns of its loop.
void LetTheWindowSettle();
// Turns the window's loop until `condition` holds, for at most `limit`: whether it holds.
inline bool SettleUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    using Clock = std::chrono::steady_clock;
    for (auto until = Clock::now() + limit; !condition() && Clock::now() < until;) {
        LetTheWindowSettle();
        net::Pause(Clock::now() + std::chrono::milliseconds(10));
    }
    return condition();
}
// Runs `action` (a press of Send, say); the texts of the error boxes shown meanwhile, each answered.
std::vector<std::string> AnswerErrorBoxes(const std::function<void()>& action);
// Destroys it (saving the settings); the texts of the error boxes shown.
std::vector<std::string> CloseMainWindow();
// The window's frame on the screen, and whether it stands centred on the screen.
TBounds MainWindowFrame();
// The (first) screen's whole area.
TBounds ScreenArea();
bool MainWindowCentred();
// No saved settings left: the registry key, or the settings file and the keyring's PIN.
void ForgetSettings();
// Types `text` into whatever has the keyboard focus, as real key events (X events on Linux, the
// system's input on Windows) that reach the window the next time its loop turns. Plain ASCII, and
// "\n" for Enter, "\x1b" for Escape, "\b" for Backspace, AltS for Alt+S (the Send button's letter).
constexpr char AltS = '\x13';
void TypeKeys(const std::string& text);

// A test that opens the window itself as a first run would find it, with the application started as
// the program starts it, and leaves no settings behind.
class FromNoSettings : public testing::Test {
protected:
    void SetUp() override
    {
        ForgetSettings();
        StartApplication();
        Application.Title = "Halvane Announcer";
    }
    void TearDown() override
    {
        CloseMainWindow();
        ForgetSettings();
    }
};

// A test of the main window as a first run shows it: created from no saved settings and shown.
class MainWindowTest : public FromNoSettings {
protected:
    void SetUp() override
    {
        FromNoSettings::SetUp();
        OpenMainWindow();
    }
};

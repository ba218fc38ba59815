// The main window's cut-off timer, the same on both editions (linked into each one's window test):
// the 100 ms timer wakes the program only while a connection is open. It starts with the first Send
// and stops at the cut-off.
#include "support/MainWindow.h"
#include "support/TestService.h"
#include "window/Announcer.h"

#include <gtest/gtest.h>

namespace {

using CutOffTimer = MainWindowTest;

TEST_F(CutOffTimer, RunsOnlyWhileAConnectionIsOpen)
{
    EXPECT_FALSE(Form1->CutOffTimer.Enabled());
    TestService::Options port23;
    port23.port = 23;
    TestService service(port23);
    Form1->txtHost.SetText("localhost");
    Form1->btnConnect.Click();
    ASSERT_TRUE(service.WaitFor([&] { return service.Lines(0).size() == 2; }));
    EXPECT_TRUE(Form1->CutOffTimer.Enabled());
    for (int tick = 0; tick < 99; ++tick) {
        Form1->CutOffTimerTimer();
    }
    EXPECT_TRUE(Form1->CutOffTimer.Enabled()) << "one tick before the cut-off";
    Form1->CutOffTimerTimer();
    EXPECT_FALSE(Form1->CutOffTimer.Enabled());
    EXPECT_TRUE(service.WaitFor([&] { return service.ClosedByClient(0); }));
}

}  // namespace

// A handler is one operation, the same on both editions (linked into each one's window test): its
// socket waits keep the window's loop turning, but no other handler runs meanwhile, and a Send's limit
// counts from the press, the work before its first socket call included.
#include "announce/Delivery.h"
#include "support/TestService.h"
#include "window/Announcer.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

class Operations : public testing::Test {
protected:
    void SetUp() override
    {
        Application.Initialize();
        Application.Title = "Halvane Announcer";
        Application.CreateForm(Form1);
        Form1->Show();
        Application.ProcessMessages();
    }
    void TearDown() override { Application.DestroyMainForm(); }
};

// A service that stops reading, so that a big enough line waits until the limit.
struct Stalled {
    Stalled() : service(Options()) {}
    static TestService::Options Options()
    {
        TestService::Options o;
        o.reading = false;
        return o;
    }
    TestService service;
};

TEST_F(Operations, NoOtherHandlerRunsWhileOneWaits)
{
    Stalled stalled;
    int ticks = 0;
    int ticksDuringTheWait = -1;
    std::string failure;
    Form1->CutOffTimer.OnTimer = [&] { ++ticks; };
    Form1->CutOffTimer.SetEnabled(true);
    Form1->btnConnect.OnClick = [&] {
        TIdTCPClient client;
        std::int32_t count = 0;
        client.TimeoutMs = 800;
        try {
            DeliverCommand(client, count, "127.0.0.1", "1", std::string(64 << 20, 'x'), stalled.service.Port());
        } catch (const std::exception& e) {
            failure = e.what();
        }
        ticksDuringTheWait = ticks;
    };
    Form1->btnConnect.Click();
    EXPECT_NE(failure.find("10060"), std::string::npos) << failure;
    EXPECT_EQ(ticksDuringTheWait, 0) << "the 100 ms timer ticked inside the Send";
    auto until = std::chrono::steady_clock::now() + 2s;
    while (ticks == 0 && std::chrono::steady_clock::now() < until) {
        Application.ProcessMessages();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_GT(ticks, 0) << "the timer ticks again once the Send has ended";
}

TEST_F(Operations, SendLimitCountsFromThePress)
{
    Stalled stalled;
    std::string failure;
    Form1->btnConnect.OnClick = [&] {
        std::this_thread::sleep_for(1000ms);  // reading and composing a long message
        TIdTCPClient client;
        std::int32_t count = 0;
        client.TimeoutMs = 1500;
        try {
            DeliverCommand(client, count, "127.0.0.1", "1", std::string(64 << 20, 'x'), stalled.service.Port());
        } catch (const std::exception& e) {
            failure = e.what();
        }
    };
    auto pressed = std::chrono::steady_clock::now();
    Form1->btnConnect.Click();
    auto took = std::chrono::steady_clock::now() - pressed;
    EXPECT_NE(failure.find("10060"), std::string::npos) << failure;
    // Counted from the first socket call, it would have ended about 2.5 s after the press.
    EXPECT_GE(took, 1500ms);
    EXPECT_LT(took, 2200ms);
}

}  // namespace

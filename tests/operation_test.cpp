// A handler is one operation, the same on both editions (linked into each one's window test): its
// socket waits keep the window's loop turning, but no other handler runs meanwhile; a Send's limit
// and the busy pointer count from the press, the work before its first socket call included; keys
// typed in a wait are held until the busy pointer shows, then given to the focus of that moment, or
// dropped when the Send was cancelled. Times are the tests' own, scaled up, so that a busy machine
// cannot move an event across a boundary.
#include "announce/Delivery.h"
#include "components/Thread.h"
#include "support/MainWindow.h"
#include "support/TestService.h"
#include "window/Announcer.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Operations : public MainWindowTest {
protected:
    void TearDown() override
    {
        Application.BusyDelay = std::chrono::milliseconds(500);
        MainWindowTest::TearDown();
    }

    // Turns the window's loop for `time`: held keys are replayed, typed ones arrive.
    static void Settle(std::chrono::milliseconds time)
    {
        for (auto until = Clock::now() + time; Clock::now() < until;) {
            Application.ProcessMessages();
            Pause(10ms);
        }
    }

    // Turns the window's loop until `condition` holds, for at most 20 s.
    template <typename Condition>
    static bool SettleUntil(Condition condition)
    {
        for (auto until = Clock::now() + 20s; !condition() && Clock::now() < until;) {
            Application.ProcessMessages();
            Pause(10ms);
        }
        return condition();
    }

    // A wait of a handler on something that never comes, ended by its deadline.
    static void WaitNothing(std::chrono::milliseconds time)
    {
        net::Wakeup never;
        try {
            net::WaitFor(never.Get(), Clock::now() + time);
        } catch (const net::SocketError&) {
            // the deadline: what this wait is for
        }
    }
};

// Real key events typed from a helper thread at a time counted from its start.
class KeysLater {
public:
    explicit KeysLater(std::vector<std::pair<std::chrono::milliseconds, std::string>> plan)
        : thread_([plan] {
              auto start = Clock::now();
              for (const auto& step : plan) {
                  Pause(std::chrono::ceil<std::chrono::milliseconds>(start + step.first - Clock::now()));
                  TypeKeys(step.second);
              }
          })
    {
    }
    KeysLater(const KeysLater&) = delete;
    KeysLater& operator=(const KeysLater&) = delete;

private:
    TThread thread_;  // waited for when destroyed
};

TEST_F(Operations, NoOtherHandlerRunsWhileOneWaits)
{
    SilentHost silent;
    ASSERT_TRUE(silent.Filled()) << "the backlog never filled";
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
            DeliverCommand(client, count, "127.0.0.1", "1", "announce(0,10,[])", silent.Port());
        } catch (const std::exception& e) {
            failure = e.what();
        }
        ticksDuringTheWait = ticks;
    };
    Form1->btnConnect.Click();
    EXPECT_NE(failure.find("10060"), std::string::npos) << failure;
    EXPECT_EQ(ticksDuringTheWait, 0) << "the 100 ms timer ticked inside the Send";
    auto until = Clock::now() + 20s;
    while (ticks == 0 && Clock::now() < until) {
        Application.ProcessMessages();
        Pause(10ms);
    }
    EXPECT_GT(ticks, 0) << "the timer ticks again once the Send has ended";
}

// Reading and composing a long message takes longer than the whole limit: counted from the press,
// the limit has passed when the first socket call comes, and the Send to a host that never answers
// ends then; counted from that call, it would wait a whole limit more.
TEST_F(Operations, SendLimitCountsFromThePress)
{
    SilentHost silent;
    ASSERT_TRUE(silent.Filled()) << "the backlog never filled";
    std::string failure;
    Clock::duration sending{};
    Form1->btnConnect.OnClick = [&] {
        Pause(2200ms);  // reading and composing a long message
        TIdTCPClient client;
        std::int32_t count = 0;
        client.TimeoutMs = 2000;
        auto started = Clock::now();
        try {
            DeliverCommand(client, count, "127.0.0.1", "1", "announce(0,10,[])", silent.Port());
        } catch (const std::exception& e) {
            failure = e.what();
        }
        sending = Clock::now() - started;
    };
    Form1->btnConnect.Click();
    EXPECT_NE(failure.find("10060"), std::string::npos) << failure;
    // A wait never ends before its deadline: a limit counted from the first socket call gives >= 2 s.
    EXPECT_LT(sending, 2000ms) << "the limit was counted from the first socket call";
}

// The half second (here scaled up) counts from the press, not from each wait: a Send made of two short
// waits shows busy, and drops keys, during its second one.
TEST_F(Operations, BusyPointerCountsFromThePressAcrossShortSteps)
{
    Application.BusyDelay = 3000ms;
    bool busyAfterFirstStep = true;
    bool busyAfterSecondStep = false;
    Form1->btnConnect.OnClick = [&] {
        WaitNothing(1500ms);  // the lookup, say
        busyAfterFirstStep = Application.Busy();
        WaitNothing(5000ms);  // then the connect
        busyAfterSecondStep = Application.Busy();
    };
    Form1->txtMsg.SetFocus();
    {
        // "a" before the busy pointer: held, then typed. "b" after it (counted from each wait, the
        // pointer would come only at 4.5 s): dropped.
        KeysLater keys({{300ms, "a"}, {3800ms, "b"}});
        Form1->btnConnect.Click();
    }
    Settle(1000ms);
    EXPECT_FALSE(busyAfterFirstStep);
    EXPECT_TRUE(busyAfterSecondStep) << "the busy pointer counted from each wait";
    EXPECT_EQ(Form1->txtMsg.ShownRows(), std::vector<std::string>{"a"});
}

// Escape cancels a Send silently: the message stays exactly as it was, and what was typed after the
// press (held, since it came before the busy pointer) is dropped with the Send.
TEST_F(Operations, KeysTypedBeforeACancelAreDroppedWithTheSend)
{
    Application.BusyDelay = 10000ms;
    SilentHost silent(ServicePort);
    ASSERT_TRUE(silent.Filled()) << "the backlog never filled";
    Form1->txtHost.SetText("localhost");
    Form1->txtMsg.SetText("Hold on");
    Form1->txtMsg.SetFocus();
    auto pressed = Clock::now();
    {
        KeysLater keys({{300ms, "xyz"}, {1500ms, "\x1b"}});
        Form1->btnConnect.Click();
    }
    EXPECT_LT(Clock::now() - pressed, 10000ms) << "Escape did not end the wait";
    Settle(1000ms);
    EXPECT_EQ(Form1->txtMsg.ShownRows(), std::vector<std::string>{"Hold on"});
}

// Keys typed during a Send that was started with Enter in the host box go where the focus is when
// they are replayed: the emptied message box, not the host box.
TEST_F(Operations, KeysHeldDuringASendGoToTheFocusOfTheMoment)
{
    Application.BusyDelay = 10000ms;
    Form1->btnConnect.OnClick = [&] {
        WaitNothing(2500ms);
        Form1->txtMsg.Clear();
        Form1->txtMsg.SetFocus();
    };
    Form1->txtHost.SetText("stage-pc");
    Form1->txtMsg.SetText("sent");
    Form1->txtHost.SetFocus();
    TypeKeys("\nnext");
    EXPECT_TRUE(SettleUntil([] { return Form1->txtMsg.ShownRows() == std::vector<std::string>{"next"}; }))
        << Form1->txtMsg.ShownRows()[0];
    EXPECT_EQ(Form1->txtHost.Text(), "stage-pc");
}

// One press, one Send: Enter pressed twice in the host box (or Alt+S, or S on the button) while the
// Send runs presses Send once; the second press is dropped, not replayed against the emptied box,
// while what is typed after it lands there.
TEST_F(Operations, SecondPressDuringASendIsDroppedAndTypingAfterItKept)
{
    Application.BusyDelay = 10000ms;
    struct Case {
        const char* name;
        TWinControl& focus;
        const char* keys;
    };
    for (const Case& c : {Case{"Enter twice in the host box", Form1->txtHost, "\n\nnext"},
                          Case{"S twice on the button", Form1->btnConnect, "ssnext"}}) {
        SCOPED_TRACE(c.name);
        int presses = 0;
        Form1->btnConnect.OnClick = [&] {
            ++presses;
            WaitNothing(2500ms);
            Form1->txtMsg.Clear();
            Form1->txtMsg.SetFocus();
        };
        Form1->txtMsg.SetText("sent");
        c.focus.SetFocus();
        TypeKeys(c.keys);
        EXPECT_TRUE(SettleUntil([] { return Form1->txtMsg.ShownRows() == std::vector<std::string>{"next"}; }))
            << Form1->txtMsg.ShownRows()[0];
        Settle(500ms);
        EXPECT_EQ(presses, 1);
    }
}

}  // namespace

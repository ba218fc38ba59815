// A handler is one operation, the same on both editions (linked into each one's window test): its
// socket waits keep the window's loop turning, but no other handler runs meanwhile; a Send's limit
// and the busy pointer count from the press, the work before its first socket call included; keys
// typed in a wait are held, however long it lasts, and then mean what they mean where they land: the
// same press twice is one, a press after typing a Send of its own; after a Send that failed or was
// cancelled, what was typed stays in the message box. Times are the tests' own, scaled up, so that a
// busy machine cannot move an event across a boundary.
#include "announce/Delivery.h"
#include "base/Thread.h"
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

    // A wait of a handler on something that never comes, ended by its deadline.
    static void WaitNothing(std::chrono::milliseconds time) { net::Pause(Clock::now() + time); }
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
// waits shows busy during its second one. Keys typed before and after the pointer showed both arrive.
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
        // "a" before the busy pointer, "b" after it (counted from each wait, the pointer would come
        // only at 4.5 s).
        KeysLater keys({{300ms, "a"}, {3800ms, "b"}});
        Form1->btnConnect.Click();
    }
    Settle(1000ms);
    EXPECT_FALSE(busyAfterFirstStep);
    EXPECT_TRUE(busyAfterSecondStep) << "the busy pointer counted from each wait";
    EXPECT_EQ(Form1->txtMsg.ShownRows(), std::vector<std::string>{"ab"});
}

// However long a Send waits, every key typed meanwhile arrives, in order, in the box where it lands
// after it; the busy pointer shows from half a second on, as ever.
TEST_F(Operations, EveryKeyTypedDuringALongSendArrives)
{
    bool busy = false;
    Form1->btnConnect.OnClick = [&] {
        WaitNothing(4000ms);
        busy = Application.Busy();
        Form1->txtMsg.Clear();
        Form1->txtMsg.SetFocus();
    };
    Form1->txtHost.SetFocus();
    {
        KeysLater keys({{100ms, "Doors "}, {1500ms, "open "}, {3000ms, "at eight"}});
        Form1->btnConnect.Click();
    }
    EXPECT_TRUE(busy);
    EXPECT_TRUE(SettleUntil([] { return Form1->txtMsg.ShownRows() == std::vector<std::string>{"Doors open at eight"}; }))
        << Form1->txtMsg.ShownRows()[0];
    EXPECT_EQ(Form1->txtHost.Text(), "");
}

// Escape cancels a Send silently: the message stays as it was, and what was typed after the press
// stays in the box on a row of its own after it, to be sent when the operator chooses.
TEST_F(Operations, KeysTypedBeforeACancelStayAfterTheMessage)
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
    EXPECT_EQ(Form1->txtMsg.ShownRows(), (std::vector<std::string>{"Hold on", "xyz"}));
}

// Escape while a Send watches the connection after its last byte ends the watch only: the lines are
// out, so the Send is done (the message box emptied, as after any Send), and what was typed meanwhile
// lands there as after any Send that went out.
TEST_F(Operations, EscapeDuringTheWatchEndsTheWatchAndTheSendIsDone)
{
    Application.BusyDelay = 20000ms;
    TestService::Options port23;
    port23.port = ServicePort;
    TestService service(port23);
    Form1->IdTCPClient1.WatchMs = 20000;  // the tests' own: the Escape surely comes during it
    Form1->txtHost.SetText("localhost");
    Form1->txtMsg.SetText("Doors open");
    Form1->txtMsg.SetFocus();
    auto pressed = Clock::now();
    std::vector<std::string> boxes = AnswerErrorBoxes([&] {
        KeysLater keys({{500ms, "xy"}, {1500ms, "\x1b"}});
        Form1->btnConnect.Click();
    });
    EXPECT_LT(Clock::now() - pressed, 15000ms) << "Escape did not end the watch";
    EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
    ASSERT_TRUE(service.WaitFor([&] { return service.Lines(0).size() == 2; }));
    EXPECT_EQ(service.Lines(0)[1], "announce(0,10,[Doors open])");
    EXPECT_TRUE(SettleUntil([] { return Form1->txtMsg.ShownRows() == std::vector<std::string>{"xy"}; }))
        << testing::PrintToString(Form1->txtMsg.ShownRows());
}

// A Send that fails sends nothing typed meanwhile: the error box tells why, and the next message (and
// any after it, each press of Send a new row) waits in the box after the kept one.
TEST_F(Operations, TypingDuringAFailedSendStaysAfterTheMessage)
{
    int presses = 0;
    Form1->btnConnect.OnClick = [&] {
        ++presses;
        WaitNothing(2500ms);
        throw std::runtime_error("Refused");
    };
    Form1->txtMsg.SetText("first");
    Form1->txtHost.SetFocus();
    std::vector<std::string> boxes = AnswerErrorBoxes([] {
        KeysLater keys({{300ms, std::string("\nsecond") + AltS + "thirx\by"}});
        Form1->btnConnect.Click();
    });
    EXPECT_EQ(boxes, std::vector<std::string>{"Refused."});
    Settle(1000ms);
    EXPECT_EQ(presses, 1) << "a press held during the failed Send was carried out";
    EXPECT_EQ(Form1->txtMsg.ShownRows(), (std::vector<std::string>{"first", "second", "thiry"}));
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
                          Case{"S twice on the button", Form1->btnConnect, "ssnext"},
                          // S presses the button where it is typed, but lands as text in the box.
                          Case{"Enter on the button, then a word with S", Form1->btnConnect, "\nStay"}}) {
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
        std::string expected = std::string(c.keys).find("Stay") != std::string::npos ? "Stay" : "next";
        EXPECT_TRUE(SettleUntil([&] { return Form1->txtMsg.ShownRows() == std::vector<std::string>{expected}; }))
            << Form1->txtMsg.ShownRows()[0];
        Settle(500ms);
        EXPECT_EQ(presses, 1);
    }
}

// Sends pressed faster than they finish: each press after typing is a Send of what was typed since the
// one before, carried out in order after it, however many come.
TEST_F(Operations, QuickSendsAreEachTheirOwn)
{
    std::vector<std::string> sent;
    Form1->btnConnect.OnClick = [&] {
        sent.push_back(Form1->txtMsg.ShownRows()[0]);
        WaitNothing(300ms);  // the watch after the last byte
        Form1->txtMsg.Clear();
        Form1->txtMsg.SetFocus();
    };
    Form1->txtMsg.SetFocus();
    // Typed on, message after message, while the Sends run: a message's text and its press can fall
    // into different Sends, and several messages into one.
    std::vector<std::pair<std::chrono::milliseconds, std::string>> plan;
    std::vector<std::string> expected;
    for (int i = 1; i <= 24; ++i) {
        std::string text = "m" + std::to_string(100 + i);
        expected.push_back(text);
        plan.emplace_back(130ms * (i - 1), text + AltS);
    }
    KeysLater typing(plan);
    EXPECT_TRUE(SettleUntil([&] { return sent.size() >= expected.size() && !Application.Waiting(); }));
    Settle(500ms);
    EXPECT_EQ(sent, expected);
}

// What a wait keeps is bounded: past MaxHeldKeys a key is refused (with the system's beep), as a full
// box refuses one; Escape still cancels.
TEST_F(Operations, HeldKeysAreBounded)
{
    TApplication::Operation operation(Application);
    TWaitEvent key;
    key.input = TWaitInput::Key;
    key.id = TPressId{TPressId::Key, 'a', 0};
    for (int i = 0; i < TApplication::MaxHeldKeys; ++i) {
        ASSERT_EQ(Application.WhileWaiting(key), TWaitAction::Hold) << i;
    }
    EXPECT_EQ(Application.WhileWaiting(key), TWaitAction::Refuse);
    TWaitEvent escape;
    escape.input = TWaitInput::Escape;
    EXPECT_EQ(Application.WhileWaiting(escape), TWaitAction::Cancel);
}

}  // namespace

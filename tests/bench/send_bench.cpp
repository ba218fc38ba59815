// Send benchmark: the main window with a 1 MiB message of 50,000 rows; the time from pressing Send
// (the handler the key press runs) until the last byte of the command has reached the test service
// on port 23, and the part of it spent reading the rows from the message box. Then a one-line
// message: the time from pressing Send to the emptied box, with the watch for a service that
// refuses the lines and without it (WatchMs 0). Last, type-ahead: keys typed through a Send that
// waits 3 s, and how long after each key it shows in the box, the replay after the Send included.
// Prints medians of RUNS sends (default 5). Needs port 23 (a private network namespace) and a screen.
#include "announce/AnnounceCommand.h"
#include "base/Thread.h"
#include "support/MainWindow.h"
#include "support/TestService.h"
#include "window/Announcer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A Send that waits 3 s (a slow name server, say) with a key typed every 100 ms from its press on:
// for each key, the time from typing it to seeing it in the message box.
void TypeAhead()
{
    const std::string typed = "Doors open at eight, mind the step";
    Form1->btnConnect.OnClick = [] {
        net::Wakeup never;
        try {
            net::WaitFor(never.Get(), Clock::now() + std::chrono::seconds(3));
        } catch (const std::exception&) {
            // the 3 s: what this Send is for
        }
        Form1->txtMsg.Clear();
        Form1->txtMsg.SetFocus();
    };
    Form1->txtMsg.SetText("");
    Form1->txtHost.SetFocus();
    std::vector<Clock::time_point> typedAt(typed.size());
    Clock::time_point sendEnded;
    {
        TThread typing([&] {
            for (std::size_t i = 0; i < typed.size(); ++i) {
                Pause(std::chrono::milliseconds(i == 0 ? 50 : 100));
                typedAt[i] = Clock::now();
                TypeKeys(std::string(1, typed[i]));
            }
        });
        Form1->btnConnect.Click();
        sendEnded = Clock::now();
        std::vector<double> shown(typed.size(), -1);
        for (auto until = Clock::now() + std::chrono::seconds(30); Clock::now() < until && shown.back() < 0;) {
            Application.ProcessMessages();
            std::string now = Form1->txtMsg.ShownRows()[0];
            for (std::size_t i = 0; i < typed.size() && i < now.size(); ++i) {
                if (shown[i] < 0 && now.compare(0, i + 1, typed, 0, i + 1) == 0) {
                    shown[i] = Ms(Clock::now() - typedAt[i]);
                }
            }
            Pause(std::chrono::milliseconds(1));
        }
        // The longest wait is the first key's: held for the whole Send. The replay's own cost shows in
        // the last key held (how long after the Send's end it showed) and in the keys typed after it.
        std::size_t during = 0;
        double longest = 0, lastHeldAfterTheSend = 0, longestTypedAfter = 0;
        for (std::size_t i = 0; i < typed.size(); ++i) {
            longest = std::max(longest, shown[i]);
            if (typedAt[i] < sendEnded) {
                ++during;
                lastHeldAfterTheSend = shown[i] - Ms(sendEnded - typedAt[i]);
            } else {
                longestTypedAfter = std::max(longestTypedAfter, shown[i]);
            }
        }
        std::printf("type-ahead through a 3 s Send: %zu of %zu keys typed during it; longest key-to-box %.1f ms (the "
                    "first key, held for the Send); the last key held shown %.1f ms after the Send ended; keys typed "
                    "after it: longest %.1f ms\n",
                    during, typed.size(), longest, lastHeldAfterTheSend, longestTypedAfter);
    }
}

}  // namespace

int main()
{
    const int runs = std::getenv("RUNS") ? std::atoi(std::getenv("RUNS")) : 5;
    StartApplication();
    Application.Title = "Halvane Announcer";
    OpenMainWindow();

    // 50,000 rows of 20 characters and a line break: 1 MiB of text that the box does not need to wrap.
    std::string message;
    for (int row = 0; row < 50000; ++row) {
        char text[32];
        std::snprintf(text, sizeof text, "Row %05d of message", row);
        message += text;
        message += "\r\n";
    }
    TestService::Options port23;
    port23.port = 23;
    TestService service(port23);
    Form1->txtHost.SetText("localhost");
    std::vector<double> sends, reads;
    for (int run = 0; run < runs; ++run) {
        Form1->txtMsg.SetText(message);
        Application.ProcessMessages();
        auto readStart = Clock::now();
        std::vector<std::string> rows = Form1->txtMsg.ShownRows();
        reads.push_back(Ms(Clock::now() - readStart));
        std::string joined;
        JoinMessageRows(rows, joined);
        // The command line, and the PIN line (empty) ahead of it on the first Send.
        std::size_t wire = ComposeCommand(PulsatingCode, "10", joined).size() + 2 + (run == 0 ? 2 : 0);
        std::size_t before = service.ConnectionCount() ? service.Received(0).size() : 0;

        auto start = Clock::now();
        Form1->btnConnect.Click();
        bool arrived = service.WaitFor([&] { return service.ConnectionCount() > 0 && service.Received(0).size() >= before + wire; },
                                       std::chrono::seconds(120));
        sends.push_back(Ms(Clock::now() - start));
        std::printf("send %d: %zu rows, %zu bytes on the wire%s, %.1f ms (rows read in %.1f ms)\n", run + 1,
                    rows.size(), wire, arrived ? "" : " NOT ALL ARRIVED", sends.back(), reads.back());
        std::fflush(stdout);
    }
    std::printf("median of %d: %.1f ms from pressing Send to the last byte at the service; reading the rows: %.1f ms\n",
                runs, Median(sends), Median(reads));
    for (int watchMs : {Form1->IdTCPClient1.WatchMs, 0}) {
        Form1->IdTCPClient1.WatchMs = watchMs;
        std::vector<double> emptied;
        for (int run = 0; run < runs; ++run) {
            Form1->txtMsg.SetText("Doors open at eight");
            Application.ProcessMessages();
            auto start = Clock::now();
            Form1->btnConnect.Click();  // returns with the box emptied
            emptied.push_back(Ms(Clock::now() - start));
        }
        std::printf("one-line message, watch %d ms: median %.1f ms from pressing Send to the emptied box\n", watchMs,
                    Median(emptied));
    }
    std::fflush(stdout);
    TypeAhead();
    std::fflush(stdout);
    CloseMainWindow();
    return 0;
}

// Send benchmark: the main window with a 1 MiB message of 50,000 rows; the time from pressing Send
// (the handler the key press runs) until the last byte of the command has reached the test service
// on port 23, and the part of it spent reading the rows from the message box. Then a one-line
// message: the time from pressing Send to the emptied box, with the watch for a service that
// refuses the lines and without it (WatchMs 0). Prints medians of RUNS sends (default 5). Needs port
// 23 (a private network namespace) and a screen.
#include "announce/AnnounceCommand.h"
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

}  // namespace

int main()
{
    const int runs = std::getenv("RUNS") ? std::atoi(std::getenv("RUNS")) : 5;
    Application.Initialize();
    Application.Title = "Halvane Announcer";
    Application.CreateForm(Form1);
    Form1->Show();
    Application.ProcessMessages();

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
    Application.DestroyMainForm();
    return 0;
}

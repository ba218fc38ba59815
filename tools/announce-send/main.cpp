// announce-send: sends one announcement to one or more services from a script (a whole venue at once),
// with the same command composition, TCP client and limit as the window. Start and end: the options,
// the stop, the hosts, the announcement, the venue and the report (each in its own file).
#include "Announcement.h"
#include "HostsFile.h"
#include "Options.h"
#include "Report.h"
#include "Venue.h"

#include "base/Console.h"
#include "Version.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

enum Exit { Sent = 0, NotSent = 1, UsageError = 2 };

// Help and version text go where they are asked for; one that cannot be written is no success.
int Print(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    if (!OutputWritten()) {
        std::fprintf(stderr, "announce-send: cannot write to standard output: %s\n", std::strerror(errno ? errno : EIO));
        return NotSent;
    }
    return Sent;
}

int Run(const std::vector<std::string>& arguments)
{
    Options o = ParseOptions(arguments);
    if (o.action == Options::Help) {
        return Print(HelpText());
    }
    if (o.action == Options::Version) {
        return Print(std::string("announce-send ") + ANNOUNCER_VERSION + "\n");
    }
    // From here on an interrupt stops the run, reading a long message from standard input included,
    // and the hosts not done are reported.
    RunStop& stop = RunStop::Instance();
    OnInterrupt([]() noexcept { RunStop::Instance().Request(); });
    std::vector<std::string> hosts = VenueHosts(o);
    std::optional<Announcement> announcement = ComposeAnnouncement(o, [&] { return stop.Requested(); });
    std::size_t sent = 0;
    std::size_t unconfirmed = 0;
    if (!announcement) {
        for (const std::string& host : hosts) {
            VenueResult cancelled;
            cancelled.fixed = CancelledText;
            ReportResult(host, cancelled, o.json);
        }
    } else {
        // Room for every host's connection at once where the system gives it; --jobs bounds only those
        // being made and sent on.
        net::AllowConnections(static_cast<int>(std::min<std::size_t>(hosts.size(), 1 << 20)));
        int connections = std::max(1, net::ConnectionsAvailable());
        int jobs = std::min({o.jobs, static_cast<int>(hosts.size()), connections});
        Venue venue(hosts, *announcement, o.port, stop);
        venue.Deliver(jobs, connections, [&](std::size_t i, const VenueResult& result) { ReportResult(hosts[i], result, o.json); });
        sent = venue.Sent();
        unconfirmed = venue.Unconfirmed();
    }
    ReportSummary(sent, unconfirmed, hosts.size());
    if (!OutputWritten()) {
        std::fprintf(stderr, "announce-send: cannot write the results to standard output: %s\n", std::strerror(errno));
        return NotSent;
    }
    return sent == hosts.size() ? Sent : NotSent;
}

}  // namespace

int main(int argc, char** argv)
{
    KeepStandardStreamsOpen();
    UseSystemLibrariesOnly();
    UseUtf8Console();
    int status;
    try {
        status = Run(ProgramArguments(argc, argv));
    } catch (const Usage& error) {
        std::fprintf(stderr, "announce-send: %s\nTry 'announce-send --help'.\n", error.what());
        status = UsageError;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "announce-send: %s\n", error.what());
        status = NotSent;
    }
    RunEnded();
    return status;
}

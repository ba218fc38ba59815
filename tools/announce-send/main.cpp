// announce-send: sends one announcement to one or more services from a script (a whole venue at once),
// with the same command composition, TCP client and limit as the window.
#include "announce/AnnounceCommand.h"
#include "announce/Delivery.h"
#include "components/Abort.h"
#include "components/Console.h"
#include "components/ErrorText.h"
#include "components/Text.h"
#include "components/Thread.h"
#include "settings/SavedPin.h"
#include "Version.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char PinVariable[] = "ANNOUNCER_PIN";

enum Exit { Sent = 0, NotSent = 1, UsageError = 2 };

const char Help[] =
    "usage: announce-send (--host HOST | --hosts-file FILE) ... [--scrolling | --pulsating]\n"
    "                     [--duration TEXT] [--port N] [--pin-stdin] [--jobs N] [--json] [LINE ...]\n"
    "\n"
    "Sends one announcement to every HOST, many at once: connects to its port 23 (or N), sends the\n"
    "PIN line and the announce command line, and closes the connection. A host that does not answer\n"
    "is given up 30 seconds after its turn began, its name lookup included.\n"
    "\n"
    "  --host HOST     a service to send to (a name, an IPv4 address, or an IPv6 address, bare or in\n"
    "                  brackets); give it once for each service\n"
    "  --hosts-file FILE  the services in a file, one a line; blank lines and lines starting with #\n"
    "                  are skipped, spaces around a name ignored. It comes before the --host ones.\n"
    "                  A host named twice (in any letter case, with or without a final dot) is\n"
    "                  sent to, and reported, once. UTF-8 with or without its byte order mark;\n"
    "                  UTF-16 and files over 64 MiB are refused.\n"
    "  --jobs N        at most N connections at once (default 1024; fewer when few files may be open)\n"
    "  --json          the result lines as JSON objects, one a line\n"
    "  --pulsating     the message pulsates (the default)\n"
    "  --scrolling     the message scrolls\n"
    "  --duration TEXT the duration, sent as given (default 10)\n"
    "  --port N        the service port (default 23)\n"
    "  --pin-stdin     read the PIN from the first line of standard input\n"
    "  --help, --version\n"
    "\n"
    "The message's lines are the LINE arguments or, when there are none, the lines of standard\n"
    "input; they are joined with the separator byte 0xAC (the sign ¬) as the window joins them.\n"
    "A line break inside an argument starts a new line, as if the parts were given one by one.\n"
    "A PIN or duration holding a line break or another control character, or a message or standard\n"
    "input holding a NUL character, is refused: the service would take the rest as a command of its\n"
    "own. Standard input that is closed or cannot be read is refused too, never sent as empty.\n"
    "\n"
    "The PIN is never taken from the command line, where other users could read it. It comes from\n"
    "--pin-stdin, else from the environment variable ANNOUNCER_PIN, else from the PIN that Halvane\n"
    "Announcer saved for this user; one saved but not readable (a locked or absent keyring) is a usage\n"
    "error. Without any of them the PIN line is empty.\n"
    "\n";

const char HelpEnd[] =
    "\n"
    "Prints one line per host, in the order given, each as soon as it and all before it are known:\n"
    "\"HOST: sent\" or \"HOST: \" and the error the window would show; with --json\n"
    "{\"host\": \"HOST\", \"sent\": true} or {\"host\": \"HOST\", \"sent\": false, \"error\": \"...\"}.\n"
    "Then, on standard error, how many of the services took the announcement.\n"
    "Exit status: 0 when every host took the announcement, 1 when any did not, 2 for a usage error.\n"
    "\n"
    "A whole venue, the displays listed in a file:\n"
    "  ANNOUNCER_PIN=1234 announce-send --hosts-file venue-displays.txt --scrolling \"Doors open at eight\"\n";

struct Usage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Enough that a venue's switched-off signs (a few hundred, each holding a connection for the whole
// limit) never hold up the others; the open-file limit is raised to match.
constexpr int DefaultJobs = 1024;

struct Options {
    std::vector<std::string> hosts;
    std::vector<std::string> hostsFiles;
    int jobs = DefaultJobs;
    bool json = false;
    std::string typeCode = PulsatingCode;
    std::string duration = "10";
    int port = ServicePort;
    bool pinFromStdin = false;
    std::vector<std::string> lines;
};

Options Parse(const std::vector<std::string>& argv)
{
    Options o;
    bool typeGiven = false;
    const std::size_t argc = argv.size();
    for (std::size_t i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw Usage(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--host") {
            o.hosts.push_back(value());
        } else if (arg == "--hosts-file") {
            o.hostsFiles.push_back(value());
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "--jobs") {
            std::string text = value();
            char* end = nullptr;
            long jobs = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || jobs < 1 || jobs > 100000) {
                throw Usage("--jobs takes a number from 1 to 100000");
            }
            o.jobs = static_cast<int>(jobs);
        } else if (arg == "--pulsating" || arg == "--scrolling") {
            std::string code = arg == "--scrolling" ? ScrollingCode : PulsatingCode;
            if (typeGiven && code != o.typeCode) {
                throw Usage("--pulsating and --scrolling exclude each other");
            }
            typeGiven = true;
            o.typeCode = code;
        } else if (arg == "--duration") {
            o.duration = value();
        } else if (arg == "--port") {
            std::string text = value();
            char* end = nullptr;
            long port = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || port < 1 || port > 65535) {
                throw Usage("--port takes a number from 1 to 65535");
            }
            o.port = static_cast<int>(port);
        } else if (arg == "--pin-stdin") {
            o.pinFromStdin = true;
        } else if (arg == "--pin" || arg.rfind("--pin=", 0) == 0) {
            throw Usage("the PIN is not taken from the command line; use ANNOUNCER_PIN or --pin-stdin");
        } else if (arg == "--") {
            o.lines.insert(o.lines.end(), argv.begin() + static_cast<std::ptrdiff_t>(i) + 1, argv.end());
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw Usage("unknown option " + arg);
        } else {
            o.lines.push_back(arg);
        }
    }
    if (o.hosts.empty() && o.hostsFiles.empty()) {
        throw Usage("no --host given");
    }
    return o;
}

// The name on one line of a hosts file; empty for a blank line or a comment.
std::string HostOnLine(std::string line)
{
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') {
        return std::string();
    }
    auto last = line.find_last_not_of(" \t");
    return line.substr(first, last - first + 1);
}

// Larger hosts files are not a venue's list (a device, say, that never ends).
constexpr std::size_t MaxHostsFile = 64u << 20;

// At most `limit` bytes; false when there were more.
bool ReadAll(std::FILE* in, std::string& text, std::size_t limit = static_cast<std::size_t>(-1))
{
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        if (text.size() + got > limit) {
            return false;
        }
        text.append(buffer, got);
    }
    return true;
}

// The name a host is known by, for telling the same one given twice: letters in one case, no final
// dot (the root's, which names the same host), an IPv6 address without its brackets.
std::string HostKey(std::string host)
{
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    for (char& c : host) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (host.size() > 1 && host.back() == '.') {
        host.pop_back();
    }
    return host;
}

// The services in their order: the files' first, then the --host ones; each once, where it first
// stands, so that no sign shows the announcement twice.
std::vector<std::string> Hosts(const Options& o)
{
    std::vector<std::string> named;
    for (const std::string& file : o.hostsFiles) {
        // Read whole with stdio: the streams library would triple the program's size.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(OpenFile(file, "rb"), std::fclose);
        if (!in) {
            throw Usage("cannot read the hosts file " + file);
        }
        std::string text;
        if (!ReadAll(in.get(), text, MaxHostsFile)) {
            throw Usage("the hosts file " + file + " is larger than 64 MiB: not a list of hosts");
        }
        if (std::ferror(in.get())) {
            throw Usage("cannot read the hosts file " + file);
        }
        // Windows tools write a byte order mark: UTF-8's is skipped; UTF-16 text is not read as bytes.
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            text.erase(0, 3);
        } else if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0) {
            throw Usage("the hosts file " + file + " is UTF-16 text; save it as UTF-8 (or as ANSI) and try again");
        }
        std::size_t before = named.size();
        int number = 0;
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = std::min(text.find('\n', start), text.size());
            std::string host = HostOnLine(text.substr(start, end - start));
            ++number;
            // A NUL or a control byte in a name would be cut off or misread by the name lookup.
            for (char c : host) {
                auto byte = static_cast<unsigned char>(c);
                if (byte < 0x20 || byte == 0x7F) {
                    throw Usage("line " + std::to_string(number) + " of the hosts file " + file +
                                " holds a control byte or NUL (UTF-16 text?)");
                }
            }
            if (!host.empty()) {
                named.push_back(host);
            }
            start = end + 1;
        }
        if (named.size() == before) {
            throw Usage("the hosts file " + file + " names no host");
        }
    }
    named.insert(named.end(), o.hosts.begin(), o.hosts.end());
    std::vector<std::string> hosts;
    std::set<std::string> seen;
    for (const std::string& host : named) {
        if (seen.insert(HostKey(host)).second) {
            hosts.push_back(host);
        }
    }
    return hosts;
}

// A value that goes on the wire inside the command line, checked by the window's rule: no line break
// or other control character, every character one the service takes. The PIN's are never named.
std::string LineValue(const std::string& value, const std::string& what, bool secret = false)
{
    try {
        RefuseControlCharacters(value, what, secret);
        return ServiceText(value, what, secret);
    } catch (const ETextRefused& refused) {
        throw Usage(refused.what());
    }
}

// A line of the message as the service takes it.
std::string MessageLine(const std::string& line, const std::string& what)
{
    if (line.find('\0') != std::string::npos) {
        throw Usage(what + " holds a NUL character, which would split the command");
    }
    try {
        return ServiceText(line, what);
    } catch (const ETextRefused& refused) {
        throw Usage(refused.what());
    }
}

std::string Pin(bool fromStdin, std::vector<std::string>& stdinLines)
{
    if (fromStdin) {
        if (stdinLines.empty()) {
            throw Usage("--pin-stdin: standard input is empty");
        }
        std::string pin = stdinLines.front();
        stdinLines.erase(stdinLines.begin());
        return pin;
    }
    if (std::optional<std::string> pin = EnvironmentText(PinVariable)) {
        return *pin;
    }
    TSavedPin saved = LoadSavedPin();
    if (saved.unreadable) {
        // An empty PIN line in its place would be refused by every sign, or worse, taken.
        throw Usage(std::string("the PIN Halvane Announcer saved for this user cannot be read (a locked, stopped or "
                                "absent keyring, say); give it with ") + PinVariable + " or --pin-stdin");
    }
    return saved.pin.value_or(std::string());
}

// The error text on one line: a line break becomes one space.
std::string OneLine(const std::string& text)
{
    std::string line;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!line.empty() && line.back() != ' ') {
                line += ' ';
            }
        } else {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line;
}

// Text for a JSON string: quotes, backslashes and control characters escaped.
std::string Json(const std::string& utf8)
{
    std::string out;
    for (char c : utf8) {
        auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

// One host's result line.
void Report(const std::string& host, const std::optional<std::string>& error, bool json)
{
    if (!json) {
        std::printf("%s: %s\n", host.c_str(), error ? error->c_str() : "sent");
    } else if (!error) {
        std::printf("{\"host\": \"%s\", \"sent\": true}\n", Json(ValidUtf8(host)).c_str());
    } else {
        std::printf("{\"host\": \"%s\", \"sent\": false, \"error\": \"%s\"}\n", Json(ValidUtf8(host)).c_str(),
                    Json(ValidUtf8(*error)).c_str());
    }
    std::fflush(stdout);
}

// Set and signalled when the operator interrupts the run (Ctrl+C, SIGTERM): every worker's wait ends.
std::atomic<bool> stopRequested{false};
net::Wakeup* stopRun = nullptr;

void Interrupted() noexcept
{
    stopRequested = true;
    if (stopRun) {
        stopRun->Signal();
    }
}

// A worker's socket waits: they block the worker, and end at once when the run is stopped.
class StoppableWaiter : public net::Waiter {
public:
    explicit StoppableWaiter(const net::Wakeup& stop) : stop_(stop.Get()) {}
    net::WaitResult Wait(const net::Waitable* what, std::size_t count, net::Deadline deadline) override
    {
        return net::BlockingWait(what, count, deadline, &stop_);
    }

private:
    net::Waitable stop_;
};

// The announcement delivered to many services at once: workers take the hosts in turn, each on a
// connection of its own with the window's limit, and hand each connection, all its bytes sent, to
// one watcher, which keeps an eye on all of them at once for the window's watch (a service that
// resets or closes it did not take the lines). Results are handed on in the hosts' order, each as
// soon as it and every one before it are known. A stopped run starts no more hosts, resets the
// connections still sending (no service sees half a line that looks ended), and reports the rest as
// cancelled.
class Venue {
public:
    Venue(const std::vector<std::string>& hosts, const std::string& pin, const std::string& command, int port)
        : hosts_(hosts), pin_(pin), command_(command), port_(port), results_(hosts.size())
    {
    }

    // Delivers with up to `workers` threads (fewer where the system will not start more; none at all
    // is a usage error, before anything is sent); `report(i, error)` runs on this thread for each host
    // in order.
    void Deliver(int workers, const std::function<void(std::size_t, const std::optional<std::string>&)>& report)
    {
        connections_ = workers;
        std::vector<TThread> threads;
        try {
            threads.emplace_back([this] { Watch(); });
            for (int w = 0; w < workers; ++w) {
                threads.emplace_back([this] { Work(); });
            }
        } catch (const std::exception& error) {
            if (threads.size() < 2) {
                Interrupted();
                Finish(threads);
                throw Usage(std::string("cannot start the workers: ") + error.what());
            }
        }
        for (std::size_t i = 0; i < hosts_.size(); ++i) {
            std::unique_lock<TMutex> hold(lock_);
            known_.Wait(hold, [&] { return results_[i].has_value(); });
            std::optional<std::string> error = results_[i]->error;
            hold.unlock();
            report(i, error);
        }
        Finish(threads);
    }

    std::size_t Sent() const
    {
        return static_cast<std::size_t>(std::count_if(results_.begin(), results_.end(), [](const auto& r) { return r && !r->error; }));
    }

    net::Wakeup& Stop() { return stop_; }

private:
    struct Result {
        std::optional<std::string> error;  // none: sent
    };
    struct Watched {
        std::size_t index;
        std::unique_ptr<TIdTCPClient> client;
        net::Deadline until;
    };

    void Finish(std::vector<TThread>& threads)
    {
        {
            std::lock_guard<TMutex> hold(lock_);
            workersDone_ = true;  // the watcher ends once its list is empty
        }
        threads.clear();  // joins them all
    }

    static bool Stopped() { return stopRequested.load(); }

    void Work()
    {
        StoppableWaiter waiter(stop_);
        net::SetWaiter(&waiter);
        for (;;) {
            std::size_t i;
            {
                // A connection under watch is still open: together they stay within the limit.
                std::unique_lock<TMutex> hold(lock_);
                known_.Wait(hold, [&] { return open_ < connections_ || next_ >= hosts_.size() || Stopped(); });
                if (next_ >= hosts_.size()) {
                    return;
                }
                i = next_++;
                ++open_;
            }
            if (Stopped()) {
                Known(i, Result{std::string(CancelledText)});
                continue;
            }
            try {
                DeliverTo(i);
            } catch (...) {
                // Out of memory even for the error's text: a short one needs none of it.
                Known(i, Result{std::string("no memory")});
            }
        }
    }

    void DeliverTo(std::size_t i)
    {
        try {
            auto client = std::make_unique<TIdTCPClient>();
            client->WatchMs = 0;  // the watcher keeps the eye on it, beside all the others
            std::int32_t cutOffCount = 0;
            DeliverCommand(*client, cutOffCount, hosts_[i], pin_, command_, port_);
            std::lock_guard<TMutex> hold(lock_);
            watched_.push_back(Watched{i, std::move(client), net::Clock::now() + std::chrono::milliseconds(WatchMs)});
        } catch (const EAbort&) {
            Known(i, Result{std::string(CancelledText)});
        } catch (const std::exception& error) {
            Known(i, Result{OneLine(ErrorBoxText(error.what()))});
        }
    }

    // Every connection handed over is looked at every few milliseconds until its watch ends.
    void Watch()
    {
        for (;;) {
            std::vector<Watched> batch;
            bool done;
            {
                std::lock_guard<TMutex> hold(lock_);
                batch.swap(watched_);
                done = workersDone_ && batch.empty();
            }
            if (done) {
                return;
            }
            bool stopped = Stopped();
            std::vector<Watched> still;
            for (Watched& w : batch) {
                try {
                    w.client->Watch();  // without waiting: WatchMs is 0
                } catch (const std::exception& error) {
                    Known(w.index, Result{OneLine(ErrorBoxText(error.what()))});
                    continue;
                }
                // All its bytes went out: a stopped run does not wait for the rest of the watch.
                if (stopped || net::Clock::now() >= w.until) {
                    w.client->Disconnect();
                    Known(w.index, Result{});
                } else {
                    still.push_back(std::move(w));
                }
            }
            {
                std::lock_guard<TMutex> hold(lock_);
                for (Watched& w : still) {
                    watched_.push_back(std::move(w));
                }
            }
            net::BlockingWait(tick_.Get(), net::Clock::now() + std::chrono::milliseconds(10));
        }
    }

    void Known(std::size_t i, Result result)
    {
        std::lock_guard<TMutex> hold(lock_);
        results_[i] = std::move(result);
        --open_;
        known_.NotifyAll();
    }

    static constexpr int WatchMs = 300;  // as long as the window watches (TIdTCPClient::WatchMs)
    static constexpr const char* CancelledText = "cancelled";

    const std::vector<std::string>& hosts_;
    const std::string& pin_;
    const std::string& command_;
    int port_;
    net::Wakeup stop_;
    TMutex lock_;
    TCondition known_;
    std::size_t next_ = 0;
    int connections_ = 1;  // at most this many open at once, watched ones included
    int open_ = 0;
    net::Wakeup tick_;  // never signalled: the watcher's pause
    bool workersDone_ = false;
    std::vector<Watched> watched_;
    std::vector<std::optional<Result>> results_;
};

int Run(const std::vector<std::string>& argv)
{
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (arg == "--help") {
            std::fputs(Help, stdout);
            std::fputs(SystemTextHelp, stdout);
            std::fputs(HelpEnd, stdout);
            return Sent;
        }
        if (arg == "--version") {
            std::printf("announce-send %s\n", ANNOUNCER_VERSION);
            return Sent;
        }
    }
    Options o = Parse(argv);
    std::vector<std::string> input;
    if (o.pinFromStdin || o.lines.empty()) {
        // Never an empty or cut announcement for input that could not be read.
        if (StandardInputWasClosed()) {
            throw Usage("standard input is closed: give the message as arguments, or on standard input");
        }
        std::string text;
        errno = 0;
        ReadAll(stdin, text);
        if (std::ferror(stdin)) {
            throw Usage(std::string("cannot read standard input: ") + std::strerror(errno ? errno : EIO));
        }
        // Windows tools write a byte order mark: UTF-8's is no text.
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            text.erase(0, 3);
        }
        if (text.find('\0') != std::string::npos) {
            throw Usage("standard input holds a NUL character, which would split the command");
        }
        input = SplitLines(text);
    }
    // The window's rule: UTF-8 text, composed, in the service's code page, every character exactly.
    std::string pin = Pin(o.pinFromStdin, input);
    LineValue(pin, o.pinFromStdin ? "--pin-stdin" : PinVariable, true);  // the PIN goes out as it is checked
    std::string duration = LineValue(o.duration, "--duration");
    std::vector<std::string> lines;
    if (o.lines.empty()) {
        lines = input;
    } else {
        for (const std::string& argument : o.lines) {
            std::vector<std::string> parts = SplitLines(argument);
            lines.insert(lines.end(), parts.begin(), parts.end());
        }
    }
    for (std::string& line : lines) {
        line = MessageLine(line, o.lines.empty() ? "standard input" : "a message line");
    }
    std::string joined;
    JoinMessageRows(lines, joined);
    const std::string command = ComposeCommand(o.typeCode, duration, joined);

    std::vector<std::string> hosts = Hosts(o);
    Venue venue(hosts, pin, command, o.port);
    stopRun = &venue.Stop();
    OnInterrupt(Interrupted);
    int jobs = std::min<int>(o.jobs, static_cast<int>(hosts.size()));
    net::AllowConnections(jobs);
    venue.Deliver(std::min(jobs, std::max(1, net::ConnectionsAvailable())),
                  [&](std::size_t i, const std::optional<std::string>& error) { Report(hosts[i], error, o.json); });
    std::size_t sent = venue.Sent();
    std::fprintf(stderr, "%zu of %zu services took the announcement.\n", sent, hosts.size());
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "announce-send: cannot write the results to standard output: %s\n", std::strerror(errno));
        return NotSent;
    }
    return sent == hosts.size() ? Sent : NotSent;
}

}  // namespace

int main(int argc, char** argv)
{
    KeepStandardStreamsOpen();
    try {
        return Run(ProgramArguments(argc, argv));
    } catch (const Usage& error) {
        std::fprintf(stderr, "announce-send: %s\nTry 'announce-send --help'.\n", error.what());
        return UsageError;
    }
}

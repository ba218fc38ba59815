// announce-send's command line and its help.
#include "Options.h"

#include "base/Text.h"

#include <cstdlib>

// Turns the argument list into an Options value and supplies the help text. ParseOptions walks the
// arguments once, left to right, writing over the defaults the struct starts with; numeric values
// pass through Number, and a mistake leaves as a Usage exception, so the caller gets a finished
// Options or none. Hosts files and the PIN are not read here: the result only records where they
// are to come from.
const char PinVariable[] = "ANNOUNCER_PIN";

namespace {

// The defaults quoted here (1024 jobs, port 23, duration 10) are typed by hand, not taken from
// DefaultJobs or Options, so a changed default has to be changed here too.
const char Help[] =
    "usage: announce-send (--host HOST | --hosts-file FILE) ... [--scrolling | --pulsating]\n"
    "                     [--duration TEXT] [--port N] [--pin-stdin] [--jobs N] [--json] [LINE ...]\n"
    "\n"
    "Sends one announcement to every HOST, many at once: connects to its port 23 (or N), sends the\n"
    "PIN line and the announce command line, and closes the connection. A host that does not answer\n"
    "is given up 30 seconds after its turn began, its name lookup included. A name with several\n"
    "addresses is connected to as browsers do: the next address is tried 250 ms after the one\n"
    "before unless that one has failed, IPv6 and IPv4 taking turns, and the first to answer is used.\n"
    "\n"
    "  --host HOST     a service to send to (a name, an IPv4 address, or an IPv6 address, bare or in\n"
    "                  brackets); give it once for each service\n"
    "  --hosts-file FILE  the services in a file, one a line; blank lines and lines starting with #\n"
    "                  are skipped, spaces around a name ignored, and so is what follows a tab (a\n"
    "                  spreadsheet's next columns). It comes before the --host ones. A host named twice is sent to, and reported, once: names are compared\n"
    "                  as the name system compares them, the letters A-Z in any case, and a final\n"
    "                  dot (the root's) names the same host, also for the lookup. UTF-8 with or\n"
    "                  without its byte order mark; UTF-16 and files over 64 MiB are refused.\n"
    "  --jobs N        at most N connections being made and sent on at once (default 1024; fewer\n"
    "                  when few files may be open); a connection whose lines have all gone out is\n"
    "                  watched beside the others and holds no place\n"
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

// Kept apart from Help because HelpText puts SystemTextHelp between the two. The result lines
// shown repeat by hand what ReportResult prints, and must change with it.
const char HelpEnd[] =
    "\n"
    "Prints one line per host, in the order given, each as soon as it and all before it are known:\n"
    "\"HOST: sent\" or \"HOST: \" and the error the window would show; with --json\n"
    "{\"host\": \"HOST\", \"sent\": true} or {\"host\": \"HOST\", \"sent\": false, \"error\": \"...\"}.\n"
    "\"sent\" comes only after the service has kept the connection for 300 ms after the last byte (a\n"
    "sign that refuses a wrong PIN resets or closes it). Ctrl+C or SIGTERM (on Windows also the\n"
    "console's close and the session's end) stops the run: connections still sending are reset; a\n"
    "host whose lines had all gone out but whose 300 ms were not over is reported \"sent, not\n"
    "confirmed: stopped during the watch\" (with --json its \"status\" is \"unconfirmed\"): its sign\n"
    "may show the announcement; every other host not done is reported \"cancelled\".\n"
    "Then, on standard error, how many of the services took the announcement (and how many more got\n"
    "it, not confirmed).\n"
    "Exit status: 0 when every host took the announcement, 1 when any did not (or the results could\n"
    "not be written), 2 for a usage error.\n"
    "\n"
    "A whole venue, the displays listed in a file:\n"
    "  ANNOUNCER_PIN=1234 announce-send --hosts-file venue-displays.txt --scrolling \"Doors open at eight\"\n";

// A whole decimal number from `lowest` to `highest`, digits only (no sign, no space either side, as
// strtol would take before it); Usage naming the option otherwise.
int Number(const std::string& option, const std::string& text, long lowest, long highest)
{
    long number = 0;
    // The length limit counts leading zeros: "0000000023" has ten digits and is refused, though
    // its value is 23.
    bool digits = !text.empty() && text.size() <= 9;
    for (char c : text) {
        digits = digits && c >= '0' && c <= '9';
        number = number * 10 + (c - '0');
    }
    // The range alone would not do, since other characters add to the number as well: "1:" comes
    // to 1 * 10 + 10 = 20, which is a valid port. Both bounds are themselves allowed.
    if (!digits || number < lowest || number > highest) {
        throw Usage(option + " takes a number from " + std::to_string(lowest) + " to " + std::to_string(highest));
    }
    return static_cast<int>(number);
}

}  // namespace

std::string HelpText()
{
    return std::string(Help) + SystemTextHelp + HelpEnd;
}

// Repeated --host and --hosts-file options add up, while for --jobs, --duration and --port the
// last one wins. Message lines may stand between options and keep their order.
Options ParseOptions(const std::vector<std::string>& arguments)
{
    Options o;
    bool typeGiven = false;
    const std::size_t count = arguments.size();
    for (std::size_t i = 1; i < count; ++i) {
        const std::string& arg = arguments[i];
        // Moves `i` itself, so the loop goes on after the value: with --port at 3 and "8023" at 4,
        // the next argument looked at is 5. The value is taken whatever it looks like, so "--host
        // --json" names a host "--json".
        auto value = [&]() -> std::string {
            if (i + 1 >= count) {
                throw Usage(arg + " needs a value");
            }
            return arguments[++i];
        };
        if (arg == "--help") {
            // Returns before the check for a host, so --help works alone. Later arguments are not
            // looked at, but a mistake before it has already thrown.
            o.action = Options::Help;
            return o;
        } else if (arg == "--version") {
            o.action = Options::Version;
            return o;
        } else if (arg == "--host") {
            o.hosts.push_back(value());
            if (o.hosts.back().empty()) {
                throw Usage("--host needs a host name or address, not an empty text");
            }
        } else if (arg == "--hosts-file") {
            // Files and hosts go into separate lists, so their order relative to each other on the
            // command line is lost; VenueHosts puts the files first.
            o.hostsFiles.push_back(value());
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "--jobs") {
            o.jobs = Number(arg, value(), 1, 100000);
        } else if (arg == "--pulsating" || arg == "--scrolling") {
            std::string code = arg == "--scrolling" ? ScrollingCode : PulsatingCode;
            // `typeGiven` is needed because typeCode already holds the pulsating code by default:
            // without it, --scrolling alone would count as a conflict. The same option given twice
            // is accepted.
            if (typeGiven && code != o.typeCode) {
                throw Usage("--pulsating and --scrolling exclude each other");
            }
            typeGiven = true;
            o.typeCode = code;
        } else if (arg == "--duration") {
            o.duration = value();
        } else if (arg == "--port") {
            o.port = Number(arg, value(), 1, 65535);
        } else if (arg == "--pin-stdin") {
            o.pinFromStdin = true;
        } else if (arg == "--pin" || arg.rfind("--pin=", 0) == 0) {
            // Caught apart from the unknown options because that message repeats the argument, and
            // with "--pin=1234" would print the PIN.
            throw Usage("the PIN is not taken from the command line; use ANNOUNCER_PIN or --pin-stdin");
        } else if (arg == "--") {
            // All that follows "--" is message text, even when it starts with a dash: "-- --host
            // a" gives the lines "--host" and "a".
            o.lines.insert(o.lines.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw Usage("unknown option " + arg);
        } else {
            o.lines.push_back(arg);
        }
    }
    // Checked only after the loop, since a host may be named after the message lines.
    if (o.hosts.empty() && o.hostsFiles.empty()) {
        throw Usage("no --host given");
    }
    return o;
}

// announce-send: sends one announcement to one or more services from a script, with the same command
// composition and TCP client as the window.
#include "announce/AnnounceCommand.h"
#include "announce/Delivery.h"
#include "components/ErrorBox.h"
#include "components/SystemText.h"
#include "settings/SavedPin.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char Version[] = "0.1.0.1";
const char PinVariable[] = "ANNOUNCER_PIN";

enum Exit { Sent = 0, NotSent = 1, UsageError = 2 };

const char Help[] =
    "usage: announce-send --host HOST [--host HOST ...] [--scrolling | --pulsating]\n"
    "                     [--duration TEXT] [--port N] [--pin-stdin] [LINE ...]\n"
    "\n"
    "Sends one announcement to each HOST in turn: connects to its port 23 (or N), sends the PIN\n"
    "line and the announce command line, and closes the connection.\n"
    "\n"
    "  --host HOST     a service to send to; give it once for each service\n"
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
    "A PIN or duration holding a line break or a NUL byte, or a message or standard input holding\n"
    "a NUL byte, is refused: the service would take the rest as a command of its own.\n"
    "\n"
    "The PIN is never taken from the command line, where other users could read it. It comes from\n"
    "--pin-stdin, else from the environment variable ANNOUNCER_PIN, else from the PIN that Halvane\n"
    "Announcer saved for this user. Without any of them the PIN line is empty.\n"
    "\n";

const char HelpEnd[] =
    "\n"
    "Prints one line per host: \"HOST: sent\" or \"HOST: \" and the error the window would show.\n"
    "Exit status: 0 when every host took the announcement, 1 when any did not, 2 for a usage error.\n";

struct Usage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    std::vector<std::string> hosts;
    std::string typeCode = PulsatingCode;
    std::string duration = "10";
    int port = ServicePort;
    bool pinFromStdin = false;
    std::vector<std::string> lines;
};

Options Parse(int argc, char** argv)
{
    Options o;
    bool typeGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw Usage(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--host") {
            o.hosts.push_back(value());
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
            o.lines.insert(o.lines.end(), argv + i + 1, argv + argc);
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw Usage("unknown option " + arg);
        } else {
            o.lines.push_back(arg);
        }
    }
    if (o.hosts.empty()) {
        throw Usage("no --host given");
    }
    return o;
}

std::string ReadAll(std::FILE* in)
{
    std::string text;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        text.append(buffer, got);
    }
    return text;
}

// Lines as the message box would show pasted text: CR LF, LF and a lone CR each end a line (a line
// break left inside a line would reach the service as the end of the command), and a final line
// break ends the last line.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

// A value that goes on the wire inside one line must not end that line early.
void RefuseLineBreaks(const std::string& value, const std::string& what)
{
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        throw Usage(what + " holds a line break or a NUL byte, which would split the command");
    }
}

// Text as the service takes it.
std::string ServiceText(const std::string& text)
{
    std::string converted, offending;
    if (!ToServiceText(text, converted, offending)) {
        throw Usage(offending + " cannot be sent: it has no Windows-1252 character");
    }
    return converted;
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
    if (const char* pin = std::getenv(PinVariable)) {
        return pin;
    }
    return LoadSavedPin().value_or(std::string());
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

int Run(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(Help, stdout);
            std::fputs(SystemTextHelp, stdout);
            std::fputs(HelpEnd, stdout);
            return Sent;
        }
        if (arg == "--version") {
            std::printf("announce-send %s\n", Version);
            return Sent;
        }
    }
    Options o = Parse(argc, argv);
    std::vector<std::string> input;
    if (o.pinFromStdin || o.lines.empty()) {
        std::string text = ReadAll(stdin);
        if (text.find('\0') != std::string::npos) {
            throw Usage("standard input holds a NUL byte, which would split the command");
        }
        input = SplitLines(text);
    }
    // Every check looks at the bytes that go on the wire, after the conversion.
    std::string pin = ServiceText(Pin(o.pinFromStdin, input));
    RefuseLineBreaks(pin, o.pinFromStdin ? "--pin-stdin" : PinVariable);
    std::string duration = ServiceText(o.duration);
    RefuseLineBreaks(duration, "--duration");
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
        line = ServiceText(line);
        RefuseLineBreaks(line, o.lines.empty() ? "standard input" : "a message line");
    }
    std::string joined;
    JoinMessageRows(lines, joined);
    const std::string command = ComposeCommand(o.typeCode, duration, joined);

    int result = Sent;
    for (const std::string& host : o.hosts) {
        try {
            TIdTCPClient client;
            std::int32_t cutOffCount = 0;
            DeliverCommand(client, cutOffCount, host, pin, command, o.port);
            client.Disconnect();
            std::printf("%s: sent\n", host.c_str());
        } catch (const std::exception& error) {
            std::printf("%s: %s\n", host.c_str(), OneLine(ErrorBoxText(error.what())).c_str());
            result = NotSent;
        }
        std::fflush(stdout);
    }
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const Usage& error) {
        std::fprintf(stderr, "announce-send: %s\nTry 'announce-send --help'.\n", error.what());
        return UsageError;
    }
}

// announce-listen: a stand-in announcement service that prints every line it receives.
//
// Listens on one address and port (127.0.0.1:23 unless told otherwise), accepts any number of
// connections and prints each received line prefixed with its connection's number. Text is shown as
// Windows-1252 in UTF-8, so the line separator 0xAC reads as ¬; control bytes and bytes with no
// Windows-1252 character are shown as \xNN, and a backslash as \\.
#include "base/Console.h"
#include "net/IdTCPClient.h"
#include "net/Socket.h"
#include "base/Text.h"
#include "base/Windows1252.h"
#include "Version.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Shown(const std::string& bytes)
{
    std::string out;
    for (unsigned char b : bytes) {
        unsigned code = Windows1252ToUnicode(b);
        if (b == '\\') {
            out += "\\\\";
        } else if (b < 0x20 || b == 0x7F || code == 0) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            out += escaped;
        } else {
            AppendUtf8(out, code);
        }
    }
    return out;
}

// An error text on one line.
std::string OneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

void Print(unsigned connection, const std::string& text)
{
    std::printf("[%u] %s\n", connection, text.c_str());
    std::fflush(stdout);
}

const char Help[] =
    "usage: announce-listen [--address IPV4] [--port N]\n"
    "\n"
    "A stand-in announcement service for trying the announcer out: listens on one address and port,\n"
    "accepts any number of connections and prints every line it receives, prefixed with its\n"
    "connection's number. Text is shown as Windows-1252 in UTF-8, so the line separator byte 0xAC\n"
    "shows as the not sign (U+00AC); control bytes and bytes with no Windows-1252 character show as\n"
    "\\xNN, and a backslash as \\\\.\n"
    "\n"
    "  --address IPV4  the address to listen on (default 127.0.0.1)\n"
    "  --port N        the port to listen on (default 23; 0: any free port)\n"
    "  --help, --version\n"
    "\n"
    "Runs until it is stopped (Ctrl+C). Exit status 2 for a usage error, 1 when it cannot listen.\n";

int Usage()
{
    std::fputs(Help, stderr);
    return 2;
}

struct Connection {
    unsigned number;
    net::Socket socket;
    std::string pending;
};

// The connection's received bytes, printed line by line; false when it has ended (closed or reset).
bool Take(Connection& c)
{
    char buffer[65536];
    std::size_t got = 0;
    try {
        got = net::Receive(c.socket, buffer, sizeof buffer);
    } catch (const net::SocketError& e) {
        if (!c.pending.empty()) {
            Print(c.number, Shown(c.pending) + " (no line end)");
        }
        Print(c.number, "reset (error " + std::to_string(e.Code()) + ")");
        return false;
    }
    if (got == 0) {
        if (!c.pending.empty()) {
            Print(c.number, Shown(c.pending) + " (no line end)");
        }
        Print(c.number, "closed");
        return false;
    }
    c.pending.append(buffer, got);
    std::size_t end;
    while ((end = c.pending.find('\n')) != std::string::npos) {
        std::size_t textEnd = end > 0 && c.pending[end - 1] == '\r' ? end - 1 : end;
        Print(c.number, Shown(c.pending.substr(0, textEnd)));
        c.pending.erase(0, end + 1);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string addressText = "127.0.0.1";
    long port = 23;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(Help, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("announce-listen %s\n", ANNOUNCER_VERSION);
            return 0;
        }
        if ((arg == "--address" || arg == "--port") && i + 1 < argc) {
            std::string value = argv[++i];
            if (arg == "--address") {
                addressText = value;
            } else {
                char* end = nullptr;
                port = std::strtol(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || port < 0 || port > 65535) {
                    return Usage();
                }
            }
        } else {
            return Usage();
        }
    }
    std::uint32_t address = 0;
    if (!ParseDottedQuad(addressText, address)) {
        return Usage();
    }
    UseSystemLibrariesOnly();
    UseUtf8Console();
    net::Socket listener;
    try {
        static net::SocketLibrary library;
        // A queue that a whole venue's senders connecting at once fit in.
        listener = net::ListenIPv4(address, static_cast<std::uint16_t>(port), 1024);
        std::printf("listening on %s:%u\n", addressText.c_str(), net::LocalPort(listener));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "announce-listen: cannot listen on %s:%ld (%s)\n", addressText.c_str(), port,
                     OneLine(e.what()).c_str());
        return 1;
    }
    std::fflush(stdout);

    // A service takes every connection it is offered: the open-files limit as high as the system lets
    // the program raise it (the usual soft limit of 1,024 would leave a venue's later clients unserved).
    net::AllowConnections(1 << 20);
    std::vector<std::unique_ptr<Connection>> connections;
    unsigned next = 1;
    // A connection that cannot be accepted (no file left) stays in the queue; asking again at once
    // would spin: the listener rests a while, or until a connection closes.
    bool resting = false;
    for (;;) {
        // While resting, the listener (readable all along) is not waited for.
        std::vector<const net::Socket*> watched{resting ? nullptr : &listener};
        for (auto& c : connections) {
            watched.push_back(&c->socket);
        }
        std::vector<bool> ready = net::WaitReadable(watched, resting ? 100 : -1);
        if (resting) {
            ready[0] = true;  // rested (or a connection closed): ask again
            resting = false;
        }
        // Every connection waiting now, not one a turn: with thousands open a turn takes a while, and
        // clients that find the short queue full wait a second each before they try again.
        for (int taken = 0; ready[0] && taken < 1024; ++taken) {
            net::Peer peer{};
            net::Socket accepted = net::Accept(listener, &peer);
            if (!accepted.IsOpen()) {
                resting = true;
                break;
            }
            Print(next, "connected from " + net::DottedQuad(peer.address) + ":" + std::to_string(peer.port));
            connections.push_back(std::make_unique<Connection>(Connection{next++, std::move(accepted), {}}));
            ready[0] = net::WaitReadable({&listener}, 0)[0];
        }
        for (std::size_t i = 1; i < ready.size(); ++i) {
            Connection& c = *connections[i - 1];
            if (ready[i] && !Take(c)) {
                c.socket.Close();
            }
        }
        connections.erase(std::remove_if(connections.begin(), connections.end(),
                                         [](const std::unique_ptr<Connection>& c) { return !c->socket.IsOpen(); }),
                          connections.end());
    }
}

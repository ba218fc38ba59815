// announce-listen: a stand-in announcement service that prints every line it receives.
//
// Listens on one address and port (127.0.0.1:23 unless told otherwise), accepts any number of
// connections and prints each received line prefixed with its connection's number. Text is shown as
// Windows-1252 in UTF-8, so the line separator 0xAC reads as ¬; control bytes and bytes with no
// Windows-1252 character are shown as \xNN, and a backslash as \\.
#include "components/Windows1252.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using SocketHandle = SOCKET;
static int LastError() { return WSAGetLastError(); }
static void CloseSocket(SocketHandle s) { closesocket(s); }
static int Poll(WSAPOLLFD* fds, size_t n) { return WSAPoll(fds, static_cast<ULONG>(n), -1); }
using PollFd = WSAPOLLFD;
#else
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
using SocketHandle = int;
constexpr SocketHandle INVALID_SOCKET = -1;
static int LastError() { return errno; }
static void CloseSocket(SocketHandle s) { close(s); }
static int Poll(pollfd* fds, size_t n) { return poll(fds, static_cast<nfds_t>(n), -1); }
using PollFd = pollfd;
#endif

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

void Print(unsigned connection, const std::string& text)
{
    std::printf("[%u] %s\n", connection, text.c_str());
    std::fflush(stdout);
}

int Usage()
{
    std::fprintf(stderr, "usage: announce-listen [--address IPV4] [--port N]\n"
                         "Prints the lines an announcer sends; default 127.0.0.1 port 23.\n");
    return 2;
}

struct Connection {
    unsigned number;
    std::string pending;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string address = "127.0.0.1";
    long port = 23;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "--address" || arg == "--port") && i + 1 < argc) {
            std::string value = argv[++i];
            if (arg == "--address") {
                address = value;
            } else {
                char* end = nullptr;
                port = std::strtol(value.c_str(), &end, 10);
                if (*end != '\0' || port < 0 || port > 65535) {
                    return Usage();
                }
            }
        } else {
            return Usage();
        }
    }
#ifdef _WIN32
    SetConsoleOutputCP(65001);
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        std::fprintf(stderr, "announce-listen: cannot start Winsock\n");
        return 1;
    }
#endif
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<unsigned short>(port));
    if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        return Usage();
    }
    SocketHandle listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
    socklen_t length = sizeof local;
    if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        listen(listener, 16) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        std::fprintf(stderr, "announce-listen: cannot listen on %s:%ld (error %d)\n", address.c_str(), port,
                     LastError());
        return 1;
    }
    std::printf("listening on %s:%u\n", address.c_str(), ntohs(local.sin_port));
    std::fflush(stdout);

    std::map<SocketHandle, Connection> connections;
    unsigned next = 1;
    for (;;) {
        std::vector<PollFd> fds;
        fds.push_back({listener, POLLIN, 0});
        for (auto& c : connections) {
            fds.push_back({c.first, POLLIN, 0});
        }
        if (Poll(fds.data(), fds.size()) < 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            sockaddr_in peer{};
            socklen_t peerLength = sizeof peer;
            SocketHandle accepted = accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength);
            if (accepted != INVALID_SOCKET) {
                char peerText[INET_ADDRSTRLEN] = "?";
                inet_ntop(AF_INET, &peer.sin_addr, peerText, sizeof peerText);
                connections[accepted] = Connection{next, {}};
                Print(next++, std::string("connected from ") + peerText + ":" + std::to_string(ntohs(peer.sin_port)));
            }
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            Connection& c = connections[fds[i].fd];
            char buffer[65536];
            int got = static_cast<int>(recv(fds[i].fd, buffer, sizeof buffer, 0));
            if (got > 0) {
                c.pending.append(buffer, static_cast<std::size_t>(got));
                std::size_t end;
                while ((end = c.pending.find('\n')) != std::string::npos) {
                    std::size_t textEnd = end > 0 && c.pending[end - 1] == '\r' ? end - 1 : end;
                    Print(c.number, Shown(c.pending.substr(0, textEnd)));
                    c.pending.erase(0, end + 1);
                }
                continue;
            }
            if (!c.pending.empty()) {
                Print(c.number, Shown(c.pending) + " (no line end)");
            }
            Print(c.number, got == 0 ? "closed" : "reset (error " + std::to_string(LastError()) + ")");
            CloseSocket(fds[i].fd);
            connections.erase(fds[i].fd);
        }
    }
}

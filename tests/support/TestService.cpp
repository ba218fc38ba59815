// The test service's socket work, on Winsock or POSIX sockets.
#include "TestService.h"

#include <mutex>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using Handle = SOCKET;
static void CloseHandle_(Handle s) { closesocket(s); }
struct NetStart {
    NetStart() { WSADATA d; WSAStartup(MAKEWORD(2, 2), &d); }
    ~NetStart() { WSACleanup(); }
};
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
using Handle = int;
constexpr Handle INVALID_SOCKET = -1;
static void CloseHandle_(Handle s) { close(s); }
struct NetStart {};
#endif

namespace {

Handle Listen(int port, bool smallBuffer, int backlog, int& boundPort)
{
    Handle s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        throw std::runtime_error("test service: socket failed");
    }
    int yes = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
    if (smallBuffer) {
        int size = 4096;
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<unsigned short>(port));
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(s, backlog) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        CloseHandle_(s);
        throw std::runtime_error("test service: cannot listen on port " + std::to_string(port));
    }
    boundPort = ntohs(local.sin_port);
    return s;
}

}  // namespace

struct TestService::State {
    NetStart net;
    Options options;
    Handle listener = INVALID_SOCKET;
    int port = 0;
    mutable std::mutex lock;
    struct Connection {
        Handle socket;
        std::string received;
        bool closedByClient = false;
        bool open = true;
    };
    std::vector<Connection> connections;
    bool stopping = false;
    std::thread worker;

    void Run()
    {
        for (;;) {
            fd_set readable;
            FD_ZERO(&readable);
            Handle highest = listener;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (stopping) {
                    return;
                }
                if (options.accepting) {
                    FD_SET(listener, &readable);
                }
                for (auto& c : connections) {
                    if (c.open && (options.reading || options.trickleBytes > 0)) {
                        FD_SET(c.socket, &readable);
                        highest = c.socket > highest ? c.socket : highest;
                    }
                }
            }
            if (options.trickleBytes > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            timeval tick{0, 10000};
            if (select(static_cast<int>(highest + 1), &readable, nullptr, nullptr, &tick) <= 0) {
                continue;
            }
            std::lock_guard<std::mutex> hold(lock);
            if (FD_ISSET(listener, &readable)) {
                Handle accepted = accept(listener, nullptr, nullptr);
                if (accepted != INVALID_SOCKET) {
                    if (!options.greeting.empty()) {
                        send(accepted, options.greeting.data(), static_cast<int>(options.greeting.size()), 0);
                    }
                    connections.push_back(Connection{accepted, {}});
                }
            }
            for (auto& c : connections) {
                if (!c.open || !FD_ISSET(c.socket, &readable)) {
                    continue;
                }
                char buffer[65536];
                int wanted = options.trickleBytes > 0 ? options.trickleBytes : static_cast<int>(sizeof buffer);
                int got = static_cast<int>(recv(c.socket, buffer, wanted, 0));
                if (got > 0) {
                    c.received.append(buffer, static_cast<std::size_t>(got));
                } else {
                    c.closedByClient = true;
                    c.open = false;
                    CloseHandle_(c.socket);
                }
            }
        }
    }
};

TestService::TestService(Options options) : state_(std::make_shared<State>())
{
    state_->options = options;
    state_->listener = Listen(options.port, !options.reading || options.trickleBytes > 0, options.accepting ? 8 : 0,
                              state_->port);
    state_->worker = std::thread([s = state_] { s->Run(); });
}

TestService::~TestService()
{
    {
        std::lock_guard<std::mutex> hold(state_->lock);
        state_->stopping = true;
    }
    state_->worker.join();
    for (auto& c : state_->connections) {
        if (c.open) {
            CloseHandle_(c.socket);
        }
    }
    CloseHandle_(state_->listener);
}

int TestService::Port() const
{
    return state_->port;
}

std::size_t TestService::ConnectionCount() const
{
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->connections.size();
}

std::string TestService::Received(std::size_t connection) const
{
    std::lock_guard<std::mutex> hold(state_->lock);
    return connection < state_->connections.size() ? state_->connections[connection].received : std::string();
}

std::vector<std::string> TestService::Lines(std::size_t connection) const
{
    std::string bytes = Received(connection);
    std::vector<std::string> lines;
    std::size_t start = 0, end;
    while ((end = bytes.find("\r\n", start)) != std::string::npos) {
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

bool TestService::ClosedByClient(std::size_t connection) const
{
    std::lock_guard<std::mutex> hold(state_->lock);
    return connection < state_->connections.size() && state_->connections[connection].closedByClient;
}

void TestService::Close(std::size_t connection)
{
    std::lock_guard<std::mutex> hold(state_->lock);
    auto& c = state_->connections.at(connection);
    if (c.open) {
        c.open = false;
        CloseHandle_(c.socket);
    }
}

void TestService::Reset(std::size_t connection)
{
    std::lock_guard<std::mutex> hold(state_->lock);
    auto& c = state_->connections.at(connection);
    if (c.open) {
        linger abortive{1, 0};
        setsockopt(c.socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof abortive);
        c.open = false;
        CloseHandle_(c.socket);
    }
}

bool TestService::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int UnusedPort()
{
    NetStart net;
    int port = 0;
    Handle s = Listen(0, false, 8, port);
    CloseHandle_(s);
    return port;
}

struct TestResolver::State {
    NetStart net;
    Handle socket = INVALID_SOCKET;
    std::chrono::milliseconds delay{0};
    mutable std::mutex lock;
    int queries = 0;
    bool stopping = false;
    std::thread worker;

    // The reply to one query: its header and question, then for an A query one answer, 127.0.0.1.
    static std::string Answer(const std::string& query)
    {
        std::size_t end = 12;
        while (end < query.size() && query[end] != 0) {
            end += 1 + static_cast<unsigned char>(query[end]);
        }
        end += 5;  // the root label, the type and the class
        if (query.size() < 12 || end > query.size()) {
            return std::string();
        }
        bool typeA = query[end - 4] == 0 && query[end - 3] == 1;
        std::string reply = query.substr(0, end);
        reply[2] = '\x81';  // a response, recursion desired and available, no error
        reply[3] = '\x80';
        reply.replace(6, 6, std::string{0, static_cast<char>(typeA ? 1 : 0), 0, 0, 0, 0});
        if (typeA) {
            reply += std::string("\xC0\x0C\x00\x01\x00\x01\x00\x00\x00\x3C\x00\x04\x7F\x00\x00\x01", 16);
        }
        return reply;
    }

    void Run()
    {
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(lock);
                if (stopping) {
                    return;
                }
            }
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(socket, &readable);
            timeval tick{0, 10000};
            if (select(static_cast<int>(socket + 1), &readable, nullptr, nullptr, &tick) <= 0) {
                continue;
            }
            char buffer[512];
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            int got = static_cast<int>(
                recvfrom(socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &length));
            if (got <= 0) {
                continue;
            }
            {
                std::lock_guard<std::mutex> hold(lock);
                ++queries;
            }
            if (delay.count() < 0) {
                continue;
            }
            std::this_thread::sleep_for(delay);
            std::string reply = Answer(std::string(buffer, static_cast<std::size_t>(got)));
            sendto(socket, reply.data(), static_cast<int>(reply.size()), 0, reinterpret_cast<sockaddr*>(&peer), length);
        }
    }
};

TestResolver::TestResolver(std::chrono::milliseconds delay) : state_(std::make_shared<State>())
{
    state_->delay = delay;
    state_->socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(53);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (state_->socket == INVALID_SOCKET ||
        bind(state_->socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        throw std::runtime_error("test resolver: cannot listen on 127.0.0.1 port 53");
    }
    state_->worker = std::thread([s = state_] { s->Run(); });
}

TestResolver::~TestResolver()
{
    {
        std::lock_guard<std::mutex> hold(state_->lock);
        state_->stopping = true;
    }
    state_->worker.join();
    CloseHandle_(state_->socket);
}

int TestResolver::Queries() const
{
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->queries;
}

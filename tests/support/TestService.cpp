// The test service's socket work, over the program's own socket seam.
#include "TestService.h"

#include "net/IdTCPClient.h"
#include "net/Socket.h"
#include "base/Thread.h"

#include <memory>
#include <optional>
#include <stdexcept>

// Runs a TCP listener on one worker thread, which accepts, receives and ends connections while the
// test's thread reads what has arrived and acts on the same sockets. The constructor sets the
// options and listens before it starts the worker; from then on the connection list and the stop
// flag are touched only under the lock, which the worker lets go while it waits. Connections are
// appended as they are accepted and never removed, so an index keeps its meaning after a close.
// SilentHost uses a service that accepts nothing and fills its backlog with clients.
struct TestService::State {
    net::SocketLibrary library;
    Options options;
    net::Socket listener;
    int port = 0;
    mutable TMutex lock;
    struct Connection {
        net::Socket socket;
        std::string received;
        bool closedByClient = false;
    };
    std::vector<std::unique_ptr<Connection>> connections;  // they stay put: the worker waits on them
    bool stopping = false;
    std::optional<TThread> worker;

    // A refusing service ends the connection once it has had what it takes.
    void EndIfRefused(Connection& c)
    {
        // A negative endAfterLines turns off the farewell and resetAfterBytes too.
        if (options.endAfterLines < 0 || !c.socket.IsOpen()) {
            return;
        }
        // A byte limit replaces the line count. With endAfterLines 0 and no byte limit, 0 lines
        // are enough, so a connection is due as soon as it is accepted; with a limit of 10 it
        // lasts until the total is 10 or more.
        bool due = options.resetAfterBytes > 0 ? c.received.size() >= options.resetAfterBytes
                                               : CountLines(c.received) >= static_cast<std::size_t>(options.endAfterLines);
        if (!due) {
            return;
        }
        if (!options.farewell.empty()) {
            net::SendAll(c.socket, options.farewell.data(), options.farewell.size(), net::Clock::now() + std::chrono::seconds(5));
        }
        if (options.endWithReset || options.resetAfterBytes > 0) {
            c.socket.Abort();
        } else {
            net::ShutdownSend(c.socket);
            c.socket.Close();
        }
    }

    static std::size_t CountLines(const std::string& bytes)
    {
        std::size_t lines = 0;
        // All the bytes are searched again each time, so a CR LF split between two receives is
        // still counted.
        for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) {
            ++lines;
        }
        return lines;
    }

    void Run()
    {
        for (;;) {
            // Two parallel lists, built afresh each round: owners[i] is the connection behind
            // watched[i], null for the listener.
            std::vector<const net::Socket*> watched;
            std::vector<Connection*> owners;
            {
                std::lock_guard<TMutex> hold(lock);
                if (stopping) {
                    return;
                }
                if (options.accepting) {
                    watched.push_back(&listener);
                    owners.push_back(nullptr);
                }
                for (auto& c : connections) {
                    // With reading off and no trickle the socket isn't watched at all, so the
                    // client's close goes unnoticed and closedByClient stays false.
                    if (c->socket.IsOpen() && (options.reading || options.trickleBytes > 0)) {
                        watched.push_back(&c->socket);
                        owners.push_back(c.get());
                    }
                }
            }
            // Paused without the lock, so the test's calls aren't held up. With trickleBytes 100 a
            // connection is read at 2000 bytes a second at most.
            if (options.trickleBytes > 0) {
                Pause(std::chrono::milliseconds(50));
            }
            std::vector<bool> ready = net::WaitReadable(watched, 10);
            std::lock_guard<TMutex> hold(lock);
            for (std::size_t i = 0; i < ready.size(); ++i) {
                if (!ready[i]) {
                    continue;
                }
                if (owners[i] == nullptr) {
                    net::Socket accepted = net::Accept(listener);
                    if (accepted.IsOpen()) {
                        if (!options.greeting.empty()) {
                            net::SendAll(accepted, options.greeting.data(), options.greeting.size(),
                                         net::Clock::now() + std::chrono::seconds(5));
                        }
                        connections.push_back(std::make_unique<Connection>(Connection{std::move(accepted), {}, false}));
                        // Needed here for endAfterLines 0, where the client may never send
                        // anything. An ended connection stays in the list and still counts.
                        EndIfRefused(*connections.back());
                    }
                    continue;
                }
                Connection& c = *owners[i];
                if (!c.socket.IsOpen()) {
                    continue;  // closed by the test meanwhile
                }
                char buffer[65536];
                std::size_t wanted = options.trickleBytes > 0 ? static_cast<std::size_t>(options.trickleBytes) : sizeof buffer;
                std::size_t got = 0;
                try {
                    got = net::Receive(c.socket, buffer, wanted);
                } catch (const net::SocketError&) {
                    got = 0;  // reset: as good as closed here
                }
                // A readable socket that yields no bytes has reached the end of the client's
                // stream.
                if (got > 0) {
                    c.received.append(buffer, got);
                    EndIfRefused(c);
                } else {
                    c.closedByClient = true;
                    c.socket.Close();
                }
            }
        }
    }
};

TestService::TestService(Options options) : state_(std::make_shared<State>())
{
    state_->options = options;
    try {
        // Where nothing reads, a small receive buffer makes a sender stall soon.
        bool stalling = !options.reading || options.trickleBytes > 0;
        net::Address loopback = net::Address::V4(0x7F000001);
        if (options.ipv6) {
            net::ParseIPv6(options.address.empty() ? "::1" : options.address, loopback);
        }
        state_->listener = net::Listen(loopback, static_cast<std::uint16_t>(options.port), options.accepting ? 8 : 0,
                                       stalling ? 4096 : 0);
        state_->port = net::LocalPort(state_->listener);
    } catch (const std::exception& e) {
        throw std::runtime_error("test service: cannot listen on port " + std::to_string(options.port) + ": " + e.what());
    }
    // Started last, since the worker uses the listener and the options straight away; it holds its
    // own reference to the state.
    state_->worker.emplace([s = state_] { s->Run(); });
}

TestService::~TestService()
{
    {
        // Released before the wait below: the worker needs this lock to see the flag, so holding
        // it would block both for good.
        std::lock_guard<TMutex> hold(state_->lock);
        state_->stopping = true;
    }
    state_->worker.reset();  // waits for it
}

int TestService::Port() const
{
    return state_->port;
}

std::size_t TestService::ConnectionCount() const
{
    std::lock_guard<TMutex> hold(state_->lock);
    return state_->connections.size();
}

std::string TestService::Received(std::size_t connection) const
{
    std::lock_guard<TMutex> hold(state_->lock);
    // An index not accepted yet gives an empty string, so a test can poll before its client has
    // connected.
    return connection < state_->connections.size() ? state_->connections[connection]->received : std::string();
}

std::vector<std::string> TestService::Lines(std::size_t connection) const
{
    std::string bytes = Received(connection);
    std::vector<std::string> lines;
    std::size_t start = 0, end;
    // The bytes a CR LF b CR LF c give a and b; the unfinished c is left out. Two pairs in a row
    // give an empty line.
    while ((end = bytes.find("\r\n", start)) != std::string::npos) {
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

bool TestService::ClosedByClient(std::size_t connection) const
{
    std::lock_guard<TMutex> hold(state_->lock);
    return connection < state_->connections.size() && state_->connections[connection]->closedByClient;
}

void TestService::Say(std::size_t connection, const std::string& text)
{
    std::lock_guard<TMutex> hold(state_->lock);
    net::SendAll(state_->connections.at(connection)->socket, text.data(), text.size(),
                 net::Clock::now() + std::chrono::seconds(5));
}

void TestService::Close(std::size_t connection)
{
    std::lock_guard<TMutex> hold(state_->lock);
    state_->connections.at(connection)->socket.Close();
}

void TestService::Reset(std::size_t connection)
{
    std::lock_guard<TMutex> hold(state_->lock);
    state_->connections.at(connection)->socket.Abort();
}

// The condition runs on the calling thread with no lock held, so it may call Received and the
// other queries.
bool TestService::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        Pause(std::chrono::milliseconds(5));
    }
    return true;
}

void Pause(std::chrono::milliseconds duration)
{
    net::Wakeup never;
    net::BlockingWait(never.Get(), std::chrono::steady_clock::now() + duration);
}

int UnusedPort()
{
    net::SocketLibrary library;
    // The listener is a temporary, gone at the end of this statement. The port isn't reserved, so
    // another process could take it before the test does.
    return net::LocalPort(net::ListenIPv4(0x7F000001, 0, 8));
}

TestService::Options SilentHost::Deaf(int port, const std::string& ipv6Address)
{
    TestService::Options deaf;
    deaf.port = port;
    deaf.accepting = false;
    deaf.ipv6 = !ipv6Address.empty();
    deaf.address = ipv6Address;
    return deaf;
}

SilentHost::SilentHost(int port, const std::string& ipv6Address) : service_(Deaf(port, ipv6Address))
{
    for (int i = 0; i < 16 && !filled_; ++i) {
        // Kept in the member list, so a connection that completes holds its backlog place while
        // the host lives.
        fillers_.push_back(std::make_unique<TIdTCPClient>());
        TIdTCPClient& filler = *fillers_.back();
        filler.Host = ipv6Address.empty() ? "127.0.0.1" : ipv6Address;
        filler.Port = service_.Port();
        filler.TimeoutMs = 300;
        try {
            filler.Connect();
        } catch (const net::SocketError& e) {
            // Another error leaves filled_ false and the next filler is tried; after 16 without a
            // timeout it stays false.
            filled_ = e.Code() == net::WsaTimedOut;  // a loopback connect with room completes at once
        }
    }
}

// Defined here, where TIdTCPClient is complete: the header only declares it, and unique_ptr needs
// the whole type to delete it.
SilentHost::~SilentHost() = default;

// A real announcement service for tests: listens on 127.0.0.1, records every connection's bytes,
// and can close, reset, greet or stop reading on request.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TIdTCPClient;

// Pauses the calling thread (the Windows builds have no threads runtime, so no std::this_thread).
void Pause(std::chrono::milliseconds duration);

class TestService {
public:
    struct Options {
        int port = 0;              // 0: any free port
        bool reading = true;       // false: never reads, with a small receive buffer, so senders stall
        std::string greeting;      // sent to every new connection
        int trickleBytes = 0;      // > 0: reads only this many bytes per connection every 50 ms
        bool accepting = true;     // false: a backlog of 0 that is never accepted from, so it fills up
        bool ipv6 = false;         // true: on ::1 instead of 127.0.0.1
        // A service that refuses what it is sent: after this many complete lines of a connection (0:
        // as soon as it accepts it) it ends that connection, with a reset or an orderly close.
        int endAfterLines = -1;    // -1: never
        bool endWithReset = true;
        // With endAfterLines: a reset after this many bytes of a connection instead (a long command
        // cut off midway).
        std::size_t resetAfterBytes = 0;
        // With endAfterLines: sent just before the end (a service that answers, then hangs up).
        std::string farewell;
        std::string address;       // with ipv6: an IPv6 address of this machine to listen on instead of ::1
    };

    TestService() : TestService(Options{}) {}
    explicit TestService(Options options);
    ~TestService();
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    int Port() const;
    std::size_t ConnectionCount() const;
    std::string Received(std::size_t connection) const;  // raw bytes so far
    std::vector<std::string> Lines(std::size_t connection) const;  // complete CR LF lines
    bool ClosedByClient(std::size_t connection) const;

    void Say(std::size_t connection, const std::string& text);  // sends it to the connection's client
    void Close(std::size_t connection);  // orderly close from the service's side
    void Reset(std::size_t connection);  // abortive close: the client gets a reset

    // Polls `condition` until it holds or `timeout` passes; returns its last value.
    bool WaitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// A host that never answers a connect, as a sign that is switched off: a listener on 127.0.0.1 whose
// backlog is filled with connects until one no longer completes; nobody answers the next one either.
class SilentHost {
public:
    // On 127.0.0.1, or on `ipv6Address`, an address of this machine (the tests add 2001:db8:5::1 to
    // their network namespace's loopback: SilentIPv6).
    explicit SilentHost(int port = 0, const std::string& ipv6Address = std::string());
    ~SilentHost();
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;
    bool Filled() const { return filled_; }
    int Port() const { return service_.Port(); }

private:
    static TestService::Options Deaf(int port, const std::string& ipv6Address);
    TestService service_;
    std::vector<std::unique_ptr<TIdTCPClient>> fillers_;
    bool filled_ = false;
};

// An IPv6 address on the test network namespace's loopback (added by tests/CMakeLists.txt's resolver
// wrapper), for a silent second address of a name; the tests' hosts file gives dual.hosts.example it
// and 127.0.0.1.
inline const char SilentIPv6[] = "2001:db8:5::1";

// A port on 127.0.0.1 on which nothing listens right now.
int UnusedPort();

// A name server on 127.0.0.1 port 53 (UDP) for a test whose /etc/resolv.conf names it (a private
// mount namespace, see tests/CMakeLists.txt). It answers every A query with 127.0.0.1 after
// `delay`, and any other query with no address; with no delay given it answers nothing until it
// comes back. With `ipv6Only` it answers AAAA queries with ::1 instead, and A queries with no address.
class TestResolver {
public:
    explicit TestResolver(std::chrono::milliseconds delay = std::chrono::milliseconds(-1), bool ipv6Only = false);
    ~TestResolver();
    TestResolver(const TestResolver&) = delete;
    TestResolver& operator=(const TestResolver&) = delete;
    int Queries() const;  // received so far
    // A silent one comes back: it answers the queries it has held, and every new one at once.
    void ComeBack();
    // When it last sent an answer; the clock's zero before the first.
    std::chrono::steady_clock::time_point LastAnswer() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

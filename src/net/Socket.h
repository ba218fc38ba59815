// The operating system's TCP sockets, as narrow as the TCP client needs them; one backend per platform.
#pragma once

#include "net/Waiting.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace net {

// A failed socket call. Codes are Winsock's on every platform, so that messages and tests are the
// same everywhere (the POSIX backend translates errno).
class SocketError : public std::runtime_error {
public:
    explicit SocketError(int code);
    int Code() const noexcept { return code_; }

private:
    int code_;
};

// Winsock codes the portable code refers to by name.
enum : int {
    WsaTimedOut = 10060,
    WsaHostNotFound = 11001,
    WsaTryAgain = 11002,
    WsaNoRecovery = 11003,
    WsaNoBufferSpace = 10055,
    WsaShutdown = 10058,
};

// "Socket Error # <code>", a line break, and the short description where the code has one.
std::string SocketErrorMessage(int code);

// Keeps the platform's socket library started (Winsock 1.1) while it lives. Throws std::runtime_error
// with the library's own failure text when it cannot start.
class SocketLibrary {
public:
    SocketLibrary();
    ~SocketLibrary();
    SocketLibrary(const SocketLibrary&) = delete;
    SocketLibrary& operator=(const SocketLibrary&) = delete;
};

// Sole owner of one connected socket; an empty Socket owns none. Close is the platform's default
// close, after which the system still delivers what it has buffered; Abort drops that instead.
class Socket {
public:
    using Handle = std::intptr_t;
    static constexpr Handle None = -1;

    Socket() noexcept = default;
    explicit Socket(Handle h) noexcept : handle_(h) {}
    Socket(Socket&& other) noexcept : handle_(other.Release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { Close(); }

    bool IsOpen() const noexcept { return handle_ != None; }
    Handle Get() const noexcept { return handle_; }
    Handle Release() noexcept;
    void Close() noexcept;
    // Closes at once (SO_LINGER 0): bytes not yet sent are dropped and the peer gets a reset.
    void Abort() noexcept;

private:
    Handle handle_ = None;
};

// An IPv4 or an IPv6 address.
struct Address {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};  // network byte order; an IPv4 address in the first four

    static Address V4(std::uint32_t hostOrder);
    std::uint32_t V4Value() const;  // host byte order
};
bool operator==(const Address& a, const Address& b);

// An IPv6 address as text ("::1", also in brackets as in a URL, "[::1]"); false for anything else.
bool ParseIPv6(const std::string& text, Address& address);

// The addresses the system's host-name lookup gives (IPv4 and IPv6, in the system's order), by
// `deadline`: the lookup runs on a helper thread, which a lookup that never answers is left to. Those
// left behind cost a later lookup nothing; only past 64 lookups under way at once, those left behind
// among them, does a new one wait (within its own deadline) for one to end.
std::vector<Address> LookUp(const std::string& hostName, Deadline deadline);

// A connect under way on a non-blocking socket, started at once and finished (or failed) later; each
// backend's part of Connect. Destroying it abandons the attempt.
class PendingConnect {
public:
    // Starts connecting; throws SocketError where the system refuses at once (no route, say).
    PendingConnect(const Address& address, std::uint16_t port);
    ~PendingConnect();
    PendingConnect(PendingConnect&& other) noexcept;
    PendingConnect& operator=(PendingConnect&& other) noexcept;
    PendingConnect(const PendingConnect&) = delete;
    PendingConnect& operator=(const PendingConnect&) = delete;

    // Signalled once it has connected or failed.
    Waitable Signal() const noexcept;
    // Without waiting: 0 once connected, the Winsock code it failed with, or -1 while it goes on.
    int State();
    // The connected socket, left non-blocking so that SendAll can bound its wait too.
    Socket Take() noexcept;

private:
    void Release() noexcept;
    Socket socket_;
    bool connected_ = false;     // at once, as loopback may
    std::intptr_t event_ = 0;    // Windows: the event its connect signals
};

// How long a connect to one of a name's addresses has to itself before the next address is tried
// beside it (RFC 8305's connection attempt delay).
constexpr std::chrono::milliseconds ConnectionAttemptDelay{250};

// Connects to one of `addresses` as browsers do (Happy Eyeballs, RFC 8305): in the system's order with
// the two families taking turns, each next address tried ConnectionAttemptDelay after the one before
// unless that one has failed already, the first to connect taken and the others abandoned; all of it
// by `deadline` (then WsaTimedOut), never the system's own connect timeout. When every address fails,
// the last failure is thrown.
Socket Connect(const std::vector<Address>& addresses, std::uint16_t port, Deadline deadline);
inline Socket Connect(const Address& address, std::uint16_t port, Deadline deadline)
{
    return Connect(std::vector<Address>{address}, port, deadline);
}

// Hands all bytes to the network; fails with WsaTimedOut when they are not all handed over by
// `deadline`, however much progress a slow reader allows meanwhile.
void SendAll(Socket& socket, const char* data, std::size_t size, Deadline deadline);

// Without blocking: whether the peer has closed or reset the connection. Bytes it sent are dropped.
bool PeerHasClosed(Socket& socket);

// Watches the connection until `deadline` (its waits through this thread's waiter), for its end only:
// what the peer sends is dropped. Nothing when it is still open then; 0 when the peer closed it in
// order; otherwise the Winsock code of its reset.
std::optional<int> WatchPeer(Socket& socket, Deadline deadline);

// Shuts down the sending direction; errors (a connection already broken) are of no interest here.
void ShutdownSend(Socket& socket) noexcept;

// The listening half, for a service (the stand-in announce-listen, the tests' service). A listening
// socket bound to a local IPv4 address and port (0: any free one), taking `backlog` connections
// before anyone accepts them. `receiveBuffer` > 0 makes the accepted connections' receive buffer that
// small, so that a sender stalls soon where nothing reads. Throws SocketError.
Socket Listen(const Address& address, std::uint16_t port, int backlog, int receiveBuffer = 0);
inline Socket ListenIPv4(std::uint32_t address, std::uint16_t port, int backlog, int receiveBuffer = 0)
{
    return Listen(Address::V4(address), port, backlog, receiveBuffer);
}
// The local port a socket is bound to.
std::uint16_t LocalPort(const Socket& socket);

struct Peer {
    std::uint32_t address;  // host byte order
    std::uint16_t port;
};
// A connection that waits on the listener (see WaitReadable); the peer's address in `peer`.
Socket Accept(const Socket& listener, Peer* peer = nullptr);

// Receives up to `size` bytes, waiting for some: how many, 0 when the peer has closed its end;
// throws SocketError when the connection is broken (reset).
std::size_t Receive(const Socket& socket, char* buffer, std::size_t size);

// Waits up to `timeoutMs` (negative: without a limit) until some of `sockets` can be read from (for
// a listener: a connection waits); which ones can. Interrupted waits count as nothing ready; a null
// entry is not waited for.
std::vector<bool> WaitReadable(const std::vector<const Socket*>& sockets, int timeoutMs);

// How many more connections this process can have open at once, each with what its waits need beside
// the socket (the host-name lookup's wake-up among it): on POSIX what the open-file limit leaves,
// elsewhere no count worth a limit (a large number).
int ConnectionsAvailable();
// Asks the system for room for `count` connections at once (on POSIX by raising the open-file limit
// toward its hard limit); ConnectionsAvailable tells how many it then has room for.
void AllowConnections(int count);

// "a.b.c.d" for an address in host byte order.
std::string DottedQuad(std::uint32_t address);

// What a backend gives the portable host-name lookup: one wake-up a helper thread signals, and the
// lookup itself.
class Wakeup {
public:
    Wakeup();  // throws SocketError when the system has none to give
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;
    Waitable Get() const noexcept;
    void Signal() noexcept;

private:
    std::intptr_t handles_[2];
};
// Something to wait on that nobody ever makes ready: a wait on it ends only at its deadline (or as
// this thread's waiter ends it).
Waitable Never();
// Waits through this thread's waiter until `until`: a sleep in which a window stays alive (and which
// Escape cancels there, with EAbort).
void Pause(Deadline until);
// The system's lookup, blocking: 0 and the addresses, or a Winsock error code.
int Resolve(const std::string& hostName, std::vector<Address>& addresses) noexcept;

}  // namespace net

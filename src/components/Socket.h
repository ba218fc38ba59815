// The operating system's TCP sockets, as narrow as the TCP client needs them; one backend per platform.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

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

// Sole owner of one connected socket; an empty Socket owns none. Closing is abortive-free: the
// platform's default close, after which the system still delivers what it has buffered.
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

private:
    Handle handle_ = None;
};

// The first IPv4 address the system's host-name lookup gives, in host byte order.
std::uint32_t LookUpIPv4(const std::string& hostName);

// The moment by which an operation must have completed.
using Deadline = std::chrono::steady_clock::time_point;

// An IPv4 connect that waits at most until `deadline` (then WsaTimedOut), not for the system's own
// connect timeout. The socket is left non-blocking, so that SendAll can bound its wait too.
Socket ConnectIPv4(std::uint32_t address, std::uint16_t port, Deadline deadline);

// Hands all bytes to the network; fails with WsaTimedOut when they are not all handed over by
// `deadline`, however much progress a slow reader allows meanwhile.
void SendAll(Socket& socket, const char* data, std::size_t size, Deadline deadline);

// Without blocking: whether the peer has closed or reset the connection. Bytes it sent are dropped.
bool PeerHasClosed(Socket& socket);

// Shuts down the sending direction; errors (a connection already broken) are of no interest here.
void ShutdownSend(Socket& socket) noexcept;

}  // namespace net

// Winsock backend of the socket seam.
#include "../Socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>

namespace net {
namespace {

// Runs TCP over non-blocking Winsock sockets, each wait bounded by the caller's deadline.
// LookUpIPv4 gives an address in host byte order, which ConnectIPv4 takes; the socket it returns
// stays non-blocking, and SendAll and PeerHasClosed count on that to get WSAEWOULDBLOCK instead of
// hanging. WaitWritable serves both the connect and a send whose buffer is full. Failures are
// thrown as SocketError with the Winsock code, and a SocketLibrary must be alive around all of it.
[[noreturn]] void ThrowLastError()
{
    throw SocketError(WSAGetLastError());
}

SOCKET Raw(const Socket& s)
{
    return static_cast<SOCKET>(s.Get());
}

}  // namespace

SocketLibrary::SocketLibrary()
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) {
        // A constructor that throws has no destructor run, so WSACleanup is called only after a
        // startup that succeeded.
        throw std::runtime_error("Winsock Initialization Error.");
    }
}

SocketLibrary::~SocketLibrary()
{
    WSACleanup();
}

void Socket::Close() noexcept
{
    if (IsOpen()) {
        // Release empties the object as it hands over the handle, so a second Close finds nothing
        // to close.
        closesocket(static_cast<SOCKET>(Release()));
    }
}

std::uint32_t LookUpIPv4(const std::string& hostName)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // An empty name would give this machine's own addresses; an announcement needs a named host.
    int rc = hostName.empty() ? WSAHOST_NOT_FOUND : getaddrinfo(hostName.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        throw SocketError(rc != 0 ? rc : WSAHOST_NOT_FOUND);
    }
    std::uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return address;
}

namespace {

// Waits until the socket can take bytes, or its connect has failed (then that error is thrown);
// false when the deadline passed first.
bool WaitWritable(const Socket& socket, Deadline deadline)
{
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            return false;
        }
        // select overwrites the sets and the remaining time shrinks, so they are built anew on
        // each pass.
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(Raw(socket), &writable);
        FD_SET(Raw(socket), &failed);
        // Split into seconds and microseconds: 2500 ms becomes 2 s and 500000 µs.
        timeval wait{static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
        int ready = select(0, nullptr, &writable, &failed, &wait);
        if (ready == SOCKET_ERROR) {
            ThrowLastError();
        }
        // Winsock reports a failed connect in the third set, not as writable; the reason is then
        // read from SO_ERROR.
        if (FD_ISSET(Raw(socket), &failed)) {
            int error = 0;
            int length = sizeof error;
            getsockopt(Raw(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
            throw SocketError(error != 0 ? error : WSAECONNREFUSED);
        }
        if (ready > 0) {
            return true;
        }
    }
}

}  // namespace

Socket ConnectIPv4(std::uint32_t address, std::uint16_t port, Deadline deadline)
{
    Socket s(static_cast<Socket::Handle>(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)));
    if (Raw(s) == INVALID_SOCKET) {
        // There is no socket to close, so the invalid handle is dropped before the throw.
        s.Release();
        ThrowLastError();
    }
    u_long nonBlocking = 1;
    if (ioctlsocket(Raw(s), FIONBIO, &nonBlocking) == SOCKET_ERROR) {
        ThrowLastError();
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(address);
    if (connect(Raw(s), reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0) {
        return s;
    }
    // WSAEWOULDBLOCK is the normal answer of a non-blocking connect that is under way; other codes
    // are final.
    if (WSAGetLastError() != WSAEWOULDBLOCK) {
        ThrowLastError();
    }
    // A host that never answers would otherwise hold the caller for the system's timeout.
    if (!WaitWritable(s, deadline)) {
        throw SocketError(WsaTimedOut);
    }
    return s;
}

void SendAll(Socket& socket, const char* data, std::size_t size, Deadline deadline)
{
    while (size > 0) {
        // send takes an int, so a larger size goes in pieces of at most 0x10000000 bytes (256 MB).
        int chunk = size > 0x10000000 ? 0x10000000 : static_cast<int>(size);
        int sent = send(Raw(socket), data, chunk, 0);
        if (sent > 0) {
            // send may take less than it was offered; the rest goes out on the next pass.
            data += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK) {
            ThrowLastError();
        }
        if (!WaitWritable(socket, deadline)) {
            throw SocketError(WsaTimedOut);
        }
    }
}

bool PeerHasClosed(Socket& socket)
{
    // Bounded: a peer that keeps talking is not closed, and its chatter is not ours to read.
    for (int reads = 0; reads < 64; ++reads) {
        char sink[4096];
        int got = recv(Raw(socket), sink, sizeof sink, 0);
        if (got > 0) {
            continue;
        }
        if (got == 0) {
            return true;
        }
        // WSAEWOULDBLOCK means a quiet but open connection; another error, such as a reset, counts
        // as closed.
        return WSAGetLastError() != WSAEWOULDBLOCK;
    }
    return false;
}

void ShutdownSend(Socket& socket) noexcept
{
    // Ends only the sending direction: the peer sees the end of the data after what is already
    // queued.
    shutdown(Raw(socket), SD_SEND);
}

}  // namespace net

// Winsock backend of the socket seam.
#include "../Socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>

namespace net {
namespace {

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

Socket ConnectIPv4(std::uint32_t address, std::uint16_t port)
{
    Socket s(static_cast<Socket::Handle>(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)));
    if (Raw(s) == INVALID_SOCKET) {
        s.Release();
        ThrowLastError();
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(address);
    if (connect(Raw(s), reinterpret_cast<sockaddr*>(&peer), sizeof peer) == SOCKET_ERROR) {
        ThrowLastError();
    }
    u_long nonBlocking = 1;
    if (ioctlsocket(Raw(s), FIONBIO, &nonBlocking) == SOCKET_ERROR) {
        ThrowLastError();
    }
    return s;
}

void SendAll(Socket& socket, const char* data, std::size_t size, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (size > 0) {
        int chunk = size > 0x10000000 ? 0x10000000 : static_cast<int>(size);
        int sent = send(Raw(socket), data, chunk, 0);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
            deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
            continue;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK) {
            ThrowLastError();
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            throw SocketError(WsaTimedOut);
        }
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(Raw(socket), &writable);
        timeval wait{static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
        if (select(0, nullptr, &writable, nullptr, &wait) == SOCKET_ERROR) {
            ThrowLastError();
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
        return WSAGetLastError() != WSAEWOULDBLOCK;
    }
    return false;
}

void ShutdownSend(Socket& socket) noexcept
{
    shutdown(Raw(socket), SD_SEND);
}

}  // namespace net

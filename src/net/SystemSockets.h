// What both socket backends do alike with the system's socket types, written once; each backend
// (win32/, linux/) keeps only its own calls. For the net layer's own files.
#pragma once

#include "net/Socket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace net {

// The socket address of `address`:`port`; its length.
int ToSockaddr(const Address& address, std::uint16_t port, sockaddr_storage& out);

// The address in a socket address; false for a family other than IPv4 and IPv6.
bool FromSockaddr(const sockaddr* from, Address& address);

// The addresses of a lookup's answer, each once, in the answer's order (the system's `addrinfo`, or
// Windows' Unicode one).
template <typename Info>
void CollectAddresses(const Info* found, std::vector<Address>& addresses)
{
    for (const Info* a = found; a; a = a->ai_next) {
        Address address;
        if (FromSockaddr(a->ai_addr, address) &&
            std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
            addresses.push_back(address);
        }
    }
}

// Each backend's calls under the portable socket code:

// An IPv6 address without brackets, as numbers; false for anything else.
bool ParseNumericIPv6(const std::string& bare, Address& address);

// One read of what the peer sent: the bytes read (0: the peer has closed), or -1 with `error` the
// Winsock code, 0 when nothing more has come yet.
long ReceiveNow(Socket& socket, char* buffer, std::size_t size, int& error) noexcept;

// What a wait for the peer's next bytes or its close waits on, while it lives.
class ReceiveSignal {
public:
    explicit ReceiveSignal(Socket& socket);
    ~ReceiveSignal();
    ReceiveSignal(const ReceiveSignal&) = delete;
    ReceiveSignal& operator=(const ReceiveSignal&) = delete;

    Waitable Get() const noexcept;
    // After a wait: what was signalled is cleared, so that the next wait waits for something new.
    void Reset() noexcept;

private:
    std::intptr_t socket_;
    std::intptr_t event_ = 0;  // Windows: the event object that the socket's reads and close signal
};

}  // namespace net

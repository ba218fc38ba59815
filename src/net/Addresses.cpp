// The socket code both backends share: socket addresses, IPv6 text, and reading a peer's end.
#include "net/SystemSockets.h"

namespace net {

// Translates between Address and the system's socket structures, and finds out whether a peer has
// ended the connection. PeerHasClosed looks once, while WatchPeer alternates between draining the
// socket and waiting for a signal until the deadline; both judge by DrainReceived, which throws
// the received bytes away. Ports and IPv4 values are in host byte order on the caller's side and
// in network order in the structures.
int ToSockaddr(const Address& address, std::uint16_t port, sockaddr_storage& out)
{
    out = sockaddr_storage{};
    if (address.v6) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(out);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        std::copy(address.bytes.begin(), address.bytes.end(), in6.sin6_addr.s6_addr);
        // The length differs by family, and `out` has room for either, so the caller needs it
        // along with the structure.
        return sizeof in6;
    }
    auto& in = reinterpret_cast<sockaddr_in&>(out);
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    in.sin_addr.s_addr = htonl(address.V4Value());
    return sizeof in;
}

bool FromSockaddr(const sockaddr* from, Address& address)
{
    if (from->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(from);
        // Starts from an empty Address, so nothing of the caller's earlier value stays.
        address = Address{};
        address.v6 = true;
        std::copy(in6->sin6_addr.s6_addr, in6->sin6_addr.s6_addr + 16, address.bytes.begin());
        return true;
    }
    if (from->sa_family == AF_INET) {
        address = Address::V4(ntohl(reinterpret_cast<const sockaddr_in*>(from)->sin_addr.s_addr));
        return true;
    }
    return false;
}

bool ParseIPv6(const std::string& text, Address& address)
{
    // "[::1]" is parsed as "::1"; "[]" is too short to count as bracketed and fails for want of a
    // colon.
    bool bracketed = text.size() > 2 && text.front() == '[' && text.back() == ']';
    std::string bare = bracketed ? text.substr(1, text.size() - 2) : text;
    return bare.find(':') != std::string::npos && ParseNumericIPv6(bare, address);
}

namespace {

enum class Drained { Closed, Failed, Quiet, Talking };

// Reads and drops what the peer sent, 64 reads at the most: a peer that keeps talking is not closed,
// and its chatter is not ours to read. `error` gets the code of a failure.
Drained DrainReceived(Socket& socket, int& error)
{
    for (int reads = 0; reads < 64; ++reads) {
        char sink[4096];
        long got = ReceiveNow(socket, sink, sizeof sink, error);
        if (got == 0) {
            return Drained::Closed;
        }
        if (got < 0) {
            // A negative count with no error code means that nothing is waiting to be read.
            return error != 0 ? Drained::Failed : Drained::Quiet;
        }
    }
    return Drained::Talking;
}

}  // namespace

bool PeerHasClosed(Socket& socket)
{
    int error = 0;
    Drained drained = DrainReceived(socket, error);
    return drained == Drained::Closed || drained == Drained::Failed;
}

std::optional<int> WatchPeer(Socket& socket, Deadline deadline)
{
    ReceiveSignal signal(socket);
    for (;;) {
        int error = 0;
        switch (DrainReceived(socket, error)) {
        case Drained::Closed:
            // Zero stands for an orderly close, another number is the socket error, and an empty
            // result means the connection had not ended by the deadline.
            return 0;
        case Drained::Failed:
            return error;
        case Drained::Quiet:
        case Drained::Talking:
            break;
        }
        try {
            // The socket has been drained once by now, so even a deadline already reached, as
            // WatchNow passes, reports an end that has arrived.
            WaitFor(signal.Get(), deadline);
        } catch (const SocketError& e) {
            if (e.Code() == WsaTimedOut) {
                return std::nullopt;
            }
            throw;
        }
        // Cleared before the next drain, not after it, so that a signal raised during the reads is
        // not wiped out.
        signal.Reset();
    }
}

}  // namespace net

// Winsock backend of the socket seam.
#include "net/SystemSockets.h"
#include "base/win32/Wide.h"

#include <algorithm>
#include <chrono>

namespace net {

namespace {

// Reads the calling thread's last Winsock error, so it has to run right after the call that
// failed: a cleanup call in between may replace the code. Where cleanup comes first, as in
// SelectedEvent, the code is saved beforehand.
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
    // WSAStartup returns its error directly instead of leaving it for WSAGetLastError. When it
    // fails, the constructor throws and the destructor does not run, so each WSACleanup matches a
    // successful start.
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
        // Release gives up the handle before it is closed, so a second Close finds nothing open
        // and cannot close a number the system has since reused.
        closesocket(static_cast<SOCKET>(Release()));
    }
}

void Socket::Abort() noexcept
{
    if (IsOpen()) {
        // Lingering switched on with a time of zero makes closesocket drop unsent data and reset
        // the connection, where a plain Close lets queued data go out first.
        linger now{1, 0};
        setsockopt(Raw(*this), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&now), sizeof now);
        Close();
    }
}

Wakeup::Wakeup()
{
    // A manual-reset event, unsignalled at first. Once Signal has set it, it stays set, so a
    // signal given before the wait begins is not lost and several waits can see the same one.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!event) {
        throw std::runtime_error(SystemErrorText("Cannot make an event", GetLastError()));
    }
    handles_[0] = reinterpret_cast<std::intptr_t>(event);
    handles_[1] = 0;
}

Wakeup::~Wakeup()
{
    CloseHandle(reinterpret_cast<HANDLE>(handles_[0]));
}

Waitable Wakeup::Get() const noexcept
{
    return Waitable{handles_[0], false};
}

void Wakeup::Signal() noexcept
{
    SetEvent(reinterpret_cast<HANDLE>(handles_[0]));
}

bool ParseNumericIPv6(const std::string& bare, Address& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    // Only a literal address is accepted: "::1" parses, while a host name fails at once without a
    // name lookup that could block.
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (getaddrinfo(bare.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    bool parsed = FromSockaddr(found->ai_addr, address);
    freeaddrinfo(found);
    return parsed;
}

// Returns 0 or a Winsock error code. Being noexcept, it turns exceptions from the text conversion
// and from filling the vector into WSAENOBUFS, and a lookup that yields no usable address into
// WSAHOST_NOT_FOUND.
int Resolve(const std::string& hostName, std::vector<Address>& addresses) noexcept
{
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* found = nullptr;
    int rc;
    try {
        // The name as typed (UTF-8), to the system's Unicode lookup: not through the code page.
        rc = GetAddrInfoW(WideText(hostName).data(), nullptr, &hints, &found);
    } catch (...) {
        return WSAENOBUFS;
    }
    if (rc != 0 || found == nullptr) {
        return rc != 0 ? rc : WSAHOST_NOT_FOUND;
    }
    try {
        CollectAddresses(found, addresses);
    } catch (...) {
        FreeAddrInfoW(found);
        return WSAENOBUFS;
    }
    FreeAddrInfoW(found);
    return addresses.empty() ? WSAHOST_NOT_FOUND : 0;
}

WaitResult BlockingWait(const Waitable* what, std::size_t count, Deadline deadline, const Waitable* stop)
{
    std::vector<HANDLE> objects;
    for (std::size_t i = 0; i < count; ++i) {
        objects.push_back(reinterpret_cast<HANDLE>(what[i].handle));
    }
    if (stop) {
        // The stop object goes last because the wait reports the lowest signalled index: when an
        // awaited object and stop are both set, the result is Ready. With count 2, indexes 0 and 1
        // mean Ready and 2 means Cancelled.
        objects.push_back(reinterpret_cast<HANDLE>(stop->handle));
    }
    for (;;) {
        // The cap keeps the value below INFINITE (0xFFFFFFFF). It is about 24.8 days, so a timeout
        // alone does not prove that the deadline has come; the clock is checked below and the loop
        // waits again if time is left.
        auto wait = static_cast<DWORD>(MillisecondsUntil(deadline, 0x7FFFFFFF));
        DWORD result = WaitForMultipleObjects(static_cast<DWORD>(objects.size()), objects.data(), FALSE, wait);
        if (result < WAIT_OBJECT_0 + objects.size()) {
            return stop && result == WAIT_OBJECT_0 + objects.size() - 1 ? WaitResult::Cancelled : WaitResult::Ready;
        }
        if (result != WAIT_TIMEOUT) {
            throw std::runtime_error(SystemErrorText("Waiting failed", GetLastError()));
        }
        if (Clock::now() >= deadline) {
            return WaitResult::TimedOut;
        }
    }
}

namespace {

// A new event object that the socket's `events` signal; the socket becomes non-blocking.
WSAEVENT SelectedEvent(SOCKET socket, long events)
{
    WSAEVENT event = WSACreateEvent();
    if (event == WSA_INVALID_EVENT) {
        ThrowLastError();
    }
    if (WSAEventSelect(socket, event, events) == SOCKET_ERROR) {
        // Saved first, since WSACloseEvent may overwrite the last error.
        int error = WSAGetLastError();
        WSACloseEvent(event);
        throw SocketError(error);
    }
    return event;
}

// Ends the selection before closing the event, so the socket does not go on referring to a closed
// handle. The socket stays non-blocking.
void Unselect(SOCKET socket, WSAEVENT event) noexcept
{
    WSAEventSelect(socket, nullptr, 0);
    WSACloseEvent(event);
}

// Clears what was signalled, so that the next wait waits for something new.
void ClearSignalled(SOCKET socket, WSAEVENT event) noexcept
{
    WSANETWORKEVENTS seen;
    // Resets the event and the socket's record of network events in one step. What was seen is
    // ignored, because callers find out the state by trying the socket itself.
    WSAEnumNetworkEvents(socket, event, &seen);
}

// An event object that the socket's connect, free send space and close signal, for one wait.
class SocketEvent {
public:
    explicit SocketEvent(const Socket& socket)
        : socket_(Raw(socket)), event_(SelectedEvent(socket_, FD_CONNECT | FD_WRITE | FD_CLOSE))
    {
    }
    ~SocketEvent() { Unselect(socket_, event_); }
    SocketEvent(const SocketEvent&) = delete;
    SocketEvent& operator=(const SocketEvent&) = delete;

    Waitable Get() const noexcept { return Waitable{reinterpret_cast<std::intptr_t>(event_), true}; }
    void Reset() noexcept { ClearSignalled(socket_, event_); }

private:
    SOCKET socket_;
    WSAEVENT event_;
};

// Whether the socket can take bytes now; throws the error of a connect that has failed.
bool WritableNow(const Socket& socket)
{
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(Raw(socket), &writable);
    FD_SET(Raw(socket), &failed);
    timeval now{0, 0};
    if (select(0, nullptr, &writable, &failed, &now) == SOCKET_ERROR) {
        ThrowLastError();
    }
    if (FD_ISSET(Raw(socket), &failed)) {
        int error = 0;
        int length = sizeof error;
        getsockopt(Raw(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
        throw SocketError(error != 0 ? error : WSAECONNREFUSED);
    }
    return FD_ISSET(Raw(socket), &writable) != 0;
}

// Waits until the socket can take bytes or its connect has failed; WsaTimedOut at the deadline.
void WaitWritable(const Socket& socket, Deadline deadline)
{
    // Selected before the first check, so that space freed between the check and the wait still
    // signals the event. Reset likewise comes before the next check: clearing after it could wipe
    // out the very signal the next wait needs.
    SocketEvent event(socket);
    while (!WritableNow(socket)) {
        WaitFor(event.Get(), deadline);
        event.Reset();
    }
}

}  // namespace

PendingConnect::PendingConnect(const Address& address, std::uint16_t port)
    : socket_(static_cast<Socket::Handle>(socket(address.v6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP)))
{
    if (Raw(socket_) == INVALID_SOCKET) {
        socket_.Release();
        ThrowLastError();
    }
    // The event its connect signals; selecting it makes the socket non-blocking too.
    WSAEVENT event = WSACreateEvent();
    if (event == WSA_INVALID_EVENT) {
        ThrowLastError();
    }
    event_ = reinterpret_cast<std::intptr_t>(event);
    // A connect the system refuses at once ends the constructor, so no destructor frees the event.
    try {
        if (WSAEventSelect(Raw(socket_), event, FD_CONNECT) == SOCKET_ERROR) {
            ThrowLastError();
        }
        sockaddr_storage peer;
        int length = ToSockaddr(address, port, peer);
        if (connect(Raw(socket_), reinterpret_cast<sockaddr*>(&peer), length) == 0) {
            connected_ = true;
        } else if (WSAGetLastError() != WSAEWOULDBLOCK) {
            ThrowLastError();
        }
    } catch (...) {
        Release();
        throw;
    }
}

// Detaches the socket before closing the event. Setting event_ to 0 marks it as gone, so a
// repeated call does nothing.
void PendingConnect::Release() noexcept
{
    if (event_ != 0) {
        if (socket_.IsOpen()) {
            WSAEventSelect(Raw(socket_), nullptr, 0);
        }
        WSACloseEvent(reinterpret_cast<WSAEVENT>(event_));
        event_ = 0;
    }
}

Waitable PendingConnect::Signal() const noexcept
{
    return Waitable{event_, true};
}

// Gives 0 once connected, -1 while still under way, and otherwise the Winsock error of the failed
// connect. Success is remembered in connected_, so later calls do not ask the socket again.
int PendingConnect::State()
{
    if (connected_) {
        return 0;
    }
    try {
        connected_ = WritableNow(socket_);
    } catch (const SocketError& e) {
        return e.Code();
    }
    return connected_ ? 0 : -1;
}

Socket PendingConnect::Take() noexcept
{
    // Back to a plain non-blocking socket: its sends select what they wait for themselves.
    Release();
    u_long nonBlocking = 1;
    ioctlsocket(Raw(socket_), FIONBIO, &nonBlocking);
    return std::move(socket_);
}

// Sends everything or throws, and part of the data may have gone out before a throw. The deadline
// is looked at only while the socket has no room, so it bounds each wait rather than a send that
// keeps making progress.
void SendAll(Socket& socket, const char* data, std::size_t size, Deadline deadline)
{
    while (size > 0) {
        // send takes an int, so a piece is at most 256 MiB: 600 MiB goes as 256, 256 and 88 if
        // each piece is taken whole. A shorter send just moves data on by what was taken.
        int chunk = size > 0x10000000 ? 0x10000000 : static_cast<int>(size);
        int sent = send(Raw(socket), data, chunk, 0);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK) {
            ThrowLastError();
        }
        WaitWritable(socket, deadline);
    }
}

// A positive result is the bytes read, and 0 for a non-zero size means the peer has finished
// sending. A negative result with error 0 means nothing has arrived yet; otherwise error holds the
// code. When the result is not negative, error is left untouched.
long ReceiveNow(Socket& socket, char* buffer, std::size_t size, int& error) noexcept
{
    int got = recv(Raw(socket), buffer, static_cast<int>(std::min<std::size_t>(size, 0x10000000)), 0);
    if (got < 0) {
        error = WSAGetLastError();
        error = error == WSAEWOULDBLOCK ? 0 : error;
    }
    return got;
}

ReceiveSignal::ReceiveSignal(Socket& socket)
    : socket_(socket.Get()),
      event_(reinterpret_cast<std::intptr_t>(SelectedEvent(Raw(socket), FD_READ | FD_CLOSE)))
{
}

ReceiveSignal::~ReceiveSignal()
{
    Unselect(static_cast<SOCKET>(socket_), reinterpret_cast<WSAEVENT>(event_));
}

Waitable ReceiveSignal::Get() const noexcept
{
    return Waitable{event_, true};
}

// Call it before receiving, not after. Winsock signals FD_READ again only after a further recv, so
// clearing the event with data still unread and then waiting could miss that data.
void ReceiveSignal::Reset() noexcept
{
    ClearSignalled(static_cast<SOCKET>(socket_), reinterpret_cast<WSAEVENT>(event_));
}

void ShutdownSend(Socket& socket) noexcept
{
    // Ends only the sending side: the peer sees the end of the data, and replies can still be
    // received.
    shutdown(Raw(socket), SD_SEND);
}

}  // namespace net

namespace net {

Socket Listen(const Address& address, std::uint16_t port, int backlog, int receiveBuffer)
{
    Socket s(static_cast<Socket::Handle>(socket(address.v6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP)));
    if (Raw(s) == INVALID_SOCKET) {
        s.Release();
        ThrowLastError();
    }
    // Set before listen, because accepted sockets inherit the size and the TCP window scale is
    // agreed during the handshake. The result is not checked, and zero or less keeps the system's
    // default.
    if (receiveBuffer > 0) {
        setsockopt(Raw(s), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer), sizeof receiveBuffer);
    }
    sockaddr_storage local;
    int length = ToSockaddr(address, port, local);
    // listen runs only if bind succeeded, so the last error belongs to whichever failed. With port
    // 0 the system picks a free port, which LocalPort then reports.
    if (bind(Raw(s), reinterpret_cast<sockaddr*>(&local), length) != 0 || listen(Raw(s), backlog) != 0) {
        ThrowLastError();
    }
    return s;
}

std::uint16_t LocalPort(const Socket& socket)
{
    sockaddr_storage local{};
    int length = sizeof local;
    if (getsockname(Raw(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        ThrowLastError();
    }
    // The port stands at the same place in both families' addresses.
    return ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port);
}

Socket Accept(const Socket& listener, Peer* peer)
{
    sockaddr_storage from{};
    int length = sizeof from;
    SOCKET accepted = accept(Raw(listener), reinterpret_cast<sockaddr*>(&from), &length);
    if (accepted == INVALID_SOCKET) {
        // A failed accept gives an empty Socket rather than an exception, and peer is left
        // unchanged.
        return Socket();
    }
    if (peer) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(from);
        *peer = Peer{from.ss_family == AF_INET ? ntohl(in.sin_addr.s_addr) : 0, ntohs(in.sin_port)};
    }
    return Socket(static_cast<Socket::Handle>(accepted));
}

// Unlike ReceiveNow, this throws on every error, WSAEWOULDBLOCK included. A return of 0 for a
// non-zero size means the peer has closed its sending side.
std::size_t Receive(const Socket& socket, char* buffer, std::size_t size)
{
    int got = recv(Raw(socket), buffer, size > 0x10000000 ? 0x10000000 : static_cast<int>(size), 0);
    if (got == SOCKET_ERROR) {
        ThrowLastError();
    }
    return static_cast<std::size_t>(got);
}

void AllowConnections(int) {}

int ConnectionsAvailable()
{
    return 1 << 20;  // sockets are handles here: no per-process count that a few hundred would reach
}

// The result has one entry per input position, null pointers included, which stay false. For {a,
// null, b}, two sockets are polled and index is {0, 2}, so the second poll result lands in
// ready[2].
std::vector<bool> WaitReadable(const std::vector<const Socket*>& sockets, int timeoutMs)
{
    std::vector<WSAPOLLFD> watched;
    std::vector<std::size_t> index;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        if (sockets[i]) {
            watched.push_back(WSAPOLLFD{Raw(*sockets[i]), POLLRDNORM, 0});
            index.push_back(i);
        }
    }
    std::vector<bool> ready(sockets.size(), false);
    if (watched.empty()) {
        // WSAPoll fails at once when given no sockets, so the timeout is slept through here
        // instead; a negative one sleeps without end.
        Sleep(timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        return ready;
    }
    if (WSAPoll(watched.data(), static_cast<ULONG>(watched.size()), timeoutMs < 0 ? -1 : timeoutMs) > 0) {
        for (std::size_t k = 0; k < watched.size(); ++k) {
            // Hang-ups and errors count as ready too, since a receive would then return at once.
            // On a timeout or a failed poll all entries stay false.
            ready[index[k]] = watched[k].revents != 0;
        }
    }
    return ready;
}

}  // namespace net

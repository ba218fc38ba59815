// POSIX backend of the socket seam; errno and resolver codes are translated to Winsock's.
#include "net/SystemSockets.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {

namespace {

// Implements the socket layer on POSIX calls: connecting and sending with non-blocking sockets,
// waiting with poll, name lookup, and the listening side with blocking sockets. Failures come out
// as Winsock codes, thrown through ThrowErrno or returned where the caller expects a code. A
// client's connect starts in PendingConnect, is polled through Signal and State, and leaves
// through Take for SendAll and ReceiveNow, which try the call first; SendAll waits only when the
// system would block. The descriptor limit is the one resource shared by it all, and the last
// functions measure and raise it.
int WinsockCode(int error)
{
    switch (error) {
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    // EAGAIN has the same value on Linux, so a separate case for it would not compile.
    case EWOULDBLOCK: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case EOPNOTSUPP: return 10045;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case ENOBUFS: return WsaNoBufferSpace;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case EPIPE: return WsaShutdown;  // as Winsock reports a send after the connection is gone
    case ESHUTDOWN: return WsaShutdown;
    case ETIMEDOUT: return WsaTimedOut;
    case ECONNREFUSED: return 10061;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    // Unlisted codes pass through unchanged, and so does 0, which PendingConnect::State relies on
    // to report a finished connect.
    default: return error;
    }
}

// Call it straight after the failing call, since any call in between may overwrite errno.
[[noreturn]] void ThrowErrno()
{
    throw SocketError(WinsockCode(errno));
}

int Raw(const Socket& s)
{
    return static_cast<int>(s.Get());
}

}  // namespace

SocketLibrary::SocketLibrary()
{
    // Every send asks for no SIGPIPE already; this is the second guard: a peer that goes away while a
    // long line is going out must end that line with an error, never the program.
    std::signal(SIGPIPE, SIG_IGN);
}

SocketLibrary::~SocketLibrary() = default;

void Socket::Close() noexcept
{
    if (IsOpen()) {
        ::close(static_cast<int>(Release()));
    }
}

void Socket::Abort() noexcept
{
    if (IsOpen()) {
        // On with a time of zero makes the close discard unsent data and send a reset, so it has
        // to be set before Close.
        linger now{1, 0};
        ::setsockopt(Raw(*this), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        Close();
    }
}

Wakeup::Wakeup()
{
    int fds[2];
    // Non-blocking, so that Signal cannot hang on a full pipe; close-on-exec, so that a child
    // program does not inherit the ends. The read end lands in handles_[0], the write end in
    // handles_[1].
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        ThrowErrno();
    }
    handles_[0] = fds[0];
    handles_[1] = fds[1];
}

Wakeup::~Wakeup()
{
    ::close(static_cast<int>(handles_[0]));
    ::close(static_cast<int>(handles_[1]));
}

Waitable Wakeup::Get() const noexcept
{
    return Waitable{handles_[0], false};
}

void Wakeup::Signal() noexcept
{
    char one = 1;
    // The byte stays in the pipe until it is read, so a signal sent before the wait begins is not
    // lost. A write refused because the pipe is full loses nothing either: the read end is then
    // readable already.
    ssize_t ignored = ::write(static_cast<int>(handles_[1]), &one, 1);
    (void)ignored;
}

bool ParseNumericIPv6(const std::string& bare, Address& address)
{
    in6_addr parsed{};
    // On failure `address` is left as it was. "::1" gives fifteen zero bytes and a last byte of 1.
    if (::inet_pton(AF_INET6, bare.c_str(), &parsed) != 1) {
        return false;
    }
    address.v6 = true;
    std::copy(parsed.s6_addr, parsed.s6_addr + 16, address.bytes.begin());
    return true;
}

int Resolve(const std::string& hostName, std::vector<Address>& addresses) noexcept
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the system would list each address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(hostName.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        return rc == EAI_AGAIN ? WsaTryAgain : rc == EAI_FAIL ? WsaNoRecovery : WsaHostNotFound;
    }
    // Growing the vector may throw, which must neither leave this noexcept function nor leak the
    // system's list.
    try {
        CollectAddresses(found, addresses);
    } catch (...) {
        freeaddrinfo(found);
        return WsaNoBufferSpace;
    }
    freeaddrinfo(found);
    return addresses.empty() ? WsaHostNotFound : 0;
}

WaitResult BlockingWait(const Waitable* what, std::size_t count, Deadline deadline, const Waitable* stop)
{
    std::vector<pollfd> ready;
    for (std::size_t i = 0; i < count; ++i) {
        ready.push_back(pollfd{static_cast<int>(what[i].handle), static_cast<short>(what[i].writable ? POLLOUT : POLLIN), 0});
    }
    if (stop) {
        // Kept last, so that ready.back() below is the stop entry whenever there is one.
        ready.push_back(pollfd{static_cast<int>(stop->handle), POLLIN, 0});
    }
    for (;;) {
        // Recomputed on each round, so interrupted waits do not extend the deadline. A deadline
        // further off than poll's int can hold is waited for in several rounds. Once it has
        // passed, the result is TimedOut without looking at the descriptors.
        int left = static_cast<int>(MillisecondsUntil(deadline, 0x7FFFFFFF));
        if (left == 0) {
            return WaitResult::TimedOut;
        }
        int n = ::poll(ready.data(), ready.size(), left);
        // Checked before the others, so a stop wins when both are ready at once.
        if (n > 0 && stop && ready.back().revents != 0) {
            return WaitResult::Cancelled;
        }
        if (n > 0) {
            return WaitResult::Ready;
        }
        if (n < 0 && errno != EINTR) {
            ThrowErrno();
        }
    }
}

PendingConnect::PendingConnect(const Address& address, std::uint16_t port)
    : socket_(::socket(address.v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP))
{
    if (!socket_.IsOpen()) {
        ThrowErrno();
    }
    sockaddr_storage peer;
    socklen_t length = ToSockaddr(address, port, peer);
    if (::connect(Raw(socket_), reinterpret_cast<sockaddr*>(&peer), length) == 0) {
        // An interrupted connect goes on in the background just like EINPROGRESS, so both are left
        // for State to finish. On any other error the throw destroys socket_, which closes the
        // descriptor.
        connected_ = true;
    } else if (errno != EINPROGRESS && errno != EINTR) {
        ThrowErrno();
    }
}

// Nothing to free here: the socket member closes itself, and event_ is used on Windows only.
void PendingConnect::Release() noexcept {}

Waitable PendingConnect::Signal() const noexcept
{
    return Waitable{socket_.Get(), true};
}

int PendingConnect::State()
{
    if (connected_) {
        return 0;
    }
    pollfd done{Raw(socket_), POLLOUT, 0};
    // A zero timeout only looks. An unfinished connect and a failed poll both count as still going
    // on.
    if (::poll(&done, 1, 0) <= 0) {
        return -1;
    }
    int error = 0;
    socklen_t size = sizeof error;
    // Writable means finished, not successful; SO_ERROR tells which. Reading it also clears it, so
    // a caller must keep the failure code from the call that returned it.
    if (::getsockopt(Raw(socket_), SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        return WinsockCode(errno);
    }
    connected_ = error == 0;
    return WinsockCode(error);
}

Socket PendingConnect::Take() noexcept
{
    return std::move(socket_);
}

void SendAll(Socket& socket, const char* data, std::size_t size, Deadline deadline)
{
    while (size > 0) {
        // May take only part: of 10 bytes with 6 accepted, data moves on by 6 and 4 remain for the
        // next round. MSG_NOSIGNAL turns a vanished peer into EPIPE instead of a signal.
        ssize_t sent = ::send(Raw(socket), data, size, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            ThrowErrno();
        }
        // The send buffer is full; waiting for room goes through this thread's waiter, so it can
        // also end in a timeout or a cancel.
        WaitFor(Waitable{socket.Get(), true}, deadline);
    }
}

long ReceiveNow(Socket& socket, char* buffer, std::size_t size, int& error) noexcept
{
    ssize_t got = ::recv(Raw(socket), buffer, size, 0);
    if (got < 0) {
        // Set only when the result is -1; after a successful read `error` keeps its old value.
        error = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : WinsockCode(errno);
    }
    return static_cast<long>(got);
}

// Copies the descriptor without owning it, so the socket must stay open while this object is in
// use.
ReceiveSignal::ReceiveSignal(Socket& socket) : socket_(socket.Get()) {}

ReceiveSignal::~ReceiveSignal() = default;

Waitable ReceiveSignal::Get() const noexcept
{
    return Waitable{socket_, false};
}

// poll reports a state, not an event: the descriptor stays readable until ReceiveNow has taken
// what came, so there is nothing to clear.
void ReceiveSignal::Reset() noexcept {}

void ShutdownSend(Socket& socket) noexcept
{
    ::shutdown(Raw(socket), SHUT_WR);
}

}  // namespace net

namespace net {

Socket Listen(const Address& address, std::uint16_t port, int backlog, int receiveBuffer)
{
    Socket s(::socket(address.v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!s.IsOpen()) {
        ThrowErrno();
    }
    // Lets a restarted service bind its port while old connections on it are still in TIME_WAIT.
    int yes = 1;
    ::setsockopt(Raw(s), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Set on the listener before listen, because accepted connections inherit the size from it.
    if (receiveBuffer > 0) {
        ::setsockopt(Raw(s), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_storage local;
    socklen_t length = ToSockaddr(address, port, local);
    if (::bind(Raw(s), reinterpret_cast<sockaddr*>(&local), length) != 0 || ::listen(Raw(s), backlog) != 0) {
        ThrowErrno();
    }
    return s;
}

std::uint16_t LocalPort(const Socket& socket)
{
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(Raw(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        ThrowErrno();
    }
    // The port stands at the same place in both families' addresses.
    return ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port);
}

Socket Accept(const Socket& listener, Peer* peer)
{
    sockaddr_storage from{};
    socklen_t length = sizeof from;
    // A failed accept gives -1, which is Socket::None, so the caller gets an empty Socket rather
    // than an exception, and `peer` stays untouched. For an IPv6 peer the address is reported as 0
    // with its real port.
    Socket s(::accept4(Raw(listener), reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC));
    if (s.IsOpen() && peer) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(from);
        *peer = Peer{from.ss_family == AF_INET ? ntohl(in.sin_addr.s_addr) : 0, ntohs(in.sin_port)};
    }
    return s;
}

std::size_t Receive(const Socket& socket, char* buffer, std::size_t size)
{
    for (;;) {
        ssize_t got = ::recv(Raw(socket), buffer, size, 0);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            ThrowErrno();
        }
    }
}

int ConnectionsAvailable()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) {
        return 1 << 20;
    }
    int open = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        // Also counts ".", ".." and the descriptor of the folder itself, so the estimate errs low.
        // If the folder cannot be opened, the count stays 0.
        while (::readdir(folder)) {
            ++open;
        }
        ::closedir(folder);
    }
    // A connection's socket and its lookup's two-ended wake-up; a few kept for the program itself.
    long left = static_cast<long>(files.rlim_cur) - open - 8;
    // Three descriptors per connection: with a limit of 1024 and 15 entries counted, 1024 - 15 - 8
    // = 1001 leaves room for 333.
    return left < 3 ? 0 : static_cast<int>(std::min<long>(left / 3, 1 << 20));
}

void AllowConnections(int count)
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) {
        return;
    }
    // A connection's socket and its lookup's two-ended wake-up, and the program's own few.
    rlim_t wanted = static_cast<rlim_t>(count) * 3 + 64;
    // Only ever raises the soft limit: 1000 connections want 3064, while 300 want 964 and leave a
    // limit of 1024 alone. A refusal is not reported here.
    if (files.rlim_cur < wanted) {
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, files.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

std::vector<bool> WaitReadable(const std::vector<const Socket*>& sockets, int timeoutMs)
{
    std::vector<pollfd> watched;
    for (const Socket* s : sockets) {
        // poll skips a negative descriptor and leaves its revents 0, so null entries keep their
        // place and the result lines up with `sockets`.
        watched.push_back(pollfd{s ? Raw(*s) : -1, POLLIN, 0});
    }
    std::vector<bool> ready(sockets.size(), false);
    if (::poll(watched.data(), watched.size(), timeoutMs < 0 ? -1 : timeoutMs) > 0) {
        for (std::size_t i = 0; i < watched.size(); ++i) {
            // Any event counts, including an error or hang-up, so that the following read gets to
            // report it.
            ready[i] = watched[i].revents != 0;
        }
    }
    return ready;
}

}  // namespace net

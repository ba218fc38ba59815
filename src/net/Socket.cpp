// The portable half of the socket seam: message texts keyed by Winsock code, and Socket ownership.
#include "net/Socket.h"

#include "base/Abort.h"
#include "base/Text.h"
#include "base/Thread.h"

#include <atomic>
#include <memory>
#include <utility>
#include <mutex>

namespace net {
namespace {

const char* Description(int code)
{
    switch (code) {
    case 10004: return "Interrupted system call.";
    case 10009: return "Bad file number.";
    case 10013: return "Access denied.";
    case 10014: return "Buffer fault.";
    case 10022: return "Invalid argument.";
    case 10024: return "Too many open files.";
    case 10035: return "Operation would block.";
    case 10036: return "Operation now in progress.";
    case 10037: return "Operation already in progress.";
    case 10038: return "Socket operation on non-socket.";
    case 10039: return "Destination address required.";
    case 10040: return "Message too long.";
    case 10041: return "Protocol wrong type for socket.";
    case 10042: return "Bad protocol option.";
    case 10043: return "Protocol not supported.";
    case 10044: return "Socket type not supported.";
    case 10045: return "Operation not supported on socket.";
    case 10046: return "Protocol family not supported.";
    case 10047: return "Address family not supported by protocol family.";
    case 10048: return "Address already in use.";
    case 10049: return "Cannot assign requested address.";
    case 10050: return "Network is down.";
    case 10051: return "Network is unreachable.";
    case 10052: return "Net dropped connection or reset.";
    case 10053: return "Software caused connection abort.";
    case 10054: return "Connection reset by peer.";
    case 10055: return "No buffer space available.";
    case 10056: return "Socket is already connected.";
    case 10057: return "Socket is not connected.";
    case 10058: return "Cannot send or receive after socket is closed.";
    case 10059: return "Too many references, cannot splice.";
    case 10060: return "Connection timed out.";
    case 10061: return "Connection refused.";
    case 10062: return "Too many levels of symbolic links.";
    case 10063: return "File name too long.";
    case 10064: return "Host is down.";
    case 10065: return "No route to host.";
    case 10066: return "Directory not empty";
    default: return "";  // e.g. 11001, a host name that does not resolve
    }
}

}  // namespace

std::string SocketErrorMessage(int code)
{
    return "Socket Error # " + std::to_string(code) + LineBreak + Description(code);
}

SocketError::SocketError(int code) : std::runtime_error(SocketErrorMessage(code)), code_(code) {}

namespace {

thread_local Waiter* currentWaiter = nullptr;
thread_local bool operationMarked = false;
thread_local Clock::time_point operationStart;

}  // namespace

void SetWaiter(Waiter* waiter) noexcept
{
    currentWaiter = waiter;
}

void WaitForAny(const Waitable* what, std::size_t count, Deadline deadline)
{
    switch (currentWaiter ? currentWaiter->Wait(what, count, deadline) : BlockingWait(what, count, deadline)) {
    case WaitResult::Ready: return;
    case WaitResult::TimedOut: throw SocketError(WsaTimedOut);
    case WaitResult::Cancelled: throw EAbort();
    }
}

Clock::time_point OperationStart()
{
    return operationMarked ? operationStart : Clock::now();
}

OperationScope::OperationScope() : hadOuter_(operationMarked), outer_(operationStart)
{
    operationMarked = true;
    operationStart = Clock::now();
}

OperationScope::~OperationScope()
{
    operationMarked = hadOuter_;
    operationStart = outer_;
}

namespace {

// Lookups under way, those whose callers gave up on them included: a resolver that never answers keeps
// each for minutes. They cost a later lookup nothing (it starts afresh, and a name the hosts file
// knows is answered at once); only past this many does a new one wait, within its own limit, for one
// of them to end, so that threads do not pile up without end, however many callers look up at once.
constexpr int MaxUnfinishedLookups = 64;
std::atomic<int> unfinishedLookups{0};

// One lookup, shared by its caller and its helper thread: whichever finishes last frees it.
struct Lookup {
    std::string hostName;
    Wakeup done;
    TMutex lock;
    bool finished = false;
    bool abandoned = false;
    int error = 0;
    std::vector<Address> addresses;
};

void RunLookup(const std::shared_ptr<Lookup>& lookup)
{
    std::vector<Address> addresses;
    int error = Resolve(lookup->hostName, addresses);
    std::lock_guard<TMutex> hold(lookup->lock);
    lookup->finished = true;
    lookup->error = error;
    lookup->addresses = std::move(addresses);
    --unfinishedLookups;
    if (!lookup->abandoned) {
        lookup->done.Signal();
    }
}

// Takes one of the places for a lookup, waiting (through this thread's waiter) by `deadline` for one.
void ReserveLookup(Deadline deadline)
{
    for (;;) {
        int unfinished = unfinishedLookups.load();
        if (unfinished < MaxUnfinishedLookups) {
            if (unfinishedLookups.compare_exchange_weak(unfinished, unfinished + 1)) {
                return;
            }
            continue;
        }
        if (Clock::now() >= deadline) {
            throw SocketError(WsaTimedOut);
        }
        Pause(std::min(deadline, Clock::now() + std::chrono::milliseconds(100)));
    }
}

}  // namespace

Waitable Never()
{
    static const Wakeup never;  // signalled by nobody
    return never.Get();
}

void Pause(Deadline until)
{
    try {
        WaitFor(Never(), until);
    } catch (const SocketError& e) {
        if (e.Code() != WsaTimedOut) {
            throw;
        }
    }
}

std::vector<Address> LookUp(const std::string& hostName, Deadline deadline)
{
    // An empty name would give this machine's own addresses; an announcement needs a named host.
    if (hostName.empty()) {
        throw SocketError(WsaHostNotFound);
    }
    ReserveLookup(deadline);
    std::shared_ptr<Lookup> lookup;
    try {
        lookup = std::make_shared<Lookup>();
        lookup->hostName = hostName;
        // Small and of the platform's own: abandoned ones may stay for minutes, dozens of them.
        TThread([lookup] { RunLookup(lookup); }).Detach();
    } catch (...) {
        --unfinishedLookups;
        throw;
    }
    try {
        WaitFor(lookup->done.Get(), deadline);
    } catch (...) {
        std::lock_guard<TMutex> hold(lookup->lock);
        lookup->abandoned = !lookup->finished;
        throw;
    }
    std::lock_guard<TMutex> hold(lookup->lock);
    if (lookup->error != 0) {
        throw SocketError(lookup->error);
    }
    return lookup->addresses;
}

namespace {

// The addresses with the two families taking turns, starting with the family the system put first,
// each family in the system's order.
std::vector<Address> Interleaved(const std::vector<Address>& addresses)
{
    std::vector<Address> first, second, order;
    for (const Address& a : addresses) {
        (a.v6 == addresses.front().v6 ? first : second).push_back(a);
    }
    for (std::size_t i = 0; i < first.size() || i < second.size(); ++i) {
        if (i < first.size()) {
            order.push_back(first[i]);
        }
        if (i < second.size()) {
            order.push_back(second[i]);
        }
    }
    return order;
}

}  // namespace

Socket Connect(const std::vector<Address>& addresses, std::uint16_t port, Deadline deadline)
{
    const std::vector<Address> order = Interleaved(addresses);
    std::vector<PendingConnect> pending;
    std::size_t next = 0;
    int lastError = WsaHostNotFound;
    Clock::time_point nextStart = Clock::now();
    for (;;) {
        // The next address: at once when nothing is under way or the last one failed, else once the
        // one before has had its turn alone.
        while (next < order.size() && (pending.empty() || Clock::now() >= nextStart)) {
            try {
                pending.emplace_back(order[next++], port);
                nextStart = Clock::now() + ConnectionAttemptDelay;
            } catch (const SocketError& e) {
                lastError = e.Code();
            }
        }
        if (pending.empty()) {
            throw SocketError(lastError);
        }
        for (std::size_t i = 0; i < pending.size();) {
            int state = pending[i].State();
            if (state == 0) {
                return pending[i].Take();  // the others are abandoned with `pending`
            }
            if (state > 0) {
                lastError = state;
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                nextStart = Clock::now();
                continue;
            }
            ++i;
        }
        if (pending.empty()) {
            continue;
        }
        std::vector<Waitable> signals;
        for (const PendingConnect& p : pending) {
            signals.push_back(p.Signal());
        }
        Deadline until = next < order.size() ? std::min(deadline, nextStart) : deadline;
        try {
            WaitForAny(signals.data(), signals.size(), until);
        } catch (const SocketError& e) {
            // A wait never ends before its deadline: at the Send's own, its limit is used up.
            if (e.Code() != WsaTimedOut || Clock::now() >= deadline) {
                throw;
            }
        }
    }
}

PendingConnect::PendingConnect(PendingConnect&& other) noexcept
    : socket_(std::move(other.socket_)), connected_(other.connected_), event_(std::exchange(other.event_, 0))
{
}

PendingConnect& PendingConnect::operator=(PendingConnect&& other) noexcept
{
    if (this != &other) {
        Release();
        socket_ = std::move(other.socket_);
        connected_ = other.connected_;
        event_ = std::exchange(other.event_, 0);
    }
    return *this;
}

PendingConnect::~PendingConnect()
{
    Release();
}

Address Address::V4(std::uint32_t hostOrder)
{
    Address a;
    a.bytes[0] = static_cast<std::uint8_t>(hostOrder >> 24);
    a.bytes[1] = static_cast<std::uint8_t>(hostOrder >> 16);
    a.bytes[2] = static_cast<std::uint8_t>(hostOrder >> 8);
    a.bytes[3] = static_cast<std::uint8_t>(hostOrder);
    return a;
}

std::uint32_t Address::V4Value() const
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

bool operator==(const Address& a, const Address& b)
{
    return a.v6 == b.v6 && a.bytes == b.bytes;
}

std::string DottedQuad(std::uint32_t address)
{
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

Socket& Socket::operator=(Socket&& other) noexcept
{
    if (this != &other) {
        Close();
        handle_ = other.Release();
    }
    return *this;
}

Socket::Handle Socket::Release() noexcept
{
    Handle h = handle_;
    handle_ = None;
    return h;
}

}  // namespace net

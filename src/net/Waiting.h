// Waiting while a handler runs: the types the socket layer waits with and the seam through which a
// window keeps alive meanwhile. The socket layer's side of the seam is in Socket.cpp; the window's
// rules (Forms.h names the input that can come) in Waiting.cpp, each backend's turn of the wait in its
// own Waiting.cpp.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace net {

using Clock = std::chrono::steady_clock;
// The moment by which an operation must have completed.
using Deadline = Clock::time_point;

// Something a wait watches: on Windows an event object, elsewhere a file descriptor that becomes
// readable (or, when `writable`, writable).
struct Waitable {
    std::intptr_t handle;
    bool writable;
};

enum class WaitResult { Ready, TimedOut, Cancelled };

// How the socket operations of one thread wait, for any one of `count` things. Without one the thread
// simply blocks; a program with a window installs one that keeps the window alive meanwhile and lets
// the operator cancel.
class Waiter {
public:
    virtual WaitResult Wait(const Waitable* what, std::size_t count, Deadline deadline) = 0;

protected:
    ~Waiter() = default;
};

// Installs `waiter` for this thread's socket waits (nullptr: the thread blocks again).
void SetWaiter(Waiter* waiter) noexcept;

// The thread blocks until one of `what` is ready or the deadline passes; with `stop`, also until that
// is signalled (then Cancelled): a tool's workers stopped by the operator.
WaitResult BlockingWait(const Waitable* what, std::size_t count, Deadline deadline, const Waitable* stop = nullptr);
inline WaitResult BlockingWait(const Waitable& what, Deadline deadline, const Waitable* stop = nullptr)
{
    return BlockingWait(&what, 1, deadline, stop);
}

// Waits through this thread's waiter for one of `what`: SocketError(WsaTimedOut) at the deadline,
// EAbort when cancelled.
void WaitForAny(const Waitable* what, std::size_t count, Deadline deadline);
inline void WaitFor(const Waitable& what, Deadline deadline)
{
    WaitForAny(&what, 1, deadline);
}

// When the operation that this thread's socket calls serve began: a window marks the operator's press,
// so that a limit counted from it also covers the work before the first socket call. Without a mark,
// the moment it is asked.
Clock::time_point OperationStart();

// Marks the start of an operation on this thread while it lives (nested marks restore the outer one).
class OperationScope {
public:
    OperationScope();
    ~OperationScope();
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

private:
    bool hadOuter_;
    Clock::time_point outer_;
};

// Milliseconds left until `deadline`, rounded up (a wait never ends before it), 0 once it has passed,
// and at most `most`: the timeout for the platform's wait calls.
inline long long MillisecondsUntil(Deadline deadline, long long most)
{
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return std::clamp<long long>(left, 0, most);
}

}  // namespace net

// How often a long stretch of a handler's own work lets the window handle what came (KeepAlive).
constexpr std::chrono::milliseconds KeepAliveEvery{20};

// Win32 threads with a small stack (no threads runtime beyond the system's).
#include "base/Thread.h"

#include <windows.h>

#include <stdexcept>
#include <string>

// Builds the same thread, mutex and condition types on Win32 threads, slim reader/writer locks and
// condition variables. The body is handed to Run as a raw pointer, which Run owns and frees. The
// thread handle lives as long as its TThread, detached or not, while `joinable` alone decides
// whether the destructor waits for the body to end.
struct TThread::Native {
    HANDLE thread = nullptr;
    bool joinable = false;
};

namespace {

DWORD WINAPI Run(LPVOID body) noexcept
{
    std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(body));
    (*owned)();
    return 0;
}

}  // namespace

TThread::TThread(std::function<void()> body, std::size_t stackSize) : native_(std::make_unique<Native>())
{
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    // Without the reservation flag, stackSize would set only the memory committed at first, and
    // the reserved stack would keep the program's default size.
    native_->thread = CreateThread(nullptr, stackSize, Run, owned.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!native_->thread) {
        throw std::runtime_error("Cannot start a thread (error " + std::to_string(GetLastError()) + ").");
    }
    // Given up only after the start succeeded: Run frees the body from here on, whereas a failed
    // start leaves that to `owned`.
    owned.release();
    native_->joinable = true;
}

TThread::~TThread()
{
    if (native_ && native_->thread) {
        if (native_->joinable) {
            WaitForSingleObject(native_->thread, INFINITE);
        }
        CloseHandle(native_->thread);
    }
}

TThread::TThread(TThread&& other) noexcept = default;

void TThread::Detach()
{
    // The handle stays open; the destructor closes it without waiting.
    native_->joinable = false;
}

struct TMutex::Native {
    SRWLOCK lock = SRWLOCK_INIT;
};

TMutex::TMutex() : native_(std::make_unique<Native>()) {}

TMutex::~TMutex() = default;

void TMutex::lock() noexcept
{
    // An SRW lock is not recursive: a thread that locks it twice blocks itself.
    AcquireSRWLockExclusive(&native_->lock);
}

void TMutex::unlock() noexcept
{
    ReleaseSRWLockExclusive(&native_->lock);
}

struct TCondition::Native {
    CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
};

TCondition::TCondition() : native_(std::make_unique<Native>()) {}

TCondition::~TCondition() = default;

void TCondition::WaitOnce(TMutex& held) noexcept
{
    SleepConditionVariableSRW(&native_->condition, &held.native_->lock, INFINITE, 0);
}

void TCondition::NotifyAll() noexcept
{
    WakeAllConditionVariable(&native_->condition);
}

// Threads of the platform's own (POSIX threads, Win32 threads): no threads runtime beyond the
// system's, and a small stack each, so that a venue's thousand connections cost little memory.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

class TThread {
public:
    // Starts `body`, which must not throw. Throws std::runtime_error when the system cannot start a
    // thread (too many threads, no memory).
    explicit TThread(std::function<void()> body, std::size_t stackSize = 256 * 1024);
    // Waits for the body to end, unless detached.
    ~TThread();
    TThread(TThread&& other) noexcept;
    TThread& operator=(TThread&&) = delete;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Lets the thread run on by itself; destroying this object no longer waits for it.
    void Detach();

    struct Native;

private:
    std::unique_ptr<Native> native_;
};

// A lock of the platform's own for what threads share (std::lock_guard and std::unique_lock take
// it). The Windows programs are built without a threads runtime, so std::mutex is not there.
class TMutex {
public:
    TMutex();
    ~TMutex();
    TMutex(const TMutex&) = delete;
    TMutex& operator=(const TMutex&) = delete;

    void lock() noexcept;
    void unlock() noexcept;

    struct Native;

private:
    friend class TCondition;
    std::unique_ptr<Native> native_;
};

// Lets a thread holding a TMutex sleep until another one says that what it waits for may have come.
class TCondition {
public:
    TCondition();
    ~TCondition();
    TCondition(const TCondition&) = delete;
    TCondition& operator=(const TCondition&) = delete;

    // Waits until `ready()` holds, the lock released while asleep.
    template <class Ready>
    void Wait(std::unique_lock<TMutex>& hold, Ready ready)
    {
        while (!ready()) {
            WaitOnce(*hold.mutex());
        }
    }
    void NotifyAll() noexcept;

    struct Native;

private:
    void WaitOnce(TMutex& held) noexcept;

    std::unique_ptr<Native> native_;
};

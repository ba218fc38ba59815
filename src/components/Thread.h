// Threads of the platform's own (POSIX threads, Win32 threads): no threads runtime beyond the
// system's, and a small stack each, so that a venue's thousand connections cost little memory.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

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

// A lock of the platform's own for what threads share (std::lock_guard takes it).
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
    std::unique_ptr<Native> native_;
};

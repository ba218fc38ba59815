// GoogleTest's Notification for the Windows builds, given to GoogleTest and every test before its own
// headers: the Windows programs are built without a threads runtime, so the std::mutex and
// std::condition_variable GoogleTest's own would take are not there. The program's own lock serves.
#pragma once

#include "base/Thread.h"

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
public:
    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify()
    {
        std::lock_guard<TMutex> hold(lock_);
        notified_ = true;
        ready_.NotifyAll();
    }

    void WaitForNotification()
    {
        std::unique_lock<TMutex> hold(lock_);
        ready_.Wait(hold, [this] { return notified_; });
    }

private:
    TMutex lock_;
    TCondition ready_;
    bool notified_ = false;
};

}  // namespace internal
}  // namespace testing

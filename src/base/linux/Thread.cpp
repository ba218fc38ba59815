// POSIX threads with a small stack.
#include "base/Thread.h"

#include <pthread.h>

#include <stdexcept>
#include <string>

// Wraps pthreads behind the portable thread, mutex and condition types, each keeping its system
// object in a heap-allocated Native. A thread's body travels to Run as a raw pointer that Run
// takes over and frees. A thread that was not detached is joined by its destructor, which
// therefore blocks until the body returns.
struct TThread::Native {
    pthread_t thread{};
    bool joinable = false;
};

namespace {

void* Run(void* body) noexcept
{
    std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(body));
    (*owned)();
    return nullptr;
}

}  // namespace

TThread::TThread(std::function<void()> body, std::size_t stackSize) : native_(std::make_unique<Native>())
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    const auto least = static_cast<std::size_t>(PTHREAD_STACK_MIN);
    // A size below the system's minimum would be refused and the default stack used, so it is
    // raised to the minimum.
    pthread_attr_setstacksize(&attributes, stackSize < least ? least : stackSize);
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    int error = pthread_create(&native_->thread, &attributes, Run, owned.get());
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        throw std::runtime_error("Cannot start a thread (error " + std::to_string(error) + ").");
    }
    // The new thread owns the body now and may already have freed it; release() only forgets the
    // pointer. On the failure path above, `owned` still frees it.
    owned.release();
    native_->joinable = true;
}

TThread::~TThread()
{
    // A moved-from thread has no native_ and joins nothing.
    if (native_ && native_->joinable) {
        pthread_join(native_->thread, nullptr);
    }
}

TThread::TThread(TThread&& other) noexcept = default;

void TThread::Detach()
{
    if (native_->joinable) {
        pthread_detach(native_->thread);
        native_->joinable = false;
    }
}

struct TMutex::Native {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
};

TMutex::TMutex() : native_(std::make_unique<Native>()) {}

TMutex::~TMutex()
{
    pthread_mutex_destroy(&native_->lock);
}

void TMutex::lock() noexcept
{
    pthread_mutex_lock(&native_->lock);
}

void TMutex::unlock() noexcept
{
    pthread_mutex_unlock(&native_->lock);
}

struct TCondition::Native {
    pthread_cond_t condition = PTHREAD_COND_INITIALIZER;
};

TCondition::TCondition() : native_(std::make_unique<Native>()) {}

TCondition::~TCondition()
{
    pthread_cond_destroy(&native_->condition);
}

void TCondition::WaitOnce(TMutex& held) noexcept
{
    // The caller must hold `held`; it is released while asleep and held again on return. Wake-ups
    // can be spurious, so the awaited state needs checking again.
    pthread_cond_wait(&native_->condition, &held.native_->lock);
}

void TCondition::NotifyAll() noexcept
{
    pthread_cond_broadcast(&native_->condition);
}

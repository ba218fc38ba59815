// Sole owner of one platform handle, released with it: movable, not copyable. The backends' holder
// headers name their handle kinds with it (ScopedWin.h, posix/ScopedGLib.h, gtk/ScopedGtk.h).
#pragma once

#include <utility>

// `Release` is a function object that releases a handle; Handle{} (null, 0) means none.
template <typename Handle, typename Release>
class Scoped {
public:
    Scoped() noexcept = default;
    explicit Scoped(Handle h) noexcept : handle_(h) {}
    Scoped(Scoped&& other) noexcept : handle_(std::exchange(other.handle_, Handle{})) {}
    Scoped& operator=(Scoped&& other) noexcept
    {
        if (this != &other) {
            Reset(std::exchange(other.handle_, Handle{}));
        }
        return *this;
    }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
    ~Scoped() { Reset(); }

    Handle Get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != Handle{}; }
    void Reset(Handle h = Handle{}) noexcept
    {
        if (handle_ != Handle{}) {
            Release{}(handle_);
        }
        handle_ = h;
    }
    // For a handle that something else has released meanwhile (a main-loop source that removed itself).
    void Forget() noexcept { handle_ = Handle{}; }

private:
    Handle handle_{};
};

// A Release that calls a C function on the handle.
template <auto Function>
struct ReleaseWith {
    template <typename Handle>
    void operator()(Handle h) const noexcept
    {
        Function(h);
    }
};

// Owners for GLib, GTK, Cairo and Pango objects: one type per kind, each knowing how to release it;
// movable, not copyable. Widgets inside a window belong to the window's widget tree, not to these.
#pragma once

#include <gtk/gtk.h>

#include <utility>

template <typename T, void (*Release)(T*)>
class Scoped {
public:
    Scoped() noexcept = default;
    explicit Scoped(T* p) noexcept : p_(p) {}
    Scoped(Scoped&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Scoped& operator=(Scoped&& other) noexcept
    {
        if (this != &other) {
            Reset(std::exchange(other.p_, nullptr));
        }
        return *this;
    }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
    ~Scoped() { Reset(); }

    T* Get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void Reset(T* p = nullptr) noexcept
    {
        if (p_) {
            Release(p_);
        }
        p_ = p;
    }

private:
    T* p_ = nullptr;
};

namespace scoped_detail {
inline void Unref(GObject* o) { g_object_unref(o); }
template <typename T>
void UnrefAs(T* o) { g_object_unref(o); }
inline void FreeChars(char* s) { g_free(s); }
inline void FreeError(GError* e) { g_error_free(e); }
inline void DestroySurface(cairo_surface_t* s) { cairo_surface_destroy(s); }
inline void DestroyContext(cairo_t* c) { cairo_destroy(c); }
inline void DestroyRegion(cairo_region_t* r) { cairo_region_destroy(r); }
inline void FreeFont(PangoFontDescription* f) { pango_font_description_free(f); }
inline void UnrefHashTable(GHashTable* t) { g_hash_table_unref(t); }
inline void FreeEvent(GdkEvent* e) { gdk_event_free(e); }
inline void DestroyGdkWindow(GdkWindow* w) { gdk_window_destroy(w); }
inline void DropSource(GSource* s)
{
    g_source_destroy(s);
    g_source_unref(s);
}
}  // namespace scoped_detail

template <typename T>
using GObjectRef = Scoped<T, scoped_detail::UnrefAs<T>>;
using GChars = Scoped<char, scoped_detail::FreeChars>;
using GErrorHolder = Scoped<GError, scoped_detail::FreeError>;
using CairoSurface = Scoped<cairo_surface_t, scoped_detail::DestroySurface>;
using CairoContext = Scoped<cairo_t, scoped_detail::DestroyContext>;
using CairoRegion = Scoped<cairo_region_t, scoped_detail::DestroyRegion>;
using FontDescription = Scoped<PangoFontDescription, scoped_detail::FreeFont>;
using GdkEventHolder = Scoped<GdkEvent, scoped_detail::FreeEvent>;
using GdkWindowHolder = Scoped<GdkWindow, scoped_detail::DestroyGdkWindow>;
// A source attached for a while: detached and released with its holder.
using AttachedSource = Scoped<GSource, scoped_detail::DropSource>;

// A GLib main-loop source (a timer, an idle call), removed when its owner goes.
class ScopedSource {
public:
    ScopedSource() noexcept = default;
    explicit ScopedSource(guint id) noexcept : id_(id) {}
    ScopedSource(ScopedSource&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    ScopedSource& operator=(ScopedSource&& other) noexcept
    {
        if (this != &other) {
            Reset(std::exchange(other.id_, 0));
        }
        return *this;
    }
    ScopedSource(const ScopedSource&) = delete;
    ScopedSource& operator=(const ScopedSource&) = delete;
    ~ScopedSource() { Reset(); }
    explicit operator bool() const noexcept { return id_ != 0; }
    // For a source that has removed itself (its callback returned G_SOURCE_REMOVE).
    void Forget() noexcept { id_ = 0; }
    void Reset(guint id = 0) noexcept
    {
        if (id_) {
            g_source_remove(id_);
        }
        id_ = id;
    }

private:
    guint id_ = 0;
};

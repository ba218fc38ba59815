// A Send's wait on GTK: the main loop runs on while the socket or the deadline is waited for, and
// the input that arrives meanwhile is sorted for the portable rule (cancel, close, drop or hold).
#include "Native.h"

#include <algorithm>
#include <chrono>
#include <glib-unix.h>

namespace {

void Deliver(GdkEvent* event, gpointer) noexcept
{
    gtk_main_do_event(event);
}

// GDK's events go to `handler` while it lives, then to GTK again.
class EventHandlerScope {
public:
    // GDK has a single event handler, and the destructor puts back Deliver rather than whatever
    // was set before, so these scopes must not be nested.
    EventHandlerScope(GdkEventFunc handler, gpointer data) { gdk_event_handler_set(handler, data, nullptr); }
    ~EventHandlerScope() { gdk_event_handler_set(Deliver, nullptr, nullptr); }
    EventHandlerScope(const EventHandlerScope&) = delete;
    EventHandlerScope& operator=(const EventHandlerScope&) = delete;
};

// Written by the source callbacks through a raw pointer, so it must outlive both sources.
struct WaitTurn {
    bool ready = false;
    bool due = false;
};

gboolean Ready(gint, GIOCondition, gpointer turn) noexcept
{
    static_cast<WaitTurn*>(turn)->ready = true;
    // The source stays attached after firing; its AttachedSource holder is what removes it.
    return G_SOURCE_CONTINUE;
}

gboolean Due(gpointer turn) noexcept
{
    static_cast<WaitTurn*>(turn)->due = true;
    return G_SOURCE_CONTINUE;
}

}  // namespace

// True only when the handle became ready, even if the time ran out in the same turn. False covers
// both the deadline and a cancel, which TApplication::Wait tells apart by checking cancelled_ and
// the clock.
bool TApplication::WaitOnce(const net::Waitable& what, net::Deadline until)
{
    WaitTurn turn;
    // Errors and hang-ups count as ready too, so a broken connection ends the wait at once instead
    // of at the deadline.
    auto condition = GIOCondition((what.writable ? G_IO_OUT : G_IO_IN) | G_IO_ERR | G_IO_HUP);
    AttachedSource watch(g_unix_fd_source_new(static_cast<int>(what.handle), condition));
    g_source_set_callback(watch.Get(), G_SOURCE_FUNC(Ready), &turn, nullptr);
    g_source_attach(watch.Get(), nullptr);
    AttachedSource timer(g_timeout_source_new(static_cast<guint>(net::MillisecondsUntil(until, G_MAXINT))));
    g_source_set_callback(timer.Get(), Due, &turn, nullptr);
    g_source_attach(timer.Get(), nullptr);
    // Declared last and so destroyed first: events go to GTK again before the sources and `turn`
    // disappear.
    EventHandlerScope filter(Native::WhileWaiting, this);
    // Painting, the window manager's pings and questions, accessibility and timers go on meanwhile.
    while (!turn.ready && !turn.due && !cancelled_) {
        // Blocks until some source has work; the timer makes sure it wakes by the deadline. A
        // cancel arrives through the event handler inside this call, so the loop condition sees it
        // straight afterwards.
        g_main_context_iteration(nullptr, TRUE);
    }
    return turn.ready;
}

// Escape and Alt+F4 are recognised before the form is asked about its buttons, so they cancel or
// close whatever has the focus.
TWaitInput TApplication::Native::Sort(const TApplication& application, GdkEvent* event)
{
    const TForm& form = *application.mainForm_;
    switch (event->type) {
    case GDK_KEY_PRESS:
        if (event->key.keyval == GDK_KEY_Escape) {
            return TWaitInput::Escape;
        }
        if (event->key.keyval == GDK_KEY_F4 && (event->key.state & GDK_MOD1_MASK)) {
            return TWaitInput::CloseRequest;
        }
        return form.PressesButton(KeyStrokeOf(event->key)) ? TWaitInput::ButtonPress : TWaitInput::KeyOrClick;
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
        return form.IsButton(gtk_get_event_widget(event)) ? TWaitInput::ButtonPress : TWaitInput::KeyOrClick;
    case GDK_KEY_RELEASE:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
        return TWaitInput::KeyOrClick;
    default:
        return TWaitInput::Other;
    }
}

void TApplication::Native::WhileWaiting(GdkEvent* event, gpointer data) noexcept
{
    auto& application = *static_cast<TApplication*>(data);
    switch (application.WhileWaiting(Sort(application, event))) {
    case TWaitAction::Cancel:
        application.CancelWait();
        return;
    case TWaitAction::Close:
        // GLib's C code calls this function and it is noexcept, so an exception leaving it would
        // end the program.
        Guarded([&] { application.Terminate(); });
        return;
    case TWaitAction::Drop:
        return;
    case TWaitAction::Hold:
        // GDK frees its event once the handler returns, so holding it needs a copy.
        application.native_->held.emplace_back(gdk_event_copy(event));
        return;
    case TWaitAction::Handle:
        gtk_main_do_event(event);
        return;
    }
}

gboolean TApplication::Native::ReplayLater(gpointer data) noexcept
{
    auto& application = *static_cast<TApplication*>(data);
    // Returning G_SOURCE_REMOVE ends this source, so its id is dropped first. ReleaseHeldInput can
    // then schedule another replay while this batch is still running.
    application.native_->replay.Forget();
    Guarded([&] {
        std::vector<GdkEventHolder> batch;
        // A replayed event may start a handler that waits and holds more input. Swapping the list
        // out keeps those additions from disturbing the loop below; they wait for a replay of
        // their own.
        batch.swap(application.native_->held);
        for (GdkEventHolder& event : batch) {
            gtk_main_do_event(event.Get());
        }
    });
    return G_SOURCE_REMOVE;
}

void TApplication::ShowBusy(bool on)
{
    if (!on) {
        native_->busyWindow.Reset();
        return;
    }
    GdkWindow* parent = gtk_widget_get_window(GTK_WIDGET(mainForm_->Handle()));
    // The form has no GDK window until it is realized, and then there is nowhere to show the
    // pointer.
    if (!parent) {
        return;
    }
    GdkDisplay* display = gdk_window_get_display(parent);
    GObjectRef<GdkCursor> cursor(gdk_cursor_new_from_name(display, "wait"));
    if (!cursor) {
        cursor.Reset(gdk_cursor_new_for_display(display, GDK_WATCH));
    }
    // An input-only window over everything in the client area: the pointer takes its shape there.
    GdkWindowAttr attributes{};
    attributes.window_type = GDK_WINDOW_CHILD;
    attributes.wclass = GDK_INPUT_ONLY;
    attributes.width = gdk_window_get_width(parent);
    attributes.height = gdk_window_get_height(parent);
    attributes.cursor = cursor.Get();
    // The mask tells GDK which attributes to read: x and y are zero, the parent's top left corner,
    // and without GDK_WA_CURSOR the cursor would be ignored.
    native_->busyWindow.Reset(gdk_window_new(parent, &attributes, GDK_WA_X | GDK_WA_Y | GDK_WA_CURSOR));
    gdk_window_show(native_->busyWindow.Get());
}

// Runs from the operation's destructor, still inside the handler, so replay is left to the main
// loop. G_PRIORITY_HIGH puts it ahead of GDK's own events, so held input comes before newer input.
// A replay already pending takes the whole list, so no second one is scheduled.
void TApplication::ReleaseHeldInput(bool replay)
{
    if (!replay) {
        native_->held.clear();
    } else if (!native_->held.empty() && !native_->replay) {
        native_->replay.Reset(g_idle_add_full(G_PRIORITY_HIGH, Native::ReplayLater, this, nullptr));
    }
}

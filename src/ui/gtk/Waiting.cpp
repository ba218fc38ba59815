// A Send's wait on GTK: the main loop runs on while the socket or the deadline is waited for, and
// the input that arrives meanwhile is sorted for the portable rule (cancel, close, drop or hold), the
// held input replayed after the handler where it lands then.
#include "ui/gtk/Native.h"

#include "base/Text.h"

#include <algorithm>
#include <chrono>
#include <glib-unix.h>

namespace {

// WaitOnce turns the default main context with WhileWaiting installed as GDK's event handler. Each
// event is copied, aimed by Retarget at the button under the busy pointer's window, and classified
// by Sort; the application's own WhileWaiting then picks an action, and a held copy joins the
// queue `held`. Later ScheduleReplay queues ReplayLater, whose Replay sorts each held event afresh
// before GTK gets it, while TakeHeldKeys instead turns the queue into plain keystrokes and empties
// it.
void Deliver(GdkEvent* event, gpointer) noexcept
{
    gtk_main_do_event(event);
}

// GDK's events go to `handler` while it lives, then to GTK again.
class EventHandlerScope {
public:
    // GDK has a single handler for the whole program and no way to ask for the current one, so the
    // destructor installs Deliver rather than restoring a saved handler. Scopes therefore must not
    // nest: the inner one's end would also end the outer one's filtering.
    EventHandlerScope(GdkEventFunc handler, gpointer data) { gdk_event_handler_set(handler, data, nullptr); }
    ~EventHandlerScope() { gdk_event_handler_set(Deliver, nullptr, nullptr); }
    EventHandlerScope(const EventHandlerScope&) = delete;
    EventHandlerScope& operator=(const EventHandlerScope&) = delete;
};

// What the sources of one WaitOnce call report. It lives on that call's stack and is declared
// before the sources that point at it, so it outlives them.
struct WaitTurn {
    bool ready = false;
    bool due = false;
};

gboolean Ready(gint, GIOCondition, gpointer turn) noexcept
{
    // An error or a hang-up counts as ready too, and which descriptor fired is not recorded.
    static_cast<WaitTurn*>(turn)->ready = true;
    // The source stays attached; its owner in WaitOnce ends it, not GLib.
    return G_SOURCE_CONTINUE;
}

gboolean Due(gpointer turn) noexcept
{
    static_cast<WaitTurn*>(turn)->due = true;
    return G_SOURCE_CONTINUE;
}

}  // namespace

// True when a descriptor became ready, even if the deadline passed in the same turn; false on the
// deadline or on cancelling. With a count of 0 only those last two can end the wait.
bool TApplication::WaitOnce(const net::Waitable* what, std::size_t count, net::Deadline until)
{
    WaitTurn turn;
    std::vector<AttachedSource> watches;
    for (std::size_t i = 0; i < count; ++i) {
        auto condition = GIOCondition((what[i].writable ? G_IO_OUT : G_IO_IN) | G_IO_ERR | G_IO_HUP);
        watches.emplace_back(g_unix_fd_source_new(static_cast<int>(what[i].handle), condition));
        g_source_set_callback(watches.back().Get(), G_SOURCE_FUNC(Ready), &turn, nullptr);
        // The null context is the default one, which the loop below iterates and where GDK's own
        // events arrive.
        g_source_attach(watches.back().Get(), nullptr);
    }
    AttachedSource timer(g_timeout_source_new(static_cast<guint>(net::MillisecondsUntil(until, G_MAXINT))));
    g_source_set_callback(timer.Get(), Due, &turn, nullptr);
    g_source_attach(timer.Get(), nullptr);
    // Declared last, so it goes first: GDK's events return to GTK before the sources are released.
    EventHandlerScope filter(Native::WhileWaiting, this);
    // Painting, the window manager's pings and questions, accessibility and timers go on meanwhile.
    while (!turn.ready && !turn.due && !cancelled_) {
        // TRUE blocks until some source has work, so the loop does not spin. The conditions are
        // tested before the first turn, so a wait already cancelled never blocks.
        g_main_context_iteration(nullptr, TRUE);
    }
    return turn.ready;
}

namespace {

// The hardware key code names the physical key whatever character it yields, and the mask drops
// lock states, so Caps Lock or Num Lock does not make the same key a different press.
TPressId KeyId(const GdkEventKey& key)
{
    return TPressId{TPressId::Key, key.hardware_keycode, key.state & gtk_accelerator_get_default_mod_mask()};
}

// The widget's address serves only as a number to compare; it is not followed. A click moved by
// Retarget gets the button's address, as a direct click would.
TPressId ClickId(GdkEvent* event)
{
    return TPressId{TPressId::Click, reinterpret_cast<std::uintptr_t>(gtk_get_event_widget(event)), 0};
}

}  // namespace

// Reads the event without changing it. The answer depends on the form's state at the time of the
// call, which is why a held event is sorted once on arrival and again at its replay.
TWaitEvent TApplication::Native::Sort(const TForm& form, GdkEvent* event)
{
    TWaitEvent sorted;
    switch (event->type) {
    case GDK_KEY_PRESS:
        // Escape counts with any modifiers and is tested before the ordinary keys, so it gets no
        // press id.
        if (event->key.keyval == GDK_KEY_Escape) {
            sorted.input = TWaitInput::Escape;
        } else if (event->key.keyval == GDK_KEY_F4 && (event->key.state & GDK_MOD1_MASK)) {
            sorted.input = TWaitInput::CloseRequest;
        } else {
            sorted.input = TWaitInput::Key;
            sorted.pressesButton = form.PressesButton(KeyStrokeOf(event->key));
            sorted.modifierKey = event->key.is_modifier != 0;
            sorted.id = KeyId(event->key);
        }
        break;
    case GDK_KEY_RELEASE:
        sorted.input = TWaitInput::KeyRelease;
        break;
    case GDK_BUTTON_PRESS:
        sorted.input = TWaitInput::Click;
        // Only the primary button presses a button: a right click on one is still a Click, but
        // with pressesButton false.
        sorted.pressesButton = event->button.button == GDK_BUTTON_PRIMARY && form.IsButton(gtk_get_event_widget(event));
        sorted.id = ClickId(event);
        break;
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
        sorted.input = TWaitInput::Click;
        break;
    case GDK_2BUTTON_PRESS:  // GDK's extra event for a double click: it goes with the click before
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
        sorted.input = TWaitInput::ClickRelease;
        break;
    // Exposes, focus changes and the rest keep the input that TWaitEvent starts with.
    default:
        break;
    }
    return sorted;
}

namespace {

// The point is in the toplevel's coordinates; the first button hit ends the search.
struct ButtonSearch {
    GtkWidget* toplevel;
    double x, y;
    GtkWidget* found = nullptr;
};

// Goes down the widget tree depth first, skipping a hidden widget with everything in it. A button
// is tested but not entered.
void FindButton(GtkWidget* widget, gpointer data)
{
    auto& search = *static_cast<ButtonSearch*>(data);
    if (search.found || !gtk_widget_get_visible(widget)) {
        return;
    }
    if (GTK_IS_BUTTON(widget)) {
        // The point is moved into the button's own coordinates, where its area starts at 0,0 and
        // excludes the far edges. For a button at 100,40 of size 80 by 25, a click at 150,50
        // becomes 50,10 and hits; one at 180,50 becomes 80,10 and misses.
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(search.toplevel, widget, static_cast<int>(search.x), static_cast<int>(search.y), &x, &y);
        if (x >= 0 && y >= 0 && x < gtk_widget_get_allocated_width(widget) && y < gtk_widget_get_allocated_height(widget)) {
            search.found = widget;
        }
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), FindButton, data);
    }
}

}  // namespace

// Rewrites the event in place, so it is given a copy, not GDK's own event. When no button lies
// under the point, the event stays as it was.
void TApplication::Native::Retarget(GtkWidget* toplevel, GdkEvent* event) const
{
    // The busy pointer's window covers the client area and selects no events, so GDK gives a click on
    // it to the window itself: it is one on the button under it, where a press of Send after typing
    // must arrive, now or when it is replayed.
    bool click = event->type == GDK_BUTTON_PRESS || event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS ||
                 event->type == GDK_BUTTON_RELEASE;
    if (!click || !busyWindow || gtk_get_event_widget(event) != toplevel) {
        return;
    }
    ButtonSearch search{toplevel, event->button.x, event->button.y};
    FindButton(toplevel, &search);
    GdkWindow* target = search.found ? gtk_button_get_event_window(GTK_BUTTON(search.found)) : nullptr;
    if (!target) {
        return;
    }
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(toplevel, search.found, static_cast<int>(event->button.x), static_cast<int>(event->button.y), &x, &y);
    // The event owns a reference to its window, which gdk_event_free drops. The old one is
    // therefore released and a new one taken for the target; the coordinates below must then be
    // relative to that new window.
    g_object_unref(event->button.window);
    event->button.window = GDK_WINDOW(g_object_ref(target));
    event->button.x = x;
    event->button.y = y;
}

void TApplication::Native::WhileWaiting(GdkEvent* received, gpointer data) noexcept
{
    auto& application = *static_cast<TApplication*>(data);
    // GDK's event does not outlive this call and must not be altered, so a copy is retargeted,
    // sorted and perhaps held.
    GdkEventHolder copy(gdk_event_copy(received));
    GdkEvent* event = copy.Get();
    // Before Sort, so that pressesButton and the press id describe the button and not the
    // toplevel.
    application.native_->Retarget(GTK_WIDGET(application.mainForm_->Handle()), event);
    TWaitEvent sorted = Sort(*application.mainForm_, event);
    switch (application.WhileWaiting(sorted)) {
    case TWaitAction::Cancel:
        application.CancelWait();
        return;
    case TWaitAction::Close:
        // An exception must not pass through GDK's C code that called this handler.
        Guarded([&] { application.Terminate(); });
        return;
    case TWaitAction::Refuse:
        application.Beep();
        return;
    case TWaitAction::Drop:
        return;
    case TWaitAction::Hold:
        // The queue takes the copy over, in order of arrival; `event` points into it.
        application.native_->held.push_back(Held{std::move(copy), sorted});
        return;
    case TWaitAction::Handle:
        // GTK gets the event as it was received, not the retargeted copy.
        gtk_main_do_event(received);
        return;
    }
}

gboolean TApplication::Native::ReplayLater(gpointer data) noexcept
{
    auto& application = *static_cast<TApplication*>(data);
    // The source ends with the G_SOURCE_REMOVE below, so its id is let go first. That also lets
    // ScheduleReplay queue another turn while Replay is running.
    application.native_->replay.Forget();
    Guarded([&] { application.native_->Replay(application); });
    return G_SOURCE_REMOVE;
}

void TApplication::Native::Replay(TApplication& application)
{
    ReplayTurn turn(application);
    if (!turn.Taken()) {
        return;
    }
    // A delivered event can start a new operation; the rest then stays queued in order.
    while (!held.empty() && !application.inOperation_) {
        // Taken out of the queue before delivery, because the handlers that delivery runs may
        // themselves change `held`.
        GdkEventHolder event = std::move(held.front().event);
        held.pop_front();
        // GTK gives a key to the focus of the moment: its meaning is decided there, as typed now.
        if (application.Replaying(Sort(*application.mainForm_, event.Get())) == TReplayAction::Deliver) {
            gtk_main_do_event(event.Get());
        }
    }
}

// GTK hands out a copy that must be freed, or null outside event handling, which gives an empty
// id. A release yields the same kind of id as its press, so a button that acts on release can be
// matched to the press that began it.
TPressId TApplication::CurrentPress() const
{
    GdkEventHolder event(gtk_get_current_event());
    if (!event) {
        return TPressId{};
    }
    switch (event.Get()->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
        return KeyId(event.Get()->key);
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
        return ClickId(event.Get());
    default:
        return TPressId{};
    }
}

void TApplication::Beep()
{
    gdk_display_beep(gdk_display_get_default());
}

// Key presses and clicks on buttons are kept in order; releases, scrolling and other clicks are
// dropped. The queue is empty afterwards, so none of it is replayed as well.
std::vector<TTypedKey> TApplication::TakeHeldKeys()
{
    std::vector<TTypedKey> keys;
    for (const Native::Held& h : native_->held) {
        GdkEvent* event = h.event.Get();
        if (event->type == GDK_KEY_PRESS) {
            // Whether it presses a button is taken from its arrival, not worked out again.
            TTypedKey key{KeyStrokeOf(event->key), std::string(), h.sorted.pressesButton};
            gunichar character = gdk_keyval_to_unicode(event->key.keyval);
            // Keys without a character give 0, and control characters such as Return (0x0D) have
            // no text either; the letter a (0x61) gives "a".
            if (character >= 0x20 && character != 0x7F) {
                AppendUtf8(key.text, character);
            }
            keys.push_back(std::move(key));
        } else if (h.sorted.input == TWaitInput::Click && h.sorted.pressesButton) {
            // A click has no keystroke and no text, only the flag.
            keys.push_back(TTypedKey{TKeyStroke{}, std::string(), true});
        }
    }
    native_->held.clear();
    return keys;
}

void TApplication::ShowBusy(bool on)
{
    if (!on) {
        native_->busyWindow.Reset();
        return;
    }
    // Null until the form is realized; then no busy pointer is shown.
    GdkWindow* parent = gtk_widget_get_window(GTK_WIDGET(mainForm_->Handle()));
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
    // The mask makes GDK read x, y and the cursor; x and y are zero from the initializer, so the
    // window starts at its parent's corner.
    native_->busyWindow.Reset(gdk_window_new(parent, &attributes, GDK_WA_X | GDK_WA_Y | GDK_WA_CURSOR));
    gdk_window_show(native_->busyWindow.Get());
}

bool TApplication::HoldsInput() const
{
    return !native_->held.empty();
}

// True whenever input is held, even if its replay was already queued.
bool TApplication::ScheduleReplay()
{
    if (native_->held.empty()) {
        return false;
    }
    if (!native_->replay) {
        // High priority runs ahead of GDK's event source, so the held input reaches GTK before
        // newer input.
        native_->replay.Reset(g_idle_add_full(G_PRIORITY_HIGH, Native::ReplayLater, this, nullptr));
    }
    return true;
}

// A Send's wait on GTK: the main loop runs on while the socket or the deadline is waited for, and
// the input that arrives meanwhile is sorted for the portable rule (cancel, close, drop or hold), the
// held input replayed after the handler where it lands then.
#include "ui/gtk/Native.h"

#include "base/Text.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <glib-unix.h>

namespace {

void Deliver(GdkEvent* event, gpointer) noexcept
{
    if (!TApplication::Native::HoldBehindReplay(event)) {
        gtk_main_do_event(event);
    }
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

bool TakesText(GtkWidget* widget)
{
    return widget && (GTK_IS_ENTRY(widget) || GTK_IS_TEXT_VIEW(widget));
}

// The selection a key or click pastes from in a box, as GTK's own bindings have it (Ctrl+V,
// Ctrl+Shift+V, Shift+Insert; the middle button), or none.
GdkAtom PastedSelection(GtkWidget* toplevel, GdkEvent* event)
{
    if (event->type == GDK_KEY_PRESS) {
        guint mods = event->key.state & gtk_accelerator_get_default_mod_mask();
        guint key = gdk_keyval_to_lower(event->key.keyval);
        bool paste = (key == GDK_KEY_v && (mods & ~GDK_SHIFT_MASK) == GDK_CONTROL_MASK) ||
                     ((key == GDK_KEY_Insert || key == GDK_KEY_KP_Insert) && mods == GDK_SHIFT_MASK);
        return paste && TakesText(gtk_window_get_focus(GTK_WINDOW(toplevel))) ? GDK_SELECTION_CLIPBOARD : GDK_NONE;
    }
    if (event->type == GDK_BUTTON_PRESS && event->button.button == GDK_BUTTON_MIDDLE && TakesText(gtk_get_event_widget(event))) {
        return GDK_SELECTION_PRIMARY;
    }
    return GDK_NONE;
}

// Puts `text` into a box as a paste or an insertion does: at its caret (replacing the selection,
// `replace`) or at character `offset`, through the box's own rules (a one-line box takes the text up
// to its first line break, and no more than its limit).
void PutIn(GtkWidget* box, const std::string& text, bool replace, int offset = -1)
{
    if (GTK_IS_ENTRY(box)) {
        GtkEditable* editable = GTK_EDITABLE(box);
        if (replace) {
            gtk_editable_delete_selection(editable);
        }
        gint at = offset >= 0 ? std::min<gint>(offset, gtk_entry_get_text_length(GTK_ENTRY(box))) : gtk_editable_get_position(editable);
        gtk_editable_insert_text(editable, text.c_str(), static_cast<gint>(text.size()), &at);
        gtk_editable_set_position(editable, at);
    } else if (GTK_IS_TEXT_VIEW(box)) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(box));
        if (replace) {
            gtk_text_buffer_delete_selection(buffer, TRUE, TRUE);
        }
        GtkTextIter at;
        if (offset >= 0) {
            gtk_text_buffer_get_iter_at_offset(buffer, &at, offset);
        } else {
            gtk_text_buffer_get_iter_at_mark(buffer, &at, gtk_text_buffer_get_insert(buffer));
        }
        gtk_text_buffer_insert(buffer, &at, text.c_str(), static_cast<gint>(text.size()));
        gtk_text_buffer_place_cursor(buffer, &at);
        gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(box), gtk_text_buffer_get_insert(buffer));
    }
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
    GdkEventHolder copy(gdk_event_copy(received));
    GdkEvent* event = copy.Get();
    application.native_->Retarget(GTK_WIDGET(application.mainForm_->Handle()), event);
    TWaitEvent sorted = Sort(*application.mainForm_, event);
    switch (application.WhileWaiting(sorted)) {
    case TWaitAction::Cancel:
        application.CancelWait();
        return;
    case TWaitAction::Close:
        Guarded([&] { application.Terminate(); });
        return;
    case TWaitAction::Refuse:
        application.Beep();
        return;
    case TWaitAction::Drop:
        return;
    case TWaitAction::Hold:
        application.native_->Hold(GTK_WIDGET(application.mainForm_->Handle()), std::move(copy), sorted);
        return;
    case TWaitAction::Handle:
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
    GtkWidget* toplevel = GTK_WIDGET(application.mainForm_->Handle());
    while (!held.empty() && !application.inOperation_) {
        if (held.front().text && !held.front().text->arrived) {
            return;  // a paste whose text is still on its way: what follows waits for it
        }
        Held h = std::move(held.front());
        held.pop_front();
        if (!h.event) {
            // Text from outside goes where it went, as typing.
            TWaitEvent typed;
            typed.input = TWaitInput::Key;
            application.Replaying(typed);
            PutIn(h.box, h.text->text, false, h.offset);
            continue;
        }
        GdkEvent* event = h.event.Get();
        if (TypedRun(application, toplevel, h)) {
            continue;
        }
        // GTK gives a key to the focus of the moment: its meaning is decided there, as typed now.
        if (application.Replaying(Sort(*application.mainForm_, event)) != TReplayAction::Deliver) {
            continue;
        }
        if (h.text) {
            // A paste puts in what the clipboard held when it was pressed: with a key, into the focus
            // of the moment; with the middle button, into the box clicked.
            GtkWidget* box = event->type == GDK_KEY_PRESS ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : gtk_get_event_widget(event);
            if (TakesText(box)) {
                PutIn(box, h.text->text, event->type == GDK_KEY_PRESS);
            }
            continue;
        }
        gtk_main_do_event(event);
    }
}

namespace {

bool IsComposing(guint keyval)
{
    return (keyval >= GDK_KEY_dead_grave && keyval <= GDK_KEY_dead_greek) || keyval == GDK_KEY_Multi_key;
}

// The character a plain key types into a box (Shift at most held), or 0.
gunichar PlainCharacter(const GdkEvent* event)
{
    if (event->type != GDK_KEY_PRESS || (event->key.state & gtk_accelerator_get_default_mod_mask() & ~GDK_SHIFT_MASK) != 0) {
        return 0;
    }
    gunichar c = gdk_keyval_to_unicode(event->key.keyval);
    return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F) ? c : 0;
}

// Whether the boxes take keys through GTK's own input method, which turns a plain key into its
// character at once (an input method of the desktop's, IBus say, may make other text of it).
bool SimpleInputMethod()
{
    const char* module = g_getenv("GTK_IM_MODULE");
    gchar* name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-im-module", &name, nullptr);
    GChars setting(name);
    auto simple = [](const char* name) {
        return !name || !*name || std::strcmp(name, "gtk-im-context-simple") == 0 || std::strcmp(name, "simple") == 0;
    };
    return simple(module) && simple(setting.Get());
}

}  // namespace

bool TApplication::Native::TypedRun(TApplication& application, GtkWidget* toplevel, Held& first)
{
    // Keys replayed one at a time into a box cost a layout of its whole paragraph each: thousands of
    // them, minutes. A run of plain characters (with their releases) goes in at once instead, as one
    // insertion at the caret: the same text, in the same place, and the window answers meanwhile.
    GtkWidget* box = gtk_window_get_focus(GTK_WINDOW(toplevel));
    if (first.text || !PlainCharacter(first.event.Get()) || !TakesText(box) || composing > 0 || !SimpleInputMethod() ||
        (GTK_IS_TEXT_VIEW(box) && gtk_text_view_get_overwrite(GTK_TEXT_VIEW(box))) ||
        (GTK_IS_ENTRY(box) && gtk_entry_get_overwrite_mode(GTK_ENTRY(box)))) {
        if (first.event && first.event.Get()->type == GDK_KEY_PRESS) {
            // The keys after a dead key or Compose go one by one to the input method: a sequence is
            // at most four keys long.
            composing = IsComposing(first.event.Get()->key.keyval) ? 4 : std::max(0, composing - 1);
        }
        return false;
    }
    std::string text;
    auto take = [&](Held& h) {
        if (h.event.Get()->type == GDK_KEY_PRESS) {
            application.Replaying(Sort(*application.mainForm_, h.event.Get()));
            AppendUtf8(text, PlainCharacter(h.event.Get()));
        }
    };
    take(first);
    while (!held.empty() && !held.front().text &&
           (held.front().event.Get()->type == GDK_KEY_RELEASE || PlainCharacter(held.front().event.Get()))) {
        take(held.front());
        held.pop_front();
    }
    PutIn(box, text, true);
    return true;
}

void TApplication::Native::Hold(GtkWidget* toplevel, GdkEventHolder event, const TWaitEvent& sorted)
{
    GdkAtom selection = PastedSelection(toplevel, event.Get());
    held.push_back(Held{std::move(event), sorted, nullptr, nullptr, 0});
    if (selection != GDK_NONE) {
        RequestPaste(held.back(), selection);
    }
}

void TApplication::Native::RequestPaste(Held& h, GdkAtom selection)
{
    h.text = std::make_shared<HeldText>();
    GtkClipboard* clipboard = gtk_clipboard_get_for_display(gdk_display_get_default(), selection);
    gtk_clipboard_request_text(clipboard, PasteArrived, new std::shared_ptr<HeldText>(h.text));
}

void TApplication::Native::PasteArrived(GtkClipboard*, const gchar* text, gpointer data) noexcept
{
    std::unique_ptr<std::shared_ptr<HeldText>> slot(static_cast<std::shared_ptr<HeldText>*>(data));
    (*slot)->text = text ? text : "";
    (*slot)->arrived = true;
    // A replay that waits for it goes on; one still to come finds it there.
    if (!Application.inOperation_ && Application.native_ && !Application.native_->held.empty()) {
        Application.ScheduleReplay();
    }
}

bool TApplication::Native::HoldBehindReplay(GdkEvent* event) noexcept
{
    // While held input is still to be replayed (a paste's text on its way), what comes now comes after it.
    TApplication& application = Application;
    if (application.inOperation_ || !application.mainForm_ || !application.native_ || application.native_->held.empty()) {
        return false;
    }
    // Only the main window's: a box a replayed key opened (an error box) takes its own at once.
    GtkWidget* toplevel = GTK_WIDGET(application.mainForm_->Handle());
    GdkWindow* window = event->any.window ? gdk_window_get_toplevel(event->any.window) : nullptr;
    if (!window || window != gtk_widget_get_window(toplevel)) {
        return false;
    }
    TWaitEvent sorted = Sort(*application.mainForm_, event);
    if (sorted.input == TWaitInput::Other) {
        return false;
    }
    application.native_->Hold(toplevel, GdkEventHolder(gdk_event_copy(event)), sorted);
    return true;
}

bool TApplication::Native::HoldInsertion(GtkWidget* box, const gchar* text, gint length, int offset)
{
    TApplication& application = Application;
    if (!application.waiting_ || !application.mainForm_) {
        return false;
    }
    TWaitEvent typed;
    typed.input = TWaitInput::Key;
    if (application.WhileWaiting(typed) != TWaitAction::Hold) {
        application.Beep();
        return true;
    }
    auto inserted = std::make_shared<HeldText>();
    inserted->arrived = true;
    inserted->text.assign(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
    application.native_->held.push_back(Held{GdkEventHolder(), typed, std::move(inserted), box, offset});
    return true;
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

namespace {

void Committed(GtkIMContext*, gchar* text, gpointer typed) noexcept
{
    *static_cast<std::string*>(typed) += text;
}

}  // namespace

std::vector<TTypedKey> TApplication::TakeHeldKeys()
{
    // The keys go through an input method of their own, as they would have gone through the box's:
    // a dead key and the letter after it, or a Compose sequence, make the one character they type.
    GObjectRef<GtkIMContext> im(gtk_im_context_simple_new());
    std::string committed;
    g_signal_connect(im.Get(), "commit", G_CALLBACK(Committed), &committed);
    std::vector<TTypedKey> keys;
    for (const Native::Held& h : native_->held) {
        GdkEvent* event = h.event.Get();
        if (h.text) {
            TKeyStroke stroke = event && event->type == GDK_KEY_PRESS ? KeyStrokeOf(event->key) : TKeyStroke{};
            keys.push_back(TTypedKey{stroke, h.text->arrived ? h.text->text : std::string(), false, true});
        } else if (event->type == GDK_KEY_PRESS) {
            TTypedKey key{KeyStrokeOf(event->key), std::string(), h.sorted.pressesButton};
            committed.clear();
            if (gtk_im_context_filter_keypress(im.Get(), &event->key)) {
                key.text = committed;
                if (committed.empty() && !key.press) {
                    key.stroke = TKeyStroke{};  // part of a sequence (a Backspace inside one cancels it)
                }
            } else {
                gunichar character = gdk_keyval_to_unicode(event->key.keyval);
                if (character >= 0x20 && character != 0x7F) {
                    AppendUtf8(key.text, character);
                }
            }
            keys.push_back(std::move(key));
        } else if (event->type == GDK_KEY_RELEASE) {
            gtk_im_context_filter_keypress(im.Get(), &event->key);
        } else if (h.sorted.input == TWaitInput::Click && h.sorted.pressesButton) {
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

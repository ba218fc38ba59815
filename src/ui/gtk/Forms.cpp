// GTK backend of the form and the application object: the top-level window with its controls at
// fixed places, keyboard handling, painting of drawn components, timers, signals and the main loop.
// The design's look is Design.cpp; the wait, Waiting.cpp; the error box, ErrorBox.cpp; see-through,
// SeeThrough.cpp; losing the display, DisplayLoss.cpp.
#include "ui/gtk/Native.h"

#include "net/Socket.h"
#include "ui/Icons.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gdk/gdkwayland.h>
#include <glib-unix.h>

namespace {

GtkWindow* Window(NativeHandle h)
{
    return GTK_WINDOW(h);
}

}  // namespace

gboolean TForm::Native::CanvasDraw(GtkWidget* canvas, cairo_t* cr, gpointer data) noexcept
{
    auto& form = *static_cast<TForm*>(data);
    Guarded([&] {
        form.native_->PaintBackground(form, cr, gtk_widget_get_allocated_width(canvas),
                                      gtk_widget_get_allocated_height(canvas));
        for (const TGraphicControl* graphic : form.graphics_) {
            graphic->Paint(cr);
        }
    });
    return TRUE;
}

gboolean TForm::Native::KeyPress(GtkWidget*, GdkEventKey* event, gpointer data) noexcept
{
    bool consumed = false;
    Guarded([&] {
        auto& form = *static_cast<TForm*>(data);
        consumed = form.native_->KeyPressed(form, event);
    });
    return consumed;
}

gboolean TForm::Native::Delete(GtkWidget*, GdkEvent*, gpointer data) noexcept
{
    Guarded([&] { static_cast<TForm*>(data)->native_->Close(); });
    return TRUE;  // the application destroys the window when its loop has ended
}

gboolean TForm::Native::Configure(GtkWidget*, GdkEventConfigure*, gpointer data) noexcept
{
    auto& form = *static_cast<TForm*>(data);
    Guarded([&] {
        Native& n = *form.native_;
        if (!n.iconified && gtk_widget_get_visible(GTK_WIDGET(form.handle_))) {
            gtk_window_get_position(GTK_WINDOW(form.handle_), &form.left_, &form.top_);
        }
    });
    return FALSE;
}

gboolean TForm::Native::WindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) noexcept
{
    static_cast<TForm*>(data)->native_->iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    return FALSE;
}

void TForm::Native::ActiveChanged(GObject*, GParamSpec*, gpointer data) noexcept
{
    auto& form = *static_cast<TForm*>(data);
    Guarded([&] {
        if (gtk_window_is_active(GTK_WINDOW(form.handle_))) {
            form.DoFirstActivate();
        }
    });
}

gboolean TForm::Native::Tick(gpointer data) noexcept
{
    auto& timer = *static_cast<Timer*>(data);
    timer.form->Invoke(timer.timer->OnTimer);
    return G_SOURCE_CONTINUE;
}

void TForm::Native::Close()
{
    Application.Terminate();
}

TForm::TForm(const TFormDesign& design) : design_(design), native_(std::make_unique<Native>())
{
    native_->scale = DesignScale();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    handle_ = window;
    gtk_window_set_title(Window(window), design.Caption.c_str());
    gtk_window_set_resizable(Window(window), FALSE);
    native_->icon.Reset(LoadIcon(design.IconResource, 32));
    native_->mainIcon.Reset(LoadIcon(MainIconResource, 32));
    // The window's own icon in its caption; the desktop's menus and task bar take the program's.
    GList* icons = nullptr;
    if (native_->mainIcon) {
        icons = g_list_append(icons, native_->mainIcon.Get());
    }
    gtk_window_set_icon_list(Window(window), icons);
    g_list_free(icons);

    // A layout rather than a fixed container: it keeps the client size and clips what reaches past it.
    native_->client = gtk_layout_new(nullptr, nullptr);
    gtk_widget_set_size_request(native_->client, Scale(design.ClientWidth), Scale(design.ClientHeight));
    gtk_layout_set_size(GTK_LAYOUT(native_->client), Scale(design.ClientWidth), Scale(design.ClientHeight));
    gtk_container_add(GTK_CONTAINER(window), native_->client);
    native_->canvas = gtk_drawing_area_new();
    gtk_widget_set_size_request(native_->canvas, Scale(design.ClientWidth), Scale(design.ClientHeight));
    gtk_layout_put(GTK_LAYOUT(native_->client), native_->canvas, 0, 0);
    g_signal_connect(native_->canvas, "draw", G_CALLBACK(Native::CanvasDraw), this);
    g_signal_connect_after(window, "draw", G_CALLBACK(Native::Drawn), this);
    g_signal_connect(window, "key-press-event", G_CALLBACK(Native::KeyPress), this);
    g_signal_connect(window, "delete-event", G_CALLBACK(Native::Delete), this);
    g_signal_connect(window, "configure-event", G_CALLBACK(Native::Configure), this);
    g_signal_connect(window, "window-state-event", G_CALLBACK(Native::WindowState), this);
    g_signal_connect(window, "notify::is-active", G_CALLBACK(Native::ActiveChanged), this);
    gtk_widget_show(native_->client);
    gtk_widget_show(native_->canvas);

    // With an alpha channel where the screen has one: see-through draws the key colour transparent.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
        gtk_widget_set_visual(window, visual);
    }
    // Minimise and close only: no maximise, no resizing.
    gtk_widget_realize(window);
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    gdk_window_set_functions(gdkWindow, GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE));
    gdk_window_set_decorations(gdkWindow,
                               GdkWMDecoration(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU | GDK_DECOR_MINIMIZE));
}

TForm::~TForm()
{
    native_->reshape.Reset();
    native_->timers.clear();
    if (handle_) {
        g_signal_handlers_disconnect_by_data(handle_, this);
        gtk_widget_destroy(GTK_WIDGET(handle_));
    }
}

bool TForm::HasPosition() const
{
    // A Wayland client can neither read nor set its place on the screen: the compositor places it.
    return !GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(handle_)));
}

bool TForm::PositionMayBeUnsaved()
{
    return true;
}

int TForm::Scale(int pixelsAt96) const
{
    return static_cast<int>(std::lround(pixelsAt96 * native_->scale));
}

void TForm::SetTop(int top)
{
    topSet_ = true;
    top_ = top;
    gtk_window_move(Window(handle_), left_, top);
}

void TForm::SetLeft(int left)
{
    leftSet_ = true;
    left_ = left;
    gtk_window_move(Window(handle_), left, top_);
}

TBounds TForm::FrameBounds() const
{
    GtkRequisition size{};
    gtk_widget_get_preferred_size(GTK_WIDGET(handle_), nullptr, &size);
    return TBounds{left_, top_, size.width, size.height};
}

TBounds TForm::CentringArea() const
{
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(handle_));
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor ? monitor : gdk_display_get_monitor(display, 0), &area);
    return TBounds{area.x, area.y, area.width, area.height};
}

bool TForm::OnAnyScreen(const TBounds& frame) const
{
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(handle_));
    GdkRectangle r{frame.Left, frame.Top, frame.Width, frame.Height};
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle area;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
        if (gdk_rectangle_intersect(&r, &area, nullptr)) {
            return true;
        }
    }
    return false;
}

TBounds TForm::NearestWorkArea(const TBounds& frame) const
{
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(handle_));
    GdkRectangle work{};
    gdk_monitor_get_workarea(gdk_display_get_monitor_at_point(display, frame.Left, frame.Top), &work);
    return TBounds{work.x, work.y, work.width, work.height};
}

void TForm::MoveFrame(int left, int top)
{
    left_ = left;
    top_ = top;
    gtk_window_move(Window(handle_), left, top);
}

void TForm::Present()
{
    gtk_widget_show(GTK_WIDGET(handle_));
    gtk_window_present(Window(handle_));
}

void TForm::Hide()
{
    gtk_widget_hide(GTK_WIDGET(handle_));
    // Off the screen now, not at the loop's next turn: what follows (saving the settings, the keyring)
    // may take a while without turning it.
    gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(handle_)));
}

std::uintptr_t TForm::AddTimer(TTimer* timer, unsigned intervalMs)
{
    std::uintptr_t id = native_->nextTimerId++;
    Native::Timer& entry = native_->timers[id];
    entry.form = this;
    entry.timer = timer;
    entry.source.Reset(g_timeout_add(intervalMs, Native::Tick, &entry));
    return id;
}

void TForm::RemoveTimer(std::uintptr_t id)
{
    native_->timers.erase(id);
}

TWinControl* TForm::ControlOf(NativeHandle handle) const
{
    auto* widget = static_cast<GtkWidget*>(handle);
    for (TWinControl* c : controls_) {
        auto* control = static_cast<GtkWidget*>(c->Handle());
        if (widget && (widget == control || gtk_widget_is_ancestor(widget, control))) {
            return c;
        }
    }
    return nullptr;
}

TWinControl* TForm::ActiveControl() const
{
    return ControlOf(gtk_window_get_focus(Window(handle_)));
}

TKeyStroke KeyStrokeOf(const GdkEventKey& event)
{
    GdkModifierType mods = GdkModifierType(event.state & gtk_accelerator_get_default_mod_mask());
    TKeyStroke stroke;
    stroke.shift = (mods & GDK_SHIFT_MASK) != 0;
    stroke.control = (mods & GDK_CONTROL_MASK) != 0;
    stroke.alt = (mods & GDK_MOD1_MASK) != 0;
    switch (event.keyval) {
    case GDK_KEY_ISO_Left_Tab:
        stroke.shift = true;
        [[fallthrough]];
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab: stroke.key = TKey::Tab; break;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: stroke.key = TKey::Return; break;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: stroke.key = TKey::Left; break;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: stroke.key = TKey::Up; break;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: stroke.key = TKey::Right; break;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: stroke.key = TKey::Down; break;
    default: stroke.character = gdk_keyval_to_unicode(event.keyval); break;
    }
    return stroke;
}

bool TForm::Native::KeyPressed(TForm& form, GdkEventKey* event)
{
    TKeyStroke stroke = KeyStrokeOf(*event);
    // Alt+F4 closes, also where no window manager does it.
    if (event->keyval == GDK_KEY_F4 && stroke.alt && !stroke.control && !stroke.shift) {
        Close();
        return true;
    }
    if (form.DialogKey(stroke)) {
        return true;
    }
    bool arrow = stroke.key == TKey::Left || stroke.key == TKey::Up || stroke.key == TKey::Right || stroke.key == TKey::Down;
    TWinControl* focused = form.ActiveControl();
    if (arrow && !stroke.shift && !stroke.control && !stroke.alt && focused && focused->WantsArrows()) {
        // The control's own work only: GTK would otherwise move the focus by direction.
        gtk_window_propagate_key_event(Window(form.handle_), event);
        return true;
    }
    return false;
}

TApplication::TApplication() : native_(std::make_unique<Native>()) {}

TApplication::~TApplication() = default;

void TApplication::QuitLoop()
{
    if (gtk_main_level() > 0) {
        gtk_main_quit();
    } else {
        native_->quitBeforeRun = true;
    }
}

void TApplication::Initialize()
{
    // Wayland where the session is Wayland, X11 otherwise, as GDK picks (GDK_BACKEND honoured).
    if (!gtk_init_check(nullptr, nullptr)) {
        throw std::runtime_error("Cannot open the display.");
    }
    // In place of GDK's, which ends the program on the spot.
    WhenDisplayLost(Native::DisplayLost);
    // A logout, a service manager's stop or Ctrl+C in a terminal closes the window as the operator
    // does, the settings saved; also while an error box shows.
    for (int number : {SIGTERM, SIGHUP, SIGINT}) {
        native_->signals.emplace_back(g_unix_signal_add(number, Native::EndOnSignal, this));
    }
    // Crisp text, as the design's bitmap font has: smoothed edges would leave a grey fringe when
    // the window is see-through.
    g_object_set(gtk_settings_get_default(), "gtk-xft-antialias", 0, nullptr);
    LoadDesignCss();
}

gboolean TApplication::Native::EndOnSignal(gpointer data) noexcept
{
    auto& application = *static_cast<TApplication*>(data);
    Native& n = *application.native_;
    if (!n.sessionEnding) {
        // Whoever sent the signal will not wait long: what is left to save must be saved soon, and
        // nothing may wait for the operator any more.
        n.sessionEnding = true;
        if (application.OnSessionEnding) {
            Guarded([&] { application.OnSessionEnding(); });
        }
    }
    if (n.openBox) {
        gtk_dialog_response(n.openBox, GTK_RESPONSE_OK);
    }
    Guarded([&] { application.Terminate(); });
    return G_SOURCE_CONTINUE;
}

void TApplication::Native::DisplayLost() noexcept
{
    // The X server or the Wayland compositor has gone (the session ended under the program, say):
    // nothing can be drawn any more, and the program must end at once. The settings are saved first, as at a close; what
    // goes wrong meanwhile goes to standard error, not into a box.
    Application.native_->displayLost = true;
    if (Application.mainForm_) {
        Application.mainForm_->DoDestroy();
    }
    std::fputs("Halvane Announcer: the display is gone; the program ends.\n", stderr);
    std::_Exit(1);
}

void TApplication::Run()
{
    if (!mainForm_) {
        return;
    }
    if (!native_->quitBeforeRun) {
        mainForm_->Show();
        gtk_main();
    }
    DestroyMainForm();
}

void TApplication::ProcessMessages()
{
    for (int i = 0; i < 10000 && gtk_events_pending(); ++i) {
        gtk_main_iteration_do(FALSE);
    }
}

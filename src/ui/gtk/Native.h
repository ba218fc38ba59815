// What the GTK form and its controls share inside the backend.
#pragma once

#include "ui/Forms.h"
#include "ui/gtk/ScopedGtk.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <stdexcept>
#include <vector>

struct NativeFont {
    FontDescription font;
};

// Pixels on this screen per design pixel: the font resolution over 96 dots per inch. (GTK itself
// multiplies by the screen's integer scale factor.)
double DesignScale();
// The design's font as Pango takes it, scaled to the font resolution: a sans-serif whose em is the
// design's character height.
FontDescription CreateDesignFont(const TFont& font);
// Red, green and blue from 0 to 1.
void ToRgb(TColor color, double& red, double& green, double& blue);
// Gives a widget the design's font and text colour.
void ApplyDesignFont(GtkWidget* widget, const TFont& font);
// Runs `lost` when the connection to the X server or the Wayland compositor breaks, in place of GDK's handler, which ends the
// program on the spot; the program ends when it returns.
void WhenDisplayLost(void (*lost)() noexcept);
// A key event as the form's dialog keys see it.
TKeyStroke KeyStrokeOf(const GdkEventKey& event);
// The icon with that resource number, at `size` pixels; nullptr when there is none.
GdkPixbuf* LoadIcon(int resource, int size);
// The geometry the design's small controls need, for every window of the screen.
void LoadDesignCss();

struct TLabel::Native {
    FontDescription font;
};

struct TWinControl::Native {
    // Puts the control's widget onto the form at its place in the design, with its font, and
    // registers it with the form; the form's widget tree owns the widget from then on.
    static void Attach(TWinControl& control, GtkWidget* widget);
};

struct TForm::Native {
    GtkWidget* client = nullptr;  // the client area: holds every control at its design position
    GtkWidget* canvas = nullptr;  // the background, with the drawn components on it
    struct Timer {
        TForm* form = nullptr;
        TTimer* timer = nullptr;
        ScopedSource source;
    };
    std::map<std::uintptr_t, Timer> timers;  // nodes stay put: the sources point at them
    std::uintptr_t nextTimerId = 1;
    GtkWidget* firstRadio = nullptr;  // the form's radio buttons form one group
    double scale = 1.0;            // font resolution / 96
    bool iconified = false;
    GObjectRef<GdkPixbuf> icon;
    GObjectRef<GdkPixbuf> mainIcon;
    // See-through: the region of the window's pixels that are not the form's colour, and whether
    // the form's colour is being drawn as it is (to find that region) rather than see-through.
    CairoRegion shape;
    ScopedSource reshape;
    bool measuring = false;

    // Signal handlers; each catches what its work throws.
    static gboolean CanvasDraw(GtkWidget* canvas, cairo_t* cr, gpointer form) noexcept;
    static gboolean Drawn(GtkWidget* window, cairo_t* cr, gpointer form) noexcept;
    static gboolean KeyPress(GtkWidget* window, GdkEventKey* event, gpointer form) noexcept;
    static gboolean Delete(GtkWidget* window, GdkEvent* event, gpointer form) noexcept;
    static gboolean Configure(GtkWidget* window, GdkEventConfigure* event, gpointer form) noexcept;
    static gboolean WindowState(GtkWidget* window, GdkEventWindowState* event, gpointer form) noexcept;
    static void ActiveChanged(GObject* window, GParamSpec* property, gpointer form) noexcept;
    static gboolean Tick(gpointer timer) noexcept;
    static gboolean ReshapeLater(gpointer form) noexcept;

    void Close();
    // The form's dialog keys, and what GTK's own window keys would do differently; true when taken.
    bool KeyPressed(TForm& form, GdkEventKey* event);
    void ScheduleReshape(TForm& form);
    void Reshape(TForm& form);
    // The client area's background: the form's colour, or, see-through where the screen has an
    // alpha channel, nothing.
    void PaintBackground(const TForm& form, cairo_t* cr, int width, int height) const;
};

struct TApplication::Native {
    // Text that a held paste put in (what the clipboard held when it was pressed, which arrives a
    // moment later), or that came from outside during a wait (an on-screen keyboard or a dictation
    // tool, through the accessibility tree; a drop).
    struct HeldText {
        bool arrived = false;
        std::string text;
    };
    struct Held {
        GdkEventHolder event;  // none for text from outside
        TWaitEvent sorted;     // what it was where it came
        std::shared_ptr<HeldText> text;
        GtkWidget* box = nullptr;  // where text from outside went, and at which character
        int offset = 0;
    };
    std::deque<Held> held;             // keys and clicks held during a handler's wait
    ScopedSource replay;               // their replay, at the next turn of the loop
    GdkWindowHolder busyWindow;        // over the client area, with the busy pointer
    bool displayLost = false;          // no more boxes: errors go to standard error
    bool sessionEnding = false;        // a signal ends the program: no more boxes either
    bool quitBeforeRun = false;        // ended before its loop started
    GtkDialog* openBox = nullptr;      // the error box on screen, if any
    std::vector<ScopedSource> signals; // the session's end (SIGTERM, SIGHUP, SIGINT)

    // GDK's events while a handler waits: keys and clicks taken (held or dropped), the rest handled.
    static void WhileWaiting(GdkEvent* event, gpointer application) noexcept;
    // A click on the busy pointer's window made one on the button under it.
    void Retarget(GtkWidget* toplevel, GdkEvent* event) const;
    // What a GDK event is for the rules of waiting, with the meaning it has where it lands now.
    static TWaitEvent Sort(const TForm& form, GdkEvent* event);
    static gboolean ReplayLater(gpointer application) noexcept;
    void Replay(TApplication& application);
    // A run of plain characters from `first` on, replayed as one insertion into the focused box:
    // true when it was (`first` and the run are done with).
    bool TypedRun(TApplication& application, GtkWidget* toplevel, Held& first);
    int composing = 0;  // keys still to go one by one after a dead key or Compose
    // Holds a key or click; a paste among them asks for the clipboard's text at once, and the replay
    // waits for it.
    void Hold(GtkWidget* toplevel, GdkEventHolder event, const TWaitEvent& sorted);
    void RequestPaste(Held& held, GdkAtom selection);
    static void PasteArrived(GtkClipboard* clipboard, const gchar* text, gpointer slot) noexcept;
    // Text put into a box (`offset`: at which character) while a handler waits is held, in order
    // with the keys, and put in after it as they are: true when it was held.
    static bool HoldInsertion(GtkWidget* box, const gchar* text, gint length, int offset);
    // Keys and clicks that come while held input waits to be replayed join it: true when held.
    static bool HoldBehindReplay(GdkEvent* event) noexcept;
    static gboolean EndOnSignal(gpointer application) noexcept;
    [[noreturn]] static void DisplayLost() noexcept;
};

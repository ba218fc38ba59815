// The Linux start-up benchmark's third floor: a plain GTK 3 program, without our component layer,
// that makes the main window the way any GTK program with this design would: the same window, client
// size and grey, the labels, bevels and picture drawn, the same widgets with their fonts and limits
// and the names a screen reader announces them by, the saved settings read from the same file, and the
// PIN looked up in the keyring without waiting for it (as the program does).
#include "ui/Icons.h"

#include <gtk/gtk.h>
#include <libsecret/secret.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Widgets sit at fixed pixel positions in one layout, over a canvas on which Draw paints the grey,
// bevels, picture and labels. This style sheet goes in first and strips the theme's minimum sizes,
// so that the small sizes given to Put can hold; Font then adds a sheet of its own to single
// widgets. The saved settings are filled in before the window is shown, but the PIN arrives
// through PinFound once the main loop runs, which is why its box is a global.
const char Css[] = R"css(
entry { min-height: 0; padding: 0 3px; }
button { min-height: 0; min-width: 0; padding: 0 4px; }
button.spin-arrow { padding: 0; border-radius: 0; }
checkbutton, radiobutton { min-height: 0; padding: 0; }
checkbutton check { min-width: 10px; min-height: 10px; margin: 1px; }
check, check:checked, radio, radio:checked { -gtk-icon-source: builtin; }
radiobutton radio { margin: 0 4px 0 0; }
textview text { background-color: white; }
)css";

struct Label {
    int left, top;
    const char* text;
    bool bold;
};
const Label labels[] = {{44, 4, "Host:", true},          {152, 4, "Pin Number:", true},
                        {16, 56, "Type of Message:", true}, {168, 56, "Duration:", true},
                        {8, 116, "Message:", true},        {3, 216, "Thanks to the crews of our first venues", false},
                        {36, 232, "Halvane Announcer by quorvel", false}};

// Stays null when the icon cannot be found or decoded; Draw then leaves the picture out.
GdkPixbuf* picture = nullptr;
GtkWidget* pinBox = nullptr;

// Gives one widget its own style provider, one priority step above the screen-wide sheet so that
// it wins where both set a property. The style context keeps its own reference, so the local one
// is dropped.
void Font(GtkWidget* widget, int pixels, bool bold)
{
    char css[160];
    std::snprintf(css, sizeof css, "* { font-family: \"Sans\"; font-size: %dpx; font-weight: %s; color: black; }", pixels,
                  bold ? "bold" : "normal");
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    g_object_unref(provider);
}

gboolean Draw(GtkWidget*, cairo_t* cr, gpointer)
{
    cairo_set_source_rgb(cr, 160 / 255.0, 160 / 255.0, 164 / 255.0);
    cairo_paint(cr);
    // Two bevels, each a white line with a grey one directly below: rows 48 and 49, then 112 and
    // 113. Filled one pixel rectangles stay sharp, where a stroke on whole coordinates would
    // straddle two rows.
    for (int top : {48, 112}) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, 8, top, 233, 1);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        cairo_rectangle(cr, 8, top + 1, 233, 1);
        cairo_fill(cr);
    }
    if (picture) {
        gdk_cairo_set_source_pixbuf(cr, picture, 4, 4);
        // Although this paints the whole surface, the source is empty outside the 32 by 32
        // picture, so the grey around it stays.
        cairo_paint(cr);
    }
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    for (const Label& l : labels) {
        PangoLayout* layout = pango_cairo_create_layout(cr);
        // The layout has a fresh Pango context, so the options have to be set again for each
        // label.
        pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
        PangoFontDescription* font = pango_font_description_from_string(l.bold ? "Sans Bold" : "Sans");
        // Absolute size is in Pango units, 11 * 1024 = 11264 for 11 pixels, and does not change
        // with the screen's DPI as a point size would.
        pango_font_description_set_absolute_size(font, 11 * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, l.text, -1);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, l.left, l.top);
        pango_cairo_show_layout(cr, layout);
        pango_font_description_free(font);
        g_object_unref(layout);
    }
    cairo_font_options_destroy(options);
    // TRUE ends the handling of this draw signal here.
    return TRUE;
}

// The size request is a minimum, not a fixed size: a widget whose style or content needs more
// would still grow past it.
GtkWidget* Put(GtkWidget* layout, GtkWidget* widget, int left, int top, int width, int height)
{
    gtk_widget_set_size_request(widget, width, height);
    gtk_layout_put(GTK_LAYOUT(layout), widget, left, top);
    return widget;
}

// The visible labels are just painted, so assistive technology has no label widget to take a name
// from; it is set on the accessible object instead.
void Name(GtkWidget* widget, const char* name)
{
    atk_object_set_name(gtk_widget_get_accessible(widget), name);
}

GtkWidget* Entry(int maxLength)
{
    GtkWidget* entry = gtk_entry_new();
    // An entry asks by default for room for many characters, far more than the 41 pixels of the
    // duration box; asking for one lets the requested width apply.
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
    gtk_entry_set_max_length(GTK_ENTRY(entry), maxLength);
    return entry;
}

// Runs from the main loop when the lookup ends. A null result means no PIN was found or the lookup
// failed, and the box is left as it is. The secret is released with libsecret's own function.
void PinFound(GObject*, GAsyncResult* result, gpointer)
{
    gchar* pin = secret_password_lookup_finish(result, nullptr);
    if (pin) {
        gtk_entry_set_text(GTK_ENTRY(pinBox), pin);
        secret_password_free(pin);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    // Turns off smoothing for text the widgets draw; Draw does the same for its labels through its
    // font options.
    g_object_set(gtk_settings_get_default(), "gtk-xft-antialias", 0, nullptr);
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, Css, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    IconFile icon = FindIcon(100);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("ico", nullptr);
    // The order matters: closing the loader tells it the data is complete, and only after that is
    // the pixbuf taken.
    if (icon.data && gdk_pixbuf_loader_write(loader, icon.data, icon.size, nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        // Scaling makes a new pixbuf, so the picture outlives the loader that owns the original.
        // Nearest-neighbour keeps the pixels hard-edged.
        picture = gdk_pixbuf_scale_simple(gdk_pixbuf_loader_get_pixbuf(loader), 32, 32, GDK_INTERP_NEAREST);
    }
    g_object_unref(loader);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Plain GTK window");
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
    gtk_widget_set_size_request(layout, 246, 247);
    gtk_container_add(GTK_CONTAINER(window), layout);
    // Put in first, so that the widgets added after it are drawn on top.
    GtkWidget* canvas = Put(layout, gtk_drawing_area_new(), 0, 0, 246, 247);
    g_signal_connect(canvas, "draw", G_CALLBACK(Draw), nullptr);

    GtkWidget* host = Put(layout, Entry(0), 44, 20, 97, 21);
    pinBox = Put(layout, Entry(4), 152, 20, 57, 21);
    gtk_entry_set_visibility(GTK_ENTRY(pinBox), FALSE);
    gtk_entry_set_invisible_char(GTK_ENTRY(pinBox), '*');
    Font(pinBox, 24, true);
    GtkWidget* pulsating = Put(layout, gtk_radio_button_new_with_label(nullptr, "Pulsating"), 16, 72, 73, 17);
    // Joining the group of the first button makes the two exclusive; the first in a new group
    // starts out selected.
    Put(layout, gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(pulsating), "Scrolling"), 16, 88, 65, 17);
    GtkWidget* duration = Put(layout, Entry(3), 168, 72, 41, 28);
    Font(duration, 16, false);
    GtkWidget* arrows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Equal shares split the 28 pixels into two arrows of 14.
    gtk_box_set_homogeneous(GTK_BOX(arrows), TRUE);
    for (int i = 0; i < 2; ++i) {
        GtkWidget* arrow = gtk_button_new();
        gtk_container_add(GTK_CONTAINER(arrow), gtk_drawing_area_new());
        // Keeps Tab from stopping at the arrows.
        gtk_widget_set_can_focus(arrow, FALSE);
        gtk_style_context_add_class(gtk_widget_get_style_context(arrow), "spin-arrow");
        Name(arrow, i == 0 ? "Up" : "Down");
        gtk_box_pack_start(GTK_BOX(arrows), arrow, TRUE, TRUE, 0);
    }
    Put(layout, arrows, 209, 72, 18, 28);
    GtkWidget* frame = gtk_scrolled_window_new(nullptr, nullptr);
    // EXTERNAL lets the text scroll vertically without a scroll bar and without growing the frame.
    // Horizontally nothing scrolls, so lines have to wrap, inside a long word if need be.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(frame), GTK_POLICY_NEVER, GTK_POLICY_EXTERNAL);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(frame), GTK_SHADOW_IN);
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    gtk_container_add(GTK_CONTAINER(frame), view);
    Put(layout, frame, 12, 132, 221, 53);
    GtkWidget* send = Put(layout, gtk_button_new_with_mnemonic("_Send"), 82, 188, 75, 25);
    gtk_widget_set_can_default(send, TRUE);
    GtkWidget* toggle = Put(layout, gtk_check_button_new(), 232, 232, 14, 15);
    gtk_widget_set_tooltip_text(toggle, "See-through");
    Name(toggle, "See-through");
    Name(host, "Host");
    Name(pinBox, "Pin Number");
    Name(duration, "Duration");
    Name(view, "Message");
    for (GtkWidget* w : {host, pulsating, view, send}) {
        Font(w, 11, false);
    }

    // The saved settings, as the program keeps them.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::ifstream settings(std::string(config ? config : ".") + "/quorvel/HalvaneAnnouncer/settings");
    std::string line;
    // -1 stands for not saved: the window is moved only if both values were read and neither is
    // negative.
    int left = -1, top = -1;
    while (std::getline(settings, line)) {
        // rfind from position 0 tests for a prefix, and the offset skips it: "Host=sz:" has 8
        // characters, so "Host=sz:localhost" gives "localhost". If the file cannot be opened, the
        // loop never runs and the defaults stay.
        if (line.rfind("Host=sz:", 0) == 0) {
            gtk_entry_set_text(GTK_ENTRY(host), line.c_str() + 8);
        } else if (line.rfind("Duration=sz:", 0) == 0) {
            gtk_entry_set_text(GTK_ENTRY(duration), line.c_str() + 12);
        } else if (line.rfind("Top=dword:", 0) == 0) {
            top = std::atoi(line.c_str() + 10);
        } else if (line.rfind("Left=dword:", 0) == 0) {
            left = std::atoi(line.c_str() + 11);
        }
    }
    static const SecretSchema schema = {
        "net.quorvel.HalvaneAnnouncer",
        SECRET_SCHEMA_NONE,
        {{"item", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    // The attributes are name and value pairs ended by a null, here item = PIN. The call returns
    // at once, and PinFound cannot run before gtk_main.
    secret_password_lookup(&schema, nullptr, PinFound, nullptr, "item", "PIN", nullptr);
    if (left >= 0 && top >= 0) {
        gtk_window_move(GTK_WINDOW(window), left, top);
    }
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(host);
    gtk_main();
    return 0;
}

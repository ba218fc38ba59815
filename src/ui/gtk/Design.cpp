// The GTK design: the controls' geometry (CSS), the design's fonts and colours, and its icons.
#include "ui/gtk/Native.h"

#include "ui/Icons.h"

#include <cmath>
#include <map>

namespace {

// Geometry the design's small controls need: GTK's default theme pads every control for touch-sized
// targets, which would not fit a 21-pixel edit box or a 17-pixel check box. The tick and the dot are
// GTK's own drawings, not the theme's SVG pictures, which would load an SVG renderer at start.
const char DesignCss[] = R"css(
entry { min-height: 0; padding: 0 3px; }
button { min-height: 0; min-width: 0; padding: 0 4px; }
button.spin-arrow { padding: 0; border-radius: 0; }
checkbutton, radiobutton { min-height: 0; padding: 0; }
checkbutton check { min-width: 10px; min-height: 10px; margin: 1px; }
check, check:checked, radio, radio:checked { -gtk-icon-source: builtin; }
radiobutton radio { margin: 0 4px 0 0; }
scrolledwindow.memo undershoot, scrolledwindow.memo overshoot { background: none; }
textview text { background-color: white; }
window.announcer-see-through { background-color: transparent; }
)css";

}  // namespace

void LoadDesignCss()
{
    GObjectRef<GtkCssProvider> provider(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.Get(), DesignCss, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider.Get()),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

double DesignScale()
{
    gint xftDpi = -1;
    g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &xftDpi, nullptr);
    return xftDpi > 0 ? xftDpi / 1024.0 / 96.0 : 1.0;
}

void ToRgb(TColor color, double& red, double& green, double& blue)
{
    if (color & 0xFF000000) {
        color = 0x000000;  // the one system colour the design uses, clWindowText, is black
    }
    red = (color & 0xFF) / 255.0;
    green = ((color >> 8) & 0xFF) / 255.0;
    blue = ((color >> 16) & 0xFF) / 255.0;
}

FontDescription CreateDesignFont(const TFont& font)
{
    int height = ShownHeight(font);
    FontDescription description(pango_font_description_new());
    pango_font_description_set_family(description.Get(), font.Name == "MS Sans Serif" ? "Sans" : font.Name.c_str());
    pango_font_description_set_weight(description.Get(), font.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // A negative design height is the character height without internal leading: Pango's em size.
    pango_font_description_set_absolute_size(description.Get(), std::abs(height) * DesignScale() * PANGO_SCALE);
    return description;
}

void ApplyDesignFont(GtkWidget* widget, const TFont& font)
{
    FontDescription description = CreateDesignFont(font);
    double r, g, b;
    ToRgb(font.Color, r, g, b);
    // The style sheet's numbers have a decimal point whatever the user's locale (printf would write a
    // German desktop's comma, which GTK refuses, falling back to the theme's size).
    char size[G_ASCII_DTOSTR_BUF_SIZE];
    g_ascii_formatd(size, sizeof size, "%.2f", pango_font_description_get_size(description.Get()) / double(PANGO_SCALE));
    GChars css(g_strdup_printf("* { font-family: \"%s\"; font-size: %spx; font-weight: %s; color: rgb(%d,%d,%d); }",
                               pango_font_description_get_family(description.Get()), size,
                               font.Bold ? "bold" : "normal", int(r * 255), int(g * 255), int(b * 255)));
    // One style provider for each font the design uses, shared by its widgets: a design has few.
    static std::map<std::string, GObjectRef<GtkCssProvider>> providers;
    GObjectRef<GtkCssProvider>& provider = providers[css.Get()];
    if (!provider) {
        provider.Reset(gtk_css_provider_new());
        gtk_css_provider_load_from_data(provider.Get(), css.Get(), -1, nullptr);
    }
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider.Get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

GdkPixbuf* LoadIcon(int resource, int size)
{
    IconFile file = FindIcon(resource);
    if (!file.data) {
        return nullptr;
    }
    GObjectRef<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("ico", nullptr));
    if (!loader || !gdk_pixbuf_loader_write(loader.Get(), file.data, file.size, nullptr) ||
        !gdk_pixbuf_loader_close(loader.Get(), nullptr)) {
        return nullptr;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.Get());
    if (!pixbuf) {
        return nullptr;
    }
    // Nearest neighbour keeps the 16-colour drawing crisp.
    return gdk_pixbuf_scale_simple(pixbuf, size, size, GDK_INTERP_NEAREST);
}

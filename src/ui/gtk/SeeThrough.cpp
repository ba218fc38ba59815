// See-through on Linux: every pixel of the window in the form's colour shows what lies behind and
// lets clicks through there. Two ways, by what the screen can do:
// - with an alpha channel (every Wayland compositor, and X11 with a compositing manager, which is also
//   how Xwayland windows are shown): the form's colour is drawn fully transparent, the window declares
//   no opaque region, and its input region is the rest;
// - a plain X11 screen: the X Shape extension cuts the window to the rest, the colour drawn as it is
//   (transparent pixels would show black there).
// Both follow every redraw (a focus ring moving over the grey), from a drawing made with the colour.
#include "ui/gtk/Native.h"

#include <cstdint>

namespace {

const char SeeThroughClass[] = "announcer-see-through";

// Whether the screen shows the window's alpha channel.
bool AlphaShows(GtkWidget* window)
{
    GdkScreen* screen = gtk_widget_get_screen(window);
    return gtk_widget_get_visual(window) == gdk_screen_get_rgba_visual(screen) && gdk_screen_is_composited(screen);
}

void FindTitlebar(GtkWidget* child, gpointer found)
{
    if (gtk_style_context_has_class(gtk_widget_get_style_context(child), GTK_STYLE_CLASS_TITLEBAR)) {
        *static_cast<GtkWidget**>(found) = child;
    }
}

// The title bar GTK draws itself where the desktop leaves the window's decorations to the program
// (GNOME's, on Wayland and X11 alike); nullptr where the desktop draws them.
GtkWidget* DrawnTitlebar(GtkWidget* window)
{
    GtkWidget* found = nullptr;
    gtk_container_forall(GTK_CONTAINER(window), FindTitlebar, &found);
    return found && gtk_widget_get_visible(found) ? found : nullptr;
}

}  // namespace

void TForm::SetTransparentColor(bool on)
{
    if (on == transparent_) {
        return;
    }
    transparent_ = on;
    GtkWidget* window = GTK_WIDGET(handle_);
    GtkStyleContext* style = gtk_widget_get_style_context(window);
    if (on) {
        if (AlphaShows(window)) {
            gtk_style_context_add_class(style, SeeThroughClass);  // no theme background behind the client area
            gdk_window_set_opaque_region(gtk_widget_get_window(window), nullptr);
        }
        native_->Reshape(*this);
    } else {
        native_->reshape.Reset();
        native_->shape.Reset();
        gtk_style_context_remove_class(style, SeeThroughClass);
        gtk_widget_shape_combine_region(window, nullptr);
        gtk_widget_input_shape_combine_region(window, nullptr);
    }
    // At once, not at the next repaint that happens to come.
    gtk_widget_queue_draw(window);
}

void TForm::Native::PaintBackground(const TForm& form, cairo_t* cr, int width, int height) const
{
    if (form.transparent_ && !measuring && AlphaShows(GTK_WIDGET(form.handle_))) {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        return;
    }
    double r, g, b;
    ToRgb(form.design_.Color, r, g, b);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
}

gboolean TForm::Native::Drawn(GtkWidget*, cairo_t*, gpointer data) noexcept
{
    auto& form = *static_cast<TForm*>(data);
    Guarded([&] {
        if (form.transparent_ && !form.native_->measuring) {
            form.native_->ScheduleReshape(form);
        }
    });
    return FALSE;
}

gboolean TForm::Native::ReshapeLater(gpointer data) noexcept
{
    auto& form = *static_cast<TForm*>(data);
    form.native_->reshape.Forget();
    Guarded([&] {
        if (form.transparent_) {
            form.native_->Reshape(form);
        }
    });
    return G_SOURCE_REMOVE;
}

void TForm::Native::ScheduleReshape(TForm& form)
{
    if (!reshape) {
        reshape.Reset(g_idle_add(ReshapeLater, &form));
    }
}

// The region of the window's pixels that are not the form's colour, from a drawing of the client
// area as it is now, with the colour drawn as it is; the window takes it as its input region (the
// alpha way) or its shape (X Shape).
void TForm::Native::Reshape(TForm& form)
{
    int width = gtk_widget_get_allocated_width(client);
    int height = gtk_widget_get_allocated_height(client);
    if (width <= 0 || height <= 0) {
        return;
    }
    CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    {
        CairoContext cr(cairo_create(surface.Get()));
        measuring = true;
        gtk_widget_draw(client, cr.Get());
        measuring = false;
    }
    cairo_surface_flush(surface.Get());
    const unsigned char* data = cairo_image_surface_get_data(surface.Get());
    int stride = cairo_image_surface_get_stride(surface.Get());
    TColor c = form.design_.Color;
    const std::uint32_t key = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);  // as RGB24 stores it
    CairoRegion region(cairo_region_create());
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        int x = 0;
        while (x < width) {
            while (x < width && (row[x] & 0xFFFFFF) == key) {
                ++x;
            }
            int start = x;
            while (x < width && (row[x] & 0xFFFFFF) != key) {
                ++x;
            }
            if (x > start) {
                cairo_rectangle_int_t run{start, y, x - start, 1};
                cairo_region_union_rectangle(region.Get(), &run);
            }
        }
    }
    // In the window's own coordinates, which are its surface's: where GTK draws the decorations, the
    // client area stands past the shadow and the title bar, and the title bar keeps taking clicks
    // (moving the window, its buttons).
    GtkWidget* window = GTK_WIDGET(form.handle_);
    int left = 0, top = 0;
    gtk_widget_translate_coordinates(client, window, 0, 0, &left, &top);
    cairo_region_translate(region.Get(), left, top);
    if (GtkWidget* titlebar = DrawnTitlebar(window)) {
        GtkAllocation bar;
        gtk_widget_get_allocation(titlebar, &bar);
        cairo_rectangle_int_t rect{bar.x, bar.y, bar.width, bar.height};
        cairo_region_union_rectangle(region.Get(), &rect);
    }
    if (shape && cairo_region_equal(shape.Get(), region.Get())) {
        return;
    }
    if (AlphaShows(window)) {
        gtk_widget_input_shape_combine_region(window, region.Get());
    } else {
        gtk_widget_shape_combine_region(window, region.Get());
    }
    shape = std::move(region);
}

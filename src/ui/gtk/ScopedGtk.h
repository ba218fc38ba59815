// Owners for GTK, GDK, Cairo and Pango objects, beside the GLib ones: one type per kind, each knowing
// how to release it. Widgets inside a window belong to the window's widget tree, not to these.
#pragma once

#include "base/linux/ScopedGLib.h"

#include <gtk/gtk.h>

using CairoSurface = Scoped<cairo_surface_t*, ReleaseWith<cairo_surface_destroy>>;
using CairoContext = Scoped<cairo_t*, ReleaseWith<cairo_destroy>>;
using CairoRegion = Scoped<cairo_region_t*, ReleaseWith<cairo_region_destroy>>;
using FontDescription = Scoped<PangoFontDescription*, ReleaseWith<pango_font_description_free>>;
using GdkEventHolder = Scoped<GdkEvent*, ReleaseWith<gdk_event_free>>;
using GdkWindowHolder = Scoped<GdkWindow*, ReleaseWith<gdk_window_destroy>>;

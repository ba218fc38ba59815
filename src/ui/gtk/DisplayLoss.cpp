// Losing the display: the X server or the Wayland compositor going away under the program.
#include "ui/gtk/Native.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace {

void (*whenLost)() noexcept = nullptr;

int LostX(Display*)
{
    if (whenLost) {
        whenLost();
    }
    std::_Exit(1);
}

// GDK's Wayland backend says so in a log message, then ends the program itself (no signal, no exit
// handler runs): the message is the last moment to save. GDK logs through GLib's structured log,
// which reaches a writer function, not the per-domain handlers.
GLogWriterOutput GdkSays(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) noexcept
{
    static const char* const lost[] = {"Lost connection to Wayland compositor", "Error reading events from display",
                                       "Error flushing display", "dispatching to Wayland display"};
    const char* domain = nullptr;
    const char* message = nullptr;
    for (gsize i = 0; i < count; ++i) {
        if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].length < 0) {
            domain = static_cast<const char*>(fields[i].value);
        } else if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0) {
            message = static_cast<const char*>(fields[i].value);
        }
    }
    if (whenLost && domain && message && std::strcmp(domain, "Gdk") == 0) {
        for (const char* words : lost) {
            if (std::strstr(message, words)) {
                g_log_writer_default(level, fields, count, nullptr);
                whenLost();
            }
        }
    }
    return g_log_writer_default(level, fields, count, nullptr);
}

}  // namespace

void WhenDisplayLost(void (*lost)() noexcept)
{
    whenLost = lost;
    XSetIOErrorHandler(LostX);
    static bool writing = false;  // GLib takes a writer once per process
    if (!writing) {
        g_log_set_writer_func(GdkSays, nullptr, nullptr);
        writing = true;
    }
}

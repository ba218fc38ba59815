// Losing the display: the X server or the Wayland compositor going away under the program.
#include "Native.h"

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

// GDK's Wayland backend says so in a message, then ends the program itself (no signal, no exit
// handler runs): the message is the last moment to save.
void GdkSays(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) noexcept
{
    static const char* const lost[] = {"Lost connection to Wayland compositor", "Error reading events from display",
                                       "Error flushing display", "dispatching to Wayland display"};
    for (const char* words : lost) {
        if (message && std::strstr(message, words) && whenLost) {
            whenLost();
            break;
        }
    }
    g_log_default_handler(domain, level, message, nullptr);
}

}  // namespace

void WhenDisplayLost(void (*lost)() noexcept)
{
    whenLost = lost;
    XSetIOErrorHandler(LostX);
    g_log_set_handler("Gdk", GLogLevelFlags(G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                      GdkSays, nullptr);
}

// Losing the X server: the one thing the GTK backend asks of X11 itself.
#include "Native.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace {

void (*whenLost)() noexcept = nullptr;

int Lost(Display*)
{
    if (whenLost) {
        whenLost();
    }
    std::_Exit(1);
}

}  // namespace

void WhenDisplayLost(void (*lost)() noexcept)
{
    whenLost = lost;
    XSetIOErrorHandler(Lost);
}

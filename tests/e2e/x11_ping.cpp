// x11_ping: asks a window "are you alive" as a window manager does (_NET_WM_PING) and reports how
// long its answer took.
//
//   x11_ping WINDOW [COUNT [INTERVAL_MS [TIMEOUT_MS]]]
//
// Sends COUNT pings (default 1), one every INTERVAL_MS (default 500), and prints one line for each:
// the milliseconds until the answer came back to the root window, or "none" when none came within
// TIMEOUT_MS (default 1000). Exit status 0 when every ping was answered, 1 otherwise, 2 for bad use.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the answer to the ping stamped `stamp`; false when none came by `deadline`.
bool AwaitAnswer(Display* display, Atom protocols, Atom ping, long stamp, Clock::time_point deadline)
{
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            const XClientMessageEvent& m = event.xclient;
            if (event.type == ClientMessage && m.message_type == protocols &&
                static_cast<Atom>(m.data.l[0]) == ping && m.data.l[1] == stamp) {
                return true;
            }
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "usage: x11_ping WINDOW [COUNT [INTERVAL_MS [TIMEOUT_MS]]]\n");
        return 2;
    }
    Window window = std::strtoul(argv[1], nullptr, 0);
    int count = argc > 2 ? std::atoi(argv[2]) : 1;
    int interval = argc > 3 ? std::atoi(argv[3]) : 500;
    int timeout = argc > 4 ? std::atoi(argv[4]) : 1000;
    Display* display = XOpenDisplay(nullptr);
    if (!display || window == 0 || count < 1 || count > 10000) {
        std::fprintf(stderr, "x11_ping: no display or bad arguments\n");
        return 2;
    }
    Window root = DefaultRootWindow(display);
    // The answer goes to the root window, to whoever listens there (a window manager, or us).
    XSelectInput(display, root, SubstructureNotifyMask);
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(interval));
        }
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = 1000 + i;  // the stamp the answer carries back
        event.xclient.data.l[2] = static_cast<long>(window);
        auto sent = Clock::now();
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        if (AwaitAnswer(display, protocols, ping, 1000 + i, sent + std::chrono::milliseconds(timeout))) {
            std::printf("%.1f\n", std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            ++answered;
        } else {
            std::printf("none\n");
        }
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return answered == count ? 0 : 1;
}

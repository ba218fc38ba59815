// Linux start-up benchmark: starts each program RUNS times, alternating, and prints for every start
// "PROGRAM MILLISECONDS KIB": the time from the start to its first top-level window being mapped on
// the X screen, and its peak resident set (VmHWM) one second later, when it has settled.
//   gtk_launch_bench RUNS PROGRAM...
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long PeakKib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// One start: -1 ms when no window appeared within 30 s.
void Measure(Display* display, const char* program)
{
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True);  // drop what came before
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    double ms = -1;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        if (XPending(display) == 0) {
            usleep(200);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && !event.xmap.override_redirect) {
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    sleep(1);
    long kib = PeakKib(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::printf("%s %.1f %ld\n", program, ms, kib);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: gtk_launch_bench RUNS PROGRAM...\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    int runs = std::atoi(argv[1]);
    for (int run = 0; run < runs; ++run) {
        for (int i = 2; i < argc; ++i) {
            Measure(display, argv[i]);
        }
    }
    XCloseDisplay(display);
    return 0;
}

// The POSIX console: a terminal takes UTF-8 as it is; the standard streams are file descriptors 0-2.
#include "../Console.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace {

void (*onInterrupt)() noexcept = nullptr;

void Interrupted(int) noexcept
{
    if (onInterrupt) {
        onInterrupt();
    }
}

}  // namespace

void UseUtf8Console() {}

void KeepStandardStreamsOpen()
{
    // In order: open() takes the lowest free number, which is the missing one.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        }
    }
}

void OnInterrupt(void (*interrupted)() noexcept)
{
    onInterrupt = interrupted;
    struct sigaction action {};
    action.sa_handler = Interrupted;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(number, &action, nullptr);
    }
}

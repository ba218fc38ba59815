// The POSIX console: a terminal takes UTF-8 as it is; the standard streams are file descriptors 0-2.
#include "base/Console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace {

void (*onInterrupt)() noexcept = nullptr;

void Interrupted(int) noexcept
{
    // A signal may come between a failed call and its errno being read: keep it.
    int saved = errno;
    if (onInterrupt) {
        onInterrupt();
    }
    errno = saved;
}

bool inputClosed = false;

}  // namespace

void UseSystemLibrariesOnly() {}

void UseUtf8Console() {}

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

std::optional<std::string> EnvironmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::FILE* OpenFile(const std::string& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

void KeepStandardStreamsOpen()
{
    // In order: open() takes the lowest free number, which is the missing one.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            inputClosed = inputClosed || fd == 0;
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        }
    }
}

bool StandardInputWasClosed()
{
    return inputClosed;
}

void RunEnded() noexcept {}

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

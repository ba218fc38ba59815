// The announcement composed from the options and standard input, the way the window composes it, and
// with little memory to spare for a long message: the command is built line by line as the input is
// read, and the input goes as soon as it is no longer needed.
#include "Announcement.h"

#include "base/Console.h"
#include "base/Text.h"
#include "settings/SavedPin.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Standard input, whole; none when the run was stopped meanwhile.
std::optional<std::string> ReadStandardInput(const std::function<bool()>& stopped)
{
    // Never an empty or cut announcement for input that could not be read.
    if (StandardInputWasClosed()) {
        throw Usage("standard input is closed: give the message as arguments, or on standard input");
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        errno = 0;
        std::size_t got = std::fread(buffer, 1, sizeof buffer, stdin);
        if (stopped()) {
            return std::nullopt;
        }
        text.append(buffer, got);
        if (got < sizeof buffer) {
            if (std::ferror(stdin)) {
                throw Usage(std::string("cannot read standard input: ") + std::strerror(errno ? errno : EIO));
            }
            break;
        }
    }
    // Windows tools write a byte order mark: UTF-8's is no text.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }
    if (text.find('\0') != std::string::npos) {
        throw Usage("standard input holds a NUL character, which would split the command");
    }
    return text;
}

// The next line of `text` from `from` (which it moves past the line and its break) as where it starts
// and how long it is; false at the end, after the last line (the text after the last break, empty when
// the text ends in one). `last` tells whether it is that last line.
bool NextLine(const std::string& text, std::size_t& from, std::size_t& start, std::size_t& size, bool& last)
{
    if (from > text.size()) {
        return false;
    }
    std::size_t length = 0;
    std::size_t at = FindLineBreak(text, from, &length);
    start = from;
    size = (at == std::string::npos ? text.size() : at) - from;
    last = at == std::string::npos;
    from = last ? text.size() + 1 : at + length;
    return true;
}

// A value that goes on the wire inside the command line, checked by the window's rule: no line break
// or other control character, every character one the service takes. The PIN's are never named.
std::string LineValue(const std::string& value, const std::string& what, bool secret = false)
{
    try {
        RefuseControlCharacters(value, what, secret);
        return ServiceText(value, what, secret);
    } catch (const ETextRefused& refused) {
        throw Usage(refused.what());
    }
}

// The message's lines joined into the command as the window joins its rows: each as the service takes
// it, the separator between them, a last empty line (a final line break) no line.
class Joined {
public:
    explicit Joined(std::string& command) : command_(command) {}
    // A line of `text`; `last`: the message's last line.
    void Add(const std::string& text, std::size_t start, std::size_t size, bool last, const std::string& what)
    {
        if (last && size == 0) {
            return;
        }
        if (std::find(text.begin() + static_cast<std::ptrdiff_t>(start),
                      text.begin() + static_cast<std::ptrdiff_t>(start + size), '\0') != text.begin() + static_cast<std::ptrdiff_t>(start + size)) {
            throw Usage(what + " holds a NUL character, which would split the command");
        }
        if (any_) {
            command_ += LineSeparator;
        }
        any_ = true;
        try {
            AppendServiceText(text.data() + start, size, command_, what);
        } catch (const ETextRefused& refused) {
            throw Usage(refused.what());
        }
    }

private:
    std::string& command_;
    bool any_ = false;
};

std::string SavedOrGivenPin()
{
    if (std::optional<std::string> pin = EnvironmentText(PinVariable)) {
        return *pin;
    }
    TSavedPin saved = LoadSavedPin();
    if (saved.unreadable) {
        // An empty PIN line in its place would be refused by every sign, or worse, taken.
        throw Usage(std::string("the PIN Halvane Announcer saved for this user cannot be read (a locked, stopped or "
                                "absent keyring, say); give it with ") + PinVariable + " or --pin-stdin");
    }
    return saved.pin.value_or(std::string());
}

}  // namespace

std::optional<Announcement> ComposeAnnouncement(const Options& o, const std::function<bool()>& stopped)
{
    std::optional<std::string> input;
    if (o.pinFromStdin || o.lines.empty()) {
        input = ReadStandardInput(stopped);
        if (!input) {
            return std::nullopt;
        }
    }
    Announcement a;
    std::size_t from = 0;
    if (o.pinFromStdin) {
        if (input->empty()) {
            throw Usage("--pin-stdin: standard input is empty");
        }
        std::size_t start = 0, size = 0;
        bool last = false;
        NextLine(*input, from, start, size, last);
        a.pin = input->substr(start, size);
    } else {
        a.pin = SavedOrGivenPin();
    }
    LineValue(a.pin, o.pinFromStdin ? "--pin-stdin" : PinVariable, true);
    const std::string duration = LineValue(o.duration, "--duration");

    a.command = CommandStart(o.typeCode, duration);
    // Room for the whole message at once: no growing copy of a long command.
    std::size_t length = input && o.lines.empty() ? input->size() : 0;
    for (const std::string& argument : o.lines) {
        length += argument.size() + 1;
    }
    a.command.reserve(a.command.size() + length + sizeof CommandEnd);
    Joined joined(a.command);
    std::size_t start = 0, size = 0;
    bool last = false;
    const std::string what = o.lines.empty() ? "standard input" : "a message line";
    if (o.lines.empty()) {
        while (NextLine(*input, from, start, size, last)) {
            joined.Add(*input, start, size, last, what);
        }
    } else {
        for (std::size_t i = 0; i < o.lines.size(); ++i) {
            for (std::size_t at = 0; NextLine(o.lines[i], at, start, size, last);) {
                joined.Add(o.lines[i], start, size, last && i + 1 == o.lines.size(), what);
            }
        }
    }
    input.reset();  // read: its memory is the command's now
    a.command += CommandEnd;
    return a;
}

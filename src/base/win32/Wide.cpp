// UTF-8 <-> UTF-16 for the Win32 calls, by the system's own conversion.
#include "base/win32/Wide.h"

#include "base/Text.h"

#include <windows.h>

// Converts text through UTF-16 with the usual pair of system calls: the first measures, the second
// fills a buffer of that size. ANSI text and system error messages are first brought to UTF-16 and
// then pass through Utf8Text.
std::vector<wchar_t> WideText(const std::string& utf8)
{
    std::string valid = ValidUtf8(utf8);
    int size = MultiByteToWideChar(CP_UTF8, 0, valid.data(), static_cast<int>(valid.size()), nullptr, 0);
    // One unit more than measured, left zero as the terminator: a two-byte "é" gives size 1 and a
    // vector of 2, and empty text gives a single zero. Callers wanting the length subtract one.
    std::vector<wchar_t> wide(static_cast<std::size_t>(size) + 1, L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_UTF8, 0, valid.data(), static_cast<int>(valid.size()), wide.data(), size);
    }
    return wide;
}

std::string Utf8Text(const wchar_t* text, int length)
{
    if (length < 0) {
        // Counted without the terminating zero, so none ends up inside the returned string.
        length = lstrlenW(text);
    }
    if (length == 0) {
        return std::string();
    }
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text, length, &utf8[0], size, nullptr, nullptr);
    }
    return utf8;
}

std::string AnsiToUtf8(const std::string& ansi)
{
    int size = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::vector<wchar_t> wide(static_cast<std::size_t>(size > 0 ? size : 0));
    if (size > 0) {
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), size);
    }
    // An empty or failed conversion passes length 0, which returns before the pointer is read.
    return Utf8Text(wide.data(), size);
}

std::string SystemErrorText(const char* what, unsigned long code)
{
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in `text`, hence the cast and the
    // LocalFree. Inserts are ignored because no arguments are supplied for a message's
    // placeholders.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string description = length ? Utf8Text(text, static_cast<int>(length)) : std::string();
    if (text) {
        LocalFree(text);
    }
    // "Access is denied." plus a line break loses its end here, so code 5 reads "<what>: Access is
    // denied (error 5)".
    while (!description.empty() && (description.back() == '\n' || description.back() == '\r' || description.back() == ' ' ||
                                    description.back() == '.')) {
        description.pop_back();
    }
    return std::string(what) + (description.empty() ? "" : ": " + description) + " (error " + std::to_string(code) + ")";
}

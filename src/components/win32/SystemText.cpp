// Windows hands programs their text in the system's ANSI code page: its bytes go out as they are.
#include "../SystemText.h"

#include <windows.h>

#include <vector>

const char SystemTextHelp[] = "Text is sent as the bytes of the system's ANSI code page.\n";

bool ToServiceText(const std::string& text, std::string& serviceText, std::string&)
{
    serviceText = text;
    return true;
}

std::string SystemTextToUtf8(const std::string& text)
{
    if (text.empty()) {
        return text;
    }
    int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // A vector, not std::wstring: that would link the runtime's whole wide string (35 KB).
    std::vector<wchar_t> wide(static_cast<std::size_t>(size));
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

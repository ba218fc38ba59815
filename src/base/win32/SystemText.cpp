// The service's text on Windows: composed by the system (NormalizeString, loaded when first needed),
// in the system's ANSI code page where it is a single-byte one (Windows-1252 elsewhere), character by
// character exactly (no best-fit look-alikes).
#include "base/Text.h"
#include "base/Windows1252.h"
#include "base/win32/SystemLibrary.h"
#include "base/win32/Wide.h"

#include <windows.h>

#include <algorithm>

const char LineBreak[] = "\r\n";

const char SystemTextHelp[] =
    "Arguments, input and the hosts file are UTF-8 (a byte order mark is skipped). Text is composed\n"
    "(Unicode NFC) and sent in the system's ANSI code page where that is a single-byte one, and in\n"
    "Windows-1252 where it is UTF-8 or a double-byte one (Japanese, Chinese, Korean); a character that\n"
    "it cannot hold exactly is refused, never replaced by a look-alike, and so is text that is not\n"
    "strictly UTF-8.\n";

namespace {

using NormalizeStringCall = int(WINAPI*)(int, LPCWSTR, int, LPWSTR, int);
constexpr int Nfc = 1;  // NormalizationC

NormalizeStringCall Normalizer()
{
    // Found once; a system without it (none since Vista) sends the text as it is.
    static NormalizeStringCall call = [] {
        HMODULE library = LoadSystemLibrary("normaliz.dll");
        return library ? reinterpret_cast<NormalizeStringCall>(
                             reinterpret_cast<void*>(GetProcAddress(library, "NormalizeString")))
                       : nullptr;
    }();
    return call;
}

// The C1 controls: Windows-1252 gives its five holes (0x81, 0x8D, 0x8F, 0x90, 0x9D) these code points
// and back, but they are no characters, and the other code pages, like the Linux edition, have no
// byte for any of them.
bool IsC1Control(wchar_t unit)
{
    return unit >= 0x80 && unit <= 0x9F;
}

// The bytes of one character in the code page, exactly; false where it has none.
bool CharacterBytes(const wchar_t* units, int count, std::string& out)
{
    if (IsC1Control(units[0])) {
        return false;
    }
    BOOL usedDefault = FALSE;
    char bytes[8];
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, units, count, bytes, sizeof bytes, nullptr, &usedDefault);
    if (n <= 0 || usedDefault) {
        return false;
    }
    // Back again, the same character: a look-alike would come back as another one.
    wchar_t back[4];
    int m = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, n, back, 4);
    if (m != count || !std::equal(units, units + count, back)) {
        return false;
    }
    out.append(bytes, static_cast<std::size_t>(n));
    return true;
}

}  // namespace

std::string ComposeText(const std::string& utf8)
{
    NormalizeStringCall normalize = Normalizer();
    std::vector<wchar_t> wide = WideText(utf8);
    if (!normalize || wide.size() <= 1) {
        return utf8;
    }
    int size = normalize(Nfc, wide.data(), -1, nullptr, 0);
    for (int attempt = 0; size > 0 && attempt < 3; ++attempt) {
        std::vector<wchar_t> composed(static_cast<std::size_t>(size));
        int n = normalize(Nfc, wide.data(), -1, composed.data(), size);
        if (n > 0) {
            return Utf8Text(composed.data());
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            break;
        }
        size = -n;  // the estimate was short: it says how much is needed
    }
    return utf8;
}

// Whether the system's ANSI code page has a byte for each character: not UTF-8, nor a double-byte one
// (Japanese, Chinese, Korean), where 0xAC, the service's row separator, stands inside characters.
bool SingleByteCodePage()
{
    static const bool single = [] {
        CPINFO info{};
        UINT codePage = GetACP();
        return codePage != CP_UTF8 && GetCPInfo(codePage, &info) && info.MaxCharSize == 1;
    }();
    return single;
}

bool ToCodePage(const std::string& composed, std::string& bytes, std::vector<char32_t>& unsendable)
{
    unsendable.clear();
    if (!SingleByteCodePage()) {
        // There the service's own code page, as the Linux edition sends it.
        return Utf8ToWindows1252(composed, bytes, unsendable);
    }
    std::vector<wchar_t> wide = WideText(composed);
    const int count = static_cast<int>(wide.size()) - 1;
    if (count <= 0) {
        bytes.clear();
        return true;
    }
    // The whole text at once, and back again; only where that fails, character by character to name
    // what cannot be sent.
    BOOL usedDefault = FALSE;
    int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), count, nullptr, 0, nullptr, &usedDefault);
    std::string out(static_cast<std::size_t>(std::max(size, 0)), '\0');
    if (size > 0 && std::none_of(wide.begin(), wide.end() - 1, IsC1Control) &&
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), count, &out[0], size, nullptr, &usedDefault) == size &&
        !usedDefault) {
        int backSize = MultiByteToWideChar(CP_ACP, 0, out.data(), size, nullptr, 0);
        std::vector<wchar_t> back(static_cast<std::size_t>(std::max(backSize, 0)));
        if (backSize == count && MultiByteToWideChar(CP_ACP, 0, out.data(), size, back.data(), backSize) == backSize &&
            std::equal(back.begin(), back.end(), wide.begin())) {
            bytes = std::move(out);
            return true;
        }
    }
    out.clear();
    for (int i = 0; i < count;) {
        bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < count && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF;
        int units = pair ? 2 : 1;
        if (!CharacterBytes(&wide[i], units, out)) {
            char32_t code = pair ? 0x10000 + ((static_cast<char32_t>(wide[i]) - 0xD800) << 10) + (wide[i + 1] - 0xDC00)
                                 : static_cast<char32_t>(wide[i]);
            if (std::find(unsendable.begin(), unsendable.end(), code) == unsendable.end()) {
                unsendable.push_back(code);
            }
        }
        i += units;
    }
    bytes = std::move(out);
    return unsendable.empty();
}

// Windows-1252 <-> UTF-8.
#include "base/Windows1252.h"

#include "base/Text.h"

#include <algorithm>

namespace {

// 0x80-0x9F; the rest of the code page equals Latin-1.
const char16_t High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool FromUnicode(char32_t code, char& byte)
{
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
        byte = static_cast<char>(code);
        return true;
    }
    // The position in the table is the byte's distance from 0x80: U+2122 stands at index 25 and
    // becomes 0x99. A code from U+0080 to U+009F matches no entry and has no byte.
    for (unsigned i = 0; i < 32; ++i) {
        if (High[i] != 0 && High[i] == code) {
            byte = static_cast<char>(0x80 + i);
            return true;
        }
    }
    return false;
}

}  // namespace

char32_t Windows1252ToUnicode(unsigned char byte)
{
    // Byte 0 gives 0 as well, so a caller has to look at the byte to tell NUL from a byte without
    // a character.
    return byte >= 0x80 && byte < 0xA0 ? High[byte - 0x80] : byte;
}

std::string Windows1252ToUtf8(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        auto byte = static_cast<unsigned char>(b);
        char32_t code = Windows1252ToUnicode(byte);
        // Byte 0x81 has no entry and goes out as U+0081, the bytes C2 81, while a real NUL stays
        // NUL.
        AppendUtf8(out, code != 0 || byte == 0 ? code : byte);
    }
    return out;
}

bool Utf8ToWindows1252(const std::string& utf8, std::string& out, std::vector<char32_t>& unsendable)
{
    std::string result;
    result.reserve(utf8.size());
    unsendable.clear();
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t code = 0xFFFD;
        std::size_t length = 1;
        DecodeUtf8(utf8, i, code, length);
        char byte;
        if (FromUnicode(code, byte)) {
            result += byte;
        } else if (std::find(unsendable.begin(), unsendable.end(), code) == unsendable.end()) {
            unsendable.push_back(code);
        }
        i += length;
    }
    // Assigned after the last read of `utf8`, so both may be the same string. It is set even when
    // the answer is false, then lacking the listed characters.
    out = std::move(result);
    return unsendable.empty();
}

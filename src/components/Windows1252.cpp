// Windows-1252 <-> UTF-8.
#include "Windows1252.h"

#include <cstdio>

namespace {

// 0x80-0x9F; the rest of the code page equals Latin-1.
const unsigned short High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The reverse of Windows1252ToUnicode by linear search, where index i in High stands for byte 0x80
// + i: U+20AC is found at 0 and gives 0x80. The C1 controls U+0080 to U+009F fail here, even those
// whose byte has no character. On false, `byte` is left unset.
bool FromUnicode(unsigned code, char& byte)
{
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
        byte = static_cast<char>(code);
        return true;
    }
    for (unsigned i = 0; i < 32; ++i) {
        if (High[i] != 0 && High[i] == code) {
            byte = static_cast<char>(0x80 + i);
            return true;
        }
    }
    return false;
}

// %04X is a minimum width: U+00E9 keeps its zeros, while a code past U+FFFF prints five or six
// digits, which still fit the buffer.
std::string Describe(const std::string& character, unsigned code)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", code);
    return "'" + character + "' (" + hex + ")";
}

}  // namespace

// Byte 0 also gives 0, so a caller has to look at the byte to tell NUL from an unassigned one.
unsigned Windows1252ToUnicode(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? High[byte - 0x80] : byte;
}

// The code is not checked: a surrogate would be encoded like any other value. U+20AC takes the
// three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, unsigned code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

namespace {

// The code point of the UTF-8 sequence at utf8[i] and its length; false for bytes that are not UTF-8.
// Strict: an overlong form (a CR spelt in two bytes, say), a surrogate or a value past U+10FFFF is no
// character, so that no byte the text turns into can hide from a check made on the characters.
bool DecodeUtf8(const std::string& utf8, std::size_t i, unsigned& code, std::size_t& length)
{
    auto lead = static_cast<unsigned char>(utf8[i]);
    // Length 0 marks a byte that cannot start a sequence: a continuation byte (0x80-0xBF) or 0xF8
    // and above.
    length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    // Tested before the loop reads on, so a sequence cut off by the end of the text fails without
    // an access past it.
    bool valid = length > 0 && i + length <= utf8.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
        auto next = static_cast<unsigned char>(utf8[i + k]);
        valid = (next & 0xC0) == 0x80;
        code = (code << 6) | (next & 0x3F);
    }
    // Indexed by length, the least code that needs that many bytes: C0 8D decodes to 0x0D, which
    // is below 0x80 and so refused.
    static const unsigned smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    return valid && code >= smallest[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

}  // namespace

std::string Windows1252ToUtf8(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        auto byte = static_cast<unsigned char>(b);
        unsigned code = Windows1252ToUnicode(byte);
        // A zero for a byte other than NUL means unassigned, and the byte's own value serves as
        // the code point: 0x81 becomes U+0081, written C2 81.
        AppendUtf8(out, code != 0 || byte == 0 ? code : byte);
    }
    return out;
}

std::string Utf8ToWindows1252Lossy(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned code;
        std::size_t length;
        char byte;
        if (!DecodeUtf8(utf8, i, code, length)) {
            out += '?';
            // Only one byte is skipped, so decoding resumes at the next possible lead; a lone E2
            // 82 at the end gives two question marks.
            ++i;
            continue;
        }
        // Lets the unassigned bytes survive a round trip through Windows1252ToUtf8: U+0081 goes
        // back to 0x81. U+0080 becomes "?", since byte 0x80 is taken by the euro sign.
        bool unmapped = code >= 0x80 && code < 0xA0 && Windows1252ToUnicode(static_cast<unsigned char>(code)) == 0;
        out += FromUnicode(code, byte) ? byte : unmapped ? static_cast<char>(code) : '?';
        i += length;
    }
    return out;
}

bool Utf8ToWindows1252(const std::string& utf8, std::string& out, std::string& offending)
{
    // Built aside and assigned only at the end, so `out` keeps its old content when the conversion
    // fails.
    std::string result;
    for (std::size_t i = 0; i < utf8.size();) {
        auto lead = static_cast<unsigned char>(utf8[i]);
        unsigned code;
        std::size_t length;
        if (!DecodeUtf8(utf8, i, code, length)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", lead);
            offending = std::string("a byte that is not UTF-8 (") + hex + ")";
            return false;
        }
        char byte;
        if (!FromUnicode(code, byte)) {
            offending = Describe(utf8.substr(i, length), code);
            return false;
        }
        result += byte;
        i += length;
    }
    out = result;
    return true;
}

std::string ValidUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        unsigned code;
        std::size_t length;
        if (DecodeUtf8(text, i, code, length)) {
            out.append(text, i, length);
            i += length;
        } else {
            // One replacement per bad byte, three bytes each, so the result can outgrow the space
            // reserved.
            AppendUtf8(out, 0xFFFD);
            ++i;
        }
    }
    return out;
}

// The text rule's portable part: UTF-8, line breaks, and the refusals with what they name.
#include "base/Text.h"

#include <algorithm>
#include <cstdio>

// On false, `code` and `length` still hold what was worked out so far, and `length` is 0 for a
// byte that cannot start a sequence. A caller that goes on after a failure must therefore choose
// its own step, as ValidUtf8 does.
bool DecodeUtf8(const std::string& utf8, std::size_t i, char32_t& code, std::size_t& length)
{
    auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte's top bits give the length: 110 means 2, 1110 means 3, 11110 means 4. A
    // continuation byte (10) or anything from 0xF8 up gets 0.
    length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    // Checked before the loop, so a sequence cut off by the end of the text is refused without
    // reading past it.
    bool valid = length > 0 && i + length <= utf8.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
        auto next = static_cast<unsigned char>(utf8[i + k]);
        valid = (next & 0xC0) == 0x80;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        code = (code << 6) | (next & 0x3F);
    }
    // Indexed by length, the lowest value that needs that many bytes. C0 8D decodes to 0x0D with
    // length 2, below 0x80, and so does not pass as a CR.
    static const char32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    return valid && code >= smallest[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

// The value is not checked: a surrogate or a number past U+10FFFF would be written as bytes that
// DecodeUtf8 refuses.
void AppendUtf8(std::string& out, char32_t code)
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

std::string ValidUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t code;
        std::size_t length;
        if (DecodeUtf8(text, i, code, length)) {
            out.append(text, i, length);
            i += length;
        } else {
            // Moving on by a single byte lets a valid character right after a bad byte survive. A
            // lone E2 82 at the end becomes two U+FFFD, one for each byte.
            AppendUtf8(out, 0xFFFD);
            ++i;
        }
    }
    return out;
}

bool IsUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        char32_t code;
        std::size_t length;
        if (!DecodeUtf8(text, i, code, length)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Searches the bytes without decoding them. In valid UTF-8 no match can begin inside a character,
// because C2 and E2 are lead bytes. With no break found, `length` is left untouched.
std::size_t FindLineBreak(const std::string& utf8, std::size_t from, std::size_t* length)
{
    for (std::size_t i = from; i < utf8.size(); ++i) {
        std::size_t found = 0;
        if (utf8[i] == '\r') {
            // compare stops at the end of the text, so a CR in last place simply differs from CR
            // LF and counts as one byte.
            found = utf8.compare(i, 2, "\r\n") == 0 ? 2 : 1;
        } else if (utf8[i] == '\n') {
            found = 1;
        } else if (utf8.compare(i, 2, "\xC2\x85") == 0) {
            found = 2;
        } else if (utf8.compare(i, 3, "\xE2\x80\xA8") == 0 || utf8.compare(i, 3, "\xE2\x80\xA9") == 0) {
            found = 3;
        }
        if (found) {
            if (length) {
                *length = found;
            }
            return i;
        }
    }
    return std::string::npos;
}

std::string ReplaceLineBreaks(const std::string& text, const char* lineBreak)
{
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0, length = 0;
    for (std::size_t at; (at = FindLineBreak(text, from, &length)) != std::string::npos; from = at + length) {
        out.append(text, from, at - from);
        out += lineBreak;
    }
    out.append(text, from, std::string::npos);
    return out;
}

namespace {

std::string CodeOf(char32_t code)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
    return hex;
}

// Unicode's format characters and the other default-ignorable ones, and every space but U+0020.
bool IsInvisible(char32_t c)
{
    static const char32_t ranges[][2] = {
        {0x00A0, 0x00A0}, {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD},
        {0x070F, 0x070F}, {0x08E2, 0x08E2}, {0x115F, 0x1160}, {0x1680, 0x1680}, {0x17B4, 0x17B5}, {0x180B, 0x180F},
        {0x2000, 0x200F}, {0x202A, 0x202F}, {0x205F, 0x206F}, {0x3000, 0x3000}, {0x3164, 0x3164}, {0xFE00, 0xFE0F},
        {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
        {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF}};
    for (const auto& r : ranges) {
        if (c >= r[0] && c <= r[1]) {
            return true;
        }
    }
    return false;
}

// Whether a character shows as itself in an error box: not a control, a format character, a space
// other than U+0020, a separator or a mark that would sit on the quote before it.
bool Showable(char32_t c)
{
    return c >= 0xA0 && !IsInvisible(c) && !(c >= 0x300 && c <= 0x36F) && !(c >= 0x1AB0 && c <= 0x1AFF) && !(c >= 0x1DC0 && c <= 0x1DFF) &&
           !(c >= 0x200B && c <= 0x200F) && !(c >= 0x2028 && c <= 0x202E) && !(c >= 0x2060 && c <= 0x206F) &&
           !(c >= 0x20D0 && c <= 0x20FF) && !(c >= 0xFE00 && c <= 0xFE0F) && !(c >= 0xFE20 && c <= 0xFE2F) && c != 0xFEFF;
}

// "'Ł' (U+0141), '😀' (U+1F600)": at most eight, then how many more.
std::string Name(const std::vector<char32_t>& characters)
{
    const std::size_t shown = std::min<std::size_t>(characters.size(), 8);
    std::string text;
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) {
            text += ", ";
        }
        if (Showable(characters[i])) {
            text += "'";
            AppendUtf8(text, characters[i]);
            text += "' ";
        }
        text += "(" + CodeOf(characters[i]) + ")";
    }
    // Ten characters give eight names and " and 2 more".
    if (characters.size() > shown) {
        text += " and " + std::to_string(characters.size() - shown) + " more";
    }
    return text;
}

// Takes decoded characters, not bytes: 0x80-0x9F also occur as continuation bytes inside ordinary
// UTF-8 letters.
bool IsControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}


}  // namespace

std::string ServiceText(const std::string& text, const std::string& what, bool secret)
{
    std::string bytes;
    AppendServiceText(text.data(), text.size(), bytes, what, secret);
    return bytes;
}

// Checks the encoding, composes, then converts. `out` is appended to only after the last possible
// refusal, so a throw from here leaves the command built so far unchanged.
void AppendServiceText(const char* data, std::size_t size, std::string& out, const std::string& what, bool secret)
{
    // Empty input also ends here, with nothing appended.
    if (std::all_of(data, data + size, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        out.append(data, size);  // composed already, and the same bytes in every code page
        return;
    }
    const std::string text(data, size);
    for (std::size_t i = 0; i < text.size();) {
        char32_t code;
        std::size_t length;
        if (!DecodeUtf8(text, i, code, length)) {
            char hex[8];
            // The cast keeps a negative char from being widened with its sign: 0xE9 prints as
            // \xE9, not as \xFFFFFFE9.
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[i]));
            throw ETextRefused(what + " holds a byte that is not UTF-8" + (secret ? std::string() : std::string(" (") + hex + ")"));
        }
        i += length;
    }
    // Composed piece by piece between NUL characters, which the system's calls take for the text's end.
    std::string composed;
    // `start` may equal the size: after a NUL in last place one empty piece follows, and the loop
    // then ends. "a\0b" is composed as "a" and "b" with the NUL put back between them.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = std::min(text.find('\0', start), text.size());
        composed += ComposeText(text.substr(start, end - start));
        if (end < text.size()) {
            composed += '\0';
        }
        start = end + 1;
    }
    std::string bytes;
    std::vector<char32_t> unsendable;
    // Converted in one call over all the pieces, so that a character found in several of them is
    // listed once.
    if (!ToCodePage(composed, bytes, unsendable)) {
        std::string message = what + (unsendable.size() == 1 ? " holds a character" : " holds characters") +
                              " the service cannot take";
        throw ETextRefused(secret ? message : message + ": " + Name(unsendable));
    }
    out += bytes;
}

void RefuseInvisibleCharacters(const std::string& text, const std::string& what)
{
    std::vector<char32_t> found;
    for (std::size_t i = 0; i < text.size();) {
        char32_t code;
        std::size_t length;
        if (!DecodeUtf8(text, i, code, length)) {
            return;  // not text at all: ServiceText names it
        }
        if (IsInvisible(code) && std::find(found.begin(), found.end(), code) == found.end()) {
            found.push_back(code);
        }
        i += length;
    }
    if (!found.empty()) {
        throw ETextRefused(what + (found.size() == 1 ? " holds a character that does not show: " : " holds characters that do not show: ") +
                           Name(found));
    }
}

void RefuseUnsendableCharacters(const std::string& text, const std::string& what)
{
    // Each line break as one LF, which every code page takes, so that only the characters are judged.
    const std::string flat = ReplaceLineBreaks(text, "\n");
    std::string bytes;
    AppendServiceText(flat.data(), flat.size(), bytes, what);
}

void RefuseControlCharacters(const std::string& text, const std::string& what, bool secret)
{
    // Comes before the control check so that CR, LF and U+0085, which are controls too, get the
    // message about splitting. U+2028 and U+2029 are not controls for IsControl and are caught
    // here alone.
    if (FindLineBreak(text, 0) != std::string::npos) {
        throw ETextRefused(what + " holds a line break, which would split the command");
    }
    for (std::size_t i = 0; i < text.size();) {
        char32_t code;
        std::size_t length;
        if (!DecodeUtf8(text, i, code, length)) {
            return;  // not text at all: ServiceText names it
        }
        // A tab counts as a control character and is refused as well.
        if (IsControl(code)) {
            throw ETextRefused(what + " holds a control character" + (secret ? std::string() : " (" + CodeOf(code) + ")") +
                               ", which would go out inside the command");
        }
        i += length;
    }
}

// The service's text where the system's is UTF-8: composed by GLib, in Windows-1252.
#include "base/Text.h"
#include "base/Windows1252.h"
#include "base/linux/ScopedGLib.h"

#include <glib.h>

// Gives Linux its line break, its help text and the two steps that text takes before sending:
// ComposeText joins letters with their combining accents, then ToCodePage turns the result into
// bytes.
const char LineBreak[] = "\n";

const char SystemTextHelp[] =
    "Arguments, input and the hosts file are UTF-8 (a byte order mark is skipped). Text is composed\n"
    "(Unicode NFC) and sent in Windows-1252; a character that Windows-1252 cannot hold exactly is\n"
    "refused, never replaced, and so is text that is not strictly UTF-8 (an overlong form, say).\n";

std::string ComposeText(const std::string& utf8)
{
    GChars composed(g_utf8_normalize(utf8.data(), static_cast<gssize>(utf8.size()), G_NORMALIZE_NFC));
    // GLib returns null for text that is not valid UTF-8; such text is passed on unchanged.
    return composed ? std::string(composed.Get()) : utf8;
}

bool ToCodePage(const std::string& composed, std::string& bytes, std::vector<char32_t>& unsendable)
{
    return Utf8ToWindows1252(composed, bytes, unsendable);
}

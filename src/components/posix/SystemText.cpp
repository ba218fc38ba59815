// The system's text here is UTF-8: converted to Windows-1252, strictly.
#include "../SystemText.h"
#include "../Windows1252.h"

// Converts between the system's UTF-8 and the service's Windows-1252: outgoing text can be
// refused, with the reason in `offending`, while the way back goes through ValidUtf8 and reports
// no failure.
const char SystemTextHelp[] =
    "Arguments and input are UTF-8 and are sent in Windows-1252; a character that Windows-1252\n"
    "cannot hold is refused, and so is text that is not strictly UTF-8 (an overlong form, say).\n";

bool ToServiceText(const std::string& text, std::string& serviceText, std::string& offending)
{
    return Utf8ToWindows1252(text, serviceText, offending);
}

std::string SystemTextToUtf8(const std::string& text)
{
    return ValidUtf8(text);
}

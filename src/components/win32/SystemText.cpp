// Windows hands programs their text in the system's ANSI code page: its bytes go out as they are.
#include "../SystemText.h"

const char SystemTextHelp[] = "Text is sent as the bytes of the system's ANSI code page.\n";

bool ToServiceText(const std::string& text, std::string& serviceText, std::string&)
{
    serviceText = text;
    return true;
}

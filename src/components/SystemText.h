// Text as the system hands it to a command-line tool (arguments, standard input, the environment),
// and as the announcement service takes it: Windows-1252 bytes.
#pragma once

#include <string>

// The service's bytes for `text`. False, naming what cannot be sent in `offending`, where the text
// holds something Windows-1252 cannot (on Windows the system's text already is code-page bytes;
// elsewhere it is UTF-8, decoded strictly).
bool ToServiceText(const std::string& text, std::string& serviceText, std::string& offending);

// The system's text as UTF-8 (for a tool's JSON output, say): bytes that are not text come out as
// U+FFFD.
std::string SystemTextToUtf8(const std::string& text);

// How a tool's text becomes the service's, in a sentence for its --help.
extern const char SystemTextHelp[];

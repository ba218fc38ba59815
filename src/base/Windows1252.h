// Windows-1252, the code page in which the service's separator 0xAC is ¬: the service's bytes where the
// system's text is UTF-8, and older settings written in it.
#pragma once

#include <string>
#include <vector>

// The Unicode code point of a Windows-1252 byte; 0 for the five bytes that have none.
char32_t Windows1252ToUnicode(unsigned char byte);

// Converts UTF-8 text (strictly valid) to Windows-1252 bytes; false with every character that has no
// byte there listed once in `unsendable`, in order of appearance.
bool Utf8ToWindows1252(const std::string& utf8, std::string& out, std::vector<char32_t>& unsendable);

// Windows-1252 bytes as UTF-8; the five bytes without a character come out as U+0080-U+009F, as
// Windows maps them.
std::string Windows1252ToUtf8(const std::string& bytes);

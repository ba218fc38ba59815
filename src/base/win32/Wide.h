// UTF-8, the program's text, to and from UTF-16, the system's own, for the Win32 calls that take text.
// Vectors, not std::wstring: that would link the runtime's whole wide string (35 KB).
#pragma once

#include <string>
#include <vector>

// `utf8` as UTF-16 with a terminating zero; bytes that are not UTF-8 come out as U+FFFD.
std::vector<wchar_t> WideText(const std::string& utf8);
// UTF-16 (`length` units, or up to its terminating zero) as UTF-8; a lone surrogate comes out as U+FFFD.
std::string Utf8Text(const wchar_t* text, int length = -1);
// "<what>: <the system's description> (error <code>)": a failure of a system call that is no socket's,
// whose code is no Winsock code (a "Socket Error # 6" would mislead).
std::string SystemErrorText(const char* what, unsigned long code);
// Text in the system's ANSI code page as UTF-8.
std::string AnsiToUtf8(const std::string& ansi);

// Windows-1252, the code page in which the service's separator 0xAC is ¬: conversion to and from UTF-8
// for the tools and the window on systems whose text is UTF-8.
#pragma once

#include <string>

// The Unicode code point of a Windows-1252 byte; 0 for the five bytes that have none.
unsigned Windows1252ToUnicode(unsigned char byte);

// Appends `code` to `out` as UTF-8.
void AppendUtf8(std::string& out, unsigned code);

// Converts UTF-8 text to Windows-1252 bytes. On failure returns false and names the first character
// that has no Windows-1252 byte (or the bytes that are not UTF-8) in `offending`, as "'x' (U+XXXX)".
bool Utf8ToWindows1252(const std::string& utf8, std::string& out, std::string& offending);

// Windows-1252 bytes as UTF-8; the five bytes without a character come out as U+0080-U+009F, as
// Windows maps them.
std::string Windows1252ToUtf8(const std::string& bytes);

// UTF-8 text as Windows-1252, with "?" for each character the code page lacks (as a Windows edit
// box gives its text to a program that reads it in the code page).
std::string Utf8ToWindows1252Lossy(const std::string& utf8);

// The text with every byte that is not part of strictly valid UTF-8 replaced by U+FFFD.
std::string ValidUtf8(const std::string& text);

// Text as the programs hold it, UTF-8 everywhere (the controls, the options, the settings, the files),
// and the one rule by which it becomes the bytes the announcement service takes: composed (Unicode
// NFC), then every character exactly as the service's code page has it (Windows-1252; on Windows the
// system's ANSI code page), none replaced by a look-alike or "?"; and no line break or other control
// character inside a value that goes into the command line. A refusal is an ETextRefused that names
// what holds the text and, unless it is a secret, the characters.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

class ETextRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The code point of the UTF-8 sequence at utf8[i] and its length; false for bytes that are not UTF-8.
// Strict: an overlong form (a CR spelt in two bytes, say), a surrogate or a value past U+10FFFF is no
// character, so that no byte the text turns into can hide from a check made on the characters.
bool DecodeUtf8(const std::string& utf8, std::size_t i, char32_t& code, std::size_t& length);
// Appends `code` to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t code);
// The text with every byte that is not part of strictly valid UTF-8 replaced by U+FFFD.
std::string ValidUtf8(const std::string& text);
// Whether the text is strictly valid UTF-8.
bool IsUtf8(const std::string& text);

// The platform's line break in texts shown to the operator: CR LF on Windows, LF elsewhere.
extern const char LineBreak[];

// Where the first line break at or after `from` starts: CR, LF and Unicode's own (U+0085 next line,
// U+2028 line separator, U+2029 paragraph separator); npos for none. `length` gets its length in bytes
// (CR LF counts as one break).
std::size_t FindLineBreak(const std::string& utf8, std::size_t from, std::size_t* length = nullptr);

// The text with every line break (CR LF, a lone CR or LF, Unicode's own) as `lineBreak`.
std::string ReplaceLineBreaks(const std::string& text, const char* lineBreak);

// The service's bytes for `text`, from `what` (a box's name, an option): refused where a character has
// no byte there, or where the text is not UTF-8. A `secret` (the PIN) is refused without its characters.
std::string ServiceText(const std::string& text, const std::string& what, bool secret = false);
// The same for the `size` bytes at `text`, appended to `out`: a long message's lines go into the
// command without a copy of their own (plain ASCII, the same in every code page, goes as it is).
void AppendServiceText(const char* text, std::size_t size, std::string& out, const std::string& what, bool secret = false);
// Refuses a value that goes inside the command line (host, PIN, duration) where it holds a line break
// ("... holds a line break, which would split the command") or another control character.
void RefuseControlCharacters(const std::string& text, const std::string& what, bool secret = false);

// Refuses a host name that holds a character which does not show (a zero-width or other format
// character, a no-break or other space than the plain one): the name lookup drops some of them, so a
// host the operator cannot see as typed would be reached under another name.
void RefuseInvisibleCharacters(const std::string& text, const std::string& what);
// Refuses the message box's text where it holds a character the service cannot take, naming them as
// ServiceText does; its line breaks are the rows' ends and pass. One pass over the text: a long
// message need not be laid out in rows to be refused.
void RefuseUnsendableCharacters(const std::string& text, const std::string& what);

// Each backend's part (SystemText.cpp): the text composed (NFC), and the composed text in the service's
// code page, false with every character that has no byte there listed once, in order of appearance.
std::string ComposeText(const std::string& utf8);
bool ToCodePage(const std::string& composed, std::string& bytes, std::vector<char32_t>& unsendable);
// How text becomes the service's bytes, a sentence for a tool's --help.
extern const char SystemTextHelp[];

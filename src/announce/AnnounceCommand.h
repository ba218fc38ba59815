// The announce command the service takes for each announcement, composed from the window's inputs.
#pragma once

#include <string>
#include <vector>

// Placed between the message's lines inside the command; the sign ¬ in Windows-1252.
constexpr char LineSeparator = '\xAC';

// Message type codes.
inline const std::string PulsatingCode = "0";
inline const std::string ScrollingCode = "1";

// announce(<type>,<duration>,[<joined lines>]), byte for byte: nothing is escaped, trimmed or added.
std::string ComposeCommand(const std::string& typeCode, const std::string& durationText,
                           const std::string& joinedLines);
// The command's parts around the joined lines, for one built as its lines come (a long message read
// line by line): CommandStart, the lines, CommandEnd make ComposeCommand's.
std::string CommandStart(const std::string& typeCode, const std::string& durationText);
inline constexpr char CommandEnd[] = "])";

// Appends the message's lines to `joined`, separated by LineSeparator. `shownRows` are the rows as a
// word-wrapping multi-line box reports them: every wrapped or scrolled-out row counts, and the box's
// one empty row after a final line break (or of an empty box) is no line of the message.
void JoinMessageRows(const std::vector<std::string>& shownRows, std::string& joined);

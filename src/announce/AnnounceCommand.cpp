// Composing the announce command.
#include "AnnounceCommand.h"

std::string CommandStart(const std::string& typeCode, const std::string& durationText)
{
    return "announce(" + typeCode + "," + durationText + ",[";
}

std::string ComposeCommand(const std::string& typeCode, const std::string& durationText,
                           const std::string& joinedLines)
{
    std::string command;
    // The fixed text takes 14 bytes: 9 for "announce(", 1 for the comma, 2 for ",[" and 2 for
    // "])". The 16 covers them, so the appends below need no second allocation.
    command.reserve(16 + typeCode.size() + durationText.size() + joinedLines.size());
    command += CommandStart(typeCode, durationText);
    command += joinedLines;
    command += CommandEnd;
    return command;
}

void JoinMessageRows(const std::vector<std::string>& shownRows, std::string& joined)
{
    std::size_t count = shownRows.size();
    // Just one empty row is dropped: {"a", "", ""} still joins as "a¬".
    if (count > 0 && shownRows.back().empty()) {
        --count;
    }
    if (count == 0) {
        return;
    }
    // The count is at least 1 here, so the unsigned subtraction cannot wrap.
    std::size_t total = joined.size() + count - 1;
    for (std::size_t i = 0; i < count; ++i) {
        total += shownRows[i].size();
    }
    joined.reserve(total);
    joined += shownRows[0];
    for (std::size_t i = 1; i < count; ++i) {
        joined += LineSeparator;
        joined += shownRows[i];
    }
}

// The announce command: composition and joining the message box's rows.
#include "announce/AnnounceCommand.h"

#include <gtest/gtest.h>

namespace {

// One row of the table below. The name becomes the last part of the test's name, so it must be
// unique and hold only letters, digits or underscores.
struct CommandCase {
    const char* name;
    std::string typeCode;
    std::string duration;
    // A single empty row at the end adds no separator: {"Hello", "", ""} joins as "Hello" and an
    // empty line, with one separator between them.
    std::vector<std::string> shownRows;
    std::string expected;
};

// Separators as a string of their own, so that the text after one cannot run into the hex escape.
// The count must not be negative: the cast would turn it into a huge length.
std::string Sep(int n = 1)
{
    return std::string(static_cast<std::size_t>(n), '\xAC');
}

class ComposeFromRows : public testing::TestWithParam<CommandCase> {};

TEST_P(ComposeFromRows, GivesTheExactBytes)
{
    const CommandCase& c = GetParam();
    // Must start empty, because the join appends to what is there.
    std::string joined;
    JoinMessageRows(c.shownRows, joined);
    EXPECT_EQ(ComposeCommand(c.typeCode, c.duration, joined), c.expected);
}

// An empty box reports one empty row; text ending in a line break reports an empty last row too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComposeFromRows,
    testing::Values(
        CommandCase{"EmptyBox", "0", "10", {""}, "announce(0,10,[])"},
        CommandCase{"NoRowsAtAll", "0", "10", {}, "announce(0,10,[])"},
        CommandCase{"TwoLines", "1", "25", {"Hello", "World"}, "announce(1,25,[Hello" + Sep() + "World])"},
        CommandCase{"EmptyDuration", "0", "", {"Sale"}, "announce(0,,[Sale])"},
        CommandCase{"FinalLineBreakIsNoLine", "0", "10", {"Hello", "World", ""},
                    "announce(0,10,[Hello" + Sep() + "World])"},
        CommandCase{"TwoFinalLineBreaksKeepOneEmptyLine", "0", "10", {"Hello", "", ""},
                    "announce(0,10,[Hello" + Sep() + "])"},
        CommandCase{"EmptyLineBetweenGivesTwoSeparators", "0", "10", {"first", "", "third"},
                    "announce(0,10,[first" + Sep(2) + "third])"},
        CommandCase{"OnlyALineBreak", "0", "10", {"", ""}, "announce(0,10,[])"},
        CommandCase{"WrappedRowsJoinAsLines", "1", "10", {"A long line that ", "the box wrapped ", "twice"},
                    "announce(1,10,[A long line that " + Sep() + "the box wrapped " + Sep() + "twice])"},
        CommandCase{"DurationTextGoesOutAsTyped", "0", "1a,", {"x"}, "announce(0,1a,,[x])"},
        CommandCase{"SpecialCharactersUnchanged", "1", "10", {"a,b[c]d(e)" + Sep() + "f \"g\""},
                    "announce(1,10,[a,b[c]d(e)" + Sep() + "f \"g\"])"},
        CommandCase{"HighBytesAndSpacesUntouched", "0", " 5 ", {" caf\xE9 ", "\t"},
                    "announce(0, 5 ,[ caf\xE9 " + Sep() + "\t])"}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

TEST(JoinMessageRows, AppendsToWhatTheCallerPassed)
{
    // Text already present tells appending from overwriting, and shows that no separator goes
    // between it and the first row.
    std::string joined = "kept";
    JoinMessageRows({"a", "b"}, joined);
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(joined, "kepta\xAC" "b");
}

}  // namespace

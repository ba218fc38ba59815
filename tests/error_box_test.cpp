// The error box's text rule.
#include "base/ErrorText.h"

#include <gtest/gtest.h>

namespace {

// The comparison is with the full stop, 0x2E: a last character above it gets one added, while a
// full stop itself or anything below stays.
TEST(ErrorBoxText, AddsAFullStopOnlyAfterCharactersThatSortAfterIt)
{
    struct Case {
        std::string message;
        std::string shown;
    };
    // The quote (0x27), "!" (0x21) and newline sort below; "2" (0x32) sorts above, as does 0xE9,
    // taken as unsigned.
    for (const Case& c : {Case{"Connection refused.", "Connection refused."},
                          Case{"Winsock Initialization Error", "Winsock Initialization Error."},
                          Case{"Invalid data type for 'Top'", "Invalid data type for 'Top'"},
                          Case{"Socket Error # 11001\r\n", "Socket Error # 11001\r\n"}, Case{"", ""},
                          Case{"Done!", "Done!"}, Case{"Item 2", "Item 2."}, Case{"caf\xE9", "caf\xE9."}}) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(ErrorBoxText(c.message), c.shown);
    }
}

}  // namespace

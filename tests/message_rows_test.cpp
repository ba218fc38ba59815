// The message box's rows as it shows them, the same on both editions (linked into each one's window
// test): line breaks (the platform's own) end rows, the box's wrapping ends rows, and rows scrolled
// out of view count.
#include "support/MainWindow.h"
#include "window/Announcer.h"
#include "base/Text.h"

#include <gtest/gtest.h>

namespace {

class MessageRows : public MainWindowTest {
protected:
    // The text with each "|" as the platform's line break, as the box holds it.
    static std::string Lines(const std::string& text)
    {
        std::string out;
        for (char c : text) {
            out += c == '|' ? std::string(LineBreak) : std::string(1, c);
        }
        return out;
    }
};

TEST_F(MessageRows, LineBreaksEndRowsAndTheLastEmptyOneIsShown)
{
    struct Case {
        const char* text;
        std::vector<std::string> rows;
    };
    for (const Case& c : {Case{"", {""}}, Case{"Hello|World", {"Hello", "World"}}, Case{"Hello|World|", {"Hello", "World", ""}},
                          Case{"a||", {"a", "", ""}}, Case{"a||c", {"a", "", "c"}},
                          Case{"short|a much longer second row", {"short", "a much longer second row"}},
                          Case{"\u00AC,[x]|\u00E9\u20AC\U0001F600", {"\u00AC,[x]", "\u00E9\u20AC\U0001F600"}}}) {
        SCOPED_TRACE(c.text);
        Form1->txtMsg.SetText(Lines(c.text));
        EXPECT_EQ(Form1->txtMsg.ShownRows(), c.rows);
    }
}

TEST_F(MessageRows, WrappedAndScrolledOutRowsAreRows)
{
    std::string paragraph;
    for (int i = 0; i < 40; ++i) {
        paragraph += "word" + std::to_string(i) + " ";
    }
    std::string unbroken(120, 'x');  // no space to wrap at: the box cuts it where the width ends
    Form1->txtMsg.SetText(paragraph + LineBreak + unbroken);
    LetTheWindowSettle();
    auto rows = Form1->txtMsg.ShownRows();
    ASSERT_GT(rows.size(), 6u);  // more than the rows the box shows at once
    std::string joined;
    std::size_t hardBreakAt = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_LT(rows[i].size(), 60u) << "row " << i << " not wrapped: " << rows[i];
        joined += rows[i];
        if (joined.size() == paragraph.size()) {
            hardBreakAt = i + 1;
        }
    }
    EXPECT_EQ(joined, paragraph + unbroken);
    EXPECT_GT(hardBreakAt, 1u);
    EXPECT_LT(hardBreakAt, rows.size() - 1);
}

}  // namespace

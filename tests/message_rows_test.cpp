// The message box's rows as it shows them, the same on both editions (linked into each one's window
// test): line breaks (the platform's own) end rows, the box's wrapping ends rows, and rows scrolled
// out of view count.
#include "announce/Delivery.h"
#include "support/MainWindow.h"
#include "window/Announcer.h"
#include "base/Text.h"

#include "support/TestService.h"

#include <gtest/gtest.h>

#include <chrono>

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

// The error boxes' texts with each character named in quotes left out ("'Ł' (U+0141)" stays
// "(U+0141)"): the codes name them alike on both editions.
std::vector<std::string> WithoutQuotedCharacters(std::vector<std::string> texts)
{
    for (std::string& text : texts) {
        for (std::size_t open; (open = text.find('\'')) != std::string::npos;) {
            std::size_t close = text.find("' (", open + 1);
            text.erase(open, close == std::string::npos ? 1 : close + 2 - open);
        }
    }
    return texts;
}

// What the service cannot take is refused naming it, the same on both editions: the holes of
// Windows-1252 (which Windows gives code points of the C1 controls) among them, while a line break
// of any kind only ends a row. A megabyte of text is refused from its characters, at once, without
// the seconds its rows take to lay out.
TEST_F(MessageRows, WhatTheServiceCannotTakeIsRefusedFromTheText)
{
    TestService::Options port23;
    port23.port = ServicePort;
    TestService service(port23);
    Form1->txtHost.SetText("localhost");
    struct Case {
        std::string text;
        std::string refusal;
    };
    // One long row, as an operator pastes it; Wine's box takes minutes to wrap a paragraph that long,
    // or to hold a megabyte, so there it is a tenth of it, in rows.
#ifdef _WIN32
    const std::size_t RowLength = 1000, Size = 100000;
#else
    const std::size_t RowLength = 1u << 21, Size = 1u << 20;
#endif
    const std::size_t Every = Size / 500;
    std::string huge;
    for (std::size_t i = 0; i < 500 * Every; ++i) {
        if (i % Every == 0) {
            AppendUtf8(huge, 0x4E00 + static_cast<char32_t>(i / Every % 500));
        } else if (i % RowLength == 0) {
            huge += LineBreak;
        } else {
            huge += i % 97 == 0 ? ' ' : 'a';
        }
    }
    for (const Case& c : {Case{"a\u0081b\u008D\u008F\u0090\u009D", "Message holds characters the service cannot take: (U+0081), (U+008D), "
                                                         "(U+008F), (U+0090), (U+009D)"},
                          Case{"one\u2028two\u2029x\u0085\u0080", "Message holds a character the service cannot take: (U+0080)"},
                          Case{"x\u2003y", "Message holds a character the service cannot take: (U+2003)"},
                          Case{huge, "Message holds characters the service cannot take: (U+4E00), (U+4E01), (U+4E02), "
                                     "(U+4E03), (U+4E04), (U+4E05), (U+4E06), (U+4E07) and 492 more."}}) {
        SCOPED_TRACE(c.text.substr(0, 40));
        Form1->txtMsg.SetText(c.text);
        const std::string before = Form1->txtMsg.Text();
        auto pressed = std::chrono::steady_clock::now();
        EXPECT_EQ(WithoutQuotedCharacters(AnswerErrorBoxes([] { Form1->btnConnect.Click(); })), std::vector<std::string>{c.refusal});
        // Laid out in rows first, the megabyte took 7 s on Linux; refused from its text, some 50 ms.
        EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(3));
        EXPECT_EQ(Form1->txtMsg.Text(), before) << "the message stays for another try";
    }
    EXPECT_EQ(service.ConnectionCount(), 0u);
    Form1->txtMsg.SetText(std::string("one") + LineBreak + "two" + LineBreak + "\u00AC\u00E9");
    EXPECT_TRUE(AnswerErrorBoxes([] { Form1->btnConnect.Click(); }).empty());
    ASSERT_TRUE(service.WaitFor([&] { return service.Lines(0).size() == 2; }));
    EXPECT_EQ(service.Lines(0)[1], "announce(0,10,[one\xACtwo\xAC\xAC\xE9])");
}

}  // namespace

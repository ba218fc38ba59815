// The form's dialog keys, the same on both editions (linked into each one's window test): key strokes
// as the backends translate them go to the form, which moves the focus or presses a button.
#include "support/MainWindow.h"
#include "window/Announcer.h"

#include <gtest/gtest.h>

namespace {

// Feeds tables of key strokes to the form's DialogKey: a row puts the focus on one control, sends
// one stroke, then checks the returned flag and which control has the focus. A true result means
// the form used the stroke, false that it is left to the focused control. The fixture swaps the
// send button's click handler for a counter, so a press shows as a number. The mnemonic test at
// the end needs no window and checks only what a caption yields.
class DialogKeys : public MainWindowTest {
protected:
    void SetUp() override
    {
        // The base class goes first, because Form1 is used straight after it.
        MainWindowTest::SetUp();
        // Presses are counted here instead of sending.
        Form1->btnConnect.OnClick = [this] { ++presses; };
    }

    // Leaves the stroke's character at its default. The flags come in the order shift, control,
    // alt, so Key(TKey::Return, false, true) is Ctrl+Enter.
    static TKeyStroke Key(TKey key, bool shift = false, bool control = false, bool alt = false)
    {
        TKeyStroke stroke;
        stroke.key = key;
        stroke.shift = shift;
        stroke.control = control;
        stroke.alt = alt;
        return stroke;
    }
    // The flags come in another order than in Key, alt before control: Typed('s', true) is Alt+S
    // and Typed('s', false, true) is Ctrl+S. The cast keeps a character above 0x7F from turning
    // negative where char is signed.
    static TKeyStroke Typed(char character, bool alt = false, bool control = false)
    {
        TKeyStroke stroke;
        stroke.character = static_cast<unsigned char>(character);
        stroke.alt = alt;
        stroke.control = control;
        return stroke;
    }

    // Starts at 0 in each test, as GoogleTest builds a new fixture object for every one.
    int presses = 0;
};

TEST_F(DialogKeys, TabAndTheArrowsMoveTheFocusThroughTheTabOrder)
{
    TForm1& f = *Form1;
    struct Case {
        const char* name;
        TWinControl& from;
        TKeyStroke stroke;
        TWinControl& to;
    };
    const Case cases[] = {
        {"Tab", f.txtHost, Key(TKey::Tab), f.txtPin},
        {"Tab past the end wraps", f.btnToggle, Key(TKey::Tab), f.txtHost},
        {"Shift+Tab past the start wraps", f.txtHost, Key(TKey::Tab, true), f.btnToggle},
        {"Tab skips the radio button that is not selected", f.Pulsating, Key(TKey::Tab), f.txtDuration},
        {"Shift+Tab", f.txtDuration, Key(TKey::Tab, true), f.Pulsating},
        {"Right on the button", f.btnConnect, Key(TKey::Right), f.btnToggle},
        {"Left on the button", f.btnConnect, Key(TKey::Left), f.txtMsg},
        {"Up on the check box", f.btnToggle, Key(TKey::Up), f.btnConnect},
        {"Down on a radio button reaches the other one", f.Pulsating, Key(TKey::Down), f.Scrolling},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tab stops only at the selected radio button, so every row starts with Pulsating
        // selected. The row that ends on Scrolling has to stay last: the checks after the loop
        // read the selection it leaves.
        f.Pulsating.SetChecked(true);
        c.from.SetFocus();
        ASSERT_EQ(f.ActiveControl(), &c.from);
        EXPECT_TRUE(f.DialogKey(c.stroke));
        EXPECT_EQ(f.ActiveControl(), &c.to);
    }
    EXPECT_TRUE(f.Scrolling.Checked()) << "a radio button reached by an arrow is selected";
    EXPECT_FALSE(f.Pulsating.Checked());
    EXPECT_EQ(presses, 0);
}

TEST_F(DialogKeys, KeysTheFocusedControlUsesAreLeftToIt)
{
    TForm1& f = *Form1;
    struct Case {
        const char* name;
        TWinControl& focused;
        TKeyStroke stroke;
    };
    const Case cases[] = {
        {"Up in the duration box", f.txtDuration, Key(TKey::Up)},
        {"Left in the host box", f.txtHost, Key(TKey::Left)},
        {"Enter in the message box", f.txtMsg, Key(TKey::Return)},
        {"Shift+Enter", f.txtHost, Key(TKey::Return, true)},
        {"Ctrl+Enter", f.txtHost, Key(TKey::Return, false, true)},
        {"Ctrl+Tab", f.txtHost, Key(TKey::Tab, false, true)},
        {"Shift+Right on the button", f.btnConnect, Key(TKey::Right, true)},
        {"S in an edit box", f.txtHost, Typed('s')},
        {"S in the message box", f.txtMsg, Typed('S')},
        {"Ctrl+S", f.btnConnect, Typed('s', false, true)},
        {"a letter that is no mnemonic", f.btnConnect, Typed('x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.focused.SetFocus();
        EXPECT_FALSE(f.DialogKey(c.stroke));
        EXPECT_EQ(f.ActiveControl(), &c.focused);
    }
    EXPECT_EQ(presses, 0);
}

TEST_F(DialogKeys, EnterAndTheMnemonicPressTheSendButton)
{
    TForm1& f = *Form1;
    struct Case {
        const char* name;
        TWinControl& focused;
        TKeyStroke stroke;
    };
    // A bare S presses the button only where the focus is not in a text box; inside one it takes
    // Alt.
    const Case cases[] = {
        {"Enter in the host box", f.txtHost, Key(TKey::Return)},
        {"Enter in the duration box", f.txtDuration, Key(TKey::Return)},
        {"Enter on the check box", f.btnToggle, Key(TKey::Return)},
        {"Alt+S in the message box", f.txtMsg, Typed('s', true)},
        {"Alt+S in the PIN box", f.txtPin, Typed('S', true)},
        {"S on the button", f.btnConnect, Typed('s')},
        {"S on a radio button", f.Pulsating, Typed('S')},
        {"S on the check box", f.btnToggle, Typed('s')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.focused.SetFocus();
        // The count runs on through the rows, so each row compares with its own start; a stroke
        // that pressed twice would fail too.
        int before = presses;
        EXPECT_TRUE(f.DialogKey(c.stroke));
        EXPECT_EQ(presses, before + 1);
        EXPECT_EQ(f.ActiveControl(), &c.focused) << "a press leaves the focus where it is";
    }
}

TEST(Mnemonic, AnAmpersandMarksTheKeyAndTwoArePlainText)
{
    struct Case {
        const char* caption;
        char mnemonic;
    };
    // Pairs are read from the left: in "&&&X" the first two give a plain ampersand and the third
    // marks X. An ampersand at the very end marks nothing.
    for (const Case& c : {Case{"&Send", 'S'}, Case{"Fish && &Chips", 'C'}, Case{"A&&B", 0}, Case{"&&", 0},
                          Case{"End&", 0}, Case{"Send", 0}, Case{"&&&X", 'X'}}) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(MnemonicOf(c.caption), c.mnemonic);
    }
}

}  // namespace

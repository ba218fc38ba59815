// Saved settings as both editions read and write them, against each one's real store (linked into
// each edition's settings test): values stored through the registry accessor itself, what the window
// then shows and what its error box says; and a second run finding what the first left.
#include "store/DataProtection.h"
#include "announce/Delivery.h"
#include "settings/SavedPin.h"
#include "support/MainWindow.h"
#include "support/TestService.h"
#include "window/Announcer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A value as a case stores it.
struct Value {
    enum Kind { String, Integer, ProtectedPin, Bytes } kind;
    const char* name;
    std::string text;
    std::int32_t number;
};

Value Sz(const char* name, const std::string& text)
{
    return Value{Value::String, name, text, 0};
}

Value Dword(const char* name, std::int32_t number)
{
    return Value{Value::Integer, name, {}, number};
}

Value Pin(const std::string& pin)
{
    return Value{Value::ProtectedPin, "PIN", pin, 0};
}

// A value of another type than text or number (binary), holding `bytes`.
Value Binary(const char* name, const std::string& bytes)
{
    return Value{Value::Bytes, name, bytes, 0};
}

class SavedSettings : public FromNoSettings {
protected:
    // No values: no settings at all.
    static void Store(const std::vector<Value>& values)
    {
        if (values.empty()) {
            return;
        }
        TRegistry registry;
        registry.SetRootKey(TRootKey::CurrentUser);
        ASSERT_TRUE(registry.OpenKey(SettingsKey, true));
        for (const Value& v : values) {
            switch (v.kind) {
            case Value::String: registry.WriteString(v.name, v.text); break;
            case Value::Integer: registry.WriteInteger(v.name, v.number); break;
            case Value::ProtectedPin: registry.WriteBinaryData(v.name, ProtectForCurrentUser(v.text)); break;
            case Value::Bytes: registry.WriteBinaryData(v.name, std::vector<std::uint8_t>(v.text.begin(), v.text.end())); break;
            }
        }
    }
};

struct LoadCase {
    const char* name;
    std::vector<Value> stored;
    const char* host;
    const char* pin;
    const char* duration;
    std::vector<std::string> errors;
    bool centred;
};

void PrintTo(const LoadCase& c, std::ostream* out)
{
    *out << c.name;
}

class LoadingSavedSettings : public SavedSettings, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadingSavedSettings, ShowTheSavedValuesAndReportBadOnes)
{
    const LoadCase& c = GetParam();
    Store(c.stored);
    EXPECT_EQ(OpenMainWindow(), c.errors);
    EXPECT_EQ(Form1->txtHost.Text(), c.host);
    EXPECT_EQ(Form1->txtPin.Text(), c.pin);
    EXPECT_EQ(Form1->txtDuration.Text(), c.duration);
    EXPECT_EQ(MainWindowCentred(), c.centred);
    if (!c.centred) {
        EXPECT_EQ(MainWindowFrame().Left, 150);
        EXPECT_EQ(MainWindowFrame().Top, 120);
    }
}

const std::vector<Value> Complete = {Sz("Host", "stage-pc"), Pin("4821"), Sz("Duration", "25"), Dword("Top", 120),
                                     Dword("Left", 150)};

std::vector<Value> With(std::vector<Value> values, const Value& replacement)
{
    for (Value& v : values) {
        if (std::string(v.name) == replacement.name) {
            v = replacement;
        }
    }
    return values;
}

std::vector<Value> Without(std::vector<Value> values, const char* name)
{
    std::vector<Value> kept;
    for (const Value& v : values) {
        if (std::string(v.name) != name) {
            kept.push_back(v);
        }
    }
    return kept;
}

// Settings first saved where the desktop places windows (Linux under Wayland) hold no place, and that
// is no damage there: the window opens where a first run opens. Windows always saves one.
#ifdef _WIN32
const std::vector<std::string> NoPlaceErrors = {"Failed to get data for 'Top'"};
#else
const std::vector<std::string> NoPlaceErrors = {};
#endif

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadingSavedSettings,
    testing::Values(
        LoadCase{"NothingSaved", {}, "", "", "10", {}, true},
        LoadCase{"Complete", Complete, "stage-pc", "4821", "25", {}, false},
        LoadCase{"NoTop", Without(Complete, "Top"), "stage-pc", "4821", "25", {"Failed to get data for 'Top'"}, true},
        LoadCase{"TopAsLongString", With(Complete, Sz("Top", "1000")), "stage-pc", "4821", "25",
                 {"Failed to get data for 'Top'"}, true},
        LoadCase{"TopAsShortString", With(Complete, Sz("Top", "1")), "stage-pc", "4821", "25",
                 {"Invalid data type for 'Top'"}, true},
        LoadCase{"LeftMissing", Without(Complete, "Left"), "stage-pc", "4821", "25", {"Failed to get data for 'Left'"},
                 true},
        LoadCase{"NoPlace", Without(Without(Complete, "Top"), "Left"), "stage-pc", "4821", "25", NoPlaceErrors, true},
        // The values after a bad one are not read.
        LoadCase{"HostAsInteger", With(Complete, Dword("Host", 7)), "", "", "10", {"Invalid data type for 'Host'"},
                 true},
        LoadCase{"DurationAsInteger", With(Complete, Dword("Duration", 25)), "stage-pc", "4821", "10",
                 {"Invalid data type for 'Duration'"}, true},
        // A value of another type that holds no data reads as an empty text, as a missing one does; one
        // that holds some is reported.
        LoadCase{"HostAsEmptyBinary", With(Complete, Binary("Host", "")), "", "4821", "25", {}, false},
        LoadCase{"DurationAsEmptyBinary", With(Complete, Binary("Duration", "")), "stage-pc", "4821", "", {}, false},
        LoadCase{"HostAsBinary", With(Complete, Binary("Host", "stage-pc")), "", "", "10", {"Invalid data type for 'Host'"},
                 true},
        LoadCase{"PlainStringPin", With(Complete, Sz("PIN", "1234")), "stage-pc", "1234", "25", {}, false},
        LoadCase{"TextsNotCutToTypingLimits", With(With(Complete, Sz("Duration", "12345")), Sz("PIN", "123456")),
                 "stage-pc", "123456", "12345", {}, false},
        LoadCase{"NonNumericDuration", With(Complete, Sz("Duration", "soon")), "stage-pc", "4821", "soon", {}, false}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// A Send never puts an empty PIN line in the place of a saved PIN that has not reached the PIN box
// (here: never read, because the host before it is damaged, or stored as a number, which no keyring
// holds either): it sends nothing and says what to do. A
// PIN the operator types goes out; so does an empty saved PIN, or none saved at all.
TEST_F(SavedSettings, SendWithASavedPinNotReadSendsNothingUntilOneIsTyped)
{
    struct Case {
        const char* name;
        std::vector<Value> stored;
        const char* typed;  // nullptr: nothing typed
        bool sent;
        const char* pinLine;
    };
    for (const Case& c : {Case{"not read", With(Complete, Dword("Host", 7)), nullptr, false, ""},
                          Case{"not read, one typed", With(Complete, Dword("Host", 7)), "1357", true, "1357"},
                          Case{"stored as another type", With(Complete, Dword("PIN", 4821)), nullptr, false, ""},
                          Case{"an empty one saved", With(Complete, Pin("")), nullptr, true, ""},
                          Case{"none saved", {}, nullptr, true, ""}}) {
        SCOPED_TRACE(c.name);
        ForgetSettings();
        Store(c.stored);
        TestService::Options port23;
        port23.port = ServicePort;
        TestService service(port23);
        OpenMainWindow();
        Form1->txtHost.SetText("localhost");
        if (c.typed) {
            Form1->txtPin.SetFocus();
            TypeKeys(c.typed);
            SettleUntil([&] { return Form1->txtPin.Text() == c.typed; });
            ASSERT_EQ(Form1->txtPin.Text(), c.typed);
        }
        std::vector<std::string> boxes = AnswerErrorBoxes([] { Form1->btnConnect.Click(); });
        if (c.sent) {
            EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
            ASSERT_TRUE(service.WaitFor([&] { return service.Lines(0).size() == 2; }));
            EXPECT_EQ(service.Lines(0)[0], c.pinLine);
        } else {
            EXPECT_EQ(boxes, std::vector<std::string>{ErrorBoxText(UnreadPinAdvice)});
            EXPECT_FALSE(service.WaitFor([&] { return service.ConnectionCount() > 0; }, std::chrono::milliseconds(1000)))
                << "a PIN line went out";
        }
        CloseMainWindow();
    }
}

// A saved position outside every screen (one since removed, say) is brought back onto the screen, at
// its nearest edge; one still partly on it is kept as saved.
TEST_F(SavedSettings, PositionOffEveryScreenIsBroughtBackAndAPartlyVisibleOneKept)
{
    struct Case {
        std::int32_t left;
        std::int32_t top;
        bool kept;
    };
    for (const Case& c : {Case{-5000, -5000, false}, Case{40000, 300, false}, Case{100, 30000, false},
                          Case{-100, 50, true}}) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
        Store(With(With(Complete, Dword("Left", c.left)), Dword("Top", c.top)));
        EXPECT_TRUE(OpenMainWindow().empty());
        TBounds r = MainWindowFrame();
        TBounds screen = ScreenArea();
        if (c.kept) {
            EXPECT_EQ(r.Left, c.left);
            EXPECT_EQ(r.Top, c.top);
        } else {
            // Brought in only as far as it must: to the nearest edge of the screen, the other way kept.
            EXPECT_EQ(r.Left, std::clamp(c.left, screen.Left, screen.Left + screen.Width - r.Width));
            EXPECT_EQ(r.Top, std::clamp(c.top, screen.Top, screen.Top + screen.Height - r.Height));
        }
        CloseMainWindow();
    }
}

TEST_F(SavedSettings, SecondRunRestoresWhatTheFirstLeft)
{
    OpenMainWindow();
    Form1->txtHost.SetText("10.1.2.3");
    Form1->txtPin.SetText("0042");
    Form1->txtDuration.SetText("25");
    Form1->SetLeft(200);
    Form1->SetTop(150);
    LetTheWindowSettle();
    EXPECT_TRUE(CloseMainWindow().empty());

    EXPECT_TRUE(OpenMainWindow().empty());
    EXPECT_EQ(Form1->txtHost.Text(), "10.1.2.3");
    EXPECT_EQ(Form1->txtPin.Text(), "0042");
    EXPECT_EQ(Form1->txtDuration.Text(), "25");
    EXPECT_EQ(MainWindowFrame().Left, 200);
    EXPECT_EQ(MainWindowFrame().Top, 150);
}

}  // namespace

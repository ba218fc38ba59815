// The Windows edition's saved settings against Wine's real registry, where they are the registry's
// own: values of any type and bytes (the cases both editions share are settings_cases_test.cpp), the
// protected PIN, and what the window stores when it is destroyed.
#include "store/DataProtection.h"
#include "support/MainWindow.h"
#include "window/Announcer.h"

#include <gtest/gtest.h>
#include <windows.h>


namespace {

// Puts chosen values straight into the registry, opens the real main window on them, and compares
// what it shows, or what the key holds once the window is destroyed. Store and Read go past the
// program's own settings code, so types and exact bytes can be checked. The window takes its
// values in when it is opened and writes them when it is destroyed, so a test stores first, starts
// next, and reads the key only after the close. The parameterised cases cover loading; the single
// tests cover saving.
const char KeyPath[] = "Software\\quorvel\\HalvaneAnnouncer";

// A value as the test stores it, with any type and bytes.
struct Stored {
    const char* name;
    DWORD type;
    std::string bytes;
};

Stored Sz(const char* name, const std::string& text)
{
    // The terminating zero is part of the data, so the text 25 is stored as 3 bytes. It is added
    // as a counted string, since a plain literal holding just a zero would append nothing.
    return Stored{name, REG_SZ, text + std::string(1, '\0')};
}

Stored Dword(const char* name, std::int32_t value)
{
    // The integer's own bytes, low byte first: 120 becomes 78 00 00 00 in hex.
    return Stored{name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), sizeof value)};
}

Stored ProtectedPin(const std::string& pin)
{
    auto data = ProtectForCurrentUser(pin);
    return Stored{"PIN", REG_BINARY, std::string(data.begin(), data.end())};
}

class Settings : public FromNoSettings {
protected:
    // No values: no key at all.
    static void Store(const std::vector<Stored>& values)
    {
        if (values.empty()) {
            return;
        }
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        for (const Stored& v : values) {
            RegSetValueExA(key, v.name, 0, v.type, reinterpret_cast<const BYTE*>(v.bytes.data()),
                           static_cast<DWORD>(v.bytes.size()));
        }
        RegCloseKey(key);
    }

    static Stored Read(const char* name)
    {
        // The odd type and the 0xEE filler make a result that was never written stand out. A value
        // over 4096 bytes fails the query and comes back like a missing one, as REG_NONE with no
        // bytes.
        Stored v{name, 0xdeadbeef, std::string(4096, '\xEE')};
        DWORD size = static_cast<DWORD>(v.bytes.size());
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return Stored{name, REG_NONE, ""};
        }
        if (RegQueryValueExA(key, name, nullptr, &v.type, reinterpret_cast<BYTE*>(&v.bytes[0]), &size) !=
            ERROR_SUCCESS) {
            v = Stored{name, REG_NONE, ""};
        } else {
            v.bytes.resize(size);
        }
        RegCloseKey(key);
        return v;
    }

    static std::vector<std::string> Start() { return OpenMainWindow(); }

    static RECT Frame()
    {
        TBounds b = MainWindowFrame();
        return RECT{b.Left, b.Top, b.Left + b.Width, b.Top + b.Height};
    }
};

// One set of stored values and what the window must show for it: the box texts, the exact error
// messages in order, and whether it is centred or at the stored position.
struct LoadCase {
    const char* name;
    std::vector<Stored> stored;
    const char* host;
    const char* pin;
    const char* duration;
    std::vector<std::string> errors;
    bool centred;
};

// Failures name the case and what it stores, not a dump of its bytes.
void PrintTo(const LoadCase& c, std::ostream* out)
{
    *out << c.name << " {";
    // googletest finds this overload through the namespace of LoadCase, so the two must stay
    // together.
    for (const Stored& v : c.stored) {
        *out << " " << v.name << ":" << v.type << ":" << testing::PrintToString(v.bytes);
    }
    *out << " }";
}

// The stored PIN is protected data, not the PIN in the clear (narrow or wide), and unprotects to it.
void ExpectProtectedPin(const Stored& stored, const std::string& pin)
{
    EXPECT_EQ(stored.type, static_cast<DWORD>(REG_BINARY));
    // The PIN as UTF-16: 4821 becomes 34 00 38 00 32 00 31 00 in hex, and the search below leaves
    // off the last zero. The PIN must not be empty, as an empty string is found in anything.
    std::string wide;
    for (char c : pin) {
        wide += c;
        wide += '\0';
    }
    EXPECT_EQ(stored.bytes.find(pin), std::string::npos) << "the PIN is in the clear";
    EXPECT_EQ(stored.bytes.find(wide.substr(0, wide.size() - 1)), std::string::npos) << "the PIN is in the clear";
    auto back = UnprotectForCurrentUser(std::vector<std::uint8_t>(stored.bytes.begin(), stored.bytes.end()));
    ASSERT_EQ(back.outcome, TUnprotected::Text);
    EXPECT_EQ(back.text, pin);
}

class LoadingStoredKeys : public Settings, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadingStoredKeys, ShowTheStoredValuesAndReportBadOnes)
{
    const LoadCase& c = GetParam();
    Store(c.stored);
    EXPECT_EQ(Start(), c.errors);
    EXPECT_EQ(Form1->txtHost.Text(), c.host);
    EXPECT_EQ(Form1->txtPin.Text(), c.pin);
    EXPECT_EQ(Form1->txtDuration.Text(), c.duration);
    EXPECT_EQ(MainWindowCentred(), c.centred);
    if (!c.centred) {
        EXPECT_EQ(Frame().left, 150);
        EXPECT_EQ(Frame().top, 120);
    }
}

// A full set of good values for the cases to vary. Its PIN is protected when the file's statics
// are set up, before any test runs.
const std::vector<Stored> Complete = {Sz("Host", "stage-pc"), ProtectedPin("4821"), Sz("Duration", "25"),
                                      Dword("Top", 120), Dword("Left", 150)};

// Works on a copy, so Complete is unchanged. It only replaces: a name not in the list isn't added.
std::vector<Stored> With(std::vector<Stored> values, const Stored& replacement)
{
    for (Stored& v : values) {
        if (std::string(v.name) == replacement.name) {
            v = replacement;
        }
    }
    return values;
}

std::vector<Stored> Without(std::vector<Stored> values, const char* name)
{
    values.erase(std::remove_if(values.begin(), values.end(), [&](const Stored& v) { return std::string(v.name) == name; }),
                 values.end());
    return values;
}

// Strings with zeros inside need their length given, or they would end at the first one. The 10 of
// the expandable host takes in eight characters, the written zero and the literal's own; abc and
// def with a zero after each make 8, of which the window shows just abc. None of these cases
// expects an error box: a bad PIN or a missing text leaves its box empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadingStoredKeys,
    testing::Values(
        LoadCase{"DamagedPin", With(Complete, Stored{"PIN", REG_BINARY, "\x01\x02garbage"}), "stage-pc", "", "25", {},
                 false},
        LoadCase{"PinAsInteger", With(Complete, Dword("PIN", 1234)), "stage-pc", "", "25", {}, false},
        LoadCase{"MissingTexts", Without(Without(Without(Complete, "Host"), "PIN"), "Duration"), "", "", "", {}, false},
        LoadCase{"ExpandableHostUnexpanded", With(Complete, Stored{"Host", REG_EXPAND_SZ, std::string("%TEMP%\\x\0", 10)}),
                 "%TEMP%\\x", "4821", "25", {}, false},
        LoadCase{"TextUpToFirstZero", With(Complete, Stored{"Host", REG_SZ, std::string("abc\0def\0", 8)}), "abc",
                 "4821", "25", {}, false},
        LoadCase{"EmptyDataOfAnyType", With(Complete, Stored{"Host", REG_BINARY, ""}), "", "4821", "25", {}, false}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST_F(Settings, FirstRunStoresAllFiveValuesWithThePinProtected)
{
    EXPECT_TRUE(Start().empty());
    Form1->txtHost.SetText("stage-pc");
    Form1->txtPin.SetText("4821");
    Form1->txtDuration.SetText("25");
    RECT before = Frame();
    Application.DestroyMainForm();

    EXPECT_EQ(Read("Host").type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(Read("Host").bytes, std::string("stage-pc\0", 9));  // terminating zero counted
    EXPECT_EQ(Read("Duration").bytes, std::string("25\0", 3));
    EXPECT_EQ(Read("Top").type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(Read("Left").type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(*reinterpret_cast<const std::int32_t*>(Read("Top").bytes.data()), before.top);
    EXPECT_EQ(*reinterpret_cast<const std::int32_t*>(Read("Left").bytes.data()), before.left);
    ExpectProtectedPin(Read("PIN"), "4821");
}

TEST_F(Settings, PlainStringPinIsStoredProtectedAtTheNextExit)
{
    // A PIN stored as plain text is loaded and, with nothing typed, written back protected.
    Store(With(Complete, Sz("PIN", "1234")));
    Start();
    Application.DestroyMainForm();
    ExpectProtectedPin(Read("PIN"), "1234");
}

// A saved PIN that has not reached the PIN box stays as it is at close: one that cannot be unprotected
// (damaged, another account's), one of a type no PIN is stored as, and one never read because a value
// before it is damaged. An empty PIN box does not replace it; a PIN the operator types does.
TEST_F(Settings, PinNotReadIsKeptUnlessTheOperatorTypesOne)
{
    // Stored and expected are the same protected bytes, so the comparison doesn't depend on
    // protecting a PIN twice giving the same result.
    const Stored pin = ProtectedPin("4821");
    struct Case {
        const char* name;
        std::vector<Stored> stored;
        Stored kept;
    };
    for (const Case& c : {Case{"cannot be unprotected", With(Complete, Stored{"PIN", REG_BINARY, "\x01\x02garbage"}),
                               Stored{"PIN", REG_BINARY, "\x01\x02garbage"}},
                          Case{"an integer", With(Complete, Dword("PIN", 4821)), Dword("PIN", 4821)},
                          Case{"a multi-string", With(Complete, Stored{"PIN", REG_MULTI_SZ, std::string("4821\0\0", 6)}),
                               Stored{"PIN", REG_MULTI_SZ, std::string("4821\0\0", 6)}},
                          Case{"the host before it of another type", With(With(Complete, Dword("Host", 7)), pin), pin}}) {
        SCOPED_TRACE(c.name);
        Store(c.stored);
        Start();
        EXPECT_EQ(Form1->txtPin.Text(), "");
        CloseMainWindow();
        EXPECT_EQ(Read("PIN").type, c.kept.type);
        EXPECT_EQ(Read("PIN").bytes, c.kept.bytes);

        Start();
        HWND box = static_cast<HWND>(Form1->txtPin.Handle());
        SendMessageA(box, EM_SETSEL, 0, -1);  // typed over whatever the box shows now
        // Sent straight to the box and handled before each call returns, so neither the focus nor
        // the input queue matters.
        for (char typed : std::string("9999")) {
            SendMessageA(box, WM_CHAR, static_cast<unsigned char>(typed), 0);
        }
        CloseMainWindow();
        ExpectProtectedPin(Read("PIN"), "9999");
        // The fixture isn't set up again between the cases of this loop, so the settings are
        // cleared by hand.
        ForgetSettings();
    }
}

TEST_F(Settings, ClosingWhileMinimisedSavesThePositionBefore)
{
    // A minimised window reports a position far off the screen, so saving its current frame would
    // fail here; 210 and 160 must come back.
    Store(With(With(Complete, Dword("Left", 210)), Dword("Top", 160)));
    EXPECT_TRUE(Start().empty());
    ShowWindow(static_cast<HWND>(Form1->Handle()), SW_MINIMIZE);
    Application.ProcessMessages();
    // Without this the test could pass on a window that was never minimised.
    ASSERT_TRUE(IsIconic(static_cast<HWND>(Form1->Handle())));
    Application.DestroyMainForm();
    auto value = [](const char* name) { return *reinterpret_cast<const std::int32_t*>(Read(name).bytes.data()); };
    EXPECT_EQ(value("Left"), 210);
    EXPECT_EQ(value("Top"), 160);
}

}  // namespace

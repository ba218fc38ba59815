// The main window created in-process: its design (at the screen's DPI) and the message box's rows.
#include "ui/win32/Native.h"
#include "support/MainWindow.h"
#include "window/Announcer.h"
#include "window/Resources.h"
#include "Version.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <cstdlib>

namespace {

class MainWindow : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        form = static_cast<HWND>(Form1->Handle());
    }

    HWND Control(int id) const { return GetDlgItem(form, id); }

    HWND form = nullptr;
};

int Dpi()
{
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// Edges scale, so neighbouring controls stay neighbours at any DPI.
RECT Scaled(int left, int top, int width, int height, int dpi = Dpi())
{
    return RECT{MulDiv(left, dpi, 96), MulDiv(top, dpi, 96), MulDiv(left + width, dpi, 96),
                MulDiv(top + height, dpi, 96)};
}

// IAccessible's own GUID: the one in MinGW's liboleacc.a is wrong.
const IID AccessibleInterface = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

std::string Narrow(const wchar_t* wide)
{
    int size = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, -1, &text[0], size, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

// What a screen reader says a control is called: its accessible name, asked through oleacc as Narrator
// and NVDA ask.
std::string AccessibleName(HWND control)
{
    IAccessible* accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), AccessibleInterface,
                                          reinterpret_cast<void**>(&accessible))) || !accessible) {
        return "(no accessible object)";
    }
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::string result = SUCCEEDED(accessible->get_accName(self, &name)) && name ? Narrow(name) : "(no name)";
    SysFreeString(name);
    accessible->Release();
    return result;
}

// Windows' own rule for the label of an input: back in z-order to the nearest static text, but not past
// a control that is both a group start and a tab stop.
std::string LabelByZOrder(HWND control)
{
    for (HWND w = GetWindow(control, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV)) {
        char cls[32] = "";
        GetClassNameA(w, cls, sizeof cls);
        if (lstrcmpiA(cls, "Static") == 0) {
            char text[256] = "";
            GetWindowTextA(w, text, sizeof text);
            return text;
        }
        if ((GetWindowLongA(w, GWL_STYLE) & (WS_GROUP | WS_TABSTOP)) == (WS_GROUP | WS_TABSTOP)) {
            break;
        }
    }
    return "(none)";
}

TEST(Screen, RunsAtTheDpiThisRunAsksFor)
{
    const char* expected = std::getenv("ANNOUNCER_EXPECT_DPI");
    EXPECT_EQ(Dpi(), expected ? std::atoi(expected) : 96);
}

// Where the design puts each control, at 96 DPI.
struct Place {
    int id;
    const char* name;
    int left, top, width, height;
};
const Place places[] = {
    {IDC_HOST, "txtHost", 44, 20, 97, 21},          {IDC_PIN_NUMBER, "txtPin", 152, 20, 57, 21},
    {IDC_PULSATING, "Pulsating", 16, 72, 73, 17},   {IDC_SCROLLING, "Scrolling", 16, 88, 65, 17},
    {IDC_DURATION, "txtDuration", 168, 72, 41, 28}, {IDC_MESSAGE, "txtMsg", 12, 132, 221, 53},
    {IDC_SEND, "btnConnect", 82, 188, 75, 25},      {IDC_UPDOWN, "UpDown1", 209, 72, 18, 28},
    {IDC_SEE_THROUGH, "btnToggle", 232, 232, 17, 17},
};

RECT PlaceIn(HWND form, HWND control)
{
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void ExpectDesignAt(HWND form, int dpi)
{
    RECT client;
    GetClientRect(form, &client);
    RECT expectedClient = Scaled(0, 0, 246, 247, dpi);
    EXPECT_EQ(client.right, expectedClient.right);
    EXPECT_EQ(client.bottom, expectedClient.bottom);
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        HWND control = GetDlgItem(form, p.id);
        ASSERT_NE(control, nullptr);
        RECT r = PlaceIn(form, control);
        RECT expected = Scaled(p.left, p.top, p.width, p.height, dpi);
        EXPECT_EQ(r.left, expected.left);
        EXPECT_EQ(r.top, expected.top);
        EXPECT_EQ(r.right, expected.right);
        EXPECT_EQ(r.bottom, expected.bottom);
    }
}

TEST_F(MainWindow, ControlsStandWhereTheDesignPutsThem)
{
    ExpectDesignAt(form, Dpi());
}

LOGFONTA FontOf(HWND control)
{
    LOGFONTA font{};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

// What a move to another monitor changes: the labels (static texts, in z-order) and the icons.
struct Look {
    std::vector<RECT> labels;
    std::vector<LONG> labelFonts;
    int smallIcon;
};

Look LookOf(HWND form)
{
    Look look;
    for (HWND w = GetWindow(form, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        char cls[32] = "";
        GetClassNameA(w, cls, sizeof cls);
        if (lstrcmpiA(cls, "Static") == 0) {
            look.labels.push_back(PlaceIn(form, w));
            look.labelFonts.push_back(FontOf(w).lfHeight);
        }
    }
    ICONINFO icon{};
    GetIconInfo(reinterpret_cast<HICON>(SendMessageA(form, WM_GETICON, ICON_SMALL, 0)), &icon);
    BITMAP bitmap{};
    GetObjectA(icon.hbmColor ? icon.hbmColor : icon.hbmMask, sizeof bitmap, &bitmap);
    look.smallIcon = bitmap.bmWidth;
    DeleteObject(icon.hbmColor);
    DeleteObject(icon.hbmMask);
    return look;
}

// WM_DPICHANGED as Windows sends it when the window moves to a monitor of another scale, with the
// frame it suggests there. Sent by this test: Wine gives every monitor one DPI and never sends it.
void MoveToMonitorAt(HWND form, int dpi)
{
    RECT frame, client;
    GetWindowRect(form, &frame);
    GetClientRect(form, &client);
    RECT wanted = Scaled(0, 0, 246, 247, dpi);
    RECT suggested{frame.left, frame.top, frame.left + (frame.right - frame.left) - client.right + wanted.right,
                   frame.top + (frame.bottom - frame.top) - client.bottom + wanted.bottom};
    SendMessageA(form, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

TEST_F(MainWindow, MovedToAMonitorOfAnotherScaleItIsLaidOutThereFromTheDesign)
{
    const int start = Dpi();
    const Look before = LookOf(form);
    ASSERT_EQ(before.labels.size(), 7u);
    for (int dpi : {192, start}) {
        SCOPED_TRACE("at " + std::to_string(dpi) + " DPI");
        MoveToMonitorAt(form, dpi);
        ExpectDesignAt(form, dpi);
        // The fonts made for the DPI (the PIN's bold among them), not the old ones stretched.
        for (TWinControl* control : {static_cast<TWinControl*>(&Form1->txtHost), static_cast<TWinControl*>(&Form1->txtPin),
                                     static_cast<TWinControl*>(&Form1->btnConnect)}) {
            LOGFONTA font = FontOf(static_cast<HWND>(control->Handle()));
            EXPECT_EQ(font.lfHeight, MulDiv(ShownHeight(control->Font()), dpi, 96));
            EXPECT_EQ(font.lfWeight, control->Font().Bold ? FW_BOLD : FW_NORMAL);
        }
        Look now = LookOf(form);
        ASSERT_EQ(now.labels.size(), before.labels.size());
        for (std::size_t i = 0; i < now.labels.size(); ++i) {
            // Each label's corner where the design puts it, give or take the rounding at the start's DPI.
            EXPECT_NEAR(now.labels[i].left, MulDiv(before.labels[i].left, dpi, start), 1);
            EXPECT_NEAR(now.labels[i].top, MulDiv(before.labels[i].top, dpi, start), 1);
            EXPECT_NEAR(now.labelFonts[i], MulDiv(before.labelFonts[i], dpi, start), 1);
            EXPECT_GT(now.labels[i].right - now.labels[i].left, 0);
        }
        EXPECT_EQ(now.smallIcon, MulDiv(before.smallIcon, dpi, start));
        // Every control still reached from the keyboard, in the tab order.
        Form1->txtHost.SetFocus();
        std::vector<HWND> reached;
        for (int i = 0; i < 7; ++i) {  // the seven tab stops
            reached.push_back(GetFocus());
            TKeyStroke tab;
            tab.key = TKey::Tab;
            Form1->DialogKey(tab);
        }
        EXPECT_EQ(reached.front(), GetFocus()) << "Tab goes round";
        for (HWND control : {Control(IDC_HOST), Control(IDC_PIN_NUMBER), Control(IDC_PULSATING), Control(IDC_DURATION),
                             Control(IDC_MESSAGE), Control(IDC_SEND), Control(IDC_SEE_THROUGH)}) {
            EXPECT_NE(std::find(reached.begin(), reached.end(), control), reached.end());
        }
    }
    // Back where it started: as it was, to the pixel.
    Look after = LookOf(form);
    for (std::size_t i = 0; i < after.labels.size(); ++i) {
        EXPECT_TRUE(EqualRect(&after.labels[i], &before.labels[i])) << "label " << i;
        EXPECT_EQ(after.labelFonts[i], before.labelFonts[i]);
    }
}

TEST_F(MainWindow, FrameAndBoxesBehaveAsDesigned)
{
    LONG style = GetWindowLongA(form, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    char caption[64];
    GetWindowTextA(form, caption, sizeof caption);
    EXPECT_STREQ(caption, "Halvane Announcer");
    // Window icon and task-bar icon are different pictures.
    EXPECT_NE(SendMessageA(form, WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_NE(SendMessageA(form, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageA(form, WM_GETICON, ICON_SMALL, 0), SendMessageA(form, WM_GETICON, ICON_BIG, 0));

    EXPECT_EQ(SendMessageA(Control(101), EM_GETLIMITTEXT, 0, 0), 4);
    EXPECT_EQ(SendMessageA(Control(101), EM_GETPASSWORDCHAR, 0, 0), '*');
    EXPECT_EQ(SendMessageA(Control(104), EM_GETLIMITTEXT, 0, 0), 3);
    EXPECT_GT(SendMessageA(Control(100), EM_GETLIMITTEXT, 0, 0), 30000);
    LONG memo = GetWindowLongA(Control(105), GWL_STYLE);
    EXPECT_TRUE(memo & ES_MULTILINE);
    EXPECT_FALSE(memo & (WS_VSCROLL | WS_HSCROLL | ES_AUTOHSCROLL));
    EXPECT_EQ(Form1->txtDuration.Text(), "10");
    EXPECT_TRUE(Form1->Pulsating.Checked());
    EXPECT_FALSE(Form1->Scrolling.Checked());
    EXPECT_FALSE(Form1->btnToggle.Checked());
}

TEST_F(MainWindow, LongerTextsFromTheProgramAreNotCutToTheTypingLimits)
{
    Form1->txtPin.SetText("123456");
    Form1->txtDuration.SetText("12345");
    EXPECT_EQ(Form1->txtPin.Text(), "123456");
    EXPECT_EQ(Form1->txtDuration.Text(), "12345");
}

TEST_F(MainWindow, ScreenReadersNameEveryControl)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    struct Case {
        int id;
        const char* control;
        const char* name;
    };
    // The inputs by their labels' text; the check box by its hint, its caption kept out of sight; the
    // buttons by their captions.
    for (const Case& c : {Case{100, "txtHost", "Host:"}, Case{101, "txtPin", "Pin Number:"},
                          Case{104, "txtDuration", "Duration:"}, Case{105, "txtMsg", "Message:"},
                          Case{108, "btnToggle", "See-through"}, Case{106, "btnConnect", "Send"},
                          Case{102, "Pulsating", "Pulsating"}, Case{103, "Scrolling", "Scrolling"}}) {
        SCOPED_TRACE(c.control);
        EXPECT_EQ(AccessibleName(Control(c.id)), c.name);
        if (c.id == 100 || c.id == 101 || c.id == 104 || c.id == 105) {
            EXPECT_EQ(LabelByZOrder(Control(c.id)), c.name) << "the label stands just before its input";
        }
    }
    CoUninitialize();
}

BOOL CALLBACK FindTooltips(HWND window, LPARAM found)
{
    char cls[32] = "";
    GetClassNameA(window, cls, sizeof cls);
    if (lstrcmpiA(cls, TOOLTIPS_CLASSA) == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// A pointer resting on the check box shows its hint. The tooltip is made once the window shows (the
// loop has turned here), not while it is created.
TEST_F(MainWindow, TheCheckBoxShowsItsHintAsATooltip)
{
    HWND tooltips = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindTooltips, reinterpret_cast<LPARAM>(&tooltips));
    ASSERT_NE(tooltips, nullptr);
    EXPECT_EQ(GetWindow(tooltips, GW_OWNER), form);
    EXPECT_EQ(SendMessageW(tooltips, TTM_GETTOOLCOUNT, 0, 0), 1);
    wchar_t text[80] = L"";
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = form;
    tool.uId = reinterpret_cast<UINT_PTR>(Control(IDC_SEE_THROUGH));
    tool.lpszText = text;
    SendMessageW(tooltips, TTM_GETTEXTW, sizeof text / sizeof text[0], reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(Narrow(text), "See-through");
}

TEST(MessageBoxRows, SoftAndHardBreaksBothEndARow)
{
    struct Case {
        const char* text;
        std::vector<std::string> rows;
    };
    for (const Case& c : {Case{"", {""}}, Case{"one line", {"one line"}}, Case{"hard\r\nbreak", {"hard", "break"}},
                          Case{"wrapped \r\r\nrow", {"wrapped ", "row"}},
                          Case{"a \r\r\nb \r\r\nc\r\nd", {"a ", "b ", "c", "d"}},
                          Case{"end\r\n", {"end", ""}}, Case{"two\r\n\r\n", {"two", "", ""}},
                          Case{"x\r\n\r\ny", {"x", "", "y"}}, Case{"soft \r\r\n\r\nthen empty", {"soft ", "", "then empty"}},
                          Case{"lone\rreturn", {"lone\rreturn"}}, Case{"\xAC,[x] \r\r\n\xE9", {"\xAC,[x] ", "\xE9"}}}) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(SplitRows(c.text), c.rows);
    }
}

TEST(VersionRecord, ManifestNamesTheSameVersion)
{
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    HGLOBAL loaded = LoadResource(nullptr, found);
    ASSERT_NE(loaded, nullptr);
    std::string manifest(static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, found));
    EXPECT_NE(manifest.find(std::string("name=\"quorvel.HalvaneAnnouncer\" version=\"") + ANNOUNCER_VERSION + "\""),
              std::string::npos)
        << manifest;
}

TEST(VersionRecord, CarriesTheVersionsAndTheLanguage)
{
    // This test program carries the program's own resource script.
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, data.data()));
    void* found = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", &found, &length));
    auto* fixed = static_cast<VS_FIXEDFILEINFO*>(found);
    // The build's one version, "a.b.c.d", as the record's numbers a,b and c,d.
    unsigned part[4] = {};
    ASSERT_EQ(std::sscanf(ANNOUNCER_VERSION, "%u.%u.%u.%u", &part[0], &part[1], &part[2], &part[3]), 4);
    EXPECT_EQ(fixed->dwFileVersionMS, part[0] << 16 | part[1]);
    EXPECT_EQ(fixed->dwFileVersionLS, part[2] << 16 | part[3]);
    EXPECT_EQ(fixed->dwProductVersionMS, part[0] << 16 | part[1]);
    EXPECT_EQ(fixed->dwProductVersionLS, part[2] << 16 | part[3]);
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &found, &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(static_cast<WORD*>(found)[0], 0x0409);
    EXPECT_EQ(static_cast<WORD*>(found)[1], 0x04E4);
    auto text = [&](const char* name) {
        void* value = nullptr;
        UINT chars = 0;
        std::string key = std::string("\\StringFileInfo\\040904E4\\") + name;
        return VerQueryValueA(data.data(), key.c_str(), &value, &chars) && value ? std::string(static_cast<char*>(value))
                                                                             : std::string("(missing)");
    };
    EXPECT_EQ(text("FileVersion"), ANNOUNCER_VERSION);
    EXPECT_EQ(text("ProductVersion"), "1.0.0.0");
    EXPECT_EQ(text("CompanyName"), "");
    EXPECT_EQ(text("ProductName"), "");
}

}  // namespace

// The Linux edition's main window created in-process: its design at the font resolution this run
// asks for (ANNOUNCER_TEST_DPI, default 96), the typing limits, and the message box's rows.
#include "support/MainWindow.h"
#include "window/Announcer.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

int Dpi()
{
    const char* dpi = std::getenv("ANNOUNCER_TEST_DPI");
    return dpi ? std::atoi(dpi) : 96;
}

int Scaled(int pixels)
{
    return static_cast<int>(std::lround(pixels * Dpi() / 96.0));
}

class MainWindow : public MainWindowTest {
protected:
    static GtkAllocation Place(const TWinControl& control)
    {
        GtkAllocation a{};
        gtk_widget_get_allocation(static_cast<GtkWidget*>(control.Handle()), &a);
        return a;
    }

    // Types text into an edit box the way the keyboard does: through the box's insert path.
    static void Type(TEdit& edit, const char* text)
    {
        GtkEditable* editable = GTK_EDITABLE(edit.Handle());
        gint position = gtk_editable_get_position(editable);
        gtk_editable_insert_text(editable, text, -1, &position);
        gtk_editable_set_position(editable, position);
    }
};

TEST_F(MainWindow, ControlsStandWhereTheDesignPutsThem)
{
    struct Expected {
        const char* name;
        const TWinControl& control;
        int left, top, width, height;
        bool atLeast;  // GTK never draws the widget smaller than its font needs
    };
    TForm1& f = *Form1;
    const Expected places[] = {
        {"txtHost", f.txtHost, 44, 20, 97, 21, false},
        {"txtPin", f.txtPin, 152, 20, 57, 21, true},  // its 24-pixel font needs a taller box
        {"Pulsating", f.Pulsating, 16, 72, 73, 17, true},
        {"Scrolling", f.Scrolling, 16, 88, 65, 17, true},
        {"txtDuration", f.txtDuration, 168, 72, 41, 28, false},
        {"txtMsg", f.txtMsg, 12, 132, 221, 53, false},
        {"btnConnect", f.btnConnect, 82, 188, 75, 25, false},
        {"UpDown1", f.UpDown1, 209, 72, 18, 28, false},
        {"btnToggle", f.btnToggle, 232, 232, 14, 15, false},  // clipped by the client area
    };
    GtkWidget* client = gtk_bin_get_child(GTK_BIN(Form1->Handle()));
    EXPECT_EQ(gtk_widget_get_allocated_width(client), Scaled(246));
    EXPECT_EQ(gtk_widget_get_allocated_height(client), Scaled(247));
    for (const Expected& p : places) {
        SCOPED_TRACE(p.name);
        GtkAllocation a = Place(p.control);
        EXPECT_EQ(a.x, Scaled(p.left));
        EXPECT_EQ(a.y, Scaled(p.top));
        if (p.atLeast) {
            EXPECT_GE(a.width, Scaled(p.left + p.width) - Scaled(p.left));
            EXPECT_GE(a.height, Scaled(p.top + p.height) - Scaled(p.top));
        } else {
            EXPECT_EQ(a.width, Scaled(p.left + p.width) - Scaled(p.left));
            EXPECT_EQ(a.height, Scaled(p.top + p.height) - Scaled(p.top));
        }
    }
}

TEST_F(MainWindow, FrameAndBoxesBehaveAsDesigned)
{
    GtkWindow* window = GTK_WINDOW(Form1->Handle());
    EXPECT_STREQ(gtk_window_get_title(window), "Halvane Announcer");
    EXPECT_FALSE(gtk_window_get_resizable(window));
    EXPECT_NE(gtk_window_get_icon_list(window), nullptr);
    EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(Form1->txtPin.Handle())));
    EXPECT_EQ(gtk_entry_get_invisible_char(GTK_ENTRY(Form1->txtPin.Handle())), static_cast<gunichar>('*'));
    EXPECT_EQ(Form1->txtDuration.Text(), "10");
    EXPECT_TRUE(Form1->Pulsating.Checked());
    EXPECT_FALSE(Form1->Scrolling.Checked());
    EXPECT_FALSE(Form1->btnToggle.Checked());
}

TEST_F(MainWindow, TypingStopsAtTheLimitsButTheProgramsTextsAreNotCut)
{
    struct Case {
        TEdit& edit;
        const char* typed;
        const char* kept;
    };
    std::string longHost(300, 'h');
    for (const Case& c : {Case{Form1->txtPin, "123456", "1234"}, Case{Form1->txtDuration, "2519", "251"},
                          Case{Form1->txtHost, longHost.c_str(), longHost.c_str()},
                          Case{Form1->txtPin, "\u00E9\u00E9\u00E9\u00E9\u00E9", "\u00E9\u00E9\u00E9\u00E9"}}) {
        SCOPED_TRACE(c.typed);
        c.edit.SetText("");
        Type(c.edit, c.typed);
        EXPECT_EQ(c.edit.Text(), c.kept);
    }
    Form1->txtPin.SetText("123456");
    Form1->txtDuration.SetText("12345");
    EXPECT_EQ(Form1->txtPin.Text(), "123456");
    EXPECT_EQ(Form1->txtDuration.Text(), "12345");
    Type(Form1->txtPin, "7");
    EXPECT_EQ(Form1->txtPin.Text(), "123456") << "a box already over its limit takes no more";
}

// The size of the font a control's style gives it now, in Pango units.
int FontSizeNow(const TWinControl& control)
{
    GtkStyleContext* style = gtk_widget_get_style_context(static_cast<GtkWidget*>(control.Handle()));
    PangoFontDescription* font = nullptr;
    gtk_style_context_get(style, gtk_style_context_get_state(style), "font", &font, nullptr);
    int size = pango_font_description_get_size(font);
    pango_font_description_free(font);
    return size;
}

// Every box has the design's font from the start. One given after the box joined the realized window
// is a style change, which the theme animates through every size between GTK's default and the
// design's: each one loaded, 2 MiB more at start; read at once, the box has GTK's default size.
TEST_F(FromNoSettings, ControlsHaveTheirFontsFromTheStart)
{
    CreateMainWindow();
    TForm1& f = *Form1;
    const std::pair<const char*, const TWinControl*> controls[] = {
        {"txtHost", &f.txtHost}, {"txtPin", &f.txtPin}, {"txtDuration", &f.txtDuration},
        {"Pulsating", &f.Pulsating}, {"btnConnect", &f.btnConnect}};
    std::vector<int> atFirst;
    for (const auto& c : controls) {
        atFirst.push_back(FontSizeNow(*c.second));
    }
    Form1->Show();
    // Any animation has ended well within this (they last a fifth of a second).
    using Clock = std::chrono::steady_clock;
    for (auto until = Clock::now() + std::chrono::seconds(2); Clock::now() < until;) {
        LetTheWindowSettle();
    }
    for (std::size_t i = 0; i < atFirst.size(); ++i) {
        SCOPED_TRACE(controls[i].first);
        EXPECT_EQ(atFirst[i], FontSizeNow(*controls[i].second));
    }
    // The pin box's 24 pixels and the duration's 16 against the others' 11: the design's sizes.
    EXPECT_GT(FontSizeNow(f.txtPin), FontSizeNow(f.txtDuration));
    EXPECT_GT(FontSizeNow(f.txtDuration), FontSizeNow(f.txtHost));
}

}  // namespace

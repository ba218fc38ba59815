// The main window in-process on Linux: error boxes found as GTK dialogs, answered from a timer that
// keeps firing in the box's own loop.
#include "MainWindow.h"

#include "window/Announcer.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// Answers the application's error boxes while it lives: records each text and presses OK.
class ErrorBoxes {
public:
    ErrorBoxes() : source_(g_timeout_add(20, Answer, this)) {}
    ~ErrorBoxes() { g_source_remove(source_); }
    ErrorBoxes(const ErrorBoxes&) = delete;
    ErrorBoxes& operator=(const ErrorBoxes&) = delete;
    const std::vector<std::string>& Texts() const { return texts_; }

private:
    static void CollectLabels(GtkWidget* widget, gpointer texts)
    {
        if (GTK_IS_LABEL(widget) && !GTK_IS_ACCEL_LABEL(widget)) {
            const char* text = gtk_label_get_text(GTK_LABEL(widget));
            if (*text && std::string(text) != "_OK" && std::string(text) != "OK") {
                static_cast<std::vector<std::string>*>(texts)->push_back(text);
            }
        } else if (GTK_IS_CONTAINER(widget)) {
            gtk_container_forall(GTK_CONTAINER(widget), CollectLabels, texts);
        }
    }
    static gboolean Answer(gpointer self)
    {
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next) {
            if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
                auto* box = GTK_DIALOG(w->data);
                if (std::string(gtk_window_get_title(GTK_WINDOW(box))) == "Halvane Announcer") {
                    CollectLabels(gtk_dialog_get_content_area(box), &static_cast<ErrorBoxes*>(self)->texts_);
                } else {
                    static_cast<ErrorBoxes*>(self)->texts_.push_back("(a box titled otherwise)");
                }
                gtk_dialog_response(box, GTK_RESPONSE_OK);
            }
        }
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
    }
    std::vector<std::string> texts_;
    guint source_;
};

// Until the window has been placed, and the keyring has answered; without a window manager that
// takes a few turns of the loop.
void Settle()
{
    for (int i = 0; i < 50; ++i) {
        Application.ProcessMessages();
        g_usleep(10000);
    }
}

// The main window's X window, for key events typed from any thread.
std::atomic<unsigned long> mainWindowXid{0};

}  // namespace

void StartApplication()
{
    Application.Initialize();
    // What a desktop's font-resolution setting gives the program.
    const char* dpi = std::getenv("ANNOUNCER_TEST_DPI");
    g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", (dpi ? std::atoi(dpi) : 96) * 1024, nullptr);
}

std::vector<std::string> CreateMainWindow()
{
    ErrorBoxes boxes;
    Application.CreateForm(Form1);
    return boxes.Texts();
}

std::vector<std::string> OpenMainWindow()
{
    ErrorBoxes boxes;
    Application.CreateForm(Form1);
    Form1->Show();
    Settle();
    mainWindowXid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(Form1->Handle())));
    return boxes.Texts();
}

void LetTheWindowSettle()
{
    Settle();
}

std::vector<std::string> AnswerErrorBoxes(const std::function<void()>& action)
{
    ErrorBoxes boxes;
    action();
    return boxes.Texts();
}

std::vector<std::string> CloseMainWindow()
{
    ErrorBoxes boxes;
    Application.DestroyMainForm();
    return boxes.Texts();
}

TBounds MainWindowFrame()
{
    GdkRectangle r{};
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(Form1->Handle())), &r);
    return TBounds{r.x, r.y, r.width, r.height};
}

TBounds ScreenArea()
{
    GdkRectangle screen{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
    return TBounds{screen.x, screen.y, screen.width, screen.height};
}

bool MainWindowCentred()
{
    GdkRectangle screen{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
    TBounds r = MainWindowFrame();
    return std::abs(r.Left - (screen.width - r.Width) / 2) <= 1 && std::abs(r.Top - (screen.height - r.Height) / 2) <= 1;
}

void ForgetSettings()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::remove((std::string(config ? config : "") + "/quorvel/HalvaneAnnouncer/settings").c_str());
    // The keyring keeps the PIN apart from the file; where there is no keyring this changes nothing.
    if (std::system("secret-tool clear item PIN > /dev/null 2>&1") == -1) {
        std::perror("secret-tool");
    }
}

namespace {

void RunXdotool(std::vector<std::string> words)
{
    words.insert(words.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    gint status = 0;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                      &error)) {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("xdotool: " + message);
    }
}

}  // namespace

void TypeKeys(const std::string& text)
{
    // xdotool sends them through the X server's test extension, as a keyboard would; a run of it per
    // stretch of plain text or named key, since its "type" takes every word after it as text.
    RunXdotool({"windowfocus", "--sync", std::to_string(mainWindowXid.load())});
    std::string run;
    auto typeRun = [&] {
        if (!run.empty()) {
            RunXdotool({"type", "--delay", "20", run});
            run.clear();
        }
    };
    for (char c : text) {
        const char* key = c == '\n' ? "Return" : c == '\x1b' ? "Escape" : c == '\b' ? "BackSpace" : c == AltS ? "alt+s" : nullptr;
        if (key) {
            typeRun();
            RunXdotool({"key", key});
        } else {
            run += c;
        }
    }
    typeRun();
}

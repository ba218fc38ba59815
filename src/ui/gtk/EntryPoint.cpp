// The Linux entry point: runs the program; an error it cannot run past ends it with exit code 1.
#include "ui/Forms.h"
#include "base/Text.h"
#include "Version.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

const char Help[] =
    "usage: halvane-announcer [--help | --version]\n"
    "\n"
    "Opens the Halvane Announcer window, with which an operator sends short text announcements to\n"
    "an announcement service over TCP port 23: fill in the host, the PIN, the message type, the\n"
    "duration and the message, then press Send. Host, PIN (kept in the keyring), duration and the\n"
    "window's position are remembered.\n"
    "\n"
    "  --help, --version\n";

int ApplicationError(const std::string& message) noexcept
{
    std::string text = ValidUtf8(ErrorBoxText(message));
    std::fprintf(stderr, "Application Error: %s\n", text.c_str());
    if (gdk_display_get_default()) {
        GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                                text.c_str());
        gtk_window_set_title(GTK_WINDOW(box), "Application Error");
        gtk_dialog_run(GTK_DIALOG(box));
        gtk_widget_destroy(box);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // The window takes no arguments; these two answer on the terminal, as the command-line tools do.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(Help, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("halvane-announcer %s\n", ANNOUNCER_VERSION);
            return 0;
        }
    }
    try {
        return ProgramMain();
    } catch (const std::exception& error) {
        return ApplicationError(error.what());
    } catch (...) {
        return ApplicationError(UnknownErrorText);
    }
}

// The Linux entry point: runs the program; an error it cannot run past ends it with exit code 1.
#include "../Forms.h"
#include "../Windows1252.h"

#include <gtk/gtk.h>

#include <cstdio>

namespace {

int ApplicationError(const std::string& message) noexcept
{
    std::string text = Windows1252ToUtf8(ErrorBoxText(message));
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

int main()
{
    try {
        return ProgramMain();
    } catch (const std::exception& error) {
        return ApplicationError(error.what());
    } catch (...) {
        return ApplicationError(UnknownErrorText);
    }
}

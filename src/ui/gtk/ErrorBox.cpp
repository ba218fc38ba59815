// The error box on GTK: the text rule's message with the error icon, modal over the window; its
// text goes to standard error instead once the display or the session is ending.
#include "ui/gtk/Native.h"

#include "base/ErrorText.h"
#include "base/Text.h"

#include <cstdio>

void TApplication::ShowErrorText(const std::string& message)
{
    if (native_->displayLost || native_->sessionEnding) {
        std::fprintf(stderr, "%s: %s\n", ValidUtf8(Title).c_str(), ValidUtf8(ErrorBoxText(message)).c_str());
        return;
    }
    GtkWindow* owner = mainForm_ ? GTK_WINDOW(mainForm_->Handle()) : nullptr;
    // Built by hand: GTK's message dialogs no longer show their kind's icon, and the error box has one.
    std::string caption = ValidUtf8(Title);
    GtkWidget* box = gtk_dialog_new_with_buttons(caption.c_str(), owner,
                                                 GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                 "_OK", GTK_RESPONSE_OK, nullptr);
    gtk_window_set_resizable(GTK_WINDOW(box), FALSE);
    bool ownerShown = owner && gtk_widget_get_visible(GTK_WIDGET(owner));
    gtk_window_set_position(GTK_WINDOW(box), ownerShown ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(row), 12);
    GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    GtkWidget* text = gtk_label_new(ValidUtf8(ErrorBoxText(message)).c_str());
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 60);
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), text, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(box))), row);
    if (AtkObject* accessible = gtk_widget_get_accessible(box)) {
        atk_object_set_role(accessible, ATK_ROLE_ALERT);
    }
    gtk_widget_show_all(row);
    native_->openBox = GTK_DIALOG(box);
    gtk_dialog_run(GTK_DIALOG(box));
    native_->openBox = nullptr;
    gtk_widget_destroy(box);
    // The keyboard back to the window, where no window manager hands it back.
    if (ownerShown) {
        gtk_window_present(owner);
    }
}

// The settings dialog on GTK3.
#include <gtk/gtk.h>

#include "platform/Platform.h"

namespace platform {
namespace {

// Return and Enter press the default button whatever has the focus: the
// list would otherwise take them to open itself. The open list is a window
// of its own and keeps its keys.
gboolean returnPressesDefault(GtkWidget* dialog, GdkEventKey* event, gpointer) {
    const guint key = event->keyval;
    if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_ISO_Enter) return FALSE;
    if ((event->state & gtk_accelerator_get_default_mod_mask()) != 0) return FALSE;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    return TRUE;
}

}  // namespace

DialogResult runSettingsDialog(const SettingsDialogContent& content, int32_t* selection) {
    *selection = -1;
    if (!gtk_init_check(nullptr, nullptr)) return DialogResult::Failed;

    GtkWidget* dialog = gtk_dialog_new();
    GtkWindow* window = GTK_WINDOW(dialog);
    gtk_window_set_title(window, content.caption);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_modal(window, TRUE);

    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(area), 8);
    gtk_box_set_spacing(GTK_BOX(area), 6);
    GtkWidget* note = gtk_label_new(content.note);
    gtk_label_set_justify(GTK_LABEL(note), GTK_JUSTIFY_CENTER);
    gtk_box_pack_start(GTK_BOX(area), note, FALSE, FALSE, 0);
    GtkWidget* list = gtk_combo_box_text_new();
    for (int32_t i = 0; i < content.entryCount; ++i)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(list), content.entries[i]);
    if (content.selection >= 0 && content.selection < content.entryCount)
        gtk_combo_box_set_active(GTK_COMBO_BOX(list), content.selection);
    gtk_box_pack_start(GTK_BOX(area), list, FALSE, FALSE, 0);

    GtkWidget* ok = gtk_dialog_add_button(GTK_DIALOG(dialog), content.okLabel, GTK_RESPONSE_OK);
    gtk_dialog_add_button(GTK_DIALOG(dialog), content.cancelLabel, GTK_RESPONSE_CANCEL);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    gtk_widget_set_can_default(ok, TRUE);
    gtk_widget_grab_default(ok);

    g_signal_connect(dialog, "key-press-event", G_CALLBACK(returnPressesDefault), nullptr);

    gtk_widget_show_all(dialog);
    gtk_widget_grab_focus(ok);
    // Escape and the close box answer GTK_RESPONSE_DELETE_EVENT: Cancel.
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    *selection = gtk_combo_box_get_active(GTK_COMBO_BOX(list));
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
    return response == GTK_RESPONSE_OK ? DialogResult::Ok : DialogResult::Cancel;
}

}  // namespace platform

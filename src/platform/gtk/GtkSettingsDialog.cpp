// The settings dialog on GTK3, shown by a child process: once started, the
// toolkit keeps its themes and its icon and font caches in memory, which
// the demo would otherwise hold for the whole show (about 15 MB). The child
// answers through a pipe and ends.
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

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

DialogResult showDialog(const SettingsDialogContent& content, int32_t* selection) {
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

// Reads or writes all of size bytes, through interruptions and short moves.
bool transferAll(int fd, void* data, std::size_t size, bool writing) {
    char* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = writing ? write(fd, at, size) : read(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

DialogResult runSettingsDialog(const SettingsDialogContent& content, int32_t* selection) {
    *selection = -1;
    int answer[2];
    if (pipe(answer) != 0) return showDialog(content, selection);
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        close(answer[0]);
        close(answer[1]);
        return showDialog(content, selection);
    }
    if (child == 0) {
        // The dialog goes with the demo if the demo is killed.
        close(answer[0]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        int32_t chosen = -1;
        int32_t result[2] = {static_cast<int32_t>(showDialog(content, &chosen)), chosen};
        _exit(transferAll(answer[1], result, sizeof result, true) ? 0 : 1);
    }
    close(answer[1]);
    int32_t result[2] = {static_cast<int32_t>(DialogResult::Failed), -1};
    // A child that ended without an answer could not show the dialog.
    if (!transferAll(answer[0], result, sizeof result, false)) result[0] = static_cast<int32_t>(DialogResult::Failed);
    close(answer[0]);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    switch (static_cast<DialogResult>(result[0])) {
        case DialogResult::Ok:
            *selection = result[1];
            return DialogResult::Ok;
        case DialogResult::Cancel:
            return DialogResult::Cancel;
        default:
            return DialogResult::Failed;
    }
}

}  // namespace platform

// The settings dialog on Win32: a modal dialog built from a template in
// memory (no resource), shown by the dialog manager.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/win32/Win32Common.h"

namespace platform {
namespace {

// Ordinals by which the dialog manager knows its built-in control classes; control() writes them
// after a 0xFFFF word in place of a class name.
constexpr WORD ButtonClass = 0x0080;
constexpr WORD StaticClass = 0x0082;
constexpr WORD ComboBoxClass = 0x0085;
constexpr WORD NoteId = 101;
constexpr WORD ListId = 100;

// A dialog template in the plain (non-extended) form: the header, then one
// item per control, each item on a four-byte boundary.
class DialogTemplate {
public:
    // Fields go out in the order DLGTEMPLATE lays down. The controls count must equal the number
    // of control() calls that follow, since the dialog manager reads exactly that many items. A
    // style with DS_SETFONT would need font fields after the caption, which are not written here.
    void header(DWORD style, WORD controls, short x, short y, short cx, short cy, const char* caption) {
        dword(style);
        dword(0);  // extended style
        word(controls);
        shorts(x, y, cx, cy);
        word(0);  // no menu
        word(0);  // the standard dialog class
        text(caption);
    }

    void control(WORD classOrdinal, DWORD style, short x, short y, short cx, short cy, WORD id, const char* label) {
        align();
        dword(style);
        dword(0);  // extended style
        shorts(x, y, cx, cy);
        word(id);
        word(0xFFFF);
        word(classOrdinal);
        text(label);
        word(0);  // no creation data
    }

    // The pointer leads into the vector's own storage, so take it only after the last control()
    // call: a further push_back may move the block.
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void word(WORD w) { words_.push_back(w); }
    void dword(DWORD d) {
        // Low word first, as a little-endian DWORD lies in memory: 0x00C80001 becomes 0x0001, then
        // 0x00C8.
        word(static_cast<WORD>(d & 0xFFFF));
        word(static_cast<WORD>(d >> 16));
    }
    void shorts(short a, short b, short c, short d) {
        for (short s : {a, b, c, d}) word(static_cast<WORD>(s));
    }
    // An empty string still writes its terminating zero, which the template needs as an empty
    // title.
    void text(const char* utf8) {
        for (wchar_t c : widen(utf8)) word(static_cast<WORD>(c));
        word(0);
    }
    // An odd count of WORDs means the end is off a four-byte boundary. The header takes 11 words
    // before its caption; a three-letter caption adds 4, making 15, so one padding word brings the
    // first item to word 16.
    void align() {
        if (words_.size() % 2) word(0);
    }

    // WORDs in a vector of DWORD-aligned storage: the vector's block is
    // aligned for any fundamental type.
    std::vector<WORD> words_;
};

// Lives on runSettingsDialog's stack, which is enough because the modal call returns only after
// the dialog has ended.
struct DialogState {
    const SettingsDialogContent* content;
    int32_t selection;
};

INT_PTR CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* state = reinterpret_cast<DialogState*>(lParam);
            // Only WM_INITDIALOG carries the state pointer, so it is stored in the dialog for
            // WM_COMMAND to fetch. Until then the slot is null, hence the check at IDOK.
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            const SettingsDialogContent& content = *state->content;
            for (int32_t i = 0; i < content.entryCount; ++i) {
                const std::wstring entry = widen(content.entries[i]);
                // The list has no CBS_SORT style, so entries keep the order they are added in and
                // a list index is also an index into content.entries.
                SendDlgItemMessageW(dialog, ListId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
            }
            // An index out of range preselects nothing; pressing OK without choosing then yields
            // -1.
            if (content.selection >= 0 && content.selection < content.entryCount)
                SendDlgItemMessageW(dialog, ListId, CB_SETCURSEL, static_cast<WPARAM>(content.selection), 0);
            SetForegroundWindow(dialog);
            // TRUE leaves it to the dialog manager to set the initial focus.
            return TRUE;
        }
        case WM_COMMAND: {
            auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
            switch (LOWORD(wParam)) {
                case IDOK: {
                    const LRESULT chosen = SendDlgItemMessageW(dialog, ListId, CB_GETCURSEL, 0, 0);
                    if (state) state->selection = chosen == CB_ERR ? -1 : static_cast<int32_t>(chosen);
                    // The end codes are 1 for OK and 0 for cancel, leaving -1 to mean that the
                    // dialog could not be shown.
                    EndDialog(dialog, 1);
                    return TRUE;
                }
                case IDCANCEL:  // the second button, Escape and the close box
                    EndDialog(dialog, 0);
                    return TRUE;
                default:
                    return FALSE;
            }
        }
        default:
            return FALSE;
    }
}

}  // namespace

// The selection stays -1 on Cancel and Failed, and can be -1 on Ok too when no entry was chosen,
// so callers must check it as well as the result.
DialogResult runSettingsDialog(const SettingsDialogContent& content, int32_t* selection) {
    *selection = -1;
    DialogTemplate dialog;
    // The 4 is the number of control() calls below. Positions and sizes are in dialog units, which
    // scale with the dialog's font, not in pixels.
    dialog.header(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME, 4, 0, 0, 100, 50, content.caption);
    dialog.control(ButtonClass, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 5, 30, 40, 15, IDOK, content.okLabel);
    dialog.control(ButtonClass, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 55, 30, 40, 15, IDCANCEL, content.cancelLabel);
    dialog.control(StaticClass, WS_CHILD | WS_VISIBLE | SS_CENTER, 5, 5, 90, 10, NoteId, content.note);
    // For a drop-down list the height of 40 includes the opened list, so it may reach past the
    // dialog's own height of 50 from y = 15.
    dialog.control(ComboBoxClass, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, 5, 15, 90, 40,
                   ListId, "");

    DialogState state{&content, -1};
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.get(), nullptr,
                                                   &dialogProcedure, reinterpret_cast<LPARAM>(&state));
    // The error must be recorded before any other system call can replace the thread's last error
    // code.
    if (result == -1) {
        rememberSystemError("cannot show the settings dialog");
        return DialogResult::Failed;
    }
    if (result == 0) return DialogResult::Cancel;
    *selection = state.selection;
    return DialogResult::Ok;
}

}  // namespace platform

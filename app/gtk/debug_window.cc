// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gtk/debug_window.h"

#include "app/gtk/gtk_dialogs.h"

namespace kora {

TDebugform::TDebugform() {
    set_title("KoraSK Debug-Logging");
    set_default_size(527, 601);
    move(10, 36);

    DebugMemo.set_editable(false);
    DebugMemo.set_cursor_visible(false);
    DebugMemo.set_monospace(true);
    DebugMemo.signal_button_press_event().connect(sigc::mem_fun(*this, &TDebugform::OnButtonPress), false);
    scroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    scroll_.add(DebugMemo);
    add(scroll_);

    MenuItem1.signal_activate().connect(sigc::mem_fun(*this, &TDebugform::MenuItem1Click));
    popup_.append(MenuItem1);
    popup_.show_all();
    popup_.attach_to_widget(DebugMemo);
    show_all_children();
}

void TDebugform::AppendLine(const std::string& text) {
    auto buffer = DebugMemo.get_buffer();
    std::string line = GtkDialogs::DisplayText(text);
    if (buffer->size() > 0) line.insert(line.begin(), '\n');
    buffer->insert(buffer->end(), line);
    // The memo keeps the newest lines only: a long session (or a flood of
    // replies) must not make the window ever larger and slower.
    const int zeilen = buffer->get_line_count();
    if (zeilen > kMaxZeilen) buffer->erase(buffer->begin(), buffer->get_iter_at_line(zeilen - kMaxZeilen + kMaxZeilen / 10));
    // Lines are cut by the log, but many long ones still add up: the memo
    // is bounded by characters as well, dropping whole lines from the top.
    const int zeichen = buffer->size();
    if (zeichen > kMaxZeichen) {
        auto cut = buffer->get_iter_at_offset(zeichen - kMaxZeichen + kMaxZeichen / 10);
        if (!cut.starts_line()) cut.forward_line();
        buffer->erase(buffer->begin(), cut);
    }
    if (get_visible()) {
        auto end = buffer->create_mark(buffer->end());
        DebugMemo.scroll_to(end);
        buffer->delete_mark(end);
    }
}

void TDebugform::MenuItem1Click() { DebugMemo.get_buffer()->set_text(""); }

std::string TDebugform::Text() const { return DebugMemo.get_buffer()->get_text(); }

bool TDebugform::OnButtonPress(GdkEventButton* event) {
    if (event->type == GDK_BUTTON_PRESS && event->button == 3) {
        popup_.popup_at_pointer(reinterpret_cast<GdkEvent*>(event));
        return true;
    }
    return false;
}

}  // namespace kora

// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/gtk/file_forms.h"

#include <atkmm/object.h>
#include "base/gtk/work_area.h"

#include <glib.h>
#include <gtkmm/filechooserdialog.h>

#include <algorithm>

#include "base/text_util.h"

namespace kora {

namespace {

// Outside text for a widget: valid UTF-8, "\r\n" and "\r" as line breaks.
Glib::ustring Zeilen(const std::string& text) {
    // Turns both "\r\n" and a lone "\r" into "\n": the pair becomes one break because i skips its
    // '\n'. For example, "a\r\nb\rc" becomes "a\nb\nc". The result then goes through RepairUtf8.
    std::string t;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            t += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            t += text[i];
        }
    }
    return RepairUtf8(t);
}

// Makes the label plain text, left-aligned and wrapping, with margins of 10 on both sides and 6 at
// the top.
void Links(Gtk::Label& label) {
    label.set_use_markup(false);
    label.set_xalign(0);
    label.set_line_wrap(true);
    label.set_margin_start(10);
    label.set_margin_end(10);
    label.set_margin_top(6);
}

}  // namespace

// ---- TAusteilForm -----------------------------------------------------------

TAusteilForm::TAusteilForm(AusteilDialog& dialog) : Gtk::Dialog("Dateien Austeilen", true), dialog_(dialog) {
    // From top to bottom the content is: path, user list, scrolled check list, progress.
    set_default_size(460, 420);
    Links(ST_Pfad);
    Links(ST_Userlist);
    Links(ST_Fortschritt);
    ST_Pfad.set_selectable(false);
    CLB_Files.set_selection_mode(Gtk::SELECTION_NONE);
    CLB_Files.get_accessible()->set_name("Dateien");
    CLB_Files.get_accessible()->set_name("Dateien");
    scroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    scroll_.set_shadow_type(Gtk::SHADOW_IN);
    scroll_.set_border_width(8);
    scroll_.add(CLB_Files);
    auto* box = get_content_area();
    box->pack_start(ST_Pfad, Gtk::PACK_SHRINK);
    box->pack_start(ST_Userlist, Gtk::PACK_SHRINK);
    box->pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
    box->pack_start(ST_Fortschritt, Gtk::PACK_SHRINK);
    get_action_area()->pack_start(BT_hinzufuegen, Gtk::PACK_SHRINK);
    get_action_area()->pack_start(BT_Austeil, Gtk::PACK_SHRINK);
    // Only Abbrechen closes the form by itself. The two packed buttons answer nothing directly,
    // and kAusteilen comes only through BT_AusteilClick.
    BT_Abbrechen = add_button("Abbrechen", AusteilDialog::kAbbrechen);
    BT_hinzufuegen.signal_clicked().connect([this] { BT_hinzufuegenClick(); });
    BT_Austeil.signal_clicked().connect([this] { BT_AusteilClick(); });
    // Files and folders from a file manager.
    std::vector<Gtk::TargetEntry> targets{Gtk::TargetEntry("text/uri-list")};
    // With DEST_DEFAULT_ALL, GTK handles the drag motion, the highlight and the data request;
    // OnDrop then receives the URIs.
    drag_dest_set(targets, Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_COPY);
    signal_drag_data_received().connect(sigc::mem_fun(*this, &TAusteilForm::OnDrop));
    // Opens a GTK open dialog in the given folder and returns the chosen file, or an empty string
    // on cancel. The member can be replaced.
    ChooseFile = [this](const std::string& folder) {
        Gtk::FileChooserDialog chooser(*this, "Datei hinzufügen", Gtk::FILE_CHOOSER_ACTION_OPEN);
        chooser.add_button("Abbrechen", Gtk::RESPONSE_CANCEL);
        chooser.add_button("Öffnen", Gtk::RESPONSE_OK);
        chooser.set_current_folder(folder);
        return chooser.run() == Gtk::RESPONSE_OK ? std::string(chooser.get_filename()) : std::string();
    };
    // Each change of the dialog redraws the form. The connection is kept so that the destructor
    // can cut it, because in AusteilForm the dialog outlives the form.
    changed_ = dialog_.signal_changed().connect([this] { Render(); });
    show_all_children();
    Render();
}

TAusteilForm::~TAusteilForm() { changed_.disconnect(); }

void TAusteilForm::Render() {
    // rendering_ makes the toggled handlers ignore the set_active calls made during a rebuild.
    // While files are being copied, both buttons stay disabled.
    rendering_ = true;
    ST_Pfad.set_text(Zeilen(dialog_.ST_Pfad()));
    ST_Userlist.set_text(Zeilen(dialog_.ST_Userlist()));
    ST_Userlist.set_visible(!dialog_.ST_Userlist().empty());
    ST_Fortschritt.set_text(Zeilen(dialog_.Fortschritt()));
    ST_Fortschritt.set_visible(dialog_.Kopiert());
    scroll_.set_visible(dialog_.ListeSichtbar());
    BT_hinzufuegen.set_sensitive(dialog_.HinzufuegenAktiv() && !dialog_.Kopiert());
    BT_Austeil.set_sensitive(!dialog_.Kopiert());
    // The list is built again only when it changed (not for each progress step).
    if (!listeGebaut_ || shown_ != dialog_.CLB_Files()) {
        // The children are the rows the ListBox made for each appended check. Each row is removed
        // and then deleted, which also frees its check button.
        for (auto* child : CLB_Files.get_children()) {
            CLB_Files.remove(*child);
            delete child;
        }
        checks.clear();
        shown_ = dialog_.CLB_Files();
        for (std::size_t i = 0; i < shown_.size(); ++i) {
            auto* check = Gtk::make_managed<Gtk::CheckButton>(Zeilen(shown_[i].text));
            check->set_active(shown_[i].angehakt);
            // The handler captures the index i and the check pointer. The pointers in checks
            // become invalid at the next rebuild.
            check->signal_toggled().connect([this, i, check] {
                if (rendering_) return;
                dialog_.SetAngehakt(i, check->get_active());
                if (i < shown_.size()) shown_[i].angehakt = check->get_active();
            });
            CLB_Files.append(*check);
            checks.push_back(check);
        }
        CLB_Files.show_all();
        listeGebaut_ = true;
    }
    rendering_ = false;
}

std::vector<std::string> TAusteilForm::DroppedPaths(const std::vector<Glib::ustring>& uris) {
    std::vector<std::string> paths;
    for (const auto& uri : uris) {
        gchar* host = nullptr;
        gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);  // nullptr: not a local file
        if (path && *path && (!host || std::string(host) == "localhost")) paths.emplace_back(path);
        g_free(path);
        g_free(host);
    }
    return paths;
}

void TAusteilForm::OnDrop(const Glib::RefPtr<Gdk::DragContext>& context, int, int, const Gtk::SelectionData& data,
                          guint, guint time) {
    const std::vector<std::string> paths = DroppedPaths(data.get_uris());
    // Reports the drop as a success only when at least one path came out. The second argument,
    // false, means a copy and not a move.
    context->drag_finish(!paths.empty(), false, time);
    if (!paths.empty()) dialog_.DropFiles(paths);
}

void TAusteilForm::BT_hinzufuegenClick() {
    if (!ChooseFile) return;
    const std::string path = ChooseFile(dialog_.AusteilPfad());
    // An empty result, that is a cancel, adds nothing.
    if (!path.empty()) dialog_.BT_hinzufuegenClick(path);
}

void TAusteilForm::BT_AusteilClick() {
    // Closes the form only when the dialog accepts the start; otherwise the form stays open.
    if (dialog_.BT_AusteilClick()) response(AusteilDialog::kAusteilen);
}

// ---- TEinsammelForm ---------------------------------------------------------

TEinsammelForm::TEinsammelForm(EinsammelDialog& dialog) : Gtk::Dialog("Einsammeln", true) {
    // The form keeps no reference to the dialog. It reads the dialog here only, and EinsammelForm
    // writes the choice back after run.
    set_default_size(420, 360);
    Links(Label1);
    Links(Label2);
    Label1.set_text(Zeilen(EinsammelDialog::kLabel1));
    Label2.set_text(Zeilen(dialog.Label2()));
    UserMemo.set_editable(false);
    UserMemo.set_cursor_visible(false);
    UserMemo.get_buffer()->set_text(Zeilen(dialog.UserMemo()));
    scroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    scroll_.set_shadow_type(Gtk::SHADOW_IN);
    scroll_.set_border_width(8);
    scroll_.add(UserMemo);
    RB_behalten.join_group(RB_loeschen);
    (dialog.RG_loesch == 0 ? RB_loeschen : RB_behalten).set_active(true);
    RB_loeschen.set_margin_start(10);
    RB_behalten.set_margin_start(10);
    auto* box = get_content_area();
    box->pack_start(Label1, Gtk::PACK_SHRINK);
    box->pack_start(Label2, Gtk::PACK_SHRINK);
    box->pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
    box->pack_start(RB_loeschen, Gtk::PACK_SHRINK);
    box->pack_start(RB_behalten, Gtk::PACK_SHRINK);
    BT_Abbrechen = add_button("Abbrechen", Gtk::RESPONSE_CANCEL);
    BT_Einsammeln = add_button("Einsammeln", Gtk::RESPONSE_YES);
    show_all_children();
}

// ---- the port -----------------------------------------------------------------

void GtkFileForms::Place(Gtk::Dialog& form, bool right) {
    // Without a parent the form is centred on the screen.
    if (!parent_) {
        form.set_position(Gtk::WIN_POS_CENTER);
        return;
    }
    form.set_transient_for(*parent_);
    form.signal_map().connect([this, &form, right] {
        int px = 0, py = 0, pw = 0, ph = 0, w = 0, h = 0;
        parent_->get_position(px, py);
        parent_->get_size(pw, ph);
        form.get_size(w, h);
        // Lines the form up with the parent's left or right edge and centres it vertically on the
        // parent, never above the parent's top. For example, with ph 600 and h 360, y = py + 120.
        MoveInsideWorkArea(form, right ? px + pw - w : px, py + std::max(0, (ph - h) / 2));
    });
}

void GtkFileForms::AusteilForm(AusteilDialog& dialog, bool right) {
    TAusteilForm form(dialog);
    Place(form, right);
    // The form is shown before run so that OnAusteilShown gets a visible form.
    form.show();
    if (OnAusteilShown) OnAusteilShown(form);
    const int response = form.run();
    // Any response other than kAusteilen, closing the window included, counts as a cancel.
    if (response != AusteilDialog::kAusteilen) dialog.BT_AbbrechenClick();
}

bool GtkFileForms::EinsammelForm(EinsammelDialog& dialog, bool right) {
    TEinsammelForm form(dialog);
    Place(form, right);
    form.show();
    const int response = form.run();
    // The choice is written back even after a cancel; only RESPONSE_YES counts as confirmed.
    dialog.RG_loesch = form.RB_loeschen.get_active() ? 0 : 1;
    return response == Gtk::RESPONSE_YES;
}

}  // namespace kora

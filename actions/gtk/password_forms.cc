// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/gtk/password_forms.h"

#include <atkmm/object.h>
#include "base/gtk/work_area.h"

#include "base/text_util.h"

#include <glibmm/main.h>
#include <pangomm/attributes.h>
#include <pangomm/attrlist.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>
#include <tuple>
#include <utility>

namespace kora {

namespace {

// Outside text for a widget: GTK needs valid UTF-8.
Glib::ustring Gueltig(const std::string& text) { return RepairUtf8(text); }

// "\r" between lines, as the console writes its texts.
std::string Zeilen(std::string text) {
    // Each '\r' becomes '\n', so the label shows the console's lines as separate lines.
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

void Farbe(Gtk::Label& label, bool gruen) {
    // Pango colours use 0..65535 per channel, and 128 * 257 scales the 8-bit value 128 to that
    // range (255 * 257 = 65535).
    Pango::AttrList attrs;
    // Green is red 0, green 128, blue 0; red is full red.
    Pango::Attribute a = gruen ? Pango::Attribute::create_attr_foreground(0, 128 * 257, 0)
                               : Pango::Attribute::create_attr_foreground(65535, 0, 0);
    attrs.insert(a);
    label.set_attributes(attrs);
}

// On show: ST_OK hidden, its text red, "Passwort Setzen" disabled.
void StartZustand(Gtk::Label& st_ok, Gtk::Button* setzen) {
    st_ok.set_use_markup(false);
    st_ok.set_justify(Gtk::JUSTIFY_CENTER);
    // no_show_all keeps show_all_children in the constructors from revealing ST_OK; only
    // ZeigeRichtlinie's set_visible shows it.
    st_ok.set_no_show_all(true);
    st_ok.hide();
    Farbe(st_ok, false);
    setzen->set_sensitive(false);
}

void Rand(Gtk::Widget& w) {
    w.set_margin_start(10);
    w.set_margin_end(10);
    w.set_margin_top(4);
}

// The lower part both password dialogs share, below what the dialog has
// packed already: the caption (Label2), the password field, ST_OK, the
// buttons "Passwort Setzen" and "Abbrechen" (the default), in the start
// state. Returns the two buttons.
std::pair<Gtk::Button*, Gtk::Button*> PasswortTeil(Gtk::Dialog& d, Gtk::Label& label2, Gtk::Entry& password,
                                                   Gtk::Label& st_ok) {
    // Packing appends to the content area, so this part lands below whatever the calling
    // constructor packed before the call.
    Gtk::Box* c = d.get_content_area();
    label2.set_xalign(0);
    Rand(label2);
    c->pack_start(label2, Gtk::PACK_SHRINK);
    Rand(password);
    c->pack_start(password, Gtk::PACK_SHRINK);
    Rand(st_ok);
    st_ok.set_margin_bottom(6);
    c->pack_start(st_ok, Gtk::PACK_SHRINK);
    Gtk::Button* setzen = d.add_button("Passwort Setzen", Gtk::RESPONSE_OK);
    Gtk::Button* abbrechen = d.add_button("Abbrechen", Gtk::RESPONSE_CANCEL);
    // The default response is cancel, so the dialog's default action never sets a password.
    d.set_default_response(Gtk::RESPONSE_CANCEL);
    // Runs after add_button because the start state disables the "Passwort Setzen" button just
    // created.
    StartZustand(st_ok, setzen);
    return {setzen, abbrechen};
}

// Empties a password field: its text and what it may hold for undo.
void Leeren(Gtk::Entry& e) {
    e.set_text("");
    e.get_buffer()->set_text("");
}

}  // namespace

bool ZeigeRichtlinie(Gtk::Label& st_ok, const std::string& passwort) {
    const bool erfuellt = RichtlinieErfuellt(passwort);
    // ST_OK shows only for a non-empty password, but its text and colour are updated either way,
    // so they are current when it next shows.
    st_ok.set_visible(!passwort.empty());
    st_ok.set_text(Zeilen(RichtlinienText(passwort)));
    Farbe(st_ok, erfuellt);
    return erfuellt;
}

// ---- TPasswordForm ----------------------------------------------------------

TPasswordForm::TPasswordForm(const std::string& gruppe, const std::vector<std::string>& mitglieder)
    : Gtk::Dialog("Passwörter neu setzen", true), Label1(Gueltig("KLasse: " + gruppe)) {
    set_resizable(false);
    set_position(Gtk::WIN_POS_CENTER);
    KeepInsideWorkArea(*this);
    Gtk::Box* c = get_content_area();
    Label1.set_use_markup(false);
    Label1.set_xalign(0);
    Rand(Label1);
    c->pack_start(Label1, Gtk::PACK_SHRINK);
    Rand(CheckBox1);
    c->pack_start(CheckBox1, Gtk::PACK_SHRINK);
    // One check box per member, in the given order, so CLB_schueler[i] belongs to mitglieder[i];
    // PasswordForm depends on this index match to carry the ticks in and out.
    for (const auto& m : mitglieder) {
        // The false turns off mnemonics, so an underscore in a name shows as an underscore.
        auto b = std::make_unique<Gtk::CheckButton>(Gueltig(m), false);
        liste_.pack_start(*b, Gtk::PACK_SHRINK);
        CLB_schueler.push_back(std::move(b));
    }
    scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroll_.set_shadow_type(Gtk::SHADOW_IN);
    scroll_.set_size_request(260, 260);
    scroll_.add(liste_);
    Rand(scroll_);
    c->pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
    std::tie(BT_Setzen, BT_Abbrechen) = PasswortTeil(*this, Label2, ED_Password, ST_OK);
    // The handlers are connected only after the widgets are set up, so building the form fires
    // none of them; a later set_text on the password does run ED_PasswordChange.
    CheckBox1.signal_toggled().connect([this] { CheckBox1Change(); });
    ED_Password.signal_changed().connect([this] { ED_PasswordChange(); });
    ED_Password.get_accessible()->set_name("Neues Passwort");
    show_all_children();
}

TPasswordForm::~TPasswordForm() { Leeren(ED_Password); }

void TPasswordForm::ED_PasswordChange() {
    // Enables "Passwort Setzen" exactly when the policy is met; how many members are ticked does
    // not matter.
    BT_Setzen->set_sensitive(ZeigeRichtlinie(ST_OK, ED_Password.get_text()));
}

void TPasswordForm::CheckBox1Change() {
    // Sets every member to the select-all box's state; ticking single members by hand does not
    // change CheckBox1.
    for (auto& b : CLB_schueler) b->set_active(CheckBox1.get_active());
}

// ---- TEinzelPassForm1 ---------------------------------------------------------

TEinzelPassForm1::TEinzelPassForm1() : Gtk::Dialog("Passwort eines Schülers setzen", true) {
    set_resizable(false);
    set_position(Gtk::WIN_POS_CENTER);
    KeepInsideWorkArea(*this);
    Gtk::Box* c = get_content_area();
    for (Gtk::Label* l : {&Label1, &klasseLabel, &nameLabel}) {
        l->set_use_markup(false);
        l->set_xalign(0);
        Rand(*l);
    }
    Rand(ED_Klasse);
    Rand(Ed_Name);
    Ed_Name.set_margin_bottom(10);
    // Enter in the name field triggers the default response, which is "Suchen" (RESPONSE_OK, set
    // below).
    Ed_Name.set_activates_default(true);
    ED_Klasse.get_accessible()->set_name("Klasse");
    Ed_Name.get_accessible()->set_name("Benutzername des Schülers");
    c->pack_start(Label1, Gtk::PACK_SHRINK);
    c->pack_start(klasseLabel, Gtk::PACK_SHRINK);
    c->pack_start(ED_Klasse, Gtk::PACK_SHRINK);
    c->pack_start(nameLabel, Gtk::PACK_SHRINK);
    c->pack_start(Ed_Name, Gtk::PACK_SHRINK);
    BT_Abbrechen = add_button("Abbrechen", Gtk::RESPONSE_CANCEL);
    BT_suchen = add_button("Suchen", Gtk::RESPONSE_OK);
    set_default_response(Gtk::RESPONSE_OK);
    // Both fields start empty, so a new search never shows earlier input.
    ED_Klasse.set_text("");
    Ed_Name.set_text("");
    show_all_children();
}

// ---- TEinzelPassForm2 ---------------------------------------------------------

TEinzelPassForm2::TEinzelPassForm2(const std::string& klasse, const std::vector<std::string>& schueler,
                                   int selected)
    : Gtk::Dialog("Passwort eines Schülers setzen", true), Label1(Gueltig("Klasse: " + klasse)) {
    set_resizable(false);
    set_position(Gtk::WIN_POS_CENTER);
    KeepInsideWorkArea(*this);
    Gtk::Box* c = get_content_area();
    Label1.set_use_markup(false);
    Label1.set_xalign(0);
    Rand(Label1);
    c->pack_start(Label1, Gtk::PACK_SHRINK);
    // The group is taken from keiner_, which is never packed; making it active deselects every
    // visible pupil.
    Gtk::RadioButton::Group group = keiner_.get_group();
    for (const auto& s : schueler) {
        auto b = std::make_unique<Gtk::RadioButton>(group, Gueltig(s), false);
        Rand(*b);
        c->pack_start(*b, Gtk::PACK_SHRINK);
        RG_Schueler.push_back(std::move(b));
    }
    // keiner_ is activated first, so an out-of-range selected such as -1 or the list's size leaves
    // no pupil chosen.
    keiner_.set_active(true);
    if (selected >= 0 && selected < static_cast<int>(RG_Schueler.size()))
        RG_Schueler[static_cast<std::size_t>(selected)]->set_active(true);
    std::tie(BT_Setzen, BT_Abbrechen) = PasswortTeil(*this, Label2, ED_Password, ST_OK);
    // toggled fires both for the item losing the selection and for the one gaining it; each call
    // only re-evaluates the button, so the double call does no harm.
    for (auto& b : RG_Schueler) b->signal_toggled().connect([this] { RG_SchuelerSelectionChanged(); });
    ED_Password.signal_changed().connect([this] { ED_PasswordChange(); });
    ED_Password.get_accessible()->set_name("Neues Passwort");
    show_all_children();
}

TEinzelPassForm2::~TEinzelPassForm2() { Leeren(ED_Password); }

// Returns the index of the first active visible item, or -1 while keiner_ holds the selection.
int TEinzelPassForm2::Selected() const {
    for (std::size_t i = 0; i < RG_Schueler.size(); ++i)
        if (RG_Schueler[i]->get_active()) return static_cast<int>(i);
    return -1;
}

void TEinzelPassForm2::ED_PasswordChange() {
    // The policy result is stored in erfuellt_ so that a change of pupil can re-enable the button
    // without checking the password again.
    erfuellt_ = ZeigeRichtlinie(ST_OK, ED_Password.get_text());
    BT_Setzen->set_sensitive(erfuellt_ && Selected() >= 0);
}

void TEinzelPassForm2::RG_SchuelerSelectionChanged() { BT_Setzen->set_sensitive(erfuellt_ && Selected() >= 0); }

// ---- the port -------------------------------------------------------------------

void GtkPasswordForms::Shown(Gtk::Dialog& form) {
    // From the dialog's own loop, so that a response given there ends it.
    // The idle ends with the form: a form ended before its first idle turn
    // is never reported.
    if (OnShown) Glib::signal_idle().connect_once(sigc::track_obj([this, &form] { OnShown(form); }, form));
}

void GtkPasswordForms::Place(Gtk::Dialog& form) {
    // Without a parent the form is neither transient nor attached to any window; it is still
    // centred and kept inside the work area.
    if (parent_) form.set_transient_for(*parent_);
    form.set_position(Gtk::WIN_POS_CENTER);
    KeepInsideWorkArea(form);
}

bool GtkPasswordForms::PasswordForm(const std::string& gruppe, const std::vector<std::string>& mitglieder,
                                    std::vector<bool>& checked, std::string& password) {
    TPasswordForm form(gruppe, mitglieder);
    // Shown again after a refusal: the ticks and the password as they were.
    for (std::size_t i = 0; i < form.CLB_schueler.size() && i < checked.size(); ++i)
        form.CLB_schueler[i]->set_active(checked[i]);
    // set_text fires ED_PasswordChange, so ST_OK and the button match the restored password at
    // once.
    if (!password.empty()) form.ED_Password.set_text(password);
    Place(form);
    form.show();
    // Shown only schedules an idle callback, so OnShown runs once run() has started the dialog's
    // own loop.
    Shown(form);
    const int response = form.run();
    // checked is rebuilt with exactly one entry per member, all false, before the current ticks
    // are copied in.
    checked.assign(mitglieder.size(), false);
    for (std::size_t i = 0; i < form.CLB_schueler.size() && i < checked.size(); ++i)
        checked[i] = form.CLB_schueler[i]->get_active();
    password = form.ED_Password.get_text();
    // The text is copied out first, then the field is emptied; the destructor empties it once
    // more.
    Leeren(form.ED_Password);
    // Any response other than OK, such as closing the window, returns false, but checked and
    // password are updated in every case.
    return response == Gtk::RESPONSE_OK;
}

bool GtkPasswordForms::EinzelPassForm1(std::string& klasse, std::string& name) {
    TEinzelPassForm1 form;
    Place(form);
    form.show();
    Shown(form);
    const int response = form.run();
    // Class and name are passed back whatever the response, so the caller sees the last input even
    // after "Abbrechen".
    klasse = form.ED_Klasse.get_text();
    name = form.Ed_Name.get_text();
    return response == Gtk::RESPONSE_OK;
}

bool GtkPasswordForms::EinzelPassForm2(const std::string& klasse, const std::vector<std::string>& schueler,
                                       int& selected, std::string& password) {
    TEinzelPassForm2 form(klasse, schueler, selected);
    Place(form);
    form.show();
    Shown(form);
    const int response = form.run();
    // Returns -1 when no pupil is selected.
    selected = form.Selected();
    password = form.ED_Password.get_text();
    Leeren(form.ED_Password);
    return response == Gtk::RESPONSE_OK;
}

}  // namespace kora

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The configuration dialog's logic (form TKonfigForm, "Programm
// Konfiguration"), free of any toolkit: its five pages and their fields,
// which of them a teacher may change (only the page "User Interface") and
// which only an administrator, the rules between the check boxes, the
// checks of a save, the new settings a save gives, and the writing of the
// personal configuration file (only the keys that changed; every other key
// and section of the file stays).
//
// Use (menu "Konfiguration" -> "Programm"):
//   KonfigDialog dialog(settings, umgebung, dialogs);
//   dialog.OnGespeichert = [&](const Settings& neu) { owner.ReplaceSettings(neu); };
//   if (dialog.FormShow()) form.Zeigen(dialog);   // modal; "Speichern" calls BT_SpeichernClick
//
// The form shows the fields of KonfigFelder() page by page, sets what the
// teacher types with SetText / SetChecked / SetAuswahl and shows the state
// of Feld(name) again after each change (the rules may change other fields).
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/dialog_port.h"
#include "settings/setting_table.h"
#include "settings/settings.h"

namespace kora {

enum class KonfigSeite { UserInterface, Sichtbarkeit, Raumsteuerung, Clients, Extras };
inline constexpr std::array<const char*, 5> kKonfigSeiten = {"User Interface", "Sichtbarkeit", "Raumsteuerung",
                                                              "Clients", "Extras"};

enum class FeldArt {
    Schalter,   // check box
    Zahl,       // edit parsed as a decimal number (fallback when it is not one)
    Text,       // edit taken as typed
    Auswahl,    // radio group (RG_VNCClient: 0 = "vncviewer", 1 = "remmina")
    Ueberschrift,  // a caption line without a value
};

// One control of the dialog. A field with a key names the Settings field
// it shows (a member pointer: a field that does not exist does not
// compile); section, key and effect come from that field's row of the key
// table (SettingKeys) when the field table is made.
struct KonfigFeld {
    const char* name;     // the control: "CB_Statusbar", "ED_Skalierung", ...
    KonfigSeite seite;
    FeldArt art;
    const char* label;    // caption of a check box, label before an edit
    std::optional<SettingMember> feld{};  // none: no key of its own
    std::optional<int> ersatz{};  // Zahl: the value when the text is not a number (none: the key's default)
    bool sichtbar = true;  // false: kept, never shown (ED_VNCText, ED_VNCTextWin)
    // From the key table:
    const SettingKey* einstellung = nullptr;  // the row of feld
    const char* section = nullptr;  // INI section of the key; nullptr: no key of its own
    const char* key = nullptr;      // INI key
    Wirkung wirkung = Wirkung::Neustart;
};

// Every field in the order of the pages.
const std::vector<KonfigFeld>& KonfigFelder();
// The field of a control; nullptr when there is none.
const KonfigFeld* FindeKonfigFeld(std::string_view name);

// The configuration file every teacher PC reads when the console runs
// installed: the main file in the program folder is a link into a folder
// ".../etc/korask" (the package's /etc/korask/kora_sk.cfg); "" otherwise
// (a program folder of its own, as on the school server). The advice
// after a save names it.
std::string SystemKonfigDatei(const std::string& hauptDatei);

// What the dialog knows about the person and the machine.
struct KonfigUmgebung {
    bool istAdmin = false;        // program administrator (AdminUsers and the log-on user)
    bool lmn7 = false;            // LMN7Umgebung, set at log-on
    std::string homeDir;          // the meaning of "~"
    std::string benutzer;         // the log-on user name (Benutzer)
    std::string systemBenutzer;   // the user name of the PC (BenutzerName)
};

// The state of one control.
struct FeldZustand {
    std::string text;   // Zahl, Text
    bool an = false;    // Schalter
    int auswahl = 0;    // Auswahl
    bool enabled = true;
    bool visible = true;
    bool rot = false;   // path fields: the file named does not exist
};

// The port through which the owner shows the dialog: the GTK form, or a
// stand-in in tests. Zeigen returns when the dialog is closed.
class KonfigFormPort {
public:
    virtual ~KonfigFormPort() = default;
    virtual void Zeigen(class KonfigDialog& dialog) = 0;
};

class KonfigDialog {
public:
    static constexpr const char* kCaption = "Programm Konfiguration";
    static constexpr const char* kHomeIniStandard = "~/.kora/kora_sk.cfg";
    static constexpr const char* kHomeIniWinStandard = "H:\\.kora\\kora_sk.cfg";

    KonfigDialog(const Settings& inForce, KonfigUmgebung umgebung, DialogPort& dialogs);

    // FormShow: chooses the personal file (creating its folder), offers an
    // administrator to start from a copy of the main file, fills the fields
    // and limits a teacher to the first page. False when the dialog is not
    // to open (the administrator cancelled, or the copy failed).
    bool FormShow();

    const FeldZustand& Feld(std::string_view name) const;
    // A teacher edits only the page "User Interface".
    bool SeiteAktiv(KonfigSeite seite) const;
    bool IstAdmin() const { return umgebung_.istAdmin; }
    // The settings in force when the dialog opened.
    const Settings& InForce() const { return inForce_; }

    // The teacher's edits. They apply the dialog's rules (CB_GetinfoChange,
    // CB_getscreenChange, CB_HomeIniChange); a disabled field stays as it is.
    void SetText(std::string_view name, const std::string& text);
    void SetChecked(std::string_view name, bool on);
    void SetAuswahl(std::string_view name, int index);

    // "Speichern": checks the values, stores them in the running program
    // (OnGespeichert) and writes the changed keys into the personal file;
    // the dialog stays open. False when the save was refused (intervals
    // below 10 ms, or the administrator said No to the user question).
    bool BT_SpeichernClick();
    // The owner takes the new settings (applied at once where possible).
    std::function<void(const Settings&)> OnGespeichert;

    // The settings the fields give (step 4 of a save: fallbacks, limits).
    Settings Werte() const;
    // The personal file the dialog writes.
    const std::string& Datei() const { return datei_; }
    // The keys the last save wrote ("Programm/xpos", "KoraDienst/mitUhr",
    // "-Programm/HomeIniPfad" for a key removed) and whether it succeeded.
    const std::vector<std::string>& Geschrieben() const { return geschrieben_; }
    bool LetztesSchreibenOk() const { return schreibenOk_; }
    // The labels of the changed settings that take effect only after a restart.
    static std::vector<std::string> NeustartNoetig(const Settings& alt, const Settings& neu);

private:
    FeldZustand& Zustand(std::string_view name);
    void Fuellen();
    bool Aendern(std::string_view name) const;

    Settings inForce_;
    Settings basis_;  // what the file holds as far as the dialog knows (changes are written against it)
    KonfigUmgebung umgebung_;
    DialogPort& dialogs_;
    std::string datei_;
    std::vector<FeldZustand> felder_;
    std::vector<std::string> geschrieben_;
    bool schreibenOk_ = false;
};

}  // namespace kora

// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/layout_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/file_writer.h"
#include "base/text_util.h"
#include "roomview/comma_text.h"

namespace kora {

namespace {

// Name of the section whose Raumanzahl and Raumnamen keys list the rooms that have a layout.
constexpr const char* kLayout = "Layout";
// The largest layout file copied into the personal one (as large as any
// INI file the console reads).
constexpr std::size_t kMaxLayoutCopy = 4 * 1024 * 1024;

// A missing key and text that does not parse both give 0, so callers treat them alike; for
// example, a missing Raumanzahl makes LayoutRaumnamen report no rooms.
int Zahl(const std::optional<std::string>& text) {
    int n = 0;
    if (!text || !ParseInt(*text, n)) return 0;
    return n;
}

// Text that does not parse gives 0, and other values are clamped into 0..kMaxLayoutKoordinate; for
// example, "-5" becomes 0 and "20000" becomes 16384.
int Koordinate(const std::string& text) {
    int n = 0;
    if (!ParseInt(text, n)) return 0;
    return std::clamp(n, 0, kMaxLayoutKoordinate);
}

// Creates only the last directory level of datei's path, with mode 0755. It returns true when the
// path has no directory part or the directory already exists. On failure it returns false and puts
// the strerror text in fehler.
bool OrdnerAnlegen(const std::string& datei, std::string& fehler) {
    std::string ordner = DirectoryOf(datei);
    if (ordner.empty() || DirectoryExists(ordner)) return true;
    if (mkdir(ordner.c_str(), 0755) == 0) return true;
    fehler = std::strerror(errno);
    return false;
}

}  // namespace

std::string PersoenlicheLayoutDatei(const std::string& home) { return home + "/.kora/" + kLayoutDateiName; }

// The personal file wins only when it exists, and an empty home always gives the shared file in
// the program directory.
std::string LayoutDateiPfad(const std::string& programmVerzeichnis, const std::string& home) {
    if (!home.empty() && FileExists(PersoenlicheLayoutDatei(home))) return PersoenlicheLayoutDatei(home);
    return programmVerzeichnis + kLayoutDateiName;
}

// The list is all or nothing: Raumanzahl=2 with Raumnamen "A,B,C" gives an empty list, and then
// every room reads as having no layout.
std::vector<std::string> LayoutRaumnamen(const IniFile& datei) {
    int anzahl = Zahl(datei.Get(kLayout, "Raumanzahl"));
    if (anzahl <= 0) return {};
    auto namen = KommaTextTeilen(datei.Get(kLayout, "Raumnamen").value_or(""));
    if (static_cast<int>(namen.size()) != anzahl) return {};
    return namen;
}

// PCs without a Client entry keep position 0,0, because x and y are sized by pcNamen and not by
// the file. An own PC that is placed in the file gets its position in eigenerX/Y; otherwise they
// stay -1.
LayoutDaten LayoutLesen(const IniFile& datei, const std::string& raumname, const std::vector<std::string>& pcNamen,
                        const std::string& eigenerPCName) {
    LayoutDaten d;
    auto namen = LayoutRaumnamen(datei);
    // A room that is not listed gives gefunden false but eigenerImLayout true, so the editor
    // starts with the own PC's tile shown. eigenerX/Y keep their defaults of 0.
    if (std::find(namen.begin(), namen.end(), raumname) == namen.end()) {
        d.eigenerImLayout = true;
        return d;
    }
    d.gefunden = true;
    const std::string& s = raumname;
    // The count is clamped so a copied file cannot make the loop below read more than
    // kMaxLayoutClients entries.
    int anzahl = std::clamp(Zahl(datei.Get(s, "PC-Anzahl")), 0, kMaxLayoutClients);
    d.breite = std::clamp(Zahl(datei.Get(s, "Width")), 0, kMaxLayoutKoordinate);
    d.hoehe = std::clamp(Zahl(datei.Get(s, "Height")), 0, kMaxLayoutKoordinate);
    d.thumbBreite = std::clamp(Zahl(datei.Get(s, "ThumbnailWidth")), 0, kMaxTile);
    d.thumbHoehe = std::clamp(Zahl(datei.Get(s, "ThumbnailHeight")), 0, kMaxTile);
    // Any size below 1 marks the entry inconsistent; LeseLayout and BaueLayout then fall back to
    // the configured tile size.
    d.inkonsistent = d.breite < 1 || d.hoehe < 1 || d.thumbBreite < 1 || d.thumbHoehe < 1;
    d.x.assign(pcNamen.size(), 0);
    d.y.assign(pcNamen.size(), 0);
    d.eigenerX = -1;
    d.eigenerY = -1;
    for (int k = 0; k < anzahl; ++k) {
        auto teile = KommaTextTeilen(datei.Get(s, "Client" + std::to_string(k)).value_or(""));
        // An entry that does not split into exactly name, left and top (for example "PC1,10")
        // marks the data inconsistent and is skipped.
        if (teile.size() != 3) {
            d.inkonsistent = true;
            continue;
        }
        // PC names match case-insensitively; if two entries name the same PC, the later one wins.
        auto it = std::find_if(pcNamen.begin(), pcNamen.end(),
                               [&](const std::string& n) { return EqualsIgnoreCase(n, teile[0]); });
        if (it != pcNamen.end()) {
            size_t i = static_cast<size_t>(it - pcNamen.begin());
            d.x[i] = Koordinate(teile[1]);
            d.y[i] = Koordinate(teile[2]);
        } else if (teile[0] == eigenerPCName) {
            d.eigenerX = Koordinate(teile[1]);
            d.eigenerY = Koordinate(teile[2]);
            d.eigenerImLayout = true;
        }
    }
    return d;
}

// A room without an entry never warns, even when other parts of the file are broken.
LayoutDaten LayoutDateiLesen(const std::string& pfad, const std::string& raumname,
                             const std::vector<std::string>& pcNamen, const std::string& eigenerPCName,
                             DialogPort& dialogs) {
    IniFile datei;
    datei.Load(pfad);  // a missing file has no layouts
    LayoutDaten d = LayoutLesen(datei, raumname, pcNamen, eigenerPCName);
    if (d.gefunden && d.inkonsistent)
        dialogs.ShowMessage("WARNUNG:\r\rLayout-Datei enthält inkonsistente Daten!\r\r" + pfad);
    return d;
}

bool LeseLayout(RoomState& room, const std::string& pfad, DialogPort& dialogs) {
    LayoutDaten d = LayoutDateiLesen(pfad, room.Raumname, room.PCNamen(), room.EigenerPCName, dialogs);
    // The own-PC fields are stored even when the room has no layout; in that case they are true, 0
    // and 0. The remaining layout fields of room keep their old values.
    room.EigenerPCImLayout = d.eigenerImLayout;
    room.EigenerPCX = d.eigenerX;
    room.EigenerPCY = d.eigenerY;
    if (!d.gefunden) return false;
    room.LayoutBreite = d.breite;
    room.LayoutHoehe = d.hoehe;
    // A file size below 1 keeps the configured thumbnail size, so a tile is never 0 pixels wide or
    // high.
    room.ThumbBreite = d.thumbBreite >= 1 ? d.thumbBreite : room.settings().ThumbnailWidth;
    room.ThumbHoehe = d.thumbHoehe >= 1 ? d.thumbHoehe : room.settings().ThumbnailHeight;
    room.LayoutX = d.x;
    room.LayoutY = d.y;
    return true;
}

// ---- Editor ---------------------------------------------------------------

LayoutEditor::LayoutEditor(DialogPort& dialogs, std::string& layoutDatei, std::string persoenlich)
    : dialogs_(dialogs), layoutDatei_(layoutDatei), persoenlich_(std::move(persoenlich)) {}

bool LayoutEditor::FormShow(const LayoutEditorEingabe& eingabe) {
    e_ = eingabe;
    // Without a stored entry, the drawing area starts as wide as the main window.
    if (!e_.layout.gefunden) e_.layout.breite = e_.FensterBreite;
    // layoutDatei_ refers to the caller's string, so switching it to the personal path here also
    // changes which file the caller uses from then on.
    if (layoutDatei_ != persoenlich_) {
        const std::vector<DialogChoice> knoepfe = {{DialogButton::Yes, {}}, {DialogButton::Cancel, {}}};
        if (dialogs_.Ask("Layout-Datei",
                         "In Ihrem Home-Verzeichnis wird eine neue Layout-Datei abgelegt, die Sie editieren "
                         "können.\r\rUm die neue Konfiguration für alle wirksam zu machen,\rmuss die Layout-Datei "
                         "am Server in das Programmverzeichnis\rder KoraSK kopiert werden.",
                         knoepfe, DialogButton::Yes) != DialogButton::Yes)
            return false;
        std::string fehler;
        OrdnerAnlegen(persoenlich_, fehler);
        // If no shared file exists, nothing is copied; the path still switches, and the personal
        // file is first created by Speichern.
        if (FileExists(layoutDatei_)) {
            // Written like every file of the console: a personal layout file
            // that is a link stays one, a failed copy leaves it as it was.
            std::string text;
            if (!ReadSmallFile(layoutDatei_, kMaxLayoutCopy, text, &fehler) ||
                !WriteFileAtomically(persoenlich_, text, &fehler)) {
                dialogs_.ShowMessage("Kopieren fehlgeschlagen:\r" + fehler + "\rQuelle: " + layoutDatei_ +
                                     "\rZiel: " + persoenlich_);
                return false;
            }
        }
        // Reached only after the copy succeeded or there was nothing to copy; on Cancel or a
        // failed copy, the file in use stays unchanged.
        layoutDatei_ = persoenlich_;
    }
    BaueLayout();
    // Replaces the width BaueLayout chose and keeps its height: a stored width of 800 gives a
    // window 946 wide with an 800-pixel drawing area.
    FensterSetzen(e_.layout.breite + kLayoutRandRechts, fensterHoehe_);
    return true;
}

void LayoutEditor::FensterSetzen(int breite, int hoehe) {
    fensterBreite_ = breite;
    fensterHoehe_ = hoehe;
    // The drawing area is the window minus the fixed margins, never below 0.
    flaecheBreite_ = std::max(0, breite - kLayoutRandRechts);
    flaecheHoehe_ = std::max(0, hoehe - kLayoutRandUnten);
}

void LayoutEditor::FlaecheGeaendert(int breite, int hoehe) {
    flaecheBreite_ = breite;
    flaecheHoehe_ = hoehe;
}

void LayoutEditor::BaueLayout() {
    const int zeilen = static_cast<int>(e_.pcNamen.size());
    // Rebuilding from e_ drops every drag since opening, which is what "Zurücksetzen" relies on.
    // The own PC's tile is always last, at index zeilen.
    kacheln_.clear();
    for (const auto& name : e_.pcNamen) kacheln_.push_back({name, 0, 0, true});
    kacheln_.push_back({e_.eigenerPCName, e_.layout.eigenerX, e_.layout.eigenerY, false});
    LayoutDaten& l = e_.layout;
    if (!l.gefunden) {
        thumbBreite_ = e_.ThumbnailWidth;
        thumbHoehe_ = e_.ThumbnailHeight;
        // Automatic grid: FensterBreite 980 with tiles 200 wide gives (980-10)/(200+10) = 4
        // columns. Ten PCs then need 3 rows, so hoehe = 2*160 + 150 + 20 = 490.
        const int spalten = std::max(1, (e_.FensterBreite - 10) / (e_.ThumbnailWidth + 10));
        l.hoehe = ((zeilen - 1) / spalten) * (thumbHoehe_ + 10) + thumbHoehe_ + 20;
        FensterSetzen(l.breite + kLayoutRandRechts, std::min(e_.verfuegbareHoehe, l.hoehe + 20));
        for (int k = 0; k < zeilen; ++k) {
            const int c = k % spalten;
            const int r = k / spalten;
            // Tile k=5 in 4 columns lands in column 1, row 1: left 220 and top 170.
            kacheln_[static_cast<size_t>(k)].left = c * (thumbBreite_ + 10) + 10;
            // Rows below the window are reached by scrolling: never stacked
            // on the bottom edge.
            kacheln_[static_cast<size_t>(k)].top = r * (thumbHoehe_ + 10) + 10;
        }
    } else {
        thumbBreite_ = l.thumbBreite >= 1 ? l.thumbBreite : e_.ThumbnailWidth;
        thumbHoehe_ = l.thumbHoehe >= 1 ? l.thumbHoehe : e_.ThumbnailHeight;
        FensterSetzen(l.breite + 160, l.hoehe + 20);
        for (int k = 0; k < zeilen; ++k) {
            // Stored positions; PCs beyond the stored vectors start at 0,0.
            kacheln_[static_cast<size_t>(k)].left = k < static_cast<int>(l.x.size()) ? l.x[static_cast<size_t>(k)] : 0;
            kacheln_[static_cast<size_t>(k)].top = k < static_cast<int>(l.y.size()) ? l.y[static_cast<size_t>(k)] : 0;
        }
    }
    anzahlKacheln_ = zeilen;
    // Without an own PC name, the checkbox stays inactive and that tile stays hidden.
    if (e_.eigenerPCName.empty()) {
        myPCAktiv_ = false;
        eigenerPCKachel_ = false;
    } else {
        myPCAktiv_ = true;
        eigenerPCKachel_ = l.eigenerImLayout;
    }
    kacheln_.back().sichtbar = eigenerPCKachel_;
}

void LayoutEditor::CB_myPCClick(bool an) {
    if (!myPCAktiv_) return;
    eigenerPCKachel_ = an;
    kacheln_.back().sichtbar = an;
}

std::string LayoutEditor::StaticText() const {
    // The count includes the own PC only while its tile is shown; "\r" breaks the line as in the
    // editor's other messages.
    return "Raum: " + e_.raum + "\r" + std::to_string(anzahlKacheln_ + (eigenerPCKachel_ ? 1 : 0)) + " PCs";
}

LayoutTile* LayoutEditor::Tile(int k) {
    // Out-of-range indexes give nullptr, which the mouse handlers treat as nothing to do.
    if (k < 0 || k >= static_cast<int>(kacheln_.size())) return nullptr;
    return &kacheln_[static_cast<size_t>(k)];
}

// For example, an 800-pixel area with a visible tile at left 900 and width 200 needs 1110.
int LayoutEditor::InhaltBreite() const {
    int b = flaecheBreite_;
    for (const auto& k : kacheln_)
        if (k.sichtbar) b = std::max(b, k.left + thumbBreite_ + 10);
    return b;
}

int LayoutEditor::InhaltHoehe() const {
    int h = flaecheHoehe_;
    for (const auto& k : kacheln_)
        if (k.sichtbar) h = std::max(h, k.top + thumbHoehe_ + 10);
    return h;
}

void LayoutEditor::MausDown(int k, int x, int y, bool linkeTaste) {
    if (!linkeTaste || !Tile(k)) return;
    // A tile moves inside what can be scrolled to when the drag starts.
    grenzeBreite_ = InhaltBreite();
    grenzeHoehe_ = InhaltHoehe();
    ziehen_ = true;
    startX_ = x;
    startY_ = y;
}

void LayoutEditor::MausMove(int k, int x, int y) {
    LayoutTile* kachel = Tile(k);
    if (!ziehen_ || !kachel) return;
    // x and y are relative to the tile, which moves with each step, so the offset from the grab
    // point is the distance to move.
    const int left = kachel->left + x - startX_;
    const int top = kachel->top + y - startY_;
    // Each axis is checked on its own with strict bounds. With a limit of 800 and tiles 200 wide,
    // left may be 1..599; a step outside that leaves this axis unchanged while the other may still
    // move.
    if (left > 0 && left < grenzeBreite_ - thumbBreite_) kachel->left = left;
    if (top > 0 && top < grenzeHoehe_ - thumbHoehe_) kachel->top = top;
}

void LayoutEditor::MausUp(int k) {
    LayoutTile* kachel = Tile(k);
    if (kachel && ziehen_ && ausrichten_) {
        // Snaps to the nearest multiple of 10 (34 becomes 30, 35 becomes 40), but only after a
        // drag that started with the left button.
        kachel->left = ((kachel->left + 5) / 10) * 10;
        kachel->top = ((kachel->top + 5) / 10) * 10;
    }
    ziehen_ = false;
}

void LayoutEditor::GroesseUebernehmen(const std::string& breiteText, const std::string& hoeheText) {
    int b = 0, h = 0;
    // Text that does not parse falls back to the configured size; both sizes are then clamped to
    // 40..1000, so "30" becomes 40.
    if (!ParseInt(breiteText, b)) b = e_.ThumbnailWidth;
    if (!ParseInt(hoeheText, h)) h = e_.ThumbnailHeight;
    thumbBreite_ = std::clamp(b, kMinTile, kMaxTile);
    thumbHoehe_ = std::clamp(h, kMinTile, kMaxTile);
}

bool LayoutEditor::BT_SpeichernClick() {
    IniFile datei;
    // The file is read again so that other rooms' layouts survive. Removing this room's section
    // drops old Client entries beyond the new count. If the room list is unreadable, it is
    // rewritten with only this room.
    datei.Load(layoutDatei_);
    auto namen = LayoutRaumnamen(datei);
    if (std::find(namen.begin(), namen.end(), e_.raum) != namen.end())
        datei.RemoveSection(e_.raum);
    else
        namen.push_back(e_.raum);
    datei.Set(kLayout, "Raumanzahl", std::to_string(namen.size()));
    datei.Set(kLayout, "Raumnamen", KommaTextVerbinden(namen));
    // The own PC is written only while its tile is shown, and always as the last Client entry.
    const int anzahl = anzahlKacheln_ + (eigenerPCKachel_ ? 1 : 0);
    datei.Set(e_.raum, "PC-Anzahl", std::to_string(anzahl));
    // The drawing area's size is stored, not the larger scrolled content.
    datei.Set(e_.raum, "Width", std::to_string(flaecheBreite_));
    datei.Set(e_.raum, "Height", std::to_string(flaecheHoehe_));
    datei.Set(e_.raum, "ThumbnailHeight", std::to_string(thumbHoehe_));
    datei.Set(e_.raum, "ThumbnailWidth", std::to_string(thumbBreite_));
    for (int k = 0; k < anzahl; ++k) {
        // Index anzahlKacheln_ is the own PC's tile, which is the last one.
        const LayoutTile& kachel = kacheln_[static_cast<size_t>(k < anzahlKacheln_ ? k : anzahlKacheln_)];
        // Quoted when the name holds a blank or comma, so that it reads back
        // as exactly three parts.
        datei.Set(e_.raum, "Client" + std::to_string(k),
                  KommaTextVerbinden({kachel.name, std::to_string(kachel.left), std::to_string(kachel.top)}));
    }
    std::string fehler;
    // On any error the message names the file and false is returned, so the caller knows the
    // layout was not written.
    if (!OrdnerAnlegen(layoutDatei_, fehler) || !datei.Save(layoutDatei_, &fehler)) {
        dialogs_.ShowMessage("Fehler bei Speichern:\r" + fehler + "\r\rLayoutdatei wurde nicht geschrieben:\r\r" +
                             layoutDatei_);
        return false;
    }
    dialogs_.ShowMessage("Layout für Raum " + e_.raum + " wurde gespeichert.\r\r" + layoutDatei_);
    return true;
}

bool LayoutEditor::BT_LoeschenClick() {
    const std::vector<DialogChoice> knoepfe = {{DialogButton::Ok, {}}, {DialogButton::Cancel, {}}};
    // Cancel is also the default answer; any other answer goes on to delete.
    if (dialogs_.Ask("Layout Löschen", "Wollen Sie das Layout für Raum " + e_.raum + " entfernen?", knoepfe,
                     DialogButton::Cancel) == DialogButton::Cancel)
        return false;
    IniFile datei;
    datei.Load(layoutDatei_);
    auto namen = LayoutRaumnamen(datei);
    // Removes every occurrence of the room name; the section goes too, and the file is written
    // again.
    std::erase(namen, e_.raum);
    datei.Set(kLayout, "Raumanzahl", std::to_string(namen.size()));
    datei.Set(kLayout, "Raumnamen", KommaTextVerbinden(namen));
    datei.RemoveSection(e_.raum);
    std::string fehler;
    if (!OrdnerAnlegen(layoutDatei_, fehler) || !datei.Save(layoutDatei_, &fehler)) {
        dialogs_.ShowMessage("Fehler bei Speichern:\r" + fehler + "\r\rLayoutdatei wurde nicht geschrieben:\r\r" +
                             layoutDatei_);
        return false;
    }
    dialogs_.ShowMessage("Layout für Raum " + e_.raum + " wurde entfernt.");
    return true;
}

}  // namespace kora

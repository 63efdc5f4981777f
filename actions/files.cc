// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <set>

#include "base/text_util.h"
#include "clients/poll_timers.h"
#include "protocol/codes.h"
#include "protocol/json_data.h"
#include "protocol/request.h"
#include "roomview/room_state.h"
#include "roomview/selection.h"
#include "serverlink/server_link.h"

namespace kora {

namespace {

// The hand-out list stops after this many entries; further folder entries are not listed.
constexpr std::size_t kMaxListe = 10000;  // entries listed at most

// Trailing slashes are stripped first, but a lone "/" is kept: "a/b/" gives "b", "/" stays "/",
// and a path without a slash is returned whole.
std::string LastPart(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The name a dropped or chosen path gets in the hand-out folder: its last
// part, or, when that is "." or ".." (or nothing), the name of the folder
// it really stands for. Empty when there is no such name (the root folder,
// a path that does not exist): such a path never names a target, which
// would otherwise be the hand-out folder itself or the folder above it.
std::string NameOf(const std::string& path) {
    std::string name = LastPart(path);
    if (name.empty() || name == "." || name == ".." || name == "/") {
        // realpath resolves ".", ".." and links. It returns null when the path does not exist,
        // which leaves the name empty. The buffer it allocates is freed.
        char* real = ::realpath(path.c_str(), nullptr);
        name = real ? LastPart(real) : std::string();
        std::free(real);
    }
    // The checks run again after resolving, because a path that resolves to the root gives "/",
    // which must be refused.
    if (name == "." || name == ".." || name == "/" || name.find('/') != std::string::npos) return {};
    return name;
}

// Strips trailing slashes in the same way as LastPart; it hands RemoveEntry the hand-out folder
// without its final "/".
std::string WithoutSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Splits on commas and drops empty pieces: "a,,b," gives {a, b}. The loop runs up to text.size()
// so the piece after the last comma is taken; an empty text gives nothing.
std::vector<std::string> Komma(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(',', start), text.size());
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace

// ---- the hand-out dialog --------------------------------------------------

AusteilDialog::AusteilDialog(DialogPort& dialogs, LogPort& log, Glib::RefPtr<Glib::MainContext> context)
    : dialogs_(dialogs), log_(log), context_(context ? context : Glib::MainContext::get_default()) {}

// The idle source is disconnected so that KopierSchritt is never called on a destroyed dialog.
AusteilDialog::~AusteilDialog() { step_.disconnect(); }

void AusteilDialog::SetUmgebung(bool lmn7, std::string benutzer, std::string benutzerName, std::string pfad) {
    lmn7_ = lmn7;
    benutzer_ = std::move(benutzer);
    benutzerName_ = std::move(benutzerName);
    pfad_ = std::move(pfad);
}

void AusteilDialog::Oeffnen() {
    // Clearing the entries first leaves FormShow no unticked entries to carry over, so every
    // listed entry starts ticked.
    eintraege_.clear();
    AusteilErgebnis = 0;
    FormShow();
}

void AusteilDialog::FormShow() {
    stUserlist_ = lmn7_ ? "Benutzerliste: " + Benutzerliste : std::string();
    stPfad_ = "Dateien / [Verzeichnisse] austeilen von:\r" + pfad_;
    // When the console's user differs from this PC's user, the folder belongs to another account.
    // Adding is disabled, the list is hidden, and the folder is never read.
    if (AndererBenutzer()) {
        dialogs_.ShowMessage(std::string("Achtung!\r\rAn der Kora-SK ist ein anderer Benutzer angemeldet (") +
                             benutzer_ + ") als " + "an diesem PC (" + benutzerName_ + ")." + "\r" +
                             "Die auszuteilenden Dateien sind die Dateien" + "\r" + "des Benutzers:   " + "\"" +
                             benutzer_ + "\"");
        hinzufuegenAktiv_ = false;
        listeSichtbar_ = false;
        stPfad_ = "\rDateien aus dem Verzeichnis des Benutzers  \"" + benutzer_ + "\"  werden ausgeteilt.";
        changed_.emit();
        return;
    }
    hinzufuegenAktiv_ = true;
    listeSichtbar_ = true;
    std::error_code ec;
    // A missing hand-out folder is created. A message is shown only when it is still not a folder
    // afterwards.
    if (!std::filesystem::is_directory(pfad_, ec)) {
        std::filesystem::create_directories(pfad_, ec);
        if (!std::filesystem::is_directory(pfad_, ec))
            dialogs_.ShowMessage("FEHLER: Verzeichnis konnte nicht erstellt werden:\r\r" + pfad_);
    }
    // Entries the teacher unticked are remembered by their text across the re-read, so a refresh
    // keeps them unticked; new entries start ticked.
    std::set<std::string> abgehakt;
    for (const auto& e : eintraege_)
        if (!e.angehakt) abgehakt.insert(e.text);
    eintraege_.clear();
    if (DIR* d = ::opendir(pfad_.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            struct stat st {};
            // The path pfad_ + name relies on pfad_ ending in "/", as Files::AusteilPfad gives it.
            // stat follows links.
            if (::stat((pfad_ + name).c_str(), &st) != 0) continue;  // exists as file or folder
            std::string text;
            // Folders are shown in brackets ("Bilder" becomes "[Bilder]"). Only regular files and
            // folders are listed; other kinds are skipped.
            if (S_ISDIR(st.st_mode))
                text = "[" + name + "]";
            else if (S_ISREG(st.st_mode))
                text = name;
            else
                continue;
            eintraege_.push_back({text, abgehakt.count(text) == 0});
            if (eintraege_.size() >= kMaxListe) break;
        }
        ::closedir(d);
    }
    changed_.emit();
}

void AusteilDialog::SetAngehakt(std::size_t index, bool angehakt) {
    if (index < eintraege_.size()) eintraege_[index].angehakt = angehakt;
}

void AusteilDialog::BT_hinzufuegenClick(const std::string& path) {
    // Does nothing while adding is disabled, which is the case when another user's folder is
    // shown.
    if (path.empty() || !hinzufuegenAktiv_) return;
    Einreihen(path);
    NaechsteKopie();
}

void AusteilDialog::Einreihen(const std::string& path) {
    // Every refusal is counted, but only the first FolderCopy::kMaxProblems are kept with their
    // path for the final message.
    auto refuse = [&](const char* reason) {
        if (problems_.size() < FolderCopy::kMaxProblems) problems_.push_back({path, reason});
        ++problemCount_;
    };
    const std::string name = NameOf(path);
    if (name.empty()) return refuse("kein Datei- oder Ordnername, nicht kopiert");
    // A folder that holds the hand-out folder would be copied into itself.
    char* quelle = ::realpath(path.c_str(), nullptr);
    char* ziel = ::realpath(pfad_.c_str(), nullptr);
    // The "/" appended to both paths makes the prefix test compare whole folder names. Source /a/b
    // does not contain /a/bc, but does contain /a/b/x. If either path cannot be resolved, no
    // refusal is made.
    const bool inSich = quelle && ziel && (std::string(ziel) + "/").starts_with(std::string(quelle) + "/");
    std::free(quelle);
    std::free(ziel);
    if (inSich) return refuse("enthält den Ordner der auszuteilenden Dateien, nicht kopiert");
    // The target is the hand-out folder plus the name: "/home/t/Stick/." resolves to Stick and is
    // copied to pfad_ + "Stick".
    warteschlange_.emplace_back(path, pfad_ + name);
}

void AusteilDialog::DropFiles(const std::vector<std::string>& paths) {
    // With another user's folder the whole drop is refused, and nothing is queued.
    if (AndererBenutzer()) {
        dialogs_.ShowMessage(std::string("Achtung!\r\rAn der Schulkonsole ist ein anderer Benutzer angemeldet (") +
                             benutzer_ + ") als " + "an diesem PC (" + benutzerName_ + ")." + "\r" + "\r" +
                             "Die auszuteilenden Dateien können nicht verändert werden.");
        return;
    }
    for (const auto& p : paths)
        if (!p.empty()) Einreihen(p);
    NaechsteKopie();
}

// Starts the next waiting copy; when none is left, tells the problems of all
// of them in one message.
void AusteilDialog::NaechsteKopie() {
    // Only one copy runs at a time. A call made while a copy runs leaves the queue alone;
    // KopierSchritt calls back here when that copy ends.
    if (copy_) return;
    if (warteschlange_.empty()) {
        // Once the queue is empty, the problems gathered over the whole batch are logged and shown
        // in one message, then reset.
        if (problemCount_ > 0) {
            const std::string text = ProblemText(problems_, problemCount_);
            problems_.clear();
            problemCount_ = 0;
            log_.Log(text);
            changed_.emit();
            dialogs_.ShowMessage(text);
        }
        // The progress counters are reset only after the whole queue is done, so Fortschritt sums
        // over the batch.
        kopierteDateien_ = 0;
        kopierteBytes_ = 0;
        changed_.emit();
        return;
    }
    auto [source, target] = warteschlange_.front();
    warteschlange_.pop_front();
    log_.Log("Kopiere " + source + " nach " + target);
    copy_ = std::make_unique<FolderCopy>(source, target);
    changed_.emit();
    // The copy runs in slices from the main loop's idle source, so the window keeps responding
    // while large folders are copied.
    step_ = context_->signal_idle().connect([this] { return KopierSchritt(); });
}

bool AusteilDialog::KopierSchritt() {
    if (!copy_) return false;
    // Step does at most StepBudget of work and returns true while more remains. Returning true
    // here keeps the idle source running.
    const bool mehr = copy_->Step(StepBudget);
    if (mehr) {
        changed_.emit();  // progress
        return true;
    }
    kopierteDateien_ += copy_->FilesCopied();
    kopierteBytes_ += copy_->BytesCopied();
    for (const auto& p : copy_->Problems())
        if (problems_.size() < FolderCopy::kMaxProblems) problems_.push_back(p);
    problemCount_ += copy_->ProblemCount();
    copy_.reset();
    step_ = sigc::connection();  // this source ends by returning false
    FormShow();  // the dialog shows the folder after each path
    NaechsteKopie();
    return false;
}

std::string AusteilDialog::Fortschritt() const {
    if (!Kopiert()) return {};
    // The finished copies' counts are added to those of the running copy. Bytes are shown in whole
    // MB by integer division: 3,500,000 bytes shows 3 MB.
    const std::size_t dateien = kopierteDateien_ + (copy_ ? copy_->FilesCopied() : 0);
    const std::uint64_t bytes = kopierteBytes_ + (copy_ ? copy_->BytesCopied() : 0);
    return "Kopiere: " + std::to_string(dateien) + (dateien == 1 ? " Datei (" : " Dateien (") +
           std::to_string(bytes / (1024 * 1024)) + " MB)";
}

bool AusteilDialog::BT_AusteilClick() {
    if (Kopiert()) return false;
    // Nothing to hand out: say so and where files go, instead of a hand-out
    // that moves nothing. (Another user's folder cannot be seen from here.)
    if (!AndererBenutzer() && eintraege_.empty()) {
        FormShow();  // files may have been put there since the list was read
        if (eintraege_.empty()) {
            dialogs_.ShowMessage(LeererOrdnerText());
            return false;
        }
    }
    std::vector<std::string> weg;
    std::string liste;
    for (const auto& e : eintraege_)
        if (!e.angehakt) {
            weg.push_back(e.text);
            liste += "\r" + e.text;
        }
    // True is returned only on this path, with AusteilErgebnis set to kAusteilen; every other path
    // returns false.
    if (weg.empty()) {
        AusteilErgebnis = kAusteilen;
        return true;
    }
    const DialogButton a = dialogs_.Ask(
        "Dateien löschen",
        "Möchten Sie die folgenden Dateien/Verzeichnisse (" + std::to_string(weg.size()) +
            " Stück) vor dem Austeilen unwiederbringlich löschen und nicht austeilen?" + "\r" + liste,
        {{DialogButton::Yes, {}}, {DialogButton::Cancel, {}}}, DialogButton::Cancel);
    // Any answer but Yes cancels both the deletion and the hand-out.
    if (a != DialogButton::Yes) return false;
    for (const auto& text : weg) {
        // Brackets mark a folder: "[Bilder]" deletes "Bilder". lstat checks a link itself rather
        // than its target.
        const bool ordner = text.size() >= 2 && text.front() == '[' && text.back() == ']';
        const std::string name = ordner ? text.substr(1, text.size() - 2) : text;
        struct stat st {};
        if (::lstat((pfad_ + name).c_str(), &st) != 0) {
            dialogs_.ShowMessage("FEHLER!\r\rDie Datei existiert nicht:\r" + pfad_ + text);
        } else {
            const std::string err = RemoveEntry(WithoutSlash(pfad_), name);
            if (!err.empty()) dialogs_.ShowMessage("Fehler\r\r" + pfad_ + name + ": " + err);
            else log_.Log("Gelöscht: " + pfad_ + name);
        }
        // The entry leaves the list whether or not the deletion worked; FormShow re-reads the
        // folder afterwards.
        eintraege_.erase(std::remove_if(eintraege_.begin(), eintraege_.end(),
                                        [&](const AusteilEintrag& e) { return e.text == text; }),
                         eintraege_.end());
    }
    FormShow();
    return false;
}

std::string AusteilDialog::LeererOrdnerText() const {
    return "Der Ordner zum Austeilen ist leer:\r" + pfad_ +
           "\r\rLegen Sie die Dateien in diesen Ordner, ziehen Sie sie in dieses Fenster\r"
           "oder wählen Sie sie mit \"Datei hinzufügen\"; dann \"Austeilen\".";
}

void AusteilDialog::BT_AbbrechenClick() {
    // The running copy, the queue and the gathered problems are all dropped. Problems not yet
    // shown are discarded without a message.
    AusteilErgebnis = kAbbrechen;
    step_.disconnect();
    if (copy_) copy_->Cancel();
    copy_.reset();
    warteschlange_.clear();
    problems_.clear();
    problemCount_ = 0;
    kopierteDateien_ = 0;
    kopierteBytes_ = 0;
}

// ---- the collection dialog ------------------------------------------------

void EinsammelDialog::FormShow(bool lmn7, const std::string& benutzer, const std::string& benutzerName,
                               DialogPort& dialogs) {
    // The label names the collection folder for the environment. A user mismatch only warns; the
    // collection still goes on.
    label2_ = lmn7 ? "\"transfer\" eingesammelt." : "\"__einsammeln\" eingesammelt.";
    memo_ = "Raum: " + EinsammelRaum + "\r" + Benutzerliste;
    if (benutzer != benutzerName)
        dialogs.ShowMessage(std::string("Achtung!\r\rAn der Kora-SK ist ein anderer Benutzer angemeldet als\ran "
                                        "diesem PC (") +
                            benutzerName + ")." + "\r" + "Die eingesammelten Dateien liegen dann im Home des Benutzers:  " +
                            "\"" + benutzer + "\"");
}

// ---- the flow -------------------------------------------------------------

Files::Files(const Settings& settings, RoomState& room, ServerLink& server, PollTimers& timers, DialogPort& dialogs,
             LogPort& log, std::string benutzerName, std::string homeDir, std::string envHome,
             Glib::RefPtr<Glib::MainContext> context)
    : Austeil_Timer(300, true, context),
      Einsammel_Timer(300, true, context),
      settings_(settings),
      room_(room),
      server_(server),
      timers_(timers),
      dialogs_(dialogs),
      log_(log),
      benutzerName_(std::move(benutzerName)),
      homeDir_(std::move(homeDir)),
      envHome_(std::move(envHome)),
      austeil_(dialogs, log, context) {
    Austeil_Timer.OnTimer = [this] { Austeil_TimerTimer(); };
    Einsammel_Timer.OnTimer = [this] { Einsammel_TimerTimer(); };
    // Replies to both start slots go to LoginsForFiles; the flag tells a hand-out from a
    // collection.
    replies_.push_back(server_.OnReply(flow::Austeilen_start, [this](const myTJSONData& r) { LoginsForFiles(r, true); }));
    replies_.push_back(
        server_.OnReply(flow::Einsammeln_start, [this](const myTJSONData& r) { LoginsForFiles(r, false); }));
    // Without an answer the action does not start, and the polling runs again.
    replies_.push_back(server_.OnTimeout(flow::Austeilen_start, [this] {
        PollingWiederherstellen();
        return TimeoutOutcome{};
    }));
    replies_.push_back(server_.OnTimeout(flow::Einsammeln_start, [this] {
        log_.Log("Reset all Timer (after Einsammeln)");
        PollingWiederherstellen();
        return TimeoutOutcome{"User-Logins fuer Einsammeln nicht ermittelbar!"};
    }));
}

std::string Files::AusteilPfad() const {
    // With LMN7 the folder lies under the teacher's home and the configured subfolder; otherwise
    // it is a fixed path under the local home. Both end in "/".
    if (server_.LMN7Umgebung()) return homeDir_ + "/" + settings_.AuszuteilenPfad + "/";
    return envHome_ + "/Home_auf_Server/_auszuteilen/auszuteilen-aktueller_raum/";
}

void Files::PollingWiederherstellen() { timers_.Wiederherstellen(); }

void Files::Start(const char* slot, const char* text) {
    // Polling stays stopped until a timer handler or a timeout restores it.
    timers_.BeideStoppen();
    log_.Log(text);
    // The last hand-out's or collection's answer may still be on its way:
    // the login list is asked for once the link is free, so that answer is
    // never taken for it.
    server_.WhenFree([this, alive = std::weak_ptr<bool>(alive_), slot] {
        // The weak pointer to alive_ makes the deferred request do nothing once Files is gone.
        if (!alive.lock()) return;
        server_.Request(slot, JSON_Server(server_.credentials(), cmd::GLIN, room_.Raumname));
    });
}

void Files::BT_AusteilenClick() {
    // Until Register has handed over the forms, the button does nothing.
    if (!forms_) return;
    Start(flow::Austeilen_start, "Befehl GLIN fuer Austeilen wird ausgeführt.");
}

void Files::BT_EinsammelnClick() {
    if (!forms_) return;
    Start(flow::Einsammeln_start, "Befehl GLIN fuer Einsammeln wird ausgeführt.");
}

void Files::LoginsForFiles(const myTJSONData& reply, bool austeilen) {
    timers_.BeideStoppen();
    server_.ResetLoginTimeouts();
    std::string users;
    // Only records of exactly two comma fields count; "-" and the console's own user are skipped.
    // With Benutzer "lehrer", the records "pc1,anna", "pc2,-" and "pc3,lehrer" give "anna".
    for (const std::string& record : TeileListe(reply.getANTWORT())) {
        const std::vector<std::string> f = TeileKommaText(record);
        if (f.size() != 2 || f[1] == "-" || f[1] == server_.credentials().Benutzer) continue;
        if (!users.empty()) users += ',';
        users += f[1];
    }
    log_.Log("Aktuelle-Logins: " + users);
    // Once the room view is built, the selected users are used instead of every login.
    const std::string liste = room_.AnsichtAufgebaut() ? getSelectedUser(room_, &dialogs_) : users;
    if (austeilen) {
        austeil_.Benutzerliste = liste;
        austeil_.AusteilRaum = room_.Raumname;
        Austeil_Timer.Start();
    } else {
        einsammel_.Benutzerliste = liste;
        einsammel_.EinsammelRaum = room_.Raumname;
        Einsammel_Timer.Start();
    }
    server_.EndExchange(austeilen ? flow::Austeilen_start : flow::Einsammeln_start);
}

void Files::Sende(const char* code, const std::string& benutzerliste) {
    const bool lmn7 = server_.LMN7Umgebung();
    // LMN7 sends the user list, and the reported targets are those users; otherwise only the room
    // is sent and reported.
    const std::string text = lmn7 ? JSON_Server_Userlist(server_.credentials(), code, room_.Raumname, "", benutzerliste)
                                  : JSON_Server(server_.credentials(), code, room_.Raumname);
    server_.Sende_Server_Befehl("", text);
    serverSent_.emit(code, lmn7 ? Komma(benutzerliste) : std::vector<std::string>{room_.Raumname});
}

void Files::Austeil_TimerTimer() {
    Austeil_Timer.Stop();
    // A tick while the form is open does nothing; austeilSichtbar_ is set for as long as the form
    // call lasts.
    if (austeilSichtbar_) return;
    if (austeil_.Benutzerliste.empty()) {
        dialogs_.ShowMessage("ABBRUCH: Die Benutzerliste zum Austeilen ist leer!");
    } else if (forms_) {
        const bool lmn7 = server_.LMN7Umgebung();
        austeil_.SetUmgebung(lmn7, server_.credentials().Benutzer, benutzerName_, AusteilPfad());
        austeilSichtbar_ = true;
        austeil_.Oeffnen();
        // The form's outcome is read from AusteilErgebnis after the call returns; xpos below 1
        // places it on the right edge.
        forms_->AusteilForm(austeil_, settings_.xpos < 1);
        austeilSichtbar_ = false;
        if (austeil_.AusteilErgebnis == AusteilDialog::kAusteilen) {
            log_.Log("Befehl AARA wird ausgeführt.");
            std::string text;
            if (!lmn7) {
                text = "Dateien oder Verzeichnisse wurden an alle Benutzer\rdes aktuellen Raumes ausgeteilt.";
                // The file count is added only when the console's user is this PC's user.
                if (server_.credentials().Benutzer == benutzerName_)
                    text += "\r\rAnzahl: " + std::to_string(austeil_.CLB_Files().size());
            } else {
                text = "Dateien oder Verzeichnisse wurden an die Benutzer\r\r" + austeil_.Benutzerliste + "\r\r" +
                       "ausgeteilt.";
            }
            // AARA is sent only for kAusteilen. A cancel still reaches the polling restore below.
            Sende(cmd::AARA, austeil_.Benutzerliste);
            dialogs_.ShowMessage(text);
        }
    }
    PollingWiederherstellen();
}

void Files::Einsammel_TimerTimer() {
    Einsammel_Timer.Stop();
    if (einsammelSichtbar_) return;
    if (einsammel_.Benutzerliste.empty()) {
        dialogs_.ShowMessage("ABBRUCH: Die Benutzerliste zum Einsammeln ist leer!");
    } else if (forms_) {
        einsammel_.FormShow(server_.LMN7Umgebung(), server_.credentials().Benutzer, benutzerName_, dialogs_);
        einsammelSichtbar_ = true;
        const bool ja = forms_->EinsammelForm(einsammel_, settings_.xpos < 1);
        einsammelSichtbar_ = false;
        if (ja) {
            // RG_loesch 0 picks EARC; any other value picks EARA.
            const char* code = einsammel_.RG_loesch == 0 ? cmd::EARC : cmd::EARA;
            log_.Log(std::string("Befehl ") + code + " wird ausgeführt.");
            Sende(code, einsammel_.Benutzerliste);
        }
    }
    log_.Log("Reset all Timer (after Einsammeln)");
    PollingWiederherstellen();
}

// Takes every dependency from the shared context.
Files::Files(ActionContext& c)
    : Files(c.settings, c.room, c.link, c.timers, c.dialogs, c.log, c.user, c.homeDir, c.localHome, c.mainContext) {}

// The forms reach SetForms through the registry; the two buttons stay inert until then.
void Files::Register(ActionRegistry& r) {
    r.Button(ButtonId::BT_Austeilen, [this] { BT_AusteilenClick(); });
    r.Button(ButtonId::BT_Einsammeln, [this] { BT_EinsammelnClick(); });
    r.Form<FileFormPort>([this](FileFormPort* f) { SetForms(f); });
    r.ServerSent(serverSent_);
}

}  // namespace kora

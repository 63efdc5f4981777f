// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Handing out files to the pupils of the room and collecting their work.
// The school server does the copying: the console prepares the hand-out
// folder in the teacher's home, lets the teacher fill and prune it in the
// dialog "Dateien Austeilen", and asks the server to copy it to the room's
// users ("AARA"), or to collect the pupils' files into the teacher's home,
// deleting them at the pupils ("EARC") or keeping them ("EARA").
//
// Both actions begin alike: the polling timers stop, the server is asked
// who is logged in in the room ("GLIN" under "Austeilen-start" or
// "Einsammeln-start"); the answer gives the user list (the users of the
// ticked PCs once the room view is built), and a one-shot 300 ms timer then
// shows the dialog. After the dialog, and on every other way out (an empty
// user list, the dialog cancelled, no answer to GLIN at all) the polling
// timers run again as configured.
//
// The hand-out dialog's logic lives in AusteilDialog, the collection
// dialog's in EinsammelDialog; the window shows them through FileFormPort.
// Copies into the hand-out folder (a file added, files and folders dropped)
// run in steps on the main loop (FolderCopy), never following a symbolic
// link, with their progress in the dialog and one message for all their
// failures.
#include "actions/action.h"
#include "actions/folder_copy.h"
#include "base/dialog_port.h"
#include "base/log_port.h"
#include "base/timer.h"
#include "serverlink/reply_table.h"
#include "settings/settings.h"

#include <glibmm/main.h>
#include <sigc++/signal.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace kora {

class PollTimers;
class RoomState;
class ServerLink;
class myTJSONData;

// One line of CLB_Files: a file's name, or a folder's as "[" + name + "]".
struct AusteilEintrag {
    std::string text;
    bool angehakt = true;
    bool operator==(const AusteilEintrag&) const = default;
};

// The hand-out dialog (TAusteilForm) without widgets: its texts, its list
// and what its buttons and a drop do. The view renders it anew on
// signal_changed.
class AusteilDialog {
public:
    // The results of a showing.
    static constexpr int kAusteilen = 6;
    static constexpr int kAbbrechen = 2;

    AusteilDialog(DialogPort& dialogs, LogPort& log, Glib::RefPtr<Glib::MainContext> context = {});
    ~AusteilDialog();
    AusteilDialog(const AusteilDialog&) = delete;
    AusteilDialog& operator=(const AusteilDialog&) = delete;

    // Set by the flow before each showing.
    std::string Benutzerliste;
    std::string AusteilRaum;
    int AusteilErgebnis = 0;
    void SetUmgebung(bool lmn7, std::string benutzer, std::string benutzerName, std::string pfad);

    // A showing begins: the list is emptied (every entry will be ticked)
    // and FormShow runs.
    void Oeffnen();
    // FormShow: the texts, the other-user warning, the folder created when
    // missing and listed (unticked entries stay unticked).
    void FormShow();

    const std::string& AusteilPfad() const { return pfad_; }
    const std::string& ST_Pfad() const { return stPfad_; }
    const std::string& ST_Userlist() const { return stUserlist_; }
    bool ListeSichtbar() const { return listeSichtbar_; }
    bool HinzufuegenAktiv() const { return hinzufuegenAktiv_; }
    const std::vector<AusteilEintrag>& CLB_Files() const { return eintraege_; }
    void SetAngehakt(std::size_t index, bool angehakt);

    // "Datei hinzufügen" after the open-file dialog chose path.
    void BT_hinzufuegenClick(const std::string& path);
    // Files and folders dropped onto the dialog, in order.
    void DropFiles(const std::vector<std::string>& paths);
    // A copy is under way (the buttons "Datei hinzufügen" and "Austeilen" wait).
    bool Kopiert() const { return copy_ != nullptr || !warteschlange_.empty(); }
    // Progress of the copy under way, e.g. "Kopiere: 12 Dateien (3 MB)"; empty when none.
    std::string Fortschritt() const;

    // "Austeilen": true when the dialog ends (AusteilErgebnis 6); with
    // unticked entries they are deleted after the confirmation and the
    // dialog stays open.
    bool BT_AusteilClick();
    // What "Austeilen" says when the folder is empty (the dialog stays).
    std::string LeererOrdnerText() const;
    // "Abbrechen" or the window frame: AusteilErgebnis 2, a copy stops.
    void BT_AbbrechenClick();

    sigc::signal<void()>& signal_changed() { return changed_; }

    // Time budget of one copy step on the main loop.
    std::chrono::microseconds StepBudget{std::chrono::milliseconds(20)};

private:
    bool AndererBenutzer() const { return benutzer_ != benutzerName_; }
    void NaechsteKopie();
    // Queues the copy of path, or notes why it is not copied.
    void Einreihen(const std::string& path);
    bool KopierSchritt();

    DialogPort& dialogs_;
    LogPort& log_;
    Glib::RefPtr<Glib::MainContext> context_;
    bool lmn7_ = false;
    std::string benutzer_, benutzerName_, pfad_;
    std::string stPfad_, stUserlist_;
    bool listeSichtbar_ = true;
    bool hinzufuegenAktiv_ = true;
    std::vector<AusteilEintrag> eintraege_;
    // Copies waiting (source, target) and the one under way.
    std::deque<std::pair<std::string, std::string>> warteschlange_;
    std::unique_ptr<FolderCopy> copy_;
    std::size_t kopierteDateien_ = 0;
    std::uint64_t kopierteBytes_ = 0;
    std::vector<CopyProblem> problems_;
    std::size_t problemCount_ = 0;
    sigc::connection step_;
    sigc::signal<void()> changed_;
};

// The collection dialog (TEinsammelForm) without widgets.
class EinsammelDialog {
public:
    std::string Benutzerliste;
    std::string EinsammelRaum;
    // RG_loesch: 0 "Eingesammelte Dateien bei den Benutzern löschen", 1
    // "... nicht löschen"; kept between uses.
    int RG_loesch = 0;
    // FormShow: the second label and the memo; the other-user warning.
    void FormShow(bool lmn7, const std::string& benutzer, const std::string& benutzerName, DialogPort& dialogs);
    const std::string& Label2() const { return label2_; }
    const std::string& UserMemo() const { return memo_; }

    static constexpr char kLabel1[] =
        "Von folgenden Benutzern des aktuellen Raumes\r\nwerden alle Dateien aus dem Verzeichnis\r";

private:
    std::string label2_, memo_;
};

// The two dialogs, as the window shows them (modal for the main window;
// right: the dialog's right edge on the main window's right edge, else the
// left edges in line). Texts are plain text.
class FileFormPort {
public:
    virtual ~FileFormPort() = default;
    // "Dateien Austeilen": shows the dialog's content, hands its clicks and
    // drops to it, re-renders on its signal_changed and returns when it
    // ended (BT_AusteilClick returned true, "Abbrechen", or the frame,
    // which calls BT_AbbrechenClick). The result is dialog.AusteilErgebnis.
    virtual void AusteilForm(AusteilDialog& dialog, bool right) = 0;
    // "Einsammeln": true for "Einsammeln"; the radio choice goes into
    // dialog.RG_loesch either way.
    virtual bool EinsammelForm(EinsammelDialog& dialog, bool right) = 0;
};

class Files : public RoomAction {
public:
    // Built from the context every action is given (the program's way).
    explicit Files(ActionContext& c);
    void Register(ActionRegistry& r) override;
    // benutzerName: the local login name (USER); homeDir: HomeVerzeichnis;
    // envHome: the HOME variable (the hand-out folder without LMN7).
    Files(const Settings& settings, RoomState& room, ServerLink& server, PollTimers& timers, DialogPort& dialogs,
          LogPort& log, std::string benutzerName, std::string homeDir, std::string envHome,
          Glib::RefPtr<Glib::MainContext> context = {});
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;

    // The window's dialogs; without them the actions do nothing.
    void SetForms(FileFormPort* forms) { forms_ = forms; }

    // BT_Austeilen, BT_Einsammeln.
    void BT_AusteilenClick();
    void BT_EinsammelnClick();
    // The one-shot timers the GLIN answer enables.
    void Austeil_TimerTimer();
    void Einsammel_TimerTimer();
    Timer Austeil_Timer;
    Timer Einsammel_Timer;

    // AusteilPfad, always ending with "/".
    std::string AusteilPfad() const;

    AusteilDialog& austeilDialog() { return austeil_; }
    EinsammelDialog& einsammelDialog() { return einsammel_; }

    // A request went to the server for the room's users: its code and its
    // targets (the users with LMN7, else the room).
    sigc::signal<void(const std::string&, const std::vector<std::string>&)>& signal_server_sent() {
        return serverSent_;
    }

private:
    void Start(const char* slot, const char* text);
    void LoginsForFiles(const myTJSONData& reply, bool austeilen);
    void PollingWiederherstellen();
    void Sende(const char* code, const std::string& benutzerliste);

    const Settings& settings_;
    RoomState& room_;
    ServerLink& server_;
    PollTimers& timers_;
    DialogPort& dialogs_;
    LogPort& log_;
    std::string benutzerName_, homeDir_, envHome_;
    FileFormPort* forms_ = nullptr;
    AusteilDialog austeil_;
    EinsammelDialog einsammel_;
    bool austeilSichtbar_ = false;
    bool einsammelSichtbar_ = false;
    sigc::signal<void(const std::string&, const std::vector<std::string>&)> serverSent_;
    std::vector<ReplyRegistration> replies_;
    // Ends with the object: a request waiting for a free link is dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kora

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/console.h"

#include <unistd.h>

#include <cstdlib>

#include <glibmm/main.h>
#include <glibmm/miscutils.h>

#include "actions/journal.h"
#include "base/file_writer.h"
#include "protocol/codes.h"
#include "protocol/request.h"
#include "roomview/comma_text.h"

namespace kora {

ConsoleOptions OptionsFromEnvironment() {
    ConsoleOptions o;
    o.programDir = ProgrammVerzeichnis();
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        std::string exe(buf, static_cast<std::size_t>(n));
        auto slash = exe.rfind('/');
        o.programName = slash == std::string::npos ? exe : exe.substr(slash + 1);
    }
    if (const char* ip = std::getenv("KORA_EIGENE_IP"); ip && *ip) o.eigeneIP = ip;
    o.journalDir = Journal::DefaultFolder(Glib::get_home_dir());
    return o;
}

KoraConsole::KoraConsole(DialogPort& dialogs, ConsoleOptions options)
    : dialogs_(dialogs), options_(std::move(options)), log_(dialogs) {
    if (options_.programDir.empty()) options_.programDir = ProgrammVerzeichnis();
    if (!options_.programDir.empty() && options_.programDir.back() != '/') options_.programDir += '/';
    if (options_.benutzerName.empty()) options_.benutzerName = BenutzerName();
    if (options_.homeDir.empty()) options_.homeDir = HomeVerzeichnis(options_.benutzerName, options_.programs.homeRoot);
    raeume_ = std::make_unique<OfflineRaeume>(dialogs_, options_.programDir, options_.homeDir);
    StartLogText = std::string("KoraSK Version ") + kVersion + " (" + kVersionDatum + ") gestartet ...\n";
}

KoraConsole::~KoraConsole() { *alive_ = false; }

void KoraConsole::AttachWindow(ServerLinkUi& ui, ClientView& clientView, LockSwitchView& lockView,
                               LoginDialogPort& login) {
    ui_ = &ui;
    server_ = std::make_unique<ServerLink>(settings_, options_.benutzerName, kdPasswort_.value_or(std::string()),
                                           room_, ui, dialogs_, login, log_);
    server_->OnSecret = [this](const std::string& secret) { log_.AddSecret(secret); };
    timers_ = std::make_unique<PollTimers>(settings_);
    channel_ = std::make_unique<ClientChannel>(settings_, server_->credentials(), room_, *timers_, clientView, log_);
    poller_ = std::make_unique<Poller>(settings_, room_, *timers_, *channel_, *server_, clientView, log_);
    // What became of each action: recorded, journaled, summed up in the status line.
    // Without a folder of its own, a console given another home folder (the
    // tests) keeps its journal inside it, whatever XDG_STATE_HOME says.
    const std::string journalDir =
        !options_.journalDir.empty() ? options_.journalDir : options_.homeDir + "/.local/state/korask";
    actionLog_ = std::make_unique<ActionLog>(
        *channel_, std::make_unique<Journal>(journalDir), [this] { return server_->credentials().Benutzer; },
        [this] { return room_.Raumname; }, log_);
    actionLog_->SetPcNames([this](const std::string& ip) {
        const auto& ips = room_.PCIPs();
        for (std::size_t k = 0; k < ips.size(); ++k)
            if (ips[k] == ip && k < room_.PCNamen().size()) return room_.PCNamen()[k];
        return std::string();
    });
    actionLog_->signal_recorded().connect([this](const ActionRecord& r) {
        const std::string problem = actionLog_->TakeJournalProblem();
        ui_->AktualisiereToolbar(problem.empty() ? Summary(r) : problem);
    });
    // What every action is given. The local home is $HOME (the hand-out
    // folder without LMN7); the remote view keeps its viewer's password and
    // remmina's connection file there too, not in the network folder.
    context_.reset(new ActionContext{settings_, log_, room_, *server_, ui, *channel_, *timers_, dialogs_, lockView,
                                     *actionLog_, options_.programDir, options_.homeDir,
                                     !options_.envHome.empty() ? options_.envHome : Glib::get_home_dir(),
                                     options_.benutzerName, options_.context, {}});
    // Every action's "sent to server" reaches the action log.
    context_->serverSent.connect([this](const std::string& code, const std::vector<std::string>& targets) {
        actionLog_->RecordServer(code, targets);
    });
    registry_ = std::make_unique<ActionRegistry>(context_->serverSent);
    AddActions();
    RegisterOwnEntries();
    for (auto& a : actions_) a->Register(*registry_);
    registry_->HandForms(forms_);
}

void KoraConsole::RegisterOwnEntries() {
    ActionRegistry& r = *registry_;
    r.Menu(MenuId::IT_StopTimer, [this] { poller_->IT_StopTimerClick(dialogs_); });
    r.Menu(MenuId::IT_Prog_Konfig, [this] { IT_Prog_KonfigClick(); });
    r.Menu(MenuId::IT_Raeume, [this] { IT_RaeumeClick(); });
    r.Menu(MenuId::IT_Reset, [this] { server_->IT_ResetClick(); });
    r.Menu(MenuId::IT_KDPass, [this] { server_->IT_KDPassClick(); });
    r.Menu(MenuId::IT_VNCPass, [this] { server_->IT_VNCPassClick(); });
}

void KoraConsole::SetForms(const FormSet& forms) {
    forms_.Add(forms);
    if (auto* f = forms.Get<RaumEditorForms>()) raeume_->SetForms(f);
    if (registry_) registry_->HandForms(forms);
}

void KoraConsole::ReplaceSettings(const Settings& neu) {
    const std::string serverIP = settings_.ServerIP;
    settings_ = neu;
    ApplyRules(settings_, options_.programDir);
    // Derived from the own address at start; a dialog that leaves the key
    // empty does not move the console to another server.
    if (settings_.ServerIP.empty()) settings_.ServerIP = serverIP;
    if (timers_) timers_->IntervalleSetzen();
    if (server_) server_->SettingsChanged();
    settingsChanged_.emit();
    // A corrected server address: a log-on waiting for its next attempt
    // (after a time-out) tries the new address at once.
    if (server_ && settings_.ServerIP != serverIP) server_->NeueAnmeldungJetzt();
}

void KoraConsole::IT_Prog_KonfigClick() {
    KonfigFormPort* form = forms_.Get<KonfigFormPort>();
    if (!form) return;
    KonfigUmgebung u;
    u.istAdmin = server_ ? server_->IstAdmin() : IstAdmin(settings_.AdminUsers, "");
    u.lmn7 = server_ && server_->LMN7Umgebung();
    u.homeDir = options_.homeDir;
    u.benutzer = server_ ? server_->credentials().Benutzer : std::string();
    u.systemBenutzer = options_.benutzerName;
    KonfigDialog dialog(settings_, u, dialogs_);
    dialog.OnGespeichert = [this](const Settings& neu) { ReplaceSettings(neu); };
    if (!dialog.FormShow()) return;
    form->Zeigen(dialog);
    if (ui_ && (room_.RaumBekannt || settings_.OfflineMode)) ui_->AktualisiereMenue();
}

void KoraConsole::Button(ButtonId id) {
    if (registry_) registry_->Click(id);
}

void KoraConsole::Menu(MenuId id) {
    if (registry_) registry_->Click(id);
}

void KoraConsole::PCAktion(PCMenuTag tag) {
    if (registry_) registry_->PcClick(tag);
}

void KoraConsole::EigenerPCAktion(int tag) {
    if (registry_) registry_->OwnPcClick(tag);
}

void KoraConsole::MonitoreSperren(int tag) {
    if (registry_) registry_->ScreenButtonClick(tag);
}

void KoraConsole::EinzelBefehl(const std::string& code) {
    if (server_) server_->EinzelBefehl(code);
}

void KoraConsole::ApplySwitchChanges(const ControlChanges& changes) {
    SwitchState& model = room_.switches;
    for (const auto& [id, c] : changes.buttons) {
        const ToolFunction f = FunctionOf(id);
        if (c.visible && *c.visible) {
            if (id == ButtonId::bt_wlan_blau) model.SetWlan(WlanState::Choose);
            else if (id == ButtonId::bt_wlan_green) model.SetWlan(WlanState::On);
            else model.Show(f, SideOf(id));
        }
        if (c.enabled) model.Enable(f, SideOf(id), *c.enabled);
    }
}

void KoraConsole::PcListSwitch(bool open) {
    if (settings_.OfflineMode) return;
    if (open) {
        room_.switches.Show(ToolFunction::PCList, Side::Red);
        room_.switches.Enable(ToolFunction::PCList, Side::Red, true);
    } else {
        room_.switches.Show(ToolFunction::PCList, Side::Green);
    }
}

void KoraConsole::RaeumeLaden() {
    if (settings_.OfflineMode) raeume_->Laden(meineIP_, StartLogText);
}

void KoraConsole::IT_RaeumeClick() {
    if (!settings_.OfflineMode) return;
    // Every own address counts, and the one given instead of the system's.
    std::vector<std::string> eigene = KommaTextTeilen(AlleIPs(options_.programs));
    if (!options_.eigeneIP.empty()) eigene.push_back(options_.eigeneIP);
    const std::string ip = raeume_->IT_RaeumeClick(eigene);
    if (!ip.empty()) {
        meineIP_ = ip;
        room_.MeineIP = ip;
    }
    roomsChanged_.emit();
}

bool KoraConsole::OfflineRaumUebernehmen() {
    room_.ClearPCs();
    room_.EigenerPCName.clear();
    const Raum* raum = raeume_->Aktuell();
    room_.Raumname = raum ? raum->name : std::string();
    room_.RaumBekannt = raum != nullptr;
    if (!raum) return false;
    room_.EigenerPCName = raum->lehrerName;
    // The teacher's own PC never gets a row, also when a room lists it. A
    // PC without a name is shown by its address.
    for (const RaumPC& pc : raum->pcs)
        if (room_.PCZeileUebernehmen(PCAnzeigeName(pc), pc.ip, pc.mac) == RoomState::Zeilenart::Abgelehnt)
            log_.Log("FEHLER: PC-Eintrag übergangen: " + PCWertBilden(pc));
    room_.AnzahlPCErstraum = room_.Anzahl();
    if (server_) server_->RebuildPcMenu();
    return true;
}

void KoraConsole::Polling(bool logins, bool getinfo) {
    if (!timers_) return;
    timers_->Timer_LoginsAbfragen.SetEnabled(logins);
    timers_->Timer_GetinfoAbfragen.SetEnabled(getinfo);
}

void KoraConsole::LoginTimerStoppen() {
    if (timers_) timers_->Timer_LoginsAbfragen.Stop();
}

void KoraConsole::LoginPollJetzt() {
    if (poller_) poller_->Timer_LoginsAbfragenTimer();
}

void KoraConsole::SetResetRaumInterval(unsigned ms) {
    if (auto* locks = Action<LockSwitches>()) locks->ResetRaum_Timer.SetInterval(ms);
}

std::string KoraConsole::SendeStatus() const { return server_ ? server_->SendeStatus() : std::string(); }

void KoraConsole::AlteTempDateienEntfernen() {
    std::string home = options_.homeDir;
    if (!home.empty() && home.back() != '/') home += '/';
    std::vector<std::string> dateien = {settings_.IniFilePfad,
                                        PersoenlicheDateiZumSchreiben(settings_, options_.homeDir),
                                        raeume_->Pfad(),
                                        layoutDatei_,
                                        PersoenlicheLayoutDatei(options_.homeDir)};
    if (!home.empty()) {
        dateien.push_back(RaumDateiErsatzPfad(options_.homeDir));
        dateien.push_back(home + ".korask.remmina");
        dateien.push_back(home + ".x11vnc.tmp");
    }
    int entfernt = 0;
    for (const auto& d : dateien)
        if (!d.empty()) entfernt += RemoveStaleTempFiles(d);
    if (entfernt > 0)
        StartLogText += "Alte temporäre Dateien entfernt: " + std::to_string(entfernt) + "\n";
}

void KoraConsole::SchreibeStartNotizen() { log_.WriteStartNotes(StartLogText, PassLogText); }

void KoraConsole::StartLogon() {
    if (server_ && !settings_.OfflineMode) server_->StartLogon();
}

bool KoraConsole::FormCloseQuery() {
    // An action may keep the program open (a timed screen lock asks).
    if (registry_ && !registry_->MayClose()) return false;
    if (!settings_.ResetRoomOnEnd || raumResetGesendet_ || !server_ || room_.Raumname.empty() ||
        server_->credentials().Benutzer.empty())
        return true;
    raumResetGesendet_ = true;  // the next close request closes
    if (ui_) {
        for (ToolFunction f : kToolFunctions)
            if (ui_->HasToolPlace(f)) room_.switches.EnableBoth(f, false);
        ui_->AktualisiereToolbar("Set Room defaults");
    }
    log_.Log("Beende: Set Room defaults ...");
    // Without an answer the time-out reports it and the window stays open;
    // the next close request then closes.
    server_->Request(flow::BEENDE, JSON_Server(server_->credentials(), cmd::SRST, room_.Raumname, ""));
    return false;
}

void KoraConsole::FormClose(std::function<void()> done) {
    // The live room first: both polling timers and the reset timer stopped,
    // the PC connection dropped, the temporary VNC password file deleted.
    if (timers_) timers_->BeideStoppen();
    if (channel_) channel_->Beenden();
    // The actions' closing steps: the reset timer stopped, the password file deleted.
    if (registry_) registry_->Close();
    if (server_) server_->StopTimers();
    if (!room_.kanal.ScreenshotTmpDatei.empty()) ::unlink(room_.kanal.ScreenshotTmpDatei.c_str());
    auto alive = alive_;
    auto afterDisc = [alive, done = std::move(done), ctx = options_.context]() mutable {
        // The last pause before the program ends.
        RunLater(300, [alive, done = std::move(done)] { if (done) done(); }, ctx);
    };
    if (server_)
        server_->Disconnect(std::move(afterDisc));
    else
        afterDisc();
}

KoraConsole::StartResult KoraConsole::FormCreate() {
    std::optional<StartResult> result;
    FormCreate([&result](StartResult r) { result = r; });
    // The programs answer on the default context.
    while (!result) Glib::MainContext::get_default()->iteration(true);
    return *result;
}

void KoraConsole::FormCreate(std::function<void(StartResult)> done) {
    // configuration
    settings_ = LeseKonfiguration(options_.programDir, dialogs_, StartLogText);
    log_.SetWindowEnabled(settings_.debug);

    // The other instance is asked for before anything is written: a refused
    // second start must leave the running console's log file alone. The
    // warning itself comes at its place below.
    std::vector<std::string> argv{"pgrep", "-x", options_.programName};
    auto alive = alive_;
    auto next = [this, alive, done = std::move(done)](std::string pids) mutable {
        if (*alive) NachInstanzFrage(std::move(pids), std::move(done));
    };
    if (options_.runCommand)
        next(options_.runCommand(argv));
    else
        RunCommandAsync(argv, kStartProgrammFrist, std::move(next));
}

void KoraConsole::NachInstanzFrage(std::string pids, std::function<void(StartResult)> done) {
    andereProzesse_ = std::move(pids);
    zweiteInstanz_ = ProzessZeilen(andereProzesse_).size() > 1;

    // log file
    if (settings_.DebugLog && !zweiteInstanz_) {
        log_.SetFilePath(
            BereiteLogDateiVor(settings_.DebugLogPfad, options_.homeDir, settings_.IniFilePfad, StartLogText));
        log_.SetFileEnabled(true);
    }

    // own address
    auto alive = alive_;
    auto next = [this, alive, done = std::move(done)](std::string ip) mutable {
        if (!*alive) return;
        meineIP_ = std::move(ip);
        NachEigenerAdresse(std::move(done));
    };
    if (!options_.eigeneIP.empty())
        next(options_.eigeneIP);
    else
        EigeneIP(dialogs_, options_.programs, std::move(next));
}

void KoraConsole::NachEigenerAdresse(std::function<void(StartResult)> done) {
    meinHostname_ = HostName();
    osRelease_ = kora::OSRelease(options_.programs);

    RaeumeLaden();  // offline rooms

    // single instance
    if (zweiteInstanz_) {
        dialogs_.ShowMessage(ZweiteInstanzText(andereProzesse_));
        done(StartResult::ZweiteInstanz);
        return;
    }

    // personal configuration: nobody is logged on yet, so only "*"
    // makes an administrator here
    LesePersoenlicheKonfiguration(settings_, options_.homeDir, IstAdmin(settings_.AdminUsers, ""), StartLogText);

    // layout file
    layoutDatei_ = LayoutDatei(AppPaths{options_.programDir, options_.homeDir});
    LayoutDateiEinrichten();

    // temporary files of saves that a killed program left behind
    AlteTempDateienEntfernen();

    // rules: every derived rule, then the service password
    ApplyRules(settings_, options_.programDir);
    kdPasswort_ = LadeKDPasswort(settings_, dialogs_, PassLogText);
    if (kdPasswort_) log_.AddSecret(*kdPasswort_);
    PruefeVNCPassDatei(settings_, PassLogText);

    // server address
    settings_.ServerIP = ServerAdresse(settings_.ServerIP, meineIP_);

    room_.MeineIP = meineIP_;
    room_.startWithScreensOffen = settings_.StartWithScreens;
    room_.SetLog(&log_);
    done(StartResult::Ok);
}

ToolbarLayout KoraConsole::Layout(int statusZeileHoehe) const {
    const Settings& s = settings_;
    ToolbarUmgebung u;
    u.istAdmin = IstAdmin(s.AdminUsers, "");
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    u.desktop = desktop ? desktop : "";
    u.osRelease = osRelease_;
    u.statusZeileHoehe = statusZeileHoehe;
    return LayoutToolbar(s, u);
}

AboutInfo KoraConsole::Info() const {
    const Settings& s = settings_;
    AboutInfo i;
    i.offline = s.OfflineMode;
    i.meineIP = meineIP_;
    i.hostName = meinHostname_;
    i.osRelease = osRelease_;
    i.serverIP = s.ServerIP;
    i.serverPort = s.UseSSL ? s.SSLPort : s.Port;
    i.useSSL = s.UseSSL;
    if (s.UseSSL) i.sslZustand = SslZustand(server_ ? &server_->ServerCertificate() : nullptr);
    i.alleIPs = AlleIPs(options_.programs);
    i.debug = s.debug;
    // The switch in force: a key request without answer turns it off for the run.
    i.useServerKey = server_ ? server_->credentials().UseServerKey : s.UseServerKey;
    i.useAuth = s.UseAuth;
    i.useToken = s.UseToken;
    i.benutzerLokal = options_.benutzerName;
    i.adminUsers = s.AdminUsers;
    if (server_) {
        i.benutzer = server_->credentials().Benutzer;
        i.lmn7 = server_->LMN7Umgebung();
        i.druckerStatusText = server_->DruckerStatusText();
        i.serverKeyGesetzt = !server_->credentials().ServerKey.empty();
        i.tokenGesetzt = !server_->credentials().Token.empty();
    }
    i.raumname = room_.Raumname;
    i.pcCount = room_.Anzahl();
    if (s.OfflineMode) {
        for (const Raum& r : raeume_->Tabelle().raeume)
            i.raeume.push_back({r.name, static_cast<int>(r.pcs.size())});
        i.aktRaum = raeume_->Tabelle().AktRaum - 1;  // 0-based; negative: none
    }
    i.istAdmin = IstAdmin(s.AdminUsers, i.benutzer);
    return i;
}

std::string KoraConsole::InfoText() const { return AboutText(Info()); }

std::string KoraConsole::MyIPText() const {
    std::string own = !options_.eigeneIP.empty() ? options_.eigeneIP : meineIP_;
    return "IPs-1: " + own + "\rIPs-2: " + AlleIPs(options_.programs);
}

}  // namespace kora

#include "app/console.h"

#include <unistd.h>

#include <cstdlib>

#include <glibmm/main.h>
#include <glibmm/miscutils.h>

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
    // The viewer's password file and remmina's connection file belong in the
    // local home ($HOME), not in the teacher's network folder (HomeDir): an
    // empty folder lets the remote view take HOME when it needs it.
    timers_ = std::make_unique<PollTimers>(settings_);
    channel_ = std::make_unique<ClientChannel>(settings_, server_->credentials(), room_, *timers_, clientView, log_);
    poller_ = std::make_unique<Poller>(settings_, room_, *timers_, *channel_, *server_, clientView, log_);
    remote_ = std::make_unique<RemoteView>(settings_, AppPaths{options_.programDir, std::string()}, room_, *channel_,
                                           server_->VNCPasswort(), log_);
    locks_ = std::make_unique<LockSwitches>(settings_, room_, *server_, *channel_, lockView, dialogs_, log_);
    messages_ = std::make_unique<Messages>(settings_, room_, *server_, *channel_, lockView, dialogs_, log_);
    power_ = std::make_unique<Power>(settings_, room_, *server_, *channel_, lockView, dialogs_, log_);
    roomSwitch_ = std::make_unique<RoomSwitch>(settings_, room_, *server_, ui, dialogs_, log_);
    files_ = std::make_unique<Files>(settings_, room_, *server_, *timers_, dialogs_, log_, options_.benutzerName,
                                     options_.homeDir, !options_.envHome.empty() ? options_.envHome : Glib::get_home_dir(),
                                     options_.context);
    wlan_ = std::make_unique<Wlan>(settings_, room_, *server_, *timers_, lockView, dialogs_, log_);
    passwords_ = std::make_unique<Passwords>(settings_, room_, *server_, *timers_, dialogs_, log_);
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
    locks_->signal_server_sent().connect(
        [this](const std::string& code, const std::vector<std::string>& targets) {
            actionLog_->RecordServer(code, targets);
        });
    messages_->signal_server_sent().connect(
        [this](const std::string& code, const std::vector<std::string>& targets) {
            actionLog_->RecordServer(code, targets);
        });
    files_->signal_server_sent().connect(
        [this](const std::string& code, const std::vector<std::string>& targets) {
            actionLog_->RecordServer(code, targets);
        });
    for (auto* sent : {&power_->signal_server_sent(), &power_->wake().signal_server_sent()})
        sent->connect([this](const std::string& code, const std::vector<std::string>& targets) {
            actionLog_->RecordServer(code, targets);
        });
    power_->wake().signal_woken().connect([this](const std::vector<TargetOutcome>& targets) {
        actionLog_->RecordProgram("Wake On LAN", "wakeonlan", targets);
    });
    power_->wake().signal_progress().connect([this](const std::string& text) { ui_->AktualisiereToolbar(text); });
    actionLog_->signal_recorded().connect([this](const ActionRecord& r) { ui_->AktualisiereToolbar(Summary(r)); });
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
    if (!konfigForm_) return;
    KonfigUmgebung u;
    u.istAdmin = server_ ? server_->IstAdmin() : IstAdmin(settings_.AdminUsers, "");
    u.lmn7 = server_ && server_->LMN7Umgebung();
    u.homeDir = options_.homeDir;
    u.benutzer = server_ ? server_->credentials().Benutzer : std::string();
    u.systemBenutzer = options_.benutzerName;
    KonfigDialog dialog(settings_, u, dialogs_);
    dialog.OnGespeichert = [this](const Settings& neu) { ReplaceSettings(neu); };
    if (!dialog.FormShow()) return;
    konfigForm_->Zeigen(dialog);
    if (ui_ && (room_.RaumBekannt || settings_.OfflineMode)) ui_->AktualisiereMenue();
}

void KoraConsole::Button(ButtonId id) {
    if (!locks_) return;
    switch (id) {
        case ButtonId::BT_I_green:
        case ButtonId::BT_I_red: locks_->BT_Click(10); break;
        case ButtonId::BT_IR_green:
        case ButtonId::BT_IR_red: locks_->BT_Click(11); break;
        case ButtonId::BT_U_aktiv:
        case ButtonId::BT_U_frei: locks_->BT_Click(12); break;
        case ButtonId::BT_D_Green:
        case ButtonId::BT_D_red: locks_->BT_Click(13); break;
        case ButtonId::BT_L_green:
        case ButtonId::BT_L_red: locks_->BT_L_Click(); break;
        case ButtonId::BT_Nachricht: messages_->IT_NachrichtClick(); break;
        case ButtonId::BT_Befehl: messages_->IT_BefehlClick(); break;
        case ButtonId::BT_Austeilen: files_->BT_AusteilenClick(); break;
        case ButtonId::BT_Einsammeln: files_->BT_EinsammelnClick(); break;
        case ButtonId::BT_Power: power_->IT_PowerClick(Power::kWahl); break;
        case ButtonId::bt_wlan_blau:
        case ButtonId::bt_wlan_red:
        case ButtonId::bt_wlan_green: wlan_->bt_wlan_blauClick(); break;
        default: break;  // features to come
    }
}

void KoraConsole::Menu(MenuId id) {
    if (!locks_) return;
    if (id == MenuId::IT_freigeben) locks_->IT_freigebenClick();
    if (id == MenuId::IT_StopTimer) poller_->IT_StopTimerClick(dialogs_);
    if (id == MenuId::IT_Internetfreigabe) locks_->IT_InternetfreigabeClick();
    if (id == MenuId::IT_nachricht) messages_->IT_NachrichtClick();
    if (id == MenuId::IT_Befehl) messages_->IT_BefehlClick();
    if (id == MenuId::IT_logout) power_->IT_PowerClick(Power::Logout);
    if (id == MenuId::IT_Reboot) power_->IT_PowerClick(Power::Reboot);
    if (id == MenuId::IT_Poweroff) power_->IT_PowerClick(Power::Poweroff);
    if (id == MenuId::IT_WOL) power_->IT_PowerClick(Power::WakeOnLan);
    if (id == MenuId::IT_Raumwechseln) roomSwitch_->IT_RaumwechselnClick();
    if (id == MenuId::IT_Zweitraum) roomSwitch_->IT_ZweitraumClick();
    if (id == MenuId::IT_WLAN || id == MenuId::IT_WLANPOP) wlan_->IT_WLANClick();
    if (id == MenuId::IT_PWDKlasse) passwords_->IT_PWDKlasseClick();
    if (id == MenuId::IT_PWDeinzel) passwords_->IT_PWDeinzelClick();
    if (id == MenuId::IT_Prog_Konfig) IT_Prog_KonfigClick();
    if (id == MenuId::IT_Raeume) IT_RaeumeClick();
}

void KoraConsole::PCAktion(PCMenuTag tag) {
    if (remote_) remote_->IT_PCClick(tag);
}

void KoraConsole::EigenerPCAktion(int tag) {
    if (locks_) locks_->IT_PCEigClick(tag);
}

void KoraConsole::MonitoreSperren(int tag) {
    if (locks_) locks_->BT_SperrenClick(tag);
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
    // The teacher's own PC never gets a row, also when a room lists it.
    for (const RaumPC& pc : raum->pcs)
        if (room_.PCZeileUebernehmen(pc.name, pc.ip, pc.mac) == RoomState::Zeilenart::Abgelehnt)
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

void KoraConsole::ResetRaumTimerStoppen() {
    if (locks_) locks_->ResetRaum_Timer.Stop();
}

void KoraConsole::SetResetRaumInterval(unsigned ms) {
    if (locks_) locks_->ResetRaum_Timer.SetInterval(ms);
}

std::string KoraConsole::SendeStatus() const { return server_ ? server_->SendeStatus() : std::string(); }

void KoraConsole::SchreibeStartNotizen() { log_.WriteStartNotes(StartLogText, PassLogText); }

void KoraConsole::StartLogon() {
    if (server_ && !settings_.OfflineMode) server_->StartLogon();
}

bool KoraConsole::FormCloseQuery() {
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
    if (locks_) locks_->ResetRaum_Timer.Stop();
    if (channel_) channel_->Beenden();
    if (remote_) remote_->Aufraeumen();
    if (server_) {
        server_->StopTimers();
    }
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

    // screens at start: taken over once by the first menu update
    startWithScreens_ = settings_.StartWithScreens;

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
    i.serverPort = s.Port;
    i.useSSL = s.UseSSL;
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "clients/poller.h"

#include "protocol/codes.h"
#include "protocol/request.h"
#include "roomview/room_state.h"

namespace kora {

Poller::Poller(const Settings& settings, RoomState& room, PollTimers& timers, ClientChannel& channel,
               RequestPort& server, ClientView& view, LogPort& log)
    : settings_(settings),
      room_(room),
      timers_(timers),
      channel_(channel),
      server_(server),
      view_(view),
      log_(log),
      parallel_(settings, channel.Zugang(), room, view, log, channel.limits,
                // Polls start only while the info timer runs, nothing suspends
                // it and no command is being handed to the PCs.
                [this] {
                    return timers_.Timer_GetinfoAbfragen.Enabled() && Ausgesetzt().empty() &&
                           !channel_.SendefolgeLaeuft();
                },
                [this](int i) { return Abzufragen(i); }) {
    timers_.Timer_GetinfoAbfragen.OnTimer = [this] { Timer_GetinfoAbfragenTimer(); };
    timers_.Timer_LoginsAbfragen.OnTimer = [this] { Timer_LoginsAbfragenTimer(); };
    // Polls held back while a command went out resume as soon as it is out.
    folgeEnde_ = channel_.signal_sequence_ended().connect([this] { parallel_.Pump(); });
}

Poller::~Poller() {
    folgeEnde_.disconnect();
    timers_.Timer_GetinfoAbfragen.OnTimer = nullptr;
    timers_.Timer_LoginsAbfragen.OnTimer = nullptr;
}

// The tile of row i exists and is shown (in hidden mode only ticked tiles are).
bool Poller::ThumbnailSichtbar(int i) const {
    return room_.ScreensSichtbar() && i < room_.AnzahlThumbnails() && (!room_.NurAngehakteZeigen() || room_.Haken(i));
}

std::string Poller::Ausgesetzt() const {
    // Files are being collected or the group list is being fetched.
    if (server_.SendeStatus() == flow::Einsammeln_start || server_.SendeStatus() == cmd::GGRP)
        return server_.SendeStatus();
    // A single screenshot is fetched or being saved.
    if (room_.kanal.SendeStatus_client == cmd::SHOT || room_.kanal.SendeStatus_client == flow::Save_Screenshot)
        return room_.kanal.SendeStatus_client;
    return {};
}

bool Poller::Abzufragen(int i) const {
    if (room_.PCIPs()[static_cast<std::size_t>(i)] == room_.MeineIP) return false;
    if (settings_.NurEingeblendeteScreens && settings_.GetScreenAbfragen && room_.ScreensSichtbar())
        return ThumbnailSichtbar(i);
    return true;
}

void Poller::Timer_GetinfoAbfragenTimer() {
    if (settings_.verbose > 0)
        log_.Log("Timer GetInfoAbfragen START (getinfo_zaehler: " + std::to_string(room_.kanal.getinfo_zaehler) + ")");

    // Files are being collected or the group list is being fetched.
    if (server_.SendeStatus() == flow::Einsammeln_start || server_.SendeStatus() == cmd::GGRP) {
        log_.Log("ABBRUCH GetInfo/GetScreen wegen " + server_.SendeStatus());
        return;
    }
    // A single screenshot is fetched or being saved.
    if (room_.kanal.SendeStatus_client == cmd::SHOT || room_.kanal.SendeStatus_client == flow::Save_Screenshot) {
        log_.Log("ABBRUCH GetInfo/GetScreen wegen " + room_.kanal.SendeStatus_client);
        return;
    }

    // A command that met the busy channel goes out instead of a poll.
    if (!room_.kanal.WarteBefehl.empty()) {
        log_.Log(">>>>> Wartender Befehl wird ausgeführt: " + room_.kanal.WarteBefehl);
        const std::string code = room_.kanal.WarteBefehl;
        const std::string daten = room_.kanal.WarteDaten;
        std::vector<std::string> ips;
        std::string rest = room_.kanal.WarteIPs;
        std::size_t pos = 0;
        while (pos <= rest.size()) {
            std::size_t end = rest.find('\n', pos);
            if (end == std::string::npos) end = rest.size();
            std::string ip = rest.substr(pos, end - pos);
            if (!ip.empty() && ip.back() == '\r') ip.pop_back();
            if (!ip.empty()) ips.push_back(ip);
            pos = end + 1;
        }
        room_.kanal.WarteBefehl.clear();
        room_.kanal.WarteDaten.clear();
        room_.kanal.WarteIPs.clear();
        channel_.Sende_Client_Befehl(ips, code, daten);
        return;
    }

    if (settings_.ParallelAbfrage) {
        parallel_.Pump();
        return;
    }

    const int rows = room_.Anzahl();
    int& z = room_.kanal.getinfo_zaehler;

    // The previous PC never accepted the poll's connection.
    if (z != -1 && z < rows && !room_.kanal.PCErreicht && room_.PCIPs()[z] != room_.MeineIP) {
        room_.kanal.PCErreicht = true;
        room_.PCNichtErreicht(z);
        room_.CLB_PC_setKennung(z);
        view_.ZeigeBild(z, {}, false);
    }

    ++z;
    if (settings_.NurEingeblendeteScreens && settings_.GetScreenAbfragen && room_.ScreensSichtbar()) {
        while (z < rows && !ThumbnailSichtbar(z)) ++z;
    }

    if (z < rows && room_.PCIPs()[z] != room_.MeineIP) {
        room_.SetBenutzerClient(z, {});
        room_.SetDisplay(z, {});
        room_.kanal.PCErreicht = false;
        channel_.Sende_Client_Befehl({room_.PCIPs()[z]}, settings_.GetScreenAbfragen ? cmd::GSCR : cmd::GINF);
    }
    if (z >= rows) z = -1;

    if (settings_.verbose > 0) log_.Log("Timer GetInfoAbfragen FINISH");
}

void Poller::Timer_LoginsAbfragenTimer() {
    log_.Log("Timer LoginsAbfragen START");
    if (server_.SendeStatus().empty()) {
        const unsigned loop = static_cast<unsigned>(settings_.LoginLoop > 0 ? settings_.LoginLoop : 1);
        if (timers_.Timer_LoginsAbfragen.Interval() != loop) {
            log_.Log("Timer-Logins-Abfragen auf " + std::to_string(loop / 1000) + " Sekunden gesetzt.");
            timers_.Timer_LoginsAbfragen.SetInterval(loop);
        }
        const std::string status = room_.Zweitraum.empty() ? cmd::GLIN : flow::GLIN2;
        server_.Request(status, JSON_Server(server_.credentials(), cmd::GLIN, room_.Raumname));
        log_.Log("Timer LoginsAbfragen FINISH");
        return;
    }
    log_.Log("Logins-Abfragen konnte nicht durchgeführt werden wegen: " + server_.SendeStatus());
    // A login poll still awaited has had its time: it is given up.
    server_.EndExchange(cmd::GLIN);
}

void Poller::IT_StopTimerClick(DialogPort& dialogs) {
    timers_.BeideStoppen();
    dialogs.ShowMessage("Beide Abfrage-Timer disabled...");
}

}  // namespace kora

// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/pc_menu.h"

namespace kora {
namespace {

// Groups always come in this order, each only when its switch is on; only the two VNC entries can
// be disabled, by vncAktiv.
void Gruppe(std::vector<PcActionEntry>& liste, bool vnc, bool sperr, bool power, bool shot,
            bool vncAktiv) {
    if (vnc) {
        liste.push_back({"Zeigen", PCAktion::Zeigen, vncAktiv});
        liste.push_back({"Verbinden", PCAktion::Verbinden, vncAktiv});
    }
    if (sperr) {
        liste.push_back({"Sperren", PCAktion::Sperren, true});
        liste.push_back({"Freigeben", PCAktion::Freigeben, true});
    }
    if (power) {
        liste.push_back({"Logout", PCAktion::Logout, true});
        liste.push_back({"Reboot", PCAktion::Reboot, true});
        liste.push_back({"Power Off", PCAktion::PowerOff, true});
    }
    if (shot) liste.push_back({"Screen Shot", PCAktion::ScreenShot, true});
}

}  // namespace

bool VNCVerfuegbar(const Settings& cfg) {
    return cfg.PCMenueVNCVisible || cfg.ScreenMenueVNCVisible;
}

bool PCMenuItemSichtbar(const Settings& cfg) {
    return cfg.PCMenueVNCVisible || cfg.PCMenueSperrVisible || cfg.PCMenuePowerVisible ||
           cfg.PCMenueShotVisible;
}

std::vector<PcActionEntry> PcActionEntries(const Settings& cfg) {
    std::vector<PcActionEntry> liste;
    // PCMenueVNCVisible being on implies VNCVerfuegbar, so the VNC entries of this menu are
    // enabled whenever they appear.
    Gruppe(liste, cfg.PCMenueVNCVisible, cfg.PCMenueSperrVisible, cfg.PCMenuePowerVisible,
           cfg.PCMenueShotVisible, VNCVerfuegbar(cfg));
    return liste;
}

std::vector<PcActionEntry> TileActionEntries(const Settings& cfg) {
    std::vector<PcActionEntry> liste;
    // Uses the ScreenMenue switches instead; with all four off the list is empty and the tile gets
    // no popup.
    Gruppe(liste, cfg.ScreenMenueVNCVisible, cfg.ScreenMenueSperrVisible,
           cfg.ScreenMenuePowerVisible, cfg.ScreenMenueScreenShotVisible, VNCVerfuegbar(cfg));
    return liste;
}

// Tags pair up per switch: an odd tag switches something on, and the even tag after it switches
// the same thing off.
std::vector<OwnPcMenuEntry> OwnPcMenuEntries() {
    return {{"Internet an", 1},  {"Internet aus", 2},  {"Intranet an", 3},
            {"Intranet aus", 4}, {"URL-Filter an", 5}, {"URL-Filter aus", 6}};
}

}  // namespace kora

// The server reply path: bytes in arbitrary pieces go through the framer
// into the reply handler while one exchange is awaited. After every piece:
// the PC table is consistent and bounded, and no secret the link learnt
// reaches a log line.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/support.h"
#include "roomview/room_state.h"
#include "serverlink/server_link.h"
#include "tests/serverlink/link_test_support.h"

namespace {

void CheckRoom(const kora::RoomState& room) {
    using kora::fuzz::Check;
    const auto n = room.PCNamen().size();
    Check(room.PCIPs().size() == n && room.PCMACs().size() == n && room.BenutzerServer().size() == n &&
              room.BenutzerClient().size() == n && room.DisplayListe().size() == n,
          "PC table columns differ in length");
    Check(static_cast<int>(n) <= kora::kMaxPCZeilen, "PC table beyond its bound");
    for (const auto& name : room.PCNamen()) {
        Check(!name.empty(), "empty PC name");
        for (unsigned char c : name) Check(c >= 0x20 && c != 0x7f, "control character in a PC name", name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const char* states[] = {"",     "GKEY", "AUTH",        "GCLR",         "GKDP",   "GTOK",
                                   "GVTP", "GRST", "GetPC-start", "GetZweitraum", "GDST",   "GLIN",
                                   "GLIN2", "GGRP", "Einsammeln-start", "BEENDE"};
    const std::string status = states[data[0] % 16];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    kora::Settings cfg;
    cfg.ServerIP = "127.0.0.1";
    cfg.Port = 1;
    kora::Settings roomSettings;
    kora::RoomState room{roomSettings};
    room.MeineIP = "127.0.0.1";
    kora::test::RecorderUi ui;
    kora::test::ScriptedLogin login;
    kora::fuzz::Log log;
    std::vector<std::string> secrets;
    auto link = std::make_unique<kora::ServerLink>(cfg, "lehrer", "", room, ui, log.dialogs, login, log.log);
    link->OnSecret = [&](const std::string& s) {
        secrets.push_back(s);
        log.log.AddSecret(s);
    };
    link->credentials.Passwort = "Geheim-Passwort-1";
    link->OnSecret(link->credentials.Passwort);

    for (auto piece : kora::fuzz::Pieces(bytes, data[1])) {
        if (link->SendeStatus.empty() && data[1] % 2) link->SendeStatus = status;
        link->LTCP_ServerReceive(piece);
        CheckRoom(room);
    }
    for (const auto& line : log.window.lines)
        for (const auto& s : secrets)
            if (s.size() >= kora::DebugLog::kMinSecretLength && s.find('*') == std::string::npos)
                kora::fuzz::Check(line.find(s) == std::string::npos, "secret in a log line", line);
    // The server may choose any token, even one that reads like a word of a
    // message; the teacher's password it cannot know.
    for (const auto& text : log.dialogs.shown)
        kora::fuzz::Check(text.find(link->credentials.Passwort) == std::string::npos, "password in a dialog", text);
    return 0;
}

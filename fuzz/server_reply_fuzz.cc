// SPDX-License-Identifier: GPL-3.0-or-later
// The server reply path: bytes in arbitrary pieces go through the framer
// into the reply handler while one exchange is awaited. After every piece:
// the PC table is consistent and bounded, and no secret the link had learnt
// when a line was logged reaches that line. (A value the server sent earlier
// in an ordinary member, and only later as a secret, was no secret then.)
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/support.h"
#include "roomview/room_state.h"
#include "serverlink/server_link.h"
#include "tests/support/link_probe.h"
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

// The log window's lines, each with the number of secrets known when it
// was logged.
class StampedLines : public kora::LogWindowSink {
public:
    explicit StampedLines(const std::vector<std::string>& secrets) : secrets_(secrets) {}
    void AppendLine(const std::string& text) override { lines.emplace_back(text, secrets_.size()); }
    std::vector<std::pair<std::string, std::size_t>> lines;

private:
    const std::vector<std::string>& secrets_;
};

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
    StampedLines window(secrets);
    log.log.SetWindow(&window);
    auto link = std::make_unique<kora::ServerLink>(cfg, "lehrer", "", room, ui, log.dialogs, login, log.log);
    link->OnSecret = [&](const std::string& s) {
        secrets.push_back(s);
        log.log.AddSecret(s);
    };
    kora::ServerLinkProbe::Creds(*link).Passwort = "Geheim-Passwort-1";
    link->OnSecret(link->credentials().Passwort);

    for (auto piece : kora::fuzz::Pieces(bytes, data[1])) {
        if (link->SendeStatus().empty() && data[1] % 2) kora::ServerLinkProbe::Slot(*link) = status;
        kora::ServerLinkProbe::Receive(*link, piece);
        CheckRoom(room);
    }
    for (const auto& [line, known] : window.lines)
        for (std::size_t i = 0; i < known; ++i) {
            const std::string& s = secrets[i];
            if (s.size() >= kora::DebugLog::kMinSecretLength && s.find('*') == std::string::npos)
                kora::fuzz::Check(line.find(s) == std::string::npos, "secret in a log line", line);
        }
    // The server may choose any token, even one that reads like a word of a
    // message; the teacher's password it cannot know.
    for (const auto& text : log.dialogs.shown)
        kora::fuzz::Check(text.find(link->credentials().Passwort) == std::string::npos, "password in a dialog", text);
    return 0;
}

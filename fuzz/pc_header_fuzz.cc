// SPDX-License-Identifier: GPL-3.0-or-later
// A PC's answer to a poll or a single screenshot, in arbitrary pieces: the
// JSON header, the announced picture size and the picture bytes. The
// announced size stays within its bounds, no more bytes than announced are
// kept, the user columns stay consistent, and no temporary file is left.
#include <cstddef>
#include <cstdint>
#include <string>

#include <glib.h>
#include <sys/stat.h>

#include "clients/client_channel.h"
#include "clients/poll_timers.h"
#include "fuzz/support.h"
#include "protocol/credentials.h"
#include "roomview/room_state.h"
#include "tests/clients/channel_settings.h"

using kora::test::KanalEinstellungen;

namespace {

class View : public kora::ClientView {
public:
    void ZeigeBild(int, std::shared_ptr<const std::string> jpeg, bool) override {
        if (jpeg)
            kora::fuzz::Check(static_cast<std::int64_t>(jpeg->size()) <= settings->MaxDateiGroesse,
                              "picture beyond the bound");
    }
    void SpeichereScreenshot(const std::string& file, std::int64_t size, const std::string&) override {
        Seen(file);
        kora::fuzz::Check(size >= 1 && size <= settings->MaxDateiGroesse, "saved picture size out of bounds");
    }
    void BildschirmButtonsAktiv(bool) override {}

    void Seen(const std::string& file) {
        if (file.empty()) return;
        files.push_back(file);
        struct stat st {};
        if (stat(file.c_str(), &st) == 0)
            kora::fuzz::Check(st.st_size <= settings->MaxDateiGroesse, "picture file beyond the bound");
    }
    const KanalEinstellungen* settings = nullptr;
    std::vector<std::string> files;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const char* states[] = {"GINF", "GSCR", "SHOT"};
    KanalEinstellungen settings;
    settings.MaxDateiGroesse = 4096;  // small, so that the fuzzer reaches it
    kora::Credentials credentials;
    kora::Settings roomSettings;
    kora::RoomState room{roomSettings};
    room.AddPC("pc01", "127.0.0.2", "00:11:22:33:44:55");
    kora::PollTimers timers(settings);
    View view;
    view.settings = &settings;
    kora::fuzz::Log log;
    {
        kora::ClientChannel channel(settings, credentials, room, timers, view, log.log, settings);
        room.kanal.SendeStatus_client = states[data[0] % 3];
        const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
        for (auto piece : kora::fuzz::Pieces(bytes, data[1])) {
            channel.LTCP_ClientReceive(piece);
            // Below 1 means "no picture"; a transfer runs only for 1 .. MaxDateiGroesse.
            kora::fuzz::Check(room.kanal.EmpfangsDateigroesse <= settings.MaxDateiGroesse,
                              "announced size beyond the bound");
            if (room.kanal.SendeStatus_client == "EMPFANGE")
                kora::fuzz::Check(room.kanal.EmpfangsDateigroesse >= 1, "transfer without a size");
            kora::fuzz::Check(room.BenutzerClient().size() == 1 && room.DisplayListe().size() == 1,
                              "user columns changed length");
        }
    }
    // The channel deletes its temporary files when it goes.
    struct stat st {};
    for (const auto& f : view.files) kora::fuzz::Check(stat(f.c_str(), &st) != 0, "temporary file left", f);
    if (!room.kanal.ScreenshotTmpDatei.empty())
        kora::fuzz::Check(stat(room.kanal.ScreenshotTmpDatei.c_str(), &st) != 0, "temporary file left");
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Thumbnails stay in memory: a poll round with pictures, sequential on the
// channel and concurrent, creates no file in the temp folder; only a single
// screenshot for saving goes to a file there. The temp folder of this
// program is a folder of its own (TMPDIR is set before anything asks for
// it), looked at while each picture is shown, when a file of the old kind
// would still exist.
#include "clients/poller.h"
#include "protocol/codes.h"
#include "tests/clients/linked_room.h"

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kora::test {
namespace {

using nlohmann::json;

// The temp folder of this program, made and set before main.
const std::string& TempFolder() {
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string muster = std::string(base && *base ? base : "/tmp") + "/kora-thumbs-XXXXXX";
        std::vector<char> pfad(muster.begin(), muster.end());
        pfad.push_back('\0');
        const char* dir = ::mkdtemp(pfad.data());
        std::string f = dir ? dir : "";
        if (!f.empty()) ::setenv("TMPDIR", f.c_str(), 1);
        return f;
    }();
    return folder;
}
const bool kTempFolderSet = !TempFolder().empty();

// Files of the channel's kind ("sc...") in the temp folder now.
std::vector<std::string> PictureFiles() {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(TempFolder(), ec))
        if (e.path().filename().string().rfind("korask-", 0) == 0) files.push_back(e.path().filename().string());
    return files;
}

json Pcs(int n) {
    json pcs = json::array();
    for (int i = 1; i <= n; ++i)
        pcs.push_back({{"name", "pc" + std::to_string(i)}, {"ip", "127.0.1." + std::to_string(i)},
                       {"user", "schueler" + std::to_string(i)}, {"thumbnail", "640x480"}});
    return pcs;
}

class ThumbnailsInMemory : public ::testing::TestWithParam<bool> {};

TEST_P(ThumbnailsInMemory, APollRoundWritesNoFile) {
    const bool concurrent = GetParam();
    ASSERT_TRUE(kTempFolderSet);
    ASSERT_EQ(std::string(g_get_tmp_dir()), TempFolder()) << "TMPDIR was read before it was set";
    KanalEinstellungen s = LiveRoom::Kurz();
    s.GetinfoAbfragen = true;
    s.GetScreenAbfragen = true;
    s.LoginsAbfragen = false;
    s.ParallelAbfrage = concurrent;
    s.ParallelAnzahl = 3;
    s.ParallelMinAbstand = 60000;
    s.GetInfoLoop = 60000;  // the ticks come from the test
    LinkedRoom l(Szenario(Pcs(3)), s);
    ASSERT_TRUE(l.r.sim.Ready()) << l.r.sim.Error();
    Poller poller(l.r.settings, l.r.room, *l.r.timers, *l.r.channel, *l.server, l.r.view, l.r.log);

    std::vector<std::vector<std::string>> seen;
    l.r.view.onShow = [&] { seen.push_back(PictureFiles()); };
    l.r.timers->Wiederherstellen();
    for (int t = 0; t < 3 && !concurrent; ++t) {
        poller.Timer_GetinfoAbfragenTimer();
        ASSERT_TRUE(l.r.WarteBisFrei());
    }
    if (concurrent) poller.Timer_GetinfoAbfragenTimer();
    ASSERT_TRUE(RunUntil([&] { return l.r.view.pictures.size() >= 3 && poller.Parallel().Laufend() == 0; }));
    ASSERT_EQ(l.r.view.pictures.size(), 3u);
    for (const auto& p : l.r.view.pictures) {
        EXPECT_TRUE(p.withFile);
        EXPECT_EQ(p.bytes.substr(0, 2), "\xFF\xD8");
    }
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& files : seen) EXPECT_TRUE(files.empty()) << files.front();
    EXPECT_TRUE(PictureFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Refresh, ThumbnailsInMemory, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Concurrent" : "Sequential"; });

// The folder is the one the channel writes to: a single screenshot for
// saving is a file there while the save dialog runs, and gone afterwards.
TEST(ThumbnailsInMemory, AScreenshotForSavingIsAFileInTheSameFolder) {
    ASSERT_TRUE(kTempFolderSet);
    json pcs = Pcs(1);
    LiveRoom r(Szenario(pcs));
    ASSERT_TRUE(r.sim.Ready()) << r.sim.Error();
    std::vector<std::string> waehrend;
    std::string datei;
    r.view.onSave = [&] {
        waehrend = PictureFiles();
        datei = r.room.kanal.ScreenshotTmpDatei;
    };
    r.channel->Sende_Client_Befehl({r.Ip(0)}, cmd::SHOT, "800x600");
    ASSERT_TRUE(RunUntil([&] { return !r.view.saved.empty(); }));
    ASSERT_EQ(waehrend.size(), 1u);
    EXPECT_EQ(std::filesystem::path(datei).parent_path(), std::filesystem::path(TempFolder()));
    EXPECT_EQ(r.view.saved[0].bytes.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(static_cast<std::int64_t>(r.view.saved[0].bytes.size()), r.view.savedSize);
    ASSERT_TRUE(r.WarteBisFrei());
    EXPECT_TRUE(PictureFiles().empty());
}

}  // namespace
}  // namespace kora::test

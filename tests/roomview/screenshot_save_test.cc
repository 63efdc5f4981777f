// SPDX-License-Identifier: GPL-3.0-or-later
#include "roomview/screenshot_save.h"

#include "tests/support/scripted_dialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kora {
namespace {

namespace fs = std::filesystem;
using test::ScriptedDialogs;

// Each test gets its own folder with a received picture, quelle_, holding "JPEGDATA". The folder
// is removed again in TearDown.
class ScreenshotSave : public testing::Test {
protected:
    void SetUp() override {
        // Process ID plus test name keep concurrent runs and different tests out of each other's
        // folders.
        dir_ = fs::temp_directory_path() /
               ("kora_shot_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier run that ended early are removed first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        quelle_ = (dir_ / "sc_empfangen.jpg").string();
        Schreibe(quelle_, "JPEGDATA");
        // A received file from the past, so that a kept time is visible.
        fs::last_write_time(quelle_, fs::file_time_type::clock::now() - std::chrono::hours(48));
    }
    void TearDown() override { fs::remove_all(dir_); }

    static void Schreibe(const fs::path& p, const std::string& inhalt) {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the next step reads it.
        std::ofstream(p, std::ios::binary) << inhalt;
    }
    static std::string Lies(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A file chooser that answers from a list and records what it was shown.
    DateiWaehler Waehler(std::vector<std::optional<std::string>> antworten) {
        // Answers are handed out in order. An empty list means the dialog was cancelled (nullopt).
        antworten_ = std::move(antworten);
        return [this](const SpeicherDialog& d) -> std::optional<std::string> {
            gezeigt_.push_back(d);
            // While the chooser is open, the save code must have set the client status to
            // "Save-Screenshot". The tests afterwards check that it is back to "".
            EXPECT_EQ(room_.kanal.SendeStatus_client, "Save-Screenshot");
            if (antworten_.empty()) return std::nullopt;
            auto a = antworten_.front();
            antworten_.erase(antworten_.begin());
            return a;
        };
    }

    fs::path dir_;
    std::string quelle_;
    Settings room_Settings;
    // room_ is declared after room_Settings, so the settings exist before the room is built from
    // them; members initialise in declaration order.
    RoomState room_{room_Settings};
    ScriptedDialogs dialogs_;
    std::vector<SpeicherDialog> gezeigt_;
    std::vector<std::optional<std::string>> antworten_;
};

// 2026-03-04 05:06:07 local time.
std::time_t Zeitpunkt() {
    // tm_isdst -1 lets mktime decide daylight saving, so the fields shown in file names come out
    // as set here in any time zone.
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 4;
    tm.tm_hour = 5;
    tm.tm_min = 6;
    tm.tm_sec = 7;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TEST_F(ScreenshotSave, DialogTitleFolderFilterAndProposal) {
    // 150000 bytes / 1024 is about 146.5, shown as "146 kB". No folder with a drive letter exists,
    // so the plain /home/<user>/media/<user> path is proposed.
    const SpeicherDialog d = ScreenshotDialog(150000, {"r7-pc03", "anna"}, "kein_solcher_nutzer", Zeitpunkt());
    EXPECT_EQ(d.titel, "Screenshot abspeichern (146 kB)");
    EXPECT_EQ(d.ordner, "/home/kein_solcher_nutzer/media/kein_solcher_nutzer");
    EXPECT_EQ(d.vorschlag, "r7-pc03_anna_2026-03-04_05-06-07.jpg");
    ASSERT_EQ(d.filter.size(), 2u);
    EXPECT_EQ(d.filter[0].name, "JPG-Format (*.jpg)");
    EXPECT_EQ(d.filter[0].muster, (std::vector<std::string>{"*.jpg", "*.JPG"}));
    EXPECT_EQ(d.filter[1].name, "Alle Dateien (*.*)");
}

// The PC's name and its user come from the room's table; outside text
// never leaves the folder nor hides the file.
TEST_F(ScreenshotSave, ProposalNamesPcPupilAndTimeSafely) {
    // Row 0 has a client user ending in "*". Row 1 has a path-like name and a server user with
    // backslash, slashes, dots and a control byte.
    room_.AddPC("r7-pc03", "127.0.1.3", "");
    room_.AddPC("../etc", "127.0.1.4", "");
    room_.SetBenutzerClient(0, "anna*");
    room_.SetBenutzerServer(1, "..\\x/../y\x01z");
    struct Fall {
        const char* peer;
        const char* vorschlag;
    };
    // Expected proposals: the "*" is dropped; "../etc" gives "etc"; the user becomes "x..y_z". An
    // address not in the table stands in for the name and no user part is added. No peer at all
    // gives "Screenshot".
    const Fall faelle[] = {
        {"127.0.1.3", "r7-pc03_anna_2026-03-04_05-06-07.jpg"},
        {"127.0.1.4", "etc_x..y_z_2026-03-04_05-06-07.jpg"},
        {"127.0.1.9", "127.0.1.9_2026-03-04_05-06-07.jpg"},  // not in the table
        {"", "Screenshot_2026-03-04_05-06-07.jpg"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.peer);
        EXPECT_EQ(ScreenshotVorschlag(dir_.string(), ScreenshotHerkunftVon(room_, f.peer), Zeitpunkt()), f.vorschlag);
    }
    // A leading dot is removed, space and newline become "_", and each part is cut to 40
    // characters.
    EXPECT_EQ(DateinamenTeil(".hidden name\n"), "hidden_name_");
    EXPECT_EQ(DateinamenTeil(std::string(100, 'a')).size(), 40u);
}

TEST_F(ScreenshotSave, ProposalCountsUpPastExistingFiles) {
    const std::string ordner = dir_.string();
    const ScreenshotHerkunft h{"pc1", ""};
    const std::string stamm = "pc1_2026-03-04_05-06-07";
    // With no file present, the bare stem is proposed.
    EXPECT_EQ(ScreenshotVorschlag(ordner, h, Zeitpunkt()), stamm + ".jpg");
    Schreibe(dir_ / (stamm + ".jpg"), "x");
    Schreibe(dir_ / (stamm + "_2.jpg"), "x");
    // The stem and "_2" exist, so counting goes on to "_3".
    EXPECT_EQ(ScreenshotVorschlag(ordner, h, Zeitpunkt()), stamm + "_3.jpg");
    for (int n = 3; n <= 98; ++n) Schreibe(dir_ / (stamm + "_" + std::to_string(n) + ".jpg"), "x");
    // With every number through 98 taken, the proposal stays at "_98".
    EXPECT_EQ(ScreenshotVorschlag(ordner, h, Zeitpunkt()), stamm + "_98.jpg");
}

TEST_F(ScreenshotSave, FolderWithDriveLetterIsPreferred) {
    // /home/<user>/... cannot be created here; the rule is checked through
    // a user name that points into the test folder.
    const std::string user = "../.." + dir_.string() + "/u";
    const std::string basis = "/home/" + user + "/media/" + user;
    EXPECT_EQ(ScreenshotOrdner(user), basis);
    // Once a folder with " (H:)" appended exists, it is chosen over the plain one.
    fs::create_directories(basis + " (H:)");
    EXPECT_EQ(ScreenshotOrdner(user), basis + " (H:)");
}

TEST_F(ScreenshotSave, SavesAndKeepsTheTime) {
    const std::string ziel = (dir_ / "bild.jpg").string();
    room_.kanal.SendeStatus_client = "SHOT";
    // A save copies the bytes unchanged and carries over the received file's time, 48 hours old.
    // It clears the status that was "SHOT" and shows no message.
    EXPECT_TRUE(SpeichereScreenshot(room_, quelle_, 8, "127.0.1.7", "u", dialogs_, Waehler({ziel})));
    EXPECT_EQ(Lies(ziel), "JPEGDATA");
    EXPECT_EQ(fs::last_write_time(ziel), fs::last_write_time(quelle_));
    EXPECT_EQ(room_.kanal.SendeStatus_client, "");
    EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(ScreenshotSave, CancelledDialogSavesNothing) {
    // With no answer the chooser cancels: one dialog, nothing saved, status cleared.
    EXPECT_FALSE(SpeichereScreenshot(room_, quelle_, 8, "127.0.1.7", "u", dialogs_, Waehler({})));
    EXPECT_EQ(gezeigt_.size(), 1u);
    EXPECT_EQ(room_.kanal.SendeStatus_client, "");
}

struct UeberschreibFall {
    const char* name;
    std::vector<DialogButton> antworten;
    int dialoge;           // file dialogs shown
    bool gespeichert;
    std::string inhaltAlt; // content of the existing file afterwards
};

// Choosing an existing file asks first. Yes overwrites. Cancel ends without saving. No opens the
// chooser again, which then answers neu.jpg.
TEST_F(ScreenshotSave, ExistingFileAsksFirst) {
    const std::vector<UeberschreibFall> faelle{
        {"yes overwrites", {DialogButton::Yes}, 1, true, "JPEGDATA"},
        {"cancel ends", {DialogButton::Cancel}, 1, false, "alt"},
        {"no shows the dialog again", {DialogButton::No}, 2, true, "alt"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::string alt = (dir_ / "alt.jpg").string();
        const std::string neu = (dir_ / "neu.jpg").string();
        // neu.jpg is removed each time, so the second choice in the No case needs no question.
        fs::remove(neu);
        Schreibe(alt, "alt");
        ScriptedDialogs dialogs;
        dialogs.askAnswers.assign(f.antworten.begin(), f.antworten.end());
        gezeigt_.clear();
        EXPECT_EQ(SpeichereScreenshot(room_, quelle_, 8, "127.0.1.7", "u", dialogs, Waehler({alt, neu})),
                  f.gespeichert);
        EXPECT_EQ(gezeigt_.size(), static_cast<std::size_t>(f.dialoge));
        EXPECT_EQ(Lies(alt), f.inhaltAlt);
        if (f.antworten.front() == DialogButton::Yes) {
            // Overwriting does not carry the received file's time over.
            EXPECT_GT(fs::last_write_time(alt), fs::last_write_time(quelle_) + std::chrono::hours(1));
        }
        // Exactly one question in every case, since only alt.jpg exists when it is chosen.
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].caption, "Screenshot abspeichern");
        EXPECT_EQ(dialogs.shown[0].text,
                  "Achtung: Die Datei existiert schon!\r\rMöchten Sie die Datei überschreiben?");
        EXPECT_EQ(room_.kanal.SendeStatus_client, "");
    }
    // The second dialog opened at the place chosen before.
    EXPECT_EQ(gezeigt_.back().vorschlag, "alt.jpg");
    EXPECT_EQ(gezeigt_.back().ordner, dir_.string());
}

// The received file is owner-only; a saved picture gets the mode of any new
// file of the user, so that others can open it in a shared folder. A file
// that is overwritten keeps its mode.
TEST_F(ScreenshotSave, SavedFileGetsTheModeOfANewFile) {
    // With the source owner-only, the saved mode cannot have been copied from it and must come
    // from the umask.
    fs::permissions(quelle_, fs::perms::owner_read | fs::perms::owner_write);
    struct Fall {
        mode_t umask;
        bool vorhanden;  // an existing file of mode 0640 is overwritten
        fs::perms erwartet;
    };
    using P = fs::perms;
    // Umask 022 gives 0644, 002 gives 0664 and 077 gives 0600. Overwriting a file of mode 0640
    // keeps 0640.
    const Fall faelle[] = {
        {022, false, P::owner_read | P::owner_write | P::group_read | P::others_read},
        {002, false, P::owner_read | P::owner_write | P::group_read | P::group_write | P::others_read},
        {077, false, P::owner_read | P::owner_write},
        {022, true, P::owner_read | P::owner_write | P::group_read},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::to_string(f.umask) + (f.vorhanden ? " over an existing file" : ""));
        const std::string ziel = (dir_ / "geteilt.jpg").string();
        fs::remove(ziel);
        ScriptedDialogs dialogs;
        if (f.vorhanden) {
            Schreibe(ziel, "alt");
            fs::permissions(ziel, P::owner_read | P::owner_write | P::group_read);
            dialogs.askAnswers.push_back(DialogButton::Yes);
        }
        // The umask is process-wide, so it is restored right after the call, before an ASSERT
        // could end the test early.
        const mode_t alt = ::umask(f.umask);
        const bool ok = SpeichereScreenshot(room_, quelle_, 8, "127.0.1.7", "u", dialogs, Waehler({ziel}));
        ::umask(alt);
        ASSERT_TRUE(ok);
        EXPECT_EQ(Lies(ziel), "JPEGDATA");
        EXPECT_EQ(fs::status(ziel).permissions() & P::all, f.erwartet);
    }
}

TEST_F(ScreenshotSave, FailedCopyIsReported) {
    // The folder "fehlt" does not exist, so the copy fails. One message then names the target
    // after a CR, the result is false and the status is cleared.
    const std::string ziel = (dir_ / "fehlt" / "bild.jpg").string();
    EXPECT_FALSE(SpeichereScreenshot(room_, quelle_, 8, "127.0.1.7", "u", dialogs_, Waehler({ziel})));
    EXPECT_EQ(dialogs_.Messages(),
              (std::vector<std::string>{"FEHLER: Screenshot konnte nicht gespeichert werden!\r" + ziel}));
    EXPECT_EQ(room_.kanal.SendeStatus_client, "");
}

}  // namespace
}  // namespace kora

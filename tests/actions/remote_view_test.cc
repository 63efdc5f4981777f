// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/remote_view.h"

#include "clients/client_channel.h"
#include "protocol/scramble.h"
#include "roomview/room_state.h"
#include "tests/clients/recording_view.h"
#include "tests/support/event_loop.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"
#include "tests/clients/channel_settings.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace kora {
namespace {

using test::RecordingLog;
using test::RecordingView;

// This delegates to RecordingView's reader, so the tests read files the same way the recording
// scripts' output is read.
std::string ReadFile(const std::string& p) { return RecordingView::ReadFile(p); }

bool Exists(const std::string& p) { return g_file_test(p.c_str(), G_FILE_TEST_EXISTS); }

// Runs the loop until the file exists (a started program writes it).
bool WaitForFile(const std::string& p, unsigned ms = 5000) {
    // The 10 ms tick keeps the main loop waking, so the file check is repeated while the started
    // script runs outside the loop.
    auto tick = Glib::MainContext::get_default()->signal_timeout().connect([] { return true; }, 10);
    bool ok = test::RunUntil([&] { return Exists(p); }, ms);
    tick.disconnect();
    return ok;
}

// Lines splits at '\n' only and drops nothing but a final empty piece. For example, "a\nb\n" gives
// {"a", "b"}, and "a\n\nb" gives {"a", "", "b"}.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    // Without this, a last line with no trailing newline would be lost. With it, a trailing
    // newline adds no empty entry.
    if (!line.empty()) out.push_back(line);
    return out;
}

// A folder standing in for HOME and the program folder, with recording
// scripts "vncviewer" (on PATH) and "startremmina.sh" that write their
// arguments, one per line, to args.txt.
class RemoteViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.Path();
        bin = dir + "/bin";
        g_mkdir(bin.c_str(), 0700);
        argsFile = dir + "/args.txt";
        // The script writes $0 and each argument on its own line into args.txt.part, then renames
        // the file to args.txt. WaitForFile therefore sees the file only once it is complete.
        const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"" + argsFile + ".part\"\nmv \"" +
                                   argsFile + ".part\" \"" + argsFile + "\"\n";
        // Both programs get the same recording script. Which one ran is told apart by the
        // arguments and the log, not by the file.
        for (const std::string& name : {bin + "/vncviewer", dir + "/startremmina.sh"}) {
            std::ofstream(name) << script;
            g_chmod(name.c_str(), 0700);
        }
        // The old PATH is kept so TearDown can restore it. MissingViewerIsNamedWithItsPackage also
        // narrows PATH to bin alone.
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        g_setenv("PATH", (bin + ":" + oldPath).c_str(), TRUE);

        paths.homeDir = dir;
        // The program folder ends in '/', which ApplyRules and the remmina script path below
        // expect to join onto.
        paths.programDir = dir + "/";
        room = std::make_unique<RoomState>(roomSettings);
        for (int i = 0; i < 8; ++i)
            room->AddPC("pc" + std::to_string(i), "127.77.0." + std::to_string(i + 1), "");
        timers = std::make_unique<PollTimers>(clientSettings);
        channel = std::make_unique<ClientChannel>(clientSettings, credentials, *room, *timers, view, log, clientSettings);
    }
    // remote is reset first because its destruction removes the password file it wrote, and it
    // holds a reference to channel, which goes next.
    void TearDown() override {
        remote.reset();
        channel.reset();
        g_setenv("PATH", oldPath.c_str(), TRUE);
    }
    // RemoteView is built on first use, so a test can change settings first. Resetting remote
    // makes the next call build a new one that uses the changed settings.
    RemoteView& Remote() {
        if (!remote) remote = std::make_unique<RemoteView>(settings, paths, *room, *channel, vncPasswort, dialogs, log);
        return *remote;
    }
    // $0 is the script path itself, so only the real arguments are returned. A timeout is reported
    // as a test failure, not thrown.
    std::vector<std::string> StartedWith() {
        EXPECT_TRUE(WaitForFile(argsFile)) << "no program was started";
        auto lines = Lines(ReadFile(argsFile));
        if (!lines.empty()) lines.erase(lines.begin());  // $0
        return lines;
    }

    test::TempDir tmp;  // removed with its contents after the test
    std::string dir, bin, argsFile, oldPath;
    Settings settings;
    AppPaths paths;
    Settings roomSettings;
    test::KanalEinstellungen clientSettings;
    Credentials credentials;
    // The tests check that this password lands in the password file and never appears in any log
    // line.
    std::string vncPasswort = "vnc-Geheim9";
    RecordingView view;
    test::ScriptedDialogs dialogs;
    RecordingLog log;
    std::unique_ptr<RoomState> room;
    std::unique_ptr<PollTimers> timers;
    std::unique_ptr<ClientChannel> channel;
    std::unique_ptr<RemoteView> remote;
};

TEST_F(RemoteViewTest, ZeigenStartsViewOnlyVncviewerWithAnOwnerOnlyPasswordFile) {
    Remote().IT_PCClick({7, PCAktion::Zeigen});  // row 7, action 0
    const std::string pass = dir + "/.x11vnc.tmp";
    // The port 4711 comes from the default Settings. RemminaZeigenIsViewOnly shows that setting
    // VNCPort changes it.
    EXPECT_EQ(StartedWith(), (std::vector<std::string>{"-viewonly", "-passwd", pass, "127.77.0.8:4711"}));
    struct stat st {};
    ASSERT_EQ(::stat(pass.c_str(), &st), 0);
    // Only the owner may read or write the password file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(pass), vncPasswort);
    // The log line separates the command and the server with '\r'. The password file is named by
    // its path, never by its content.
    EXPECT_TRUE(log.Contains("Starte VNC Viewer: \rvncviewer  -viewonly  -passwd \"" + pass +
                             "\" 127.77.0.8:4711\r\rserver=127.77.0.8:4711"));
    for (const auto& l : log.lines) EXPECT_EQ(l.find(vncPasswort), std::string::npos) << l;
    // Destroying RemoteView stands for the console ending, which must remove the password file it
    // wrote.
    remote.reset();  // program end
    EXPECT_FALSE(Exists(pass)) << "the password file must not outlive the console";
}

TEST_F(RemoteViewTest, PasswordFileReplacesAPlantedLinkInsteadOfWritingThroughIt) {
    const std::string target = dir + "/victim";
    std::ofstream(target) << "keep";
    // A symbolic link is placed where the password file will be written, pointing at a file with
    // known content.
    ASSERT_EQ(::symlink(target.c_str(), (dir + "/.x11vnc.tmp").c_str()), 0);
    Remote().IT_PCClick({0, PCAktion::Verbinden});  // "Verbinden" on row 0
    StartedWith();
    // The target still holds "keep", so nothing was written through the link.
    EXPECT_EQ(ReadFile(target), "keep");
    struct stat st {};
    ASSERT_EQ(::lstat((dir + "/.x11vnc.tmp").c_str(), &st), 0);
    // lstat does not follow links, so a regular file here shows the link itself was replaced.
    EXPECT_TRUE(S_ISREG(st.st_mode));
    g_remove(target.c_str());
}

TEST_F(RemoteViewTest, VerbindenWithoutPasswordFileStartsWithAddressOnly) {
    // With PassVomServer off, the password comes from the file at VNCPassPfad. Since that file is
    // missing, the viewer is started with no -passwd option at all.
    settings.PassVomServer = false;
    settings.VNCPassPfad = dir + "/vnc.pass";  // not there
    // ApplyRules resolves VNCPassPfad against the program folder. It is called after the settings
    // change so the resolved path matches them.
    ApplyRules(settings, paths.programDir);
    Remote().IT_PCClick({3, PCAktion::Verbinden});  // "Verbinden" on row 3
    EXPECT_EQ(StartedWith(), (std::vector<std::string>{"127.77.0.4:4711"}));
    EXPECT_TRUE(log.Contains("FEHLER: Datei nicht gefunden: " + dir + "/vnc.pass"));
}

TEST_F(RemoteViewTest, ConfiguredPasswordFileIsUsedAndKept) {
    settings.PassVomServer = false;
    // A relative path is resolved below the program folder, here to dir + "/vnc.pass".
    settings.VNCPassPfad = "vnc.pass";  // below the program folder
    ApplyRules(settings, paths.programDir);
    std::ofstream(dir + "/vnc.pass") << "x";
    Remote().IT_PCClick({1, PCAktion::Zeigen});
    EXPECT_EQ(StartedWith(), (std::vector<std::string>{"-viewonly", "-passwd", dir + "/vnc.pass", "127.77.0.2:4711"}));
    remote.reset();
    // Unlike .x11vnc.tmp, a configured file survives the end of RemoteView.
    EXPECT_TRUE(Exists(dir + "/vnc.pass")) << "only a file the console wrote is removed";
}

TEST_F(RemoteViewTest, RemminaWritesTheConnectionFileAndStartsTheScript) {
    settings.VNCClient = "remmina";
    Remote().IT_PCClick({2, PCAktion::Verbinden});  // "Verbinden" on row 2
    // The script gets TauschePaare of the password as its only argument. The connection file keeps
    // its password line empty.
    EXPECT_EQ(StartedWith(), (std::vector<std::string>{TauschePaare(vncPasswort)}));
    // The name is "Client-" followed by the row's PC name. viewonly=0 marks "Verbinden", and the
    // server is row 2's address with the default port.
    EXPECT_EQ(ReadFile(dir + "/.korask.remmina"),
              "[remmina]\nname=Client-pc2\npassword=\nviewonly=0\nquality=1\nprotocol=VNC\n"
              "server=127.77.0.3:4711\nwindow_maximize=1\n");
    EXPECT_TRUE(log.Contains("Starte VNC Viewer: \r\"" + dir + "/startremmina.sh\" \r\rserver=127.77.0.3:4711"));
    // The script's argument is not written to the log either.
    for (const auto& l : log.lines) EXPECT_EQ(l.find(TauschePaare(vncPasswort)), std::string::npos) << l;
}

TEST_F(RemoteViewTest, RemminaZeigenIsViewOnly) {
    settings.VNCClient = "remmina";
    settings.VNCPort = 5900;
    Remote().IT_PCClick({0, PCAktion::Zeigen});
    StartedWith();
    auto lines = Lines(ReadFile(dir + "/.korask.remmina"));
    // The file has eight lines in a fixed order, which is why the indices 3 and 6 hold viewonly
    // and server.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[3], "viewonly=1");
    EXPECT_EQ(lines[6], "server=127.77.0.1:5900");
}

TEST_F(RemoteViewTest, CommandEntriesSendToTheirRowAlone) {
    // Each case names the row and action, the mitUhr setting, and the log line that proves which
    // command went to which address.
    struct Case {
        PCMenuTag tag;
        bool mitUhr;
        const char* logLine;
    };
    const Case cases[] = {
        {{5, PCAktion::Freigeben}, true, "Befehl FREI wird an 127.77.0.6 ausgeführt."},
        {{5, PCAktion::Sperren}, true, "Befehl SPEU wird an 127.77.0.6 ausgeführt."},
        {{5, PCAktion::Sperren}, false, "Befehl SPER wird an 127.77.0.6 ausgeführt."},
        {{1, PCAktion::Logout}, true, "Befehl LOUT wird an 127.77.0.2 ausgeführt."},
        {{2, PCAktion::Reboot}, true, "Befehl REBO wird an 127.77.0.3 ausgeführt."},
        {{3, PCAktion::PowerOff}, true, "Befehl POFF wird an 127.77.0.4 ausgeführt."},
        {{4, PCAktion::ScreenShot}, true, "Befehl SHOT wird an 127.77.0.5 ausgeführt."},
    };
    // Every case starts from a fresh channel, channel state, log and RemoteView. This keeps a
    // message still pending from an earlier case from changing what this case sends, and makes the
    // new RemoteView use this case's mitUhr.
    for (const auto& [tag, mitUhr, line] : cases) {
        SCOPED_TRACE(tag.row);
        log.lines.clear();
        channel = std::make_unique<ClientChannel>(clientSettings, credentials, *room, *timers, view, log, clientSettings);
        room->kanal = PCKanalZustand{};
        remote.reset();
        settings.mitUhr = mitUhr;
        // The entries that ask (Logout, Reboot, PowerOff) take this "Yes". The others leave it
        // unused, and it is set again for the next case.
        dialogs.askAnswers = {DialogButton::Yes};
        Remote().IT_PCClick(tag);
        EXPECT_TRUE(log.Contains(line));
    }
    // The last case is the screenshot of row 4. Its message in the channel state carries the
    // screen size 800x600.
    EXPECT_NE(room->kanal.ClientNachricht.find("\"SCREENSIZE\" : \"800x600\""), std::string::npos);
    EXPECT_FALSE(Exists(argsFile)) << "commands start no viewer";
}

// A viewer that is not installed is named, with the package to install.
TEST_F(RemoteViewTest, MissingViewerIsNamedWithItsPackage) {
    g_remove((bin + "/vncviewer").c_str());
    // With PATH reduced to bin and the viewer removed, there is no vncviewer to find anywhere.
    g_setenv("PATH", bin.c_str(), TRUE);  // nothing else to find
    Remote().IT_PCClick({0, PCAktion::Zeigen});
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    const std::string text = dialogs.Messages()[0];
    // rfind with position 0 only matches at the start, so this checks that the message begins with
    // the naming of the viewer.
    EXPECT_EQ(text.rfind("Der VNC Viewer \"vncviewer\" ist nicht installiert", 0), 0u) << text;
    EXPECT_NE(text.find("sudo apt install tigervnc-viewer"), std::string::npos) << text;

    settings.VNCClient = "remmina";
    // For remmina, the missing program is startremmina.sh in the program folder, and the message
    // names the remmina package.
    g_remove((dir + "/startremmina.sh").c_str());
    Remote().IT_PCClick({0, PCAktion::Verbinden});
    ASSERT_EQ(dialogs.Messages().size(), 2u);
    EXPECT_NE(dialogs.Messages()[1].find("sudo apt install remmina"), std::string::npos);
}

// Logout, reboot and power-off of one PC ask first, naming the PC and its
// user; "Nein" (and closing the question) sends nothing.
TEST_F(RemoteViewTest, DestructiveEntriesAskNamingPcAndUser) {
    // Only row 2 gets a user. Row 4 stays without one for the check at the end.
    room->SetBenutzerServer(2, "anna");
    struct Case {
        PCAktion aktion;
        DialogButton antwort;
        const char* caption;
        const char* text;
        const char* logLine;  // empty: nothing is sent
    };
    const Case cases[] = {
        {PCAktion::Reboot, DialogButton::No, "PC Reboot", "Wollen Sie den PC pc2 (anna) neustarten?", ""},
        {PCAktion::Reboot, DialogButton::Yes, "PC Reboot", "Wollen Sie den PC pc2 (anna) neustarten?",
         "Befehl REBO wird an 127.77.0.3 ausgeführt."},
        {PCAktion::PowerOff, DialogButton::Cancel, "PC Power off", "Wollen Sie den PC pc2 (anna) ausschalten?", ""},
        {PCAktion::PowerOff, DialogButton::Yes, "PC Power off", "Wollen Sie den PC pc2 (anna) ausschalten?",
         "Befehl POFF wird an 127.77.0.3 ausgeführt."},
        {PCAktion::Logout, DialogButton::No, "Benutzer Logout",
         "Wollen Sie am PC pc2 (anna) alle Benutzer abmelden?", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        log.lines.clear();
        dialogs.shown.clear();
        dialogs.askAnswers = {c.antwort};
        channel = std::make_unique<ClientChannel>(clientSettings, credentials, *room, *timers, view, log, clientSettings);
        room->kanal = PCKanalZustand{};
        remote.reset();
        Remote().IT_PCClick({2, c.aktion});
        // Each entry asks exactly one question, of kind "ask", whatever the answer.
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].kind, "ask");
        EXPECT_EQ(dialogs.shown[0].caption, c.caption);
        EXPECT_EQ(dialogs.shown[0].text, c.text);
        // An empty logLine means nothing may be sent. Then the log must stay empty, and Cancel
        // counts the same as No.
        if (*c.logLine)
            EXPECT_TRUE(log.Contains(c.logLine));
        else
            EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    }
    // A PC without user is named alone; the entries that only look or lock
    // do not ask.
    dialogs.shown.clear();
    // One "No" is enough: PowerOff on row 4 asks, and Freigeben does not, which is why only one
    // question is counted.
    dialogs.askAnswers = {DialogButton::No};
    Remote().IT_PCClick({4, PCAktion::PowerOff});
    Remote().IT_PCClick({4, PCAktion::Freigeben});
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Wollen Sie den PC pc4 ausschalten?");
}

TEST_F(RemoteViewTest, TagsOfRowsThatAreGoneDoNothing) {
    // With eight PCs, only rows 0 to 7 exist.
    Remote().IT_PCClick({9, PCAktion::Freigeben});  // row 9 of 8
    // Neither the out-of-range row nor the action value 8, which matches no entry, may reach the
    // log.
    Remote().IT_PCClick({50, static_cast<PCAktion>(8)});  // no such action
    Remote().IT_PCClick({-1, PCAktion::Sperren});  // no such row
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace kora

TEST(RemoteViewFile, ANameCannotStartALineOfItsOwn) {
    // RemminaDatei takes the name, address, port and the view-only flag. The name here contains a
    // '\n' and a '\r' meant to start a line of its own in the file.
    const std::string t = kora::RemoteView::RemminaDatei("x\nprecommand=touch /tmp/p\r", "127.77.0.3", 4711, true);
    EXPECT_EQ(t.find("\nprecommand"), std::string::npos);
    // Eight newlines is the same line count as the normal file, so the name added no line.
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 8);
    // Both the '\n' and the '\r' in the name became spaces, so the text stays on the name line.
    EXPECT_NE(t.find("name=Client-x precommand=touch /tmp/p \n"), std::string::npos);
}

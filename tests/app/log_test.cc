// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <random>
#include <regex>

#include "protocol/masking.h"
#include "settings/settings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/scripted_dialogs.h"

using kora::DebugLog;
using kora::test::Exists;
using kora::test::ReadFile;
using kora::test::ScriptedDialogs;
using kora::test::TempDir;

namespace {

// Collects, in order, each line the log sends to its window.
struct RecordingWindow : kora::LogWindowSink {
    void AppendLine(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// A fixed clock gives predictable stamps. tm_mon counts from 0 and tm_year from 1900, so the stamp
// shows month 03 and a four-digit year.
std::tm FixedTime() {
    std::tm t{};
    t.tm_mday = 5;
    t.tm_mon = 2;
    t.tm_year = 121;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    return t;
}

// A log that writes to a recording window and to the file at path.
struct LogRig {
    // Turns on both the window and the file. `dialogs` and `memo` are declared before `log`, so
    // they exist before it uses them and outlive it when its destructor writes a pending repeat
    // count.
    explicit LogRig(const std::string& path) {
        log.SetWindow(&memo);
        log.SetWindowEnabled(true);
        log.SetFileEnabled(true);
        log.SetFilePath(path);
    }
    ScriptedDialogs dialogs;
    RecordingWindow memo;
    DebugLog log{dialogs, FixedTime};
};

}  // namespace

// The stamp is day.month.year-hh:mm:ss with zero padding. The second case covers the top values:
// day 31, month index 11 and hour 23.
TEST(DebugLog, TimeStamp) {
    EXPECT_EQ(kora::ZeitStempel(FixedTime()), "05.03.2021-07:08:09");
    std::tm late{};
    late.tm_mday = 31;
    late.tm_mon = 11;
    late.tm_year = 99;
    late.tm_hour = 23;
    late.tm_min = 59;
    late.tm_sec = 58;
    EXPECT_EQ(kora::ZeitStempel(late), "31.12.1999-23:59:58");
}

// Each combination of the two sinks is checked. The window gets the text without a stamp, the file
// gets stamp, space, text and a newline. CR and LF become \x0D and \x0A, so one record stays one
// line, and a disabled file sink never creates its file.
TEST(DebugLog, SinksFollowDebugAndDebugLog) {
    TempDir dir;
    struct Case {
        bool window, file;
    };
    for (auto [window, file] : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        ScriptedDialogs dialogs;
        RecordingWindow memo;
        DebugLog log(dialogs, FixedTime);
        log.SetWindow(&memo);
        log.SetWindowEnabled(window);
        log.SetFileEnabled(file);
        // A distinct file per combination, e.g. "w1f0.log", so no case sees another's output.
        std::string path = dir / ("w" + std::to_string(window) + "f" + std::to_string(file) + ".log");
        log.SetFilePath(path);
        log.Log("BT_Click START");
        log.Log("Zeile 1\rZeile 2\nZeile 3");
        const std::vector<std::string> shown = {"BT_Click START", "Zeile 1\\x0DZeile 2\\x0AZeile 3"};
        EXPECT_EQ(memo.lines, window ? shown : std::vector<std::string>());
        if (file) {
            EXPECT_EQ(ReadFile(path),
                      "05.03.2021-07:08:09 BT_Click START\n05.03.2021-07:08:09 Zeile 1\\x0DZeile 2\\x0AZeile 3\n");
        } else {
            EXPECT_FALSE(Exists(path));
        }
        EXPECT_TRUE(dialogs.shown.empty());
    }
}

// This constructor uses the real clock, so only the shape of the stamp is checked.
TEST(DebugLog, RealClockStampsEveryRecord) {
    TempDir dir;
    ScriptedDialogs dialogs;
    DebugLog log(dialogs);
    log.SetFileEnabled(true);
    log.SetFilePath(dir / "k.log");
    log.Log("x");
    EXPECT_TRUE(std::regex_match(ReadFile(dir / "k.log"), std::regex(R"(\d\d\.\d\d\.\d{4}-\d\d:\d\d:\d\d x\n)")));
}

// Each start expands "~" against the given home and returns the same path. It also appends the ini
// file's text, framed by dashed lines, to `notes`. After three starts, run 1's file sits in suffix
// 1, run 2's in suffix 2, the current file holds run 3, and there is no suffix 3.
TEST(DebugLog, ThreeStartsRotateTheFiles) {
    TempDir dir;
    // Makes home/.kora exist beforehand.
    dir.Write("home/.kora/.keep", "");
    dir.Write("kora_sk.cfg", "[Programm]\nDebugLog=1\n");
    for (int run = 1; run <= 3; ++run) {
        std::string notes;
        std::string path = kora::BereiteLogDateiVor("~/.kora/kora_sk.log", dir / "home", dir / "kora_sk.cfg", notes);
        EXPECT_EQ(path, dir / "home/.kora/kora_sk.log");
        EXPECT_EQ(notes,
                  "--------- IniFile -----------------------\n[Programm]\nDebugLog=1\n\n"
                  "-----------------------------------------\n");
        ScriptedDialogs dialogs;
        DebugLog log(dialogs, FixedTime);
        log.SetFileEnabled(true);
        log.SetFilePath(path);
        log.Log("Lauf " + std::to_string(run));
    }
    const std::string base = dir / "home/.kora/kora_sk.log";
    EXPECT_EQ(ReadFile(base), "05.03.2021-07:08:09 Lauf 3\n");
    EXPECT_EQ(ReadFile(base + "1"), "05.03.2021-07:08:09 Lauf 1\n");
    EXPECT_EQ(ReadFile(base + "2"), "05.03.2021-07:08:09 Lauf 2\n");
    EXPECT_FALSE(Exists(base + "3"));
}

// With the folder absent, one level (.kora under the home) is created. A missing ini file is noted
// instead of copied.
TEST(DebugLog, PreparationCreatesOneFolderLevelAndNotesAMissingIniFile) {
    TempDir dir;
    std::string notes;
    std::string path = kora::BereiteLogDateiVor("~/.kora/kora_sk.log", dir.Path(), dir / "kora_sk.cfg", notes);
    EXPECT_TRUE(std::filesystem::is_directory(dir / ".kora"));
    EXPECT_EQ(path, dir / ".kora/kora_sk.log");
    EXPECT_EQ(notes, "\nIniFile existiert nicht: " + (dir / "kora_sk.cfg") + "\n");

    // An absolute path is used as it stands.
    notes.clear();
    // The home "/nirgends" plays no part because the path is already absolute.
    EXPECT_EQ(kora::BereiteLogDateiVor(dir / "a.log", "/nirgends", dir / "kora_sk.cfg", notes), dir / "a.log");
}

// "fehlt" does not exist and only one level is created, so .kora cannot be made. Two writes then
// give one dialog carrying the system error text and the file name, and file logging switches
// itself off while the window keeps every line.
TEST(DebugLog, MissingParentFolderShowsTheErrorOnce) {
    TempDir dir;
    std::string notes;
    std::string path =
        kora::BereiteLogDateiVor(dir / "fehlt/.kora/kora_sk.log", dir.Path(), dir / "kora_sk.cfg", notes);
    EXPECT_TRUE(notes.starts_with("Verzeichnis " + (dir / "fehlt/.kora") +
                                  " für Logging konnte nicht angelegt werden!\n"));

    LogRig rig(path);
    // Binds LogRig's three members in declaration order.
    auto& [dialogs, memo, log] = rig;
    log.Log("eins");
    log.Log("zwei");
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"Fehler beim Speichern der Log-Datei: \r\r"
                                                           "No such file or directory\r\rFilename: " +
                                                           path});
    EXPECT_FALSE(log.FileEnabled());
    EXPECT_EQ(memo.lines, (std::vector<std::string>{"eins", "zwei"}));

    // Switching file logging on again (configuration dialog) tries again.
    log.SetFileEnabled(true);
    log.Log("drei");
    EXPECT_EQ(dialogs.Messages().size(), 2u);
}

// The path is the temporary folder itself, so opening it for writing fails with the directory
// error.
TEST(DebugLog, WritingIntoAFolderFails) {
    TempDir dir;
    ScriptedDialogs dialogs;
    DebugLog log(dialogs, FixedTime);
    log.SetFileEnabled(true);
    log.SetFilePath(dir.Path());
    log.Log("x");
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_TRUE(dialogs.Messages()[0].starts_with("Fehler beim Speichern der Log-Datei: \r\rIs a directory"));
}

// Registered secrets are masked in free text, and the JSON fields PASS and TOKEN are masked too.
// The ini's ServerKey is masked as well, and WriteStartNotes empties both strings it writes. Nine
// window lines come from the two start notes, six Log calls and one LogAntwort.
TEST(DebugLog, NoSecretReachesAnySink) {
    TempDir dir;
    dir.Write("kora_sk.cfg", "[Programm]\nDebugLog=1\nServerKey=SchluesselXY\n");
    std::string startLog = "KoraSK Version 0.94h (Dez 2021) gestartet ...\n";
    std::string path = kora::BereiteLogDateiVor(dir / "kora_sk.log", dir.Path(), dir / "kora_sk.cfg", startLog);
    std::string passLog = "KoraDienst-Passwort geladen: /srv/kd.pass";

    LogRig rig(path);
    auto& [dialogs, memo, log] = rig;
    const std::vector<std::string> secrets = {"LehrerPW!2021", "tok-5f2a9c", "Ab2mOr7zTn1wDw2g", "vncGeheim"};
    for (const auto& s : secrets) log.AddSecret(s);
    // An empty secret is also registered, next to the short one below.
    log.AddSecret("");
    log.AddSecret("ab");  // too short to blank out of free text

    log.WriteStartNotes(startLog, passLog);
    EXPECT_EQ(startLog, "");
    EXPECT_EQ(passLog, "");
    log.Log("Anmeldung mit LehrerPW!2021 fehlgeschlagen");
    log.Log("Alle Rechner haben geantwortet");
    log.Log(R"({ "BEFEHL" : "AUTH", "BENUTZER" : "lehrer", "PASS" : "LehrerPW!2021" })");
    log.Log(R"({ "BEFEHL" : "GINF", "TOKEN" : "tok-5f2a9c" })");
    log.Log("KDPasswort=Ab2mOr7zTn1wDw2g\rVNC: vncGeheim");
    // Secrets nobody registered are still masked inside a request, and in
    // a reply by the exchange it answers.
    log.Log(R"(Sende: { "BEFEHL" : "SKDP", "NEWPASS" : "unregistriert42" })");
    log.LogAntwort(R"({ "ANTWORT" : "serverkey77" })", "GKEY");

    std::string file = ReadFile(path);
    for (const auto& s : secrets) {
        EXPECT_EQ(file.find(s), std::string::npos) << s;
        for (const auto& line : memo.lines) EXPECT_EQ(line.find(s), std::string::npos) << s;
    }
    EXPECT_EQ(file.find("SchluesselXY"), std::string::npos);
    // Proves the two-character secret did not blank out part of "haben".
    EXPECT_NE(file.find("Rechner haben geantwortet"), std::string::npos) << "a short value does not blank out words";
    EXPECT_EQ(file.find("unregistriert42"), std::string::npos);
    EXPECT_EQ(file.find("serverkey77"), std::string::npos);
    // A masked value becomes eight asterisks in place.
    EXPECT_NE(file.find("Anmeldung mit ******** fehlgeschlagen"), std::string::npos);
    EXPECT_NE(file.find("05.03.2021-07:08:09 KoraSK Version 0.94h (Dez 2021) gestartet ...\n"), std::string::npos);
    EXPECT_NE(file.find("05.03.2021-07:08:09 KoraDienst-Passwort geladen: /srv/kd.pass\n"), std::string::npos);
    EXPECT_EQ(memo.lines.size(), 9u);
}

namespace {

// Skips the first 20 characters of each line: the 19-character stamp (2+1+2+1+4+1+2+1+2+1+2) and
// the space after it.
std::vector<std::string> FileLines(const std::string& path) {
    std::vector<std::string> out;
    std::string text = ReadFile(path);
    size_t start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
        out.push_back(text.substr(start + 20, end - start - 20));  // without the time stamp
        start = end + 1;
    }
    return out;
}

}  // namespace

// A text of exactly kMaxText bytes is kept whole. In `over` the two-byte ü starts at byte
// kMaxText-1 and so straddles the limit; the cut moves back to kMaxText-1 rather than split it.
// The note gives the full length, kMaxText+5 bytes.
TEST(DebugLog, LongTextsAreCutWithTheirLengthNoted) {
    TempDir dir;
    LogRig rig(dir / "k.log");
    auto& [dialogs, memo, log] = rig;
    const std::string exact(DebugLog::kMaxText, 'a');
    const std::string over = std::string(DebugLog::kMaxText - 1, 'b') + "\xc3\xbc" + "rest";  // ü across the cut
    log.Log(exact);
    log.Log(over);
    ASSERT_EQ(memo.lines.size(), 2u);
    EXPECT_EQ(memo.lines[0], exact);
    EXPECT_EQ(memo.lines[1], std::string(DebugLog::kMaxText - 1, 'b') + " ... [gekürzt, " +
                                 std::to_string(over.size()) + " Bytes]");
    EXPECT_EQ(FileLines(dir / "k.log"), memo.lines);
    // The start-up notes carry the configuration files and are kept whole.
    std::string start = "--------- IniFile ---\n" + std::string(3 * DebugLog::kMaxText, 'c');
    std::string pass;
    log.WriteStartNotes(start, pass);
    // 22 is the header's length with its newline, so the note is neither cut nor has that newline
    // escaped.
    EXPECT_EQ(memo.lines.back().size(), 22 + 3 * DebugLog::kMaxText);
}

// Of 1000 identical lines, the first four are written. The other 996 become one count line,
// written when a different line arrives. A pair like "a", "a" stays below that threshold and is
// written as is.
TEST(DebugLog, ALineRepeatedInARowIsWrittenOnceWithACount) {
    TempDir dir;
    LogRig rig(dir / "k.log");
    auto& [dialogs, memo, log] = rig;
    for (int i = 0; i < 1000; ++i) log.Log("FEHLER: JDATA not valid: {}");
    log.Log("LTCP_ServerReceive END");
    log.Log("a");
    log.Log("a");
    log.Log("b");
    const std::vector<std::string> expected = {
        "FEHLER: JDATA not valid: {}", "FEHLER: JDATA not valid: {}", "FEHLER: JDATA not valid: {}",
        "FEHLER: JDATA not valid: {}", "(letzte Zeile 996-mal mehr wiederholt)", "LTCP_ServerReceive END",
        "a", "a", "b"};
    EXPECT_EQ(memo.lines, expected);
    EXPECT_EQ(FileLines(dir / "k.log"), expected);
    // A count still open when the log goes is written then.
    {
        DebugLog second(dialogs, FixedTime);
        second.SetFileEnabled(true);
        second.SetFilePath(dir / "k2.log");
        for (int i = 0; i < 10; ++i) second.Log("x");
    }
    // Ten lines give four written ones and a count of 6, written when `second` is destroyed.
    EXPECT_EQ(FileLines(dir / "k2.log"),
              (std::vector<std::string>{"x", "x", "x", "x", "(letzte Zeile 6-mal mehr wiederholt)"}));
}

TEST(DebugLog, ControlCharactersLineBreaksAndDirectionMarksAreEscaped) {
    ScriptedDialogs dialogs;
    RecordingWindow memo;
    DebugLog log(dialogs, FixedTime);
    log.SetWindow(&memo);
    log.SetWindowEnabled(true);
    const std::pair<std::string, std::string> cases[] = {
        {"Benutzer \x1b]0;x\x07 anna", "Benutzer \\x1B]0;x\\x07 anna"},
        {"Zeile 1\r\nZeile 2\tTab", "Zeile 1\\x0D\\x0AZeile 2\tTab"},
        {"anna\xE2\x80\xAEtxt.exe \xE2\x81\xA6x\xD8\x9C", "anna\\u202Etxt.exe \\u2066x\\u061C"},
        {"C1 \xc2\x9b" "31m DEL \x7f", "C1 \\u009B31m DEL \\x7F"},
        {"kaputt \xff\xc3 ü", "kaputt \\xFF\\xC3 ü"},
        {std::string("nul \0 x", 7), "nul \\x00 x"},
    };
    for (const auto& [text, shown] : cases) {
        log.Log(text);
        EXPECT_EQ(memo.lines.back(), shown);
    }
    // Received text also has its line breaks escaped, so that a peer cannot
    // write a line of its own into the log.
    EXPECT_EQ(kora::MaskedLogText("{\"A\":1}\n05.03.2021-07:08:09 gefälscht"),
              "{\"A\":1}\\x0A05.03.2021-07:08:09 gefälscht");
}

// After the rename, records still go to the open descriptor, now under the new name. Switching off
// and on reopens at the configured path and starts a new file there.
TEST(DebugLog, TheFileStaysOpenWhileFileLoggingIsOn) {
    TempDir dir;
    ScriptedDialogs dialogs;
    DebugLog log(dialogs, FixedTime);
    log.SetFileEnabled(true);
    log.SetFilePath(dir / "k.log");
    log.Log("eins");
    ASSERT_TRUE(Exists(dir / "k.log"));
    // Moved away by another program: the records follow the open file.
    ASSERT_EQ(std::rename((dir / "k.log").c_str(), (dir / "alt.log").c_str()), 0);
    log.Log("zwei");
    EXPECT_FALSE(Exists(dir / "k.log"));
    EXPECT_EQ(FileLines(dir / "alt.log"), (std::vector<std::string>{"eins", "zwei"}));
    // Switched off and on, the file is opened anew at its path.
    log.SetFileEnabled(false);
    log.SetFileEnabled(true);
    log.Log("drei");
    EXPECT_EQ(FileLines(dir / "k.log"), (std::vector<std::string>{"drei"}));
    EXPECT_TRUE(dialogs.shown.empty());
}

// Seed 7 makes the 200 rounds repeatable. Neither the filler 'x' nor the alphabet contains Q, Z or
// 7, so any "Q7" or "Z7" in a line must come from the secret. The alphabet mixes quotes,
// backslashes, braces, line breaks, controls, a UTF-8 pair and an invalid byte.
TEST(DebugLog, NoRegisteredSecretReachesALineHoweverTheTextIsCutOrEscaped) {
    std::mt19937 rng(7);
    const std::string alphabet = "ab9 \"\\{}:,\r\n\t\x1b\x01\xc3\xbc\xff";
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    for (int round = 0; round < 200; ++round) {
        ScriptedDialogs dialogs;
        RecordingWindow memo;
        DebugLog log(dialogs, FixedTime);
        log.SetWindow(&memo);
        log.SetWindowEnabled(true);
        std::string secret = "Q7";
        for (int i = 0; i < 6; ++i) secret += alphabet[pick(alphabet.size())];
        secret += "Z7";
        log.AddSecret(secret);
        std::string text;
        const size_t parts = 1 + pick(6);
        for (size_t i = 0; i < parts; ++i) {
            // Two times in three the filler is short, under 20 'x'. Otherwise it is kMaxText-11 to
            // kMaxText-4 long, so the 10-byte secret after it crosses the cut.
            text += std::string(pick(3) ? pick(20) : DebugLog::kMaxText - 4 - pick(8), 'x');
            // The secret goes in either raw or already escaped by EscapeControls, with its second
            // argument chosen at random.
            text += pick(2) ? secret : kora::EscapeControls(secret, pick(2));
        }
        // Five identical records also bring the repeat count into play.
        for (int i = 0; i < 5; ++i) log.Log(text);
        log.Log(kora::MaskedLogText(text));
        for (const auto& line : memo.lines) {
            EXPECT_EQ(line.find("Q7"), std::string::npos) << line;
            EXPECT_EQ(line.find("Z7"), std::string::npos) << line;
        }
    }
}

// A flood of distinct lines (each one new, so the repeat count does not
// hold it): the file is rotated by size, the disk holds at most twice the
// bound, and the newest line is in the current file.
TEST(DebugLog, AFloodOfDistinctLinesRotatesTheFileBySize) {
    // Each line carries its counter, so no two are equal. The previous file, kept as ".alt", holds
    // more than 3000 bytes, which shows it was filled close to the bound before rotation.
    TempDir dir;
    ScriptedDialogs dialogs;
    DebugLog log(dialogs, FixedTime);
    log.SetFilePath(dir / "k.log");
    log.SetFileEnabled(true);
    log.SetMaxFileBytes(4096);
    for (int i = 0; i < 5000; ++i) log.Log("Kopf " + std::to_string(i) + " {\"BENUTZER\":\"x\"");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "k.log").c_str(), &st), 0);
    EXPECT_LE(st.st_size, 4096);
    ASSERT_EQ(::stat((dir / "k.log.alt").c_str(), &st), 0);
    EXPECT_LE(st.st_size, 4096);
    EXPECT_GT(st.st_size, 3000);
    EXPECT_NE(ReadFile(dir / "k.log").find("Kopf 4999 "), std::string::npos);
    EXPECT_TRUE(dialogs.shown.empty());
}

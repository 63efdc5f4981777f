// SPDX-License-Identifier: GPL-3.0-or-later
#include "rooms/workstations.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/support/event_loop.h"
#include "tests/support/loop_probe.h"
#include "tests/support/temp_dir.h"

namespace kora {
namespace {

// A room name with the IPs of its devices in parse order; the tests compare against lists of these
// instead of full results.
struct Erwartet {
    std::string raum;
    std::vector<std::string> ips;
};

// Reduces a parse result to room names and device IPs in the order they were read, dropping host
// names and MACs, so a case can be written as a brace list.
std::vector<Erwartet> Kurz(const WorkstationsErgebnis& e) {
    std::vector<Erwartet> out;
    for (const auto& r : e.raeume) {
        Erwartet x{r.name, {}};
        for (const auto& g : r.geraete) x.ips.push_back(g.ip);
        out.push_back(x);
    }
    return out;
}

// EXPECT_EQ on vectors of Erwartet needs this operator, and gtest uses PrintTo to show a room as
// "name: ip ip" when a case fails; both are found by argument-dependent lookup in this namespace.
bool operator==(const Erwartet& a, const Erwartet& b) { return a.raum == b.raum && a.ips == b.ips; }
void PrintTo(const Erwartet& e, std::ostream* os) {
    *os << e.raum << ":";
    for (const auto& ip : e.ips) *os << " " << ip;
}

// The cases show that a device needs five ";" (room;name;?;mac;ip;), that four register the room
// without a device, and that lines without ";", comments after blanks and blank lines give
// nothing. An invalid IP still registers the room. Room names are trimmed (" r101 " joins "r101")
// but compared case-sensitively. "\r\n", a lone "\r" and a last line without line end all end a
// line, and an empty room name is accepted.
TEST(Workstations, FieldRulesAndSkippedLines) {
    struct Case {
        const char* text;
        std::vector<Erwartet> raeume;
    };
    const Case cases[] = {
        {"r101;pc01;g;aa:bb:cc:dd:ee:01;10.1.0.1;;\n", {{"r101", {"10.1.0.1"}}}},
        {"r101;pc01;g;mac;10.1.0.1;\n", {{"r101", {"10.1.0.1"}}}},             // five ";" suffice
        {"r101;pc01;g;mac;10.1.0.1\n", {{"r101", {}}}},                         // four ";" register the room only
        {"r101\n", {}},                                                          // no ";": nothing
        {"  # r101;pc01;g;mac;10.1.0.1;\n", {}},                                 // a comment after blanks
        {"\n   \n\t\n", {}},
        {"r101;pc01;g;mac;10.1.0.256;\n", {{"r101", {}}}},                      // invalid IP: no device
        {"r101;pc01;g;mac; 10.1.0.1 ;\n", {{"r101", {" 10.1.0.1 "}}}},          // checked trimmed, taken as is
        {" r101 ;a;;;10.1.0.1;\nr101;b;;;10.1.0.2;\n", {{"r101", {"10.1.0.1", "10.1.0.2"}}}},
        {"R101;a;;;10.1.0.1;\nr101;b;;;10.1.0.2;\n", {{"R101", {"10.1.0.1"}}, {"r101", {"10.1.0.2"}}}},
        {"r1;a;;;10.0.0.1;\r\nr2;b;;;10.0.0.2;\rr1;c;;;10.0.0.3;", {{"r1", {"10.0.0.1", "10.0.0.3"}}, {"r2", {"10.0.0.2"}}}},
        {";a;;;10.0.0.1;\n", {{"", {"10.0.0.1"}}}},
    };
    // None of these inputs may touch the room limit or count as unreadable: lines skipped for
    // their fields are not unreadable lines.
    for (const auto& c : cases) {
        auto e = WorkstationsLesen(c.text);
        EXPECT_EQ(Kurz(e), c.raeume) << c.text;
        EXPECT_FALSE(e.raumLimitErreicht);
        EXPECT_EQ(e.unlesbareZeilen, 0u);
    }
    // Fields after the fifth ";" are ignored, and host name and MAC keep their blanks, unlike the
    // room name.
    auto e = WorkstationsLesen("r101; pc01 ;x; AA:BB ;10.1.0.1;rest;mehr\n");
    ASSERT_EQ(e.raeume.size(), 1u);
    ASSERT_EQ(e.raeume[0].geraete.size(), 1u);
    EXPECT_EQ(e.raeume[0].geraete[0].name, " pc01 ");  // host name and MAC unchanged
    EXPECT_EQ(e.raeume[0].geraete[0].mac, " AA:BB ");
    EXPECT_EQ(ImportRaumText(e.raeume[0]), "r101 (1 Geräte)");
}

TEST(Workstations, LimitsOfThirtyRoomsAndFortyDevices) {
    std::string text;
    for (int i = 1; i <= 31; ++i) text += "raum" + std::to_string(i) + ";pc;;;10.0." + std::to_string(i) + ".1;\n";
    for (int j = 1; j <= 45; ++j) text += "raum1;pc" + std::to_string(j) + ";;;10.0.1." + std::to_string(j + 1) + ";\n";
    // Once the limit is reached, a room that was refused stays refused even when its name comes
    // back.
    text += "raum31;pc;;;10.0.31.2;\n";  // a later line of the ignored room
    auto e = WorkstationsLesen(text);
    ASSERT_EQ(e.raeume.size(), 30u);
    EXPECT_TRUE(e.raumLimitErreicht);
    EXPECT_EQ(e.raeume.back().name, "raum30");
    EXPECT_EQ(e.raeume[0].geraete.size(), 40u);
    EXPECT_EQ(e.raeume[0].geraete.back().ip, "10.0.1.40");
}

// A megabyte line, a NUL byte and bytes that are not UTF-8 are each counted as unreadable, yet
// reading goes on: r1 keeps its place and still fills to its 40 devices from the thousands of
// repeated lines.
TEST(Workstations, HostileInputIsSkippedAndCounted) {
    std::string text = "r1;a;;;10.0.0.1;\n";
    text += std::string(1024 * 1024, 'x') + ";b;;;10.0.0.2;\n";   // a line of a megabyte
    // The length 18 is needed because the literal holds a NUL; without the count the string would
    // end before "\0\n".
    text += std::string("r2;c;;;10.0.0.3;\0\n", 18);               // a NUL byte
    text += "r3;\xff\xfe;;;10.0.0.4;\n";                            // not UTF-8
    for (int i = 0; i < 5000; ++i) text += "r1;pc;;;10.0.0.9;\n";   // thousands of lines
    std::string binaer;
    // The multiplier is odd, so each run of 256 values of i yields every byte value once,
    // including NUL, "\n" and "\r"; the tail therefore breaks into many garbage lines.
    for (int i = 0; i < 100000; ++i) binaer += static_cast<char>((i * 7919) % 256);
    text += binaer;
    auto e = WorkstationsLesen(text);
    ASSERT_GE(e.raeume.size(), 1u);
    EXPECT_EQ(e.raeume[0].name, "r1");
    EXPECT_EQ(e.raeume[0].geraete.size(), 40u);
    EXPECT_GE(e.unlesbareZeilen, 3u);
    // Whatever got through, no stored name or MAC can be longer than the line bound.
    for (const auto& r : e.raeume) {
        EXPECT_LE(r.name.size(), kMaxWorkstationsZeile);
        for (const auto& g : r.geraete) EXPECT_LE(g.name.size() + g.mac.size(), kMaxWorkstationsZeile);
    }
    // The hint has a singular and a plural form, and "\r" marks its line breaks.
    EXPECT_EQ(UnlesbareZeilenHinweis(1),
              "Hinweis:\r\r1 Zeile der Datei wurde übersprungen, weil sie keine lesbare Textzeile ist (länger als "
              "1024 Zeichen, Nullbytes oder kein UTF-8).");
    EXPECT_TRUE(UnlesbareZeilenHinweis(3).starts_with(
        "Hinweis:\r\r3 Zeilen der Datei wurden übersprungen, weil sie keine lesbare Textzeile sind"));
}

// The size check comes before reading: a sparse file one byte over kMaxWorkstationsBytes is
// refused with a message naming the path and leaves the result empty.
TEST(Workstations, FilesTooLargeOrUnreadableGiveAMessage) {
    test::TempDir dir;
    WorkstationsErgebnis e;
    std::string fehler;
    std::string gross = dir / "gross";
    { std::ofstream(gross) << "r1;a;;;10.0.0.1;\n"; }
    std::filesystem::resize_file(gross, kMaxWorkstationsBytes + 1);  // sparse: costs no disk
    EXPECT_FALSE(WorkstationsDateiLesen(gross, e, &fehler));
    EXPECT_EQ(fehler, "Die Datei ist zu groß für eine workstations-Datei (mehr als 4 MiB):\r" + gross);
    EXPECT_TRUE(e.raeume.empty());

    EXPECT_FALSE(WorkstationsDateiLesen(dir / "fehlt", e, &fehler));
    // rfind with position 0 only matches at the start, so this checks that the message begins with
    // the text, the path and "\r".
    EXPECT_EQ(fehler.rfind("Die Datei kann nicht gelesen werden:\r" + (dir / "fehlt") + "\r", 0), 0u);
    EXPECT_FALSE(WorkstationsDateiLesen(dir.Path(), e, &fehler));  // a folder

    std::string gut = dir.Write("workstations", "r1;a;;;10.0.0.1;\n");
    EXPECT_TRUE(WorkstationsDateiLesen(gut, e, &fehler));
    EXPECT_EQ(e.raeume.size(), 1u);
}

// A hostile file: thousands of lines, a line of a megabyte, a NUL byte, a
// line that is not UTF-8, "\r\n" and "\r" line ends, binary garbage.
std::string FeindlicherText() {
    // The first line ends in "\r\n" and the r3 line in a lone "\r", so both line-end forms are
    // tested along with the hostile lines.
    std::string text = "r1;a;;;10.0.0.1;\r\n";
    text += std::string(1024 * 1024, 'x') + ";b;;;10.0.0.2;\n";
    text += std::string("r2;c;;;10.0.0.3;\0\n", 18);
    text += "r3;\xff\xfe;;;10.0.0.4;\r";
    // The 5000 lines cycle over 40 room names r0..r39 and 250 IPs, which drives the result past
    // the 30-room limit.
    for (int i = 0; i < 5000; ++i) text += "r" + std::to_string(i % 40) + ";pc;;;10.0.1." + std::to_string(i % 250) + ";\n";
    for (int i = 0; i < 100000; ++i) text += static_cast<char>((i * 7919) % 256);
    text += "\nr4;d;;;10.0.0.5;";  // the last line without line end
    return text;
}

// Two results count as equal when rooms, IPs, the unreadable count and the limit flag agree; the
// piece tests compare against the whole text this way.
bool Gleich(const WorkstationsErgebnis& a, const WorkstationsErgebnis& b) {
    return Kurz(a) == Kurz(b) && a.unlesbareZeilen == b.unlesbareZeilen && a.raumLimitErreicht == b.raumLimitErreicht;
}

// However the text is cut into pieces, the result is that of the whole.
TEST(Workstations, PiecesGiveTheResultOfTheWhole) {
    const std::string text = FeindlicherText();
    const WorkstationsErgebnis ganz = WorkstationsLesen(text);
    ASSERT_EQ(ganz.raeume.size(), 30u);
    EXPECT_EQ(ganz.unlesbareZeilen > 3u, true);
    // The piece sizes split "\r\n" pairs, multibyte sequences and the megabyte line at many
    // different points, and the last size is the reader's own step.
    for (size_t stueck : {size_t{1}, size_t{7}, size_t{1000}, size_t{1025}, kWorkstationsSchritt}) {
        WorkstationsParser parser;
        // substr clamps the last piece to what is left, so every byte goes to Teil exactly once
        // and in order.
        for (size_t pos = 0; pos < text.size(); pos += stueck)
            parser.Teil(std::string_view(text).substr(pos, stueck));
        // Ende has to process the line still pending, here the last line, which has no line end.
        EXPECT_TRUE(Gleich(parser.Ende(), ganz)) << stueck;
    }
    // A line of exactly the bound is still read, one byte more is not.
    for (size_t laenge : {kMaxWorkstationsZeile, kMaxWorkstationsZeile + 1}) {
        std::string zeile = "r9;pc;;;10.0.0.9;";
        // The padding follows the fifth ";" and so sits in an ignored field; the line is exactly
        // laenge bytes before its "\n".
        zeile += std::string(laenge - zeile.size(), 'x');
        auto e = WorkstationsLesen(zeile + "\n");
        EXPECT_EQ(e.raeume.size(), laenge == kMaxWorkstationsZeile ? 1u : 0u) << laenge;
        EXPECT_EQ(e.unlesbareZeilen, laenge == kMaxWorkstationsZeile ? 0u : 1u) << laenge;
    }
}

// The import's reader reads the file in steps on the main loop: the same
// result as reading it whole, and the loop keeps turning.
TEST(Workstations, TheReaderReadsInStepsWithTheSameResultsAndMessages) {
    test::TempDir dir;
    std::string text = FeindlicherText();
    while (text.size() < kMaxWorkstationsBytes - 200) text += "r5;pc;;;10.0.5.1;\n";
    const std::string pfad = dir.Write("workstations", text);
    const std::string gross = dir / "gross";
    { std::ofstream(gross) << "r1;a;;;10.0.0.1;\n"; }
    std::filesystem::resize_file(gross, kMaxWorkstationsBytes + 1);
    const std::string fifo = dir / "fifo";
    // A FIFO with no writer is one of the paths: like the other non-files, it must give false.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    for (const std::string& datei : {pfad, gross, dir / "fehlt", dir.Path(), fifo}) {
        SCOPED_TRACE(datei);
        WorkstationsErgebnis erwartet;
        std::string erwarteterFehler;
        // The synchronous reader is the reference for the result, the return value and the exact
        // message.
        const bool erwartetOk = WorkstationsDateiLesen(datei, erwartet, &erwarteterFehler);
        EXPECT_EQ(erwartetOk, datei == pfad);

        // The probe records the longest time the main loop was blocked while the reader runs;
        // staying under its bound shows the reader yields between steps.
        test::LoopProbe probe;
        WorkstationsDateiLeser leser;
        std::optional<bool> ok;
        WorkstationsErgebnis e;
        std::string fehler;
        leser.Starten(datei, [&](bool o, WorkstationsErgebnis r, std::string f) {
            ok = o;
            e = std::move(r);
            fehler = std::move(f);
        });
        // ASSERT, because *ok below must not be read when the callback never ran.
        ASSERT_TRUE(test::RunUntil([&] { return ok.has_value(); }, 20000));
        EXPECT_FALSE(leser.Laeuft());
        EXPECT_EQ(*ok, erwartetOk);
        EXPECT_EQ(fehler, erwarteterFehler);
        EXPECT_TRUE(Gleich(e, erwartet));
        EXPECT_LT(probe.LongestStallMs(), test::LoopProbe::BoundMs());
    }

    // Stopped, it reports nothing.
    WorkstationsDateiLeser leser;
    bool gemeldet = false;
    leser.Starten(pfad, [&](bool, WorkstationsErgebnis, std::string) { gemeldet = true; });
    // The loop turns briefly so the reader is under way when it is cancelled; after Abbrechen the
    // callback must never run.
    test::RunFor(5);
    leser.Abbrechen();
    test::RunFor(50);
    EXPECT_FALSE(gemeldet);
    EXPECT_FALSE(leser.Laeuft());
}

}  // namespace
}  // namespace kora

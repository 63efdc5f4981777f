// SPDX-License-Identifier: GPL-3.0-or-later
#include "rooms/import.h"

#include <gtest/gtest.h>

#include "rooms/room_editor.h"
#include "tests/support/temp_dir.h"
#include "tests/support/scripted_dialogs.h"

namespace kora {
namespace {

using test::ScriptedDialogs;

// Fields are separated by semicolons; the expected devices show the first field is the room, the
// second the device name, the fourth the MAC and the fifth the IP. The r103 line has no IP, which
// leaves r103 without a device.
constexpr const char* kDatei =
    "r101;r101-pc01;;aa:01;10.1.0.1;\n"
    "r101;r101-pc02;;aa:02;10.1.0.2;\n"
    "r102;r102-pc01;;;10.1.1.1;\n"
    "r103;ohne-ip;;;;\n";

TEST(Import, TwoOfThreeTickedRoomsReachTheEditor) {
    test::TempDir dir;
    std::string pfad = dir.Write("workstations", kDatei);
    ScriptedDialogs dialogs;
    ImportAuswahl auswahl(dialogs);
    auswahl.FormShow();
    // DateiGewaehlt returns whether the room list is shown; the hint box comes first.
    ASSERT_TRUE(auswahl.DateiGewaehlt(pfad));
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{kImportHinweis});
    ASSERT_EQ(auswahl.Raumanzahl(), 3);
    // Each check box shows the room name and its device count.
    EXPECT_EQ(auswahl.CheckBoxText(0), "r101 (2 Geräte)");
    EXPECT_EQ(auswahl.CheckBoxText(2), "r103 (0 Geräte)");

    // Nothing ticked: a message, the dialog stays.
    EXPECT_FALSE(auswahl.BT_importierenClick());
    EXPECT_EQ(dialogs.Messages().back(), "Problem!\r\rKeine Räume ausgewählt");

    auswahl.SetHaken(0, true);
    auswahl.SetHaken(2, true);  // r103 has no device: ticked but not taken
    // Answers are used in order: the first confirmation gets No, so the dialog stays unconfirmed,
    // and the second gets Yes.
    dialogs.askAnswers = {DialogButton::No, DialogButton::Yes};
    EXPECT_FALSE(auswahl.BT_importierenClick());
    EXPECT_EQ(dialogs.shown.back().caption, "Räume importieren");
    // The question lists every ticked room, r103 included.
    EXPECT_EQ(dialogs.shown.back().text, "Möchten Sie die ausgewählten Räume:\rr101\rr103\rimportieren?");
    EXPECT_FALSE(auswahl.Bestaetigt());
    ASSERT_TRUE(auswahl.BT_importierenClick());
    EXPECT_TRUE(auswahl.Bestaetigt());
    // Unticked rooms stay in the list with their devices removed; r102 had one.
    EXPECT_EQ(auswahl.Raeume()[1].geraete.size(), 0u);  // r102 not ticked

    Raumtabelle tabelle;
    RaumEditor editor(tabelle, dialogs, dir / "kora_offline.cfg");
    editor.Oeffnen();
    editor.FormShow();
    // The editor starts without a rooms file, so only r101 arrives: r102 has no devices left and
    // r103 never had any.
    editor.Importieren(auswahl.Raeume());
    ASSERT_EQ(editor.Raumanzahl(), 1);
    EXPECT_EQ(editor.Arbeitskopie()[0].name, "r101");
    EXPECT_EQ(editor.Arbeitskopie()[0].pcs,
              (std::vector<RaumPC>{{"10.1.0.1", "aa:01", "r101-pc01"}, {"10.1.0.2", "aa:02", "r101-pc02"}}));
}

TEST(Import, CancelledUnusableAndHostileFiles) {
    test::TempDir dir;
    struct Case {
        std::optional<std::string> datei;  // content; nullopt: file dialog cancelled
        bool zeigt;
        std::vector<std::string> meldungen;  // after the hint
    };
    // A single 2 MiB line is reported as one unreadable line.
    std::string lang = std::string(2 * 1024 * 1024, 'x') + "\n";
    std::string viele;
    // 31 rooms: the list is still shown, together with the room limit message.
    for (int i = 1; i <= 31; ++i) viele += "raum" + std::to_string(i) + ";pc;;;10.0.0.1;\n";
    const Case cases[] = {
        {std::nullopt, false, {}},
        {"nur text\n# r1;a;b;c;10.0.0.1;\n", false, {kImportNichtsGefunden}},
        {lang, false, {UnlesbareZeilenHinweis(1), kImportNichtsGefunden}},
        {lang + "r1;a;;;10.0.0.1;\n", true, {UnlesbareZeilenHinweis(1)}},
        {viele, true, {kImportRaumLimit}},
    };
    for (const auto& c : cases) {
        ScriptedDialogs dialogs;
        ImportAuswahl auswahl(dialogs);
        auswahl.FormShow();
        std::optional<std::string> pfad;
        if (c.datei) pfad = dir.Write("ws", *c.datei);
        EXPECT_EQ(auswahl.DateiGewaehlt(pfad), c.zeigt);
        auto meldungen = dialogs.Messages();
        // The first message is the import hint, present in every case, cancel included.
        meldungen.erase(meldungen.begin());
        EXPECT_EQ(meldungen, c.meldungen);
        if (!c.zeigt) {
            EXPECT_EQ(auswahl.Raumanzahl(), 0);
        }
    }
    ScriptedDialogs dialogs;
    ImportAuswahl auswahl(dialogs);
    auswahl.FormShow();
    ASSERT_TRUE(auswahl.DateiGewaehlt(dir.Write("ws", kDatei)));
    // Cancelling after a file was read empties the list and leaves it unconfirmed.
    auswahl.BT_AbbrechenClick();
    EXPECT_EQ(auswahl.Raumanzahl(), 0);
    EXPECT_FALSE(auswahl.Bestaetigt());
}

TEST(Import, CheckBoxesStandInTwoColumnsOfFifteen) {
    struct Case {
        int k, left, top;
    };
    // Rows are 25 apart from top 25, so k 14 sits at 25 + 14 × 25 = 375; k 15 starts the second
    // column at left 230, top 25 again.
    const Case cases[] = {{0, 10, 25}, {14, 10, 375}, {15, 230, 25}, {29, 230, 375}};
    for (const auto& c : cases) {
        auto p = ImportAuswahl::CheckBoxPlatz(c.k);
        EXPECT_EQ(p.left, c.left) << c.k;
        EXPECT_EQ(p.top, c.top) << c.k;
        EXPECT_EQ(p.height, 20);
    }
}

}  // namespace
}  // namespace kora

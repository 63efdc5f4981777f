// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tests/support/event_loop.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

using kora::SystemPrograms;
using kora::test::ScriptedDialogs;
using kora::test::TempDir;

namespace {

// The interface addresses as a list, and stand-ins for hostname and
// ifconfig that print recorded outputs. Each stand-in prints its text only
// when called with the arguments the host operations use, so a wrong
// command line shows as a missing output; each call is counted in calls.log.
struct FakeHost {
    TempDir dir;
    SystemPrograms programs;

    FakeHost(std::vector<std::string> ip, const std::string& hostnameAll, const std::string& ifconfig) {
        programs.ipv4Adressen = [ip] { return ip; };
        const std::string log = dir / "calls.log";
        // "$*" joins all arguments with blanks, so only the single argument --all-ip-addresses
        // prints the recorded text; any other call still logs "hostname".
        programs.hostname = dir.Script("hostname", "echo hostname >> '" + log + "'\nif [ \"$*\" = --all-ip-addresses ]; then cat '" +
                                                       dir.Write("hostname-all.out", hostnameAll) + "'; fi\n");
        // ifconfig runs with LANG=C as its only environment entry.
        programs.ifconfig = dir.Script("ifconfig", "echo ifconfig >> '" + log + "'\n[ \"$LANG\" = C ] && [ -z \"$HOME$USER\" ] && cat '" +
                                                       dir.Write("ifconfig.out", ifconfig) + "'\n");
    }

    // The programs run so far, one line each.
    std::string Calls() const {
        // When neither script ran the log file does not exist, the stream yields nothing and Calls
        // returns "".
        std::ifstream in(dir / "calls.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// EigeneIP with the main loop turning until its answer is in.
std::optional<std::string> OwnAddress(kora::DialogPort& dialogs, const SystemPrograms& programs) {
    std::optional<std::string> result;
    kora::EigeneIP(dialogs, programs, [&](std::string ip) { result = ip; });
    // RunUntil turns the main loop for at most 10000 ms; if the callback never ran, the result
    // stays empty and the caller's comparison fails.
    kora::test::RunUntil([&] { return result.has_value(); }, 10000);
    return result;
}

const std::vector<std::string> kLoopbackThenLan{"127.0.0.1", "10.16.5.7"};
const std::vector<std::string> kLoopbackOnly{"127.0.0.1"};

}  // namespace

TEST(Host, EigeneIPTriesItsThreeSourcesInOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> ip;
        const char* hostnameAll;
        const char* ifconfig;
        const char* expected;
        const char* programsRun;
    };
    const Case cases[] = {
        {"interfaces: first address that is not 127.0.0.1", kLoopbackThenLan, "10.99.0.1\n", "", "10.16.5.7", ""},
        {"interfaces: other loopback addresses count", {"127.0.0.1", "127.0.9.100", "10.1.1.1"}, "", "", "127.0.9.100", ""},
        {"hostname: first word", kLoopbackOnly, " 10.0.0.9 fd00::9 \n", "", "10.0.0.9", "hostname\n"},
        {"ifconfig, old English form", kLoopbackOnly, "",
         "eth0      Link encap:Ethernet  HWaddr 00:1a:2b:3c:4d:5e\n"
         "          inet addr:10.1.2.3  Bcast:10.1.255.255  Mask:255.255.0.0\n",
         "10.1.2.3", "hostname\nifconfig\n"},
        {"ifconfig, old German form", kLoopbackOnly, "",
         "eth0      Link encap:Ethernet  Hardware Adresse 00:1a:2b:3c:4d:5e\n"
         "          inet Adresse:10.4.5.6  Bcast:10.4.255.255  Maske:255.255.0.0\n",
         "10.4.5.6", "hostname\nifconfig\n"},
        {"ifconfig, new form; loopback counts here", {}, "",
         "lo: flags=73<UP,LOOPBACK,RUNNING>  mtu 65536\n"
         "        inet 127.0.0.1  netmask 255.0.0.0\n"
         "eth0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\n"
         "        inet 10.7.8.9  netmask 255.255.0.0  broadcast 10.7.255.255\n",
         "127.0.0.1", "hostname\nifconfig\n"},
    };
    for (const auto& c : cases) {
        FakeHost host(c.ip, c.hostnameAll, c.ifconfig);
        ScriptedDialogs dialogs;
        EXPECT_EQ(OwnAddress(dialogs, host.programs), c.expected) << c.what;
        // A found address shows no dialog.
        EXPECT_TRUE(dialogs.shown.empty()) << c.what;
        EXPECT_EQ(host.Calls(), c.programsRun) << c.what;
    }
}

// The fallbacks run without holding up the loop: the answer comes from the
// main loop, not from inside the call.
TEST(Host, EigeneIPsProgramsAnswerOnTheLoop) {
    FakeHost host(kLoopbackOnly, "10.0.0.9\n", "");
    ScriptedDialogs dialogs;
    std::optional<std::string> result;
    kora::EigeneIP(dialogs, host.programs, [&](std::string ip) { result = ip; });
    // Right after the call the callback has not run, even though the interface list holds only
    // loopback and the fallbacks are needed.
    EXPECT_FALSE(result.has_value());
    ASSERT_TRUE(kora::test::RunUntil([&] { return result.has_value(); }, 10000));
    EXPECT_EQ(*result, "10.0.0.9");
}

TEST(Host, EigeneIPWithoutAnySourceTellsTheTeacher) {
    FakeHost host(kLoopbackOnly, "", "");
    ScriptedDialogs dialogs;
    // With every source empty the answer is "" and one error message is shown.
    EXPECT_EQ(OwnAddress(dialogs, host.programs), "");
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"Fehler!\r\rEigene IP ist nicht ermittelbar!\r\r"});

    // Program paths that do not exist end the same way: again "" and a second message.
    SystemPrograms missing;
    missing.ipv4Adressen = [] { return std::vector<std::string>{}; };
    missing.hostname = host.dir / "fehlt/hostname";
    missing.ifconfig = host.dir / "fehlt/ifconfig";
    EXPECT_EQ(OwnAddress(dialogs, missing), "");
    EXPECT_EQ(dialogs.Messages().size(), 2u);
}

TEST(Host, AlleIPsHostNameAndRelease) {
    FakeHost host(kLoopbackThenLan, "", "");
    // AlleIPs joins the interface list with commas, loopback included; an empty list gives "".
    EXPECT_EQ(kora::AlleIPs(host.programs), "127.0.0.1,10.16.5.7");
    // HostNameAus drops the surrounding blanks and the line end and lowers the case.
    EXPECT_EQ(kora::HostNameAus("PC-R101 \n"), "pc-r101");
    EXPECT_EQ(kora::HostNameAus(""), "");
    struct Case {
        const char* osRelease;
        const char* release;
    };
    // OSRelease returns VERSION_ID with double or single quotes and trailing blanks removed, and
    // "" when the key or the whole file is missing.
    for (const Case& c : {Case{"NAME=\"Ubuntu\"\nVERSION_ID=\"18.04\"\nVERSION_CODENAME=bionic\n", "18.04"},
                          Case{"ID=debian\nVERSION_ID=12\n", "12"}, Case{"VERSION_ID='20.04' \n", "20.04"},
                          Case{"NAME=\"Debian GNU/Linux\"\nID=debian\n", ""}}) {
        host.programs.osRelease = host.dir.Write("os-release", c.osRelease);
        EXPECT_EQ(kora::OSRelease(host.programs), c.release) << c.osRelease;
    }
    host.programs.osRelease = host.dir / "fehlt/os-release";
    EXPECT_EQ(kora::OSRelease(host.programs), "");

    FakeHost empty({}, "", "");
    EXPECT_EQ(kora::AlleIPs(empty.programs), "");
}

// Without stand-ins the facts are the system's: the interfaces include the
// loopback address, the host name is the kernel's in lower case.
TEST(Host, FactsOfThisHost) {
    const auto addresses = kora::IPv4Adressen();
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
    for (const auto& a : addresses) EXPECT_TRUE(kora::IPv4Gueltig(a)) << a;
    // HostName matches the output of /bin/hostname after the same trimming and lower-casing.
    EXPECT_EQ(kora::HostName(), kora::HostNameAus(kora::RunCommand("/bin/hostname")));
}

TEST(Host, HomeFolderPrefersTheDriveLetterForm) {
    TempDir dir;
    const std::string root = dir.Dir();
    // The result is root, the user name, "/media/" and the user name again. Once a folder named
    // "<user> (H:)" exists there, that form is returned instead.
    EXPECT_EQ(kora::HomeVerzeichnis("anna", root), root + "anna/media/anna");
    std::filesystem::create_directories(root + "anna/media/anna (H:)");
    EXPECT_EQ(kora::HomeVerzeichnis("anna", root), root + "anna/media/anna (H:)");
}

TEST(Host, IPv4Texts) {
    struct Case {
        const char* text;
        std::optional<std::array<int, 4>> parts;
    };
    // A valid text has four decimal parts from 0 to 255 and may have blanks around it. A missing
    // or empty part, a sign, a letter, a trailing dot or a number too large for any integer each
    // give nullopt.
    const Case cases[] = {
        {"10.16.1.1", std::array{10, 16, 1, 1}},
        {"  10.0.0.5 ", std::array{10, 0, 0, 5}},
        {"10.0.0", std::nullopt},
        {"10..0.1", std::nullopt},
        {"256.1.1.1", std::nullopt},
        {"10.0.0.1a", std::nullopt},
        {"255.255.255.255", std::array{255, 255, 255, 255}},
        {"1.2.3.4.", std::nullopt},
        {"-1.2.3.4", std::nullopt},
        {"1.2.3.99999999999999999999", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kora::IPv4Zerlegen(c.text), c.parts) << c.text;
        EXPECT_EQ(kora::IPv4Gueltig(c.text), c.parts.has_value()) << c.text;
    }
}

TEST(Host, MacTexts) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Twelve hex digits in any case are valid, with colons, dashes, blanks or no separator between
    // pairs and blanks around the whole. A wrong count, a trailing separator or a non-hex digit is
    // not.
    const Case cases[] = {
        {"00:1A:2b:3C:4d:5E", true},   {"001a2b3c4d5e", true},        {"00-1a-2b-3c-4d-5e", true},
        {"00:1a:2b:3c:4d", false},     {"00:1a:2b:3c:4d:5e:", false}, {" 00:1a:2b:3c:4d:5e ", true},
        {"00 1a 2b 3c 4d 5e", true},   {"00:1a:2b:3c:4d:5g", false},  {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(kora::MACGueltig(c.text), c.valid) << c.text;
}

TEST(Host, ServerAddressFromTheOwnAddress) {
    struct Case {
        const char* own;
        const char* server;
    };
    const Case cases[] = {
        {"10.37.5.20", "10.32.1.1"}, {"10.16.5.7", "10.16.1.1"}, {"172.16.50.3", "10.48.1.1"},
        {"192.168.1.5", ""},         {"10.0.0.5", ""},           {"172.17.50.3", ""},
        {"keine", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(kora::ServerIPAusEigenerIP(c.own), c.server) << c.own;
}

TEST(Host, CommandLinesAreSplitAtBlanksAndNeverGoThroughAShell) {
    EXPECT_EQ(kora::SplitCommandLine("  pgrep  -x kora_sk "), (std::vector<std::string>{"pgrep", "-x", "kora_sk"}));
    // The line is split at blanks into separate arguments, so echo prints "a b" with one blank.
    EXPECT_EQ(kora::RunCommand("/bin/echo a  b"), "a b\n");
    // No shell runs: $HOME, the semicolon, the backticks and the pipe reach echo as plain text.
    EXPECT_EQ(kora::RunCommand("/bin/echo $HOME;ls `id` | cat"), "$HOME;ls `id` | cat\n");
    // A name without a slash is looked up on the search path; a missing program, an unknown name
    // or an empty line gives "".
    EXPECT_EQ(kora::RunCommand("echo vom Suchpfad"), "vom Suchpfad\n");
    EXPECT_EQ(kora::RunCommand("/nicht/da/pgrep -x kora_sk"), "");
    EXPECT_EQ(kora::RunCommand("kora-gibt-es-nicht -x"), "");
    EXPECT_EQ(kora::RunCommand(""), "");
    EXPECT_EQ(kora::RunCommandMitFehlern("/nicht/da"), "");
}

TEST(Host, OutputIsReturnedAsLines) {
    TempDir dir;
    std::string both = dir.Script("both", "printf 'a\\r\\nb'; printf ' Fehler 1\\nFehler 2\\n' >&2\n");
    // RunCommand turns \r\n into \n, ends the output with a line break and drops standard error.
    EXPECT_EQ(kora::RunCommand(both), "a\nb\n");
    // RunCommandMitFehlern appends "\r\r" and the error output without its final line break. With
    // no standard output only the error text is returned, whatever the exit status.
    EXPECT_EQ(kora::RunCommandMitFehlern(both), "a\nb\n\r\r Fehler 1\nFehler 2");
    std::string errOnly = dir.Script("err", "echo nur Fehler >&2; exit 3\n");
    EXPECT_EQ(kora::RunCommand(errOnly), "");
    EXPECT_EQ(kora::RunCommandMitFehlern(errOnly), "nur Fehler");
}

// The runner that does not wait: the output as lines on the loop; a
// program that does not end within its time counts as empty.
TEST(Host, RunCommandAsyncAnswersOnTheLoopAndIsBounded) {
    TempDir dir;
    std::optional<std::string> out, hang, missing;
    // The arguments go over as given: "a  b" stays one argument with two blanks, and the shell
    // characters stay literal.
    kora::RunCommandAsync({"/bin/echo", "a  b", "$HOME;`id`"}, 3000, [&](std::string o) { out = o; });
    kora::RunCommandAsync({dir.Script("hang", "echo begonnen\nexec sleep 30\n")}, 300, [&](std::string o) { hang = o; });
    kora::RunCommandAsync({"/nicht/da"}, 3000, [&](std::string o) { missing = o; });
    EXPECT_FALSE(out || hang || missing);
    ASSERT_TRUE(kora::test::RunUntil([&] { return out && hang && missing; }, 10000));
    EXPECT_EQ(*out, "a  b $HOME;`id`\n");
    // The hung program printed "begonnen" but ran past its 300 ms, so its whole answer is "".
    EXPECT_EQ(*hang, "");
    EXPECT_EQ(*missing, "");
}

TEST(Host, RunsAreBoundedInTimeAndOutput) {
    TempDir dir;
    kora::RunOptions quick;
    quick.timeoutMs = 300;

    // A program that does not end, one that leaves a child holding its
    // output open, and one that prints without end.
    auto hang = kora::RunProgram({dir.Script("hang", "echo begonnen\nexec sleep 30\n")}, false, quick);
    EXPECT_TRUE(hang.started);
    EXPECT_TRUE(hang.timedOut);
    // On a timeout the output read so far is kept, unlike the "" answer of RunCommandAsync.
    EXPECT_EQ(hang.out, "begonnen\n");

    // The script ends at once, but its background sleep keeps the output open, so the run still
    // ends by timeout with the output so far.
    auto orphan = kora::RunProgram({dir.Script("orphan", "sleep 30 &\necho fertig\n")}, false, quick);
    EXPECT_TRUE(orphan.timedOut);
    EXPECT_EQ(orphan.out, "fertig\n");

    quick.maxOutput = 1000;
    auto flood = kora::RunProgram({"yes"}, false, quick);
    EXPECT_TRUE(flood.timedOut);
    // Output stops at maxOutput bytes, and a program that keeps printing ends as timed out.
    EXPECT_EQ(flood.out.size(), 1000u);

    auto quiet = kora::RunProgram({"/bin/true"}, true, quick);
    EXPECT_TRUE(quiet.started);
    EXPECT_FALSE(quiet.timedOut);
    EXPECT_FALSE(kora::RunProgram({"/nicht/da"}, false, quick).started);
}

#include "app/host.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/scripted_dialogs.h"

using kora::SystemPrograms;
using kora::test::ScriptedDialogs;
using kora::test::TempDir;

namespace {

// Stand-ins for ip, hostname and ifconfig that print recorded outputs.
// Each stand-in prints its text only when called with the arguments the
// host operations use, so a wrong command line shows as a missing output.
struct FakeHost {
    TempDir dir;
    SystemPrograms programs;

    FakeHost(const std::string& ip, const std::string& hostnameAll, const std::string& ifconfig,
             const std::string& hostname = "", const std::string& lsb = "") {
        programs.ip = Stand("ip", "-4 address", ip);
        programs.hostname = dir.Script(
            "hostname", "if [ \"$*\" = --all-ip-addresses ]; then cat '" + dir.Write("hostname-all.out", hostnameAll) +
                            "'; elif [ $# = 0 ]; then cat '" + dir.Write("hostname.out", hostname) + "'; fi\n");
        // ifconfig runs with LANG=C as its only environment entry.
        programs.ifconfig = dir.Script("ifconfig", "[ \"$LANG\" = C ] && [ -z \"$HOME$USER\" ] && cat '" +
                                                       dir.Write("ifconfig.out", ifconfig) + "'\n");
        programs.lsbRelease = Stand("lsb_release", "-a", lsb);
    }

    std::string Stand(const std::string& name, const std::string& args, const std::string& output) {
        return dir.Script(name, "[ \"$*\" = '" + args + "' ] && cat '" + dir.Write(name + ".out", output) + "'\n");
    }
};

const char* const kIpLoopbackThenLan =
    "1: lo: <LOOPBACK,UP,LOWER_UP> mtu 65536 qdisc noqueue state UNKNOWN group default qlen 1000\n"
    "    inet 127.0.0.1/8 scope host lo\n"
    "       valid_lft forever preferred_lft forever\n"
    "2: enp3s0: <BROADCAST,MULTICAST,UP,LOWER_UP> mtu 1500 qdisc fq_codel state UP group default qlen 1000\n"
    "    inet 10.16.5.7/16 brd 10.16.255.255 scope global dynamic enp3s0\n"
    "       valid_lft 86000sec preferred_lft 86000sec\n";

const char* const kIpLoopbackOnly =
    "1: lo: <LOOPBACK,UP,LOWER_UP> mtu 65536 qdisc noqueue state UNKNOWN group default qlen 1000\n"
    "    inet 127.0.0.1/8 scope host lo\n";

}  // namespace

TEST(Host, EigeneIPTriesItsThreeSourcesInOrder) {
    struct Case {
        const char* what;
        const char* ip;
        const char* hostnameAll;
        const char* ifconfig;
        const char* expected;
    };
    const Case cases[] = {
        {"ip: first address that is not 127.0.0.1", kIpLoopbackThenLan, "10.99.0.1\n", "", "10.16.5.7"},
        {"hostname: first word", kIpLoopbackOnly, " 10.0.0.9 fd00::9 \n", "", "10.0.0.9"},
        {"ifconfig, old English form", kIpLoopbackOnly, "",
         "eth0      Link encap:Ethernet  HWaddr 00:1a:2b:3c:4d:5e\n"
         "          inet addr:10.1.2.3  Bcast:10.1.255.255  Mask:255.255.0.0\n",
         "10.1.2.3"},
        {"ifconfig, old German form", kIpLoopbackOnly, "",
         "eth0      Link encap:Ethernet  Hardware Adresse 00:1a:2b:3c:4d:5e\n"
         "          inet Adresse:10.4.5.6  Bcast:10.4.255.255  Maske:255.255.0.0\n",
         "10.4.5.6"},
        {"ifconfig, new form; loopback counts here", "", "",
         "lo: flags=73<UP,LOOPBACK,RUNNING>  mtu 65536\n"
         "        inet 127.0.0.1  netmask 255.0.0.0\n"
         "eth0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\n"
         "        inet 10.7.8.9  netmask 255.255.0.0  broadcast 10.7.255.255\n",
         "127.0.0.1"},
    };
    for (const auto& c : cases) {
        FakeHost host(c.ip, c.hostnameAll, c.ifconfig);
        ScriptedDialogs dialogs;
        EXPECT_EQ(kora::EigeneIP(dialogs, host.programs), c.expected) << c.what;
        EXPECT_TRUE(dialogs.shown.empty()) << c.what;
    }
}

TEST(Host, EigeneIPWithoutAnySourceTellsTheTeacher) {
    FakeHost host(kIpLoopbackOnly, "", "");
    ScriptedDialogs dialogs;
    EXPECT_EQ(kora::EigeneIP(dialogs, host.programs), "");
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"Fehler!\r\rEigene IP ist nicht ermittelbar!\r\r"});

    SystemPrograms missing;
    missing.ip = host.dir / "fehlt/ip";
    missing.hostname = host.dir / "fehlt/hostname";
    missing.ifconfig = host.dir / "fehlt/ifconfig";
    EXPECT_EQ(kora::EigeneIP(dialogs, missing), "");
    EXPECT_EQ(dialogs.Messages().size(), 2u);
}

TEST(Host, AlleIPsHostNameAndRelease) {
    FakeHost host(kIpLoopbackThenLan, "", "", "PC-R101 \n", "Distributor ID:\tUbuntu\nRelease:\t18.04\nCodename:\tbionic\n");
    EXPECT_EQ(kora::AlleIPs(host.programs), "127.0.0.1,10.16.5.7");
    EXPECT_EQ(kora::HostName(host.programs), "pc-r101");
    EXPECT_EQ(kora::OSRelease(host.programs), "18.04");

    FakeHost empty("", "", "", "", "No LSB modules are available.\n");
    EXPECT_EQ(kora::AlleIPs(empty.programs), "");
    EXPECT_EQ(kora::HostName(empty.programs), "");
    EXPECT_EQ(kora::OSRelease(empty.programs), "");
}

TEST(Host, HomeFolderPrefersTheDriveLetterForm) {
    TempDir dir;
    const std::string root = dir.Dir();
    EXPECT_EQ(kora::HomeVerzeichnis("anna", root), root + "anna/media/anna");
    std::filesystem::create_directories(root + "anna/media/anna (H:)");
    EXPECT_EQ(kora::HomeVerzeichnis("anna", root), root + "anna/media/anna (H:)");
}

TEST(Host, IPv4Texts) {
    struct Case {
        const char* text;
        std::optional<std::array<int, 4>> parts;
    };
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
    EXPECT_EQ(kora::RunCommand("/bin/echo a  b"), "a b\n");
    EXPECT_EQ(kora::RunCommand("/bin/echo $HOME;ls `id` | cat"), "$HOME;ls `id` | cat\n");
    EXPECT_EQ(kora::RunCommand("echo vom Suchpfad"), "vom Suchpfad\n");
    EXPECT_EQ(kora::RunCommand("/nicht/da/pgrep -x kora_sk"), "");
    EXPECT_EQ(kora::RunCommand("kora-gibt-es-nicht -x"), "");
    EXPECT_EQ(kora::RunCommand(""), "");
    EXPECT_EQ(kora::RunCommandMitFehlern("/nicht/da"), "");
}

TEST(Host, OutputIsReturnedAsLines) {
    TempDir dir;
    std::string both = dir.Script("both", "printf 'a\\r\\nb'; printf ' Fehler 1\\nFehler 2\\n' >&2\n");
    EXPECT_EQ(kora::RunCommand(both), "a\nb\n");
    EXPECT_EQ(kora::RunCommandMitFehlern(both), "a\nb\n\r\r Fehler 1\nFehler 2");
    std::string errOnly = dir.Script("err", "echo nur Fehler >&2; exit 3\n");
    EXPECT_EQ(kora::RunCommand(errOnly), "");
    EXPECT_EQ(kora::RunCommandMitFehlern(errOnly), "nur Fehler");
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
    EXPECT_EQ(hang.out, "begonnen\n");

    auto orphan = kora::RunProgram({dir.Script("orphan", "sleep 30 &\necho fertig\n")}, false, quick);
    EXPECT_TRUE(orphan.timedOut);
    EXPECT_EQ(orphan.out, "fertig\n");

    quick.maxOutput = 1000;
    auto flood = kora::RunProgram({"yes"}, false, quick);
    EXPECT_TRUE(flood.timedOut);
    EXPECT_EQ(flood.out.size(), 1000u);

    auto quiet = kora::RunProgram({"/bin/true"}, true, quick);
    EXPECT_TRUE(quiet.started);
    EXPECT_FALSE(quiet.timedOut);
    EXPECT_FALSE(kora::RunProgram({"/nicht/da"}, false, quick).started);
}

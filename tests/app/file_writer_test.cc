// SPDX-License-Identifier: GPL-3.0-or-later
// The console's one file writer: links stay links and their target is
// written atomically with its mode kept; no temporary file survives a
// failure; stale temporary files of killed saves are removed at start.
#include "base/file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace kora {
namespace {

// Reads the whole file as raw bytes. A missing file gives an empty string.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// lstat does not follow links, so this is true only when the path itself is a symbolic link.
bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// stat follows links, so the mode reported is the final target's. The mask 07777 keeps the
// permission, setuid, setgid and sticky bits; 0 means the file is missing.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Every name in a folder that is not in the expected set: temporary files
// left behind show up here.
std::vector<std::string> Names(const std::string& folder) {
    // The names are sorted, so the result can be compared directly with a sorted expected list;
    // folders are included too.
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Sets both the access and the modification time to now minus secondsAgo. The ASSERT ends only
// this helper, not the calling test.
void MakeOld(const std::string& path, int secondsAgo) {
    struct timeval t[2];
    ::gettimeofday(&t[0], nullptr);
    t[0].tv_sec -= secondsAgo;
    t[1] = t[0];
    ASSERT_EQ(::utimes(path.c_str(), t), 0);
}

// One way a write target can look. The build function makes the situation in the folder and
// returns the path passed to the writer and the file that must end up holding the bytes.
struct LinkCase {
    const char* name;
    // builds the situation in dir; returns the path written and the file
    // that must receive the bytes
    std::function<std::pair<std::string, std::string>(const test::TempDir&)> build;
    // The mode the receiving file must have after the write: the old mode is kept if the file
    // existed, otherwise 0644 is expected.
    mode_t expectedMode;
};

// For each case, the path keeps being a link or not being one, the target gets the new bytes and
// the expected mode, and no leftover name containing .cfg. appears. Temporary files are named
// target name, dot, suffix, as the stale-file test shows.
TEST(FileWriter, WritesThroughLinksKeepsLinksAndModesAndLeavesNoTemporaryFile) {
    const std::vector<LinkCase> cases = {
        {"new plain file",
         [](const test::TempDir& d) {
             std::filesystem::create_directories(d / "home");
             return std::pair{d / "home/a.cfg", d / "home/a.cfg"};
         },
         0644},
        {"existing file keeps its mode",
         [](const test::TempDir& d) {
             const auto p = d.Write("home/a.cfg", "alt");
             ::chmod(p.c_str(), 0640);
             return std::pair{p, p};
         },
         0640},
        {"absolute link to a shared file",
         [](const test::TempDir& d) {
             const auto t = d.Write("server/kora_offline.cfg", "alt");
             ::chmod(t.c_str(), 0664);
             std::filesystem::create_directories(d / "home");
             std::filesystem::create_symlink(t.c_str(), (d / "home/kora_offline.cfg").c_str());
             return std::pair{d / "home/kora_offline.cfg", t};
         },
         0664},
        {"chain of relative links",
         [](const test::TempDir& d) {
             const auto t = d.Write("server/layout.cfg", "alt");
             ::chmod(t.c_str(), 0604);
             std::filesystem::create_directories(d / "home/.kora");
             // Relative links resolve from their own folder: home/.kora/layout.cfg leads to
             // home/zwischen.cfg, which leads to server/layout.cfg.
             std::filesystem::create_symlink("../server/layout.cfg", (d / "home/zwischen.cfg").c_str());
             std::filesystem::create_symlink("../zwischen.cfg", (d / "home/.kora/layout.cfg").c_str());
             return std::pair{d / "home/.kora/layout.cfg", t};
         },
         0604},
        {"link to a file not yet there",
         [](const test::TempDir& d) {
             std::filesystem::create_directories(d / "server");
             std::filesystem::create_directories(d / "home");
             // The link dangles, so the write must create server/neu.cfg and leave home/neu.cfg a
             // link.
             std::filesystem::create_symlink((d / "server/neu.cfg").c_str(), (d / "home/neu.cfg").c_str());
             return std::pair{d / "home/neu.cfg", d / "server/neu.cfg"};
         },
         0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto [path, target] = c.build(dir);
        const bool wasLink = IsLink(path);
        std::string error;
        ASSERT_TRUE(WriteFileAtomically(path, "[Raum1]\nneu=1\n", &error)) << error;
        EXPECT_EQ(IsLink(path), wasLink);
        EXPECT_EQ(Read(target), "[Raum1]\nneu=1\n");
        EXPECT_EQ(ModeOf(target), c.expectedMode);
        for (const char* folder : {"home", "home/.kora", "server"}) {
            // Folders that a case did not create are skipped, because directory_iterator throws on
            // a missing folder.
            if (!std::filesystem::exists(dir / folder)) continue;
            for (const auto& n : Names(dir / folder)) EXPECT_EQ(n.find(".cfg."), std::string::npos) << n;
        }
    }
}

// With forceMode and replaceLink set, the link itself is replaced by a regular file with mode
// 0600, and the file it pointed to keeps its old content.
TEST(FileWriter, SecretFilesReplaceALinkAndAreOwnerOnly) {
    test::TempDir dir;
    const auto other = dir.Write("anderswo", "frei");
    std::filesystem::create_symlink(other.c_str(), (dir / "geheim").c_str());
    FileWriteOptions o;
    o.forceMode = 0600;
    o.replaceLink = true;
    ASSERT_TRUE(WriteFileAtomically(dir / "geheim", "pw", nullptr, o));
    EXPECT_FALSE(IsLink(dir / "geheim"));
    EXPECT_EQ(Read(other), "frei");
    EXPECT_EQ(ModeOf(dir / "geheim"), 0600u);
}

TEST(FileWriter, AFailedWriteLeavesTheTargetAndNoTemporaryFileAndSaysWhyInGerman) {
    test::TempDir dir;
    // The target is a folder: the temporary file is made and written, the
    // rename over the folder fails.
    std::filesystem::create_directories(dir / "home/kora_sk.cfg");
    const auto t = dir.Write("server/layout.cfg", "alt");
    // A folder named like a temporary file; the final name check shows that only names already
    // present remain after the failures.
    std::filesystem::create_directories(dir / "server/layout.cfg.d");
    // Writing through a link to the folder fails the same way as writing the folder path directly.
    std::filesystem::create_symlink((dir / "home/kora_sk.cfg").c_str(), (dir / "home/link.cfg").c_str());
    for (const std::string& path : {dir / "home/kora_sk.cfg", dir / "home/link.cfg"}) {
        std::string error;
        EXPECT_FALSE(WriteFileAtomically(path, "x", &error));
        EXPECT_NE(error.find("Datei kann nicht ersetzt werden"), std::string::npos) << error;
        EXPECT_EQ(Names(dir / "home"), (std::vector<std::string>{"kora_sk.cfg", "link.cfg"}));
    }
    // A folder that cannot be written: nothing is made at all.
    ::chmod((dir / "server").c_str(), 0555);
    std::string error;
    // Root ignores the folder's write permission, so this failure can only be checked for other
    // users.
    if (::geteuid() != 0) {
        EXPECT_FALSE(WriteFileAtomically(t, "neu", &error));
        EXPECT_NE(error.find("Temporäre Datei kann nicht angelegt werden"), std::string::npos) << error;
        EXPECT_EQ(Read(t), "alt");
    }
    ::chmod((dir / "server").c_str(), 0755);
    EXPECT_EQ(Names(dir / "server"), (std::vector<std::string>{"layout.cfg", "layout.cfg.d"}));
}

// Only plain files named after the link's target, plus a dot and six mixed-case letters or digits,
// are removed, and only once they are old enough: 600 and 3600 seconds old go, 5 seconds old
// stays.
TEST(FileWriter, StaleTemporaryFilesOfItsOwnNamingAreRemovedAndNothingElse) {
    test::TempDir dir;
    const auto target = dir.Write("server/kora_sk.cfg", "x");
    std::filesystem::create_directories(dir / "home");
    std::filesystem::create_symlink(target.c_str(), (dir / "home/kora_sk.cfg").c_str());
    struct Case {
        const char* name;
        int age;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"kora_sk.cfg.Ab12Cd", 3600, true},    // a killed save
        {"kora_sk.cfg.Zz99xX", 600, true},     // a killed save
        {"kora_sk.cfg.Qw34Er", 5, false},      // perhaps a save in progress
        {"kora_sk.cfg.bak", 3600, false},      // someone's backup
        {"kora_sk.cfg.backup", 3600, false},   // six lower-case letters: a word
        {"kora_sk.cfg.ab_12c", 3600, false},   // not of mkstemp's alphabet
        {"kora_sk.cfg.Ab12Cde", 3600, false},  // seven letters
        {"andere.cfg.Ab12Cd", 3600, false},    // another file's
    };
    for (const auto& c : cases) {
        const auto p = dir.Write(std::string("server/") + c.name, "alt");
        MakeOld(p, c.age);
    }
    // A folder with a matching name and an old time must stay, since only files are removed.
    std::filesystem::create_directories(dir / "server/kora_sk.cfg.Fo1der");
    MakeOld(dir / "server/kora_sk.cfg.Fo1der", 3600);

    // Given the link in home, the search runs next to the target in server. The result counts the
    // two removed files.
    EXPECT_EQ(RemoveStaleTempFiles(dir / "home/kora_sk.cfg"), 2);
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(dir / (std::string("server/") + c.name)), !c.removed) << c.name;
    EXPECT_TRUE(std::filesystem::exists(dir / "server/kora_sk.cfg.Fo1der"));
    // The link itself is left untouched.
    EXPECT_TRUE(IsLink(dir / "home/kora_sk.cfg"));
}

}  // namespace
}  // namespace kora

// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-out folder's copy and delete on real folders with real symbolic
// links: nothing is followed, nothing outside is read or changed.
#include "actions/folder_copy.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <utility>
#include <sstream>

namespace kora::test {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a missing file gives an empty string, because the failed stream
// puts nothing into the buffer.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every path below root (relative, links not followed), folders with "/".
std::set<std::string> Tree(const std::string& root) {
    // Paths are relative to root. Links get "@" and folders get "/", so one set compare checks
    // both names and kinds.
    std::set<std::string> out;
    std::error_code ec;
    // symlink_status keeps a missing root, or a root that is a link, from throwing; a missing root
    // gives an empty set.
    if (!fs::exists(fs::symlink_status(root, ec))) return out;
    // recursive_directory_iterator does not follow folder links by default, so a link is listed
    // once and never entered.
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = it->path().lexically_relative(root).string();
        // The link check comes first: is_directory follows links and would otherwise mark a folder
        // link with "/".
        if (it->is_symlink()) rel += "@";
        else if (it->is_directory()) rel += "/";
        out.insert(rel);
    }
    return out;
}

// Keeps only the file name plus the reason, so the expected sets need no temp-folder prefix; since
// this is a set, a repeated name and reason counts once.
std::set<std::string> Reasons(const FolderCopy& c) {
    std::set<std::string> r;
    for (const auto& p : c.Problems()) r.insert(fs::path(p.path).filename().string() + ": " + p.reason);
    return r;
}

// Each case plants a tree, copies source to target, then compares what is under look and which
// problems were reported.
TEST(FolderCopy, NeverFollowsALinkNorCopiesAFolderIntoItself) {
    struct Case {
        const char* name;
        std::function<void(TempDir&)> plant;  // plants "src/..." and "out/..."
        std::string source, target;           // relative to the temp folder
        std::string look;                     // the folder looked at afterwards
        std::set<std::string> tree;           // what it holds
        std::set<std::string> problems;       // "name: reason"
    };
    // The reason shared by every case whose entry is a link, whether it points to a file or a
    // folder, inside or outside.
    const std::string link = "symbolische Verknüpfung, nicht kopiert";
    const Case cases[] = {
        {"nested folders with hidden files are copied whole",
         [](TempDir& t) {
             t.Write("src/a.txt", "A");
             t.Write("src/.versteckt", "H");
             t.Write("src/unter/tief/b.txt", "B");
         },
         "src", "out/src", "out/src", {"a.txt", ".versteckt", "unter/", "unter/tief/", "unter/tief/b.txt"}, {}},
        {"a link to the parent folder does not loop",
         [](TempDir& t) {
             t.Write("src/a.txt", "A");
             fs::create_directory_symlink("..", t / "src/zurueck");
             fs::create_directory_symlink(t / "src", t / "src/selbst");
         },
         "src", "out/src", "out/src", {"a.txt"}, {"zurueck: " + link, "selbst: " + link}},
        {"a link to a folder elsewhere copies nothing from there",
         [](TempDir& t) {
             t.Write("src/a.txt", "A");
             t.Write("geheim/noten.txt", "N");
             fs::create_directory_symlink(t / "geheim", t / "src/ordner");
             fs::create_symlink(t / "geheim/noten.txt", t / "src/datei");
         },
         "src", "out/src", "out/src", {"a.txt"}, {"ordner: " + link, "datei: " + link}},
        {"a dropped link is not copied at all",
         [](TempDir& t) {
             t.Write("geheim/noten.txt", "N");
             fs::create_directory_symlink(t / "geheim", t / "verweis");
         },
         "verweis", "out/verweis", "out", {}, {"verweis: " + link}},
        {"the hand-out folder's parent is not copied into itself",
         [](TempDir& t) { t.Write("out/a.txt", "A"); },
         ".", "out/kopie", "out", {"a.txt"}, {".: ein Verzeichnis kann nicht in sich selbst kopiert werden"}},
        {"a folder is not copied onto itself",
         [](TempDir& t) { t.Write("out/x/a.txt", "A"); },
         "out/x", "out/x", "out", {"x/", "x/a.txt"}, {"x: ein Verzeichnis kann nicht in sich selbst kopiert werden"}},
        {"a target that is a link is not written through",
         [](TempDir& t) {
             t.Write("src/a.txt", "A");
             t.Write("geheim/a.txt", "alt");
             fs::create_directories(t / "out");
             fs::create_directory_symlink(t / "geheim", t / "out/src");
         },
         "src", "out/src", "out", {"src@"}, {"src: das Ziel ist eine Verknüpfung oder kein Ordner"}},
        {"a pipe is skipped without blocking",
         [](TempDir& t) {
             t.Write("src/a.txt", "A");
             ASSERT_EQ(::mkfifo((t / "src/rohr").c_str(), 0600), 0);
         },
         "src", "out/src", "out/src", {"a.txt"}, {"rohr: keine normale Datei, nicht kopiert"}},
    };
    // SCOPED_TRACE names the failing case, and each case gets a fresh TempDir, so no case sees
    // another's files.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        // out exists before planting, so a target under out has its parent and a look at "out"
        // finds the folder even when nothing was copied.
        fs::create_directories(t / "out");
        c.plant(t);
        FolderCopy copy(t / c.source, t / c.target);
        copy.RunAll();
        // RunAll must finish the copy even when entries were refused.
        EXPECT_TRUE(copy.Done());
        const std::set<std::string> tree = Tree(t / c.look);
        EXPECT_EQ(tree, c.tree);
        EXPECT_EQ(Reasons(copy), c.problems);
        // Every case stays under the stored-problem bound, so the count equals the number of
        // reasons listed.
        EXPECT_EQ(copy.ProblemCount(), c.problems.size());
    }
}

// The target is a folder link to geheim; writing through it would replace "alt" with "neu".
TEST(FolderCopy, OutsideFilesStayUntouched) {
    TempDir t;
    t.Write("geheim/a.txt", "alt");
    t.Write("src/a.txt", "neu");
    fs::create_directories(t / "out");
    fs::create_directory_symlink(t / "geheim", t / "out/src");
    FolderCopy copy(t / "src", t / "out/src");
    copy.RunAll();
    EXPECT_EQ(Read(t / "geheim/a.txt"), "alt");
}

// Same path as source and target: a copy that truncated the target first would lose the content,
// and this is not reported as a problem.
TEST(FolderCopy, AFileCopiedOntoItselfKeepsItsContent) {
    TempDir t;
    const std::string f = t.Write("out/a.txt", "Inhalt");
    FolderCopy copy(f, f);
    copy.RunAll();
    EXPECT_EQ(Read(f), "Inhalt");
    EXPECT_EQ(copy.ProblemCount(), 0u);
}

// 3 MiB plus 7 bytes is not a whole number of MiB, so a final partial piece must also be written
// and counted.
TEST(FolderCopy, AFileIsOverwrittenAndItsBytesCounted) {
    TempDir t;
    const std::string big(3 * 1024 * 1024 + 7, 'x');
    const std::string src = t.Write("a.bin", big);
    t.Write("out/a.bin", "alt");
    FolderCopy copy(src, t / "out/a.bin");
    copy.RunAll();
    EXPECT_EQ(Read(t / "out/a.bin"), big);
    EXPECT_EQ(copy.BytesCopied(), big.size());
    EXPECT_EQ(copy.FilesCopied(), 1u);
}

TEST(FolderCopy, WorksInStepsThatReturnBeforeTheEnd) {
    TempDir t;
    // i % 10 spreads the 200 files over ten folders d0 to d9, 20 files each.
    for (int i = 0; i < 200; ++i) t.Write("src/d" + std::to_string(i % 10) + "/f" + std::to_string(i), "x");
    FolderCopy copy(t / "src", t / "out");
    // A budget of nothing still does one piece and returns.
    int steps = 0;
    while (copy.Step(std::chrono::microseconds(0))) ++steps;
    // More than 100 steps for 200 files shows that each zero-budget Step does a small piece and
    // returns, not the whole copy.
    EXPECT_GT(steps, 100);
    EXPECT_EQ(copy.FilesCopied(), 200u);
    // 210 entries are the 200 files plus the ten folders.
    EXPECT_EQ(Tree(t / "out").size(), 210u);
}

// ProblemText turns the problem list into a single message whose length is bounded by its second
// argument.
TEST(FolderCopy, ManyFailuresMakeOneBoundedText) {
    std::vector<CopyProblem> problems;
    for (int i = 0; i < 25; ++i) problems.push_back({"/x/f" + std::to_string(i), "Permission denied"});
    const std::string text = ProblemText(problems, 60);
    // rfind at position 0 checks a prefix: the header "Fehler", two carriage returns, then one
    // problem per line.
    EXPECT_EQ(text.rfind("Fehler\r\r/x/f0: Permission denied\r/x/f1: ", 0), 0u);
    EXPECT_NE(text.find("/x/f9: Permission denied\r... und 50 weitere"), std::string::npos);
    EXPECT_EQ(text.find("/x/f10"), std::string::npos);
    // With a single problem there is no tail line, even with a bound of 1.
    EXPECT_EQ(ProblemText({{"/a", "b"}}, 1), "Fehler\r\r/a: b");
}

TEST(FolderCopy, KeepsAtMostTheBoundOfProblemsButCountsAll) {
    TempDir t;
    fs::create_directories(t / "src");
    // Eighty file links, each refused as a link, give eighty problems.
    for (int i = 0; i < 80; ++i) fs::create_symlink("/etc/passwd", t / ("src/l" + std::to_string(i)));
    FolderCopy copy(t / "src", t / "out");
    copy.RunAll();
    EXPECT_EQ(copy.ProblemCount(), 80u);
    // Only kMaxProblems entries are kept, but ProblemCount still counts all 80.
    EXPECT_EQ(copy.Problems().size(), FolderCopy::kMaxProblems);
}

// A sparse file (data at both ends, a hole between; one that ends in a
// hole) is copied with its holes: the copy has the length and the data of
// the source and takes no more room than it.
TEST(FolderCopy, SparseFilesStaySparse) {
    // Source files are written with raw POSIX calls, so the gaps are real holes and not written
    // zeros.
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "quelle").c_str(), 0700), 0);
    // 256 MiB: large enough that copying the holes as data would clearly exceed the 1 MiB check
    // below.
    constexpr off_t kGross = 256 * 1024 * 1024;
    {
        const int fd = ::open((dir / "quelle/loch").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "ANFANG", 6, 0), 6);
        ASSERT_EQ(::pwrite(fd, "ENDE", 4, kGross - 4), 4);
        ::close(fd);
        const int fd2 = ::open((dir / "quelle/endetimloch").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd2, 0);
        // One byte at the start, then ftruncate extends the file to 64 MiB, so it ends in a hole.
        ASSERT_EQ(::pwrite(fd2, "x", 1, 0), 1);
        ASSERT_EQ(::ftruncate(fd2, kGross / 4), 0);
        ::close(fd2);
    }
    struct stat quelle {};
    ASSERT_EQ(::stat((dir / "quelle/loch").c_str(), &quelle), 0);
    // st_blocks counts 512-byte units; if the source already takes half its length, the file
    // system keeps no holes and the test is skipped.
    if (static_cast<off_t>(quelle.st_blocks) * 512 >= kGross / 2) GTEST_SKIP() << "no sparse files here";
    FolderCopy copy(dir / "quelle", dir / "ziel");
    copy.RunAll();
    EXPECT_EQ(copy.ProblemCount(), 0u);
    EXPECT_EQ(copy.FilesCopied(), 2u);
    // Expected lengths: 256 MiB for loch and 64 MiB for endetimloch.
    for (const auto& [name, laenge] : {std::pair{"loch", kGross}, std::pair{"endetimloch", kGross / 4}}) {
        SCOPED_TRACE(name);
        struct stat ziel {};
        ASSERT_EQ(::stat((dir / "ziel/" + name).c_str(), &ziel), 0);
        EXPECT_EQ(ziel.st_size, laenge);
        // Less than 1 MiB allocated means the holes were not written out as zeros.
        EXPECT_LT(static_cast<off_t>(ziel.st_blocks) * 512, 1024 * 1024) << "the holes stay holes";
    }
    const int fd = ::open((dir / "ziel/loch").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char anfang[6] = {}, mitte[4] = {}, ende[4] = {};
    EXPECT_EQ(::pread(fd, anfang, 6, 0), 6);
    // The middle of the file lies in the hole, so it must read back as four zero bytes.
    EXPECT_EQ(::pread(fd, mitte, 4, kGross / 2), 4);
    EXPECT_EQ(::pread(fd, ende, 4, kGross - 4), 4);
    ::close(fd);
    EXPECT_EQ(std::string(anfang, 6), "ANFANG");
    EXPECT_EQ(std::string(mitte, 4), std::string(4, '\0'));
    EXPECT_EQ(std::string(ende, 4), "ENDE");
}

// Each case removes an entry from aus and checks that geheim, which the entry points to or holds
// links into, keeps all its files.
TEST(RemoveEntry, RemovesTheLinkItselfNeverWhatItNames) {
    struct Case {
        const char* name;
        std::function<void(TempDir&)> plant;  // plants "aus/<entry>" and "geheim/..."
        const char* entry;
    };
    const Case cases[] = {
        {"a link to a folder outside",
         [](TempDir& t) { fs::create_directory_symlink(t / "geheim", t / "aus/ordner"); }, "ordner"},
        {"a link to a file outside", [](TempDir& t) { fs::create_symlink(t / "geheim/a.txt", t / "aus/datei"); },
         "datei"},
        {"a real folder holding a link to outside",
         [](TempDir& t) {
             t.Write("aus/ordner/eigen.txt", "E");
             fs::create_directory_symlink(t / "geheim", t / "aus/ordner/verweis");
             fs::create_directory_symlink(t / "aus", t / "aus/ordner/zurueck");
         },
         "ordner"},
        {"a plain file", [](TempDir& t) { t.Write("aus/a.txt", "A"); }, "a.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        t.Write("geheim/a.txt", "A");
        t.Write("geheim/unter/b.txt", "B");
        fs::create_directories(t / "aus");
        t.Write("aus/bleibt.txt", "x");
        c.plant(t);
        // An empty string means success; a non-empty one is the reason for refusing.
        EXPECT_EQ(RemoveEntry(t / "aus", c.entry), "");
        // symlink_status also catches a link left behind whose target no longer exists.
        EXPECT_FALSE(fs::exists(fs::symlink_status(t / (std::string("aus/") + c.entry))));
        // Only the named entry is gone; its sibling bleibt.txt stays.
        EXPECT_EQ(Tree(t / "aus"), std::set<std::string>{"bleibt.txt"});
        EXPECT_EQ(Tree(t / "geheim"), (std::set<std::string>{"a.txt", "unter/", "unter/b.txt"}));
    }
}

TEST(RemoveEntry, RefusesNamesThatLeaveTheFolder) {
    TempDir t;
    t.Write("aus/a.txt", "A");
    t.Write("b.txt", "B");
    // Empty, dot, dot-dot and any name with a slash are refused, so nothing outside aus can be
    // named, and b.txt next to aus survives.
    for (const char* name : {"", ".", "..", "../b.txt", "x/y"}) EXPECT_NE(RemoveEntry(t / "aus", name), "") << name;
    EXPECT_TRUE(fs::exists(t / "b.txt"));
}

}  // namespace
}  // namespace kora::test

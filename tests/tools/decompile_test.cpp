// vobetool decompile: every test game and the demo decompile and build again into the same pages, and
// pages written byte by byte from the format's rules (older versions, odd mask tables, skip flags,
// bit 7 of the type byte, what the compiler never makes) decompile and build into equal pages.
#include <filesystem>

#include <gtest/gtest.h>

#include "common/bytes.h"
#include "common/temp_dir.h"
#include "platform/paths.h"
#include "script/page.h"
#include "script/project.h"
#include "tool_run.h"
#include "tools/game_decompiler.h"

namespace vobe {
namespace {

namespace fs = std::filesystem;
using test::Q;
using test::RunTool;
using test::TBytes;
using test::TTempDir;

std::string Slurp(const fs::path& p) {
    return TTempDir::ReadFile(p.string());
}

// The page as the player reads it, written again in the newest version: equal bytes mean equal
// commands, fields, expressions, texts, line numbers, flags and mask rows.
std::vector<uint8_t> Normalised(const std::string& bytes) {
    TMemoryStream m;
    if (!bytes.empty()) m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    m.SetPosition(0);
    TPage page;
    page.LoadFromStream(m);
    return PageBytes(page);
}

TEST(Decompile, EveryTestGameAndTheDemoBuildAgainByteForByte) {
    if (!test::ToolBuilt()) GTEST_SKIP() << "vobetool is not built here";
    TTempDir tmp("decompile-games");
    std::vector<fs::path> sources{fs::path(VOBE_SOURCE_DIR) / "demo"};
    for (auto& d : fs::directory_iterator(fs::path(VOBE_SOURCE_DIR) / "tests/games"))
        if (fs::exists(d.path() / "src/project.ini")) sources.push_back(d.path() / "src");
    ASSERT_GT(sources.size(), 5u);
    int n = 0;
    for (const fs::path& src : sources) {
        const std::string k = std::to_string(n++);
        const std::string built = tmp.Real("b" + k), dec = tmp.Real("d" + k), again = tmp.Real("r" + k);
        ASSERT_EQ(RunTool("build " + Q(src.string()) + " " + Q(built)).Status, 0) << src;
        // Every other game is read from its archive alone.
        const std::string game = n % 2 ? built : built + "/game.dat";
        auto d = RunTool("decompile " + Q(game) + " " + Q(dec));
        ASSERT_EQ(d.Status, 0) << src << ": " << d.Err;
        EXPECT_EQ(d.Err, "") << src;
        EXPECT_FALSE(fs::exists(dec + ".partial"));
        auto b = RunTool("build " + Q(dec) + " " + Q(again));
        ASSERT_EQ(b.Status, 0) << src << ": " << b.Err;
        int pages = 0;
        for (auto& f : fs::recursive_directory_iterator(built)) {
            const fs::path rel = fs::relative(f.path(), built);
            if (rel.extension() == ".vsb" || rel.extension() == ".vsk") {
                ++pages;
                EXPECT_EQ(Slurp(f.path()), Slurp(fs::path(again) / rel)) << src << ": " << rel;
            }
        }
        EXPECT_GT(pages, 0) << src;
        // Our own pages need no raw forms.
        for (auto& f : fs::recursive_directory_iterator(dec)) {
            if (f.path().extension() != ".vss") continue;
            const std::string text = Slurp(f.path());
            EXPECT_EQ(text.find("@raw:"), std::string::npos) << f.path();
            EXPECT_EQ(text.find("@ TCom"), std::string::npos) << f.path();
        }
    }
}

TEST(Decompile, PlainPicturesAsPngComeBackWithTheSamePixels) {
    if (!test::ToolBuilt()) GTEST_SKIP() << "vobetool is not built here";
    TTempDir tmp("decompile-png");
    // A scrambled picture and one with a mask; the game's image key is 4711.
    const std::string src = std::string(VOBE_SOURCE_DIR) + "/tests/games/images/src";
    ASSERT_EQ(RunTool("build " + Q(src) + " " + Q(tmp.Real("b"))).Status, 0);
    auto d = RunTool("decompile --png " + Q(tmp.Real("b")) + " " + Q(tmp.Real("d")));
    ASSERT_EQ(d.Status, 0) << d.Err;
    ASSERT_EQ(RunTool("build " + Q(tmp.Real("d")) + " " + Q(tmp.Real("r"))).Status, 0);
    for (const char* pic : {"pic", "spr"}) {
        EXPECT_TRUE(fs::exists(tmp.Real("d/") + pic + ".png")) << pic;
        EXPECT_FALSE(fs::exists(tmp.Real("d/") + pic + ".vsk")) << pic;
        for (const char* dir : {"b/", "r/"})
            ASSERT_EQ(RunTool("image topng --key 4711 " + Q(tmp.Real(dir) + pic + ".vsk") + " " +
                              Q(tmp.Real(dir) + pic + ".out.png"))
                          .Status,
                      0);
        EXPECT_EQ(Slurp(tmp.Real("b/") + pic + ".out.png"), Slurp(tmp.Real("r/") + pic + ".out.png")) << pic;
    }
}

// Expressions in their stored form.
TBytes Ops(int32_t n) {
    TBytes b;
    b.i32(n);
    return b;
}

TEST(Decompile, IndependentlyWrittenPagesBuildAgainEqual) {
    if (!test::ToolBuilt()) GTEST_SKIP() << "vobetool is not built here";
    TTempDir tmp("decompile-bytes");
    // "i < 3", "i = i + 1", "x = 1"
    TBytes less = Ops(2);
    less.u8(14).str("____0").i32(2).u8(0).str("i").u8(1).i32(3).u8(1).str("____arg").i32(1).u8(0).str(
        "____0");
    TBytes step = Ops(2);
    step.u8(2).str("____0").i32(2).u8(0).str("i").u8(1).i32(1).u8(1).str("i").i32(1).u8(0).str("____0");
    TBytes setX = Ops(1);
    setX.u8(1).str("x").i32(1).u8(1).i32(1);

    // Page a: version 106, no mask rows at all, lines out of order, skip flags, bit 7 of type bytes,
    // a text-insert command with compiled text, texts no source literal can hold.
    TBytes a = test::PageHeader(106, 0, 0, 21);
    a.i32(12);
    a.u8(3).header(0, 0, 1, 1).str("start");           // 0 label
    a.u8(0x80 | 0).header(0, 0, 1, 3).varExpr("flag"); // 1 if, bit 7 set
    a.u8(14).header(1, 0, 1, 4).add(setX);             // 2 calc
    a.u8(2).header(0, 0, 1, 5);                        // 3 else
    a.u8(27).header(1, 1, 0, 6).str(SJ("作者の注  ")); // 4 comment, skip flag, blanks
    a.u8(7).header(0, 0, 1, 2).noExpr().intExpr(-5);   // 5 wait, line goes back
    a.u8(3).header(0, 0, 1, 8).str("again");           // 6 label
    a.u8(0x80 | 20)
        .header(0, 0, 1, 9)
        .i32(5)
        .raw("\x01"
             "abc\x02")
        .strExpr("win")
        .boolExpr(true)
        .boolExpr(false);
    a.u8(38).header(0, 0, 1, 10).intExpr(1).str("a.vsb").i32(6).strExpr("line\nbreak"); // 8 save
    a.u8(4).header(0, 0, 1, 11).str("a.vsb").i32(6).boolExpr(true);                     // 9 jump a:again
    a.u8(34).header(0, 0, 1, 12).boolExpr(true).i32(99); // 10 break outside a loop
    a.u8(6).header(0, 2, 1, 13).noExpr();                // 11 exit, skip byte 2

    // Page b: version 110, rows of 42 bytes, mask bits that no command fills, a for loop, a call.
    std::vector<std::vector<uint8_t>> rows(63, std::vector<uint8_t>(42, 0));
    rows[8][0] = 0x89;  // box: name (0), left (3), id 7 (no command gives it a value)
    rows[9][0] = 0x20;  // image: id 5, and no image command at all
    rows[8][30] = 0xFF; // past the 21 bytes of a row: skipped
    rows[62][0] = 0xFF; // past the last command code: skipped
    TBytes b = test::PageHeader(110, 7, 63, 42, rows);
    b.i32(7);
    b.u8(32).header(0, 0, 1, 2).add(Ops(1).u8(1).str("i").i32(1).u8(1).i32(0)); // 0 for: i = 0
    b.u8(31).header(0, 0, 1, 2).add(less).i32(4);                               // 1 while i < 3, end 4
    b.u8(8).header(1, 0, 1, 3).strExpr("box").intExpr(10).noExpr();             // 2 box
    b.u8(33).header(0, 0, 1, 2).add(step).i32(1);                               // 3 loop: step, head 1
    b.u8(5).header(0, 0, 1, 5).str("a.vsb").i32(6).str("r").boolExpr(true).i32(2).intExpr(1).noExpr();
    b.u8(15).header(0, 0, 1, 6).str("odd").u8(9).noExpr().u8(5); // 5 var, type 9, scope 5
    b.u8(40).header(0, 0, 1, 7).str("missing.vsb").i32(3).u8(1); // 6 pcreset to an absent page

    const std::string game = tmp.Real("game");
    fs::create_directories(game);
    {
        TProjectFile p;
        p.StartPage = "a.vsb";
        TMemoryStream s;
        p.SaveToStream(s);
        s.SaveToFile(PlayerPath(game + "/vobe.vpb"));
    }
    std::ofstream(game + "/a.vsb", std::ios::binary)
        .write(reinterpret_cast<const char*>(a.b.data()), a.b.size());
    std::ofstream(game + "/b.vsb", std::ios::binary)
        .write(reinterpret_cast<const char*>(b.b.data()), b.b.size());
    std::ofstream(game + "/pic.png", std::ios::binary) << "not really a picture";

    auto d = RunTool("decompile " + Q(game) + " " + Q(tmp.Real("src")));
    ASSERT_EQ(d.Status, 0) << d.Err;
    auto r = RunTool("build " + Q(tmp.Real("src")) + " " + Q(tmp.Real("again")));
    ASSERT_EQ(r.Status, 0) << r.Err;
    for (const char* page : {"a.vsb", "b.vsb"})
        EXPECT_EQ(Normalised(Slurp(tmp.Real("again/") + page)), Normalised(Slurp(game + "/" + page))) << page;
    // A file the build would convert is carried under ".copy" and comes back as it was.
    EXPECT_EQ(Slurp(tmp.Real("again/pic.png")), "not really a picture");

    // Flow stays readable where the compiler makes it again; the rest is raw.
    const std::string srcA = Slurp(tmp.Real("src/a.vss"));
    EXPECT_NE(srcA.find("\nif flag\n    calc x = 1\nelse\n"), std::string::npos) << srcA;
    EXPECT_NE(srcA.find("@ TComComment 6 1 s- text="), std::string::npos) << srcA;
    EXPECT_NE(srcA.find("@ TComWait 2 0 -c"), std::string::npos) << srcA;
    EXPECT_NE(srcA.find("jump :again\n"), std::string::npos) << srcA;
    const std::string srcB = Slurp(tmp.Real("src/b.vss"));
    // The text constant is stored without the temporary the compiler makes: it stays raw.
    EXPECT_NE(srcB.find("\nfor i = 0; i < 3; i = i + 1\n    boxnew name=@raw:"), std::string::npos) << srcB;
    EXPECT_NE(srcB.find("mask TComBoxNew 0 3 7\n"), std::string::npos) << srcB;
    EXPECT_NE(srcB.find("mask TComImgNew 5\n"), std::string::npos) << srcB;
    EXPECT_NE(srcB.find("result 7\n"), std::string::npos) << srcB;
}

TEST(Decompile, ADamagedPageStopsItWithoutLeavingAHalfFolder) {
    if (!test::ToolBuilt()) GTEST_SKIP() << "vobetool is not built here";
    TTempDir tmp("decompile-damaged");
    const std::string game = tmp.Real("game");
    ASSERT_EQ(
        RunTool("build " + Q(std::string(VOBE_SOURCE_DIR) + "/tests/games/flow/src") + " " + Q(game)).Status,
        0);
    std::string page = Slurp(game + "/main.vsb");
    page.resize(page.size() - 5);
    std::ofstream(game + "/main.vsb", std::ios::binary) << page;
    auto d = RunTool("decompile " + Q(game) + " " + Q(tmp.Real("src")));
    EXPECT_EQ(d.Status, 1);
    EXPECT_EQ(d.Err.find("vobetool: " + game + ":main.vsb: damaged page at command "), 0u) << d.Err;
    EXPECT_EQ(std::count(d.Err.begin(), d.Err.end(), '\n'), 1) << d.Err;
    EXPECT_FALSE(fs::exists(tmp.Real("src")));
    EXPECT_FALSE(fs::exists(tmp.Real("src.partial")));
    // An output folder that already holds files is left alone.
    tmp.WriteFile("full/keep.txt", "mine");
    d = RunTool("decompile " + Q(game + "/game.dat") + " " + Q(tmp.Real("full")));
    EXPECT_EQ(d.Status, 1);
    EXPECT_EQ(Slurp(tmp.Real("full/keep.txt")), "mine");
}

} // namespace
} // namespace vobe

// text export and import and decompile on a game with message text: the PO file passes msgfmt, an
// import without translations is byte-identical, an English import carries the texts compiled as the
// game compiler compiles them and plays, and decompile writes the texts in the tag language.
#include <filesystem>

#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "platform/cp932.h"
#include "platform/paths.h"
#include "script/object_commands.h"
#include "script/page.h"
#include "text/tp_word.h"
#include "tool_run.h"

namespace vobe {
namespace {

namespace fs = std::filesystem;
using test::Q;
using test::RunTool;
using test::TTempDir;

std::string Slurp(const std::string& p) {
    return TTempDir::ReadFile(p);
}

void MakeSource(TTempDir& tmp) {
    tmp.WriteFile("src/project.ini", "title = text\nwidth = 320\nheight = 240\nstart = main\n");
    tmp.WriteFile("src/main.vss", "mesnew name=\"msg\" left=0 top=0 width=320 height=240\n"
                                  "textins window=\"msg\" wait=FALSE\n"
                                  "| 「こんにちは。」<BR>\n"
                                  "| <RUBY VALUE=\"かんじ\">漢字</RUBY>に<WAIT VALUE=200>ゆっくり</WAIT>。\n"
                                  "textins window=\"msg\" wait=FALSE\n"
                                  "| 二つ目の文。\n");
}

std::vector<uint8_t> TextOf(const std::string& pageFile, int32_t index) {
    TMemoryStream m;
    m.LoadFromFile(PlayerPath(pageFile));
    m.SetPosition(0);
    TPage page;
    page.LoadFromStream(m);
    return static_cast<TComTextIns*>(page.Items(index))->FText;
}

TEST(TextPoCli, ExportImportAndDecompileOfMessageText) {
    if (!test::ToolBuilt()) GTEST_SKIP() << "vobetool is not built here";
    TTempDir tmp("text-po-cli");
    MakeSource(tmp);
    const std::string game = tmp.Real("game");
    ASSERT_EQ(RunTool("build " + Q(tmp.Real("src")) + " " + Q(game)).Status, 0);

    auto e = RunTool("text export " + Q(game) + " " + Q(tmp.Real("out.po")));
    ASSERT_EQ(e.Status, 0) << e.Err;
    const std::string po = Slurp(tmp.Real("out.po"));
    EXPECT_NE(po.find("msgctxt \"main.vsb:1\"\nmsgid \"\"\n\"「こんにちは。」<BR>\\n\"\n\"<RUBY "
                      "VALUE=\\\"かんじ\\\">漢字</RUBY>"
                      "に<WAIT VALUE=200>ゆっくり</WAIT>。\"\nmsgstr \"\"\n"),
              std::string::npos)
        << po;
    EXPECT_NE(po.find("msgctxt \"main.vsb:2\"\nmsgid \"二つ目の文。\"\nmsgstr \"\"\n"), std::string::npos)
        << po;
    if (std::system("command -v msgfmt >/dev/null 2>&1") == 0) {
        const std::string cmd = "msgfmt --check -o /dev/null " + Q(tmp.Real("out.po")) + " 2>/dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }

    // No translations: the copy is the game, byte for byte.
    auto same = RunTool("text import " + Q(game) + " " + Q(tmp.Real("out.po")) + " " + Q(tmp.Real("same")));
    ASSERT_EQ(same.Status, 0) << same.Err;
    for (const char* f : {"main.vsb", "vobe.vpb", "game.dat"})
        EXPECT_EQ(Slurp(tmp.Real("same/") + f), Slurp(game + "/" + f)) << f;

    // English: each text compiled as the game compiler compiles it, the rest of the page unchanged.
    std::string en = po;
    en.replace(en.find("msgstr \"\"\n\nmsgctxt \"main.vsb:2\""), 9,
               "msgstr \"\"\n\"Hello.<BR>\\n\"\n\"<WAIT VALUE=200>Slowly</WAIT>.\"");
    en.replace(en.rfind("msgstr \"\""), 9, "msgstr \"The second sentence.\"");
    std::ofstream(tmp.Real("en.po"), std::ios::binary) << en;
    auto imp = RunTool("text import " + Q(game) + " " + Q(tmp.Real("en.po")) + " " + Q(tmp.Real("en")));
    ASSERT_EQ(imp.Status, 0) << imp.Err;
    EXPECT_EQ(TextOf(tmp.Real("en/main.vsb"), 1),
              CompileTagText("Hello.<BR>\n<WAIT VALUE=200>Slowly</WAIT>.", 50));
    EXPECT_EQ(TextOf(tmp.Real("en/main.vsb"), 2), CompileTagText("The second sentence.", 50));
    // The translated game plays.
    const std::string player = std::string(VOBE_BINARY_DIR) + "/bin/vobeplayer";
    if (std::ifstream(player).good()) {
        const std::string cmd = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + player +
                                "' --headless --skip-logo --fixed-delta 16 --frames 10 " + Q(tmp.Real("en")) +
                                " >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }

    // A translation with a character Shift-JIS cannot hold names the entry and the character.
    en.replace(en.find("The second"), 3, "\xF0\x9F\x98\x80");
    std::ofstream(tmp.Real("bad.po"), std::ios::binary) << en;
    auto bad = RunTool("text import " + Q(game) + " " + Q(tmp.Real("bad.po")) + " " + Q(tmp.Real("bad")));
    EXPECT_EQ(bad.Status, 1);
    EXPECT_NE(bad.Err.find("entry main.vsb:2: the character \xF0\x9F\x98\x80 has no Shift-JIS form"),
              std::string::npos)
        << bad.Err;
    EXPECT_FALSE(fs::exists(tmp.Real("bad")));

    // Decompile writes the texts in the tag language, and they build into the same page.
    auto d = RunTool("decompile " + Q(game) + " " + Q(tmp.Real("dec")));
    ASSERT_EQ(d.Status, 0) << d.Err;
    const std::string src = Slurp(tmp.Real("dec/main.vss"));
    EXPECT_NE(src.find("textins window=\"msg\" wait=FALSE\n| 「こんにちは。」<BR>\n| <RUBY"),
              std::string::npos)
        << src;
    EXPECT_EQ(src.find("@raw:"), std::string::npos) << src;
    ASSERT_EQ(RunTool("build " + Q(tmp.Real("dec")) + " " + Q(tmp.Real("again"))).Status, 0);
    EXPECT_EQ(Slurp(tmp.Real("again/main.vsb")), Slurp(game + "/main.vsb"));
}

} // namespace
} // namespace vobe

// Text export and import around the message-text codec: the PO file (read back by msgfmt), byte-exact
// copies where nothing is translated, the one field patched at the page's own version where something
// is, archives repacked with their entries' order, flags and times, and texts Shift-JIS cannot hold.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "archive/vf_archive.h"
#include "common/bytes.h"
#include "common/temp_dir.h"
#include "platform/paths.h"
#include "script/object_commands.h"
#include "script/page.h"
#include "tools/commands.h"
#include "tools/po_file.h"
#include "tools/translation.h"

namespace vobe {
namespace {

namespace fs = std::filesystem;
using test::TBytes;
using test::TTempDir;

// Stands in for the text layer: the compiled form is "C" + the wait as a byte + the text itself.
class TFakeCodec : public tool::TMessageTextCodec {
public:
    std::string ToTagText(const std::vector<uint8_t>& compiled, int32_t& baseWait) const override {
        if (compiled.size() < 2 || compiled[0] != 'C') throw EVobeError("not a text");
        baseWait = compiled[1];
        return std::string(compiled.begin() + 2, compiled.end());
    }
    std::vector<uint8_t> Compile(const std::string& sjis, int32_t baseWait) const override {
        std::vector<uint8_t> out{'C', static_cast<uint8_t>(baseWait)};
        out.insert(out.end(), sjis.begin(), sjis.end());
        return out;
    }
};

std::string Compiled(const std::string& sjis, uint8_t wait) {
    return "C" + std::string(1, static_cast<char>(wait)) + sjis;
}

void Put(const std::string& real, const std::vector<uint8_t>& b) {
    fs::create_directories(fs::path(real).parent_path());
    std::ofstream(real, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::string Slurp(const std::string& real) {
    return TTempDir::ReadFile(real);
}

// Two pages, one of version 106 (no block expression) in a folder, with text-insert commands
// between others; packed into game.dat as well.
std::string MakeGame(TTempDir& tmp) {
    const std::string g = tmp.Real("game");
    TBytes a = test::PageHeader(106, 0, 61, 21);
    a.i32(4);
    a.u8(27).header(0, 1, 0, 1).str("first");
    a.u8(20)
        .header(0, 0, 1, 2)
        .str(Compiled(SJ("こんにちは"), 40))
        .strExpr("mes")
        .boolExpr(true)
        .boolExpr(true);
    a.u8(20).header(0, 0, 1, 3).i32(0).strExpr("mes").boolExpr(true).boolExpr(true); // no text
    a.u8(20)
        .header(0, 0, 1, 4)
        .str(Compiled("two\r\nlines \"q\"", 25))
        .strExpr("mes")
        .boolExpr(false)
        .boolExpr(false);
    TBytes b = test::PageHeader(110, 0, 61, 21);
    b.i32(1);
    b.u8(20)
        .header(0, 0, 1, 7)
        .str(Compiled("sub", 10))
        .strExpr("mes")
        .boolExpr(true)
        .boolExpr(true)
        .noExpr();
    Put(g + "/main.vsb", a.b);
    Put(g + "/sub/b.vsb", b.b);
    Put(g + "/pic.wav", {'R', 'I', 'F', 'F'});
    TVrFileCollection c;
    c.LoadFromFile(PlayerPath(g + "/"), true);
    for (const char* n : {"sub\\b.vsb", "main.vsb", "pic.wav"}) c.AddEntry(n);
    TMemoryStream image;
    c.WriteArchive(image);
    image.SaveToFile(PlayerPath(g + "/game.dat"));
    return g;
}

TEST(Translation, ExportWritesAPoFileMsgfmtAccepts) {
    TTempDir tmp("translation-export");
    const std::string g = MakeGame(tmp);
    TFakeCodec codec;
    ASSERT_EQ(tool::TextExport(g, tmp.Real("out.po"), codec), 0);
    const std::string po = Slurp(tmp.Real("out.po"));
    const size_t body = po.find("\n\nmsgctxt");
    ASSERT_NE(body, std::string::npos) << po;
    EXPECT_EQ(po.substr(body + 2),
              "msgctxt \"main.vsb:1\"\nmsgid \"こんにちは\"\nmsgstr \"\"\n\n"
              "msgctxt \"main.vsb:3\"\nmsgid \"\"\n\"two\\n\"\n\"lines \\\"q\\\"\"\nmsgstr \"\"\n\n"
              "msgctxt \"sub\\\\b.vsb:0\"\nmsgid \"sub\"\nmsgstr \"\"\n");
    const auto back = tool::ReadPo(po, "out.po");
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].Id, "two\nlines \"q\"");
    if (std::system("command -v msgfmt >/dev/null 2>&1") != 0) GTEST_SKIP() << "msgfmt is not installed";
    const std::string cmd = "msgfmt --check -o /dev/null '" + tmp.Real("out.po") + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(Translation, ImportPatchesOnlyTheTranslatedTexts) {
    TTempDir tmp("translation-import");
    const std::string g = MakeGame(tmp);
    TFakeCodec codec;
    ASSERT_EQ(tool::TextExport(g, tmp.Real("out.po"), codec), 0);

    // Nothing translated: every file comes out as it was; the archive holds the same entries.
    ASSERT_EQ(tool::TextImport(g, tmp.Real("out.po"), tmp.Real("same"), codec), 0);
    for (const char* f : {"main.vsb", "sub/b.vsb", "pic.wav"})
        EXPECT_EQ(Slurp(tmp.Real("same/") + f), Slurp(g + "/" + f)) << f;
    EXPECT_EQ(Slurp(tmp.Real("same/game.dat")), Slurp(g + "/game.dat"));

    // One text translated: that field alone changes, compiled with the original's wait.
    std::string po = Slurp(tmp.Real("out.po"));
    const std::string from = "msgid \"こんにちは\"\nmsgstr \"\"";
    po.replace(po.find(from), from.size(), "msgid \"こんにちは\"\nmsgstr \"Hello\"");
    std::ofstream(tmp.Real("en.po"), std::ios::binary) << po;
    ASSERT_EQ(tool::TextImport(g, tmp.Real("en.po"), tmp.Real("en"), codec), 0);
    std::string expected = Slurp(g + "/main.vsb");
    const std::string old = Compiled(SJ("こんにちは"), 40);
    const std::string now = Compiled("Hello", 40);
    const size_t at = expected.find(old);
    ASSERT_NE(at, std::string::npos);
    expected.replace(at - 4, 4 + old.size(),
                     std::string(1, static_cast<char>(now.size())) + std::string(3, '\0') + now);
    EXPECT_EQ(Slurp(tmp.Real("en/main.vsb")), expected);
    EXPECT_EQ(Slurp(tmp.Real("en/sub/b.vsb")), Slurp(g + "/sub/b.vsb"));
    TVrFileCollection c;
    c.LoadFromFile(PlayerPath(tmp.Real("en/game.dat")));
    TVrFileCollection o;
    o.LoadFromFile(PlayerPath(g + "/game.dat"));
    ASSERT_EQ(c.EntryCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(c.Entry(i)->GetName(), o.Entry(i)->GetName());
        EXPECT_EQ(c.Entry(i)->Stored, o.Entry(i)->Stored);
        EXPECT_EQ(c.Entry(i)->Time, o.Entry(i)->Time);
    }
    TMemoryStream m;
    c.ReadEntry(m, "main.vsb");
    EXPECT_EQ(std::string(m.Bytes().begin(), m.Bytes().end()), expected);

    // A game given as its archive alone: the copy is a new game.dat.
    ASSERT_EQ(tool::TextImport(g + "/game.dat", tmp.Real("en.po"), tmp.Real("arc"), codec), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.Real("arc")), fs::directory_iterator()), 1);
    TVrFileCollection arc;
    arc.LoadFromFile(PlayerPath(tmp.Real("arc/game.dat")));
    TMemoryStream am;
    arc.ReadEntry(am, "main.vsb");
    EXPECT_EQ(std::string(am.Bytes().begin(), am.Bytes().end()), expected);

    // A character Shift-JIS cannot hold: an error naming the entry and the character, nothing written.
    po.replace(po.find("msgstr \"Hello\""), 14, "msgstr \"Hi \xF0\x9F\x98\x80\"");
    std::ofstream(tmp.Real("bad.po"), std::ios::binary) << po;
    try {
        tool::TextImport(g, tmp.Real("bad.po"), tmp.Real("bad"), codec);
        ADD_FAILURE() << "imported";
    } catch (const tool::EToolError& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find("entry main.vsb:1: the character \xF0\x9F\x98\x80 has no Shift-JIS form"),
                  std::string::npos)
            << msg;
    }
    EXPECT_FALSE(fs::exists(tmp.Real("bad")));
    EXPECT_FALSE(fs::exists(tmp.Real("bad.partial")));
}

} // namespace
} // namespace vobe

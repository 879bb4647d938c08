// The archive and project commands for preservers: verify, extract with checks, times and manifest,
// pack --manifest, project dump, and the refusals of page dump and image info.
#include <gtest/gtest.h>

#include "archive/vf_archive.h"
#include "common/bytes.h"
#include "common/temp_dir.h"
#include "graphics/vask_image.h"
#include "platform/file_info.h"
#include "platform/paths.h"
#include "tool_run.h"

namespace vobe {
namespace {

using test::Q;
using test::RunTool;
using test::TTempDir;

// Drives vobetool's archive, project, page and image subcommands through test::RunTool, which
// keeps standard output and standard error apart. The input files are written either by the
// project's own archive and image writers or byte by byte. MakeArchive builds the shared fixture
// archive in a chosen entry order. Save and Load read and write whole files through TMemoryStream
// so tests can damage bytes in place. Each test skips when the tool is not built and works inside
// its own TTempDir.
void Save(const std::string& real, const std::vector<uint8_t>& bytes) {
    TMemoryStream m;
    m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    m.SaveToFile(PlayerPath(real));
}

std::vector<uint8_t> Load(const std::string& real) {
    TMemoryStream m;
    m.LoadFromFile(PlayerPath(real));
    return m.Bytes();
}

// An archive written by the project's writer from loose files, in an order of our choosing (not the
// sorted order a plain pack gives), with one stored entry (a wave file is never compressed).
std::string MakeArchive(TTempDir& tmp) {
    // 3003 bytes of mostly one letter, which ends up as a compressed entry.
    tmp.WriteFile("src/z.txt", std::string(3000, 'z') + "end");
    tmp.WriteFile("src/a.wav", "RIFF....WAVEdata-not-really-a-sound-but-stored-as-is");
    tmp.WriteFile("src/sub/m.txt", "middle entry, in a folder");
    TVrFileCollection c;
    // Loads the loose src folder; AddEntry then picks files by archive name, with backslash as
    // separator.
    c.LoadFromFile(PlayerPath(tmp.Real("src") + "/"), true);
    // This order, not the sorted one, is what the manifest must later reproduce.
    for (const char* n : {"z.txt", "a.wav", "sub\\m.txt"}) c.AddEntry(n);
    TMemoryStream image;
    c.WriteArchive(image);
    const std::string out = tmp.Real("game.dat");
    image.SaveToFile(PlayerPath(out));
    return out;
}

TEST(PreserverCli, ExtractThenPackWithManifestIsByteIdentical) {
    if (!test::ToolBuilt()) GTEST_SKIP() << "vobetool is not built here";
    TTempDir tmp("preserver-roundtrip");
    const std::string archive = MakeArchive(tmp);
    auto v = RunTool("archive verify " + Q(archive));
    EXPECT_EQ(v.Status, 0) << v.Err;
    // verify prints its summary line on standard output.
    EXPECT_EQ(v.Out, "3 entries, 0 bad\n");

    auto x = RunTool("archive extract " + Q(archive) + " " + Q(tmp.Real("x")));
    ASSERT_EQ(x.Status, 0) << x.Err;
    TVrFileCollection c;
    c.LoadFromFile(PlayerPath(archive));
    ASSERT_EQ(c.EntryCount(), 3);
    // Entry 1 is a.wav, the stored one.
    EXPECT_EQ(c.Entry(1)->Stored, 1);
    // Each file carries its entry's time.
    for (int32_t i = 0; i < c.EntryCount(); ++i) {
        int32_t t = 0;
        std::string rel = c.Entry(i)->GetName();
        // Archive names use backslashes; on disk they become folders.
        for (char& ch : rel)
            if (ch == '\\') ch = '/';
        ASSERT_TRUE(GetFileDosTime(PlayerPath(tmp.Real("x/" + rel)), t));
        EXPECT_EQ(t, c.Entry(i)->Time) << rel;
    }
    std::string manifest =
        "# vobetool archive manifest: NAME<TAB>STORED<TAB>TIME<TAB>PLAIN, in archive order\n";
    for (int32_t i = 0; i < c.EntryCount(); ++i) {
        char t[9];
        // The time is printed as eight lowercase hex digits.
        std::snprintf(t, sizeof t, "%08x", static_cast<uint32_t>(c.Entry(i)->Time));
        manifest += c.Entry(i)->GetName() + "\t" + std::to_string(c.Entry(i)->Stored) + "\t" + t + "\t0\n";
    }
    EXPECT_EQ(TTempDir::ReadFile(tmp.Real("x/.vobearchive")), manifest);
    // The first entry line names z.txt, which shows archive order rather than sorted order.
    EXPECT_EQ(manifest.substr(manifest.find('\n') + 1, 8), "z.txt\t0\t");

    // A file touched since does not change the result: the manifest gives the times.
    SetFileDosTime(PlayerPath(tmp.Real("x/z.txt")), 0x21210000);
    auto p = RunTool("archive pack --manifest " + Q(tmp.Real("x")) + " " + Q(tmp.Real("again.dat")));
    ASSERT_EQ(p.Status, 0) << p.Err;
    // The result is byte-identical to the archive written by the project's writer.
    EXPECT_EQ(Load(tmp.Real("again.dat")), Load(archive));

    // A plain pack takes the sorted order and leaves the manifest out.
    p = RunTool("archive pack " + Q(tmp.Real("x")) + " " + Q(tmp.Real("plain.dat")));
    ASSERT_EQ(p.Status, 0) << p.Err;
    auto l = RunTool("archive list " + Q(tmp.Real("plain.dat")));
    // Sorted order puts a.wav first.
    EXPECT_EQ(l.Out.substr(0, 5), "a.wav");
    EXPECT_EQ(l.Out.find(".vobearchive"), std::string::npos);
}

TEST(PreserverCli, DamagedEntriesAreReportedAndTheRestExtracted) {
    if (!test::ToolBuilt()) GTEST_SKIP() << "vobetool is not built here";
    TTempDir tmp("preserver-damaged");
    const std::string archive = MakeArchive(tmp);
    TVrFileCollection c;
    c.LoadFromFile(PlayerPath(archive));
    // Points halfway into z.txt's compressed data and 20 bytes into the stored a.wav data.
    const int64_t zAt = c.Entry(0)->Offset + c.Entry(0)->Size / 2, wavAt = c.Entry(1)->Offset + 20;
    // Releases the archive file before it is rewritten.
    c.CloseStream();
    std::vector<uint8_t> b = Load(archive);
    b[static_cast<size_t>(zAt)] ^= 0x55;   // compressed data: no longer inflates
    b[static_cast<size_t>(wavAt)] ^= 0x01; // stored data: reads, but its checksum no longer matches
    Save(archive, b);

    auto v = RunTool("archive verify " + Q(archive));
    // Any bad entry makes verify exit with 1, with one line per bad entry before the summary.
    EXPECT_EQ(v.Status, 1);
    EXPECT_NE(v.Out.find("z.txt\tcannot be read ("), std::string::npos) << v.Out;
    EXPECT_NE(v.Out.find("a.wav\tchecksum mismatch: the directory says "), std::string::npos) << v.Out;
    EXPECT_NE(v.Out.find("\n3 entries, 2 bad\n"), std::string::npos) << v.Out;

    auto x = RunTool("archive extract " + Q(archive) + " " + Q(tmp.Real("x")));
    EXPECT_EQ(x.Status, 1);
    // One line per bad entry, naming the archive as it was given.
    EXPECT_NE(x.Err.find("vobetool: " + archive + ": entry z.txt: cannot be read"), std::string::npos)
        << x.Err;
    EXPECT_NE(x.Err.find("vobetool: " + archive + ": entry a.wav: checksum mismatch"), std::string::npos)
        << x.Err;
    // The unreadable entry is not written, while the stored one with a wrong checksum still is,
    // and the undamaged entry extracts normally.
    EXPECT_FALSE(std::filesystem::exists(tmp.Real("x/z.txt")));
    EXPECT_TRUE(std::filesystem::exists(tmp.Real("x/a.wav")));
    EXPECT_EQ(TTempDir::ReadFile(tmp.Real("x/sub/m.txt")), "middle entry, in a folder");
}

TEST(PreserverCli, DeepNamesExtractQuickly) {
    if (!test::ToolBuilt()) GTEST_SKIP() << "vobetool is not built here";
    TTempDir tmp("preserver-deep");
    // 800 folder levels: every folder prefix resolved again per level took minutes.
    std::string name;
    // Both entry names start with the same 800 nested folders.
    for (int i = 0; i < 800; ++i) name += "d\\";
    TVrFileCollection c;
    c.AddMemoryEntry(name + "leaf.txt")->Stream->WriteBuffer("deep", 4);
    c.AddMemoryEntry(name + "other.txt")->Stream->WriteBuffer("too", 3);
    TMemoryStream image;
    c.WriteArchive(image);
    image.SaveToFile(PlayerPath(tmp.Real("deep.dat")));
    auto x = RunTool("archive extract " + Q(tmp.Real("deep.dat")) + " " + Q(tmp.Real("x")));
    ASSERT_EQ(x.Status, 0) << x.Err;
    std::string path = tmp.Real("x");
    for (int i = 0; i < 800; ++i) path += "/d";
    EXPECT_EQ(TTempDir::ReadFile(path + "/leaf.txt"), "deep");
    EXPECT_EQ(TTempDir::ReadFile(path + "/other.txt"), "too");
}

TEST(PreserverCli, CatKeepsBinaryOffATerminal) {
    if (!test::ToolBuilt()) GTEST_SKIP() << "vobetool is not built here";
    // script must be on the PATH to provide a terminal.
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script is not installed";
    TTempDir tmp("preserver-cat");
    const std::string archive = MakeArchive(tmp);
    TVrFileCollection c;
    c.LoadFromFile(PlayerPath(tmp.Real("src") + "/"), true);
    // The explicit length keeps the NUL byte in the data.
    c.AddMemoryEntry("bin.dat")->Stream->WriteBuffer("\x01\x00\x02", 3);
    c.AddMemoryEntry("text.txt")->Stream->WriteBuffer("plain text\n", 11);
    TMemoryStream image;
    c.WriteArchive(image);
    image.SaveToFile(PlayerPath(tmp.Real("b.dat")));
    // `script` gives the tool a terminal as its standard output.
    auto onTerminal = [&](const std::string& args) {
        // script -q runs quietly, -e passes the command's exit status back and -c runs the
        // command. The typescript goes to /dev/null, and what the tool prints lands in tty.out.
        const std::string cmd = "script -qec \"'" + test::ToolPath() + "' " + args + "\" /dev/null >" +
                                Q(tmp.Real("tty.out")) + " 2>&1";
        const int st = std::system(cmd.c_str());
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    };
    // On a terminal, binary data is refused with status 1 unless --force is given; text goes
    // through either way.
    EXPECT_EQ(onTerminal("archive cat " + Q(tmp.Real("b.dat")) + " bin.dat"), 1);
    EXPECT_NE(TTempDir::ReadFile(tmp.Real("tty.out")).find("is binary and is not written to a terminal"),
              std::string::npos);
    EXPECT_EQ(onTerminal("archive cat --force " + Q(tmp.Real("b.dat")) + " bin.dat"), 0);
    EXPECT_EQ(onTerminal("archive cat " + Q(tmp.Real("b.dat")) + " text.txt"), 0);
    // Not a terminal: written as it is.
    auto r = RunTool("archive cat " + Q(tmp.Real("b.dat")) + " bin.dat");
    EXPECT_EQ(r.Status, 0);
    // When standard output is a pipe, the bytes are written unchanged, NUL included.
    EXPECT_EQ(r.Out, std::string("\x01\x00\x02", 3));
}

TEST(PreserverCli, ProjectDumpListsEveryFieldOfTheVersion) {
    if (!test::ToolBuilt()) GTEST_SKIP() << "vobetool is not built here";
    TTempDir tmp("preserver-project");
    test::TBytes p;
    // Version 105: no exit page, no frame-wait flag, no media extensions.
    p.i32(105).str(SJ("題名")).i32(800).i32(600).i32(1024).i32(768).str("main.vsb").str("Key\\Game").i32(77);
    // A save-status byte of 0, the disk message, then a quit message whose CR LF is printed
    // escaped as \r\n.
    p.u8(0).str(SJ("ディスク%d")).str("bye\r\nnow");
    // Five variables, each a type byte, a name and a value: 1 int, 2 float, 3 bool, 4 string. The
    // unknown type 9 prints its number and an empty value.
    p.i32(5).u8(1).str("n").i32(-3).u8(2).str("f");
    p.b.insert(p.b.end(), {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}); // 1.5 as a 10-byte real
    p.u8(3).str("b").u8(1).u8(4).str("s").str(SJ("名前")).u8(9).str("odd");
    // One folder entry: a name and a number.
    p.i32(1).str("data\\movie").i32(2);
    Save(tmp.Real("vobe.vpb"), p.b);
    auto r = RunTool("project dump " + Q(tmp.Real("vobe.vpb")));
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "version\t105\n"
                     "title\t題名\n"
                     "width\t800\n"
                     "height\t600\n"
                     "fullscreen_width\t1024\n"
                     "fullscreen_height\t768\n"
                     "start\tmain.vsb\n"
                     "registry_key\tKey\\Game\n"
                     "image_key\t77\n"
                     "save_status\tfalse\n"
                     "disk_message\tディスク%d\n"
                     "quit_message\tbye\\r\\nnow\n"
                     "var\tn\tint\t-3\n"
                     "var\tf\tfloat\t1.5\n"
                     "var\tb\tbool\ttrue\n"
                     "var\ts\tstr\t名前\n"
                     "var\todd\t9\t\n"
                     "folder\tdata\\movie\t2\n");
    // Dropping six bytes cuts into the folder record at the end.
    p.b.resize(p.b.size() - 6);
    Save(tmp.Real("vobe.vpb"), p.b);
    r = RunTool("project dump " + Q(tmp.Real("vobe.vpb")));
    EXPECT_EQ(r.Status, 1);
    // A damaged file prints nothing on standard output, only one error line.
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err.find("vobetool: " + tmp.Real("vobe.vpb") + ": damaged project file ("), 0u) << r.Err;
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1);
}

TEST(PreserverCli, PageDumpRefusesWhatIsNoReadablePage) {
    if (!test::ToolBuilt()) GTEST_SKIP() << "vobetool is not built here";
    TTempDir tmp("preserver-pages");
    // Each case gives the file bytes and the start of the expected error after the path. They are
    // a layered-image signature, page versions 102 and 111 on either side of what the tool reads,
    // and a two-byte file.
    struct {
        const char* Name;
        std::vector<uint8_t> Bytes;
        const char* Says;
    } cases[] = {
        {"picture.vsk", {'V', 'a', 's', 'k', '1', '0', '6', 40, 0, 0, 0}, "not a script page"},
        {"old.vsb", test::PageHeader(102, 0, 0, 21).b, "page version 102 is older than this tool reads"},
        {"new.vsb", test::PageHeader(111, 0, 0, 21).b, "page version 111 is newer than this tool"},
        {"short.vsb", {110, 0}, "not a script page"},
    };
    for (auto& c : cases) {
        Save(tmp.Real(c.Name), c.Bytes);
        auto r = RunTool("page dump " + Q(tmp.Real(c.Name)));
        EXPECT_EQ(r.Status, 1) << c.Name;
        EXPECT_EQ(r.Out, "") << c.Name;
        // The error is the first thing on standard error, and it is a single line.
        EXPECT_EQ(r.Err.find("vobetool: " + tmp.Real(c.Name) + ": " + c.Says), 0u) << r.Err;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    }
}

TEST(PreserverCli, ImageToolsRefuseABlockThatContradictsTheCompressionFlag) {
    if (!test::ToolBuilt()) GTEST_SKIP() << "vobetool is not built here";
    TTempDir tmp("preserver-image");
    TVaskFrameList list;
    TVaskFrame& f = *list.AddFrame();
    f.Picture.SetSize(8, 4, 24);
    TMemoryStream s;
    // A blank 8 x 4 frame, saved with compression 0 and quality 70.
    list.SaveToStream(s, 0, 70); // deflated blocks
    std::vector<uint8_t> b = s.Bytes();
    Save(tmp.Real("good.vsk"), b);
    EXPECT_EQ(RunTool("image info " + Q(tmp.Real("good.vsk"))).Status, 0);
    b[7 + 4 + 22] = 1; // the header now says "stored as is"
    Save(tmp.Real("bad.vsk"), b);
    // info and topng both reject the file with the same message.
    for (const std::string& cmd : {"image info " + Q(tmp.Real("bad.vsk")),
                                   "image topng " + Q(tmp.Real("bad.vsk")) + " " + Q(tmp.Real("bad.png"))}) {
        auto r = RunTool(cmd);
        EXPECT_EQ(r.Status, 1) << cmd;
        EXPECT_EQ(r.Err.find("vobetool: " + tmp.Real("bad.vsk") + ": not a readable layered image ("), 0u)
            << r.Err;
    }
    // A failed conversion leaves no output file behind.
    EXPECT_FALSE(std::filesystem::exists(tmp.Real("bad.png")));
}

} // namespace
} // namespace vobe

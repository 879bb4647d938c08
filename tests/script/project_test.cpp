/*
 * Tests the project loader and the running project: TProjectFile is parsed across versions,
 * written back byte for byte and made to fail on cut files, and TProject is built against a fake
 * player. TFakePlayer records every host call in plain fields: files read, message boxes, mounts,
 * disk requests, title, zoom, declarations and started pages. A test fills its file maps,
 * constructs a TProject and checks what was recorded. ProjectBytes and InstallBytes lay out the
 * version-gated fields the readers expect. The tests that build a TProject share the global
 * Terminating flag, so each of them clears it at its end.
 */
#include "script/project.h"

#include <map>

#include <gtest/gtest.h>

#include "common/bytes.h"
#include "common/temp_dir.h"
#include "platform/globals.h"
#include "script/install_set.h"
#include "script/save_file.h"
#include "values/param_collection.h"

namespace vobe {
namespace {

using test::TBytes;

// A project file of the given version, byte by byte from the layout.
TBytes ProjectBytes(int32_t version, const std::string& exitPage = "end.vsb") {
    TBytes p;
    // Width 641 and height 479 are odd on purpose: the start test expects the zoom centre at 641/2
    // = 320 and 479/2 = 239, which shows the halves are truncated.
    p.i32(version).str(SJ("テスト")).i32(641).i32(479).i32(800).i32(600).str("start.vsb");
    // The exit page exists only from version 110, so a 109 file reads back with an empty ExitPage.
    if (version >= 110) p.str(exitPage);
    // The string is followed by the image key, which the tests expect as 1234.
    p.str("VobeTest").i32(1234);
    // This byte 0 turns SaveStatusEnabled off from 104; a 103 file lacks it and reads back with
    // the flag on.
    if (version >= 104) p.u8(0);
    // From 106 this byte 1 sets FrameWaitEnabled; at 105 and below the flag reads back false.
    if (version >= 106) p.u8(1);
    // From 109 the media extension list comes from the file; earlier versions read back the list
    // ".wav.wma.ogg.mid".
    if (version >= 109) p.str(".ogg");
    p.str("disk %d").str("bye");
    // Five records follow, each a type byte, a name and a value whose form depends on the type.
    p.i32(5);
    p.u8(1).str("score").i32(-7);
    p.u8(2).str("ratio").raw(std::string("\x00\x00\x00\x00\x00\x00\x00\x80\xff\x3f", 10)); // 1.0
    p.u8(3).str("seen").u8(1);
    p.u8(4).str("name").str("abc");
    // The record still counts among the five variables, but the declaration test finds no
    // parameter named odd after it.
    p.u8(9).str("odd"); // no value
    // Two folder entries: DATA\BG on disk 2 and MOVIE on disk 3; DiskOf matches them without
    // regard to case.
    p.i32(2).str("DATA\\BG").i32(2).str("MOVIE").i32(3);
    return p;
}

// The game's files and the player around a project under test.
struct TFakePlayer {
    // Keyed by the names the project asks for, such as "vobe.vpb" and "start.vsb"; an empty vector
    // is an existing but empty file.
    std::map<std::string, std::vector<uint8_t>> files; // the file manager's view
    std::map<std::string, std::vector<uint8_t>> disk;  // real files (beside the player, CD roots)
    // Boxes holds the text of every message box in order; mounted holds archive paths in mount
    // order; cdRoots is what CDRoots hands back.
    std::vector<std::string> boxes, mounted, cdRoots;
    std::vector<TDeclaredVar> declared;
    std::vector<int32_t> diskRequests;
    std::vector<TBoxAnswer> answers; // answered in order, then Cancel
    std::string title, started;
    // -1 means the zoom centre was never set.
    int zoomX = -1, zoomY = -1, statusLoads = 0, statusSaves = 0;
    // With the folder argument present, the install.dat discovery is skipped; only the discovery
    // test turns it off.
    bool folderArgument = true, baseFolder = false;

    bool playerDeclares = false; // the player's own declaration in place of the record
    std::string savePath;        // save.dat (real path); empty: the game does not save

    // The player around the project, over the fields above.
    struct THost : IProjectHost {
        explicit THost(TFakePlayer& p) : P(p) {}
        bool FileExists(const std::string& n) override { return P.files.count(n) > 0; }
        // A missing name throws EVobeError, as a damaged game would; the stream is cleared first
        // so nothing of an earlier file stays in it.
        void LoadFile(const std::string& n, TMemoryStream& d) override {
            auto it = P.files.find(n);
            if (it == P.files.end()) throw EVobeError("missing " + n);
            d.Clear();
            // An empty file writes nothing, which is how the empty-project case reaches the
            // project as a zero-length stream.
            if (!it->second.empty())
                d.WriteBuffer(it->second.data(), static_cast<int64_t>(it->second.size()));
        }
        bool HasBaseFolder() override { return P.baseFolder; }
        // The path is ignored; the discovery test only checks that the flag was set.
        void SetBaseFolder(const std::string&) override { P.baseFolder = true; }
        // Every mount succeeds, and the order of the calls is kept for the expected lists.
        bool MountArchive(const std::string& p) override {
            P.mounted.push_back(p);
            return true;
        }
        int32_t MountedCount() override { return static_cast<int32_t>(P.mounted.size()); }
        // Every request succeeds and is counted, so the DiskOf test can tell which lookups asked
        // for a disk.
        bool RequestDisk(int32_t d) override {
            P.diskRequests.push_back(d);
            return true;
        }
        bool RealFileExists(const std::string& p) override { return P.disk.count(p) > 0; }
        void LoadRealFile(const std::string& p, TMemoryStream& d) override {
            // Uses at, so a path not in disk throws std::out_of_range rather than EVobeError.
            auto& b = P.disk.at(p);
            d.Clear();
            d.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
        }
        // A fixed folder; the discovery test keys its disk entries to "C:\game\...".
        std::string ExeFolder() override { return "C:\\game"; }
        std::vector<std::string> CDRoots() override { return P.cdRoots; }
        bool HasGameFolderArgument() override { return P.folderArgument; }
        // Answers are consumed front first; once they run out every box answers Cancel.
        TBoxAnswer MessageBox(const std::string& text, const std::string&, TBoxKind) override {
            P.boxes.push_back(text);
            if (P.answers.empty()) return baCancel;
            TBoxAnswer a = P.answers.front();
            P.answers.erase(P.answers.begin());
            return a;
        }
        void SetTitle(const std::string& t) override { P.title = t; }
        void SetZoomCenter(int32_t x, int32_t y) override {
            P.zoomX = x;
            P.zoomY = y;
        }
        void DeclareVariable(const TDeclaredVar& v) override {
            // With playerDeclares set, the declaration reaches the global ParamCollection as the
            // player would do it, and it is not recorded.
            if (P.playerDeclares)
                DeclareStatusVariable(v);
            else
                P.declared.push_back(v);
        }
        void StatusLoad() override { ++P.statusLoads; }
        void StatusSave() override { ++P.statusSaves; }
        std::unique_ptr<TGameSaver> CreateSaver() override {
            // No path means no saver, which stands for a game that does not save.
            return P.savePath.empty() ? nullptr : std::make_unique<TGameSaver>(P.savePath);
        }
        TSaveParts SaveParts() override {
            TSaveParts parts;
            // Only the parameters are handed over, read from the global at the time of the call.
            parts.Params = ParamCollection;
            return parts;
        }
        // The interpreter only records the pages it is started on.
        std::unique_ptr<TCallMan> CreateInterpreter(ICallManHost&) override {
            struct TRecorder : TCallMan {
                std::string* Started;
                explicit TRecorder(std::string* started) : Started(started) {}
                void StartPage(const std::string& name) override { *Started = name; }
                void RunFrame() override {}
            };
            // The recorder writes each page name into the player's started field; RunFrame does
            // nothing, so no script runs.
            return std::make_unique<TRecorder>(&P.started);
        }
        TFakePlayer& P;
    };
    // The host refers back to this player, so every override reads and writes the fields above.
    THost host{*this};
    IProjectHost& Services() { return host; }
};

// install.dat of a given version, byte by byte.
std::vector<uint8_t> InstallBytes(int version, const std::string& title, bool installed) {
    TBytes b;
    // Version 0 has no header; other versions begin with "is" and the number, e.g. "is107".
    if (version > 0) b.raw("is" + std::to_string(version));
    b.i32(0).str(title).str("a").str("b").str("c").u8(1).str("d").u8(0).i32(2).str("e").i32(5).u8(1).u8(0);
    b.str("f").str("g");
    // Values take 8 bytes from version 100, 4 before: 8 plus 4 values make 64 + 32 bytes at 107
    // and 32 + 16 at 0.
    const size_t valueSize = version >= 100 ? 8 : 4;
    b.fill(2 * 4 * valueSize, 0xEE).fill(4 * valueSize, 0xDD).u8(0);
    if (version >= 101) b.u8(0);
    if (version >= 102) b.i32(2).str("x").str("y");
    // The installed flag exists only from 103, so older files read back as not installed even when
    // true is passed.
    if (version >= 103) b.u8(installed ? 1 : 0);
    if (version >= 104) b.u8(0);
    if (version >= 105) b.u8(0);
    if (version >= 106) b.i32(1).str("z");
    if (version >= 107) b.str("w");
    return b.b;
}

TEST(ProjectFile, VersionRules) {
    struct Case {
        int32_t version;
        const char* exitPage;
        bool saveStatus, frameWait;
        const char* media;
    };
    const Case cases[] = {
        {110, "end.vsb", false, true, ".ogg"},      {109, "", false, true, ".ogg"},
        {106, "", false, true, ".wav.wma.ogg.mid"}, {105, "", false, false, ".wav.wma.ogg.mid"},
        {103, "", true, false, ".wav.wma.ogg.mid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        TMemoryStream s = ProjectBytes(c.version).stream();
        TProjectFile f;
        f.LoadFromStream(s);
        // Nothing left over shows that the reader takes exactly the fields this version lays out.
        EXPECT_EQ(s.Remaining(), 0);
        EXPECT_EQ(f.Title, SJ("テスト"));
        EXPECT_EQ(f.ExitPage, c.exitPage);
        EXPECT_EQ(f.SaveStatusEnabled, c.saveStatus);
        EXPECT_EQ(f.FrameWaitEnabled, c.frameWait);
        EXPECT_EQ(f.MediaExtensions, c.media);
        EXPECT_EQ(f.ImageKey, 1234);
        ASSERT_EQ(f.Variables.size(), 5u);
        EXPECT_EQ(f.Variables[0].IntValue, -7);
        EXPECT_EQ(f.Variables[1].FloatValue, 1.0L);
        EXPECT_TRUE(f.Variables[2].BoolValue);
        EXPECT_EQ(f.Variables[3].StrValue, "abc");
        ASSERT_EQ(f.Folders.size(), 2u);
        EXPECT_EQ(f.Folders[1].Folder, "MOVIE");
        EXPECT_EQ(f.Folders[1].Disk, 3);
    }
}

TEST(ProjectFile, WriterRoundTrip) {
    TMemoryStream in = ProjectBytes(110).stream();
    TProjectFile f;
    f.LoadFromStream(in);
    TMemoryStream out;
    f.SaveToStream(out);
    // Saving what was loaded must give the same bytes back, version 110 fields included.
    EXPECT_EQ(out.Bytes(), ProjectBytes(110).b);
}

TEST(ProjectFile, DamagedFilesRaiseClearErrors) {
    const TBytes good = ProjectBytes(110);
    // Every cut from a whole version field up to one byte short must throw an EVobeError whose
    // message starts with "vobe.vpb"; rfind at 0 is a starts-with test.
    for (size_t n = 4; n < good.b.size(); ++n) {
        TBytes cut;
        cut.b.assign(good.b.begin(), good.b.begin() + static_cast<long>(n));
        TMemoryStream s = cut.stream();
        TProjectFile f;
        try {
            f.LoadFromStream(s);
            ADD_FAILURE() << n;
        } catch (const EVobeError& e) {
            EXPECT_EQ(e.Message().rfind("vobe.vpb", 0), 0u);
        }
    }
    // A version 103 file: title, four sizes, start page, key string and image key, with none of
    // the later flags.
    TBytes huge = TBytes().i32(103).str("t").i32(1).i32(1).i32(1).i32(1).str("s").str("k").i32(0);
    // After the two messages comes a variable count of 0x7FFFFFFF with no records behind it; the
    // load must throw rather than read or reserve that many.
    huge.str("d").str("q").i32(0x7FFFFFFF);
    TMemoryStream s = huge.stream();
    TProjectFile f;
    EXPECT_THROW(f.LoadFromStream(s), EVobeError);
}

TEST(Project, StartsOnTheStartPage) {
    TFakePlayer fp;
    fp.files["vobe.vpb"] = ProjectBytes(110).b;
    fp.files["start.vsb"] = {1};
    // Set beforehand so that a successful start is seen to clear it.
    Terminating = true;
    {
        TProject project(fp.Services());
        EXPECT_TRUE(project.Started());
        EXPECT_FALSE(Terminating);
        EXPECT_EQ(fp.title, SJ("テスト"));
        EXPECT_EQ(project.Width, 641);
        EXPECT_EQ(fp.zoomX, 320);
        EXPECT_EQ(fp.zoomY, 239);
        EXPECT_EQ(fp.started, "start.vsb");
        EXPECT_EQ(project.ExitPage, "end.vsb");
        EXPECT_EQ(project.DiskMessage, "disk %d");
        EXPECT_EQ(fp.declared.size(), 5u);
        EXPECT_EQ(fp.statusLoads, 1);
        EXPECT_TRUE(fp.boxes.empty());
    }
    // The end sequence runs the exit page, leaves Terminating set and writes the status.
    EXPECT_TRUE(Terminating);
    EXPECT_EQ(fp.started, "end.vsb");
    EXPECT_EQ(fp.statusSaves, 1);
    Terminating = false;
}

TEST(Project, DoesNotStart) {
    struct Case {
        const char* what;
        std::vector<uint8_t> project;
        bool startPage;
        const char* box; // UTF-8, or null for none
    };
    std::vector<uint8_t> truncated = ProjectBytes(110).b;
    // Thirty bytes end the file partway through its fields.
    truncated.resize(30);
    const Case cases[] = {
        {"empty project", {}, true, "プロジェクトがありません"},
        {"newer project", TBytes().i32(111).b, true, nullptr},
        {"truncated project", truncated, true, nullptr},
        {"no start page", ProjectBytes(110).b, false, "スタートページがありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFakePlayer fp;
        fp.files["vobe.vpb"] = c.project;
        if (c.startPage) fp.files["start.vsb"] = {1};
        Terminating = false;
        TProject project(fp.Services());
        EXPECT_FALSE(project.Started());
        EXPECT_TRUE(Terminating);
        if (c.box) {
            ASSERT_EQ(fp.boxes.size(), 1u);
            EXPECT_EQ(fp.boxes[0], SJ(c.box));
        } else {
            EXPECT_TRUE(fp.boxes.empty());
            EXPECT_FALSE(project.StartError().empty());
        }
    }
    Terminating = false;
}

TEST(Project, DiskOfAndFileAvailable) {
    TFakePlayer fp;
    fp.files["vobe.vpb"] = ProjectBytes(109).b; // media ".ogg"
    fp.files["start.vsb"] = {1};
    fp.files["data\\here.png"] = {1};
    TProject project(fp.Services());
    ASSERT_TRUE(project.Started());
    struct Case {
        const char* name;
        int32_t disk;
        bool available;
        int requests;
    };
    const Case cases[] = {
        {"data\\bg\\a.png", 2, true, 1},    {"DATA\\BG", 2, true, 1},
        {"data\\bgm.ogg", 0, false, 0},     {"data\\a.png", 0, false, 0},
        {"data\\bg\\x\\y.png", 2, true, 1}, {"data\\bg\\a.ogg", 2, false, 0},
        {"data\\bg\\a.OGG", 2, false, 0},   {"movie\\op.mpg", 3, true, 1},
        {"data\\here.png", 0, true, 0},     {"", 0, false, 0},
        {"data\\bg\\noext", 2, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so each row counts only its own requests.
        fp.diskRequests.clear();
        EXPECT_EQ(project.DiskOf(c.name), c.disk);
        EXPECT_EQ(project.FileAvailable(c.name), c.available);
        EXPECT_EQ(static_cast<int>(fp.diskRequests.size()), c.requests);
    }
    Terminating = false;
}

// "表" ends in the byte 0x5C: its trail byte is no folder separator.
TEST(FolderDiskList, FolderEndingInATrailByte) {
    TFolderDiskList list;
    list.Add(SJ("data\\表\\"), 2);
    list.Add(SJ("voice\\表"), 3);
    EXPECT_EQ(list.DiskOf(SJ("data\\表\\a.png")), 2);
    EXPECT_EQ(list.DiskOf(SJ("data\\表")), 2);
    EXPECT_EQ(list.DiskOf(SJ("voice\\表\\a.wav")), 3);
    EXPECT_EQ(list.DiskOf(SJ("data\\a.png")), 0);
}

TEST(Project, OriginalProjectGivesTheFolderList) {
    TFakePlayer fp;
    fp.files["vobe.vpb"] = ProjectBytes(110).b;
    fp.files["start.vsb"] = {1};
    TBytes original = ProjectBytes(105);
    // Each folder entry is a 4-byte length, the name and a 4-byte disk, plus the 4-byte count: 4 +
    // 4 + 7 + 4 + 4 + 5 + 4 = 32 bytes.
    original.b.resize(original.b.size() - 4 - 4 - 7 - 4 - 4 - 5 - 4); // drop the two folder entries
    // The original project lists one folder, SE on disk 4.
    original.i32(1).str("SE").i32(4);
    fp.files["/original_vobe.vpb"] = original.b;
    {
        TProject project(fp.Services());
        EXPECT_EQ(project.DiskOf("se\\a.wav"), 4);
        // The folders of vobe.vpb are not used once the original project is read.
        EXPECT_EQ(project.DiskOf("data\\bg\\a.png"), 0);
    }
    // An unreadable original leaves the list empty; it does not fall back to vobe.vpb's folders.
    fp.files["/original_vobe.vpb"] = TBytes().i32(111).b;
    {
        TProject project(fp.Services());
        EXPECT_EQ(project.Folders().Count(), 0);
    }
    Terminating = false;
}

TEST(InstallSet, Versions) {
    for (int version : {0, 100, 101, 102, 103, 106, 107}) {
        SCOPED_TRACE(version);
        TBytes b;
        b.b = InstallBytes(version, "Game", true);
        TMemoryStream s = b.stream();
        TVobeInstallSet set;
        set.LoadFromStream(s);
        EXPECT_EQ(s.Remaining(), 0);
        EXPECT_EQ(set.Version, version);
        EXPECT_EQ(set.Title, "Game");
        EXPECT_EQ(set.Installed, version >= 103);
    }
    std::vector<uint8_t> good = InstallBytes(107, "Game", true);
    // Every cut, the empty file included, must throw.
    for (size_t n = 0; n < good.size(); ++n) {
        TBytes cut;
        cut.b.assign(good.begin(), good.begin() + static_cast<long>(n));
        TMemoryStream s = cut.stream();
        TVobeInstallSet set;
        EXPECT_THROW(set.LoadFromStream(s), EVobeError) << n;
    }
}

TEST(Project, DiscoveryWithoutAFolderArgument) {
    // Each case starts from a fresh player with the folder argument turned off.
    auto base = [] {
        TFakePlayer fp;
        fp.folderArgument = false;
        fp.files["vobe.vpb"] = ProjectBytes(110).b;
        fp.files["start.vsb"] = {1};
        return fp;
    };
    {
        SCOPED_TRACE("no install.dat anywhere");
        TFakePlayer fp = base();
        TProject project(fp.Services());
        EXPECT_FALSE(project.Started());
        ASSERT_EQ(fp.boxes.size(), 1u);
        // Without install.dat the game does not start and asks for a reinstall.
        EXPECT_EQ(fp.boxes[0], SJ("インストールし直してください"));
    }
    {
        SCOPED_TRACE("installed, game.dat beside the player");
        TFakePlayer fp = base();
        fp.files["install.dat"] = InstallBytes(107, "Game", true);
        // The same install.dat is also placed beside the player on the real disk.
        fp.disk["C:\\game\\install.dat"] = fp.files["install.dat"];
        fp.disk["C:\\game\\game.dat"] = {1};
        TProject project(fp.Services());
        EXPECT_TRUE(project.Started());
        EXPECT_TRUE(fp.baseFolder);
        // Installed: the player's folder becomes the base and only game.dat beside it is mounted.
        EXPECT_EQ(fp.mounted, std::vector<std::string>{"C:\\game\\game.dat"});
    }
    {
        SCOPED_TRACE("not installed: the game CD is needed even with game.dat beside the player");
        TFakePlayer fp = base();
        fp.files["install.dat"] = InstallBytes(107, "Game", false);
        fp.disk["C:\\game\\game.dat"] = {1};
        fp.cdRoots = {"D:\\", "E:"};
        fp.disk["D:\\game.dat"] = {1};
        // D holds a game.dat, but its install.dat names another title, so D is passed over.
        fp.disk["D:\\install.dat"] = InstallBytes(107, "Other", false);
        fp.disk["E:\\game.dat"] = {1};
        // E matches by title even with an older version, and the root "E:" without a backslash
        // still gives "E:\game.dat".
        fp.disk["E:\\install.dat"] = InstallBytes(100, "Game", false);
        TProject project(fp.Services());
        EXPECT_TRUE(project.Started());
        EXPECT_EQ(fp.mounted, (std::vector<std::string>{"C:\\game\\game.dat", "E:\\game.dat"}));
        EXPECT_TRUE(fp.boxes.empty());
    }
    {
        SCOPED_TRACE("CD not found: retry, then cancel and confirm the quit");
        TFakePlayer fp = base();
        fp.files["install.dat"] = InstallBytes(107, "Game", false);
        // Disk box: Ok retries; disk box: Cancel; quit box: Cancel asks again; disk box: Cancel;
        // quit box: Ok ends. Five answers for five boxes.
        fp.answers = {baOk, baCancel, baCancel, baCancel, baOk};
        TProject project(fp.Services());
        EXPECT_FALSE(project.Started());
        EXPECT_TRUE(Terminating);
        const std::string disk = SJ("ディスクを入れてください");
        EXPECT_EQ(fp.boxes, (std::vector<std::string>{disk, disk, SJ("終了します"), disk, SJ("終了します")}));
    }
    Terminating = false;
}

} // namespace
} // namespace vobe

namespace vobe {
namespace {

TEST(Project, DeclaredVariablesBecomeStatusVariables) {
    CreateParamCollection();
    auto* saved = ParamCollection->AddNamedParam(PT_INT, "score");
    saved->Status = true;
    // The value stands for one restored before the declaration; the declaration must keep it.
    saved->SetAsInt(99); // as the status save restored it
    TFakePlayer fp;
    fp.files["vobe.vpb"] = ProjectBytes(110).b;
    fp.files["start.vsb"] = {1};
    fp.playerDeclares = true;
    {
        TProject project(fp.Services());
        ASSERT_TRUE(project.Started());
    }
    // The upper-case lookup finding "score" shows that names are matched without regard to case.
    auto* score = ParamCollection->FindItem("SCORE");
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->GetAsInt(), 99);
    auto* ratio = ParamCollection->FindItem("ratio");
    ASSERT_NE(ratio, nullptr);
    EXPECT_TRUE(ratio->Status);
    EXPECT_EQ(ratio->GetAsFloat(), 1.0L);
    EXPECT_TRUE(ParamCollection->FindItem("seen")->GetAsBool());
    EXPECT_EQ(ParamCollection->FindItem("name")->GetAsStr(), "abc");
    // The record with no value declares nothing.
    EXPECT_EQ(ParamCollection->FindItem("odd"), nullptr);
    FreeParamCollection();
    Terminating = false;
}

} // namespace
} // namespace vobe

namespace vobe {
namespace {

// The end of a frame: a requested load comes before a requested save; a missing slot loads nothing
// (the frame is still not drawn); a damaged slot ends the game with the system's box, and a save
// asked for in the same frame is dropped (the game is half loaded).
TEST(Project, ProcessSaveLoad) {
    test::TTempDir dir("project-saves");
    CreateParamCollection();
    TParamCollectionItem* x = ParamCollection->AddNamedParam(PT_INT, "x");
    x->SetAsInt(1);
    TFakePlayer fp;
    fp.files["vobe.vpb"] = ProjectBytes(110).b;
    fp.files["start.vsb"] = {1};
    fp.savePath = dir.Real("save.dat");
    {
        TCallMan interpreter; // the record holds the interpreter as the project's do
        TSaveParts parts;
        parts.Params = ParamCollection;
        parts.Interpreter = &interpreter;
        TSlotCaptions captions;
        // Slot 1 holds x = 1 with the caption "one".
        TGameSaver(fp.savePath).SaveGame(parts, 1, "", "one", 0, captions);
        TSaveFile f(fp.savePath);
        f.Open();
        TMemoryStream garbage;
        garbage.WriteBuffer("xx", 2);
        // Slot 2 is replaced by two bytes no load can read.
        f.PutEntry("GAMESAVEDATA2", garbage);
        f.Write();
    }
    {
        TProject project(fp.Services());
        ASSERT_TRUE(project.Started());
        EXPECT_EQ(project.SlotCaptions, (TSlotCaptions{{"one", 1}})); // slot 2 cannot be listed
        // Nothing requested: the frame goes on as usual.
        EXPECT_FALSE(project.ProcessSaveLoad());

        ParamCollection->FindItem("x")->SetAsInt(5);
        project.SaveSlot = 3;
        project.SaveCaption = "three";
        project.LoadSlot = 1;
        // The load runs before the save, so x is back to 1; both requests are then cleared and
        // slot 3 joins the captions.
        EXPECT_TRUE(project.ProcessSaveLoad());
        EXPECT_EQ(ParamCollection->FindItem("x")->GetAsInt(), 1);
        EXPECT_EQ(project.LoadSlot, -1);
        EXPECT_EQ(project.SaveSlot, -1);
        EXPECT_EQ(project.SlotCaptions, (TSlotCaptions{{"one", 1}, {"three", 3}}));

        project.LoadSlot = 9;
        // A missing slot loads nothing, shows no box and does not end the game.
        EXPECT_TRUE(project.ProcessSaveLoad());
        EXPECT_FALSE(Terminating);
        EXPECT_TRUE(fp.boxes.empty());

        project.LoadSlot = 2;
        project.SaveSlot = 4;
        project.SaveCaption = "four";
        // The damaged slot ends the game; the caption list stays as it was, since the save to slot
        // 4 is dropped.
        EXPECT_TRUE(project.ProcessSaveLoad());
        EXPECT_TRUE(Terminating);
        EXPECT_EQ(fp.boxes,
                  (std::vector<std::string>{SJ("このセーブデータは使用できません\r\n終了してください")}));
        EXPECT_EQ(project.SlotCaptions.size(), 2u);
    }
    TSaveFile f(fp.savePath);
    f.Open();
    EXPECT_NE(f.Entries().FindEntry("GAMESAVEDATA3"), nullptr);
    EXPECT_EQ(f.Entries().FindEntry("GAMESAVEDATA4"), nullptr);
    EXPECT_EQ(f.Entries().FindEntry("STATUSSAVEDATA"), nullptr); // the status needs every one of its parts
    Terminating = false;
    FreeParamCollection();
}

} // namespace
} // namespace vobe

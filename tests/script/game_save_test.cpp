// Game saves and the status record: the stored bytes against listings worked out by hand, older
// versions written byte by byte, round trips of every kind of variable, and save.dat kept whole
// through damaged entries and failed writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/vf_archive.h"
#include "common/bytes.h"
#include "common/temp_dir.h"
#include "components/vask_man.h"
#include "core/error.h"
#include "data/db_table.h"
#include "framework/scene_services.h"
#include "platform/cp932.h"
#include "platform/file.h"
#include "script/game_save.h"
#include "script/save_file.h"
#include "values/param_collection.h"

namespace vobe {
namespace {

using test::TBytes;
using test::TTempDir;

std::vector<uint8_t> Bytes(TMemoryStream& s) {
    return std::vector<uint8_t>(s.Memory(), s.Memory() + s.GetSize());
}

// A text record that writes and checks a marker, so that its place in the record shows.
class TMarkerText : public ITextRecords {
public:
    void SaveHistory(TStream& s) override { s.WriteBuffer("HIST", 4); }
    void LoadHistory(TStream& s, int32_t version) override {
        char b[4];
        s.ReadBuffer(b, 4);
        if (std::string(b, 4) != "HIST") throw EVobeError("history marker");
        HistoryVersion = version;
    }
    void SaveReadFlags(TStream& s) override { s.WriteBuffer("READ", 4); }
    void LoadReadFlags(TStream& s, int32_t version) override {
        char b[4];
        s.ReadBuffer(b, 4);
        if (std::string(b, 4) != "READ") throw EVobeError("read marker");
        ReadVersion = version;
    }
    void ClearReadFlags() override { ++Cleared; }
    int32_t HistoryVersion = -1, ReadVersion = -1, Cleared = 0;
};

// The variable store's game record of one integer x = 7, after the version's optional fields.
TBytes StoreWithX(int32_t version) {
    TBytes b;
    b.i32(1).u8(1).str("x").i32(0).i32(1).i32(7).u8(0).u8(0).i32(-1).u8(0);
    b.i32(50).str(""); // TextDelay, CursorText
    if (version > 102) b.str("").i32(0);
    if (version > 112) b.fill(24, 0);
    if (version > 120) b.str("");
    return b;
}

TEST(GameSave, BytesOfASmallSaveFollowTheListing) {
    TParamCollection store;
    store.AddNamedParam(PT_INT, "x")->SetAsInt(7);
    TMarkerText text;
    TDBManager tables;
    TSaveParts parts;
    parts.Params = &store;
    parts.Text = &text;
    parts.Tables = &tables;
    TMemoryStream out;
    WriteGameSave(out, parts, SJ("セーブ1"), "menu.vsb", 5);
    TBytes want;
    want.i32(134).str(SJ("セーブ1")).str("menu.vsb").i32(5); // version, caption, resume page, index
    want.raw("HIST");                                        // the history follows the scene
    want.add(StoreWithX(134));                               // the variables
    want.i32(100).i32(0).str("");                            // the game tables: none, none active
    EXPECT_EQ(Bytes(out), want.b);
}

TEST(GameSave, StatusBytesFollowTheListing) {
    TParamCollection store;
    TParamCollectionItem* v = store.AddNamedParam(PT_STR, "seen");
    v->SetAsStr("y");
    v->Status = true;
    store.AddNamedParam(PT_INT, "game")->SetAsInt(1); // not a status variable: not written
    TMarkerText text;
    TDBManager tables;
    tables.AddTable("st", 1);
    TVaskCollection pictures;
    pictures.SetDither(true);
    TSaveParts parts{nullptr, &text, nullptr, &store, &tables, &pictures};
    TMemoryStream out;
    WriteStatusSave(out, parts);
    TBytes head;
    head.raw("Status103").i32(1).u8(4).str("seen").i32(0).i32(1).str("y").u8(1).u8(0).i32(-1).u8(0);
    head.raw("READ").u8(1).i32(100).i32(1).u8(0); // read list, dither, one status table follows
    const std::vector<uint8_t> got = Bytes(out);
    ASSERT_GT(got.size(), head.b.size());
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(head.b.size())),
              head.b);

    // And back: a fresh store gets the status variable, the dither flag and the table.
    TParamCollection store2;
    TDBManager tables2;
    TVaskCollection pictures2;
    TMarkerText text2;
    out.SetPosition(0);
    EXPECT_EQ(ReadStatusSave(out, {nullptr, &text2, nullptr, &store2, &tables2, &pictures2}), 103);
    EXPECT_EQ(out.Remaining(), 0);
    ASSERT_NE(store2.FindItem("seen"), nullptr);
    EXPECT_TRUE(store2.FindItem("seen")->Status);
    EXPECT_EQ(store2.FindItem("game"), nullptr);
    EXPECT_TRUE(pictures2.Dither);
    EXPECT_EQ(tables2.IndexOf("st"), 0);
    EXPECT_EQ(text2.ReadVersion, 103);
}

// Status records of older versions: without the tag (version 0), without the dither byte (100),
// without tables (102).
TEST(GameSave, OlderStatusRecordsRead) {
    struct Case {
        const char* tag;
        int32_t version;
        bool dither, tables;
    } cases[] = {{"", 0, false, false},           {"Status100", 100, false, false},
                 {"Status101", 101, true, false}, {"Status102", 102, true, false},
                 {"Status103", 103, true, true},  {"Statusabc", 0, false, false}};
    for (const Case& c : cases) {
        TBytes b;
        b.raw(c.tag).i32(1).u8(1).str("n").i32(0).i32(1).i32(3).u8(1).u8(0).i32(-1).u8(0).raw("READ");
        if (c.dither) b.u8(1);
        if (c.tables) b.i32(100).i32(0);
        TMemoryStream s = b.stream();
        TParamCollection store;
        TMarkerText text;
        TDBManager tables;
        TVaskCollection pictures;
        // A "Status" tag with letters for digits reads as version 0 from after the tag.
        EXPECT_EQ(ReadStatusSave(s, {nullptr, &text, nullptr, &store, &tables, &pictures}), c.version)
            << c.tag;
        EXPECT_EQ(s.Remaining(), 0) << c.tag;
        ASSERT_NE(store.FindItem("n"), nullptr) << c.tag;
        EXPECT_EQ(store.FindItem("n")->GetAsInt(), 3);
        EXPECT_EQ(pictures.Dither, c.dither) << c.tag;
    }
}

// Game saves of every version the player reads, written byte by byte: the store's optional fields
// and the game tables (above 122) come and go with the version; below 107 the save is refused.
TEST(GameSave, OlderGameSavesRead) {
    for (int32_t version : {107, 112, 113, 120, 121, 122, 123, 134}) {
        TBytes b;
        b.i32(version).str("c").str("").i32(0).raw("HIST").add(StoreWithX(version));
        if (version > 122)
            b.i32(100).i32(1).u8(0).str("t").u8(0).i32(0).i32(0).i32(-1).str("t"); // one empty table
        TMemoryStream s = b.stream();
        TParamCollection store;
        TMarkerText text;
        TDBManager tables;
        ASSERT_NO_THROW(ReadGameSave(s, {nullptr, &text, nullptr, &store, &tables, nullptr})) << version;
        EXPECT_EQ(text.HistoryVersion, version);
        ASSERT_NE(store.FindItem("x"), nullptr);
        EXPECT_EQ(store.FindItem("x")->GetAsInt(), 7);
        EXPECT_EQ(s.Remaining(), 0) << version;
        EXPECT_EQ(tables.Count(), version > 122 ? 1 : 0) << version;
    }
    for (int32_t version : {0, 100, 106, 135}) {
        TBytes b;
        b.i32(version).str("c").str("").i32(0).raw("HIST").add(StoreWithX(134));
        TMemoryStream s = b.stream();
        TParamCollection store;
        EXPECT_THROW(ReadGameSave(s, {nullptr, nullptr, nullptr, &store, nullptr, nullptr}), EVobeError)
            << version;
    }
}

// Variables of every type, arrays and a reference to an element survive a save into a fresh store.
TEST(GameSave, EveryKindOfVariableRoundTrips) {
    TParamCollection store;
    store.AddNamedParam(PT_INT, "i")->SetAsInt(-5);
    store.AddNamedParam(PT_FLOAT, "f")->SetAsFloat(2.25L);
    store.AddNamedParam(PT_BOOL, "b")->SetAsBool(true);
    store.AddNamedParam(PT_STR, "s")->SetAsStr(SJ("日本語"));
    TParamCollectionItem* grid = store.AddNamedParam(PT_STR, "grid");
    grid->SetDims({2, 3});
    grid->SetStrAt(4, "e");
    TParamCollectionItem* ints = store.AddNamedParam(PT_INT, "ints");
    ints->SetDims({4});
    ints->SetIntAt(2, 9);
    TParamCollectionItem* local = store.AddNamedParam(PT_INT, "deep");
    local->Depth = 1;
    local->Local = true;
    TParamCollectionItem* ref = store.AddNamedParam(PT_NONE, "r");
    store.BindElement(*ref->GetParam().AsVar(), "ints", {2});
    store.TextDelay = 80;
    store.SelStr = "sel";
    TSaveParts parts;
    parts.Params = &store;
    TMemoryStream out;
    WriteGameSave(out, parts, "c", "", 0);

    TParamCollection fresh;
    fresh.AddNamedParam(PT_INT, "gone")->SetAsInt(1); // a game variable of the running game goes
    out.SetPosition(0);
    parts.Params = &fresh;
    ReadGameSave(out, parts);
    EXPECT_EQ(DumpVariables(fresh), DumpVariables(store));
    EXPECT_EQ(fresh.TextDelay, 80);
    EXPECT_EQ(fresh.SelStr, "sel");
    ASSERT_NE(fresh.FindItem("r"), nullptr);
    fresh.FindItem("r")->SetAsInt(11); // the reference writes through to its target
    EXPECT_EQ(fresh.FindItem("ints")->GetIntAt(2), 11);
}

// ---- save.dat ---------------------------------------------------------------------------------------

// A store with one status variable and one game variable; the saver's parts over it.
struct TSaverFixture {
    TParamCollection Store;
    TMarkerText Text;
    TDBManager Tables;
    TVaskCollection Pictures;
    TSaveParts Parts{nullptr, &Text, nullptr, &Store, &Tables, &Pictures};
    TSaverFixture() {
        TParamCollectionItem* st = Store.AddNamedParam(PT_INT, "st");
        st->Status = true;
        st->SetAsInt(1);
        Store.AddNamedParam(PT_INT, "g")->SetAsInt(2);
    }
};

std::vector<std::string> EntryNames(const std::string& path) {
    TSaveFile f(path);
    f.Open();
    std::vector<std::string> names;
    for (int32_t i = 0; i < f.Entries().EntryCount(); ++i) names.push_back(f.Entries().Entry(i)->GetName());
    return names;
}

TEST(SaveFile, SavingASlotTwiceKeepsOneEntryWithTheSecondCaption) {
    TTempDir dir("save-twice");
    const std::string path = dir.Real("save.dat");
    TSaverFixture fx;
    TGameSaver saver(path);
    TSlotCaptions captions;
    saver.SaveGame(fx.Parts, 3, "", "one", 0, captions);
    saver.SaveGame(fx.Parts, 1, "", "other", 0, captions);
    saver.SaveGame(fx.Parts, 3, "", "two", 0, captions);
    saver.SaveGame(fx.Parts, 5, "", "", 0, captions); // an empty caption saves nothing
    EXPECT_EQ(EntryNames(path), (std::vector<std::string>{"GAMESAVEDATA1", "GAMESAVEDATA3"}));
    EXPECT_EQ(captions, (TSlotCaptions{{"two", 3}, {"other", 1}}));
    EXPECT_TRUE(std::filesystem::exists(path + ".bak"));

    // A new run lists the slots in the file's order.
    TSaverFixture next;
    TGameSaver again(path);
    TSlotCaptions listed;
    again.StatusLoad(next.Parts, listed);
    EXPECT_EQ(listed, (TSlotCaptions{{"other", 1}, {"two", 3}}));
}

TEST(SaveFile, StatusSurvivesAndIsWrittenOnlyWhenEnabled) {
    TTempDir dir("save-status");
    const std::string path = dir.Real("save.dat");
    TSaverFixture fx;
    fx.Pictures.SetDither(true);
    TGameSaver saver(path);
    saver.StatusSave(fx.Parts, false);
    EXPECT_FALSE(std::filesystem::exists(path)); // disabled: nothing written
    saver.StatusSave(fx.Parts, true);
    fx.Store.FindItem("st")->SetAsInt(99);
    saver.StatusSave(fx.Parts, false); // disabled: the file keeps 1
    TSaverFixture next;
    next.Store.DeleteItem(next.Store.FindItem("st"));
    TSlotCaptions captions;
    TGameSaver(path).StatusLoad(next.Parts, captions);
    ASSERT_NE(next.Store.FindItem("st"), nullptr);
    EXPECT_EQ(next.Store.FindItem("st")->GetAsInt(), 1);
    EXPECT_TRUE(next.Pictures.Dither);
    EXPECT_EQ(next.Text.ReadVersion, 103);
}

// Builds save.dat with slots 1 and 3 good and slot 2 damaged (compressed bytes that do not inflate).
void WriteFileWithDamagedSlot(const std::string& path, TSaverFixture& fx) {
    TGameSaver saver(path);
    TSlotCaptions captions;
    saver.SaveGame(fx.Parts, 1, "", "one", 0, captions);
    saver.SaveGame(fx.Parts, 2, "", "two", 0, captions);
    saver.SaveGame(fx.Parts, 3, "", "three", 0, captions);
    std::string bytes = TTempDir::ReadFile(path);
    TSaveFile f(path);
    f.Open();
    TVrFile* e = f.Entries().FindEntry("GAMESAVEDATA2");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->Stored, 0);
    for (int64_t i = 2; i < e->Size; ++i) bytes[static_cast<size_t>(e->Offset + i)] ^= 0x5A;
    ASSERT_TRUE(ReplaceFileAtomically(path, bytes.data(), static_cast<int64_t>(bytes.size())).empty());
}

TEST(SaveFile, ADamagedSlotTouchesNoOtherSlot) {
    TTempDir dir("save-damaged-slot");
    const std::string path = dir.Real("save.dat");
    TSaverFixture fx;
    WriteFileWithDamagedSlot(path, fx);
    std::string stored2;
    {
        TSaveFile f(path);
        f.Open();
        TVrFile* e = f.Entries().FindEntry("GAMESAVEDATA2");
        stored2 =
            TTempDir::ReadFile(path).substr(static_cast<size_t>(e->Offset), static_cast<size_t>(e->Size));
    }
    TSaverFixture run;
    TGameSaver saver(path);
    std::vector<std::string> warnings;
    saver.Warn = [&](const std::string& line) { warnings.push_back(line); };
    TSlotCaptions captions;
    saver.StatusLoad(run.Parts, captions);
    EXPECT_EQ(captions, (TSlotCaptions{{"one", 1}, {"three", 3}}));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("GAMESAVEDATA2"), std::string::npos);
    EXPECT_THROW(saver.LoadGame(run.Parts, 2), EVobeError);
    EXPECT_TRUE(saver.LoadGame(run.Parts, 1));
    EXPECT_FALSE(saver.LoadGame(run.Parts, 7)); // no such slot: nothing happens

    // Later saves and status writes go on and carry slot 2's bytes over untouched.
    saver.SaveGame(run.Parts, 4, "", "four", 0, captions);
    saver.StatusSave(run.Parts, true);
    TSaveFile f(path);
    f.Open();
    TVrFile* e = f.Entries().FindEntry("GAMESAVEDATA2");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(TTempDir::ReadFile(path).substr(static_cast<size_t>(e->Offset), static_cast<size_t>(e->Size)),
              stored2);
    EXPECT_TRUE(saver.LoadGame(run.Parts, 3));
    EXPECT_TRUE(saver.LoadGame(run.Parts, 4));
}

TEST(SaveFile, ADamagedStatusGivesAFreshStatusAndKeepsTheFile) {
    TTempDir dir("save-damaged-status");
    const std::string path = dir.Real("save.dat");
    TSaverFixture fx;
    TGameSaver first(path);
    TSlotCaptions captions;
    first.SaveGame(fx.Parts, 1, "", "one", 0, captions);
    first.StatusSave(fx.Parts, true);
    // Cut the status record short: a stored entry whose data ends in the middle of the variables.
    TSaveFile f(path);
    f.Open();
    TMemoryStream cut;
    cut.WriteBuffer("Status103", 9);
    WriteInt32(cut, 5);
    f.PutEntry(StatusSaveName, cut);
    f.Write();
    const std::string damaged = TTempDir::ReadFile(path);

    TSaverFixture run; // "st" = 1 stands for a status variable from before
    TGameSaver saver(path);
    std::vector<std::string> warnings;
    saver.Warn = [&](const std::string& line) { warnings.push_back(line); };
    saver.StatusLoad(run.Parts, captions);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("STATUSSAVEDATA"), std::string::npos);
    EXPECT_EQ(run.Store.FindItem("st"), nullptr); // a fresh status
    EXPECT_EQ(run.Text.Cleared, 1);
    EXPECT_EQ(TTempDir::ReadFile(path + ".damaged"), damaged);
    EXPECT_EQ(captions, (TSlotCaptions{{"one", 1}}));
}

TEST(SaveFile, AFailedWriteLeavesTheFileAndTheCaptions) {
    TTempDir dir("save-failed-write");
    const std::string path = dir.Real("save.dat");
    TSaverFixture fx;
    TGameSaver saver(path);
    TSlotCaptions captions;
    saver.SaveGame(fx.Parts, 1, "", "one", 0, captions);
    const std::string before = TTempDir::ReadFile(path);
    // The folder's place is taken: no temporary file can be made beside save.dat.
    TGameSaver blocked(dir.Real("nofolder/save.dat"));
    dir.WriteFile("nofolder", "a file");
    try {
        blocked.SaveGame(fx.Parts, 2, "", "two", 0, captions);
        FAIL() << "no error";
    } catch (const EVobeError& e) {
        EXPECT_NE(e.Message().find("Not a directory"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(captions, (TSlotCaptions{{"one", 1}}));
    EXPECT_EQ(TTempDir::ReadFile(path), before);
}

TEST(SaveFile, SlotNames) {
    int32_t slot = -1;
    EXPECT_TRUE(ParseGameSaveName("GAMESAVEDATA12", slot));
    EXPECT_EQ(slot, 12);
    EXPECT_TRUE(ParseGameSaveName("gamesavedata0", slot));
    EXPECT_EQ(slot, 0);
    for (const char* bad : {"GAMESAVEDATA", "GAMESAVEDATA-1", "GAMESAVEDATA1x", "GAMESAVEDATA99999999999",
                            "STATUSSAVEDATA", "XGAMESAVEDATA1"})
        EXPECT_FALSE(ParseGameSaveName(bad, slot)) << bad;
    EXPECT_EQ(GameSaveName(7), "GAMESAVEDATA7");
}

} // namespace
} // namespace vobe

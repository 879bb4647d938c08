// Data tables: typed fields and their conversions, table files, search, sort, copies, the saved form,
// and the data-table functions as the script calls them.
#include <gtest/gtest.h>

#include <map>

#include "archive/stream.h"
#include "core/error.h"
#include "data/db_functions.h"
#include "data/db_table.h"
#include "platform/cp932.h"
#include "values/build_vobe_parser.h"
#include "values/param_collection.h"
#include "values/vobe_parser.h"

namespace vobe {
namespace {

std::string S(const TDBTable& t, int32_t rec, int32_t field) {
    std::string v;
    EXPECT_TRUE(t.GetStr(rec, field, v));
    return SjisToUtf8(v);
}

TEST(DBTable, FieldSizesAndConversions) {
    TDBTable t;
    EXPECT_EQ(t.AddField("i", DB_INT, 99), 0);
    EXPECT_EQ(t.AddField("f", DB_FLOAT, 0), 1);
    EXPECT_EQ(t.AddField("b", DB_BOOL, 0), 2);
    EXPECT_EQ(t.AddField("s", DB_STR, 5), 3);
    EXPECT_EQ(t.AddField("x", 5, 0), -1);
    EXPECT_EQ(t.Fields.Total(), 4 + 10 + 1 + 6);
    EXPECT_EQ(t.Fields.Offset(3), 15);
    ASSERT_TRUE(t.Append());

    // Floats into integers round to nearest, ties to even.
    struct Case {
        long double x;
        int32_t stored;
    } rounding[] = {{2.5L, 2}, {3.5L, 4}, {-2.5L, -2}, {2.4L, 2}, {-0.6L, -1}};
    for (const Case& c : rounding) {
        t.SetFloat(0, 0, c.x);
        int32_t v = 0;
        t.GetInt(0, 0, v);
        EXPECT_EQ(v, c.stored) << static_cast<double>(c.x);
    }
    t.SetFloat(0, 1, 2.5L);
    int32_t i = 0;
    t.GetInt(0, 1, i);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(S(t, 0, 1), "2.5");

    // Text into a flag: only "TRUE" exactly.
    bool b = true;
    t.SetStr(0, 2, "true");
    t.GetBool(0, 2, b);
    EXPECT_FALSE(b);
    t.SetStr(0, 2, "TRUE");
    t.GetBool(0, 2, b);
    EXPECT_TRUE(b);
    EXPECT_EQ(S(t, 0, 2), "TRUE");

    // Text into numbers: 0 when it is no number.
    t.SetStr(0, 0, "12x");
    t.GetInt(0, 0, i);
    EXPECT_EQ(i, 0);
    t.SetInt(0, 3, -42);
    EXPECT_EQ(S(t, 0, 3), "-42");
    t.SetStr(0, 3, "7");
    t.GetInt(0, 3, i);
    EXPECT_EQ(i, 7);
    t.SetBool(0, 3, true);
    EXPECT_EQ(S(t, 0, 3), "TRUE");

    // A text longer than the field is cut, never inside a double-byte character.
    t.SetStr(0, 3, "abcdefgh");
    EXPECT_EQ(S(t, 0, 3), "abcde");
    t.SetStr(0, 3, Utf8ToSjis("aあいう")); // 1 + 2 + 2 bytes fit, the third character not
    EXPECT_EQ(S(t, 0, 3), "aあい");
    t.SetStr(0, 3, Utf8ToSjis("abあい")); // the second character would need bytes 5 and 6
    EXPECT_EQ(S(t, 0, 3), "abあ");

    // A string field without a size holds only the empty text.
    EXPECT_EQ(t.AddField("empty", DB_STR, 0), 4);
    t.SetStr(0, 4, "abc");
    EXPECT_EQ(S(t, 0, 4), "");

    // Out of range: false.
    std::string s;
    EXPECT_FALSE(t.GetStr(1, 0, s));
    EXPECT_FALSE(t.SetInt(0, 9, 1));
    EXPECT_FALSE(t.GetInt("nothing", i));
}

TEST(DBTable, CurrentRecord) {
    TDBTable t;
    t.AddField("n", DB_INT, 0);
    EXPECT_FALSE(t.First());
    EXPECT_TRUE(t.Append());
    t.Delete();
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_EQ(t.RecNo(), -1);
    for (int i = 0; i < 3; ++i) {
        t.Append();
        t.SetInt("n", i);
    }
    EXPECT_TRUE(t.SetRecNo(-5));
    EXPECT_EQ(t.RecNo(), -1);
    EXPECT_FALSE(t.Next());
    EXPECT_FALSE(t.Prior());
    EXPECT_FALSE(t.SetRecNo(3));
    EXPECT_TRUE(t.Last());
    EXPECT_FALSE(t.Next());
    t.Delete(); // the last: the current record becomes the new last
    EXPECT_EQ(t.RecNo(), 1);
    EXPECT_TRUE(t.First());
    t.Delete(); // the first: the number stays, now on the next record
    int32_t v = -1;
    EXPECT_TRUE(t.GetInt("N", v));
    EXPECT_EQ(v, 1);
}

TEST(DBTable, TableFiles) {
    TDBTable t;
    // Header: name and type word and size; a name alone is a string of 80; unknown words are strings.
    t.LoadFromStrings({Utf8ToSjis("score int\tmemo\tx string 10\tratio float\tok bool\t名前 str 4"),
                       Utf8ToSjis("10\tfirst\\tline\\nnext\tabc\t0.5\tTRUE\t日本語"), "", "7",
                       "1\t2\t3\t4\tTRUE\t5\textra", Utf8ToSjis("3\ta\\\\b\\\"c\t表")});
    ASSERT_EQ(t.Fields.Count(), 6);
    struct Field {
        const char* name;
        uint8_t type;
        int32_t size;
    } fields[] = {{"score", DB_INT, 4},    {"memo", DB_STR, 81}, {"x", DB_STR, 11},
                  {"ratio", DB_FLOAT, 10}, {"ok", DB_BOOL, 1},   {"名前", DB_STR, 5}};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(SjisToUtf8(t.Fields.Items(i).Name), fields[i].name);
        EXPECT_EQ(t.Fields.Items(i).Type, fields[i].type);
        EXPECT_EQ(t.Fields.Items(i).Size, fields[i].size);
    }
    ASSERT_EQ(t.RecordCount(), 4); // the empty line makes no record
    EXPECT_EQ(S(t, 0, 1), "first\\tline\r\nnext");
    EXPECT_EQ(S(t, 0, 3), "0.5");
    EXPECT_EQ(S(t, 0, 5), "日本");
    // A short row leaves the other fields zero or empty.
    EXPECT_EQ(S(t, 1, 0), "7");
    EXPECT_EQ(S(t, 1, 1), "");
    EXPECT_EQ(S(t, 1, 4), "FALSE");
    EXPECT_EQ(S(t, 2, 5), "5");
    // Escapes outside double-byte characters; 表's trail byte is a backslash and stays.
    EXPECT_EQ(S(t, 3, 1), "a\\b\"c");
    EXPECT_EQ(S(t, 3, 2), "表");

    // A column with an empty name: no fields at all.
    t.LoadFromStrings({"a int\t\tb", "1\t2\t3"});
    EXPECT_EQ(t.Fields.Count(), 0);
    EXPECT_EQ(t.RecordCount(), 0);
    t.LoadFromStrings({});
    EXPECT_EQ(t.Fields.Count(), 0);
}

// The search compares in the type of the values variable.
TEST(DBTable, FindAndSort) {
    CreateParamCollection();
    TDBTable t;
    t.LoadFromStrings({"name\tlevel int\tcode", "Bob\t3\t12", "alice\t10\t007", "Carol\t3\tx", "bob\t1\t12"});
    auto strs = [](std::vector<std::string> items) {
        auto p = std::make_unique<TParamStr>();
        p->SetDims({static_cast<int32_t>(items.size())});
        for (size_t i = 0; i < items.size(); ++i) p->SetStrAt(static_cast<int32_t>(i), items[i]);
        return p;
    };
    auto ints = [](std::vector<int32_t> items) {
        auto p = std::make_unique<TParamInt>();
        p->SetDims({static_cast<int32_t>(items.size())});
        for (size_t i = 0; i < items.size(); ++i) p->SetIntAt(static_cast<int32_t>(i), items[i]);
        return p;
    };
    using L = std::vector<int32_t>;
    EXPECT_EQ(t.Find(strs({"name"}).get(), strs({"bob"}).get(), false, false), L({3}));
    EXPECT_EQ(t.Find(strs({"name"}).get(), strs({"bob"}).get(), true, false), L({0, 3}));
    EXPECT_EQ(t.Find(strs({"NAME"}).get(), strs({"O"}).get(), true, true), L({0, 2, 3}));
    EXPECT_EQ(t.Find(strs({"name", "level"}).get(), strs({"bob", "3"}).get(), true, false), L({0}));
    // Integer values: the string field "007" reads as 7, "x" as 0.
    EXPECT_EQ(t.Find(strs({"code"}).get(), ints({7}).get(), false, false), L({1}));
    EXPECT_EQ(t.Find(strs({"code"}).get(), ints({0}).get(), false, false), L({2}));
    EXPECT_EQ(t.Find(nullptr, ints({0}).get(), false, false), L({0, 1, 2, 3}));
    // An unknown field stops the search at once.
    EXPECT_EQ(t.Find(strs({"nothing"}).get(), strs({"x"}).get(), false, false), L());

    t.SetRecNo(1);
    auto flags = std::make_unique<TParamFlag>();
    flags->SetDims({3});
    flags->SetBoolAt(0, false);
    flags->SetBoolAt(1, true);
    // "nothing" is skipped, and its flag with it: name ascends with flag 2.
    t.Sort(*strs({"level", "nothing", "name"}), *flags);
    std::string order;
    for (int32_t r = 0; r < t.RecordCount(); ++r) order += S(t, r, 0) + ",";
    EXPECT_EQ(order, "bob,Bob,Carol,alice,");
    EXPECT_EQ(t.RecNo(), 1); // the number stays
    flags->SetBoolAt(0, true);
    t.Sort(*strs({"name"}), *flags); // byte order, greatest first
    order.clear();
    for (int32_t r = 0; r < t.RecordCount(); ++r) order += S(t, r, 0) + ",";
    EXPECT_EQ(order, "bob,alice,Carol,Bob,");
    FreeParamCollection();
}

TEST(DBManager, TablesAndCopies) {
    TDBManager m;
    EXPECT_EQ(m.AddTable("a", 0), 0);
    EXPECT_EQ(m.AddTable("A", 1), -1);
    EXPECT_EQ(m.AddTable("", 0), -1);
    EXPECT_EQ(m.AddTable("b", 1), 1);
    EXPECT_EQ(m.ActiveIndex(), 1);
    EXPECT_EQ(m.AddTable("c", 0), 2);
    m.Items(0).LoadFromStrings({"n int\ts", "1\tx", "2\ty", "3\tz"});
    ASSERT_TRUE(m.SetActive("a"));
    EXPECT_FALSE(m.CopyRecordsTo("a", {0}));
    EXPECT_TRUE(m.CopyRecordsTo("c", {2, 0}));
    EXPECT_EQ(m.Items(2).RecordCount(), 2);
    EXPECT_EQ(S(m.Items(2), 0, 1), "z");
    EXPECT_TRUE(m.InsertRecordsFrom("a", {0, 1, 2}));
    EXPECT_EQ(m.Items(0).RecordCount(), 6);
    EXPECT_FALSE(m.InsertRecordsFrom("b", {})); // other fields
    m.DeleteTable("c");
    EXPECT_EQ(m.Active(), &m.Items(0)); // another table went: "a" stays active
    m.DeleteTable("a");
    EXPECT_EQ(m.Active(), nullptr);
    m.AddTable("g", 0);
    m.ClearGame();
    ASSERT_EQ(m.Count(), 1);
    EXPECT_EQ(m.Items(0).Name, "b");
}

TEST(DBManager, SavedFormRoundTrip) {
    TDBManager m;
    m.AddTable("game", 0);
    m.Items(0).LoadFromStrings({"n int\tf float\tb bool\ts str 3", "1\t0.25\tTRUE\tabc", "2"});
    m.Items(0).SetRecNo(1);
    m.AddTable("status", 1);
    m.Items(1).AddField("x", DB_INT, 0);
    m.SetActive("game");

    TMemoryStream game, status;
    m.Save(game, 0);
    m.Save(status, 1);
    // The game part: version, count, kind, name, status, fields, records, current, active name.
    std::vector<uint8_t> expected;
    auto i32 = [&](int32_t v) {
        for (int k = 0; k < 4; ++k) expected.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    auto str = [&](const std::string& s) {
        i32(static_cast<int32_t>(s.size()));
        expected.insert(expected.end(), s.begin(), s.end());
    };
    i32(100), i32(1), expected.push_back(0), str("game"), expected.push_back(0), i32(4);
    i32(4), str("n"), expected.push_back(1), i32(10), str("f"), expected.push_back(2);
    i32(1), str("b"), expected.push_back(3), i32(4), str("s"), expected.push_back(4);
    i32(2);
    const size_t recordsAt = expected.size();
    expected.resize(expected.size() + 2 * 19);
    i32(1), str("game");
    ASSERT_EQ(game.Bytes().size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + recordsAt, game.Bytes().begin()));
    EXPECT_EQ(game.Bytes()[recordsAt], 1);        // n of the first record
    EXPECT_EQ(game.Bytes()[recordsAt + 14], 1);   // b
    EXPECT_EQ(game.Bytes()[recordsAt + 15], 'a'); // s
    EXPECT_EQ(game.Bytes()[recordsAt + 18], 0);   // its terminator
    EXPECT_EQ(game.Bytes()[recordsAt + 19], 2);   // n of the second

    TDBManager loaded;
    loaded.AddTable("old", 0);
    game.SetPosition(0);
    loaded.Load(game, 0);
    status.SetPosition(0);
    loaded.Load(status, 1);
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.Active()->Name, "status"); // after a status load the last table read
    const TDBTable& t = *loaded.Find("game");
    EXPECT_EQ(t.RecNo(), 1);
    EXPECT_EQ(S(t, 0, 1), "0.25");
    EXPECT_EQ(S(t, 0, 3), "abc");
    EXPECT_EQ(t.Status, 0);

    // Every cut of the saved data is refused with an error, never read past its end.
    for (size_t cut = 0; cut < game.Bytes().size(); ++cut) {
        TMemoryStream part;
        part.WriteBuffer(game.Bytes().data(), static_cast<int64_t>(cut));
        part.SetPosition(0);
        TDBManager m2;
        EXPECT_THROW(m2.Load(part, 0), EStreamError) << cut;
    }
}

TEST(DBTable, Limits) {
    TDBTable t;
    EXPECT_EQ(t.AddField("s", DB_STR, TDBTable::MaxStringSize + 1), -1);
    EXPECT_EQ(t.AddField("s", DB_STR, -1), -1);
    // Sixteen fields of 65536 bytes fill a record of exactly 1 MiB; no byte more.
    for (int i = 0; i < 16; ++i) ASSERT_GE(t.AddField("s", DB_STR, TDBTable::MaxStringSize), 0);
    EXPECT_EQ(t.AddField("b", DB_BOOL, 0), -1);
    int32_t appended = 0;
    while (t.Append()) ++appended;
    EXPECT_EQ(appended, static_cast<int32_t>(TDBTable::MaxTableBytes / t.Fields.Total()));

    // A table without fields: records of no bytes, still limited in number, also when loaded.
    TDBTable empty;
    appended = 0;
    while (empty.Append()) ++appended;
    EXPECT_EQ(appended, TDBTable::MaxRecords);
    TMemoryStream s;
    WriteStr(s, "t"), WriteByte(s, 0), WriteInt32(s, 0), WriteInt32(s, 0x7FFFFFF0), WriteInt32(s, -1);
    s.SetPosition(0);
    EXPECT_THROW(empty.LoadFromStream(s), EStreamError);
}

// The functions as a game calls them, files included.
class DBFunctionsTest : public ::testing::Test, public ISysFuncGame {
protected:
    void SetUp() override {
        CreateParamCollection();
        CreateSysFuncMan({nullptr, this, &FFunctions});
    }
    void TearDown() override {
        FreeSysFuncMan();
        FreeParamCollection();
    }
    bool FileAvailable(const std::string& name) override { return Files.count(name) != 0; }
    bool LoadFile(const std::string& name, TMemoryStream& dest) override {
        dest.Clear();
        const std::string& text = Files.at(name);
        dest.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
        return true;
    }
    static std::string Eval(const std::string& utf8) {
        TVobeParser parser;
        try {
            CompileExpression(Utf8ToSjis(utf8), parser);
        } catch (const EVobeError& e) {
            return "error:" + SjisToUtf8(e.Message());
        }
        parser.Execute();
        return parser.Result() ? SjisToUtf8(parser.Result()->GetAsStr()) : "none";
    }
    std::map<std::string, std::string> Files;
    TDBManager Manager;
    TDBFunctions FFunctions{Manager, this};
};

TEST_F(DBFunctionsTest, ScriptCalls) {
    Files["data\\items.tsv"] = Utf8ToSjis("name\tprice int\tweight float\r\nsword\t300\t2.5\r\n"
                                          "shield\t120\t4\nherb\t5\t0.1\rpotion\t50\t0.2\r\n");
    ParamCollection->AddNamedParam(PT_STR, "names")->SetAsStr("price");
    ParamCollection->AddNamedParam(PT_BOOL, "desc")->SetAsBool(true);
    ParamCollection->AddNamedParam(PT_STR, "key")->SetAsStr("name");
    ParamCollection->AddNamedParam(PT_STR, "val")->SetAsStr("HERB");
    ParamCollection->AddNamedParam(PT_INT, "n")->SetAsInt(120);
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        // Nothing active: the "no value" answers.
        {"DBAddField(\"x\", 1)", "FALSE"},
        {"DBGetInt(\"x\")", "0"},
        {"DBGetStr(\"x\")", ""},
        {"DBRecordCount()", "-1"},
        {"DBGetRecNo()", "-1"},
        {"DBGetActive()", ""},
        {"DBClearRecord()", "FALSE"},
        {"DBCreateTable(\"items\", FALSE)", "TRUE"},
        {"DBCreateTable(\"ITEMS\", TRUE)", "FALSE"},
        {"DBLoadTsvFile(\"data\\\\items.tsv\")", "FALSE"}, // loaded, but the answer stays false
        {"DBRecordCount()", "4"},
        {"DBGetRecNo()", "3"},
        {"DBGetStr(\"name\")", "potion"},
        {"DBSort(names, desc)", "TRUE"},
        {"DBFindFirst()", "TRUE"},
        {"DBGetStr(\"name\")", "sword"},
        {"DBFindPrior()", "FALSE"},
        {"DBFindNext()", "TRUE"},
        {"DBGetFloat(\"weight\")", "4"},
        {"DBGetInt(\"weight\")", "4"},
        {"DBLocate(key, val)", "FALSE"},
        {"DBLocate(key, val, TRUE)", "TRUE"},
        {"DBGetInt(\"price\")", "5"},
        {"DBSetInt(\"price\", 6)", "TRUE"},
        {"DBSetStr(\"nothing\", 6)", "FALSE"},
        {"DBDirectGetStr(\"items\", \"price\", n, FALSE, FALSE, \"name\", \"?\")", "shield"},
        {"DBDirectGetStr(\"items\", \"price\", 999, FALSE, FALSE, \"name\", \"?\")", "?"},
        {"DBDirectGetInt(\"nothing\", \"price\", n, FALSE, FALSE, \"name\", -1)", "-1"},
        {"DBDirectSetInt(\"items\", \"name\", \"potion\", FALSE, FALSE, \"price\", 55)", "TRUE"},
        {"DBDirectGetInt(\"items\", \"name\", \"potion\", FALSE, FALSE, \"price\", 0)", "55"},
        {"DBCreateTable(\"cheap\", FALSE)", "TRUE"},
        {"DBSetActive(\"items\")", "TRUE"},
        {"DBCopyTable(\"cheap\")", "TRUE"},
        {"DBRecordCount(\"cheap\")", "4"},
        {"DBInsertTable(\"cheap\", \"name\", \"sword\")", "TRUE"},
        {"DBRecordCount()", "5"},
        {"DBSetRecNo(0)", "TRUE"},
        {"DBCopy(\"cheap\")", "TRUE"},
        {"DBRecordCount(\"cheap\")", "5"},
        {"DBDelete()", "FALSE"}, // deleted, but the answer stays false
        {"DBRecordCount()", "4"},
        {"DBInsert(\"axe\", 2.5, \"7\", TRUE)", "TRUE"},
        {"DBGetInt(\"price\")", "2"},
        {"DBGetFloat(\"weight\")", "7"},
        {"DBAddField(\"tag\", 4)", "TRUE"}, // no size: holds only ""
        {"DBSetStr(\"tag\", \"abc\")", "TRUE"},
        {"DBGetStr(\"tag\")", ""},
        {"DBAddField(\"bad\", 9)", "FALSE"},
        {"DBDeleteTable(\"cheap\")", "FALSE"}, // deleted, but the answer stays false
        {"DBRecordCount(\"cheap\")", "-1"},
        {"DBGetActive()", "items"},
        {"DBClearRecord(\"items\")", "TRUE"},
        {"DBRecordCount()", "0"},
        {"DBDeleteTable()", "FALSE"},
        {"DBGetActive()", ""},
        {"DBCreateTable(\"t\", TRUE)", "TRUE"},
        {"DBClearTable()", "FALSE"},
        {"DBRecordCount(\"t\")", "-1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.result) << c.text;
}

} // namespace
} // namespace vobe

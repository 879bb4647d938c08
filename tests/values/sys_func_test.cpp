// The system functions through the expression evaluator: one table of calls per family, worked out by
// hand, with the variables they change; the argument errors; the numbers the stored form carries.
#include <gtest/gtest.h>

#include <functional>

#include "archive/stream.h"
#include "core/error.h"
#include "platform/cp932.h"
#include "values/build_vobe_parser.h"
#include "values/param_collection.h"
#include "values/sys_func_man.h"
#include "values/vobe_parser.h"

namespace vobe {
namespace {

// Labels a result type for Eval; every type other than the four value types, such as a reference,
// falls to "ref".
const char* TypeName(TParamType t) {
    switch (t) {
    case PT_INT: return "int";
    case PT_FLOAT: return "float";
    case PT_BOOL: return "bool";
    case PT_STR: return "str";
    default: return "ref";
    }
}

class SysFuncTest : public ::testing::Test {
protected:
    // Each test gets a fresh global ParamCollection and a SysFuncMan built with the host from
    // Host(). TearDown frees them in reverse order, so no variable outlives its test.
    void SetUp() override {
        CreateParamCollection();
        CreateSysFuncMan(Host());
    }
    void TearDown() override {
        FreeSysFuncMan();
        FreeParamCollection();
    }
    // The default host is empty, which makes scene and game functions answer as for a missing
    // component; FileWritingTest overrides it.
    virtual TSysFuncHost Host() { return {}; }

    // "TYPE<TAB>VALUE" (UTF-8) of the text's result, "none" without one, "error:" when it does not
    // compile.
    static std::string Eval(const std::string& utf8) {
        // The UTF-8 text is compiled as Shift-JIS. A compile error returns "error:" followed by
        // the message. An evaluation that stops without a result, as ArcSin(2) does, returns
        // "none".
        TVobeParser parser;
        try {
            CompileExpression(Utf8ToSjis(utf8), parser);
        } catch (const EVobeError& e) {
            return "error:" + SjisToUtf8(e.Message());
        }
        parser.Execute();
        const TCustomParam* r = parser.Result();
        if (!r) return "none";
        return std::string(TypeName(r->GetParamType())) + "\t" + SjisToUtf8(r->GetAsStr());
    }
    static TParamCollectionItem* Var(TParamType type, const std::string& name, const std::string& utf8 = "") {
        // Adds the variable to the global collection. A non-empty text is assigned through
        // SetAsStr, so it converts by the stored type. An empty text leaves the default value.
        TParamCollectionItem* item = ParamCollection->AddNamedParam(type, name);
        if (!utf8.empty()) item->SetAsStr(Utf8ToSjis(utf8));
        return item;
    }
    // The elements of a variable as UTF-8 texts joined by '|', with its dimensions first: "[3]a|b|c".
    static std::string Elements(const std::string& name) {
        // A scalar reports one dimension of size 1, so a scalar holding "ho" prints as "[1]ho".
        const TParamCollectionItem* item = ParamCollection->FindItem(name);
        if (!item) return "(none)";
        std::string out = "[";
        for (int32_t k = 0; k < item->GetDimCount(); ++k)
            out += (k ? "," : "") + std::to_string(item->GetDim(k));
        out += "]";
        for (int32_t i = 0; i < item->GetCount(); ++i) out += (i ? "|" : "") + SjisToUtf8(item->GetStrAt(i));
        return out;
    }
    struct Case {
        const char* text;
        const char* result;
    };
    void RunTable(const std::vector<Case>& cases) {
        // Cases run in order against the same variables, so a case may depend on what earlier ones
        // changed.
        for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.result) << c.text;
    }
};

TEST_F(SysFuncTest, NumbersAndConversions) {
    // IntToStr pads with zeros after the sign, so width 3 turns -5 into "-005". IntToHex shows all
    // 32 bits of -1 despite width 2. Abs of -2147483648 has no int32 result and comes back
    // unchanged. Random gives 0 for both 0 and 1.
    RunTable({
        {"IntToStr(-5, 3)", "str\t-005"},
        {"IntToStr(42)", "str\t42"},
        {"IntToStr(7, 0)", "str\t7"},
        {"IntToStr(-2147483647 - 1)", "str\t-2147483648"},
        {"IntToHex(255, 4)", "str\t00FF"},
        {"IntToHex(-1, 2)", "str\tFFFFFFFF"},
        {"Int(2.9)", "int\t2"},
        {"Int(-2.9)", "int\t-2"},
        {"Float(3)", "float\t3"},
        {"Abs(-7)", "int\t7"},
        {"Abs(-2147483647 - 1)", "int\t-2147483648"},
        {"Fabs(2.5 - 5)", "float\t2.5"},
        {"Min(3, -4)", "int\t-4"},
        {"Max(3, -4)", "int\t3"},
        {"Fmin(0.5, 0.25)", "float\t0.25"},
        {"Fmax(0.5, 0.25)", "float\t0.5"},
        {"Hypot(3, 4)", "float\t5"},
        {"ArcTan2(1, 0) * 2 == @Pi", "bool\tTRUE"},
        {"Cos(0)", "float\t1"},
        {"ArcSin(2)", "none"}, // no number: the evaluation ends
        {"StrToIntDef(\"12\", 5)", "int\t12"},
        {"StrToIntDef(\"1x\", 5)", "int\t5"},
        {"StrToFloatDef(\"0.5\", 1)", "float\t0.5"},
        {"StrToFloatDef(\"x\", 1)", "float\t1"},
        {"Not(0)", "bool\tTRUE"},
        {"Not(\"TRUE\")", "bool\tFALSE"},
        {"GetVarType(1.5)", "int\t2"},
        {"GetVarType(\"a\")", "int\t4"},
        {"Random(1)", "int\t0"},
        {"Random(0)", "int\t0"},
    });
    // Random stays inside its range.
    for (int i = 0; i < 200; ++i) {
        const std::string r = Eval("Random(6)");
        // Every expected result is a single digit, so comparing the texts orders them like the
        // numbers.
        ASSERT_TRUE(r >= "int\t0" && r <= "int\t5") << r;
    }
}

TEST_F(SysFuncTest, Text) {
    // Length counts bytes and JLength counts characters: "あいa" is 2 + 2 + 1 = 5 bytes and 3
    // characters, and half-width katakana take one byte each. Copy counts from 1, treats start 0
    // as 1, and gives empty text past the end. StringReplace replaces only the first match unless
    // the fourth argument is TRUE, and ignores case when the fifth is TRUE. So "A" in "aAbA" gives
    // "axbx", while ignoring case turns "a" into "xxbx". Script strings escape a backslash by
    // doubling it.
    RunTable({
        {"Length(\"あいa\")", "int\t5"},
        {"JLength(\"あいa\")", "int\t3"},
        {"JLength(\"ｱｲ\")", "int\t2"},
        {"Copy(\"abcdef\", 3)", "str\tcdef"},
        {"Copy(\"abcdef\", 3, 2)", "str\tcd"},
        {"Copy(\"abcdef\", 0, 2)", "str\tab"},
        {"Copy(\"abcdef\", 7, 2)", "str\t"},
        {"JCopy(\"あいう\", 2)", "str\tいう"},
        {"JCopy(\"あいう\", 2, 1)", "str\tい"},
        {"CompareStr(\"a\", \"b\") < 0", "bool\tTRUE"},
        {"CompareStr(\"ab\", \"a\") > 0", "bool\tTRUE"},
        {"CompareText(\"ABC\", \"abc\")", "int\t0"},
        {"CompareText(\"b\", \"A\")", "int\t1"},
        {"Pos(\"cd\", \"abcd\")", "int\t3"},
        {"Pos(\"\", \"abcd\")", "int\t0"},
        {"JPos(\"う\", \"あいう\")", "int\t3"},
        {"Trim(\"  a b \")", "str\ta b"},
        {"JTrim(\"　a　 \")", "str\ta"},
        {"LowerCase(\"AbＣ\")", "str\tabｃ"},
        {"UpperCase(\"abｃ\")", "str\tABＣ"},
        {"StringOfChar(\"ab\", 3)", "str\tababab"},
        {"StringOfChar(\"ab\", 0)", "str\t"},
        {"StringReplace(\"aAbA\", \"a\", \"x\")", "str\txAbA"},
        {"StringReplace(\"aAbA\", \"a\", \"x\", TRUE)", "str\txAbA"},
        {"StringReplace(\"aAbA\", \"A\", \"x\", TRUE)", "str\taxbx"},
        {"StringReplace(\"aAbA\", \"a\", \"x\", TRUE, TRUE)", "str\txxbx"},
        {"StringReplace(\"abc\", \"\", \"x\", TRUE)", "str\tabc"},
        {"AddDelimiter(\",\", \"\")", "str\t"},
        {"AddDelimiter(\",\", \"a\")", "str\ta,"},
        {"HanToZen(\"ｶﾞｳﾞ1a\")", "str\tガウ゛１ａ"},
        {"ZenToHan(\"漢ＡＢガ\")", "str\tABｶﾞ"},
        {"IsDelimiter(\",;\", \"a;b\", 2)", "bool\tTRUE"},
        {"IsDelimiter(\",\", \"a;b\", 2)", "bool\tFALSE"},
        {"IsDelimiter(\",\", \"a\", 5)", "bool\tFALSE"},
        {"ExtractFilePath(\"data\\\\bg\\\\a.vsk\")", "str\tdata\\bg\\"},
        {"ExtractFileName(\"data\\\\a.vsk\")", "str\ta.vsk"},
        {"ExtractFileExt(\"data\\\\a.vsk\")", "str\t.vsk"},
        {"ChangeFileExt(\"a.vsk\", \".txt\")", "str\ta.txt"},
        {"AddBackSlash(\"data\")", "str\tdata\\"},
        {"AddBackSlash(\"data\\\\\")", "str\tdata\\"},
        {"IsPathDelimiter(\"a\\\\b\", 2)", "bool\tTRUE"},
        {"IsPathDelimiter(\"a\\\\b\", 1)", "bool\tFALSE"},
    });
}

// Byte-level cases that need Shift-JIS bytes no UTF-8 source can give.
TEST_F(SysFuncTest, TextAtCharacterBoundaries) {
    // "表" is 0x95 0x5C: its trail byte is a backslash, and never a delimiter.
    Var(PT_STR, "t", "表");
    // Var would pass its text through Utf8ToSjis, so the lone lead byte 0x82 is written directly
    // into the item afterwards.
    Var(PT_STR, "lead");
    ParamCollection->FindItem("lead")->SetAsStr("ab\x82");
    // FixStr drops the trailing lone lead byte, so "ab\x82" keeps 2 bytes, while JLength still
    // counts that byte as a third character.
    RunTable({
        {"IsPathDelimiter(t, 2)", "bool\tFALSE"},
        {"IsDelimiter(\"\\\\\", t, 2)", "bool\tFALSE"},
        {"AddBackSlash(t)", "str\t表\\"},
        {"JLength(lead)", "int\t3"},
        {"Length(FixStr(lead))", "int\t2"},
        {"FixStr(t)", "str\t表"},
        // A match across a character boundary is no match: "\x5C\x95" spans 表's trail and 表's lead.
        {"StringReplace(t ++ t, \"\\\\\", \"/\", TRUE)", "str\t表表"},
    });
}

TEST_F(SysFuncTest, FunctionsThatWriteTheirArguments) {
    // These variables receive results through the arguments; each call itself returns empty text.
    Var(PT_STR, "s", "hello");
    Var(PT_STR, "j", "あいうえ");
    Var(PT_STR, "ins", "ace");
    Var(PT_INT, "y");
    Var(PT_INT, "m");
    Var(PT_INT, "d");
    // j changes twice, in order. JDelete removes "いう", leaving "あえ", and then JInsert at 9, past
    // the end, appends "ｘ". Delete("hello", 2, 3) removes "ell", and Insert puts "b" at position 2
    // of "ace". DecodeDate ignores the time part added by EncodeTime.
    RunTable({
        {"Delete(s, 2, 3)", "str\t"},
        {"JDelete(j, 2, 2)", "str\t"},
        {"Insert(\"b\", ins, 2)", "str\t"},
        {"JInsert(\"ｘ\", j, 9)", "str\t"},
        {"DecodeDate(EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9), y, m, d)", "str\t"},
    });
    EXPECT_EQ(Elements("s"), "[1]ho");
    EXPECT_EQ(Elements("j"), "[1]あえｘ");
    EXPECT_EQ(Elements("ins"), "[1]abce");
    EXPECT_EQ(Elements("y") + Elements("m") + Elements("d"), "[1]2024[1]2[1]29");
    // A constant argument takes no value: the same expression gives the same answer again.
    EXPECT_EQ(Eval("Delete(\"abc\", 1, 1) ++ \"x\""), "str\tx");
}

TEST_F(SysFuncTest, Dates) {
    // Dates count days from 1899-12-30, so 2000-01-01 is 36526, and the fraction is the time of
    // day, so .75 is 18:00. GetWeek numbers Sunday as 1, so day 0, a Saturday, is 7. An impossible
    // date or hour ends the evaluation without a result.
    RunTable({
        {"EncodeDate(1899, 12, 30)", "float\t0"},
        {"EncodeDate(2000, 1, 1)", "float\t36526"},
        {"EncodeDate(2001, 2, 29)", "none"}, // no such day: the evaluation ends
        {"EncodeTime(12, 0, 0)", "float\t0.5"},
        {"EncodeTime(24, 0, 0)", "none"},
        {"GetYear(36526.75)", "int\t2000"},
        {"GetMonth(36526.75)", "int\t1"},
        {"GetDay(36526.75)", "int\t1"},
        {"GetHour(36526.75)", "int\t18"},
        {"GetMin(EncodeTime(1, 2, 3))", "int\t2"},
        {"GetSec(EncodeTime(1, 2, 3))", "int\t3"},
        {"GetWeek(0)", "int\t7"},
        {"GetWeek(1)", "int\t1"},
        {"GetWeekStr(36526)", "str\tSaturday"},
        {"GetWeekJStr(36527)", "str\t日"},
    });
}

TEST_F(SysFuncTest, ArraysOfOneToThreeDimensions) {
    Var(PT_INT, "a");
    Var(PT_INT, "b");
    Var(PT_STR, "names");
    Var(PT_STR, "lines");
    Var(PT_FLOAT, "f");
    Var(PT_INT, "c3");
    // GetArraySize numbers dimensions from the last size given to SetArray: after SetArray(c3, 2,
    // 3, 4), dimension 0 is 4 and dimension 2 is 2. For b, FillMem gives [2,2,2,2]. DeleteArray(b,
    // 10, 5) removes only the last element, AddArray appends 9, and InsertArray(b, 1, b) puts a
    // copy of all four at index 1, giving eight. StringToArray keeps empty pieces, adds none after
    // a trailing CR LF, and SortStr puts the empty piece first.
    RunTable({
        {"SetArray(a, 3, 4)", "str\t"},
        {"GetArraySize(a)", "int\t12"},
        {"GetArraySize(a, 0)", "int\t4"},
        {"GetArraySize(a, 1)", "int\t3"},
        {"AddArray(a, 5)", "int\t12"}, // two dimensions: nothing changes
        {"SetArray(c3, 2, 3, 4)", "str\t"},
        {"GetArraySize(c3, 2)", "int\t2"},
        {"GetArraySize(c3, 0)", "int\t4"},
        {"FillMem(c3, \"7\")", "str\t"},
        {"c3[1, 2, 3]", "int\t7"},
        {"SetArray(b, 4)", "str\t"},
        {"FillMem(b, 2)", "str\t"},
        {"DeleteArray(b, 10, 5)", "int\t3"}, // index clamped to 3, count reduced to 1
        {"AddArray(b, \"9\")", "int\t4"},
        {"InsertArray(b, 1, b)", "int\t8"},
        {"ArrayToString(b, \",\")", "str\t2,2,2,2,9,2,2,9"},
        {"DeleteArray(b, 0, 100)", "int\t0"},
        {"StringToArray(\"x,y,,z\", names, \",\")", "str\t"},
        {"GetArraySize(names)", "int\t4"},
        {"IndexOfStr(names, \"Y\")", "int\t-1"},
        {"IndexOfStr(names, \"Y\", FALSE)", "int\t1"},
        {"IndexOfStr(names, \"z\", TRUE, TRUE)", "int\t3"},
        {"StringToArray(\"one\r\ntwo\r\n\", lines)", "str\t"},
        {"SortStr(names)", "str\t"},
        {"CopyArray(f, names)", "bool\tTRUE"},
    });
    // Deleting every element still leaves one element holding 0, though DeleteArray answered a
    // count of 0.
    EXPECT_EQ(Elements("b"), "[1]0");
    EXPECT_EQ(Elements("names"), "[4]|x|y|z");
    EXPECT_EQ(Elements("lines"), "[2]one|two");
    // CopyArray converted the four strings to floats; none of them parses, so each is 0.
    EXPECT_EQ(Elements("f"), "[4]0|0|0|0");
    EXPECT_EQ(Eval("StringToArray(\"\", names)"), "str\t");
    // Splitting empty text gives one empty element.
    EXPECT_EQ(Elements("names"), "[1]");
    EXPECT_EQ(Eval("CopyMem(f, names)"), "none"); // types differ: the evaluation ends
    Var(PT_FLOAT, "g");
    EXPECT_EQ(Eval("SetArray(g, 2)"), "str\t");
    // With the same stored type, CopyMem replaces g's two elements with f's four.
    EXPECT_EQ(Eval("CopyMem(g, f)"), "str\t");
    EXPECT_EQ(Elements("g"), "[4]0|0|0|0");
}

TEST_F(SysFuncTest, VariablesAndCalc) {
    Var(PT_INT, "x");
    // self holds an expression that calls Calc on itself.
    Var(PT_STR, "self", "Calc(self)");
    // Variable lookups ignore case and include built-ins such as @Pi, and AssignTemp answers FALSE
    // for a missing name. In Calc, "=" assigns and the result text is "TRUE", while an incomplete
    // or blank text gives empty text. The nested Calc result has four characters, so the outer
    // Copy takes "bcde", which shows the outer arguments survived the nested evaluation.
    RunTable({
        {"VarExists(\"X\")", "bool\tTRUE"},
        {"VarExists(\"nothing\")", "bool\tFALSE"},
        {"VarExists(\"@Pi\")", "bool\tTRUE"},
        {"AssignTemp(\"x\")", "bool\tTRUE"},
        {"AssignTemp(\"nothing\")", "bool\tFALSE"},
        {"Calc(\"x = 1\")", "str\tTRUE"},
        {"Calc(\"x = \")", "str\t"},
        {"Calc(\"   \")", "str\t"},
        {"Calc(\"x = 1 / 0\")", "str\tTRUE"},
        // The nested evaluation's temporaries do not overwrite the caller's.
        {"Copy(\"abcdefgh\", 2, Length(Calc(\"x + 1\")))", "str\tbcde"},
        {"Calc(\"x = (2 + 3) * 4\")", "str\tTRUE"},
        {"Calc(self)", "str\tTRUE"}, // nests a few levels and stops
    });
    // The last assignment, (2 + 3) * 4, leaves 20, and the successful AssignTemp left TempTarget
    // at "x".
    EXPECT_EQ(ParamCollection->FindItem("x")->GetAsInt(), 20);
    EXPECT_EQ(ParamCollection->TempTarget, "x");
}

TEST_F(SysFuncTest, ArgumentErrors) {
    // Argument counts are checked at compile time and reported with the function name. Function
    // names are matched with case, so "length" is unknown.
    RunTable({
        {"Length()", "error:Length 引数の数が不正です"},
        {"Copy(\"a\")", "error:Copy 引数の数が不正です"},
        {"Copy(\"a\", 1, 2, 3)", "error:Copy 引数の数が不正です"},
        {"length(\"a\")", "error:\"length\" 関数名がありません"},
    });
    // A constant where a variable is needed names the function.
    struct Case {
        int32_t k;
        const char* message;
    } cases[] = {{4, "GetArraySize:変数が見つかりません"},
                 {21, "SetArray:変数が見つかりません"},
                 {22, "FillMem:変数が見つかりません"},
                 {23, "CopyMem:変数が見つかりません"}};
    // The calls go straight to the dispatcher with plain int values rather than collection items,
    // so functions that need a variable refuse them. Reaching ADD_FAILURE means no error was
    // thrown.
    for (const Case& c : cases) {
        TParamList args;
        args.push_back(std::make_unique<TParamInt>());
        args.push_back(std::make_unique<TParamInt>());
        TParamStr D;
        try {
            SysFuncMan->CallFunction(D, c.k, 1, args);
            ADD_FAILURE() << c.k;
        } catch (const EVobeError& e) {
            EXPECT_EQ(SjisToUtf8(e.Message()), c.message);
        }
    }
    // A damaged page with a wrong count is refused by the dispatcher too.
    TParamList none;
    TParamStr D;
    // A count of -1 throws even with an empty list.
    EXPECT_THROW(SysFuncMan->CallFunction(D, 5, -1, none), EVobeError);
}

// The table has no 81 and two 131s; the stored form carries IsDelimiter as 81 and GetEnabled as 131.
TEST_F(SysFuncTest, StoredFunctionNumbers) {
    struct Case {
        const char* text;
        int funcId;
        const char* result;
    } cases[] = {
        {"IsDelimiter(\",\", \"a,b\", 2)", 81, "bool\tTRUE"},
        {"GetEnabled(\"nothing\", 0)", 131, "bool\tFALSE"},
    };
    for (const Case& c : cases) {
        // Compiles, saves and reloads, so the function number checked is the one the stored form
        // carries. The call is the second-to-last item of the loaded program.
        TBuildVobeParser build;
        build.Compile(Utf8ToSjis(c.text));
        TMemoryStream stored;
        build.SaveToStream(stored);
        stored.SetPosition(0);
        TVobeParser parser;
        parser.LoadFromStream(stored);
        const TOpeData& call = parser.Items(parser.Count() - 2);
        ASSERT_EQ(call.Op, ocFunc);
        EXPECT_EQ(call.FuncId, c.funcId) << c.text;
        // Running the reloaded program shows that the stored number dispatches to the intended
        // function.
        parser.Execute();
        ASSERT_NE(parser.Result(), nullptr);
        EXPECT_EQ(std::string(TypeName(parser.Result()->GetParamType())) + "\t" + parser.Result()->GetAsStr(),
                  c.result);
    }
}

// The component and game functions with nothing handed in answer as for a missing component.
TEST_F(SysFuncTest, WithoutSceneOrGame) {
    // The calls below leave this variable holding one empty element in place of "x".
    Var(PT_STR, "list", "x");
    // Without a host, lookups fail quietly: ToClientX and ToScreenY return their coordinate
    // unchanged, and index lookups give -1.
    RunTable({
        {"Exists(\"btn\")", "bool\tFALSE"},
        {"GetProp(\"btn\", 0)", "str\t"},
        {"IndexOfMenu(\"menu\", \"a\")", "int\t-1"},
        {"ToClientX(\"btn\", 15)", "int\t15"},
        {"ToScreenY(\"btn\", -3)", "int\t-3"},
        {"ListCompo(list)", "int\t0"},
        {"FileExists(\"a.txt\")", "bool\tFALSE"},
        {"LoadTextFile(list, \"a.txt\")", "bool\tFALSE"},
        {"SaveScreen(\"a.vsk\")", "bool\tFALSE"},
        {"DeleteStack(0)", "bool\tFALSE"},
        {"DBGetActive()", "str\t"},
    });
    EXPECT_EQ(Elements("list"), "[1]");
}

// The file-writing functions with a scene and a game that record what they are asked.
class FileWritingTest : public SysFuncTest, public ISysFuncScene, public ISysFuncGame {
protected:
    // The fixture serves as both scene and game, and the third slot of the host stays empty.
    TSysFuncHost Host() override { return {this, this, nullptr}; }
    // A fixed 320 x 240 scene makes capture sizes predictable.
    bool SceneSize(int32_t& w, int32_t& h) override {
        w = 320;
        h = 240;
        return true;
    }
    bool CaptureToFile(bool back, int32_t w, int32_t h, const std::string& path) override {
        Log += "capture " + std::to_string(back) + " " + std::to_string(w) + "x" + std::to_string(h) + " " +
               path + ";";
        return true;
    }
    bool WriteBaseBitmap(const std::string& path) override {
        Log += "base " + path + ";";
        return true;
    }
    bool WritePictureBitmap(const std::string& name, const std::string& path) override {
        Log += "picture " + name + " " + path + ";";
        // Only the picture named "cached" can be written.
        return name == "cached";
    }
    void PurgePicture(const std::string& name) override { Log += "purge " + name + ";"; }
    std::string BaseFolder() override { return "\\game\\"; }
    std::string WritableGameFolder() override { return "\\save\\"; }
    // Only "bg.vsk" counts as a file the game carries.
    bool FileAvailable(const std::string& name) override { return name == "bg.vsk"; }
    void DeleteAtExit(const std::string& path) override { Log += "exit " + path + ";"; }
    std::string WallpaperPath() override { return "\\data\\vobewall.bmp"; }
    bool SetDesktopWallpaper(const std::string& path, int32_t style) override {
        Log += "wallpaper " + path + " " + std::to_string(style) + ";";
        return false; // the player did not agree
    }
    // Records each request in call order, each entry ending in ';'.
    std::string Log;
};

TEST_F(FileWritingTest, SaveScreenAndWallpaper) {
    // A capture goes to the writable folder with '/' turned into '\' and is followed by a purge of
    // the picture under the name as given. In the second case the trailing 1 adds a
    // delete-at-exit, and 0 with 120 gives a 320x120 capture. A name not ending in .vsk, a
    // negative size, ".." or a drive letter is refused before any call. SetWallPaper writes to
    // WallpaperPath, and style 7 is passed on as 2.
    struct Case {
        const char* text;
        const char* result;
        const char* log;
    } cases[] = {
        {"SaveScreen(\"shot.VSK\")", "bool\tTRUE", "capture 0 320x240 \\save\\shot.VSK;purge shot.VSK;"},
        {"SaveScreen(\"a/b.vsk\", 0, 120, TRUE, 1)", "bool\tTRUE",
         "capture 1 320x120 \\save\\a\\b.vsk;exit \\save\\a\\b.vsk;purge a/b.vsk;"},
        {"SaveScreen(\"shot.bmp\")", "bool\tFALSE", ""},
        {"SaveScreen(\"shot.vsk\", -1)", "bool\tFALSE", ""},
        {"SaveScreen(\"..\\\\shot.vsk\")", "bool\tFALSE", ""},
        {"SaveScreen(\"c:\\\\shot.vsk\")", "bool\tFALSE", ""},
        {"SetWallPaper(\"\", 1)", "bool\tFALSE",
         "base \\data\\vobewall.bmp;wallpaper \\data\\vobewall.bmp 1;"},
        {"SetWallPaper(\"\", 7)", "bool\tFALSE",
         "base \\data\\vobewall.bmp;wallpaper \\data\\vobewall.bmp 2;"},
        {"SetWallPaper(\"bg.vsk\", 0)", "bool\tFALSE", ""}, // a file the game carries sets nothing
        {"SetWallPaper(\"cached\", 0)", "bool\tFALSE",
         "picture cached \\data\\vobewall.bmp;wallpaper \\data\\vobewall.bmp 0;"},
    };
    for (const Case& c : cases) {
        // Log is cleared per case, so each expected log covers one evaluation only.
        Log.clear();
        EXPECT_EQ(Eval(c.text), c.result) << c.text;
        EXPECT_EQ(Log, c.log) << c.text;
    }
}

// A safe name is relative and non-empty, with either separator. A ".." segment, a leading
// separator, a drive prefix with or without a backslash, or a trailing separator makes it unsafe.
TEST(SafeGameFileName, Names) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"shot.vsk", true},     {"save\\shot.vsk", true}, {"save/shot.vsk", true}, {"", false},
        {"..\\x.vsk", false},   {"a\\..\\..\\x", false},  {"a/../x", false},       {"\\x.vsk", false},
        {"/etc/passwd", false}, {"C:\\x.vsk", false},     {"c:x.vsk", false},      {"dir\\", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafeGameFileName(c.name), c.safe) << c.name;
}

} // namespace
} // namespace vobe

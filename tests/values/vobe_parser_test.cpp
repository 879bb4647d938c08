// Expressions: the compiler's operation lists, the stored form, and evaluation against the store.
#include <gtest/gtest.h>

#include <functional>

#include "archive/stream.h"
#include "core/error.h"
#include "platform/cp932.h"
#include "values/build_vobe_parser.h"
#include "values/param_collection.h"
#include "values/vobe_parser.h"

namespace vobe {
namespace {

// Returns the message of an EVobeError thrown by f, converted from Shift JIS to UTF-8, or "(no
// error)" when f returns normally. Any other exception is not caught here, so it fails the test
// instead.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EVobeError& e) {
        return SjisToUtf8(e.Message());
    }
    return "(no error)";
}

// The operation list of a text, one line per operation as `vobetool expr ops` prints it (UTF-8), or
// "error:" and the message.
std::string Ops(const std::string& utf8) {
    // Round-trips the compiled list through a stream before formatting. The listing therefore
    // shows what the stored form keeps, not only the builder's in-memory list.
    try {
        TBuildVobeParser build;
        build.Compile(Utf8ToSjis(utf8));
        TMemoryStream m;
        build.SaveToStream(m);
        // Rewinds so that LoadFromStream starts at the count written first.
        m.SetPosition(0);
        TVobeParser parser;
        parser.LoadFromStream(m);
        std::string out;
        for (int32_t i = 0; i < parser.Count(); ++i) out += SjisToUtf8(FormatOperation(parser, i)) + "\n";
        return out;
    } catch (const EVobeError& e) {
        return "error:" + SjisToUtf8(e.Message());
    }
}

// The rules traced in these cases are as follows. An expression without an assignment ends in
// ____arg. Unary minus becomes 0 minus its operand, and unary plus disappears. An element write
// goes through a ____d_ temporary made by ocDimTo and then an ocTo into it. Temporary numbers are
// not reused when a copy is dropped, so "(a + 1) * 2" starts at ____1. $10 is hexadecimal 16,
// while lowercase true is a variable name.
TEST(Compiler, OperationLists) {
    struct Case {
        const char* text;
        const char* ops;
    } cases[] = {
        {"a = b + c * 2", "ocMul\t____0\tvar:c\tint:2\n"
                          "ocPlus\t____1\tvar:b\tvar:____0\n"
                          "ocTo\ta\tvar:____1\n"},
        // The group took ____0, its sum ____1; the copy ____0 := ____1 is gone.
        {"(a + 1) * 2", "ocPlus\t____1\tvar:a\tint:1\n"
                        "ocMul\t____2\tvar:____1\tint:2\n"
                        "ocTo\t____arg\tvar:____2\n"},
        {"a[i + 1] = 5", "ocPlus\t____2\tvar:i\tint:1\n"
                         "ocDimTo\t____d_0\tvar:a\tvar:____2\n"
                         "ocTo\t____d_0\tint:5\n"},
        {"-x", "ocMinus\t____0\tint:0\tvar:x\n"
               "ocTo\t____arg\tvar:____0\n"},
        // The argument is stripped once, to (a) + (b), and not further.
        {"Max(((a) + (b)), 1)", "ocTo\t____2\tvar:b\n"
                                "ocTo\t____3\tvar:a\n"
                                "ocPlus\t____4\tvar:____3\tvar:____2\n"
                                "ocFunc\t____0\tfunc:Max\tvar:____4\tint:1\n"
                                "ocTo\t____arg\tvar:____0\n"},
        {"a = -x * 2", "ocMinus\t____0\tint:0\tvar:x\n"
                       "ocMul\t____1\tvar:____0\tint:2\n"
                       "ocTo\ta\tvar:____1\n"},
        {"a - - b", "ocMinus\t____0\tint:0\tvar:b\n"
                    "ocMinus\t____1\tvar:a\tvar:____0\n"
                    "ocTo\t____arg\tvar:____1\n"},
        {"a * +b", "ocMul\t____0\tvar:a\tvar:b\n"
                   "ocTo\t____arg\tvar:____0\n"},
        // Comparisons bind tighter than ++, ++ tighter than the bitwise operators.
        {"a | b ^ c & d ++ e == f", "ocEqual\t____0\tvar:e\tvar:f\n"
                                    "ocComboStr\t____1\tvar:d\tvar:____0\n"
                                    "ocAnd\t____2\tvar:c\tvar:____1\n"
                                    "ocXor\t____3\tvar:b\tvar:____2\n"
                                    "ocOr\t____4\tvar:a\tvar:____3\n"
                                    "ocTo\t____arg\tvar:____4\n"},
        {"a << 1 >= b >> 2 <> c", "ocShiftL\t____0\tvar:a\tint:1\n"
                                  "ocShiftR\t____1\tvar:b\tint:2\n"
                                  "ocEBig\t____2\tvar:____0\tvar:____1\n"
                                  "ocNEqual\t____3\tvar:____2\tvar:c\n"
                                  "ocTo\t____arg\tvar:____3\n"},
        {"x = 7 % 3 / 2 - 1 <= 0 < 1 > 2", "ocMod\t____0\tint:7\tint:3\n"
                                           "ocDiv\t____1\tvar:____0\tint:2\n"
                                           "ocMinus\t____2\tvar:____1\tint:1\n"
                                           "ocESmall\t____3\tvar:____2\tint:0\n"
                                           "ocSmall\t____4\tvar:____3\tint:1\n"
                                           "ocBig\t____5\tvar:____4\tint:2\n"
                                           "ocTo\tx\tvar:____5\n"},
        // Literals with escapes; constants of every kind.
        {"s = \"a\\\"b\\\\c\\nd\\t\" ++ \"日本\"", "ocTo\t____0\tstr:\"a\"b\\c\r\nd\\t\"\n"
                                                   "ocTo\t____1\tstr:\"日本\"\n"
                                                   "ocComboStr\t____2\tvar:____0\tvar:____1\n"
                                                   "ocTo\ts\tvar:____2\n"},
        {"f = 1.5 + 1e3 + TRUE + FALSE + true + $10", "ocPlus\t____0\tfloat:1.5\tfloat:1000\n"
                                                      "ocPlus\t____1\tvar:____0\tbool:TRUE\n"
                                                      "ocPlus\t____2\tvar:____1\tbool:FALSE\n"
                                                      "ocPlus\t____3\tvar:____2\tvar:true\n"
                                                      "ocPlus\t____4\tvar:____3\tint:16\n"
                                                      "ocTo\tf\tvar:____4\n"},
        // Calls: nested, no arguments, an index argument, an array argument.
        // The last call first; an index argument is compiled into a temporary of its own.
        {"x = Max(Min(a, 1), b[2, j])", "ocFunc\t____0\tfunc:Min\tvar:a\tint:1\n"
                                        "ocDimTo\t____d_3\tvar:b\tint:2\tvar:j\n"
                                        "ocTo\t____2\tvar:____d_3\n"
                                        "ocFunc\t____1\tfunc:Max\tvar:____0\tvar:____2\n"
                                        "ocTo\tx\tvar:____1\n"},
        {"DBDelete()", "ocFunc\t____0\tfunc:DBDelete\n"
                       "ocTo\t____arg\tvar:____0\n"},
        {"t[k[0]] = 変数", "ocDimTo\t____d_0\tvar:k\tint:0\n"
                           "ocDimTo\t____d_1\tvar:t\tvar:____d_0\n"
                           "ocTo\t____d_1\tvar:変数\n"},
        {"x", "ocTo\t____arg\tvar:x\n"},
        // Blanks do not separate operands.
        {"a b", "ocTo\t____arg\tvar:a b\n"},
        {"", "ocTo\t____arg\tvar:\n"},
        // A trail byte 0x5C (ソ) is never a backslash, 0x5B never a bracket.
        {"\"ソ\" ++ ソ[1]", "ocTo\t____0\tstr:\"ソ\"\n"
                            "ocDimTo\t____d_1\tvar:ソ\tint:1\n"
                            "ocComboStr\t____2\tvar:____0\tvar:____d_1\n"
                            "ocTo\t____arg\tvar:____2\n"},
    };
    // Streaming the text into the failure message names the failing case.
    for (const auto& c : cases) EXPECT_EQ(Ops(c.text), c.ops) << c.text;
}

// Unbalanced brackets, chained assignments and missing operands all give the syntax error, and an
// empty index gives the index error. Argument counts are checked while compiling. Function names
// must match in case, so "length" is unknown.
TEST(Compiler, Errors) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"a = b = c", "error:構文エラー"},
        {"(a + 1", "error:構文エラー"},
        {"a + 1)", "error:構文エラー"},
        {")a(", "error:構文エラー"},
        {"a[1", "error:構文エラー"},
        {"a]1[", "error:構文エラー"},
        {"+ [1]", "error:構文エラー"},
        {"a[]", "error:配列の添え字が不正です"},
        {"a[ ]", "error:配列の添え字が不正です"},
        {"x = ", "error:構文エラー"},
        {"= 1", "error:構文エラー"},
        {"a +", "error:構文エラー"},
        {"* a", "error:構文エラー"},
        {"\"open", "error:構文エラー"},
        {"f(x[1)", "error:構文エラー"},
        {"Length(s, 1)", "error:Length 引数の数が不正です"},
        {"Copy(s)", "error:Copy 引数の数が不正です"},
        {"length(s)", "error:\"length\" 関数名がありません"},
        {"Nope()", "error:\"Nope\" 関数名がありません"},
    };
    for (const auto& c : cases) EXPECT_EQ(Ops(c.text), c.error) << c.text;
}

// A compile that throws keeps the operations it had already appended. Clear empties the builder so
// that the next compile starts from nothing.
TEST(Compiler, FailedCompilationKeepsWhatItAppended) {
    TBuildVobeParser build;
    EXPECT_EQ(ErrorOf([&] { build.Compile("\"a\" + (b"); }), "構文エラー");
    // The string literal's copy into a temporary was appended before the unclosed group failed.
    EXPECT_EQ(build.Count(), 1);
    build.Clear();
    build.Compile("x");
    // After Clear, the only operation is the plain copy into ____arg, so nothing from the failed
    // compile is left in front of it.
    EXPECT_EQ(build.Items(0).Dest, "____arg");
}

// In the stored form, an int32 operation count comes first. Each operation is then an op byte, its
// destination string, an int32 operand count, and the operands. Each operand is a kind byte (0
// name, 1 int32, 2 extended, 3 bool byte, 4 string) followed by its value.
TEST(StoredForm, BytesOfEachOperandKind) {
    TBuildVobeParser build;
    build.Compile("y = IntToStr(x, 2) + 1.5 + TRUE + \"s\"");
    TMemoryStream m;
    build.SaveToStream(m);
    TMemoryStream expect;
    // These four count bytes are skipped when the lists are joined, and lit's count of 6 heads the
    // whole list.
    WriteInt32(expect, 5);
    // ocFunc: K counts the arguments only; the function number follows K.
    WriteByte(expect, ocFunc);
    // This is ____1 because ____0 already went to the "s" literal, which is compiled before
    // anything else.
    WriteStr(expect, "____1");
    WriteInt32(expect, 2);
    // This byte is the function number, written between K and the arguments.
    WriteByte(expect, 0);
    WriteByte(expect, 0);
    WriteStr(expect, "x");
    // Kind 1 means an int32 follows; here it is the call's second argument, 2.
    WriteByte(expect, 1);
    WriteInt32(expect, 2);
    WriteByte(expect, ocPlus);
    WriteStr(expect, "____2");
    WriteInt32(expect, 2);
    WriteByte(expect, 0);
    WriteStr(expect, "____1");
    // Kind 2 means the float constant 1.5 follows in extended precision.
    WriteByte(expect, 2);
    WriteExtended(expect, 1.5L);
    WriteByte(expect, ocPlus);
    WriteStr(expect, "____3");
    WriteInt32(expect, 2);
    WriteByte(expect, 0);
    WriteStr(expect, "____2");
    // Kind 3 means a single byte follows, 1 for TRUE.
    WriteByte(expect, 3);
    WriteByte(expect, 1);
    WriteByte(expect, ocPlus);
    WriteStr(expect, "____4");
    WriteInt32(expect, 2);
    WriteByte(expect, 0);
    WriteStr(expect, "____3");
    // The string operand appears as the name of the temporary that holds it, not as kind 4.
    WriteByte(expect, 0);
    WriteStr(expect, "____0");
    WriteByte(expect, ocTo);
    WriteStr(expect, "y");
    WriteInt32(expect, 1);
    WriteByte(expect, 0);
    WriteStr(expect, "____4");
    // ____0 := "s" came first.
    TMemoryStream lit;
    WriteInt32(lit, 6);
    WriteByte(lit, ocTo);
    WriteStr(lit, "____0");
    WriteInt32(lit, 1);
    // Kind 4 means the literal's text follows.
    WriteByte(lit, 4);
    WriteStr(lit, "s");
    std::vector<uint8_t> want = lit.Bytes();
    // Appends expect without its own count, so the six operations follow lit's count in the order
    // they were compiled.
    want.insert(want.end(), expect.Bytes().begin() + 4, expect.Bytes().end());
    EXPECT_EQ(m.Bytes(), want);

    // Loading and saving again gives the same bytes; so does a copy made by Assign.
    m.SetPosition(0);
    // Saving after a load, or after Assign from a loaded parser, must reproduce the compiler's
    // bytes exactly.
    TVobeParser p, q;
    p.LoadFromStream(m);
    q.Assign(p);
    TMemoryStream again, copied;
    p.SaveToStream(again);
    q.SaveToStream(copied);
    EXPECT_EQ(again.Bytes(), want);
    EXPECT_EQ(copied.Bytes(), want);
}

TEST(StoredForm, DamagedInputIsRefused) {
    TBuildVobeParser build;
    build.Compile("a = Copy(\"abc\", b[1], 2.5) ++ TRUE");
    TMemoryStream m;
    build.SaveToStream(m);
    const std::vector<uint8_t> full = m.Bytes();
    // Every proper prefix must be refused. Cut 0 is an empty stream with no count at all.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        TReadOnlyMemoryStream part(full.data(), static_cast<int64_t>(cut));
        TVobeParser p;
        EXPECT_NE(ErrorOf([&] { p.LoadFromStream(part); }), "(no error)") << cut;
    }
    // Counts far beyond the data.
    for (std::vector<uint8_t> bytes :
         {std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 0, 0, 0, 0, 0},
          std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}}) {
        // The load must fail with an EVobeError specifically, because ErrorOf lets any other
        // exception escape and fail the test.
        TReadOnlyMemoryStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
        TVobeParser p;
        EXPECT_NE(ErrorOf([&] { p.LoadFromStream(s); }), "(no error)");
    }
}

// ---- evaluation ----------------------------------------------------------------------------------------

class EvalTest : public ::testing::Test {
protected:
    // Each test gets a fresh global store, so variables never leak between tests.
    void SetUp() override { CreateParamCollection(); }
    // Tests point SysFunctions at fakes on their own stack, so it is cleared before the store is
    // freed.
    void TearDown() override {
        SysFunctions = nullptr;
        FreeParamCollection();
    }
    TParamCollection& S() { return *ParamCollection; }
    // Adds a variable and sets it from text, so the value goes through the type's conversion from
    // a string. Names and values are converted to Shift JIS for the store.
    TParamCollectionItem* Var(TParamType t, const std::string& name, const std::string& value) {
        TParamCollectionItem* item = S().AddNamedParam(t, Utf8ToSjis(name));
        item->SetAsStr(Utf8ToSjis(value));
        return item;
    }
    // One evaluation of p: "type:value" of its result, or "none"; no temporary stays in the store.
    static std::string Shown(TVobeParser& p) {
        // Comparing counts before and after proves every temporary the evaluation created was
        // removed again.
        const int32_t before = ParamCollection->Count();
        p.Execute();
        EXPECT_EQ(ParamCollection->Count(), before);
        if (!p.Result()) return "none";
        // The table is indexed by GetParamType, so the type values must run from 0 to 4 in this
        // order.
        static const char* names[] = {"ref", "int", "float", "bool", "str"};
        return std::string(names[p.Result()->GetParamType()]) + ":" + SjisToUtf8(p.Result()->GetAsStr());
    }
    // "type:value" of the result, or "none".
    std::string Eval(const std::string& text) {
        TBuildVobeParser build;
        build.Compile(Utf8ToSjis(text));
        TMemoryStream m;
        build.SaveToStream(m);
        m.SetPosition(0);
        TVobeParser p;
        p.LoadFromStream(m);
        const int32_t before = S().Count();
        p.Execute();
        EXPECT_EQ(S().Count(), before) << "temporaries left behind by " << text;
        if (!p.Result()) return "none";
        static const char* names[] = {"ref", "int", "float", "bool", "str"};
        return std::string(names[p.Result()->GetParamType()]) + ":" + SjisToUtf8(p.Result()->GetAsStr());
    }
};

// The right operand is converted to the left operand's type before the operation. Traced: "2 * f"
// is 2 * 2 = 4, and "-f" is 0 - 2 = -2. A string temporary still adds numerically ("12" + "30"
// gives 42), but minus gives an int. Int overflow wraps: 2147483647 + 1 gives -2147483648, and
// 65536 * 65536 gives 0.
TEST_F(EvalTest, OperationsAndTemporaryTypes) {
    Var(PT_INT, "i", "7");
    Var(PT_FLOAT, "f", "2.5");
    Var(PT_STR, "s", "12");
    // A bool compares equal to 5 because 5 converts to TRUE on the bool side.
    Var(PT_BOOL, "b", "TRUE");
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        // Operand 0 alone decides the temporary's type.
        {"1 + 2.5", "int:3"},
        {"2.5 + 1", "float:3.5"},
        {"f * 2", "float:5"},
        {"2 * f", "int:4"},
        {"\"12\" + \"30\"", "str:42"},
        {"s + 1", "str:13"},
        {"s - 1", "int:11"},
        {"b + 1", "int:2"},
        {"7 / 2", "int:3"},
        {"-7 / 2", "int:-3"},
        {"7 % -2", "int:1"},
        {"-7 % 2", "int:-1"},
        {"f / 2", "float:1.25"},
        {"1 << 33", "int:2"},
        {"-1 >> 28", "int:15"},
        {"1 << 31", "int:-2147483648"},
        {"2147483647 + 1", "int:-2147483648"},
        {"65536 * 65536", "int:0"},
        {"6 | 9", "int:15"},
        {"6 & 3", "int:2"},
        {"6 ^ 3", "int:5"},
        {"f ++ i", "str:2.57"},
        {"i ++ b", "str:7TRUE"},
        // Comparisons by the type of operand 0.
        {"\"abc\" < \"abd\"", "bool:TRUE"},
        {"\"10\" < \"9\"", "bool:TRUE"},
        {"10 < 9", "bool:FALSE"},
        {"s < 9", "bool:TRUE"},
        {"9 > s", "bool:FALSE"},
        {"\"a\" == \"A\"", "bool:FALSE"},
        {"\"あ\" > \"z\"", "bool:TRUE"},
        {"f >= 2.5", "bool:TRUE"},
        {"f <> 2.5", "bool:FALSE"},
        {"b == 5", "bool:TRUE"},
        {"i <= 7", "bool:TRUE"},
        {"i", "int:7"},
        {"\"x\"", "str:x"},
        {"TRUE", "bool:TRUE"},
        {"@Pi", "float:3.14159265358979"},
        {"-i", "int:-7"},
        {"-f", "int:-2"},
        // Errors end the evaluation silently, with no result.
        {"1 / 0", "none"},
        {"1 % 0", "none"},
        {"f / 0", "none"},
        {"(0 - 2147483647 - 1) / -1", "none"},
        {"x + 1", "none"},
        {"Length(s)", "none"},
    };
    // Division by zero, the one overflowing division, an unknown variable and a function call with
    // no dispatcher all end with no result.
    for (const auto& c : cases) EXPECT_EQ(Eval(c.text), c.result) << c.text;
}

// The destination's type decides the stored value. 2.9 truncates to 2, and 3 * 4 is stored as the
// text "12".
TEST_F(EvalTest, AssignmentsConvertToTheDestination) {
    TParamCollectionItem* i = Var(PT_INT, "i", "0");
    TParamCollectionItem* s = Var(PT_STR, "s", "");
    TParamCollectionItem* b = Var(PT_BOOL, "b", "FALSE");
    TParamCollectionItem* f = Var(PT_FLOAT, "f", "0");
    // An assignment leaves no result of its own.
    EXPECT_EQ(Eval("i = 2.9"), "none");
    EXPECT_EQ(i->GetAsInt(), 2);
    Eval("s = 3 * 4");
    EXPECT_EQ(s->GetAsStr(), "12");
    Eval("b = \"TRUE\"");
    EXPECT_TRUE(b->GetAsBool());
    // Int division happens before the conversion to float, so f gets 3, not 3.5.
    Eval("f = 7 / 2");
    EXPECT_EQ(f->GetAsFloat(), 3);
    Eval("f = 7.0 / 2");
    EXPECT_EQ(f->GetAsFloat(), 3.5L);
    // A failing operation leaves its destination as it was.
    Eval("i = 5 / 0");
    EXPECT_EQ(i->GetAsInt(), 2);
    // @TextDelay writes straight into the store's field: 2 * 10 gives 20.
    Eval("@TextDelay = i * 10");
    EXPECT_EQ(S().TextDelay, 20);
}

// Elements are stored row-major, so with dimensions {2, 3}, [1, 2] is flat index 1 * 3 + 2 = 5.
TEST_F(EvalTest, ArraysAndReferences) {
    TParamCollectionItem* a = Var(PT_INT, "a", "0");
    a->SetDims({2, 3});
    Var(PT_INT, "i", "1");
    // With i = 1, the indices are [1, 2], which is flat element 5.
    Eval("a[i, i + 1] = 5");
    EXPECT_EQ(a->GetIntAt(5), 5);
    EXPECT_EQ(a->GetCount(), 6); // an element write keeps the array
    EXPECT_EQ(Eval("a[1, 2] * 2"), "int:10");
    EXPECT_EQ(Eval("a[1,2] == 5"), "bool:TRUE");
    Eval("a[0, 0] = a[1, 2] + 1");
    EXPECT_EQ(a->GetIntAt(0), 6);
    // Wrong index counts and positions end the evaluation.
    EXPECT_EQ(Eval("a[2, 0]"), "none");
    EXPECT_EQ(Eval("a[1]"), "none");
    EXPECT_EQ(Eval("a[0, -1]"), "none");
    // A scalar is one dimension of size 1.
    TParamCollectionItem* x = Var(PT_STR, "x", "s");
    // The int 4 is converted to the scalar string's type, giving "4".
    Eval("x[0] = 4");
    EXPECT_EQ(x->GetAsStr(), "4");
    EXPECT_EQ(Eval("x[1]"), "none");
    // A reference variable stands for its element: reads and writes go through.
    TParamCollectionItem* r = S().AddNamedParam(PT_NONE, "r");
    S().BindElement(*r->GetParam().AsVar(), "a", {0, 1});
    Eval("r = 9");
    EXPECT_EQ(a->GetIntAt(1), 9);
    EXPECT_EQ(Eval("r + 1"), "int:10");
    // The scalar write into the whole array makes it a scalar.
    Eval("a = 3");
    EXPECT_EQ(a->GetCount(), 1);
    EXPECT_EQ(Eval("r"), "none"); // element 1 is gone
    // System arrays.
    EXPECT_EQ(Eval("@KeyPush[13]"), "bool:FALSE");
    // 258 lies outside @KeyPush's range, so the read ends with no result.
    EXPECT_EQ(Eval("@KeyPush[258]"), "none");
}

// Built by hand: a := 1, then ____0 := 1 / 0, then c := 2. The division stops the run, so a keeps
// its write and c is never written. The temporary ____0 is still removed, and no result is left.
TEST_F(EvalTest, ErrorsKeepWhatWasDoneAndTemporariesGo) {
    TParamCollectionItem* a = Var(PT_INT, "a", "0");
    TParamCollectionItem* c = Var(PT_INT, "c", "0");
    TVobeParser p;
    // Appends one operation whose operands are moved in, so p owns them.
    auto add = [&](uint8_t op, const std::string& dest, std::vector<std::unique_ptr<TCustomParam>> operands) {
        auto d = std::make_unique<TOpeData>();
        d->Op = op;
        d->Dest = dest;
        d->Operands = std::move(operands);
        p.Add(std::move(d));
    };
    // Makes an int constant operand.
    auto num = [](int32_t v) {
        auto x = std::make_unique<TParamInt>();
        x->SetAsInt(v);
        return x;
    };
    std::vector<std::unique_ptr<TCustomParam>> ops1, ops2, ops3;
    ops1.push_back(num(1));
    add(ocTo, "a", std::move(ops1));
    ops2.push_back(num(1));
    ops2.push_back(num(0));
    add(ocDiv, "____0", std::move(ops2));
    ops3.push_back(num(2));
    add(ocTo, "c", std::move(ops3));
    p.Execute();
    EXPECT_EQ(a->GetAsInt(), 1);
    EXPECT_EQ(c->GetAsInt(), 0);
    EXPECT_EQ(S().FindItem("____0"), nullptr);
    EXPECT_EQ(p.Result(), nullptr);
}

TEST_F(EvalTest, UnknownOperationsAndExistingTemporaryNames) {
    // An existing variable of a temporary's name is used unchanged and survives.
    TParamCollectionItem* t = Var(PT_STR, "____0", "old");
    EXPECT_EQ(Eval("(1 + 2) * 3"), "int:9");
    EXPECT_NE(S().FindItem("____0"), nullptr);
    // Here ____0 := 2 * 3 goes into the existing string variable as "6". Then 1 + ____0 is an int
    // temporary, giving 7.
    EXPECT_EQ(Eval("1 + 2 * 3"), "int:7");
    EXPECT_EQ(t->GetAsStr(), "6");

    // Codes without an operation do nothing into an existing variable and fail into a new temporary.
    TMemoryStream m;
    // Two operations are written by hand. The first has code 33 into the existing ____0 with the
    // int operand 5, and the second has code 0 into the new name ____x with no operands.
    WriteInt32(m, 2);
    WriteByte(m, 33);
    WriteStr(m, "____0");
    WriteInt32(m, 1);
    WriteByte(m, 1);
    WriteInt32(m, 5);
    WriteByte(m, 0);
    WriteStr(m, "____x");
    WriteInt32(m, 0);
    m.SetPosition(0);
    TVobeParser p;
    p.LoadFromStream(m);
    // A code with no operation name is printed as its number.
    EXPECT_EQ(SjisToUtf8(FormatOperation(p, 0)), "33\t____0\tint:5");
    const int32_t before = S().Count();
    p.Execute();
    // The failed temporary ____x is removed, and ____0 keeps "6".
    EXPECT_EQ(S().Count(), before);
    EXPECT_EQ(t->GetAsStr(), "6");
}

// r is a reference bound to nothing. Reading the result throws a message naming ____arg, and the
// store count shows the temporaries were removed even though the exception escaped Execute.
TEST_F(EvalTest, FetchingAnUnboundReferenceResultRaises) {
    S().AddNamedParam(PT_NONE, "r");
    TBuildVobeParser build;
    build.Compile("r");
    TMemoryStream m;
    build.SaveToStream(m);
    m.SetPosition(0);
    TVobeParser p;
    p.LoadFromStream(m);
    const int32_t before = S().Count();
    EXPECT_EQ(ErrorOf([&] { p.Execute(); }), "____arg:不正な変数です");
    EXPECT_EQ(S().Count(), before);
}

TEST_F(EvalTest, LocalVariablesAreFoundAtEachEvaluation) {
    TParamCollectionItem* g = Var(PT_INT, "x", "1");
    TParamCollectionItem* l = Var(PT_INT, "x", "2");
    l->Local = true;
    l->Depth = 3;
    TBuildVobeParser build;
    build.Compile("x * 10");
    TMemoryStream m;
    build.SaveToStream(m);
    m.SetPosition(0);
    TVobeParser p;
    p.LoadFromStream(m);
    p.Execute();
    // The depth is still below the local's 3, so the global x = 1 is found.
    EXPECT_EQ(p.Result()->GetAsInt(), 10);
    S().CurrentDepth = 3;
    // The same loaded parser finds the local once CurrentDepth reaches 3, so names are looked up
    // again at each Execute.
    p.Execute();
    EXPECT_EQ(p.Result()->GetAsInt(), 20);
    // Confirms that AddNamedParam added a second x rather than returning the first.
    EXPECT_NE(g, l);
}

// A dispatcher that records what it was given.
struct FakeFunctions : ISysFunctions {
    // These initial values differ from anything a call sets, so the tests can tell whether
    // CallFunction ran.
    int32_t k = -1, lastIndex = -2;
    TParamType destType = 99;
    void CallFunction(TCustomParam& D, int32_t func, int32_t last, const TParamList& args) override {
        k = func;
        lastIndex = last;
        destType = D.GetParamType();
        // Returns the byte length of the first argument, so "abcdef" gives 6.
        if (func == 6) D.SetAsInt(static_cast<int32_t>(args[0]->GetAsStr().size())); // JLength, roughly
        // Writes into the argument itself, to show that a variable passed to a call is changed.
        if (func == 9) args[0]->SetAsStr("cut");                                     // Delete
    }
};

// The fake records the function number, the last argument index and the destination's type.
// JLength(s) + 1 is 6 + 1 = 7, and the last index is 0 for a single argument.
TEST_F(EvalTest, FunctionCallsGetTheirResultTypes) {
    FakeFunctions fake;
    SysFunctions = &fake;
    Var(PT_STR, "s", "abcdef");
    EXPECT_EQ(Eval("JLength(s) + 1"), "int:7");
    EXPECT_EQ(fake.k, 6);
    EXPECT_EQ(fake.lastIndex, 0);
    // A function returning nothing leaves an empty text; its variable argument is written.
    EXPECT_EQ(Eval("Delete(s, 2, 3)"), "str:");
    EXPECT_EQ(S().FindItem("s")->GetAsStr(), "cut");
    EXPECT_EQ(fake.lastIndex, 2);
    Eval("Sin(1)");
    EXPECT_EQ(fake.destType, PT_FLOAT);
    // GetProp takes the property's type from the low byte of its id.
    Eval("GetProp(\"c\", 3)");
    EXPECT_EQ(fake.destType, PT_INT);
    // 256 + 25 = 281, whose low byte 25 selects bool.
    Eval("GetProp(\"c\", 256 + 25)");
    EXPECT_EQ(fake.destType, PT_BOOL);
    Eval("GetProp(\"c\", 0)");
    EXPECT_EQ(fake.destType, PT_STR);
    fake.destType = 99;
    // For 162 the dispatcher is never called, and the expression gives no result.
    EXPECT_EQ(Eval("GetProp(\"c\", 162)"), "none");
    EXPECT_EQ(fake.destType, 99);
    EXPECT_EQ(Eval("DBInsert()"), "bool:FALSE");
    // With no arguments the last index is -1. The bool destination stays FALSE because the fake
    // writes nothing.
    EXPECT_EQ(fake.lastIndex, -1);
}

// ---- kept resolutions ------------------------------------------------------------------------------
// An expression keeps the store's answer for each of its names and its temporaries between
// evaluations; every change of the store between two evaluations of one compiled expression must show
// in the second.

// @Result's source: the running call's result value, switched by the test.
struct TSwitchedResult : ISysCallValues {
    // The test points Value at a different parameter between the two evaluations.
    TCustomParam* Value = nullptr;
    TCustomParam* ResultParam() override { return Value; }
};

// A function that writes its result only while asked to.
struct TSometimesWrites : ISysFunctions {
    // When false, the call leaves its destination untouched.
    bool Write = true;
    void CallFunction(TCustomParam& D, int32_t, int32_t, const TParamList&) override {
        if (Write) D.SetAsInt(7);
    }
};

// Each case compiles one expression and evaluates it, then changes the store, then evaluates it
// twice more. The second and third results must agree, so a refreshed lookup must also stay
// correct.
TEST_F(EvalTest, EachEvaluationSeesTheStoreAsItIsNow) {
    TSwitchedResult results;
    TParamInt r1, r2;
    r1.SetAsInt(3);
    r2.SetAsInt(4);
    TSometimesWrites writer;
    auto named = [](TParamType t, const std::string& name, const std::string& value) {
        TParamCollectionItem* item = ParamCollection->AddNamedParam(t, name);
        item->SetAsStr(value);
        return item;
    };
    auto find = [](const std::string& name) { return ParamCollection->FindItem(name); };
    TParamCollectionItem* newer = nullptr;
    struct TCase {
        const char* What;
        const char* Text;
        std::function<void()> Before, Change;
        const char* First;
        const char* Second;
    };
    const std::vector<TCase> cases = {
        {"created", "x * 10", [] {}, [&] { named(PT_INT, "x", "1"); }, "none", "int:10"},
        {"deleted", "x * 10", [&] { named(PT_INT, "x", "1"); },
         [&] { ParamCollection->DeleteItem(find("x")); }, "int:10", "none"},
        {"renamed", "x * 10", [&] { named(PT_INT, "x", "1"), named(PT_INT, "y", "2"); },
         [&] {
             // The lookup of x finds X, so variable names match without regard to case.
             find("x")->SetName("z");
             find("y")->SetName("X");
         },
         "int:10", "int:20"},
        {"a newer global hides nothing", "x * 10", [&] { named(PT_INT, "x", "1"); },
         [&] { named(PT_INT, "x", "2"); }, "int:10", "int:10"},
        {"a new local of the running depth hides the global", "x * 10", [&] { named(PT_INT, "x", "1"); },
         [&] {
             // Adding a local at the current depth 0 makes it the x that is found.
             TParamCollectionItem* l = named(PT_INT, "x", "2");
             l->Local = true;
             l->Depth = 0;
         },
         "int:10", "int:20"},
        {"an existing item made local", "x * 10",
         [&] {
             named(PT_INT, "x", "1");
             newer = named(PT_INT, "x", "2");
         },
         [&] {
             // Here an item's fields are changed in place, and ScopeChanged is called before the
             // next evaluation.
             newer->Local = true;
             newer->Depth = 0;
             ParamCollection->ScopeChanged();
         },
         "int:10", "int:20"},
        {"the depth leaves the local's", "x * 10",
         [&] {
             // A local counts only at its own depth: depth 0 shows it (20), and depth 1 falls back
             // to the global (10).
             named(PT_INT, "x", "1");
             TParamCollectionItem* l = named(PT_INT, "x", "2");
             l->Local = true;
             l->Depth = 0;
         },
         [] { ParamCollection->CurrentDepth = 1; }, "int:20", "int:10"},
        {"the depth reaches the local's", "x * 10",
         [&] {
             named(PT_INT, "x", "1");
             TParamCollectionItem* l = named(PT_INT, "x", "2");
             l->Local = true;
             l->Depth = 2;
         },
         [] { ParamCollection->CurrentDepth = 2; }, "int:10", "int:20"},
        {"a new store", "x * 10", [&] { named(PT_INT, "x", "1"); },
         [&] {
             // Replaces the whole store while p still holds the old store's answers.
             CreateParamCollection();
             named(PT_INT, "x", "3");
         },
         "int:10", "int:30"},
        {"a cleared game", "x * 10", [&] { named(PT_INT, "x", "1"); }, [] { ParamCollection->ClearGame(); },
         "int:10", "none"},
        {"a variable takes a temporary's name", "(x + 1) * 2", [&] { named(PT_INT, "x", "1"); },
         [&] { named(PT_FLOAT, "____1", "0"); }, "int:4", "float:4"},
        {"a temporary's type follows its operand", "x + 1", [&] { named(PT_INT, "x", "1"); },
         [&] {
             // The new x is a string "a", so x + 1 makes a string temporary; "a" counts as 0 here,
             // so the result is "1".
             ParamCollection->DeleteItem(find("x"));
             named(PT_STR, "x", "a");
         },
         "int:2", "str:1"},
        {"a reference moved to another element", "r * 10",
         [&] {
             // The reference r starts at a[1] = 5; the change moves it to a[2] = 6.
             TParamCollectionItem* a = named(PT_INT, "a", "0");
             a->SetDims({3});
             a->SetIntAt(1, 5);
             a->SetIntAt(2, 6);
             ParamCollection->BindElement(*ParamCollection->AddNamedParam(PT_NONE, "r")->GetParam().AsVar(),
                                          "a", {1});
         },
         [&] { ParamCollection->BindElement(*find("r")->GetParam().AsVar(), "a", {2}); }, "int:50", "int:60"},
        {"@Temp stands for another variable", "@Temp * 10",
         [&] {
             named(PT_INT, "a", "1"), named(PT_INT, "b", "2");
             // TempTarget names the variable that @Temp reads.
             ParamCollection->TempTarget = "a";
         },
         [] { ParamCollection->TempTarget = "b"; }, "int:10", "int:20"},
        {"@Result of another call", "@Result * 10",
         [&] {
             // @Result reads through the store's Call source, whose value the test swaps.
             results.Value = &r1;
             ParamCollection->Sources.Call = &results;
         },
         [&] { results.Value = &r2; }, "int:30", "int:40"},
        {"a temporary starts afresh", "JLength(\"\")", [&] { SysFunctions = &writer; },
         [&] { writer.Write = false; }, "int:7", "int:0"},
    };
    // The second result of "a temporary starts afresh" is 0, not 7, so a temporary keeps no value
    // from the previous run.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case starts with a new store and a writer that writes again.
        CreateParamCollection();
        writer.Write = true;
        c.Before();
        TBuildVobeParser build;
        build.Compile(c.Text);
        TMemoryStream m;
        build.SaveToStream(m);
        m.SetPosition(0);
        TVobeParser p;
        p.LoadFromStream(m);
        // The first evaluation fills in the names and temporaries the parser keeps.
        EXPECT_EQ(Shown(p), c.First);
        c.Change();
        EXPECT_EQ(Shown(p), c.Second);
        // A third run checks that the refreshed answers themselves stay right.
        EXPECT_EQ(Shown(p), c.Second) << "evaluated once more";
        // Only the last case sets a dispatcher, so it is cleared before the next case starts.
        SysFunctions = nullptr;
    }
}

} // namespace
} // namespace vobe

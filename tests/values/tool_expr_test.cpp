// vobetool expr ops / eval: the exact lines of the command-line contract, for answers worked out by
// hand from the compiler's and the evaluator's rules.
#include <gtest/gtest.h>

#include "tools/commands.h"

namespace vobe::tool {
namespace {

// Runs the expr command with stdout captured and returns everything it printed, so each test
// compares the whole output at once. A zero exit code is expected even when an expression fails,
// because failures show as "error" lines in the output.
std::string RunExpr(const Args& args) {
    testing::internal::CaptureStdout();
    int rc = ExprCommand(args);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    return out;
}

TEST(ToolExpr, Ops) {
    // Worked: * binds tighter than +, so c * 2 goes into ____0 first, then b + ____0 into ____1,
    // then a := ____1. Temporaries are numbered in the order they are created.
    EXPECT_EQ(RunExpr({"ops", "a = b + c * 2"}), "ocMul\t____0\tvar:c\tint:2\n"
                                                 "ocPlus\t____1\tvar:b\tvar:____0\n"
                                                 "ocTo\ta\tvar:____1\n");
    // The string literal is copied into a temporary of its own before the call uses it. 1.5e1
    // prints as float:15 and FALSE as a bool constant.
    EXPECT_EQ(RunExpr({"ops", "s = Copy(\"日本語\", 2) ++ 1.5e1 ++ FALSE"}),
              "ocTo\t____0\tstr:\"日本語\"\n"
              "ocFunc\t____1\tfunc:Copy\tvar:____0\tint:2\n"
              "ocComboStr\t____2\tvar:____1\tfloat:15\n"
              "ocComboStr\t____3\tvar:____2\tbool:FALSE\n"
              "ocTo\ts\tvar:____3\n");
    EXPECT_EQ(RunExpr({"ops", "a = (1"}), "error\t構文エラー\n");
    EXPECT_EQ(RunExpr({"ops", "Length(s, 1)"}), "error\tLength 引数の数が不正です\n");
    EXPECT_EQ(RunExpr({"ops", "Foo(1)"}), "error\t\"Foo\" 関数名がありません\n");
}

TEST(ToolExpr, Eval) {
    // Each expression after the --var options is evaluated in turn against the same variables, one
    // line each; then every variable is listed by name, type and value in declaration order.
    // Traced: -7 / 2 truncates to -3, and -7 % 2 keeps the left sign. 1 << 33 gives 2, and -1 >>
    // 28 shifts in zeros to give 15. 1 / 3.0 is int 0 because the left operand's type decides. The
    // assignments print none but change a and f.
    EXPECT_EQ(
        RunExpr({"eval",         "--var",         "int:b=3",     "--var",   "int:c=4",      "--var",
                 "float:f=0.5",  "--var",         "str:s=日本",  "--var",   "bool:ok=TRUE", "--var",
                 "int:a=0",      "a = b + c * 2", "a",           "1 + 2.5", "2.5 + 1",      "-7 / 2",
                 "-7 % 2",       "1 << 33",       "-1 >> 28",    "1 / 0",   "x + 1",        "\"10\" < \"9\"",
                 "10 < 9",       "f * 4",         "s ++ \"語\"", "ok",      "(a + 1) * 2",  "a = ",
                 "Length(s, 1)", "1 / 3.0",       "f = 1.0 / 3"}),
        "none\n"
        "int\t11\n"
        "int\t3\n"
        "float\t3.5\n"
        "int\t-3\n"
        "int\t-1\n"
        "int\t2\n"
        "int\t15\n"
        "none\n"
        "none\n"
        "bool\tTRUE\n"
        "bool\tFALSE\n"
        "float\t2\n"
        "str\t日本語\n"
        "bool\tTRUE\n"
        "int\t24\n"
        "error\t構文エラー\n"
        "error\tLength 引数の数が不正です\n"
        "int\t0\n"
        "none\n"
        "b\tint\t3\n"
        "c\tint\t4\n"
        "f\tfloat\t0.333333333333333\n"
        "s\tstr\t日本\n"
        "ok\tbool\tTRUE\n"
        "a\tint\t11\n");
    // Element writes through an index, and a variable holding a large float.
    EXPECT_EQ(RunExpr({"eval", "--var", "int:i=0", "--var", "float:x=1e20", "i[0] = 5", "i[0] * 2", "x"}),
              "none\n"
              "int\t10\n"
              "float\t1E20\n"
              "i\tint\t5\n"
              "x\tfloat\t1E20\n");
}

// The functions that need no running game, with the variables they change.
TEST(ToolExpr, EvalFunctions) {
    // Delete(s, 2, 3) returns empty text and rewrites s from "abcdef" to "aef". Calc("a = 1")
    // answers "TRUE" and sets a to 1, while a syntax error in Calc answers empty text. IntToStr
    // pads -5 to three digits after the sign. JCopy counts characters, not bytes.
    EXPECT_EQ(RunExpr({"eval", "--var", "str:s=abcdef", "--var", "int:a=0", "IntToStr(-5, 3)",
                       "IntToHex(255, 4)", "Copy(s, 3, 2)", "JCopy(\"あいう\", 2)", "Delete(s, 2, 3)",
                       "SetArray(a, 3, 4)", "GetArraySize(a, 0)", "HanToZen(\"ｶﾞ\")", "Calc(\"a = 1\")",
                       "Calc(\"a = \")", "GetArraySize(1)", "Random(1)", "Exists(\"x\")"}),
              "str\t-005\n"
              "str\t00FF\n"
              "str\tcd\n"
              "str\tいう\n"
              "str\t\n"
              "str\t\n"
              "int\t4\n"
              "str\tガ\n"
              "str\tTRUE\n"
              "str\t\n"
              "none\n"
              "int\t0\n"
              "bool\tFALSE\n"
              "s\tstr\taef\n"
              "a\tint\t1\n");
}

} // namespace
} // namespace vobe::tool

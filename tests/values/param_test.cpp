// Value classes: the conversion table, arrays and dimensions, references, and the stored forms.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "archive/stream.h"
#include "core/error.h"
#include "platform/cp932.h"
#include "values/param.h"
#include "values/param_collection.h"

namespace vobe {
namespace {

// Runs f and returns the message of the EVobeError it throws, converted from Shift-JIS to UTF-8 so
// it can be compared with the UTF-8 literals below. A call that returns normally gives "(no
// error)", which the damaged-data test treats as the failing outcome. Exceptions of other types
// pass through uncaught.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EVobeError& e) {
        return SjisToUtf8(e.Message());
    }
    return "(no error)";
}

// FloatToStr keeps at most 15 significant digits and drops trailing zeros. Plain notation holds
// from 0.0001 up to 15 integer digits. Outside that range the text switches to a bare exponent
// with no plus sign or padding, so 1e-5 gives "1E-5" and 1e15 gives "1E15". Rounding happens
// before that choice: 999999999999999.9 rounds to 1.00000000000000E15 and so prints as "1E15".
TEST(FloatText, GeneralFormatWith15Digits) {
    struct Case {
        long double x;
        const char* text;
    } cases[] = {
        {0.5L, "0.5"},
        {3.141592653589793238L, "3.14159265358979"},
        {1e20L, "1E20"},
        {-2.5e-7L, "-2.5E-7"},
        {1e-5L, "1E-5"},
        {0.0001L, "0.0001"},
        {0.00012345L, "0.00012345"},
        {123456789012345.0L, "123456789012345"},
        {1e15L, "1E15"},
        {1234567890123456.0L, "1.23456789012346E15"},
        {100.0L, "100"},
        {-1234567.25L, "-1234567.25"},
        {0.0L, "0"},
        {1.0L / 3, "0.333333333333333"},
        {2.0L / 3, "0.666666666666667"},
        {999999999999999.9L, "1E15"},
        {1e-300L, "1E-300"},
    };
    // The value is shown as a double only to label a failing case.
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.x), c.text) << static_cast<double>(c.x);
}

// Both parsers accept a sign and leading spaces, but only the float parser accepts trailing
// spaces. The integer parser covers exactly the int32 range, so 2147483648 fails. It also takes
// hex after "$" or "0x", where $FFFFFFFF wraps to -1. The float parser rejects hex, an exponent
// without digits, overflow such as 1e9999, "inf" and a comma as the decimal point.
TEST(TextNumbers, WhatCountsAsANumber) {
    struct Case {
        const char* text;
        bool isInt;
        int32_t i;
        bool isFloat;
        double f;
    } cases[] = {
        {"42", true, 42, true, 42},
        {"-5", true, -5, true, -5},
        {"+7", true, 7, true, 7},
        {"  12", true, 12, true, 12},
        {"12 ", false, 0, true, 12},
        {"2147483647", true, 2147483647, true, 2147483647.0},
        {"-2147483648", true, INT32_MIN, true, -2147483648.0},
        {"2147483648", false, 0, true, 2147483648.0},
        {"$FF", true, 255, false, 0},
        {"0x10", true, 16, false, 0},
        {"$FFFFFFFF", true, -1, false, 0},
        {"4.5", false, 0, true, 4.5},
        {".5", false, 0, true, 0.5},
        {"1.", false, 0, true, 1},
        {"1e3", false, 0, true, 1000},
        {"1E-2", false, 0, true, 0.01},
        {"1e", false, 0, false, 0},
        {"e5", false, 0, false, 0},
        {".", false, 0, false, 0},
        {"", false, 0, false, 0},
        {"abc", false, 0, false, 0},
        {"1e9999", false, 0, false, 0},
        {"inf", false, 0, false, 0},
        {"0x1p3", false, 0, false, 0},
        {"1,5", false, 0, false, 0},
    };
    for (const auto& c : cases) {
        // The outputs are reset each round and are checked only when the parser reports success;
        // their value after a failure is not asserted.
        int32_t i = 0;
        long double f = 0;
        EXPECT_EQ(TryStrToInt(c.text, i), c.isInt) << c.text;
        if (c.isInt) {
            EXPECT_EQ(i, c.i) << c.text;
        }
        EXPECT_EQ(TryStrToFloat(c.text, f), c.isFloat) << c.text;
        if (c.isFloat) {
            EXPECT_DOUBLE_EQ(static_cast<double>(f), c.f) << c.text;
        }
    }
}

// Every stored type read as every type: the conversion table.
TEST(Conversion, TableOfReads) {
    // Each case starts from a fresh object made by the factory, so no earlier write leaks into it.
    auto mk = [](TParamType t) { return CreateParam(t); };
    // Each case gives the expected reads after one write. Float to int truncates toward zero and
    // wraps modulo 2^32: 3e9 - 4294967296 = -1294967296. Text reads as a number only when it
    // parses, so "4.5" gives int 0 but float 4.5. Text reads as true only when it is exactly
    // "TRUE", and numbers are true when non-zero.
    struct Case {
        TParamType type;
        std::function<void(TCustomParam&)> set;
        int32_t asInt;
        double asFloat;
        bool asBool;
        const char* asStr;
    } cases[] = {
        {PT_INT, [](TCustomParam& p) { p.SetAsInt(-5); }, -5, -5, true, "-5"},
        {PT_INT, [](TCustomParam& p) { p.SetAsInt(0); }, 0, 0, false, "0"},
        {PT_FLOAT, [](TCustomParam& p) { p.SetAsFloat(2.9L); }, 2, 2.9, true, "2.9"},
        {PT_FLOAT, [](TCustomParam& p) { p.SetAsFloat(-2.9L); }, -2, -2.9, true, "-2.9"},
        {PT_FLOAT, [](TCustomParam& p) { p.SetAsFloat(3e9L); }, -1294967296, 3e9, true, "3000000000"},
        {PT_FLOAT, [](TCustomParam& p) { p.SetAsFloat(0); }, 0, 0, false, "0"},
        {PT_BOOL, [](TCustomParam& p) { p.SetAsBool(true); }, 1, 1, true, "TRUE"},
        {PT_BOOL, [](TCustomParam& p) { p.SetAsBool(false); }, 0, 0, false, "FALSE"},
        {PT_STR, [](TCustomParam& p) { p.SetAsStr("42"); }, 42, 42, false, "42"},
        {PT_STR, [](TCustomParam& p) { p.SetAsStr("4.5"); }, 0, 4.5, false, "4.5"},
        {PT_STR, [](TCustomParam& p) { p.SetAsStr("abc"); }, 0, 0, false, "abc"},
        {PT_STR, [](TCustomParam& p) { p.SetAsStr("TRUE"); }, 0, 0, true, "TRUE"},
        {PT_STR, [](TCustomParam& p) { p.SetAsStr("true"); }, 0, 0, false, "true"},
    };
    for (const auto& c : cases) {
        auto p = mk(c.type);
        c.set(*p);
        // All four reads run on the same object and the type check comes last, so reading must not
        // change the stored type.
        EXPECT_EQ(p->GetAsInt(), c.asInt) << c.asStr;
        EXPECT_DOUBLE_EQ(static_cast<double>(p->GetAsFloat()), c.asFloat) << c.asStr;
        EXPECT_EQ(p->GetAsBool(), c.asBool) << c.asStr;
        EXPECT_EQ(p->GetAsStr(), c.asStr);
        EXPECT_EQ(p->GetParamType(), c.type);
    }
}

// Writes convert into the stored type by the same rules as reads: a float into an int truncates,
// unparsable text gives 0, and true gives 1.
TEST(Conversion, WritesIntoEachType) {
    TParamInt i;
    i.SetAsFloat(2.9L);
    EXPECT_EQ(i.GetAsInt(), 2);
    i.SetAsFloat(-2.9L);
    EXPECT_EQ(i.GetAsInt(), -2);
    i.SetAsStr("x");
    EXPECT_EQ(i.GetAsInt(), 0);
    i.SetAsBool(true);
    EXPECT_EQ(i.GetAsInt(), 1);

    TParamFlag b;
    b.SetAsFloat(0.1L);
    EXPECT_TRUE(b.GetAsBool());
    b.SetAsInt(0);
    EXPECT_FALSE(b.GetAsBool());
    b.SetAsInt(-3);
    // A flag stores any non-zero int as 1, not the value written.
    EXPECT_EQ(b.Values[0], 1);
    b.SetAsStr("TRUE");
    EXPECT_TRUE(b.GetAsBool());
    b.SetAsStr("1");
    // Only the exact text "TRUE" sets a flag; "1" clears it.
    EXPECT_FALSE(b.GetAsBool());

    TParamStr s;
    s.SetAsInt(-5);
    EXPECT_EQ(s.GetAsStr(), "-5");
    s.SetAsFloat(1e20L);
    EXPECT_EQ(s.GetAsStr(), "1E20");
    s.SetAsBool(false);
    EXPECT_EQ(s.GetAsStr(), "FALSE");

    TParamFloat f;
    f.SetAsStr("1e3");
    EXPECT_EQ(f.GetAsFloat(), 1000);
    f.SetAsInt(7);
    EXPECT_EQ(f.GetAsStr(), "7");
}

// Dimensions {2, 3} hold 2 * 3 = 6 elements in one flat range, addressed by index 0..5. GetDim
// past the last dimension answers 1.
TEST(Arrays, DimensionsAreRowMajor) {
    TParamInt a;
    a.SetDims({2, 3});
    EXPECT_EQ(a.GetCount(), 6);
    EXPECT_EQ(a.GetDimCount(), 2);
    EXPECT_EQ(a.GetDim(0), 2);
    EXPECT_EQ(a.GetDim(1), 3);
    EXPECT_EQ(a.GetDim(2), 1);
    for (int i = 0; i < 6; ++i) a.SetIntAt(i, i * 10);
    EXPECT_EQ(a.GetIntAt(5), 50);
    // A scalar read sees element 0, which holds 0 * 10 = 0.
    EXPECT_EQ(a.GetAsInt(), 0);
    // Indexes outside 0..count-1 throw on both read and write.
    EXPECT_EQ(ErrorOf([&] { a.GetIntAt(6); }), "配列の添字が不正です");
    EXPECT_EQ(ErrorOf([&] { a.SetStrAt(-1, "1"); }), "配列の添字が不正です");

    // A refused size changes nothing.
    EXPECT_EQ(ErrorOf([&] { a.SetDims({3, 0}); }), "配列の要素数[3,0]が不正です");
    EXPECT_EQ(a.GetCount(), 6);
    EXPECT_EQ(a.GetDimCount(), 2);
    // 100000 * 100000 = 10^10 does not fit in int32, so this size is refused rather than
    // allocated.
    EXPECT_EQ(ErrorOf([&] { a.SetDims({100000, 100000}); }), "配列の要素数[100000,100000]が不正です");

    // Resizing keeps the flat elements that remain.
    a.SetDims({4});
    // Element 3 held 3 * 10 = 30 before the resize and keeps it.
    EXPECT_EQ(a.GetIntAt(3), 30);

    // A scalar write makes a scalar.
    TParamStr s;
    s.SetDims({6});
    s.SetStrAt(0, "first");
    s.SetAsInt(7);
    // The scalar write drops all six elements and empties Dims, yet GetDimCount still reports one
    // dimension.
    EXPECT_EQ(s.GetCount(), 1);
    EXPECT_TRUE(s.Dims.empty());
    EXPECT_EQ(s.GetAsStr(), "7");
    EXPECT_EQ(s.GetDimCount(), 1);
}

// The second argument of IndexOfStr makes the match case-sensitive, and the third allows a match
// inside an element. The first matching index is returned, so "x" finds 0 although element 2 is
// also "x".
TEST(Arrays, FillCopyMemCopyFromAndIndexOfStr) {
    TParamStr s;
    s.SetDims({3});
    s.FillStr("x");
    s.SetStrAt(1, "Apple");
    EXPECT_EQ(s.IndexOfStr("apple", true, false), -1);
    EXPECT_EQ(s.IndexOfStr("apple", false, false), 1);
    EXPECT_EQ(s.IndexOfStr("Apple", true, false), 1);
    EXPECT_EQ(s.IndexOfStr("PP", false, true), 1);
    EXPECT_EQ(s.IndexOfStr("PP", true, true), -1);
    EXPECT_EQ(s.IndexOfStr("x", true, false), 0);

    TParamStr t;
    // CopyMem copies dimensions and elements as they are and demands the same stored type, so an
    // int target refuses a string source.
    t.CopyMem(s);
    EXPECT_EQ(t.GetCount(), 3);
    EXPECT_EQ(t.Dims, std::vector<int32_t>{3});
    EXPECT_EQ(t.GetStrAt(1), "Apple");
    TParamInt i;
    EXPECT_EQ(ErrorOf([&] { i.CopyMem(s); }), "CopyMem:変数の型があいません");

    // CopyMem from a scalar leaves one dimension of size 1.
    TParamInt scalar, arr;
    scalar.SetAsInt(9);
    arr.SetDims({5});
    arr.CopyMem(scalar);
    EXPECT_EQ(arr.GetCount(), 1);
    EXPECT_EQ(arr.Dims, std::vector<int32_t>{1});

    // CopyFrom converts element by element.
    TParamFloat f;
    f.SetDims({2, 2});
    f.SetFloatAt(3, 2.75L);
    TParamInt fi;
    // CopyFrom takes the source dimensions and converts each element: 2.75 becomes 2 in an int and
    // "2.75" in a string.
    fi.CopyFrom(f);
    EXPECT_EQ(fi.Dims, (std::vector<int32_t>{2, 2}));
    EXPECT_EQ(fi.GetIntAt(3), 2);
    TParamStr fs;
    fs.CopyFrom(f);
    EXPECT_EQ(fs.GetStrAt(3), "2.75");

    TParamFlag b;
    b.SetDims({4});
    b.FillBool(true);
    EXPECT_TRUE(b.GetBoolAt(3));
    i.SetDims({2});
    i.FillInt(-1);
    EXPECT_EQ(i.GetIntAt(1), -1);
}

// Only the low 7 bits of the type select the class, so 0x84 & 0x7F = 4 gives a string. Codes 5 and
// 127 have no class and give nullptr. A new value holds one element equal to zero.
TEST(Factory, CreatesByLow7Bits) {
    EXPECT_NE(dynamic_cast<TParamVar*>(CreateParam(0).get()), nullptr);
    EXPECT_NE(dynamic_cast<TParamInt*>(CreateParam(1).get()), nullptr);
    EXPECT_NE(dynamic_cast<TParamFloat*>(CreateParam(2).get()), nullptr);
    EXPECT_NE(dynamic_cast<TParamFlag*>(CreateParam(3).get()), nullptr);
    EXPECT_NE(dynamic_cast<TParamStr*>(CreateParam(0x84).get()), nullptr);
    EXPECT_EQ(CreateParam(5), nullptr);
    EXPECT_EQ(CreateParam(127), nullptr);
    auto p = CreateParam(PT_FLOAT);
    EXPECT_EQ(p->GetCount(), 1);
    EXPECT_EQ(p->GetAsFloat(), 0);
}

// Saves src, rewinds, loads into dst, and checks that the load consumed exactly the bytes the save
// wrote.
template <typename T> void RoundTrip(const T& src, T& dst) {
    TMemoryStream m;
    src.SaveToStream(m);
    m.SetPosition(0);
    dst.LoadFromStream(m);
    EXPECT_EQ(m.GetPosition(), m.GetSize());
}

TEST(StoredForm, ValuesRoundTripByteExact) {
    TParamInt i;
    i.SetDims({2, 2});
    i.SetIntAt(3, -7);
    TMemoryStream m;
    i.SaveToStream(m);
    // The stored form is little-endian int32 throughout: dimension count 2, the dimensions 2 and
    // 2, element count 4, then the four elements. -7 is 0xFFFFFFF9, stored as F9 FF FF FF, for 4 +
    // 8 + 4 + 16 = 32 bytes in all.
    const std::vector<uint8_t> expect = {2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 4,    0,    0,    0,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF9, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(m.Bytes(), expect);

    TParamInt i2;
    RoundTrip(i, i2);
    EXPECT_EQ(i2.Dims, i.Dims);
    EXPECT_EQ(i2.Values, i.Values);

    TParamFloat f, f2;
    f.SetAsFloat(3.141592653589793238L);
    RoundTrip(f, f2);
    // This is exact equality, so the stored form must keep the full long double value, not a
    // rounded copy.
    EXPECT_EQ(f2.GetAsFloat(), f.GetAsFloat());

    TParamFlag b, b2;
    b.SetDims({3});
    b.SetBoolAt(2, true);
    RoundTrip(b, b2);
    EXPECT_EQ(b2.Values, b.Values);

    TParamStr s, s2;
    s.SetDims({2});
    s.SetStrAt(0, SJ("日本語"));
    // An embedded NUL byte must survive, so strings cannot be stored as terminated text.
    s.SetStrAt(1, std::string("a\0b", 3));
    RoundTrip(s, s2);
    EXPECT_EQ(s2.Values, s.Values);
}

TEST(StoredForm, DamagedDataIsRefusedWithoutHugeAllocations) {
    // Wraps the bytes in a read-only stream and returns the error text, so each case needs only
    // its raw bytes.
    auto load = [](TCustomParam& p, std::vector<uint8_t> bytes) {
        TReadOnlyMemoryStream m(bytes.data(), static_cast<int64_t>(bytes.size()));
        return ErrorOf([&] { p.LoadFromStream(m); });
    };
    TParamInt i;
    TParamStr s;
    TParamFloat f;
    // A dimension count far beyond the data.
    EXPECT_NE(load(i, {0xFF, 0xFF, 0xFF, 0x7F}), "(no error)");
    // Negative dimension count.
    EXPECT_NE(load(i, {0xFF, 0xFF, 0xFF, 0xFF}), "(no error)");
    // An element count beyond the data.
    EXPECT_NE(load(i, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F}), "(no error)");
    // Dimension count 0, then an element count of 0x0FFFFFFF with no element data after it.
    EXPECT_NE(load(s, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F}), "(no error)");
    // Two float elements are announced, but only ten bytes follow.
    EXPECT_NE(load(f, {0, 0, 0, 0, 2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), "(no error)");
    // A string length past the end.
    EXPECT_NE(load(s, {0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0, 'a'}), "(no error)");
    // Truncated in the middle.
    EXPECT_NE(load(i, {0, 0, 0, 0, 1, 0, 0}), "(no error)");
    // A failed load leaves a usable value.
    EXPECT_GE(i.GetCount(), 1);
    // After a refused load the value still holds at least one element and takes writes normally.
    i.SetAsInt(3);
    EXPECT_EQ(i.GetAsInt(), 3);
}

} // namespace
} // namespace vobe

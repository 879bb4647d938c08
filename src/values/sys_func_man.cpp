/*
 * Carries out the script's numbered system functions. CallFunction checks the argument count
 * against the SysFuncInfo row for k. It sends 87..124 to the table host and every other number to
 * one of the group handlers for text, numbers, dates, arrays, components and files, and each
 * handler writes its result into D. Functions that return values through an argument write only
 * into references bound to a variable. Scene, game and table work goes through the host interfaces
 * stored by SetHost, and Calc compiles and runs a script expression while FCalcDepth limits how
 * deep such runs nest. CreateSysFuncMan and FreeSysFuncMan own the one global instance and keep
 * SysFunctions pointing at it.
 */
#include "values/sys_func_man.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "archive/file_names.h"
#include "archive/stream.h"
#include "core/error.h"
#include "platform/cp932.h"
#include "platform/globals.h"
#include "platform/paths.h"
#include "values/build_vobe_parser.h"
#include "values/param_collection.h"
#include "values/sjis_text.h"
#include "values/vobe_parser.h"

namespace vobe {

// The instance made by CreateSysFuncMan; it is null before that call and after FreeSysFuncMan.
TSysFuncMan* SysFuncMan = nullptr;

namespace {

// SetHost falls back on these objects when the host passes a null interface, so the handlers call
// FScene, FGame and FTables without null checks.
ISysFuncScene NoScene;
ISysFuncGame NoGame;
ISysFuncTables NoTables;

// The default separator of ArrayToString.
const std::string CRLF = "\r\n";

// Longest text a function builds (StringOfChar, padded numbers): beyond it the evaluation ends rather
// than the player running out of memory.
constexpr size_t MaxBuiltText = 64u << 20;

// Places the function's name before the message, so the error shows which call lacked a variable.
[[noreturn]] void RaiseNoVariable(const char* func) {
    throw EVobeError(std::string(func) + SJ(":変数が見つかりません"));
}

[[noreturn]] void RaiseTooLong() {
    throw EVobeError(SJ("文字列が長すぎます"));
}

// The value a function argument holds (constants and bound references alike).
const TCustomParam& Arg(const TParamList& a, size_t i) {
    // Index i is not checked here. Required arguments are covered by the count check in
    // CallFunction, and optional ones are tested with Has first.
    return *a[i];
}
bool Has(const TParamList& a, size_t i) {
    return i < a.size();
}
std::string Str(const TParamList& a, size_t i) {
    return a[i]->GetAsStr();
}
int32_t Int(const TParamList& a, size_t i) {
    return a[i]->GetAsInt();
}
long double Flt(const TParamList& a, size_t i) {
    return a[i]->GetAsFloat();
}
bool Bool(const TParamList& a, size_t i) {
    return a[i]->GetAsBool();
}

// An argument the function writes into: a reference bound to a variable, or null (a constant takes
// no value, so that a compiled expression never changes).
TCustomParam* Out(const TParamList& a, size_t i) {
    // A missing optional argument counts as no variable.
    if (!Has(a, i)) return nullptr;
    TParamVar* v = a[i]->AsVar();
    // A reference whose target is unset is treated like a constant.
    return v && v->GetTarget() ? v : nullptr;
}
TCustomParam& NeedVar(const TParamList& a, size_t i, const char* func) {
    TCustomParam* v = Out(a, i);
    if (!v) RaiseNoVariable(func);
    return *v;
}

// Element si of src into element di of dst, converted to dst's type.
void CopyElement(TCustomParam& dst, int32_t di, const TCustomParam& src, int32_t si) {
    // The getter that matches dst's type converts the source element; strings and every other type
    // go through text.
    switch (dst.GetParamType()) {
    case PT_INT: dst.SetIntAt(di, src.GetIntAt(si)); break;
    case PT_FLOAT: dst.SetFloatAt(di, src.GetFloatAt(si)); break;
    case PT_BOOL: dst.SetBoolAt(di, src.GetBoolAt(si)); break;
    default: dst.SetStrAt(di, src.GetStrAt(si)); break;
    }
}

// A detached copy of a value's elements in the given type (one dimension).
std::unique_ptr<TCustomParam> Snapshot(const TCustomParam& src, TParamType type) {
    // A PT_NONE source is copied as text. At least one element is made, so an empty source gives
    // one default element; callers copy only up to the source's count.
    auto copy = CreateParam(type == PT_NONE ? PT_STR : type);
    const int32_t n = src.GetCount();
    copy->SetDims({std::max(n, 1)});
    for (int32_t i = 0; i < n; ++i) CopyElement(*copy, i, src, i);
    return copy;
}

// v := a one-dimensional array of the texts (each converted to v's type), or the scalar "" when there
// are none.
void AssignTexts(TCustomParam& v, const std::vector<std::string>& items) {
    // An empty list leaves v an undimensioned scalar holding "", not an empty array.
    if (items.empty()) {
        v.ClearDims();
        v.SetStrAt(0, std::string());
        return;
    }
    v.SetDims({static_cast<int32_t>(items.size())});
    for (size_t i = 0; i < items.size(); ++i) v.SetStrAt(static_cast<int32_t>(i), items[i]);
}

// A byte of the text that is a character of its own (not part of a double-byte character).
bool IsSingleByteAt(const std::string& s, int32_t i) {
    // Out-of-range positions give false here instead of the error that IsTrailByte would raise.
    if (i < 1 || static_cast<size_t>(i) > s.size()) return false;
    if (IsTrailByte(s, i)) return false;
    const unsigned char c = static_cast<unsigned char>(s[static_cast<size_t>(i - 1)]);
    // A lead byte followed by another byte starts a double-byte character; a lead byte in the last
    // position counts as single, as it does in CharSize.
    return !(IsDBCSLeadByte(c) && static_cast<size_t>(i) < s.size());
}

// Strips every byte up to 0x20 from both ends, control characters included; trail bytes never fall
// in this range, so no character is cut in half.
std::string TrimBlanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// Returns the difference of the first unequal bytes, compared as unsigned, or else the difference
// in length: "b" and "a" give 1, "ab" and "abc" give -1, and "a" and "c" give -2.
int32_t CompareBytes(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        if (d != 0) return d;
    }
    return static_cast<int32_t>(a.size()) - static_cast<int32_t>(b.size());
}

// Ignoring case as the locale does: -1, 0 or 1.
int32_t CompareTextIgnoringCase(const std::string& a, const std::string& b) {
    // Both sides are upper-cased with AnsiUpperCase, and the byte difference is clamped to -1, 0
    // or 1.
    const int32_t d = CompareBytes(AnsiUpperCase(a), AnsiUpperCase(b));
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

// Byte offset of the first occurrence of piece in text that starts on a character boundary.
size_t FindOnBoundary(const std::string& text, const std::string& piece, size_t from) {
    // Advances one whole character at a time, so a match that would begin on a trail byte is never
    // reported; compare fails where piece would run past the end.
    for (size_t i = from; i < text.size();) {
        if (text.compare(i, piece.size(), piece) == 0) return i;
        i += (IsDBCSLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    }
    return std::string::npos;
}

std::string Replace(const std::string& s, const std::string& from, const std::string& to, bool all,
                    bool ignoreCase) {
    // An empty search text leaves s unchanged.
    if (from.empty()) return s;
    // With ignoreCase, both texts are upper-cased for the search only. Output is copied out of the
    // original s, so the unchanged parts keep their case.
    const std::string hay = ignoreCase ? AnsiUpperCase(s) : s;
    const std::string needle = ignoreCase ? AnsiUpperCase(from) : from;
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t hit = FindOnBoundary(hay, needle, pos);
        if (hit == std::string::npos) break;
        out.append(s, pos, hit - pos);
        out += to;
        // The search resumes after the match, so inserted text is never searched again: replacing
        // "a" with "aa" in "aa" gives "aaaa".
        pos = hit + from.size();
        // Without all, only the first match is replaced: "aXa" with "a" to "b" gives "bXa", and
        // with all it gives "bXb".
        if (!all) break;
    }
    out.append(s, pos, std::string::npos);
    return out;
}

// "%.*d": at least `digits` digits, zeros after the sign.
std::string PaddedInt(int32_t v, int32_t digits) {
    const bool negative = v < 0;
    // Negating in 64 bits keeps the most negative int32 positive: -2147483648 gives the body
    // "2147483648".
    std::string body = std::to_string(negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
    if (digits > 0 && static_cast<size_t>(digits) > body.size()) {
        // Padding beyond MaxBuiltText (64 MiB) raises an error before any memory is used.
        if (static_cast<size_t>(digits) > MaxBuiltText) RaiseTooLong();
        body.insert(0, static_cast<size_t>(digits) - body.size(), '0');
    }
    // The sign goes before the zeros: v = -5 with digits = 3 gives "-005".
    return negative ? "-" + body : body;
}

std::string Hex(int32_t v, int32_t digits) {
    static const char* const digitChars = "0123456789ABCDEF";
    // Negative values print as their 32-bit two's complement, so -1 gives "FFFFFFFF". digits only
    // pads: 255 with 4 gives "00FF", and with 1 it is still "FF".
    uint32_t u = static_cast<uint32_t>(v);
    std::string s;
    do {
        s.insert(s.begin(), digitChars[u & 15]);
        u >>= 4;
    } while (u != 0);
    if (digits > 0 && static_cast<size_t>(digits) > s.size()) {
        if (static_cast<size_t>(digits) > MaxBuiltText) RaiseTooLong();
        s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
    }
    return s;
}

long double CheckedFloat(long double r) {
    // NaN and infinite results end the evaluation with an error; asin of 2, for example, raises
    // it.
    if (!std::isfinite(r)) throw EVobeError(SJ("浮動小数点演算が不正です"));
    return r;
}

// ---- dates: days since 30 December 1899, the fraction the time of day --------------------------------

constexpr int64_t DateDelta = -25569; // 1899-12-30 counted from 1970-01-01
// Milliseconds in a day; DecodeDateTime rounds a date to whole milliseconds with it.
constexpr int64_t MSecsPerDay = 86400000;

// Counts days from 1970-01-01 to a proleptic Gregorian date. 1970-01-01 gives 0 and 1899-12-30
// gives -25569, so subtracting DateDelta yields the script's day count.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, so the leap day is the last day of a counting year and January
    // and February belong to the year before.
    y -= m <= 2;
    // Splits the years into 400-year eras of 146097 days each; for negative years the adjustment
    // rounds down instead of toward zero.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil: z counts days from 1970-01-01.
void CivilFromDays(int64_t z, int32_t& y, int32_t& m, int32_t& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int32_t>(yoe + era * 400 + (m <= 2));
}

// 2000 is a leap year and 1900 is not.
bool IsLeapYear(int32_t y) {
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

// Week runs from 1 for Sunday to 7 for Saturday, matching the name tables in Dates.
struct TDateParts {
    int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, Week = 0;
};

// The parts of a date; dates outside the years 1..9999 (and values that are no number) give zeros.
TDateParts DecodeDateTime(long double x) {
    TDateParts p;
    // The 3.0e6 bound keeps x * MSecsPerDay well inside int64; the year 9999 ends near 2.96e6
    // days.
    if (!std::isfinite(x) || std::fabs(x) > 3.0e6L) return p;
    // Rounding to whole milliseconds first splits a value such as 0.5 exactly into day 0 and
    // 12:00:00.
    const int64_t total = std::llround(x * MSecsPerDay);
    const int64_t days = total / MSecsPerDay;
    int64_t ms = total % MSecsPerDay;
    // Division truncates toward zero, so -1.25 gives day -1 and ms -21600000, made positive here:
    // 1899-12-29 at 06:00.
    if (ms < 0) ms = -ms;
    CivilFromDays(days + DateDelta, p.Year, p.Month, p.Day);
    // Years outside 1..9999 clear only the date parts; the time and the weekday are still filled
    // in.
    if (p.Year < 1 || p.Year > 9999) p.Year = p.Month = p.Day = 0;
    p.Hour = static_cast<int32_t>(ms / 3600000);
    p.Min = static_cast<int32_t>(ms / 60000 % 60);
    p.Sec = static_cast<int32_t>(ms / 1000 % 60);
    // days % 7 is negative before day 0, and adding 7 keeps the sum positive. Day 0 gives 7, which
    // is Saturday, day 1 gives 1, which is Sunday, and day -1 gives 6.
    p.Week = static_cast<int32_t>(((days % 7) + 7 + 6) % 7) + 1; // day 0 was a Saturday
    return p;
}

// ---- Calc: the temporaries of a nested evaluation get names of their own ---------------------------

void RenameTemporaries(TVobeParser& parser, int32_t depth) {
    // A name beginning with "____" loses those four characters and gains the prefix, so "____t1"
    // at depth 2 becomes "____calc2_t1". Other names are left alone, so the expression still
    // reaches the game's variables.
    const std::string prefix = "____calc" + std::to_string(depth) + "_";
    auto rename = [&](std::string& name) {
        if (name.size() >= 4 && name.compare(0, 4, "____") == 0) name = prefix + name.substr(4);
    };
    for (int32_t i = 0; i < parser.Count(); ++i) {
        TOpeData& op = parser.Items(i);
        rename(op.Dest);
        for (auto& operand : op.Operands)
            if (TParamVar* v = operand->AsVar()) rename(v->Name);
        // Each operation is re-indexed after its names change, so IndexVars sees the new names.
        op.IndexVars();
    }
}

} // namespace

// Refuses empty names, names that start with a backslash or a slash, and names whose second byte
// is a colon, as in a drive letter.
bool IsSafeGameFileName(const std::string& name) {
    if (name.empty()) return false;
    if (name[0] == '\\' || name[0] == '/') return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    std::string normal;
    // Turns '/' into '\', while the two bytes of a double-byte character are copied as they are.
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (IsDBCSLeadByte(c) && i + 1 < name.size()) {
            normal += name[i];
            normal += name[++i];
        } else {
            normal += c == '/' ? '\\' : name[i];
        }
    }
    // Any part that SplitPlayerPath yields as "." or ".." refuses the name.
    for (const std::string& part : SplitPlayerPath(normal))
        if (part == ".." || part == ".") return false;
    // A name that yields no parts, or that ends in a backslash, is refused as well.
    return !SplitPlayerPath(normal).empty() && !EndsWithBackslash(normal);
}

TSysFuncMan::TSysFuncMan(TSysFuncHost host) {
    SetHost(host);
}

void TSysFuncMan::SetHost(TSysFuncHost host) {
    // A null interface falls back to the matching No* object; calling SetHost again replaces all
    // three interfaces.
    FScene = host.Scene ? host.Scene : &NoScene;
    FGame = host.Game ? host.Game : &NoGame;
    FTables = host.Tables ? host.Tables : &NoTables;
}

void TSysFuncMan::CallFunction(TCustomParam& D, int32_t k, int32_t lastIndex, const TParamList& args) {
    // Unknown numbers do nothing and leave D unchanged.
    if (k < 0 || k >= SYS_FUNC_COUNT) return;
    const TSysFuncInfo& info = SysFuncInfo(k);
    // lastIndex is the index of the last argument passed, so n counts the arguments; a negative
    // MaxArgs means there is no upper limit.
    const int32_t n = lastIndex + 1;
    // The compiler checks the counts; a damaged page may still hold a wrong one.
    if (n < info.MinArgs || (info.MaxArgs >= 0 && n > info.MaxArgs) || n > static_cast<int32_t>(args.size()))
        throw EVobeError(std::string(info.Name) + SJ(" 引数の数が不正です"));
    // Numbers 87..124 are table functions and are handled entirely by the table host.
    if (k >= 87 && k <= 124) {
        FTables->CallTableFunction(D, k, args);
        return;
    }
    switch (k) {
    case 0:
    case 1:
    case 26:
    case 20:
    case 37:
    case 38:
    case 39:
    case 40:
    case 41:
    case 42:
    case 43:
    case 44:
    case 45:
    case 46:
    case 48:
    case 49:
    case 126:
    case 127:
    case 128:
    case 129:
    case 130:
    case 138:
    case 139: Numbers(D, k, args); break;
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
    case 60:
    case 61:
    case 62:
    case 63: Dates(D, k, args); break;
    case 4:
    case 21:
    case 22:
    case 23:
    case 28:
    case 29:
    case 30:
    case 31:
    case 50:
    case 66:
    case 67:
    case 68:
    case 70:
    case 84:
    case 136:
    case 142: Arrays(D, k, args); break;
    case 2:
    case 3:
    case 19:
    case 24:
    case 25:
    case 131:
    case 132:
    case 140:
    case 141:
    case 47:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 69: Components(D, k, args); break;
    case 71:
    case 72:
    case 65:
    case 137:
    case 125:
    case 135:
    case 27:
    case 134: Files(D, k, args); break;
    // Numbers not listed above go to Text, which ignores any it does not handle.
    default: Text(D, k, args); break;
    }
}

void TSysFuncMan::Text(TCustomParam& D, int32_t k, const TParamList& a) {
    switch (k) {
    // Length counts bytes; JLength on the next line counts characters.
    case 5: D.SetAsInt(static_cast<int32_t>(Str(a, 0).size())); break; // Length
    case 6: D.SetAsInt(CharLength(Str(a, 0))); break;                  // JLength
    case 7: {                                                          // Copy
        const std::string s = Str(a, 0);
        // A start below 1 counts as 1 without using up count, so Copy("abcdef", 0, 3) gives "abc",
        // while JCopy with the same arguments gives "ab".
        int64_t from = std::max(Int(a, 1), 1);
        const int64_t count = Has(a, 2) ? Int(a, 2) : INT32_MAX;
        if (count <= 0 || from > static_cast<int64_t>(s.size())) {
            D.SetAsStr(std::string());
        } else {
            // substr stops at the end of the text, so a count past it returns the rest.
            D.SetAsStr(s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(count)));
        }
        break;
    }
    case 8: D.SetAsStr(CharCopy(Str(a, 0), Int(a, 1), Has(a, 2) ? Int(a, 2) : INT32_MAX)); break; // JCopy
    case 9:                                                                                       // Delete
    case 10: {                                                                                    // JDelete
        // The text must be a bound variable; when the first argument is a constant, the call does
        // nothing.
        TCustomParam* v = Out(a, 0);
        if (!v) break;
        std::string s = v->GetAsStr();
        const int32_t from = Int(a, 1);
        const int32_t count = Has(a, 2) ? Int(a, 2) : INT32_MAX;
        if (k == 10) {
            CharDelete(s, from, count);
        } else if (from >= 1 && static_cast<size_t>(from) <= s.size() && count > 0) {
            s.erase(static_cast<size_t>(from - 1), static_cast<size_t>(count));
        }
        v->SetAsStr(s);
        break;
    }
    case 11:   // Insert
    case 12: { // JInsert
        TCustomParam* v = Out(a, 1);
        if (!v) break;
        std::string s = v->GetAsStr();
        const int32_t at = Int(a, 2);
        if (k == 12) {
            CharInsert(Str(a, 0), s, at);
        } else {
            // Insert places the piece before byte at, clamped to the front when at < 1 and to the
            // end when at is past the last byte.
            const size_t pos = at < 1 ? 0 : std::min(static_cast<size_t>(at - 1), s.size());
            s.insert(pos, Str(a, 0));
        }
        v->SetAsStr(s);
        break;
    }
    // Returns the raw byte difference, which can be any integer, unlike 14, which gives only -1, 0
    // or 1.
    case 13: D.SetAsInt(CompareBytes(Str(a, 0), Str(a, 1))); break;
    case 14: D.SetAsInt(CompareTextIgnoringCase(Str(a, 0), Str(a, 1))); break;
    case 15: { // Pos
        const std::string piece = Str(a, 0), s = Str(a, 1);
        // Gives a 1-based byte position, and 0 for an empty piece; unlike 16, it can match
        // starting on a trail byte.
        const size_t at = piece.empty() ? std::string::npos : s.find(piece);
        D.SetAsInt(at == std::string::npos ? 0 : static_cast<int32_t>(at) + 1);
        break;
    }
    case 16: D.SetAsInt(CharFind(Str(a, 0), Str(a, 1))); break;
    case 17: D.SetAsStr(TrimBlanks(Str(a, 0))); break;
    case 18: D.SetAsStr(CharTrim(Str(a, 0))); break;
    case 64: { // FixStr
        std::string s = Str(a, 0);
        const size_t n = s.size();
        // Drops a last byte that has a lead-byte value and is not itself a trail byte, so the text
        // no longer ends in half a character; a one-byte text is kept whole.
        if (n >= 2 && IsDBCSLeadByte(static_cast<unsigned char>(s[n - 1])) &&
            !IsTrailByte(s, static_cast<int32_t>(n)))
            s.pop_back();
        D.SetAsStr(s);
        break;
    }
    case 73: D.SetAsStr(AnsiLowerCase(Str(a, 0))); break;
    case 74: D.SetAsStr(AnsiUpperCase(Str(a, 0))); break;
    case 75: D.SetAsStr(ExtractFilePath(Str(a, 0))); break;
    case 76: D.SetAsStr(ExtractFileName(Str(a, 0))); break;
    case 77: D.SetAsStr(ExtractFileExt(Str(a, 0))); break;
    case 78: { // IsPathDelimiter
        const std::string s = Str(a, 0);
        const int32_t i = Int(a, 1);
        // True only when byte i (1-based) is a backslash that stands alone, not the trail of a
        // double-byte character.
        D.SetAsBool(IsSingleByteAt(s, i) && s[static_cast<size_t>(i - 1)] == '\\');
        break;
    }
    case 79: D.SetAsStr(IncludeTrailingBackslash(Str(a, 0))); break;
    case 80: D.SetAsStr(fname::ChangeExt(Str(a, 0), Str(a, 1))); break;
    case 81: { // IsDelimiter
        const std::string delims = Str(a, 0), s = Str(a, 1);
        const int32_t i = Int(a, 2);
        // The same test as IsPathDelimiter, made against every byte of the first argument.
        D.SetAsBool(IsSingleByteAt(s, i) && delims.find(s[static_cast<size_t>(i - 1)]) != std::string::npos);
        break;
    }
    case 82: { // StringOfChar
        const std::string piece = Str(a, 0);
        const int32_t count = Int(a, 1);
        std::string out;
        if (count > 0 && !piece.empty()) {
            // The total size is checked before reserving, so a huge count fails with an error
            // instead of allocating.
            if (piece.size() * static_cast<size_t>(count) > MaxBuiltText) RaiseTooLong();
            out.reserve(piece.size() * static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i) out += piece;
        }
        D.SetAsStr(out);
        break;
    }
    case 83:
        // The fourth argument replaces every match and the fifth ignores case; both default to
        // false.
        D.SetAsStr(
            Replace(Str(a, 0), Str(a, 1), Str(a, 2), Has(a, 3) && Bool(a, 3), Has(a, 4) && Bool(a, 4)));
        break;
    case 85: D.SetAsStr(HanToZen(Str(a, 0))); break;
    case 86: D.SetAsStr(ZenToHan(Str(a, 0))); break;
    case 133: { // AddDelimiter
        const std::string s = Str(a, 1);
        // Appends the delimiter only to a non-empty text: "," with "" gives "", and "," with "x"
        // gives "x,".
        D.SetAsStr(s.empty() ? s : s + Str(a, 0));
        break;
    }
    default: break;
    }
}

void TSysFuncMan::Numbers(TCustomParam& D, int32_t k, const TParamList& a) {
    switch (k) {
    // With a digit count, the number is zero-padded after its sign; without one, it is plain
    // decimal.
    case 0: D.SetAsStr(Has(a, 1) ? PaddedInt(Int(a, 0), Int(a, 1)) : IntToStr(Int(a, 0))); break;
    case 1: D.SetAsStr(Hex(Int(a, 0), Int(a, 1))); break;
    case 20: D.SetAsBool(!Bool(a, 0)); break;
    case 26: { // Random
        const int32_t range = Int(a, 0);
        // A range of 0 or below gives 0 without calling RandomInt.
        D.SetAsInt(range <= 0 ? 0 : RandomInt(range));
        break;
    }
    case 37: D.SetAsInt(FloatToInt(Flt(a, 0))); break;
    case 38: D.SetAsFloat(Flt(a, 0)); break;
    case 39: D.SetAsFloat(CheckedFloat(std::sin(Flt(a, 0)))); break;
    case 40: D.SetAsFloat(CheckedFloat(std::cos(Flt(a, 0)))); break;
    case 41: D.SetAsFloat(CheckedFloat(std::tan(Flt(a, 0)))); break;
    case 42: D.SetAsFloat(CheckedFloat(std::asin(Flt(a, 0)))); break;
    case 43: D.SetAsFloat(CheckedFloat(std::acos(Flt(a, 0)))); break;
    case 44: D.SetAsFloat(CheckedFloat(std::atan(Flt(a, 0)))); break;
    case 45: D.SetAsFloat(CheckedFloat(std::atan2(Flt(a, 0), Flt(a, 1)))); break;
    case 46: D.SetAsFloat(CheckedFloat(std::hypot(Flt(a, 0), Flt(a, 1)))); break;
    case 48: { // Abs: the most negative integer stays as it is, as the processor's negation leaves it
        const int32_t v = Int(a, 0);
        D.SetAsInt(v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v);
        break;
    }
    case 49: D.SetAsFloat(std::fabs(Flt(a, 0))); break;
    case 126: D.SetAsInt(std::min(Int(a, 0), Int(a, 1))); break;
    case 127: D.SetAsInt(std::max(Int(a, 0), Int(a, 1))); break;
    case 128: D.SetAsFloat(std::min(Flt(a, 0), Flt(a, 1))); break;
    case 129: D.SetAsFloat(std::max(Flt(a, 0), Flt(a, 1))); break;
    // Returns the argument's TParamType as an integer.
    case 130: D.SetAsInt(Arg(a, 0).GetParamType()); break;
    // The second argument is the default value passed to StrToIntDef.
    case 138: D.SetAsInt(StrToIntDef(Str(a, 0), Int(a, 1))); break;
    case 139: D.SetAsFloat(StrToFloatDef(Str(a, 0), Flt(a, 1))); break;
    default: break;
    }
}

void TSysFuncMan::Dates(TCustomParam& D, int32_t k, const TParamList& a) {
    switch (k) {
    case 51: { // EncodeDate
        const int32_t y = Int(a, 0), m = Int(a, 1), d = Int(a, 2);
        static const int32_t monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // Checks the day against the month's length, adding one for February in a leap year:
        // 2000-02-29 passes, while 1900-02-29 raises an error.
        if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 ||
            d > monthDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0))
            throw EVobeError(SJ("日付が不正です"));
        // The result counts days from 1899-12-30: 1970-01-01 gives 0 + 25569 = 25569.
        D.SetAsFloat(static_cast<long double>(DaysFromCivil(y, m, d) - DateDelta));
        return;
    }
    case 52: { // EncodeTime
        const int32_t h = Int(a, 0), m = Int(a, 1), s = Int(a, 2);
        if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) throw EVobeError(SJ("時刻が不正です"));
        // A time is a fraction of a day: 12:00:00 gives 43200000 / 86400000 = 0.5.
        D.SetAsFloat(static_cast<long double>(h * 3600 + m * 60 + s) * 1000 / MSecsPerDay);
        return;
    }
    default: break;
    }
    // Every remaining number reads a date from the first argument, decoded once here.
    const TDateParts p = DecodeDateTime(Flt(a, 0));
    switch (k) {
    case 53:
    case 54: {
        // 53 writes year, month and day, and 54 writes hour, minute and second, into arguments
        // 1..3, each only when it is a bound variable.
        const int32_t v[3] = {k == 53 ? p.Year : p.Hour, k == 53 ? p.Month : p.Min, k == 53 ? p.Day : p.Sec};
        for (size_t i = 0; i < 3; ++i)
            if (TCustomParam* out = Out(a, i + 1)) out->SetAsInt(v[i]);
        break;
    }
    case 55: D.SetAsInt(p.Year); break;
    case 56: D.SetAsInt(p.Month); break;
    case 57: D.SetAsInt(p.Day); break;
    case 58: D.SetAsInt(p.Hour); break;
    case 59: D.SetAsInt(p.Min); break;
    case 60: D.SetAsInt(p.Sec); break;
    case 61: D.SetAsInt(p.Week); break;
    case 62: {
        static const char* const names[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};
        // Week 1 is Sunday, so the index is Week - 1.
        D.SetAsStr(names[p.Week - 1]);
        break;
    }
    case 63: {
        static const char* const names[7] = {"日", "月", "火", "水", "木", "金", "土"};
        D.SetAsStr(SJ(names[p.Week - 1]));
        break;
    }
    default: break;
    }
}

void TSysFuncMan::Arrays(TCustomParam& D, int32_t k, const TParamList& a) {
    switch (k) {
    case 4: { // GetArraySize
        TCustomParam& v = NeedVar(a, 0, "GetArraySize");
        if (!Has(a, 1)) {
            D.SetAsInt(v.GetCount());
        } else {
            // Dimension 0 means the last one stored. With two dimensions, argument 0 reads
            // GetDim(1) and argument 1 reads GetDim(0), and an argument of 2 or more gives 1.
            const int32_t dim = v.GetDimCount() - 1 - Int(a, 1);
            D.SetAsInt(dim < 0 ? 1 : v.GetDim(dim));
        }
        break;
    }
    case 21: { // SetArray
        TCustomParam& v = NeedVar(a, 0, "SetArray");
        std::vector<int32_t> dims;
        // Each argument after the variable becomes one dimension size.
        for (size_t i = 1; i < a.size(); ++i) dims.push_back(Int(a, i));
        v.SetDims(dims);
        break;
    }
    case 22: { // FillMem
        TCustomParam& v = NeedVar(a, 0, "FillMem");
        // The fill value is read in the variable's own type.
        switch (v.GetParamType()) {
        case PT_INT: v.FillInt(Int(a, 1)); break;
        case PT_FLOAT: v.FillFloat(Flt(a, 1)); break;
        case PT_BOOL: v.FillBool(Bool(a, 1)); break;
        default: v.FillStr(Str(a, 1)); break;
        }
        break;
    }
    case 23: { // CopyMem
        TCustomParam& v = NeedVar(a, 0, "CopyMem");
        const TCustomParam& src = NeedVar(a, 1, "CopyMem");
        v.CopyMem(src);
        break;
    }
    case 66:   // AddArray
    case 67: { // InsertArray
        const size_t srcIndex = k == 66 ? 1 : 2;
        const TCustomParam& src = Arg(a, srcIndex);
        TCustomParam* v = Out(a, 0);
        const int32_t n = Arg(a, 0).GetCount();
        // Without a bound target, or when either side has more than one dimension, nothing changes
        // and the current count is returned.
        if (!v || v->GetDimCount() >= 2 || src.GetDimCount() >= 2) {
            D.SetAsInt(n);
            break;
        }
        // AddArray appends at n; InsertArray clamps its position to 0..n.
        const int32_t at = k == 66 ? n : std::clamp(Int(a, 1), 0, n);
        // Both sides are copied before SetDims, so src may be the same variable as v: AddArray(x,
        // x) on three elements ends with six.
        const auto added = Snapshot(src, v->GetParamType());
        const auto old = Snapshot(*v, v->GetParamType());
        const int32_t m = src.GetCount();
        v->SetDims({n + m});
        // New elements go to at..at+m-1, and old elements at..n-1 move to at+m..n+m-1; elements
        // before at are not rewritten.
        for (int32_t i = 0; i < m; ++i) CopyElement(*v, at + i, *added, i);
        for (int32_t i = at; i < n; ++i) CopyElement(*v, i + m, *old, i);
        D.SetAsInt(n + m);
        break;
    }
    case 68: { // DeleteArray
        TCustomParam* v = Out(a, 0);
        const int32_t n = Arg(a, 0).GetCount();
        if (!v || v->GetDimCount() >= 2 || n < 1) {
            D.SetAsInt(n);
            break;
        }
        // The position is clamped to 0..n-1 and the count to what remains after it: n = 5, at = 3
        // and count 10 delete 2 elements and return 3.
        const int32_t at = std::clamp(Int(a, 1), 0, n - 1);
        const int32_t count = std::clamp(Int(a, 2), 0, n - at);
        if (count == 0) {
            D.SetAsInt(n);
            break;
        }
        const auto old = Snapshot(*v, v->GetParamType());
        const int32_t left = n - count;
        // The store holds no empty array: removing every element leaves one empty element.
        v->SetDims({std::max(left, 1)});
        // Elements after the removed run shift down by count; elements before at are not
        // rewritten.
        for (int32_t i = at; i < left; ++i) CopyElement(*v, i, *old, i + count);
        if (left == 0) {
            // A fresh param of the same type supplies the empty value for the single remaining
            // element.
            auto empty = CreateParam(v->GetParamType());
            CopyElement(*v, 0, *empty, 0);
        }
        D.SetAsInt(left);
        break;
    }
    case 70: // CopyArray
        if (TCustomParam* v = Out(a, 0)) v->CopyFrom(Arg(a, 1));
        // Reports true even when the target is not a bound variable.
        D.SetAsBool(true);
        break;
    case 28: { // ArrayToString
        const TCustomParam& v = Arg(a, 0);
        // Elements are joined with CR LF unless a separator is given.
        const std::string sep = Has(a, 1) ? Str(a, 1) : CRLF;
        std::string out;
        const int32_t n = v.GetCount();
        for (int32_t i = 0; i < n; ++i) {
            if (i > 0) out += sep;
            out += v.GetStrAt(i);
            // The size is checked after each element, so an oversized result stops with an error.
            if (out.size() > MaxBuiltText) RaiseTooLong();
        }
        D.SetAsStr(out);
        break;
    }
    case 29: { // StringToArray
        TCustomParam* v = Out(a, 1);
        if (!v) break;
        std::string text = Str(a, 0);
        std::vector<std::string> pieces;
        // Without delimiters the text splits into lines; with them it splits at any delimiter
        // byte: "a,,b" with "," gives "a", "", "b", and "a," gives only "a".
        if (!Has(a, 2)) {
            pieces = SplitTextLines(text);
        } else {
            const std::string delims = Str(a, 2);
            while (!text.empty()) pieces.push_back(SplitFirst(text, delims));
        }
        AssignTexts(*v, pieces);
        break;
    }
    case 30:
        D.SetAsInt(
            Arg(a, 0).IndexOfStr(Str(a, 1), Has(a, 2) ? Bool(a, 2) : true, Has(a, 3) ? Bool(a, 3) : false));
        break;
    case 31: { // SortStr
        TCustomParam* v = Out(a, 0);
        if (!v) break;
        std::vector<std::string> items;
        for (int32_t i = 0; i < v->GetCount(); ++i) items.push_back(v->GetStrAt(i));
        // The sort ignores case and is stable, so texts that differ only in case keep their order;
        // results are written back through SetStrAt.
        std::stable_sort(items.begin(), items.end(), [](const std::string& x, const std::string& y) {
            return CompareTextIgnoringCase(x, y) < 0;
        });
        for (size_t i = 0; i < items.size(); ++i) v->SetStrAt(static_cast<int32_t>(i), items[i]);
        break;
    }
    // Whether ParamCollection holds an item of that name; false when there is no collection.
    case 50: D.SetAsBool(ParamCollection && ParamCollection->FindItem(Str(a, 0))); break;
    case 84: { // AssignTemp
        const std::string name = Str(a, 0);
        const bool found = ParamCollection && ParamCollection->FindItem(name);
        // TempTarget changes only when the name is found.
        if (found) ParamCollection->TempTarget = name;
        D.SetAsBool(found);
        break;
    }
    case 142: D.SetAsBool(FGame->DeleteStack(Int(a, 0))); break;
    // Calc leaves D untouched when nothing runs.
    case 136: Calc(D, Str(a, 0)); break;
    default: break;
    }
}

void TSysFuncMan::Calc(TCustomParam& D, const std::string& text) {
    const std::string trimmed = TrimBlanks(text);
    // A text that calls Calc on itself would nest without end: a few levels are plenty for any game.
    if (trimmed.empty() || FCalcDepth >= 8) return;
    TVobeParser parser;
    try {
        // A text that does not compile is ignored, and D stays unchanged.
        CompileExpression(trimmed, parser);
    } catch (const EVobeError&) {
        return;
    }
    // The depth rises before renaming, so the first nested run uses the prefix "____calc1_".
    ++FCalcDepth;
    RenameTemporaries(parser, FCalcDepth);
    try {
        // Errors while running are swallowed; D still becomes true and the depth is restored.
        parser.Execute();
    } catch (const std::exception&) {
    }
    --FCalcDepth;
    D.SetAsBool(true);
}

void TSysFuncMan::Components(TCustomParam& D, int32_t k, const TParamList& a) {
    // Every component function names its component in the first argument.
    const std::string name = Str(a, 0);
    switch (k) {
    // Only the low byte of the property number is passed on: 0x105 reads property 5.
    case 2: FScene->GetProp(name, Int(a, 1) & 0xFF, D); break;
    case 3: FScene->SetProp(name, Int(a, 1) & 0xFF, Arg(a, 2)); break;
    // An empty name gives false without asking the scene.
    case 19: D.SetAsBool(!name.empty() && FScene->Exists(name)); break;
    case 24:
    case 131:
    case 140: {
        // 24, 131 and 140 read the check, enabled or visible flag of the item that argument 1
        // selects.
        const auto flag = k == 24    ? ISysFuncScene::ifCheck
                          : k == 131 ? ISysFuncScene::ifEnabled
                                     : ISysFuncScene::ifVisible;
        bool value = false;
        // D is set only when the scene finds the item; otherwise it keeps its previous value.
        if (FScene->GetItemFlag(name, flag, Arg(a, 1), value)) D.SetAsBool(value);
        break;
    }
    case 25:
    case 132:
    case 141: {
        const auto flag = k == 25    ? ISysFuncScene::ifCheck
                          : k == 132 ? ISysFuncScene::ifEnabled
                                     : ISysFuncScene::ifVisible;
        FScene->SetItemFlag(name, flag, Arg(a, 1), Bool(a, 2));
        break;
    }
    case 47: { // IndexOfMenu
        // The result stays -1 when the component has no item texts or none of them matches.
        D.SetAsInt(-1);
        std::vector<std::string> items;
        if (!FScene->ItemTexts(name, items)) break;
        const std::string wanted = Str(a, 1);
        for (size_t i = 0; i < items.size(); ++i) {
            // Items are compared ignoring case, and the result is the 0-based index of the first
            // match.
            if (AnsiSameText(items[i], wanted)) {
                D.SetAsInt(static_cast<int32_t>(i));
                break;
            }
        }
        break;
    }
    case 32: { // ListCompo
        int32_t type = Has(a, 1) ? Int(a, 1) : 0;
        // Type numbers outside 0..27 fall back to 0; argument 2 goes to ListCompo as its text,
        // empty when absent.
        if (type < 0 || type >= 28) type = 0;
        std::vector<std::string> names;
        FScene->ListCompo(static_cast<uint8_t>(type), Has(a, 2) ? Str(a, 2) : std::string(), names);
        // The count is returned even when argument 0 is not a bound variable.
        if (TCustomParam* v = Out(a, 0)) AssignTexts(*v, names);
        D.SetAsInt(static_cast<int32_t>(names.size()));
        break;
    }
    case 33:
    case 34:
    case 35:
    case 36: {
        // 34 and 36 convert a y coordinate, and 33 and 35 an x coordinate; 33 and 34 convert from
        // screen to client, and 35 and 36 the other way. The unused coordinate is passed as 0.
        const bool y = k == 34 || k == 36;
        const int32_t value = Int(a, 1);
        int32_t px = y ? 0 : value, py = y ? value : 0;
        const bool found =
            k <= 34 ? FScene->ScreenToClient(name, px, py) : FScene->ClientToScreen(name, px, py);
        // When the component is not found, the input value comes back unchanged.
        D.SetAsInt(found ? (y ? py : px) : value);
        break;
    }
    case 69: D.SetAsBool(!name.empty() && FScene->InPrimary(name)); break;
    default: break;
    }
}

void TSysFuncMan::Files(TCustomParam& D, int32_t k, const TParamList& a) {
    switch (k) {
    case 71: {
        const std::string name = Str(a, 0);
        // An empty name gives false without asking the game.
        D.SetAsBool(!name.empty() && FGame->FileExists(name));
        break;
    }
    case 72: { // LoadTextFile
        const std::string name = Str(a, 1);
        TMemoryStream file;
        bool ok = false;
        // The file is loaded only when the game reports it available and the load succeeds.
        if (!name.empty() && FGame->FileAvailable(name) && FGame->LoadFile(name, file)) {
            const std::string text(file.Bytes().begin(), file.Bytes().end());
            const std::vector<std::string> lines = SplitTextLines(text);
            TCustomParam* v = Out(a, 0);
            // An empty file or an unbound target gives false and leaves the target as it was.
            if (!lines.empty() && v) {
                AssignTexts(*v, lines);
                ok = true;
            }
        }
        D.SetAsBool(ok);
        break;
    }
    case 65: { // GetDisplayMode
        int32_t mode[4] = {};
        const bool ok = FGame->GetDisplayMode(Int(a, 0), mode);
        // The four mode values go to arguments 1..4 only when the game reports success.
        if (ok)
            for (size_t i = 0; i < 4; ++i)
                if (TCustomParam* out = Out(a, i + 1)) out->SetAsInt(mode[i]);
        D.SetAsBool(ok);
        break;
    }
    case 137: D.SetAsBool(SaveScreen(a)); break;
    case 125: D.SetAsBool(SetWallPaper(a)); break;
    case 135: { // OpenUrl: web addresses only
        const std::string url = Str(a, 0);
        // Only texts beginning with "http" are opened, which covers "https" as well.
        if (url.compare(0, 4, "http") == 0) FGame->OpenUrl(url);
        break;
    }
    case 27: D.SetAsStr(FGame->GetSaveCaption(Int(a, 0))); break;
    case 134: { // ListSaveCaption
        std::vector<std::string> captions;
        std::vector<int32_t> slots;
        FGame->ListSaves(captions, slots);
        if (TCustomParam* v = Out(a, 0)) AssignTexts(*v, captions);
        if (TCustomParam* v = Out(a, 1)) {
            // With no slots, the second target becomes a scalar 0, just as AssignTexts leaves ""
            // for no captions.
            if (slots.empty()) {
                v->ClearDims();
                v->SetIntAt(0, 0);
            } else {
                v->SetDims({static_cast<int32_t>(slots.size())});
                for (size_t i = 0; i < slots.size(); ++i) v->SetIntAt(static_cast<int32_t>(i), slots[i]);
            }
        }
        // Returns the number of captions.
        D.SetAsInt(static_cast<int32_t>(captions.size()));
        break;
    }
    default: break;
    }
}

bool TSysFuncMan::SaveScreen(const TParamList& a) {
    const std::string name = Str(a, 0);
    // Requires a base folder and a name ending in ".vsk", compared ignoring case.
    if (FGame->BaseFolder().empty() || !AnsiSameText(ExtractFileExt(name), ".vsk")) return false;
    int32_t sceneW = 0, sceneH = 0;
    if (!FScene->SceneSize(sceneW, sceneH)) return false;
    // A missing or zero width or height takes the scene's own.
    const int32_t w = Has(a, 1) && Int(a, 1) != 0 ? Int(a, 1) : sceneW;
    const int32_t h = Has(a, 2) && Int(a, 2) != 0 ? Int(a, 2) : sceneH;
    if (w < 1 || h < 1) return false;
    const bool back = Has(a, 3) && Bool(a, 3);
    // A name beginning with "mem:", in any case, stores the capture in memory under that name
    // instead of in a file.
    const bool memory = AnsiSameText(name.substr(0, std::min<size_t>(4, name.size())), "mem:");
    if (memory) {
        TMemoryStream image;
        if (!FScene->CaptureToStream(back, w, h, image) || !FGame->StoreMemoryFile(name, image)) return false;
    } else {
        // File names must pass IsSafeGameFileName before they are joined to the writable folder.
        if (!IsSafeGameFileName(name)) return false;
        const std::string folder = FGame->WritableGameFolder();
        if (folder.empty()) return false;
        std::string path = folder + name;
        // Only the part after the folder has '/' turned into '\', so the folder stays as the game
        // gave it.
        std::replace(path.begin() + static_cast<std::ptrdiff_t>(folder.size()), path.end(), '/', '\\');
        if (!FScene->CaptureToFile(back, w, h, path)) return false;
        const int32_t mode = Has(a, 4) ? Int(a, 4) : 0;
        // Mode 1 asks the game to delete the file when it exits.
        if (mode == 1) FGame->DeleteAtExit(path);
    }
    // Cached copies under the name are dropped, so later loads see the new capture.
    FScene->PurgePicture(name);
    FGame->DropCachedFile(name);
    return true;
}

bool TSysFuncMan::SetWallPaper(const TParamList& a) {
    const std::string name = Str(a, 0);
    const std::string path = FGame->WallpaperPath();
    if (path.empty()) return false;
    if (name.empty()) {
        // An empty name writes the scene's base bitmap.
        if (!FScene->WriteBaseBitmap(path)) return false;
    } else {
        // A file the game carries sets nothing; a picture the cache can make is written and set.
        if (FGame->FileAvailable(name) || !FScene->WritePictureBitmap(name, path)) return false;
    }
    const int32_t style = Int(a, 1);
    // Styles 0 and 1 pass through unchanged, and any other value becomes 2, so 5 gives 2.
    return FGame->SetDesktopWallpaper(path, style == 0 ? 0 : style == 1 ? 1 : 2);
}

TSysFuncMan* CreateSysFuncMan(TSysFuncHost host) {
    // Any previous instance is freed first, so at most one exists at a time.
    FreeSysFuncMan();
    SysFuncMan = new TSysFuncMan(host);
    SysFunctions = SysFuncMan;
    return SysFuncMan;
}

void FreeSysFuncMan() {
    // SysFunctions is cleared only while it still points to this instance, so another object
    // registered there is kept.
    if (SysFunctions == SysFuncMan) SysFunctions = nullptr;
    delete SysFuncMan;
    SysFuncMan = nullptr;
}

} // namespace vobe

/*
 * Builds a game from a source folder. Build sorts the folder's files into project settings, pages
 * written as ".vss" text, and assets; then Link resolves cross-page targets and writes out the
 * project record, the compiled pages, the converted or copied assets, and an archive "game.dat" of
 * all of them. Each page is compiled by a TPageBuilder, which splits lines by indentation into
 * nested blocks and emits one command per statement, patching loop targets itself. Jump, call and
 * reset targets are queued as TPending entries, since a label may sit on a page not yet compiled,
 * so every AddPage and SetProject must come before Link.
 */
#include "tools/game_compiler.h"

#include <cctype>
#include <cstdlib>
#include <map>

#include "archive/vf_archive.h"
#include "graphics/vask_image.h"
#include "platform/cp932.h"
#include "platform/file.h"
#include "platform/file_info.h"
#include "platform/paths.h"
#include "script/command_factory.h"
#include "script/flow_commands.h"
#include "script/object_commands.h"
#include "text/tp_word.h"
#include "tools/film_text.h"
#include "values/build_vobe_parser.h"
#include "values/prop_table.h"

namespace vobe {

namespace {

// ---- small text helpers (UTF-8 source text) ---------------------------------------------------------

std::string Trim(const std::string& s) {
    // Only space, tab and CR are blank here; other control characters stay part of the text.
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

// The cast keeps bytes above 0x7F valid for tolower; in the default C locale only A-Z change.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IsIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Walks text outside double-quoted literals (with the expression language's backslash escapes) and
// reports the bracket depth at every byte: f(i, depth) returns true to stop.
template <class F> void ScanTopLevel(const std::string& s, F f) {
    // Depth rises before the callback on an opener and falls after it on a closer, so both
    // brackets report the inner depth: in "f(a)" the '(', 'a' and ')' all see 1. Bytes inside
    // quotes, the quotes themselves included, are never reported, and a backslash there skips the
    // next byte so \" does not end the literal.
    int depth = 0;
    bool quote = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quote) {
            if (c == '\\' && i + 1 < s.size())
                ++i;
            else if (c == '"')
                quote = false;
            continue;
        }
        if (c == '"') {
            quote = true;
            continue;
        }
        if (c == '(' || c == '[') ++depth;
        if (f(i, depth)) return;
        if (c == ')' || c == ']') --depth;
    }
}

// Position of the top-level word `word` (delimited by blanks), searching from the end; npos if none.
size_t FindTopLevelWord(const std::string& s, const std::string& word) {
    size_t found = std::string::npos;
    // Later matches overwrite earlier ones, so the last top-level occurrence wins: in "x if a if
    // b" the position of the second "if" is returned. An "if" inside brackets or quotes is never
    // found.
    ScanTopLevel(s, [&](size_t i, int depth) {
        if (depth == 0 && s.compare(i, word.size(), word) == 0 &&
            (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t') &&
            (i + word.size() == s.size() || s[i + word.size()] == ' ' || s[i + word.size()] == '\t'))
            found = i;
        return false;
    });
    return found;
}

// Splits at top-level commas.
std::vector<std::string> SplitTopLevel(const std::string& s, char sep) {
    // Callers pass ',', ';' or ' '. There is always at least one part, so "" yields one empty
    // string; "a, (b,c)" with ',' yields "a" and "(b,c)".
    std::vector<std::string> parts;
    size_t start = 0;
    ScanTopLevel(s, [&](size_t i, int depth) {
        if (depth == 0 && s[i] == sep) {
            parts.push_back(Trim(s.substr(start, i - start)));
            start = i + 1;
        }
        return false;
    });
    parts.push_back(Trim(s.substr(start)));
    return parts;
}

struct TPair {
    std::string Key;
    std::string Value;
};

// "key=value key=value": a pair starts at a top-level identifier that follows a blank (or the start)
// and is followed directly by a single '='.
std::vector<TPair> SplitPairs(const std::string& s, std::string& error) {
    // Values run to the next pair start, so they may hold blanks: "text=\"a b\" size=3" yields
    // text and size, and "x=a == b" yields one pair because "==" never starts one. Text before the
    // first pair is an error, while blank input gives no pairs and no error.
    std::vector<size_t> starts;
    ScanTopLevel(s, [&](size_t i, int depth) {
        if (depth != 0 || !IsIdentStart(s[i]) || (i > 0 && s[i - 1] != ' ' && s[i - 1] != '\t')) return false;
        size_t j = i;
        while (j < s.size() && IsIdentChar(s[j])) ++j;
        if (j < s.size() && s[j] == '=' && (j + 1 >= s.size() || s[j + 1] != '=')) starts.push_back(i);
        return false;
    });
    std::vector<TPair> pairs;
    if (starts.empty() || !Trim(s.substr(0, starts[0])).empty()) {
        if (!Trim(s).empty()) error = "expected name=value pairs, found \"" + Trim(s) + "\"";
        return pairs;
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] : s.size();
        std::string item = s.substr(starts[k], end - starts[k]);
        size_t eq = item.find('=');
        // The key is lower-cased here, so field names are case-insensitive; the value keeps its
        // case.
        pairs.push_back({Lower(item.substr(0, eq)), Trim(item.substr(eq + 1))});
    }
    return pairs;
}

// A double-quoted literal with the expression language's escapes, or a bare word.
bool ParseStringValue(const std::string& v, std::string& out) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
        out.clear();
        for (size_t i = 1; i + 1 < v.size(); ++i) {
            if (v[i] == '\\' && i + 2 < v.size()) {
                char n = v[i + 1];
                if (n == '"' || n == '\\') {
                    out += n;
                    ++i;
                    continue;
                }
                if (n == 'n') {
                    out += "\r\n";
                    ++i;
                    continue;
                }
            }
            out += v[i];
        }
        return true;
    }
    // A bare word may hold no blank or quote; an empty string is accepted and gives empty text.
    if (v.find(' ') != std::string::npos || v.find('"') != std::string::npos) return false;
    out = v;
    return true;
}

bool ParseInt(const std::string& v, int64_t lo, int64_t hi, int32_t& out) {
    if (v.empty()) return false;
    char* end = nullptr;
    // Base 0, so "0x10" reads as 16 and "010" as 8 (octal).
    long long x = std::strtoll(v.c_str(), &end, 0);
    if (*end != 0 || x < lo || x > hi) return false;
    out = static_cast<int32_t>(x);
    return true;
}

// The index is the stored type code, 1 to 4; entry 0 is never matched because TypeCode starts at
// 1.
const char* const TypeNames[] = {"", "int", "float", "bool", "str"};

int32_t TypeCode(const std::string& name) {
    for (int32_t t = 1; t <= 4; ++t)
        if (name == TypeNames[t]) return t;
    return -1;
}

// Source keywords of the commands that take name=value fields: the class name without "TCom" in
// lower case, and a few short names.
const std::map<std::string, int32_t>& GenericKeywords() {
    // Built once, on first use. Each command kind is keyed by its class name without the first
    // four characters, lower-cased, so "TComBoxNew" becomes "boxnew"; the aliases then add or
    // replace short names.
    static const std::map<std::string, int32_t> words = [] {
        std::map<std::string, int32_t> m;
        for (int32_t k = 0; k < CommandKindCount; ++k)
            m[Lower(std::string(CommandClassName(k)).substr(4))] = k;
        const std::pair<const char*, int32_t> aliases[] = {
            {"box", ckBoxNew},
            {"image", ckImgNew},
            {"message", ckMesNew},
            {"button", ckBtnNew},
            {"particle", ckParticleNew},
            {"fire", ckFireNew},
            {"edit", ckEditNew},
            {"memo", ckMemoNew},
            {"mapimage", ckMapImgNew},
            {"wave", ckWaveNew},
            {"tile", ckTileNew},
            {"slider", ckSliderNew},
            {"scrollbar", ckScrollbarNew},
            {"gauge", ckGaugeNew},
            {"prevmenu", ckPrevMenuNew},
            {"label", ckCaption},
            {"cglabel", ckCGCaption},
        };
        for (auto& [name, kind] : aliases) m[name] = kind;
        // Words with a syntax of their own.
        for (const char* own :
             {"if", "elseif", "else", "label", "jump", "call", "exit", "while", "for", "whileinit",
              "whileloop", "break", "continue", "comment", "pcreset", "reset", "calc", "var", "varnew"})
            m.erase(own);
        return m;
    }();
    return words;
}

// The field of a command that a text without name=value pairs fills.
const char* PrimaryField(int32_t kind) {
    // Lets a command be written with its value alone: "wait 500" sets time=500, and "objdel btn1"
    // sets object. Commands not listed here always need name=value pairs.
    switch (kind) {
    case ckWait: return "time";
    case ckObjDel:
    case ckMenuClose:
    case ckTextClr:
    case ckMediaPlay:
    case ckEntryHist: return "object";
    case ckVarDel: return "name";
    case ckGameLoad: return "slot";
    default: return nullptr;
    }
}

} // namespace

bool IsRawForm(const std::string& text) {
    return text.compare(0, RawPrefixLength, RawPrefix) == 0;
}

// Two hex digits per byte, either case: the prefix followed by "0aFF" gives 0x0A, 0xFF. An odd
// digit count or a non-hex digit fails; the prefix alone gives no bytes and succeeds.
bool RawBytes(const std::string& text, std::vector<uint8_t>& bytes) {
    bytes.clear();
    const size_t n = text.size() - RawPrefixLength;
    if (!IsRawForm(text) || n % 2) return false;
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = RawPrefixLength; i < text.size(); i += 2) {
        const int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

// The inverse of RawBytes, always in lower-case hex.
std::string RawForm(const void* data, size_t size) {
    static const char hex[] = "0123456789abcdef";
    std::string out = RawPrefix;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        out += hex[p[i] >> 4];
        out += hex[p[i] & 15];
    }
    return out;
}

// A dot only counts in the last path component: "sub/intro" becomes "sub\intro.vsb", "a.b/c"
// becomes "a.b\c.vsb", and "menu.dat" stays as it is.
std::string PageNameOf(const std::string& utf8) {
    std::string name = utf8;
    for (char& c : name)
        if (c == '/') c = '\\';
    size_t slash = name.rfind('\\');
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) name += ".vsb";
    return Utf8ToSjis(name);
}

// A jump, call or reset whose target index is known only when every page is compiled.
struct TGameCompiler::TPending {
    // Where the reference was written, for the error that Link reports if it does not resolve.
    std::string File;
    int32_t Line;
    // The command's page name and target index fields.
    std::string* PageName;
    int32_t* TargetIndex;
    std::string Page;  // Shift-JIS page name
    std::string Label; // Shift-JIS label, empty for the first command
    // When false, Link stores index 0 and tolerates a page that is not part of the build.
    bool LabelGiven;
};

// ---- one page ---------------------------------------------------------------------------------------

class TGameCompiler::TPageBuilder {
public:
    // Compiles one page's text into FPage.Page, queuing its cross-page targets on the owner.
    TPageBuilder(TGameCompiler& owner, TCompiledPage& page) : FOwner(owner), FPage(page) {}

    void Compile(const std::string& text);

private:
    struct TLine {
        int32_t No;
        // The number of leading spaces; tabs are refused while lines are read.
        int32_t Indent;
        std::string Text;
        std::vector<std::string> TextLines; // message text: the "|" lines after the command
    };
    // The break and continue commands of one open loop; their targets are known only once its body
    // is emitted.
    struct TLoop {
        std::vector<TComBreak*> Breaks;
        std::vector<TComContinue*> Continues;
    };

    [[noreturn]] void Error(int32_t line, const std::string& utf8) const {
        throw ECompileError(Utf8ToSjis(FPage.File + ":" + std::to_string(line) + ": " + utf8));
    }
    TExprPtr Expr(int32_t line, const std::string& utf8) const;
    TExprPtr TrueExpr(int32_t line) const { return Expr(line, "TRUE"); }
    // Every emitted command starts with continue set to 1 and the block depth as its indent; the
    // page takes ownership and the returned pointer is the stored command.
    template <class T> T* Emit(int32_t line, int32_t depth) {
        auto c = std::make_unique<T>(FPage.Page.get());
        c->line = line;
        c->indent = depth;
        c->FContinue = 1;
        return static_cast<T*>(FPage.Page->Add(std::move(c)));
    }
    // The index the next emitted command will get.
    int32_t Next() const { return FPage.Page->Count(); }

    // Compiles the lines [pos, end of block) at `depth` whose indent is `indent`.
    size_t Block(size_t pos, int32_t indent, int32_t depth);
    size_t Statement(size_t pos, int32_t depth);
    // The body of an opener at line `pos` (lines indented deeper); returns the position after it.
    size_t Body(size_t pos, int32_t depth);
    void Target(const TLine& l, std::string& pageName, int32_t& targetIndex, const std::string& target);
    // Splits "... if COND": returns the text before, sets cond (TRUE when there is none).
    std::string CondSuffix(const TLine& l, const std::string& rest, TExprPtr& cond);
    // The command's header as a raw command line states it.
    struct TRawHeader {
        int32_t Line, Indent;
        uint8_t Skip, Continue;
    };
    void Generic(const TLine& l, int32_t kind, const std::string& rest, int32_t depth,
                 const TRawHeader* raw = nullptr);
    void RawCommand(const TLine& l, const std::string& rest, int32_t depth);
    void MaskDirective(const TLine& l, const std::string& rest);
    void Directive(const TLine& l, const std::string& rest);

    TGameCompiler& FOwner;
    TCompiledPage& FPage;
    std::vector<TLine> FLines;
    std::vector<TLoop> FLoops;
};

// Blank text gives an expression without value. The raw form is loaded byte for byte and must be
// consumed exactly; any other text is compiled from its Shift-JIS form, and every failure is
// reported with the page file and line.
TExprPtr TGameCompiler::TPageBuilder::Expr(int32_t line, const std::string& utf8) const {
    auto e = std::make_unique<TVobeParser>();
    const std::string text = Trim(utf8);
    if (text.empty()) return e;
    if (IsRawForm(text)) {
        // The stored form itself, for expressions no text compiles to.
        std::vector<uint8_t> bytes;
        if (!RawBytes(text, bytes)) Error(line, "bad raw form \"" + text + "\"");
        TMemoryStream m;
        if (!bytes.empty()) m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        m.SetPosition(0);
        try {
            e->LoadFromStream(m);
        } catch (const EVobeError& err) {
            Error(line, SjisToUtf8(err.Message()) + " in \"" + text + "\"");
        }
        if (m.GetPosition() != m.GetSize())
            Error(line, "bytes left after the expression in \"" + text + "\"");
        return e;
    }
    try {
        CompileExpression(Utf8ToSjis(text), *e);
    } catch (const EVobeError& err) {
        Error(line, SjisToUtf8(err.Message()) + " in \"" + text + "\"");
    }
    return e;
}

// Two passes: first the text becomes a list of lines with their indentation, "|" lines attached to
// the command above; then the list is compiled block by block from indentation 0.
void TGameCompiler::TPageBuilder::Compile(const std::string& text) {
    int32_t no = 0;
    size_t start = 0;
    // The test admits the last line when the text does not end in a newline; the breaks below stop
    // once that line is taken.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string raw = text.substr(start, end - start);
        start = end + 1;
        ++no;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (no == 1 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
        int32_t indent = 0;
        size_t i = 0;
        for (; i < raw.size() && (raw[i] == ' ' || raw[i] == '\t'); ++i) {
            if (raw[i] == '\t') Error(no, "tabs are not allowed in indentation");
            ++indent;
        }
        std::string body = Trim(raw.substr(i));
        if (body.empty() || body[0] == '#') continue;
        // Attached to the previous command line whatever its indentation; Statement later refuses
        // it unless that command is textins.
        if (body[0] == '|') {
            // A line of message text belongs to the command above it.
            if (FLines.empty()) Error(no, "a text line (|) must follow a textins command");
            // Taken from the untrimmed line: one space after "|" is dropped, and any further
            // leading or trailing blanks are kept as message text.
            std::string line = raw.substr(i + 1);
            if (!line.empty() && line[0] == ' ') line.erase(0, 1);
            FLines.back().TextLines.push_back(line);
            if (end == text.size()) break;
            continue;
        }
        FLines.push_back({no, indent, body, {}});
        if (end == text.size()) break;
    }
    size_t pos = 0;
    while (pos < FLines.size()) {
        // Block returns at a shallower line, which at top level can only mean a deeper line
        // escaped earlier checks, so each top-level block restarts here.
        if (FLines[pos].Indent != 0) Error(FLines[pos].No, "unexpected indentation");
        pos = Block(pos, 0, 0);
    }
}

// Lines at exactly `indent` are statements of this block; a shallower one ends it and a deeper one
// that no opener claimed is an error.
size_t TGameCompiler::TPageBuilder::Block(size_t pos, int32_t indent, int32_t depth) {
    while (pos < FLines.size()) {
        const TLine& l = FLines[pos];
        if (l.Indent < indent) return pos;
        if (l.Indent > indent) Error(l.No, "unexpected indentation");
        pos = Statement(pos, depth);
    }
    return pos;
}

// The first deeper line fixes the body's indentation: after an opener at 2, a first body line at 6
// makes 6 the body's level, so a later line at 4 is an error. An opener with no deeper line gets
// an empty body.
size_t TGameCompiler::TPageBuilder::Body(size_t pos, int32_t depth) {
    const TLine& opener = FLines[pos];
    ++pos;
    if (pos < FLines.size() && FLines[pos].Indent > opener.Indent) {
        const int32_t inner = FLines[pos].Indent;
        pos = Block(pos, inner, depth + 1);
        if (pos < FLines.size() && FLines[pos].Indent > opener.Indent)
            Error(FLines[pos].No, "indentation does not match any outer block");
    }
    return pos;
}

// "break if n > 3" yields an empty text and the condition "n > 3"; without a top-level "if" the
// condition is TRUE and the whole text is returned.
std::string TGameCompiler::TPageBuilder::CondSuffix(const TLine& l, const std::string& rest, TExprPtr& cond) {
    size_t at = FindTopLevelWord(rest, "if");
    if (at == std::string::npos) {
        cond = TrueExpr(l.No);
        return Trim(rest);
    }
    std::string text = Trim(rest.substr(at + 2));
    if (text.empty()) Error(l.No, "missing condition after \"if\"");
    cond = Expr(l.No, text);
    return Trim(rest.substr(0, at));
}

// Split at the first colon: "intro:start" names page and label, ":start" means the current page,
// and "intro" alone means the page's first command.
void TGameCompiler::TPageBuilder::Target(const TLine& l, std::string& pageName, int32_t& targetIndex,
                                         const std::string& target) {
    if (target.empty()) Error(l.No, "missing target page");
    std::string page, label;
    size_t colon = target.find(':');
    if (colon == std::string::npos) {
        page = target;
    } else {
        page = target.substr(0, colon);
        label = target.substr(colon + 1);
        if (label.empty()) Error(l.No, "empty label in \"" + target + "\"");
    }
    TPending p;
    p.File = FPage.File;
    p.Line = l.No;
    p.PageName = &pageName;
    p.TargetIndex = &targetIndex;
    p.Page = page.empty() ? FPage.Name : PageNameOf(page);
    p.Label = Utf8ToSjis(label);
    p.LabelGiven = !label.empty();
    // Provisional: Link replaces it with the name the target page was compiled under when that
    // page exists.
    pageName = p.Page;
    FOwner.FPending.push_back(std::move(p));
}

size_t TGameCompiler::TPageBuilder::Statement(size_t pos, int32_t depth) {
    const TLine l = FLines[pos];
    size_t sp = l.Text.find_first_of(" \t");
    const std::string word = Lower(l.Text.substr(0, sp));
    const std::string rest = sp == std::string::npos ? std::string() : Trim(l.Text.substr(sp));
    if (!l.TextLines.empty() && word != "textins") Error(l.No, "only textins takes message text (| lines)");

    if (word == "if") {
        if (rest.empty()) Error(l.No, "missing condition");
        // Each arm's body is compiled one depth deeper; elseif and else lines at the if's
        // indentation continue the chain, and an else ends it.
        Emit<TComIf>(l.No, depth)->FCond = Expr(l.No, rest);
        pos = Body(pos, depth);
        // elseif / else of the same chain, at the same indentation.
        while (pos < FLines.size() && FLines[pos].Indent == l.Indent) {
            const TLine& n = FLines[pos];
            size_t nsp = n.Text.find_first_of(" \t");
            const std::string nword = Lower(n.Text.substr(0, nsp));
            const std::string nrest = nsp == std::string::npos ? std::string() : Trim(n.Text.substr(nsp));
            if (nword == "elseif") {
                if (nrest.empty()) Error(n.No, "missing condition");
                Emit<TComElseif>(n.No, depth)->FCond = Expr(n.No, nrest);
                pos = Body(pos, depth);
            } else if (nword == "else") {
                if (!nrest.empty()) Error(n.No, "\"else\" takes nothing after it (use \"elseif\")");
                Emit<TComElse>(n.No, depth);
                pos = Body(pos, depth);
                break;
            } else {
                break;
            }
        }
        return pos;
    }
    // A chain's elseif and else are consumed above, so reaching one here means no if precedes it.
    if (word == "elseif" || word == "else") Error(l.No, "\"" + word + "\" without \"if\"");

    if (word == "while" || word == "for") {
        std::string cond = rest;
        std::string step; // "for" only: emitted after the body
        if (word == "for") {
            std::vector<std::string> parts = SplitTopLevel(rest, ';');
            if (parts.size() != 3) Error(l.No, "\"for\" takes INIT; CONDITION; STEP");
            // For "for", the INIT expression runs once as its own command before the loop head.
            Emit<TComWhileInit>(l.No, depth)->FExpr = Expr(l.No, parts[0]);
            cond = parts[1];
            step = parts[2];
        } else if (cond.empty()) {
            Error(l.No, "missing condition");
        }
        // Pushed before the body so that breaks and continues inside it register with this, the
        // innermost loop.
        FLoops.emplace_back();
        auto* head = Emit<TComWhile>(l.No, depth);
        // Only a "for" may leave its condition empty, which then means TRUE; "while" requires one.
        head->FCond = cond.empty() ? TrueExpr(l.No) : Expr(l.No, cond);
        const int32_t headIndex = Next() - 1;
        pos = Body(pos, depth);
        auto* loop = Emit<TComWhileLoop>(l.No, depth);
        loop->FExpr = word == "for" ? Expr(l.No, step) : std::make_unique<TVobeParser>();
        loop->FHead = headIndex;
        // Worked example: a for whose WhileInit lands at 5 puts the head at 6 and its body at 7-9,
        // then the loop command at 10, so FEnd is 11; every break jumps to 11 and every continue
        // to 10, where the step runs.
        head->FEnd = Next();
        for (TComBreak* b : FLoops.back().Breaks) b->FTarget = head->FEnd;
        for (TComContinue* c : FLoops.back().Continues) c->FTarget = Next() - 1;
        FLoops.pop_back();
        return pos;
    }

    // Everything below is a single line; a deeper line after it is an error.
    if (pos + 1 < FLines.size() && FLines[pos + 1].Indent > l.Indent)
        Error(FLines[pos + 1].No, "unexpected indentation");

    if (word == "@") {
        RawCommand(l, rest, depth);
        return pos + 1;
    }
    if (word == "mask") {
        MaskDirective(l, rest);
        return pos + 1;
    }
    if (word == "break" || word == "continue") {
        if (FLoops.empty()) Error(l.No, "\"" + word + "\" outside a loop");
        TExprPtr cond;
        if (!CondSuffix(l, rest, cond).empty()) Error(l.No, "\"" + word + "\" takes only \"if CONDITION\"");
        if (word == "break") {
            auto* b = Emit<TComBreak>(l.No, depth);
            b->FCond = std::move(cond);
            FLoops.back().Breaks.push_back(b);
        } else {
            auto* c = Emit<TComContinue>(l.No, depth);
            c->FCond = std::move(cond);
            FLoops.back().Continues.push_back(c);
        }
        return pos + 1;
    }
    if (word == "exit") {
        TExprPtr cond;
        if (!CondSuffix(l, rest, cond).empty()) Error(l.No, "\"exit\" takes only \"if CONDITION\"");
        Emit<TComExit>(l.No, depth)->FCond = std::move(cond);
        return pos + 1;
    }
    if (word == "label") {
        std::string name;
        // One name, either a bare word or a quoted text with escapes.
        if (rest.empty() || !ParseStringValue(rest, name)) Error(l.No, "\"label\" takes one name");
        Emit<TComLabel>(l.No, depth)->FName = Utf8ToSjis(name);
        return pos + 1;
    }
    if (word == "comment") {
        Emit<TComComment>(l.No, depth)->FName = Utf8ToSjis(rest);
        return pos + 1;
    }
    if (word == "calc") {
        if (rest.empty()) Error(l.No, "missing expression");
        Emit<TComCalc>(l.No, depth)->FExpr = Expr(l.No, rest);
        return pos + 1;
    }
    if (word == "jump") {
        auto* j = Emit<TComJump>(l.No, depth);
        // The condition is written straight into the command; what remains must be a single
        // PAGE[:LABEL].
        std::string target = CondSuffix(l, rest, j->FCond);
        if (target.find(' ') != std::string::npos) Error(l.No, "\"jump\" takes PAGE[:LABEL] [if CONDITION]");
        Target(l, j->FPageName, j->FTarget, target);
        return pos + 1;
    }
    if (word == "call") {
        auto* c = Emit<TComCall>(l.No, depth);
        std::string text = CondSuffix(l, rest, c->FCond);
        size_t arrow = std::string::npos;
        // The last top-level "->" splits off the result variable, so an arrow inside arguments or
        // quotes is not taken.
        ScanTopLevel(text, [&](size_t i, int d) {
            if (d == 0 && text.compare(i, 2, "->") == 0) arrow = i;
            return false;
        });
        if (arrow != std::string::npos) {
            std::string var = Trim(text.substr(arrow + 2));
            if (var.empty() || var.find(' ') != std::string::npos)
                Error(l.No, "\"->\" takes one variable name");
            c->FResultVar = Utf8ToSjis(var);
            text = Trim(text.substr(0, arrow));
        }
        // Example: "call lib:add(1, f(2,3)) -> r if ok" sets the condition ok and result r, then
        // the target "lib:add" and the arguments "1" and "f(2,3)", split only at top-level commas.
        size_t paren = text.find('(');
        std::string target = Trim(text.substr(0, paren));
        if (paren != std::string::npos) {
            if (text.back() != ')') Error(l.No, "the arguments of \"call\" end with \")\"");
            std::string args = Trim(text.substr(paren + 1, text.size() - paren - 2));
            if (!args.empty())
                for (const std::string& a : SplitTopLevel(args, ',')) {
                    if (a.empty()) Error(l.No, "empty argument");
                    c->FArgs.push_back(Expr(l.No, a));
                }
        }
        if (target.find(' ') != std::string::npos)
            Error(l.No, "\"call\" takes PAGE[:LABEL] [(ARGS)] [-> VAR] [if COND]");
        Target(l, c->FPageName, c->FTarget, target);
        return pos + 1;
    }
    if (word == "pcreset" || word == "reset") {
        std::vector<std::string> parts = SplitTopLevel(rest, ' ');
        std::string target = parts.empty() ? std::string() : parts[0];
        // TComReset is handled through the TComPCReset fields it shares; only pcreset accepts the
        // extra word "all".
        TComPCReset* r = word == "reset" ? Emit<TComReset>(l.No, depth) : Emit<TComPCReset>(l.No, depth);
        if (parts.size() == 2 && parts[1] == "all" && word == "pcreset")
            r->FAll = 1;
        else if (parts.size() > 1)
            Error(l.No, "\"" + word + "\" takes PAGE[:LABEL]" + (word == "pcreset" ? " [all]" : ""));
        Target(l, r->FPageName, r->FTarget, target);
        return pos + 1;
    }
    if (word == "var" || word == "varnew") {
        // var [global|auto|local|status] TYPE NAME [= VALUE]
        std::string text = rest;
        // Takes the next blank-delimited word from the front of `text`.
        auto take = [&]() {
            size_t s = text.find(' ');
            std::string w = text.substr(0, s);
            text = s == std::string::npos ? std::string() : Trim(text.substr(s));
            return w;
        };
        auto* v = Emit<TComVarNew>(l.No, depth);
        std::string w = take();
        const char* scopes[] = {"global", "auto", "local", "status"};
        // A scope word sets FScope to its position here (global 0 ... status 3); without one the
        // command's default stays.
        for (uint8_t k = 0; k < 4; ++k)
            if (w == scopes[k]) {
                v->FScope = k;
                w = take();
            }
        int32_t type = TypeCode(w);
        if (type < 0) Error(l.No, "expected a type (int, float, bool or str), found \"" + w + "\"");
        v->FType = static_cast<uint8_t>(type);
        // Example: "var local int n = 3" gives scope 2, type 1, name n and the expression 3;
        // without "=" the value is an expression without value.
        size_t eq = text.find('=');
        std::string name = Trim(text.substr(0, eq));
        if (name.empty() || name.find(' ') != std::string::npos) Error(l.No, "expected one variable name");
        v->FName = Utf8ToSjis(name);
        v->FValue =
            eq == std::string::npos ? std::make_unique<TVobeParser>() : Expr(l.No, text.substr(eq + 1));
        return pos + 1;
    }
    if (word == "result") {
        Directive(l, rest);
        return pos + 1;
    }
    auto& words = GenericKeywords();
    auto it = words.find(word);
    if (it == words.end()) Error(l.No, "unknown command \"" + word + "\"");
    Generic(l, it->second, rest, depth);
    return pos + 1;
}

void TGameCompiler::TPageBuilder::Directive(const TLine& l, const std::string& rest) {
    // "none" is 0 and the type names are 1-4; a number 0-255 stores any other code directly.
    int32_t type = rest == "none" ? 0 : TypeCode(rest);
    // Any other type code by its number, as a page may hold it.
    if (type < 0 && !ParseInt(rest, 0, 255, type))
        Error(l.No, "\"result\" takes none, int, float, bool or str");
    FPage.Page->ResultType = static_cast<uint8_t>(type);
}

namespace {

// The command kind of a class name ("TComBoxNew") or of a source keyword; -1 when neither.
int32_t KindOfName(const std::string& word) {
    // Class names are matched exactly and first; anything else goes through the case-insensitive
    // source keywords.
    for (int32_t k = 0; k < CommandKindCount; ++k)
        if (word == CommandClassName(k)) return k;
    auto it = GenericKeywords().find(Lower(word));
    return it == GenericKeywords().end() ? -1 : it->second;
}

} // namespace

void TGameCompiler::TPageBuilder::MaskDirective(const TLine& l, const std::string& rest) {
    std::vector<std::string> words = SplitTopLevel(rest, ' ');
    // Consecutive blanks leave empty parts, which are dropped before the words are read.
    std::erase(words, std::string());
    const int32_t kind = words.empty() ? -1 : KindOfName(words[0]);
    // Example: "mask TComBoxNew 3 7" or "mask box 3 7" sets bits 3 and 7 in the row of that kind.
    if (kind < 0) Error(l.No, "\"mask\" takes a command class and property ids");
    for (size_t i = 1; i < words.size(); ++i) {
        int32_t id = 0;
        if (!ParseInt(words[i], 0, PropertyMaskBytes * 8 - 1, id))
            Error(l.No, "a property id is a number 0-" + std::to_string(PropertyMaskBytes * 8 - 1));
        FPage.Page->SetMaskBit(kind, id, true);
    }
}

void TGameCompiler::TPageBuilder::RawCommand(const TLine& l, const std::string& rest, int32_t depth) {
    // @ CLASS LINE INDENT FLAGS field=value ...: FLAGS as page dump shows them ("sc", "-c", "s-", "--").
    std::string text = rest;
    std::string w[4];
    for (std::string& word : w) {
        size_t sp = text.find(' ');
        word = text.substr(0, sp);
        text = sp == std::string::npos ? std::string() : Trim(text.substr(sp));
    }
    int32_t kind = -1;
    // Only exact class names are accepted here, not source keywords.
    for (int32_t k = 0; k < CommandKindCount; ++k)
        if (w[0] == CommandClassName(k)) kind = k;
    TRawHeader h{};
    // FLAGS may also give the two stored bytes as numbers, SKIP/CONTINUE, for values other than 0 and 1.
    const size_t slash = w[3].find('/');
    int32_t skip = 0, cont = 0;
    const bool flags =
        slash != std::string::npos
            ? ParseInt(w[3].substr(0, slash), 0, 255, skip) && ParseInt(w[3].substr(slash + 1), 0, 255, cont)
            : w[3].size() == 2 && (w[3][0] == 's' || w[3][0] == '-') && (w[3][1] == 'c' || w[3][1] == '-');
    if (kind < 0 || !ParseInt(w[1], INT32_MIN, INT32_MAX, h.Line) ||
        !ParseInt(w[2], INT32_MIN, INT32_MAX, h.Indent) || !flags)
        Error(l.No, "\"@\" takes CLASS LINE INDENT FLAGS, then the fields");
    // Reached only when FLAGS parsed, so when there is no slash w[3] has exactly two characters.
    h.Skip = static_cast<uint8_t>(slash != std::string::npos ? skip : w[3][0] == 's');
    h.Continue = static_cast<uint8_t>(slash != std::string::npos ? cont : w[3][1] == 'c');
    Generic(l, kind, text, depth, &h);
}

void TGameCompiler::TPageBuilder::Generic(const TLine& l, int32_t kind, const std::string& rest,
                                          int32_t depth, const TRawHeader* raw) {
    std::string error;
    std::vector<TPair> pairs;
    // A raw command never uses the primary field, since its text after the header must be pairs.
    const char* primary = raw ? nullptr : PrimaryField(kind);
    if (primary && !rest.empty()) {
        pairs = SplitPairs(rest, error);
        if (!error.empty()) {
            // Not pairs: the whole text becomes the primary field, so "wait 500" is read as
            // time=500 while "wait time=500" is read as written.
            pairs = {{primary, rest}};
            error.clear();
        }
    } else {
        pairs = SplitPairs(rest, error);
    }
    if (!error.empty()) Error(l.No, error);

    TPage& page = *FPage.Page;
    // Component commands: the mask row of the kind must hold every property any command of this kind
    // names on the page. Rows only grow, and the slots of earlier commands grow with them (see Link).
    std::vector<int32_t> props;
    for (auto& p : pairs) {
        int32_t id = FindPropByName(p.Key);
        if (id >= 0) props.push_back(id);
    }

    auto cmd = CreateCommand(kind, &page);
    cmd->line = l.No;
    cmd->indent = depth;
    cmd->FContinue = 1;
    auto* component = dynamic_cast<TComComponent*>(cmd.get());
    // Each named property gets its bit in the kind's mask row and an empty slot, which the Props
    // visit below fills from the matching pair.
    if (component)
        for (int32_t id : props) {
            page.SetMaskBit(kind, id, true);
            if (!component->FProps[id]) component->FProps[id] = std::make_unique<TVobeParser>();
        }

    // Hand each named value to the field of that name.
    struct TSetter : TFieldVisitor {
        TPageBuilder* B;
        const TLine* L;
        std::vector<TPair>* Pairs;
        std::vector<bool> Used;
        int32_t Version() const override { return PageVersion; }
        const TPair* Take(const char* name) {
            for (size_t i = 0; i < Pairs->size(); ++i)
                if (!Used[i] && (*Pairs)[i].Key == name) {
                    Used[i] = true;
                    return &(*Pairs)[i];
                }
            return nullptr;
        }
        // Property ids may be given by name: prop=left.
        std::string PropText(const std::string& v) {
            int32_t id = FindPropByName(v);
            // "prop=left" becomes the id of that property as a number; a value that starts with a
            // digit is kept as written.
            return id >= 0 && !std::isdigit(static_cast<unsigned char>(v[0])) ? std::to_string(id) : v;
        }
        void Expr(const char* name, TExprPtr& e) override {
            const TPair* p = Take(name);
            if (!p) {
                // An absent field becomes an expression without value, not the field's previous
                // one.
                e = std::make_unique<TVobeParser>();
                return;
            }
            e = B->Expr(L->No, std::string(name) == "prop" ? PropText(p->Value) : p->Value);
        }
        void Str(const char* name, std::string& s) override {
            if (const TPair* p = Take(name)) {
                std::vector<uint8_t> bytes;
                // A raw hex value is stored byte for byte; otherwise quoted or bare text is
                // converted to Shift-JIS. An absent field leaves the text unchanged.
                if (RawBytes(p->Value, bytes)) {
                    s.assign(bytes.begin(), bytes.end());
                    return;
                }
                std::string v;
                if (!ParseStringValue(p->Value, v)) B->Error(L->No, std::string(name) + " takes a text");
                s = Utf8ToSjis(v);
            }
        }
        void Int(const char* name, int32_t& v) override {
            if (const TPair* p = Take(name))
                if (!ParseInt(p->Value, INT32_MIN, INT32_MAX, v))
                    B->Error(L->No, std::string(name) + " takes an integer");
        }
        void Byte(const char* name, uint8_t& v) override {
            if (const TPair* p = Take(name)) {
                int32_t x = 0;
                // The words TRUE and FALSE, upper or lower case, stand for 1 and 0.
                if (p->Value == "TRUE" || p->Value == "true")
                    x = 1;
                else if (p->Value == "FALSE" || p->Value == "false")
                    x = 0;
                else if (!ParseInt(p->Value, 0, 255, x))
                    B->Error(L->No, std::string(name) + " takes a number 0-255");
                v = static_cast<uint8_t>(x);
            }
        }
        void ExprList(const char* name, std::vector<TExprPtr>& list) override {
            list.clear();
            while (const TPair* p = Take(name)) list.push_back(B->Expr(L->No, p->Value));
        }
        void Data(const char* name, std::vector<uint8_t>& data) override {
            TextTaken = true;
            if (const TPair* p = Take(name)) {
                // Compiled text as it is, for what the tag language cannot say.
                if (!RawBytes(p->Value, data))
                    B->Error(L->No, std::string(name) +
                                        ": write message text on \"|\" lines after the command "
                                        "(or its compiled form as @raw:HEX)");
                if (!L->TextLines.empty()) B->Error(L->No, "message text both raw and on \"|\" lines");
                return;
            }
            if (L->TextLines.empty()) return;
            std::string text;
            // The "|" lines are joined with LF and compiled as tag text; with neither raw data nor
            // "|" lines the field is left as it is.
            for (size_t k = 0; k < L->TextLines.size(); ++k) text += (k ? "\n" : "") + L->TextLines[k];
            try {
                data = CompileTagText(Utf8ToSjis(text));
            } catch (const EVobeError& e) {
                B->Error(L->No, SjisToUtf8(e.Message()));
            }
        }
        bool TextTaken = false;
        void Props(TComComponent& c) override {
            for (int32_t id = 0; id < PropertyCount; ++id) {
                // Only slots that exist are filled; those created above from named properties take
                // their pair, and any other slot gets an expression without value.
                if (!c.FProps[id]) continue;
                const std::string key = PropScriptName(id);
                const TPair* p = Take(key.c_str());
                c.FProps[id] = p ? B->Expr(L->No, p->Value) : std::make_unique<TVobeParser>();
            }
        }
    } setter;
    setter.B = this;
    setter.L = &l;
    setter.Pairs = &pairs;
    setter.Used.assign(pairs.size(), false);
    // Property names in pairs are case-insensitive and may carry PR_: use the script name.
    for (auto& p : pairs) {
        int32_t id = FindPropByName(p.Key);
        if (id >= 0 && component) p.Key = PropScriptName(id);
    }
    cmd->VisitFields(setter);
    for (size_t i = 0; i < pairs.size(); ++i)
        if (!setter.Used[i])
            Error(l.No, "\"" + pairs[i].Key + "\" is not a field of " + CommandClassName(kind));
    // Applied after the visit, so the raw header's values win over the defaults set above.
    if (raw) {
        cmd->line = raw->Line;
        cmd->indent = raw->Indent;
        cmd->FSkip = raw->Skip;
        cmd->FContinue = raw->Continue;
    }
    page.Add(std::move(cmd));
}

// ---- the compiler -----------------------------------------------------------------------------------

TGameCompiler::TGameCompiler() = default;
TGameCompiler::~TGameCompiler() = default;

// Names are compared case-insensitively, so "Main.vsb" finds a page compiled as "main.vsb"; the
// first match is returned.
const TCompiledPage* TGameCompiler::FindPage(const std::string& sjisName) const {
    for (auto& p : FPages)
        if (AnsiSameText(p.Name, sjisName)) return &p;
    return nullptr;
}

void TGameCompiler::AddPage(const std::string& name, const std::string& file, const std::string& text) {
    FPages.emplace_back();
    TCompiledPage& page = FPages.back();
    page.Name = PageNameOf(name);
    page.File = file;
    page.Page = std::make_unique<TPage>();
    page.Page->SetName(page.Name);
    page.Page->SetVersion(PageVersion);
    for (auto& other : FPages)
        if (&other != &page && AnsiSameText(other.Name, page.Name))
            throw ECompileError(Utf8ToSjis(file + ":1: page \"" + name + "\" is defined twice"));
    TPageBuilder builder(*this, page);
    builder.Compile(text);
}

// Defaults are set first and any key may override them. Sections are [project] (KEY = VALUE),
// [variables] (TYPE NAME = VALUE) and [disks] (FOLDER = NUMBER); lines starting with # or ; are
// comments.
void TGameCompiler::SetProject(const std::string& file, const std::string& text) {
    FProjectFile = file;
    FHasProject = true;
    TProjectFile& p = FProject;
    p = TProjectFile();
    p.Title = Utf8ToSjis("VobePlayer");
    p.MediaExtensions = ".wav.wma.ogg.mid";
    p.DiskMessage = SJ("ディスク%dを入れてから[OK]をクリックしてください");
    p.QuitMessage = SJ("終了します");
    p.StartPage = "main.vsb";
    bool fullWidthSet = false, fullHeightSet = false;
    std::string section = "project";
    int32_t no = 0;
    size_t start = 0;
    auto error = [&](const std::string& msg) {
        throw ECompileError(Utf8ToSjis(file + ":" + std::to_string(no) + ": " + msg));
    };
    // Unlike page text, a final line without a newline is handled by the plain bound; the line
    // number counts every line for messages.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        ++no;
        if (no == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line = Trim(line.substr(3));
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']') error("unclosed section name");
            section = Lower(Trim(line.substr(1, line.size() - 2)));
            if (section != "project" && section != "variables" && section != "disks")
                error("unknown section [" + section + "]");
            continue;
        }
        size_t eq = line.find('=');
        if (section == "variables") {
            // TYPE NAME = VALUE
            std::string decl = Trim(line.substr(0, eq));
            size_t sp = decl.find(' ');
            if (sp == std::string::npos) error("expected TYPE NAME = VALUE");
            TDeclaredVar v;
            int32_t type = TypeCode(decl.substr(0, sp));
            if (type < 0) error("unknown type \"" + decl.substr(0, sp) + "\"");
            v.Type = static_cast<uint8_t>(type);
            v.Name = Utf8ToSjis(Trim(decl.substr(sp)));
            if (v.Name.empty() || v.Name.find(' ') != std::string::npos) error("expected one variable name");
            // A missing or empty value keeps the type's default: 0 for int and float, false for
            // bool, empty text for str.
            std::string value = eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1));
            switch (type) {
            case 1:
                if (!value.empty() && !ParseInt(value, INT32_MIN, INT32_MAX, v.IntValue))
                    error("not an integer");
                break;
            case 2: {
                if (value.empty()) break;
                char* endp = nullptr;
                v.FloatValue = std::strtold(value.c_str(), &endp);
                if (*endp != 0) error("not a number");
                break;
            }
            case 3:
                if (value == "TRUE" || value == "true" || value == "1")
                    v.BoolValue = true;
                else if (value.empty() || value == "FALSE" || value == "false" || value == "0")
                    v.BoolValue = false;
                else
                    error("a flag is TRUE or FALSE");
                break;
            case 4: {
                std::string s;
                if (!ParseStringValue(value, s)) error("a text value is written in double quotes");
                v.StrValue = Utf8ToSjis(s);
                break;
            }
            }
            FProject.Variables.push_back(std::move(v));
            continue;
        }
        if (eq == std::string::npos) error("expected KEY = VALUE");
        const std::string key = Lower(Trim(line.substr(0, eq)));
        const std::string value = Trim(line.substr(eq + 1));
        if (section == "disks") {
            TFolderDisk f;
            // The key was lower-cased above, so folder names are stored in lower case with '\'
            // separators.
            f.Folder = Utf8ToSjis(key);
            for (char& c : f.Folder)
                if (c == '/') c = '\\';
            if (!ParseInt(value, 0, INT32_MAX, f.Disk)) error("a disk number is an integer");
            FProject.Folders.push_back(std::move(f));
            continue;
        }
        std::string str;
        auto text_ = [&]() {
            // A value that is neither a quoted text nor a bare word, such as My Game, is kept
            // exactly as written.
            if (!ParseStringValue(value, str)) str = value; // a bare text with blanks
            return Utf8ToSjis(str);
        };
        auto integer = [&]() {
            int32_t v = 0;
            if (!ParseInt(value, INT32_MIN, INT32_MAX, v)) error(key + " takes an integer");
            return v;
        };
        auto flag = [&]() {
            // Case-insensitive: TRUE, Yes and 1 all read as true.
            const std::string v = Lower(value);
            if (v == "true" || v == "1" || v == "yes") return true;
            if (v == "false" || v == "0" || v == "no") return false;
            error(key + " takes true or false");
            return false;
        };
        if (key == "title")
            p.Title = text_();
        else if (key == "width")
            p.Width = integer();
        else if (key == "height")
            p.Height = integer();
        else if (key == "fullscreen_width")
            p.FullWidth = integer(), fullWidthSet = true;
        else if (key == "fullscreen_height")
            p.FullHeight = integer(), fullHeightSet = true;
        else if (key == "start")
            p.StartPage = value.empty() ? std::string() : PageNameOf(value);
        else if (key == "exit")
            p.ExitPage = value.empty() ? std::string() : PageNameOf(value);
        else if (key == "registry_key")
            p.RegistryKey = text_();
        else if (key == "image_key")
            p.ImageKey = integer();
        else if (key == "save_status")
            p.SaveStatusEnabled = flag();
        else if (key == "frame_wait")
            p.FrameWaitEnabled = flag();
        else if (key == "media_extensions")
            p.MediaExtensions = text_();
        else if (key == "disk_message")
            p.DiskMessage = text_();
        else if (key == "quit_message")
            p.QuitMessage = text_();
        else
            error("unknown setting \"" + key + "\"");
    }
    // Applied after every line, so "width = 640" anywhere without fullscreen_width gives a
    // full-screen width of 640.
    if (!fullWidthSet) p.FullWidth = p.Width;
    if (!fullHeightSet) p.FullHeight = p.Height;
}

void TGameCompiler::Link() {
    for (TPending& p : FPending) {
        auto error = [&](const std::string& msg) {
            throw ECompileError(Utf8ToSjis(p.File + ":" + std::to_string(p.Line) + ": ") + msg);
        };
        const TCompiledPage* target = FindPage(p.Page);
        int32_t index = 0;
        // Only a labelled target needs its page and label to exist; an unlabelled one gets index 0
        // and may name a page outside the build, whose name then stays as written.
        if (p.LabelGiven) {
            if (!target) error(SJ("ページがありません: ") + p.Page);
            index = target->Page->IndexOfLabel(p.Label);
            if (index < 0) error(SJ("ラベルがありません: ") + p.Page + ":" + p.Label);
        }
        // Refer to the page by the name it was compiled under (the page cache compares exactly).
        if (target) *p.PageName = target->Name;
        *p.TargetIndex = index;
    }
    // Cleared so that another Link does not write through the same pointers again.
    FPending.clear();
    // Every component command of a page carries a slot for every property its kind's row names: a
    // command that does not name one gets an expression without value (the creation default applies).
    for (TCompiledPage& cp : FPages)
        for (int32_t i = 0; i < cp.Page->Count(); ++i)
            if (auto* c = dynamic_cast<TComComponent*>(cp.Page->Items(i)))
                for (int32_t id = 0; id < PropertyCount; ++id)
                    if (cp.Page->MaskBit(c->GetKind(), id) && !c->FProps[id])
                        c->FProps[id] = std::make_unique<TVobeParser>();
    if (FHasProject) {
        const std::string file = FProjectFile + ": ";
        // The start page must be one of the compiled pages, while the exit page is optional; both
        // are then stored by their compiled names.
        if (FProject.StartPage.empty() || !FindPage(FProject.StartPage))
            throw ECompileError(Utf8ToSjis(file) + SJ("スタートページがありません: ") + FProject.StartPage);
        if (!FProject.ExitPage.empty() && !FindPage(FProject.ExitPage))
            throw ECompileError(Utf8ToSjis(file) + SJ("ページがありません: ") + FProject.ExitPage);
        if (auto* s = FindPage(FProject.StartPage)) FProject.StartPage = s->Name;
        if (auto* e = FProject.ExitPage.empty() ? nullptr : FindPage(FProject.ExitPage))
            FProject.ExitPage = e->Name;
    }
}

} // namespace vobe

// ---- the whole build --------------------------------------------------------------------------------

namespace vobe {

namespace {

// The file's bytes as they are, with no conversion; UTF-8 is expected by the callers.
std::string ReadText(const std::string& playerPath) {
    TMemoryStream s;
    s.LoadFromFile(playerPath);
    return std::string(s.Bytes().begin(), s.Bytes().end());
}

// Creates every folder on the way to the file at `path` (a player path).
void MakeFolders(const std::string& path) {
    // A Shift-JIS lead byte skips its trail byte, so a trail byte equal to '\' is not taken as a
    // separator. For "out\a\b.vsb" the folders "out" and "out\a" are created.
    for (size_t i = 0; i < path.size(); ++i) {
        if (IsDBCSLeadByte(static_cast<unsigned char>(path[i]))) {
            ++i;
            continue;
        }
        if (path[i] == '\\' && i > 0) CreateDir(path.substr(0, i));
    }
}

// Only `s` is lower-cased, so `tail` must be given in lower case; "Logo.PNG" matches ".png".
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && Lower(s.substr(s.size() - tail.size())) == tail;
}

// A file of the source folder as messages name it: UTF-8 with '/'.
std::string SourceName(const std::string& rel) {
    std::string u = SjisToUtf8(rel);
    for (char& c : u)
        if (c == '\\') c = '/';
    return u;
}

// "NAME.copy" is copied as NAME, whatever NAME is (a picture, a page file, a project file).
constexpr const char* CopySuffix = ".copy";
// The length test leaves out a file named just ".copy", which would have an empty name.
bool IsCopy(const std::string& rel) {
    return EndsWith(rel, CopySuffix) && rel.size() > 5;
}
std::string CopyName(const std::string& rel) {
    return rel.substr(0, rel.size() - 5);
}

// PNG pictures become layered images of the same name with the extension ".vsk".
bool IsPicture(const std::string& rel) {
    return EndsWith(rel, ".png");
}
std::string PictureName(const std::string& rel) {
    return rel.substr(0, rel.size() - 4) + ".vsk";
}

// A PNG asset as a one-layer layered image, scrambled with the project's image key.
void ConvertPicture(const std::string& file, TMemoryStream& data, int32_t key) {
    TVaskFrameList list(key);
    try {
        data.SetPosition(0);
        VaskFrameFromPng(data, *list.AddFrame());
    } catch (const EVobeError& e) {
        throw ECompileError(Utf8ToSjis(file + ": ") + e.Message());
    }
    TMemoryStream out;
    list.SaveToStream(out, 0, 70);
    data.Bytes().swap(out.Bytes());
}

// "NAME.film" is a film written as text, compiled into the film NAME ("title.vmt.film" -> "title.vmt").
bool IsFilmText(const std::string& rel) {
    return EndsWith(rel, ".film") && rel.size() > 5;
}

// Any path component starting with '.' hides the whole path, so files inside ".git" are skipped.
bool Hidden(const std::string& rel) {
    for (const std::string& part : SplitPlayerPath(rel))
        if (!part.empty() && part[0] == '.') return true;
    return false;
}

} // namespace

void TGameCompiler::Build(const std::string& srcFolder, const std::string& outFolder) {
    const std::string src = IncludeTrailingBackslash(PlayerPath(srcFolder));
    const std::string out = IncludeTrailingBackslash(PlayerPath(outFolder));
    if (!DirectoryExists(src)) throw EVobeError(src + SJ(":フォルダがありません"));
    TGameCompiler compiler;
    std::vector<std::string> assets;
    bool hasProject = false;
    for (const std::string& rel : ListFilesRecursive(src)) {
        if (Hidden(rel)) continue;
        const std::string relUtf8 = SourceName(rel);
        // Checked first, so "main.vss.copy" or "project.ini.copy" is copied as it stands rather
        // than compiled.
        if (IsCopy(rel)) {
            assets.push_back(rel);
        } else if (AnsiSameText(rel, "project.ini")) {
            compiler.SetProject(relUtf8, ReadText(src + rel));
            hasProject = true;
        } else if (EndsWith(rel, ".vss")) {
            // "scene/intro.vss" is compiled as the page "scene/intro.vsb", which PageNameOf turns
            // into "scene\intro.vsb".
            compiler.AddPage(relUtf8.substr(0, relUtf8.size() - 4) + ".vsb", relUtf8, ReadText(src + rel));
        } else {
            assets.push_back(rel);
        }
    }
    if (!hasProject) throw ECompileError(Utf8ToSjis("project.ini: missing"));
    // Link needs every page and the project in place, so it runs only after the whole folder is
    // read.
    compiler.Link();
    for (const std::string& rel : assets) {
        // A picture would be written under the name of an existing asset: "bg.png" beside "bg.vsk"
        // is an error before anything is written.
        if (!IsPicture(rel) || IsCopy(rel)) continue;
        for (const std::string& other : assets)
            if (AnsiSameText(other, PictureName(rel)))
                throw ECompileError(
                    Utf8ToSjis(SourceName(rel) + ": " + SourceName(other) + " is there as well"));
    }

    MakeFolders(out);
    if (!DirectoryExists(out)) throw EVobeError(out + SJ(":フォルダを作れません"));
    std::vector<std::string> written;
    // Each written name is recorded so that exactly these files go into the archive below.
    auto write = [&](const std::string& rel, const TMemoryStream& data) {
        MakeFolders(out + rel);
        data.SaveToFile(out + rel);
        written.push_back(rel);
    };
    {
        TMemoryStream s;
        compiler.Project().SaveToStream(s);
        write("vobe.vpb", s);
    }
    for (TCompiledPage& p : compiler.Pages()) {
        TMemoryStream s;
        p.Page->SaveToStream(s);
        write(p.Name, s);
    }
    for (const std::string& rel : assets) {
        TMemoryStream s;
        s.LoadFromFile(src + rel);
        // Checked in this order: copy, picture, film text, then any other file, which is copied
        // unchanged.
        if (IsCopy(rel)) {
            write(CopyName(rel), s);
        } else if (IsPicture(rel)) {
            ConvertPicture(SourceName(rel), s, compiler.Project().ImageKey);
            write(PictureName(rel), s);
        } else if (IsFilmText(rel)) {
            const std::string bytes =
                FilmTextToBytes(SourceName(rel), std::string(s.Bytes().begin(), s.Bytes().end()));
            TMemoryStream film;
            film.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
            // Drops ".film", so "title.vmt.film" is written as "title.vmt".
            write(rel.substr(0, rel.size() - 5), film);
        } else {
            write(rel, s);
        }
    }
    // The same files packed into the game's archive.
    TVrFileCollection archive;
    // After every file is written, the archive is loaded from the output folder, each written file
    // is added by its relative name, and the result is saved as "game.dat" in that folder.
    archive.LoadFromFile(out, true);
    for (const std::string& rel : written) archive.AddEntry(rel);
    TMemoryStream image;
    archive.WriteArchive(image);
    image.SaveToFile(out + "game.dat");
}

} // namespace vobe

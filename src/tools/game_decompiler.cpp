/*
 * Turns compiled game data (expressions, a project file and pages) back into UTF-8 game source.
 * Each expression is printed as text, compiled again and compared byte for byte with the stored
 * form; when nothing matches, the "@raw:" hex form is written instead. TPageWriter writes a page
 * line by line at each command's stored line number. In structured mode it nests if, while and for
 * blocks by indent and gives known commands their one-line forms; other commands, and every
 * command in flat mode, become "@" lines whose fields TFieldWriter writes by name. A tail of
 * result and mask lines follows the commands.
 */
#include "tools/game_decompiler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "platform/cp932.h"
#include "script/command_factory.h"
#include "script/flow_commands.h"
#include "script/object_commands.h"
#include "text/tp_word.h"
#include "tools/game_compiler.h"
#include "tools/translation.h"
#include "values/build_vobe_parser.h"
#include "values/prop_table.h"

namespace vobe {

namespace {

// ---- text helpers -----------------------------------------------------------------------------------

// Shift-JIS to UTF-8 only when the way back gives the same bytes.
bool ExactUtf8(const std::string& sjis, std::string& utf8) {
    // utf8 is set even when the check fails, so callers must not use it after a false result.
    utf8 = SjisToUtf8(sjis);
    return Utf8ToSjis(utf8) == sjis;
}

// The serialized bytes are the identity that all round-trip comparisons in this file use.
std::vector<uint8_t> StoredBytes(const TVobeParser& e) {
    TMemoryStream m;
    e.SaveToStream(m);
    return m.Bytes();
}

// A null pointer still yields a raw form, the one of four zero bytes, so the result is never
// empty.
std::string ExprRaw(const TVobeParser* e) {
    if (!e) return RawForm("\0\0\0\0", 4);
    const std::vector<uint8_t> b = StoredBytes(*e);
    return RawForm(b.data(), b.size());
}

// A string literal of the expression language (and of text fields): the content in double quotes, '\'
// and '"' escaped, CR LF as \n. False when the content has a lone CR or LF or does not convert.
bool Quoted(const std::string& sjis, std::string& out) {
    // Example: the bytes a"b followed by CR LF become "a\"b\n" with the quotes. On failure, out
    // may already hold part of the text.
    std::string utf8;
    if (!ExactUtf8(sjis, utf8)) return false;
    out = "\"";
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') {
            out += "\\n";
            ++i;
        } else if (c == '\r' || c == '\n') {
            return false;
        } else if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    out += '"';
    return true;
}

// A text field: bare where it is one plain word, else quoted, else the raw form.
std::string TextValue(const std::string& sjis) {
    // An empty text is never bare, so it falls through to the quoted form. For example, abc stays
    // bare, a b becomes "a b", and text that does not convert exactly becomes raw.
    std::string utf8, q;
    if (!sjis.empty() && ExactUtf8(sjis, utf8)) {
        bool bare = true;
        for (char c : utf8)
            if (c == ' ' || c == '"' || c == '\t' || c == '\r' || c == '\n' || c == '\\' || c == '=')
                bare = false;
        if (bare) return utf8;
    }
    if (Quoted(sjis, q)) return q;
    return RawForm(sjis.data(), sjis.size());
}

// ---- expressions ------------------------------------------------------------------------------------

struct TPart {
    std::string Text;
    // Zero means the part never needs parentheses.
    int Prec = 0; // 0: an operand or call; else the operator group, 1 binding tightest
};

// Lower numbers bind tighter. Every operator that OpText names has a group here, and any other op
// gets 0.
int OpPrec(uint8_t op) {
    switch (op) {
    case ocMul:
    case ocDiv:
    case ocMod: return 1;
    case ocPlus:
    case ocMinus: return 2;
    case ocShiftL:
    case ocShiftR: return 3;
    case ocEqual:
    case ocBig:
    case ocSmall:
    case ocEBig:
    case ocESmall:
    case ocNEqual: return 4;
    case ocComboStr: return 5;
    case ocAnd: return 6;
    case ocXor: return 7;
    case ocOr: return 8;
    default: return 0;
    }
}

const char* OpText(uint8_t op) {
    switch (op) {
    case ocMul: return "*";
    case ocDiv: return "/";
    case ocMod: return "%";
    case ocPlus: return "+";
    case ocMinus: return "-";
    case ocShiftL: return "<<";
    case ocShiftR: return ">>";
    case ocEqual: return "==";
    case ocBig: return ">";
    case ocSmall: return "<";
    case ocEBig: return ">=";
    case ocESmall: return "<=";
    case ocNEqual: return "<>";
    case ocComboStr: return "++";
    case ocAnd: return "&";
    case ocXor: return "^";
    case ocOr: return "|";
    default: return nullptr;
    }
}

// Example: "____1" is a temporary, but "____" (too short) and "____arg" (the slot for an
// expression's value) are not.
bool IsTempName(const std::string& s) {
    return s.size() > 4 && s.compare(0, 4, "____") == 0 && s != "____arg";
}

// The operation list as text, every temporary replaced by the text that made it. `full` puts every
// inner operation in parentheses.
bool PrintExpr(const TVobeParser& e, bool full, std::string& out) {
    // Every operation before the last must write a temporary, whose text and group are kept in
    // temps for inlining into later operations. The single assignment to a real name, to "____arg"
    // or to a "____d_" temporary ends the expression. Any operation after it makes the whole print
    // fail.
    std::map<std::string, TPart> temps;
    bool done = false;
    // A variable that is a known temporary is replaced by its text. An unknown temporary or an
    // empty name fails.
    auto operand = [&](const TCustomParam& p, TPart& part) {
        if (const TParamVar* v = p.AsVar()) {
            auto it = temps.find(v->Name);
            if (it != temps.end()) {
                part = it->second;
                return true;
            }
            if (v->Name.empty() || IsTempName(v->Name)) return false;
            part.Prec = 0;
            return ExactUtf8(v->Name, part.Text);
        }
        part.Prec = 0;
        switch (p.GetParamType()) {
        // A leading '-' is refused, which sends the expression to another form.
        case PT_INT: part.Text = p.GetAsStr(); return !part.Text.empty() && part.Text[0] != '-';
        case PT_FLOAT:
            part.Text = p.GetAsStr();
            // A whole number keeps a decimal point, so that it compiles back to a float.
            if (part.Text.find_first_of(".eE") == std::string::npos) part.Text += ".0";
            return !part.Text.empty() && part.Text[0] != '-';
        case PT_BOOL: part.Text = p.GetAsStr(); return true;
        case PT_STR: return Quoted(p.GetAsStr(), part.Text);
        default: return false;
        }
    };
    for (int32_t i = 0; i < e.Count(); ++i) {
        if (done) return false;
        const TOpeData& op = e.Items(i);
        const size_t n = op.Operands.size();
        // An assignment of one operand. It either aliases a temporary or is the final statement.
        if (op.Op == ocTo) {
            TPart x;
            if (n != 1 || !operand(*op.Operands[0], x)) return false;
            // A plain temporary only gets a new name for the same text; nothing is printed for it.
            if (IsTempName(op.Dest) && op.Dest.compare(0, 6, "____d_") != 0) {
                temps[op.Dest] = x;
                continue;
            }
            // The value slot prints the bare expression with no "=".
            if (op.Dest == "____arg") {
                out = x.Text;
            } else {
                std::string dest;
                // A destination that is itself a temporary (an array element built by ocDimTo)
                // prints as that text, as in "a[1] = 2".
                auto it = temps.find(op.Dest);
                if (it != temps.end())
                    dest = it->second.Text;
                else if (!ExactUtf8(op.Dest, dest) || dest.empty())
                    return false;
                out = dest + " = " + x.Text;
            }
            // A second assignment later fails at the check at the top of the loop.
            done = true;
            continue;
        }
        // Every non-assignment operation must feed a temporary.
        if (!IsTempName(op.Dest)) return false;
        if (const char* text = OpText(op.Op)) {
            TPart l, r;
            if (n != 2 || !operand(*op.Operands[0], l) || !operand(*op.Operands[1], r)) return false;
            const int p = OpPrec(op.Op);
            // The left side gets parentheses only when looser, the right side when looser or
            // equal. So a-b-c prints bare, while a temporary for b-c used on the right prints as a
            // - (b - c). In full mode every nested operator is wrapped.
            auto wrap = [&](const TPart& x, bool need) { return need ? "(" + x.Text + ")" : x.Text; };
            temps[op.Dest] = {wrap(l, l.Prec > p || (full && l.Prec > 0)) + " " + text + " " +
                                  wrap(r, r.Prec >= p || (full && r.Prec > 0)),
                              p};
        } else if (op.Op == ocFunc) {
            // Ids past the system function table cannot be named.
            if (op.FuncId >= SYS_FUNC_COUNT) return false;
            std::string call = std::string(SysFuncInfo(op.FuncId).Name) + "(";
            for (size_t k = 0; k < n; ++k) {
                TPart a;
                if (!operand(*op.Operands[k], a)) return false;
                call += (k ? ", " : "") + a.Text;
            }
            temps[op.Dest] = {call + ")", 0};
        } else if (op.Op == ocDimTo) {
            // Operand 0 is the array variable and the rest are indexes, giving, for example,
            // arr[i, 2] as an operand of group 0.
            const TParamVar* v = n >= 2 ? op.Operands[0]->AsVar() : nullptr;
            std::string name;
            if (!v || !ExactUtf8(v->Name, name) || name.empty()) return false;
            name += "[";
            for (size_t k = 1; k < n; ++k) {
                TPart a;
                if (!operand(*op.Operands[k], a)) return false;
                name += (k > 1 ? ", " : "") + a.Text;
            }
            temps[op.Dest] = {name + "]", 0};
        } else {
            return false;
        }
    }
    // Succeeds only when the final assignment was seen and produced text.
    return done && !out.empty();
}

// A compile error counts as a mismatch, so bad text simply falls back to another form.
bool CompilesTo(const std::string& utf8, const std::vector<uint8_t>& stored) {
    try {
        TVobeParser p;
        CompileExpression(Utf8ToSjis(utf8), p);
        return StoredBytes(p) == stored;
    } catch (const EVobeError&) {
        return false;
    }
}

} // namespace

// An empty expression gives "". Otherwise the form with fewest parentheses is tried first, then
// the fully parenthesized one, and only text that compiles back to the same bytes is accepted.
// Text with a line break is refused because it would not stay on one source line.
std::string ExprSource(const TVobeParser& e) {
    if (e.Count() == 0) return "";
    const std::vector<uint8_t> stored = StoredBytes(e);
    for (bool full : {false, true}) {
        std::string text;
        if (PrintExpr(e, full, text) && text.find('\n') == std::string::npos && CompilesTo(text, stored))
            return text;
    }
    return RawForm(stored.data(), stored.size());
}

// Unlike ExprSource, this never returns "": a null or empty expression gets the raw form, so list
// entries and arguments keep their place.
std::string ExprSourceNonEmpty(const TVobeParser* e) {
    return e && e->Count() > 0 ? ExprSource(*e) : ExprRaw(e);
}

// ---- project ----------------------------------------------------------------------------------------

std::string ProjectSource(const TProjectFile& p) {
    // The header records the stored version as a comment.
    std::string out =
        "# Written by vobetool decompile from a project file of version " + std::to_string(p.Version) + ".\n";
    // Unlike TextValue, this never falls back to a raw form. Text that fails the quoting is
    // converted anyway, so it may not compile back the same.
    auto text = [](const std::string& sjis) {
        std::string q;
        // Text values are quoted; one that cannot be is written as it converts.
        return Quoted(sjis, q) ? q : "\"" + SjisToUtf8(sjis) + "\"";
    };
    auto field = [&](const char* key, const std::string& value) {
        out += std::string(key) + " = " + value + "\n";
    };
    // Every key is written except exit, which is left out when the exit page is empty.
    field("title", text(p.Title));
    field("width", std::to_string(p.Width));
    field("height", std::to_string(p.Height));
    field("fullscreen_width", std::to_string(p.FullWidth));
    field("fullscreen_height", std::to_string(p.FullHeight));
    field("start", SjisToUtf8(p.StartPage));
    if (!p.ExitPage.empty()) field("exit", SjisToUtf8(p.ExitPage));
    field("registry_key", text(p.RegistryKey));
    field("image_key", std::to_string(p.ImageKey));
    field("save_status", p.SaveStatusEnabled ? "true" : "false");
    field("frame_wait", p.FrameWaitEnabled ? "true" : "false");
    field("media_extensions", text(p.MediaExtensions));
    field("disk_message", text(p.DiskMessage));
    field("quit_message", text(p.QuitMessage));
    if (!p.Variables.empty()) out += "\n[variables]\n";
    // Types 1 to 4 index this table. A variable of another type is left as a comment line and is
    // not declared.
    static const char* const types[] = {"", "int", "float", "bool", "str"};
    for (const TDeclaredVar& v : p.Variables) {
        if (v.Type < 1 || v.Type > 4) {
            out += "# a variable of type " + std::to_string(v.Type) + " named " + SjisToUtf8(v.Name) +
                   " has no form here\n";
            continue;
        }
        std::string value;
        switch (v.Type) {
        case 1: value = std::to_string(v.IntValue); break;
        case 2: {
            char b[64];
            // 21 significant digits of the long double value, so that the printed float keeps its
            // precision.
            std::snprintf(b, sizeof b, "%.21Lg", v.FloatValue);
            value = b;
            break;
        }
        case 3: value = v.BoolValue ? "TRUE" : "FALSE"; break;
        case 4: value = text(v.StrValue); break;
        }
        out += std::string(types[v.Type]) + " " + SjisToUtf8(v.Name) + " = " + value + "\n";
    }
    // Folder names use '/' in the source, as page targets do.
    if (!p.Folders.empty()) out += "\n[disks]\n";
    for (const TFolderDisk& f : p.Folders) {
        std::string folder = SjisToUtf8(f.Folder);
        for (char& c : folder)
            if (c == '\\') c = '/';
        out += folder + " = " + std::to_string(f.Disk) + "\n";
    }
    return out;
}

// ---- pages ------------------------------------------------------------------------------------------

const TPage* TPageSet::Find(const std::string& sjisName) const {
    // Returns the first page whose name AnsiSameText matches, or nullptr when none does.
    for (const TPage* p : Pages)
        if (AnsiSameText(p->GetName(), sjisName)) return p;
    return nullptr;
}

std::vector<uint8_t> PageBytes(TPage& page) {
    TMemoryStream m;
    page.SaveToStream(m);
    return m.Bytes();
}

namespace {

// Writes every field by name, as generic and raw command lines take them.
class TFieldWriter : public TFieldVisitor {
public:
    // Each field is appended to Out as " name=value". Empty expressions, strings and data are left
    // out, but Int and Byte fields are always written.
    explicit TFieldWriter(TPage& page) : FPage(page) {}
    int32_t Version() const override { return PageVersion; }
    void Expr(const char* name, TExprPtr& e) override {
        // An absent or empty expression writes no pair at all.
        if (!e || e->Count() == 0) return;
        std::string text = ExprSource(*e);
        // A property name in the property field stands for its id: keep such a text raw.
        if (std::string(name) == "prop" && !IsRawForm(text) && FindPropByName(text) >= 0)
            text = ExprRaw(e.get());
        Pair(name, text);
    }
    void Str(const char* name, std::string& s) override {
        if (!s.empty()) Pair(name, TextValue(s));
    }
    void Int(const char* name, int32_t& v) override { Pair(name, std::to_string(v)); }
    void Byte(const char* name, uint8_t& v) override { Pair(name, std::to_string(v)); }
    // Each element gets its own pair with the same name, empty ones as raw, so the list keeps its
    // length and order.
    void ExprList(const char* name, std::vector<TExprPtr>& list) override {
        for (auto& e : list) Pair(name, ExprSourceNonEmpty(e.get()));
    }
    void Data(const char* name, std::vector<uint8_t>& bytes) override {
        if (!bytes.empty()) Pair(name, RawForm(bytes.data(), bytes.size()));
    }
    // Only properties that hold an expression are written, under their script names.
    void Props(TComComponent& c) override {
        for (int32_t id = 0; id < PropertyCount; ++id)
            if (c.HasProp(id) && c.Prop(id)->Count() > 0)
                Pair(PropScriptName(id).c_str(), ExprSource(*c.Prop(id)));
    }
    std::string Out;

private:
    // Example: name "x" and value "10" append " x=10".
    void Pair(const char* name, const std::string& value) {
        Out += ' ';
        Out += name;
        Out += '=';
        Out += value;
    }
    TPage& FPage;
};

// The stored form of TRUE is compiled once and kept. A null condition is never true here.
bool IsTrueExpr(const TVobeParser* e) {
    static const std::vector<uint8_t> t = [] {
        TVobeParser p;
        CompileExpression("TRUE", p);
        return StoredBytes(p);
    }();
    return e && StoredBytes(*e) == t;
}

// Writes one page into Out. NextLine tracks the source line the next text lands on, and Loops
// holds the break and continue targets of the enclosing loops.
class TPageWriter {
public:
    TPageWriter(TPage& page, const TPageSet& pages, bool structured)
        : P(page), Pages(pages), Structured(structured) {}

    // In structured mode the top-level block must use up every command, or the page fails. Flat
    // mode always succeeds.
    bool Write(std::string& out) {
        int32_t i = 0;
        if (Structured) {
            if (!Block(i, 0) || i != P.Count()) return false;
        } else {
            for (; i < P.Count(); ++i) Raw(i, 0);
        }
        Tail();
        out = Out;
        return true;
    }

private:
    // ---- output ----
    // A line at the command's line number (blank lines before it); false when the text is already
    // past that line.
    bool Place(int32_t line, int32_t depth, const std::string& text) {
        if (line < NextLine) return false;
        while (NextLine < line) {
            Out += '\n';
            ++NextLine;
        }
        Line(depth, text);
        return true;
    }
    void Line(int32_t depth, const std::string& text) {
        // Four spaces per depth.
        Out += std::string(static_cast<size_t>(depth) * 4, ' ') + text + '\n';
        // Message text lines ("|") follow their command on lines of their own.
        NextLine += 1 + static_cast<int32_t>(std::count(text.begin(), text.end(), '\n'));
    }
    // The form is "@ CLASS line indent flags" followed by the field pairs. Flags are two letters,
    // s or '-' then c or '-', for example "-c" for skip 0 and continue 1. When either value is
    // above 1, they are written as numbers, as in "2/1".
    void Raw(int32_t i, int32_t depth) {
        TCommand* c = P.Items(i);
        TFieldWriter w(P);
        c->VisitFields(w);
        std::string flags;
        if (c->FSkip > 1 || c->FContinue > 1) {
            flags = std::to_string(c->FSkip) + "/" + std::to_string(c->FContinue);
        } else {
            flags += c->FSkip ? 's' : '-';
            flags += c->FContinue ? 'c' : '-';
        }
        Line(depth, std::string("@ ") + CommandClassName(c->GetKind()) + " " + std::to_string(c->line) + " " +
                        std::to_string(c->indent) + " " + flags + w.Out);
    }
    void Tail() {
        // Type 0 writes no line. A type above 4 is written as its number.
        if (P.ResultType != 0) {
            static const char* const types[] = {"none", "int", "float", "bool", "str"};
            Line(0, std::string("result ") +
                        (P.ResultType <= 4 ? types[P.ResultType] : std::to_string(P.ResultType).c_str()));
        }
        // Mask rows: what the commands' named properties imply is made again; the rest is stated.
        for (int32_t k = 0; k < CommandKindCount; ++k) {
            // Collects the property ids that commands of kind k actually set. If any mask bit
            // disagrees with that set, the row lists every set bit.
            std::set<int32_t> named;
            for (int32_t i = 0; i < P.Count(); ++i)
                if (auto* c = dynamic_cast<TComComponent*>(P.Items(i)); c && c->GetKind() == k)
                    for (int32_t id = 0; id < PropertyCount; ++id)
                        if (c->HasProp(id) && c->Prop(id)->Count() > 0) named.insert(id);
            std::string ids;
            bool differs = false;
            for (int32_t id = 0; id < PropertyMaskBytes * 8; ++id) {
                const bool bit = P.MaskBit(k, id);
                if (bit) ids += " " + std::to_string(id);
                if (bit != (named.count(id) > 0)) differs = true;
            }
            if (differs) Line(0, std::string("mask ") + CommandClassName(k) + ids);
        }
    }

    // ---- structure ----
    bool Plain(const TCommand* c, int32_t depth) const {
        // Only commands with skip 0, continue 1 and the expected indent get structured forms; all
        // others fail or go raw.
        return c->FSkip == 0 && c->FContinue == 1 && c->indent == depth;
    }

    // Stops with true at a shallower indent or the end of the page. A deeper indent with no opener
    // means the structure cannot be written.
    bool Block(int32_t& i, int32_t depth) {
        while (i < P.Count()) {
            const int32_t indent = P.Items(i)->indent;
            if (indent < depth) return true;
            if (indent > depth) return false;
            if (!Statement(i, depth)) return false;
        }
        return true;
    }

    // A condition stored as TRUE is left out. A null condition gets the raw form.
    std::string CondSuffix(const TExprPtr& cond) {
        if (IsTrueExpr(cond.get())) return "";
        return " if " + ExprSourceNonEmpty(cond.get());
    }

    // TARGET for a page name and index: PAGE, PAGE:LABEL or :LABEL; false when no target text makes
    // the compiler store exactly these.
    bool Target(const std::string& pageName, int32_t index, std::string& out) {
        // Example: "sub\a.vsb" becomes "sub/a.vsb", then "sub/a" if that names the same page. With
        // index 0 only the page is written. A label must be the first one of its name in the
        // target page, and on the current page it is written as ":LABEL".
        const TPage* target = Pages.Find(pageName);
        if (target && target->GetName() != pageName) return false; // the compiler stores the page's own name
        std::string page;
        if (!ExactUtf8(pageName, page) || page.empty()) return false;
        for (char& c : page)
            if (c == '\\') c = '/';
        // These characters would split or end the target in a source line.
        if (page.find_first_of(" :()\t\"") != std::string::npos) return false;
        if (PageNameOf(page) != pageName) return false;
        // The compiler adds ".vsb" to a name without an extension.
        if (page.size() > 4 && page.compare(page.size() - 4, 4, ".vsb") == 0 &&
            PageNameOf(page.substr(0, page.size() - 4)) == pageName)
            page.resize(page.size() - 4);
        if (index == 0) {
            out = page;
            return true;
        }
        // A nonzero index must be an existing label command in a page that is known.
        if (!target || index < 0 || index >= target->Count()) return false;
        const auto* label = dynamic_cast<const TComLabel*>(target->Items(index));
        if (!label || label->GetKind() != ckLabel || label->FName.empty() ||
            target->IndexOfLabel(label->FName) != index)
            return false;
        std::string name;
        if (!ExactUtf8(label->FName, name) || name.find_first_of(" \t()") != std::string::npos) return false;
        out = (target == &P ? "" : page) + ":" + name;
        return true;
    }

    // One statement; a single-line command that has no structured form is written raw.
    bool Statement(int32_t& i, int32_t depth) {
        // A command that is not plain, or whose line is already passed, falls back to a raw line
        // at the current position. Only broken if or loop structure fails the page.
        TCommand* c = P.Items(i);
        const int32_t kind = c->GetKind();
        if (kind == ckIf) {
            auto* f = static_cast<TComIf*>(c);
            // If, elseif and else must all be plain, and conditions must not be empty.
            if (!Plain(c, depth) || !f->FCond || f->FCond->Count() == 0) return false;
            if (!Place(c->line, depth, "if " + ExprSource(*f->FCond))) return false;
            ++i;
            if (!Block(i, depth + 1)) return false;
            // The chain goes on through elseif commands at the same depth. An else ends it.
            while (i < P.Count() && P.Items(i)->indent == depth &&
                   (P.Items(i)->GetKind() == ckElseif || P.Items(i)->GetKind() == ckElse)) {
                TCommand* n = P.Items(i);
                if (!Plain(n, depth)) return false;
                const bool isElse = n->GetKind() == ckElse;
                std::string text = "else";
                if (!isElse) {
                    auto* e = static_cast<TComIf*>(n);
                    if (!e->FCond || e->FCond->Count() == 0) return false;
                    text = "elseif " + ExprSource(*e->FCond);
                }
                if (!Place(n->line, depth, text)) return false;
                ++i;
                if (!Block(i, depth + 1)) return false;
                if (isElse) break;
            }
            return true;
        }
        if (kind == ckWhileInit || kind == ckWhile) return Loop(i, depth);
        // These belong to an if or loop, so meeting one on its own means the page has no
        // structured form.
        if (kind == ckElseif || kind == ckElse || kind == ckWhileLoop) return false;
        std::string text;
        // Message text has the lines up to the next command's line.
        TextRoom = i + 1 < P.Count() ? P.Items(i + 1)->line - c->line - 1 : INT32_MAX;
        if (Plain(c, depth) && Single(c, text) && Place(c->line, depth, text)) {
            ++i;
            return true;
        }
        Raw(i, depth);
        ++i;
        return true;
    }

    // A for loop is a WhileInit followed by a While; a while loop is the While alone. Both close
    // with a WhileLoop at FEnd - 1 that points back to the head, and all of these commands must
    // share the opener's line.
    bool Loop(int32_t& i, int32_t depth) {
        TCommand* c = P.Items(i);
        const bool isFor = c->GetKind() == ckWhileInit;
        std::string init;
        if (isFor) {
            auto* w = static_cast<TComWhileInit*>(c);
            if (!Plain(c, depth) || i + 1 >= P.Count() || P.Items(i + 1)->GetKind() != ckWhile) return false;
            init = w->FExpr ? ExprSource(*w->FExpr) : "";
            ++i;
        }
        auto* head = static_cast<TComWhile*>(P.Items(i));
        const int32_t headIndex = i;
        if (!Plain(head, depth) || head->line != c->line || !head->FCond || head->FCond->Count() == 0)
            return false;
        const int32_t end = head->FEnd;
        // The closing command must come after the head and inside the page.
        if (end - 1 <= headIndex || end > P.Count()) return false;
        auto* loop = dynamic_cast<TComWhileLoop*>(P.Items(end - 1));
        if (!loop || loop->GetKind() != ckWhileLoop || !Plain(loop, depth) || loop->FHead != headIndex ||
            loop->line != c->line)
            return false;
        std::string text;
        if (isFor) {
            const std::string step = loop->FExpr ? ExprSource(*loop->FExpr) : "";
            text = "for " + init + "; " + ExprSource(*head->FCond) + "; " + step;
            // A ';' inside a part would split the for header.
            if (init.find(';') != std::string::npos || step.find(';') != std::string::npos) return false;
        } else {
            // A step on a while loop has no while form.
            if (loop->FExpr && loop->FExpr->Count() > 0) return false;
            text = "while " + ExprSource(*head->FCond);
        }
        if (ExprSource(*head->FCond).find(';') != std::string::npos && isFor) return false;
        if (!Place(c->line, depth, text)) return false;
        // A break jumps to end and a continue jumps to the WhileLoop at end - 1. Break and
        // continue commands are matched against these.
        Loops.push_back({end, end - 1});
        ++i;
        const bool ok = Block(i, depth + 1);
        Loops.pop_back();
        // The body must stop exactly at the WhileLoop command.
        if (!ok || i != end - 1) return false;
        ++i;
        return true;
    }

    // The one-line source of a command that the compiler makes from one line; false when there is none.
    bool Single(TCommand* c, std::string& text) {
        switch (c->GetKind()) {
        case ckBreak:
        case ckContinue: {
            auto* b = static_cast<TComExit*>(c);
            const int32_t target = c->GetKind() == ckBreak ? static_cast<TComBreak*>(c)->FTarget
                                                           : static_cast<TComContinue*>(c)->FTarget;
            // A break or continue is written only inside a loop, and only when it targets the
            // innermost loop.
            if (Loops.empty()) return false;
            if (target != (c->GetKind() == ckBreak ? Loops.back().Break : Loops.back().Continue))
                return false;
            text = std::string(c->GetKind() == ckBreak ? "break" : "continue") + CondSuffix(b->FCond);
            return true;
        }
        case ckExit: text = "exit" + CondSuffix(static_cast<TComExit*>(c)->FCond); return true;
        case ckLabel: {
            const std::string& name = static_cast<TComLabel*>(c)->FName;
            std::string v = TextValue(name);
            // A name that would need the raw form has no label line.
            if (name.empty() || IsRawForm(v)) return false;
            text = "label " + v;
            return true;
        }
        case ckComment: {
            std::string v;
            const std::string& name = static_cast<TComLabel*>(c)->FName;
            // Comment text must fit on one line, without leading or trailing blanks.
            if (!ExactUtf8(name, v) || v.find_first_of("\r\n") != std::string::npos) return false;
            if (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t'))
                return false;
            text = v.empty() ? "comment" : "comment " + v;
            return true;
        }
        case ckCalc: {
            auto* k = static_cast<TComCalc*>(c);
            if (!k->FExpr || k->FExpr->Count() == 0) return false;
            text = "calc " + ExprSource(*k->FExpr);
            return true;
        }
        case ckJump: {
            auto* j = static_cast<TComJump*>(c);
            std::string t;
            if (!Target(j->FPageName, j->FTarget, t)) return false;
            text = "jump " + t + CondSuffix(j->FCond);
            return true;
        }
        case ckCall: {
            auto* k = static_cast<TComCall*>(c);
            std::string t;
            if (!Target(k->FPageName, k->FTarget, t)) return false;
            text = "call " + t;
            if (!k->FArgs.empty()) {
                text += " (";
                for (size_t a = 0; a < k->FArgs.size(); ++a)
                    text += (a ? ", " : "") + ExprSourceNonEmpty(k->FArgs[a].get());
                text += ")";
            }
            if (!k->FResultVar.empty()) {
                std::string v;
                if (!ExactUtf8(k->FResultVar, v) || v.find_first_of(" \t") != std::string::npos) return false;
                text += " -> " + v;
            }
            text += CondSuffix(k->FCond);
            return true;
        }
        case ckPCReset:
        case ckReset: {
            auto* r = static_cast<TComPCReset*>(c);
            std::string t;
            if (!Target(r->FPageName, r->FTarget, t)) return false;
            // Reset needs FAll 0. Pcreset allows 0 or 1, and 1 is written as " all".
            if (c->GetKind() == ckReset ? r->FAll != 0 : r->FAll > 1) return false;
            text = (c->GetKind() == ckReset ? "reset " : "pcreset ") + t + (r->FAll ? " all" : "");
            return true;
        }
        case ckVarNew: {
            auto* v = static_cast<TComVarNew*>(c);
            // Scope 0 writes no scope word.
            static const char* const scopes[] = {"", "auto ", "local ", "status "};
            static const char* const types[] = {"", "int", "float", "bool", "str"};
            std::string name;
            if (v->FScope > 3 || v->FType < 1 || v->FType > 4 || !ExactUtf8(v->FName, name) || name.empty() ||
                name.find_first_of(" \t=") != std::string::npos)
                return false;
            text = std::string("var ") + scopes[v->FScope] + types[v->FType] + " " + name;
            if (v->FValue && v->FValue->Count() > 0) text += " = " + ExprSource(*v->FValue);
            return true;
        }
        default: break;
        }
        // Commands of fields by name.
        const char* keyword = Keyword(c->GetKind());
        // Kinds with their own syntax, listed in Keyword, have no field form.
        if (!keyword) return false;
        TFieldWriter w(P);
        // The compiled text is taken out while the fields are written, so the empty data field
        // gives no pair. It is then put back, and the text goes on "|" lines instead.
        if (auto* t = dynamic_cast<TComTextIns*>(c); t && t->GetKind() == ckTextIns && !t->FText.empty()) {
            // Message text in the tag language on "|" lines, where it compiles back to the same bytes.
            std::string lines;
            if (TagLines(t->FText, TextRoom, lines)) {
                std::vector<uint8_t> compiled;
                compiled.swap(t->FText);
                c->VisitFields(w);
                t->FText.swap(compiled);
                text = std::string(keyword) + w.Out + lines;
                return true;
            }
        }
        c->VisitFields(w);
        text = keyword + w.Out;
        return true;
    }

    // The "|" lines (each after a line break) of a compiled message text, when the game compiler
    // makes the same bytes of them. A text written on fewer lines than the writer gives it (a
    // "<BR CLEAR>" inside a line, say) keeps its breaks inside the lines, so that the commands after
    // it stay on their own line numbers.
    static bool TagLines(const std::vector<uint8_t>& compiled, int32_t room, std::string& lines) {
        // Example: with room 2, the text a<BR>, b<BR>, c on three lines becomes a<BR>b<BR>c on one
        // line. Then every line is compiled again and must give the same bytes.
        try {
            int32_t wait = 0;
            const std::string tag = tool::TagTextCodec().ToTagText(compiled, wait);
            std::string utf8;
            if (!ExactUtf8(tag, utf8)) return false;
            if (static_cast<int64_t>(std::count(utf8.begin(), utf8.end(), '\n')) + 1 > room) {
                for (const char* br : {"<BR>\n", "<BR CLEAR>\n"})
                    for (size_t at = 0; (at = utf8.find(br, at)) != std::string::npos;) {
                        // at points at the line feed after the tag, which is removed.
                        at += std::strlen(br) - 1;
                        utf8.erase(at, 1);
                    }
            }
            // The build joins the lines with line feeds and compiles them with the initial wait.
            std::string joined;
            lines.clear();
            size_t start = 0;
            // Using <= gives a final empty line when the text ends in a line feed, so that line
            // feed is kept.
            while (start <= utf8.size()) {
                size_t end = utf8.find('\n', start);
                if (end == std::string::npos) end = utf8.size();
                std::string line = utf8.substr(start, end - start);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.find('\r') != std::string::npos) return false;
                lines += "\n| " + line;
                joined += (start ? "\n" : "") + line;
                start = end + 1;
            }
            return CompileTagText(Utf8ToSjis(joined)) == compiled;
        } catch (const EVobeError&) {
            return false;
        }
    }

    // The source keyword of a command of fields by name, or null.
    static const char* Keyword(int32_t kind) {
        // Each word is the class name after its first four characters, in lower case. Kinds that
        // Single writes with their own syntax are removed from the map.
        static const std::map<int32_t, std::string> words = [] {
            std::map<int32_t, std::string> m;
            for (int32_t k = 0; k < CommandKindCount; ++k) {
                std::string w = std::string(CommandClassName(k)).substr(4);
                for (char& ch : w) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                m[k] = w;
            }
            for (int32_t own :
                 {ckIf, ckElseif, ckElse, ckLabel, ckJump, ckCall, ckExit, ckWhile, ckWhileInit, ckWhileLoop,
                  ckBreak, ckContinue, ckComment, ckPCReset, ckReset, ckCalc, ckVarNew})
                m.erase(own);
            return m;
        }();
        auto it = words.find(kind);
        return it == words.end() ? nullptr : it->second.c_str();
    }

    // Command indexes that break and continue commands of the current loop must target.
    struct TLoopTargets {
        int32_t Break, Continue;
    };

    TPage& P;
    const TPageSet& Pages;
    bool Structured;
    std::string Out;
    // Source lines count from 1.
    int32_t NextLine = 1;
    int32_t TextRoom = INT32_MAX; // the lines a command's message text may take
    std::vector<TLoopTargets> Loops;
};

} // namespace

// Returns false only in structured mode, when the page has no block structure that can be written.
bool PageSource(TPage& page, const TPageSet& pages, bool structured, std::string& out) {
    TPageWriter w(page, pages, structured);
    return w.Write(out);
}

} // namespace vobe

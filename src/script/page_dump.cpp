/*
 * Renders a page as tab-separated text lines. A header gives the name, version, result type and
 * mask size, followed by one mask line per command code with bits set. Then comes one line per
 * command with its index, indent, skip and continue flags, source line and class name. Each
 * command's fields are appended by TDumpVisitor through the command's own VisitFields, and texts
 * are converted with SjisToUtf8.
 */
#include "script/page_dump.h"

#include <cstdio>

#include "platform/cp932.h"
#include "script/command_factory.h"
#include "script/object_commands.h"
#include "values/prop_table.h"

namespace vobe {

namespace {

// Quotes, backslashes, tabs and line breaks are escaped after conversion, so a value never breaks
// the line layout. For example, a tab between a and b becomes a\tb inside the quotes.
std::string Quote(const std::string& sjis) {
    std::string out = "\"";
    for (char c : SjisToUtf8(sjis)) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

class TDumpVisitor : public TFieldVisitor {
public:
    TDumpVisitor(int32_t version, std::string& out) : FVersion(version), FOut(out) {}
    int32_t Version() const override { return FVersion; }
    void Expr(const char* name, TExprPtr& e) override {
        // Absent expressions are left out rather than shown empty.
        if (e) Field(name, DumpExpr(*e));
    }
    void Str(const char* name, std::string& s) override { Field(name, Quote(s)); }
    void Int(const char* name, int32_t& v) override { Field(name, std::to_string(v)); }
    void Byte(const char* name, uint8_t& v) override { Field(name, std::to_string(v)); }
    void ExprList(const char* name, std::vector<TExprPtr>& list) override {
        // Each list entry becomes its own field under the same name.
        for (auto& e : list) Expr(name, e);
    }
    void Data(const char* name, std::vector<uint8_t>& bytes) override {
        static const char hex[] = "0123456789abcdef";
        // Bytes are shown as the length, a colon, then two lowercase hex digits per byte. For
        // example, bytes 0x01 0xAB give 2:01ab.
        std::string v = std::to_string(bytes.size()) + ":";
        for (uint8_t b : bytes) {
            v += hex[b >> 4];
            v += hex[b & 15];
        }
        Field(name, v);
    }
    void Props(TComComponent& c) override {
        // Only present slots are listed, each under its script property name.
        for (int32_t id = 0; id < PropertyCount; ++id)
            if (c.HasProp(id)) Field(PropScriptName(id).c_str(), DumpExpr(*c.Prop(id)));
    }

private:
    void Field(const char* name, const std::string& value) {
        FOut += '\t';
        FOut += name;
        FOut += '=';
        FOut += value;
    }
    int32_t FVersion;
    std::string& FOut;
};

} // namespace

std::string DumpExpr(const TVobeParser& e) {
    std::string out = "{";
    for (int32_t i = 0; i < e.Count(); ++i) {
        if (i) out += "; ";
        std::string op = SjisToUtf8(FormatOperation(e, i));
        // Tabs inside an operation become spaces so they cannot split the field layout.
        for (char& c : op)
            if (c == '\t') c = ' ';
        out += op;
    }
    return out + "}";
}

std::string DumpPage(TPage& page) {
    std::string out;
    out += "page\t" + SjisToUtf8(page.GetName()) + "\n";
    out += "version\t" + std::to_string(page.GetVersion()) + "\n";
    // A page whose version was rejected at load stops after the version line, since its body was
    // never parsed.
    if (page.GetVersion() < OldestPageVersion || page.GetVersion() > PageVersion) return out;
    out += "resulttype\t" + std::to_string(page.ResultType) + "\n";
    out += "maskrows\t" + std::to_string(page.FMaskRows) + "\t" + std::to_string(page.FMaskRowSize) + "\n";
    for (int32_t k = 0; k < CommandKindCount; ++k) {
        std::string ids;
        for (int32_t id = 0; id < PropertyMaskBytes * 8; ++id)
            if (page.MaskBit(k, id)) ids += (ids.empty() ? "" : " ") + std::to_string(id);
        if (!ids.empty()) out += "mask\t" + std::string(CommandClassName(k)) + "\t" + ids + "\n";
    }
    out += "commands\t" + std::to_string(page.Count()) + "\n";
    for (int32_t i = 0; i < page.Count(); ++i) {
        TCommand* c = page.Items(i);
        // The flags column shows 's' for skip and 'c' for continue, with '-' for each flag that is
        // off.
        out += std::to_string(i) + "\t" + std::to_string(c->indent) + "\t";
        out += c->FSkip ? 's' : '-';
        out += c->FContinue ? 'c' : '-';
        out += "\t" + std::to_string(c->line) + "\t" + CommandClassName(c->GetKind());
        // The page's version is passed on, so version-gated fields appear exactly as they were
        // read.
        TDumpVisitor v(page.GetVersion(), out);
        c->VisitFields(v);
        out += "\n";
    }
    return out;
}

} // namespace vobe

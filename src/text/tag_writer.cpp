// Compiled glyphs back to the tag language: the text export of translation tools, which must compile
// back to the same glyphs (and so to the same compiled bytes) wherever the tag language can say it.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "text/tag_writer.h"

namespace vobe {

namespace {

std::string Hex6(int32_t bgr) {
    static const char* digits = "0123456789ABCDEF";
    const uint32_t c = static_cast<uint32_t>(bgr);
    const uint8_t rgb[3] = {uint8_t(c & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t((c >> 16) & 0xFF)};
    std::string s = "#";
    for (uint8_t b : rgb) s += digits[b >> 4], s += digits[b & 15];
    return s;
}

// A value that the tag reader passes through Unescape (links and event values).
std::string EscapedValue(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        const auto b = static_cast<unsigned char>(v[i]);
        if (IsDBCSLeadByte(b) && i + 1 < v.size()) {
            out.append(v, i++, 2);
        } else if (v[i] == '\\') {
            out += "\\\\";
        } else if (v[i] == '\r' && i + 1 < v.size() && v[i + 1] == '\n') {
            out += "\\n";
            ++i;
        } else if (v[i] != '"' && v[i] != '\r' && v[i] != '\n' && v[i] != '\t') {
            out += v[i]; // a double quote would end the quoted run: it cannot be said
        }
    }
    return "\"" + out + "\"";
}

// A value taken as it is (ruby, font names, sources, expressions).
std::string PlainValue(const std::string& v) {
    std::string out;
    for (char c : v)
        if (c != '"' && c != '\r' && c != '\n' && c != '\t') out += c;
    return "\"" + out + "\"";
}

struct TFontGroup {
    int32_t Size = 0, Color = -1, BorderColor = -1, ShadowColor = -1, BorderWidth = -1, ShadowOffset = -1;
    std::string Name;
    bool operator==(const TFontGroup&) const = default;
};

TFontGroup GroupOf(const TDecorate& d) {
    return {d.Size, d.Color, d.BorderColor, d.ShadowColor, d.BorderWidth, d.ShadowOffset, d.FontName};
}

class TTagWriter {
public:
    TTagWriter(int32_t baseWait) : FWait(baseWait), FBaseWait(baseWait) {}
    std::string Out;

    void Style(const TDecorate& d) {
        const TFontGroup g = GroupOf(d);
        if (!(g == FFont)) {
            if (FFontOpen) Out += "</FONT>";
            FFontOpen = false;
            FFont = TFontGroup{};
            if (!(g == TFontGroup{})) {
                Out += "<FONT";
                if (g.Size != 0) Out += " SIZE=" + std::to_string(g.Size);
                if (g.Color != -1) Out += " COLOR=\"" + Hex6(g.Color) + "\"";
                if (g.BorderColor != -1) Out += " BCOLOR=\"" + Hex6(g.BorderColor) + "\"";
                if (g.ShadowColor != -1) Out += " SCOLOR=\"" + Hex6(g.ShadowColor) + "\"";
                if (!g.Name.empty()) Out += " NAME=" + PlainValue(g.Name);
                if (g.BorderWidth != -1) Out += " BORDER=" + std::to_string(std::max(0, g.BorderWidth));
                if (g.ShadowOffset != -1) Out += " SHADOW=" + std::to_string(std::max(0, g.ShadowOffset));
                Out += ">";
                FFontOpen = true;
                FFont = g;
            }
        }
        static const char* names[4] = {"B", "I", "U", "S"};
        for (int k = 0; k < 4; ++k) {
            const uint8_t bit = static_cast<uint8_t>(1 << k);
            if ((d.Flags & bit) != (FFlags & bit))
                Out +=
                    (d.Flags & bit) ? std::string("<") + names[k] + ">" : std::string("</") + names[k] + ">";
        }
        FFlags = d.Flags & 15;
        if ((d.NoBreak != 0) != FNoBreak) Out += d.NoBreak ? "<NOBR>" : "</NOBR>";
        FNoBreak = d.NoBreak != 0;
        if (d.Ruby != FRuby) Out += d.Ruby.empty() ? "</RUBY>" : "<RUBY VALUE=" + PlainValue(d.Ruby) + ">";
        FRuby = d.Ruby;
    }
    void LinkAndWait(const std::string& link, int32_t wait) {
        if (link != FLink) Out += link.empty() ? "</A>" : "<A HREF=" + EscapedValue(link) + ">";
        FLink = link;
        if (wait != FWait) {
            if (FWaitOpen) Out += "</WAIT>";
            FWaitOpen = wait != FBaseWait;
            if (FWaitOpen) Out += "<WAIT VALUE=" + std::to_string(wait) + ">";
            FWait = wait;
        }
    }
    void Char(uint16_t code) {
        if (code > 0xFF) {
            Out += static_cast<char>(code >> 8);
            Out += static_cast<char>(code & 0xFF);
            FLastSpace = false;
            return;
        }
        const char c = static_cast<char>(code);
        // Control characters cannot be written; a double quote is written as it is (the reader copies a
        // quoted run as it stands, so an unpaired one swallows the text after it).
        if (code < 32) return;
        if (c == ' ' && FLastSpace) Out += "<!---->"; // a second space would be dropped
        if (std::string("%<>\\{}").find(c) != std::string::npos) Out += '\\';
        Out += c;
        FLastSpace = c == ' ';
    }
    void Tag(const std::string& t) {
        Out += t;
        FLastSpace = false;
    }
    // Alignment glyphs: DIV pushes, /DIV pops; each makes a glyph with the new top.
    void Align(uint8_t a) {
        if (FAligns.size() >= 1 && (FAligns.size() >= 2 ? FAligns[FAligns.size() - 2] : waLeft) == a) {
            FAligns.pop_back();
            Tag("</DIV>");
        } else {
            FAligns.push_back(a);
            Tag(std::string("<DIV ALIGN=") +
                (a == waRight    ? "RIGHT"
                 : a == waCenter ? "CENTER"
                                 : "LEFT") +
                ">");
        }
    }
    void MarkNotSpace() { FLastSpace = false; }

private:
    TFontGroup FFont;
    bool FFontOpen = false;
    uint8_t FFlags = 0;
    bool FNoBreak = false;
    std::string FRuby, FLink;
    int32_t FWait, FBaseWait;
    bool FWaitOpen = false;
    bool FLastSpace = false;
    std::vector<uint8_t> FAligns;
};

} // namespace

std::string GlyphsToTagText(const TTpWord& word, int32_t baseWait, int32_t first, int32_t last) {
    const int32_t n = word.GlyphCount();
    first = std::max(first, 0);
    if (last < 0 || last >= n) last = n - 1;
    TTagWriter w(baseWait);
    for (int32_t i = first; i <= last; ++i) {
        const TWdGlyph* g = word.Glyph(i);
        if (dynamic_cast<const TWdVarChar*>(g) || dynamic_cast<const TWdVarReturn*>(g)) continue;
        switch (g->GlyphType()) {
        case wgChar: {
            auto* c = static_cast<const TWdChar*>(g);
            w.Style(*c->Decorate);
            w.LinkAndWait(c->Link, c->Wait);
            w.Char(c->Code);
            break;
        }
        case wgAlign: w.Align(static_cast<const TWdOpeAlign*>(g)->Align); break;
        case wgReturn:
            // A line break after the tag keeps the text readable; the reader drops it (nothing pending).
            w.Tag(static_cast<const TWdOpeReturn*>(g)->NewPage ? "<BR CLEAR>\n" : "<BR>\n");
            break;
        case wgIndent: w.Tag("<INDENT>"); break;
        case wgUndent: w.Tag("<UNDENT>"); break;
        case wgEvent: {
            auto* e = static_cast<const TWdOpeEvent*>(g);
            const bool end = e->IsEnd || (!e->Value.empty() && e->Value[0] == '\x01');
            w.Tag("<EVENT VALUE=" + EscapedValue(e->ScriptValue()) + (end ? " END>" : ">"));
            break;
        }
        case wgVar: {
            auto* v = static_cast<const TWdOpeVar*>(g);
            if (v->Expression.empty()) break; // an old stored expression has no text
            w.Style(*v->Decorate);
            w.LinkAndWait(v->Link, v->Wait);
            w.Tag("<VAR NAME=" + PlainValue(v->Expression) + ">");
            break;
        }
        case wgImg: {
            auto* m = static_cast<const TWdImg*>(g);
            if (m->Source.empty()) break;
            w.LinkAndWait(m->Link, m->Wait);
            const char* a = m->VAlign == wvCenter ? "CENTER" : m->VAlign == wvTop ? "TOP" : "BOTTOM";
            w.Tag("<IMG SRC=" + PlainValue(m->Source) + " ALIGN=" + a + ">");
            break;
        }
        default: break;
        }
    }
    return w.Out;
}

} // namespace vobe

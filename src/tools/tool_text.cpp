// vobetool text layout: message text in the tag language laid out as a message window lays it out,
// one line per glyph: PAGE, ROW, X, Y, WIDTH, HEIGHT, KIND, TEXT.
#include <cstdio>
#include <map>
#include <string>

#include "archive/stream.h"
#include "core/error.h"
#include "platform/cp932.h"
#include "platform/paths.h"
#include "text/tp_word.h"
#include "tools/commands.h"
#include "tools/translation.h"
#include "values/param.h"

namespace vobe::tool {

namespace {

// Glyph kinds not listed print as ?.
const char* KindName(const TWdGlyph& g) {
    switch (g.GlyphType()) {
    case wgChar: return "char";
    case wgImg: return "img";
    case wgSpace: return "space";
    case wgReturn: return "return";
    case wgAlign: return "align";
    case wgIndent: return "indent";
    case wgUndent: return "undent";
    case wgEvent: return "event";
    case wgVar: return "var";
    default: return "?";
    }
}

// A character code above 0xFF is a double-byte Shift-JIS code stored high byte first, so code
// 0x8140 becomes the bytes 0x81, 0x40 before conversion. Image, event and variable glyphs show
// their source, script value or expression; other kinds show no text.
std::string GlyphText(const TWdGlyph& g) {
    switch (g.GlyphType()) {
    case wgChar: {
        const uint16_t code = static_cast<const TWdChar&>(g).Code;
        std::string sjis =
            code > 0xFF ? std::string{char(code >> 8), char(code & 0xFF)} : std::string(1, char(code));
        return SjisToUtf8(sjis);
    }
    case wgImg: return SjisToUtf8(static_cast<const TWdImg&>(g).Source);
    case wgEvent: return SjisToUtf8(static_cast<const TWdOpeEvent&>(g).ScriptValue());
    case wgVar: return SjisToUtf8(static_cast<const TWdOpeVar&>(g).Expression);
    default: return {};
    }
}

// Tabs and line breaks inside a glyph's text would break the line format: shown as escapes.
std::string Printable(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

bool IntOption(const std::string& v, int32_t& out) {
    return TryStrToInt(v, out);
}

int Usage() {
    return Fail("usage: vobetool text layout [--width W] [--height H] [--font-size N] [--font NAME] "
                "[--line-space N] FILE");
}

// Starts from a 640×480 window and the TTpWord defaults for font and spacing. Each option consumes
// the next argument. Width and height are clamped to 0 or more, while font size and line space are
// taken as given. Exactly one file is accepted: a lone - counts as a file name, and any other word
// starting with - is rejected.
int Layout(const Args& args) {
    TTpWord word;
    word.Width = 640;
    word.Height = 480;
    std::string file;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        int32_t v = 0;
        if (a == "--width" || a == "--height" || a == "--font-size" || a == "--line-space") {
            if (!hasValue || !IntOption(args[i + 1], v)) return Usage();
            if (a == "--width") word.Width = std::max(0, v);
            if (a == "--height") word.Height = std::max(0, v);
            if (a == "--font-size") word.FontSize = v;
            if (a == "--line-space") word.LineSpace = v;
            ++i;
        } else if (a == "--font") {
            if (!hasValue) return Usage();
            word.FontName = Utf8ToSjis(args[++i]);
        } else if (file.empty() && (a.empty() || a[0] != '-' || a == "-")) {
            file = a;
        } else {
            return Usage();
        }
    }
    if (file.empty()) return Usage();
    TMemoryStream data;
    data.LoadFromFile(PlayerPath(file));
    // The file's bytes are taken as UTF-8 and converted to Shift-JIS before SetText.
    const std::string text = Utf8ToSjis(std::string(data.Bytes().begin(), data.Bytes().end()));
    TWdPages pages;
    try {
        word.SetText(text);
        word.Layout(pages, 0, -1);
    } catch (const EVobeError& e) {
        // A layout failure prints an error line on stdout with exit status 1 instead of raising to
        // main, so the output keeps its tab-separated form.
        std::string m = SjisToUtf8(e.Message());
        std::printf("error\t%s\n", Printable(m).c_str());
        return 1;
    }
    // Maps each row to its page and row index. A glyph whose row is in no page prints as page 0,
    // row 0.
    std::map<const TWdRow*, std::pair<size_t, size_t>> where;
    for (size_t p = 0; p < pages.size(); ++p)
        for (size_t r = 0; r < pages[p]->Rows.size(); ++r) where[pages[p]->Rows[r].get()] = {p, r};
    std::map<const TWdRow*, bool> indentShown;
    auto print = [&](const TWdGlyph& g, bool placed) {
        auto it = where.find(g.Row);
        const long page = it == where.end() ? 0 : long(it->second.first);
        const long row = it == where.end() ? 0 : long(it->second.second);
        if (placed)
            std::printf("%ld\t%ld\t%d\t%d\t%d\t%d\t%s\t%s\n", page, row, g.X, g.Y, g.Width, g.Height,
                        KindName(g), Printable(GlyphText(g)).c_str());
        else
            std::printf("%ld\t%ld\t-1\t-1\t-1\t-1\t%s\t%s\n", page, row, KindName(g),
                        Printable(GlyphText(g)).c_str());
    };
    for (int32_t i = 0; i < word.GlyphCount(); ++i) {
        const TWdGlyph& g = *word.Glyph(i);
        const uint8_t t = g.GlyphType();
        // Only characters, images and returns carry a position; every other kind prints -1 for X,
        // Y, width and height.
        const bool placed = t == wgChar || t == wgImg || t == wgReturn;
        // A row's indentation stands before the first glyph placed in it.
        if (placed && g.Row && g.Row->Indent && !indentShown[g.Row]) {
            // Marked before printing, so later glyphs of the same row do not print the indent
            // again.
            indentShown[g.Row] = true;
            print(*g.Row->Indent, true);
        }
        print(g, placed);
    }
    return 0;
}

} // namespace

// layout receives all arguments and skips the first itself. export and import need exactly two and
// three arguments after their word, and both use the tag-language codec.
int TextCommand(const Args& args) {
    if (args.empty()) return Usage();
    if (args[0] == "layout") return Layout(args);
    if (args[0] == "export" && args.size() == 3) return TextExport(args[1], args[2], TagTextCodec());
    if (args[0] == "import" && args.size() == 4) return TextImport(args[1], args[2], args[3], TagTextCodec());
    return Usage();
}

} // namespace vobe::tool

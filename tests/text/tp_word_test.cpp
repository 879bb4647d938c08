#include "text/tp_word.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "platform/cp932.h"
#include "platform/font_engine.h"

namespace vobe {
namespace {

std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (auto& t : v) s += "[" + t + "]";
    return s;
}

TEST(TpWordTokenizer, Cases) {
    struct {
        const char* text;
        const char* tokens;
    } cases[] = {
        {"a  b", "[a b]"},
        {"a\rb", "[a b]"},
        {"\ra", "[a]"},
        {"a\tb", "[ab]"},
        {"a\x14\x14"
         "b",
         "[a b]"},
        {"<PRE>a  b\tc\rd</PRE>", "[<PRE>][a b        c][<BR>][d][</PRE>]"},
        {"<PRE>\ra</PRE>", "[<PRE>][a][</PRE>]"},
        {"<TEXTAREA>a\rb</TEXTAREA>", "[<TEXTAREA>][a][b][</TEXTAREA>]"},
        {"x<!-- a <b> -->y", "[x][<!-- a <b> -->][y]"},
        {"x<script>a<b></SCRIPT>y<STYLE>q</style>", "[x][<script>a<b></SCRIPT>][y][<STYLE>q</style>]"},
        {"<FONT COLOR=\"a>b\">x", "[<FONT COLOR=\"a>b\">][x]"},
        {"<a <b> c>d", "[<a <b> c>][d]"},
        {"\\<B\\>\\\\\\%\\{\\}\\q", "[<B>\\%{}\\q]"},
        {"<B", "[<B]"},
        {"\"a\rb\"", "[\"ab\"]"},
    };
    for (auto& c : cases) EXPECT_EQ(Join(TokenizeTagText(c.text)), c.tokens) << c.text;
    // A trail byte 0x5C is no backslash, and a lead byte at the end stays a byte of its own.
    EXPECT_EQ(Join(TokenizeTagText("\x95\x5C<B>\x82")), "[\x95\x5C][<B>][\x82]");
}

std::vector<TWdChar*> Chars(const TTpWord& w) {
    std::vector<TWdChar*> out;
    for (int32_t i = 0; i < w.GlyphCount(); ++i)
        if (w.Glyph(i)->GlyphType() == wgChar) out.push_back(static_cast<TWdChar*>(w.Glyph(i)));
    return out;
}

TEST(TpWordTags, StylesStacksAndOperations) {
    TTpWord w;
    w.BaseWait = 50;
    w.SetText("<FONT SIZE=20 COLOR=\"#112233\" BORDER=\"-3\" SHADOW=x NAME=Foo>a<FONT SIZE=zz>b</FONT>"
              "</FONT></FONT>c<B><I><U><S>d</S></U></I></B><NOBR><RUBY VALUE='r r'>e</RUBY></NOBR>"
              "<WAIT VALUE=7>f<WAIT VALUE=q>g</WAIT></WAIT><WAIT>h</WAIT>"
              "<A HREF=\"a\\nb\">i</A><UNKNOWN>j");
    auto c = Chars(w);
    ASSERT_EQ(c.size(), 10u);
    EXPECT_EQ(c[0]->Decorate->Size, 20);
    EXPECT_EQ(c[0]->Decorate->Color, 0x332211);
    EXPECT_EQ(c[0]->Decorate->BorderWidth, 0);  // negative made 0
    EXPECT_EQ(c[0]->Decorate->ShadowOffset, 1); // not a number: 1
    EXPECT_EQ(c[0]->Decorate->FontName, "Foo");
    EXPECT_EQ(c[1]->Decorate->Size, 20);        // not a number: the current size
    EXPECT_EQ(c[1]->Decorate->Color, 0x332211); // no COLOR: the current colour
    EXPECT_EQ(c[1]->Decorate->ShadowOffset, 1); // no SHADOW: the current value again
    EXPECT_EQ(c[2]->Decorate->Size, 0);         // an extra /FONT leaves the bases
    EXPECT_EQ(c[2]->Decorate->Color, -1);
    EXPECT_EQ(c[2]->Decorate->BorderWidth, -1);
    EXPECT_EQ(c[3]->Decorate->Flags, 15);
    EXPECT_EQ(c[4]->Decorate->NoBreak, 1);
    EXPECT_EQ(c[4]->Decorate->Ruby, "r r");
    EXPECT_EQ(c[5]->Wait, 7);
    EXPECT_EQ(c[6]->Wait, 7);
    EXPECT_EQ(c[7]->Wait, 50);       // WAIT without VALUE pushes the current wait
    EXPECT_EQ(c[8]->Link, "a\r\nb"); // the escapes of expression strings
    EXPECT_EQ(w.EffectiveFlags(*c[8]) & FontStyleUnderline, FontStyleUnderline);
    EXPECT_EQ(c[9]->Link, "");
    // c and j share one record, counted.
    EXPECT_EQ(c[2]->Decorate, c[9]->Decorate);

    w.SetText("<DIV ALIGN=right>x<DIV ALIGN=bogus></DIV></DIV></DIV><INDENT><UNDENT><BR><BR CLEAR><CLEAR>"
              "<EVENT VALUE=\"a\\\\b\"><EVENT VALUE=v END><VAR NAME=\"x + 1\"><VAR><IMG SRC=p.png ALIGN=top>"
              "<IMG SRC=q><IMG>");
    std::vector<std::string> kinds;
    for (int32_t i = 0; i < w.GlyphCount(); ++i) {
        TWdGlyph* g = w.Glyph(i);
        std::string k = std::to_string(g->GlyphType());
        if (auto* a = dynamic_cast<TWdOpeAlign*>(g)) k += ":" + std::to_string(a->Align);
        if (auto* r = dynamic_cast<TWdOpeReturn*>(g)) k += r->NewPage ? ":new" : "";
        if (auto* e = dynamic_cast<TWdOpeEvent*>(g)) k += ":" + e->Value + (e->IsEnd ? "!" : "");
        if (auto* v = dynamic_cast<TWdOpeVar*>(g)) k += ":" + v->Expression;
        if (auto* m = dynamic_cast<TWdImg*>(g)) k += ":" + m->Source + std::to_string(m->VAlign);
        kinds.push_back(k);
    }
    EXPECT_EQ(Join(kinds), "[2:2][1][2:1][2:2][2:1][2:1][4][5][3][3:new][3:new][6:a\\b][6:\x01v][7:x + 1]"
                           "[9:p.png4][9:q5]");
    EXPECT_EQ(static_cast<TWdOpeEvent*>(w.Glyph(12))->ScriptValue(), "v");

    // The HREF error leaves the glyphs made before the tag.
    try {
        w.SetText("ab<A>c");
        FAIL();
    } catch (const EVobeError& e) {
        EXPECT_EQ(e.Message(), SJ("<A>タグにHREF値がありません"));
    }
    EXPECT_EQ(w.GlyphCount(), 2);
}

// Positions in rows and pages with the gothic face at 12 (full width 12, half width 6).
struct TLaidOut {
    TTpWord w;
    TWdPages pages;
    TLaidOut(const std::string& utf8, int32_t width, int32_t height = 480, bool paging = true,
             int32_t lineSpace = 0) {
        w.Width = width;
        w.Height = height;
        w.Paging = paging;
        w.LineSpace = lineSpace;
        w.SetText(SJ(utf8));
        w.Layout(pages, 0, -1);
    }
    // Each row as its characters (UTF-8), rows separated by "|", pages by "||".
    std::string Rows() const {
        std::string s;
        for (size_t p = 0; p < pages.size(); ++p) {
            if (p) s += "||";
            for (size_t r = 0; r < pages[p]->Rows.size(); ++r) {
                if (r) s += "|";
                for (TWdGlyph* g : pages[p]->Rows[r]->Items)
                    if (auto* c = dynamic_cast<TWdChar*>(g))
                        s += c->Code > 0xFF ? std::string{char(c->Code >> 8), char(c->Code)}
                                            : std::string(1, char(c->Code));
            }
        }
        return SjisToUtf8(s);
    }
};

TEST(TpWordLayout, LineBreaking) {
    struct {
        const char* text;
        int32_t width;
        const char* rows;
    } cases[] = {
        {"「こんにちは。」", 96, "「こんにちは。」"},
        {"「こんにちは。」", 90, "「こんにち|は。」"},  // 。 never begins a row: は。」 is one word
        {"あいうえお「かき", 72, "あいうえお|「かき"},  // 「 never ends a row
        {"ABC DEF", 24, "ABC |DEF"},                    // latin words stick, the space stays
        {"あいうえお）」』", 36, "あいう|え|お）」』"}, // a run of closers longer than a row
        {"<NOBR>あいうえおか</NOBR>き", 36, "あいうえおか|き"}, // NOBR wider than the row overflows it
        {"ABCDEFGHIJ", 24, "ABCDEFGHIJ"},                       // a word longer than the row
        {"あいうえおかきくけこ", 0, "あいうえおかきくけこ"},    // width 0: no wrapping
        {"あい<RUBY VALUE=\"とうきょう\">東京</RUBY>", 36, "あい|東京"}, // a ruby group is not split
        {"あいう<BR CLEAR>え", 600, "あいう||え"},                       // CLEAR starts a new page
        {"ぁあぃい", 12, "ぁ|あ|ぃ|い"}, // small kana are not in the closing list
    };
    for (auto& c : cases) {
        TLaidOut l(c.text, c.width);
        EXPECT_EQ(l.Rows(), c.rows) << c.text << " @" << c.width;
    }
    TLaidOut noWrap("あいう<BR>あ", 0);
    EXPECT_EQ(noWrap.w.Width, 36); // the widest row
}

TEST(TpWordLayout, RubyAlignmentPagingAndRowHeights) {
    // Ruby wider than its base: the base keeps its own widths; the row grows by half the size.
    TLaidOut r("<RUBY VALUE=\"ながいながいるび\">字</RUBY>あ", 600);
    ASSERT_EQ(r.pages.size(), 1u);
    const TWdRow& row = *r.pages[0]->Rows[0];
    EXPECT_EQ(row.Items[0]->Width, 12);
    EXPECT_EQ(row.Items[0]->Height, 18);
    EXPECT_EQ(row.Height, 18);
    EXPECT_EQ(row.Items[1]->Y, 6); // on the common bottom line
    EXPECT_EQ(row.Items[1]->X, 12);
    // Centre and right alignment; a second /DIV pops to left.
    TLaidOut a("<DIV ALIGN=CENTER>あい<BR><DIV ALIGN=RIGHT>う<BR></DIV>え<BR></DIV>お", 100);
    const auto& rows = a.pages[0]->Rows;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]->Items[0]->X, (100 - 24) / 2);
    EXPECT_EQ(rows[1]->Items[0]->X, 100 - 12);
    EXPECT_EQ(rows[2]->Items[0]->X, (100 - 12) / 2);
    EXPECT_EQ(rows[3]->Items[0]->X, 0);
    // Paging with line spacing: rows at 0, 15, 30; the fourth (45 + 12 > 50) starts page 2.
    TLaidOut p("あ<BR>い<BR>う<BR>え<BR>お", 100, 50, true, 3);
    ASSERT_EQ(p.pages.size(), 2u);
    EXPECT_EQ(p.pages[0]->Rows.size(), 3u);
    EXPECT_EQ(p.pages[0]->Rows[2]->Y, 30);
    EXPECT_EQ(p.pages[0]->PageHeight, 42);
    EXPECT_EQ(p.pages[1]->Rows[0]->Y, 0);
    EXPECT_EQ(p.pages[1]->Rows[1]->Y, 15);
    // A row taller than the page still takes a page of its own; without paging all rows stay together.
    TLaidOut tall("<FONT SIZE=40>あ</FONT><BR><FONT SIZE=40>い</FONT>", 100, 20);
    EXPECT_EQ(tall.pages.size(), 2u);
    TLaidOut flat("あ<BR>い<BR>う<BR>え<BR>お", 100, 20, false);
    EXPECT_EQ(flat.pages.size(), 1u);
    // A negative width is no width; absurd sizes are clamped.
    TLaidOut neg("あいう", -5);
    EXPECT_EQ(neg.w.Width, 36);
    TLaidOut huge("<FONT SIZE=99999999>あ</FONT><FONT SIZE=-7>い</FONT>", 100);
    EXPECT_EQ(huge.pages[0]->Rows[0]->Items[0]->Width, 512);
}

TEST(TpWordCompiled, RoundTripVersionsAndDamage) {
    TTpWord w;
    w.BaseWait = 40;
    w.SetText(SJ(
        "<FONT SIZE=20 COLOR=\"#010203\">漢<B>a</B></FONT><A HREF=\"go\">b</A><BR CLEAR><DIV ALIGN=RIGHT>"
        "<INDENT><UNDENT><EVENT VALUE=\"e\" END><VAR NAME=\"@TextDelay\"><IMG SRC=\"p.png\" ALIGN=CENTER>"));
    TMemoryStream s;
    w.SaveGlyphs(s);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), 9), "TpWord102");
    TTpWord back;
    s.SetPosition(0);
    back.LoadGlyphs(s);
    ASSERT_EQ(back.GlyphCount(), w.GlyphCount());
    TMemoryStream again;
    back.SaveGlyphs(again);
    EXPECT_EQ(again.Bytes(), s.Bytes());
    // The END event read from compiled text loses its marker and is marked END.
    auto* ev = dynamic_cast<TWdOpeEvent*>(back.Glyph(7));
    ASSERT_TRUE(ev);
    EXPECT_TRUE(ev->IsEnd);
    EXPECT_EQ(ev->Value, "e");
    // Appending to a text that holds style records already shifts the indices.
    s.SetPosition(0);
    back.LoadGlyphs(s);
    EXPECT_EQ(static_cast<TWdChar*>(back.Glyph(back.GlyphCount() / 2))->Decorate->Size, 20);

    // An old form without header: version 0, border as one byte, no shadow fields, the expression of a
    // variable in the stored form.
    TMemoryStream old;
    WriteInt32(old, 1);  // one style
    WriteInt32(old, 2);  // count
    WriteInt32(old, -1); // colour
    WriteInt32(old, -1); // border colour
    WriteInt32(old, 0);  // size
    WriteByte(old, 0), WriteByte(old, 0);
    WriteByte(old, 5); // border: nonzero = 1
    WriteStr(old, ""), WriteStr(old, "");
    WriteInt32(old, 3);   // glyphs
    WriteByte(old, 0x81); // a character, top bit ignored
    WriteStr(old, ""), WriteInt32(old, 9);
    WriteByte(old, 0xA0), WriteByte(old, 0x82);
    WriteInt32(old, 0);
    WriteByte(old, 8); // unknown type: nothing read
    WriteByte(old, 3), WriteByte(old, 1);
    old.SetPosition(0);
    TTpWord o;
    o.LoadGlyphs(old);
    ASSERT_EQ(o.GlyphCount(), 2);
    auto* c = static_cast<TWdChar*>(o.Glyph(0));
    EXPECT_EQ(c->Code, 0x82A0);
    EXPECT_EQ(c->Wait, 9);
    EXPECT_EQ(c->Decorate->BorderWidth, 1);
    EXPECT_EQ(c->Decorate->ShadowColor, 0);
    EXPECT_TRUE(static_cast<TWdOpeReturn*>(o.Glyph(1))->NewPage);

    // Damage: every cut of the compiled text, and a bad style index, give an error and no crash.
    for (size_t cut = 0; cut < s.Bytes().size(); ++cut) {
        TReadOnlyMemoryStream part(s.Memory(), static_cast<int64_t>(cut));
        TTpWord d;
        EXPECT_THROW(d.LoadGlyphs(part), EVobeError) << cut;
    }
    // Any four bytes made huge (counts, lengths, style indices): an error or a sound text, never a crash.
    const std::vector<uint8_t> bad = s.Bytes();
    for (size_t at = 9; at + 4 <= bad.size(); at += 1) {
        std::vector<uint8_t> b = bad;
        b[at] = 0x7F, b[at + 1] = 0x7F, b[at + 2] = 0x7F, b[at + 3] = 0x7F;
        TReadOnlyMemoryStream in(b.data(), static_cast<int64_t>(b.size()));
        TTpWord d;
        try {
            d.LoadGlyphs(in);
        } catch (const EVobeError&) {
        }
    }
}

TEST(TpWordSettings, StreamVersions) {
    TTpWord w;
    w.FontSize = 20;
    w.FontName = "F";
    w.ShadowColor = 5;
    w.BorderWidth = 2;
    w.ShadowOffset = 3;
    w.TextRate = 128;
    w.Events = true;
    TMemoryStream s;
    w.SaveSettings(s);
    EXPECT_EQ(s.GetSize(), 4 * 2 + 4 + 4 + 1 + 4 * 5 + 1 + 4 * 5 + 1 + 8 + 4 + 1 + 12);
    for (int32_t version : {109, 110, 111}) {
        TTpWord r;
        s.SetPosition(0);
        r.LoadSettings(s, version);
        EXPECT_EQ(r.FontSize, 20);
        EXPECT_EQ(r.FontName, "F");
        EXPECT_EQ(r.TextRate, 128);
        EXPECT_TRUE(r.Events);
        EXPECT_EQ(r.ShadowColor, version >= 110 ? 5 : 0);
        EXPECT_EQ(r.BorderWidth, version > 110 ? 2 : 0);
        EXPECT_EQ(r.ShadowOffset, version > 110 ? 3 : 0);
    }
}

} // namespace
} // namespace vobe

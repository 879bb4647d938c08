/*
 * Checks that compiled tag text survives a round trip. Each sample is compiled with base wait 50
 * and loaded into a TTpWord as glyphs. It is then written back to tag text and compiled again, and
 * the result must be the same bytes. A last case does the same trip with a different base wait.
 */
#include <gtest/gtest.h>

#include "platform/cp932.h"
#include "text/tag_writer.h"

namespace vobe {
namespace {

TEST(TagWriter, CompiledTextComesBackByteForByte) {
    const char* texts[] = {
        "こんにちは。<BR>二行目",
        "<FONT SIZE=20 COLOR=\"#102030\" BORDER=2>大<FONT SHADOW=1 NAME=\"ＭＳ 明朝\">明</FONT>小</FONT>並",
        "<B>太<I>斜</B>体</I><U>下</U><S>消</S><NOBR>ab</NOBR><RUBY VALUE=\"かん\">漢</RUBY>字",
        "<A HREF=\"go\\\\x\\n\">リンク</A>と<WAIT VALUE=10>速<WAIT VALUE=-3>定</WAIT></WAIT>普",
        "<DIV ALIGN=CENTER>中<DIV ALIGN=RIGHT>右</DIV>中</DIV>左<DIV ALIGN=LEFT>左</DIV>",
        "<INDENT>字<UNDENT><BR CLEAR><CLEAR><EVENT VALUE=\"a\"><EVENT VALUE=\"e\" END>",
        "<FONT COLOR=\"#FF0000\"><VAR NAME=\"@TextDelay\"></FONT><IMG SRC=\"p.png\" ALIGN=CENTER>"
        "<A HREF=x><IMG SRC=q.png></A>",
        "a  b \\<tag\\> \\\\ {x} 100%",
        "<PRE>a  b\tc</PRE>",
    };
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        const std::vector<uint8_t> compiled = CompileTagText(SJ(t), 50);
        TTpWord w;
        TReadOnlyMemoryStream in(compiled.data(), static_cast<int64_t>(compiled.size()));
        w.LoadGlyphs(in);
        // Bytes are compared rather than tag text, so the written tags only need to compile to the
        // same glyphs, not to match the sample's spelling.
        const std::string tags = GlyphsToTagText(w, 50);
        EXPECT_EQ(CompileTagText(tags, 50), compiled) << SjisToUtf8(tags);
    }
    // Written for another base wait, the waits come back all the same.
    const std::vector<uint8_t> compiled = CompileTagText(SJ("あ<WAIT VALUE=5>い</WAIT>う"), 50);
    TTpWord w;
    TReadOnlyMemoryStream in(compiled.data(), static_cast<int64_t>(compiled.size()));
    w.LoadGlyphs(in);
    // Writing with base 30 and compiling with 30 must give the bytes first made with base 50.
    EXPECT_EQ(CompileTagText(GlyphsToTagText(w, 30), 30), compiled);
    // With the base wait it was compiled for, the text comes back character for character.
    EXPECT_EQ(SjisToUtf8(GlyphsToTagText(w, 50)), "あ<WAIT VALUE=5>い</WAIT>う");
}

} // namespace
} // namespace vobe

// The game compiler's message text: the "|" lines after a textins command, compiled as the tag
// language compiles (waits from the store's initial TextDelay of 50).
#include <gtest/gtest.h>

#include "platform/cp932.h"
#include "script/object_commands.h"
#include "text/tp_word.h"
#include "tools/game_compiler.h"

namespace vobe {
namespace {

TEST(MessageTextCompiler, TextLinesBecomeTheCompiledText) {
    TGameCompiler c;
    c.AddPage("main.vsb", "main.vss",
              "textins window=\"m\" wait=TRUE\n"
              "| 「こんにちは」<BR>\n"
              "|<FONT COLOR=\"#FF0000\">赤</FONT>\n"
              "    # comments and blank lines between the text lines are skipped\n"
              "\n"
              "| <WAIT VALUE=0>速</WAIT>\n"
              "textins window=\"m\"\n");
    c.Link();
    auto* first = dynamic_cast<TComTextIns*>(c.Pages()[0].Page->Items(0));
    auto* second = dynamic_cast<TComTextIns*>(c.Pages()[0].Page->Items(1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(
        first->FText,
        CompileTagText(SJ("「こんにちは」<BR>\n<FONT COLOR=\"#FF0000\">赤</FONT>\n<WAIT VALUE=0>速</WAIT>")));
    EXPECT_TRUE(second->FText.empty());
    // The lines join with a line break, which the tag language reads as one space between them.
    TTpWord w;
    TReadOnlyMemoryStream in(first->FText.data(), static_cast<int64_t>(first->FText.size()));
    w.LoadGlyphs(in);
    EXPECT_EQ(static_cast<TWdChar*>(w.Glyph(0))->Wait, 50);
    EXPECT_EQ(w.GlyphCount(), 1 + 5 + 1 + 1 + 1 + 1); // 「こんにちは」, BR, 赤, space, 速
}

TEST(MessageTextCompiler, Errors) {
    auto error = [](const std::string& source) {
        try {
            TGameCompiler c;
            c.AddPage("main.vsb", "main.vss", source);
            c.Link();
        } catch (const EVobeError& e) {
            return SjisToUtf8(e.Message());
        }
        return std::string("no error");
    };
    EXPECT_EQ(error("| text first\n"), "main.vss:1: a text line (|) must follow a textins command");
    EXPECT_EQ(error("calc x = 1\n| text\n"), "main.vss:1: only textins takes message text (| lines)");
    EXPECT_EQ(error("textins window=\"m\"\n| <A>x</A>\n"), "main.vss:1: <A>タグにHREF値がありません");
}

} // namespace
} // namespace vobe

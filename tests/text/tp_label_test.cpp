/*
 * Tests the label list in three parts. It measures per-character widths with border and shadow,
 * looks up lines with bounds checks, draws into a 16-bit DIB and tracks the Dirty flag. It checks
 * the width of a final italic character whose ink overhangs its advance. It also checks the
 * settings stream's size and how different versions read it back.
 */
#include "text/tp_label.h"

#include <gtest/gtest.h>

#include "platform/cp932.h"
#include "text/font_pixel.h"

namespace vobe {
namespace {

TEST(TpLabel, MeasureRenderAndDraw) {
    TTpLabelList list;
    list.FontName = SJ("ＭＳ ゴシック");
    list.FontHeight = 16;
    list.BorderWidth = 1;
    list.ShadowOffset = 2;
    TTpLabelDIB* a = list.AddLine();
    TTpLabelDIB* b = list.AddLine();
    a->SetText(SJ("あいA"));
    b->SetText(SJ("い"));
    list.Measure();
    // Full-width 16 and half-width 8, each plus 2 x border + shadow; height likewise.
    EXPECT_EQ(a->CharWidths, (std::vector<int32_t>{20, 20, 12}));
    // 20 + 20 + 12 = 52; the height is 16 + 2 x 1 + 2 = 20.
    EXPECT_EQ(a->Width, 52);
    EXPECT_EQ(a->Height, 20);
    EXPECT_EQ(list.MaxWidth(), 52);
    // Line returns null for any index outside 0 to count - 1; two lines were added, so 2 is
    // already out.
    EXPECT_EQ(list.Line(-1), nullptr);
    EXPECT_EQ(list.Line(2), nullptr);
    EXPECT_EQ(list.Line(1), b);
    TDIBX target;
    target.SetSize(100, 40, 16);
    target.Fill(0);
    a->DrawAt(target, 10, 5);
    // Drawing renders the line, which clears Dirty.
    EXPECT_FALSE(a->Dirty);
    int inked = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) inked += target.GetPixel(x, y) != 0;
    EXPECT_GT(inked, 50);
    for (int y = 0; y < 40; ++y) EXPECT_EQ(target.GetPixel(5, y), 0u); // left of the line
    // Setting the same text keeps the line clean; another marks it dirty.
    a->SetText(SJ("あいA"));
    EXPECT_FALSE(a->Dirty);
    a->SetText(SJ("あ"));
    EXPECT_TRUE(a->Dirty);
}

TEST(TpLabel, LastCharacterWithNegativeCWidthIsWider) {
    TTpLabelList list;
    list.Style = 2; // italic ink leans out of its advance
    list.FontHeight = 24;
    TFontPixelManager& fm = FontPixelManager();
    int32_t code = 0;
    TABCWidths abc;
    // Looks for a character whose italic C width is negative; the assert below fails the test if
    // none is found.
    for (char c : std::string("fTyjl/")) {
        abc = fm.CharABC(c, list.FontName, list.Style, 24);
        if (abc.C < 0) {
            code = c;
            break;
        }
    }
    ASSERT_NE(code, 0) << "no italic character reaches past its advance";
    TTpLabelDIB* l = list.AddLine();
    l->SetText(std::string(2, char(code)));
    list.Measure();
    // A character that is not last takes the plain A + B + C sum.
    EXPECT_EQ(l->CharWidths[0], abc.Sum());
    // The last character is widened by -C so its overhanging ink fits; for example, C = -2 adds 2.
    EXPECT_EQ(l->CharWidths[1], abc.Sum() - abc.C);
}

TEST(TpLabel, SettingsStream) {
    TTpLabelList list;
    list.Antialias = 2;
    list.FontName = "N";
    list.ShadowOffset = 4;
    list.ShadowColor = 9;
    TMemoryStream s;
    list.SaveSettings(s);
    // 16 + 4 + 1 + 4 + 4 + 1 + 212 + 8 = 250 bytes.
    EXPECT_EQ(s.GetSize(), 4 * 4 + 4 + 1 + 4 + 4 + 1 + 212 + 8);
    struct {
        int32_t version, antialias, shadow;
    } cases[] = {{108, 3, 0}, {109, 2, 0}, {122, 2, 4}};
    for (auto c : cases) {
        TTpLabelList r;
        s.SetPosition(0);
        r.LoadSettings(s, c.version);
        EXPECT_EQ(r.Antialias, c.antialias) << c.version;
        EXPECT_EQ(r.ShadowOffset, c.shadow) << c.version;
        EXPECT_EQ(r.FontName, "N");
    }
    // Stored 1 below 109 means off.
    list.Antialias = 1;
    TMemoryStream one;
    list.SaveSettings(one);
    one.SetPosition(0);
    TTpLabelList r;
    r.LoadSettings(one, 100);
    EXPECT_EQ(r.Antialias, 0);
}

} // namespace
} // namespace vobe

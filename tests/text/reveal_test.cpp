#include <gtest/gtest.h>

#include "platform/cp932.h"
#include "text/tp_word.h"
#include "values/param_collection.h"

namespace vobe {
namespace {

// A text laid out on one page of a 32-bit target, its reveal driven frame by frame.
struct TShow {
    TTpWord w;
    TWdPages pages;
    TDIBX target;
    std::vector<std::string> events;
    explicit TShow(const std::string& utf8, int32_t rate = 256, int32_t fade = 0) {
        w.BaseWait = 50;
        w.Width = 200;
        w.Height = 100;
        w.TextRate = rate;
        w.FadeTime = fade;
        w.Events = true;
        w.SetText(SJ(utf8));
        w.ExpandVars(0, -1);
        w.Layout(pages, 0, -1);
        target.SetSize(200, 100, 32);
        target.Fill(0);
        w.SetTarget(&target);
        w.OnEvent = [this](const std::string& v) { events.push_back(v); };
        w.RenderPage(Page());
        w.ResetReveal(Page());
    }
    TWdPage& Page() { return *pages[0]; }
    // One frame of 16 ms: the characters shown, "!" when the end was reached.
    std::string Frame(int32_t t = 16) {
        std::string shown;
        const bool end = w.UpdateReveal(Page(), t, shown);
        return SjisToUtf8(shown) + (end ? "!" : "");
    }
    std::string Frames(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "[" + Frame() + "]";
        return s;
    }
    int32_t AlphaAt(int32_t i) { return static_cast<TWdChar*>(w.Glyph(i))->Alpha; }
};

TEST(TextReveal, TimingInFrames) {
    // Waits of 50 ms at rate 256: the first glyph at once (the first frame counts no time), then one
    // glyph every fourth frame of 16 ms; the end is reported once, the frame after the last glyph.
    TShow s("あいう");
    EXPECT_EQ(s.Frames(12), "[あ][][][][い][][][う][!][][][]");
    // Rate 128 halves the waits: 25 ms.
    TShow half("あいう", 128);
    EXPECT_EQ(half.Frames(6), "[あ][][い][][う][!]");
    // Rate 0: the whole page in one frame; a negative wait is a fixed wait whatever the rate.
    TShow all("あいう", 0);
    EXPECT_EQ(all.Frames(3), "[あいう][!][]");
    TShow fixed("あ<WAIT VALUE=-20>い</WAIT>う", 0);
    EXPECT_EQ(fixed.Frames(4), "[あい][][う][!]");
}

TEST(TextReveal, FadeAndPause) {
    // FadeTime 32: 128 alpha steps per 16 ms frame; the first frame counts no time.
    TShow s("あい", 0, 32);
    EXPECT_EQ(s.Frame(), "あい");
    EXPECT_EQ(s.AlphaAt(0), 0);
    s.Frame();
    EXPECT_EQ(s.AlphaAt(0), 128);
    EXPECT_EQ(s.Frame(), "");
    EXPECT_EQ(s.AlphaAt(1), 255);
    EXPECT_TRUE(s.w.IsPlaying(s.Page()) == false);
    EXPECT_EQ(s.Frame(), "!");
    // Paused text does not advance; clearing the pause goes on from the same glyph.
    TShow p("あいう");
    EXPECT_EQ(p.Frame(), "あ");
    p.w.TextPaused = true;
    EXPECT_EQ(p.Frames(8), "[][][][][][][][]");
    p.w.TextPaused = false;
    EXPECT_EQ(p.Frames(4), "[][][][い]"); // 50 ms still to wait
}

TEST(TextReveal, EventsFireOnceInOrder) {
    // Two consecutive events reach the callback in the same frame, in order; the reveal pauses for
    // them and goes on in the next frame. An END event made from a tag hands its value without the
    // marker byte.
    TShow s("あ<EVENT VALUE=a><EVENT VALUE=b END>い<EVENT VALUE=c>", 0);
    EXPECT_EQ(s.Frame(), "あ");
    EXPECT_EQ(s.events, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(s.Frame(), "い");
    EXPECT_EQ(s.events, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(s.Frames(3), "[!][][]");
    EXPECT_EQ(s.events.size(), 3u);
    // A last event with wait 0 reaches the callback when the fading is over, then the end comes.
    TShow f("あ<EVENT VALUE=z>", 0, 32);
    EXPECT_EQ(f.Frame(), "あ");
    EXPECT_TRUE(f.events.empty());
    f.Frame();
    EXPECT_TRUE(f.events.empty());
    EXPECT_EQ(f.Frame(), "");
    EXPECT_EQ(f.events, std::vector<std::string>{"z"});
    EXPECT_EQ(f.Frame(), "!");
    // Without Events the values go nowhere.
    TShow off("<EVENT VALUE=q>あ", 0);
    off.w.Events = false;
    off.Frames(3);
    EXPECT_TRUE(off.events.empty());
}

TEST(TextReveal, DrawsHoversAndKeepsState) {
    TShow s("<A HREF=\"l\">あい</A>う", 0);
    s.Frame();
    s.w.DirtyRects.clear();
    s.w.DrawPage(s.Page());
    EXPECT_EQ(s.w.DirtyRects.size(), 3u);
    // Ink of あ in the link colour (0xFF0000 BGR = blue) in its cell, and its underline (a link) on
    // the cell's bottom row; nothing right of the text.
    bool inked = false;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 12; ++x) inked |= s.target.GetPixel(x, y) >= 0xF0u;
    for (int x = 0; x < 24; ++x) EXPECT_GE(s.target.GetPixel(x, 11), 0xF0u) << x;
    EXPECT_EQ(s.target.GetPixel(40, 11), 0u);
    EXPECT_TRUE(inked);

    s.w.HoverAt(s.Page(), 15, 6); // on い: the run begins at あ
    EXPECT_EQ(SjisToUtf8(s.w.LinkText(s.Page())), "あい");
    EXPECT_TRUE(static_cast<TWdChar*>(s.w.Glyph(0))->Hover);
    EXPECT_FALSE(static_cast<TWdChar*>(s.w.Glyph(2))->Hover);
    s.w.HoverAt(s.Page(), 30, 6); // う has no link
    EXPECT_EQ(s.w.LinkText(s.Page()), "");
    EXPECT_FALSE(static_cast<TWdChar*>(s.w.Glyph(1))->Hover);
    EXPECT_EQ(s.w.GlyphAt(s.Page(), 30, 6), s.w.Glyph(2));
    EXPECT_EQ(s.w.GlyphAt(s.Page(), 30, 60), nullptr);

    // Page state: saved halfway, loaded into the same text laid out again.
    TShow a("あいう", 256, 32);
    a.Frames(5);
    TMemoryStream st;
    a.w.SavePageState(a.Page(), st);
    TShow b("あいう", 256, 32);
    st.SetPosition(0);
    b.w.LoadPageState(b.Page(), st);
    EXPECT_EQ(b.Page().CurGlyph, a.Page().CurGlyph);
    EXPECT_EQ(b.AlphaAt(0), 255);
    EXPECT_EQ(b.AlphaAt(1), 255); // fading when saved: written as shown
    EXPECT_EQ(b.AlphaAt(2), 0);
    // A damaged state is an error, not a crash.
    TReadOnlyMemoryStream cut(st.Memory(), 10);
    EXPECT_ANY_THROW(b.w.LoadPageState(b.Page(), cut));
}

TEST(TextReveal, VariablesExpandCaptureAndCollapse) {
    CreateParamCollection();
    ParamCollection->TextDelay = 50;
    TShow s("a<VAR NAME=\" @TextDelay \">b<VAR NAME=\"(((\">c", 0);
    ASSERT_EQ(s.w.GlyphCount(), 7); // a, var, 5, 0, b, var (nothing), c
    EXPECT_EQ(s.Frame(), "a50bc");
    // The inserted characters stand where the variable stood; the failed one leaves no gap.
    EXPECT_EQ(s.w.Glyph(2)->X, 6);
    EXPECT_EQ(s.w.Glyph(6)->X, 24);
    s.w.CaptureVars(s.Page());
    ASSERT_EQ(s.w.CapturedValues.size(), 2u);
    EXPECT_EQ(s.w.CapturedValues[0], " @TextDelay =50");
    // A captured value wins over the variable's current one.
    ParamCollection->TextDelay = 7;
    s.w.ExpandVars(0, -1);
    EXPECT_EQ(s.w.GlyphCount(), 7);
    EXPECT_EQ(static_cast<TWdChar*>(s.w.Glyph(2))->Code, '5');
    s.w.CollapseVars(0, -1);
    EXPECT_EQ(s.w.GlyphCount(), 5);
    FreeParamCollection();
}

} // namespace
} // namespace vobe

// Sliders, scroll bars, gauges and edit fields on a scene of their own: where the parts stand for a
// value, which way the buttons and keys step, the gauge's trail over time, and what the fields draw.
#include <gtest/gtest.h>

#include "components/vobe_edit.h"
#include "components/vobe_gauge.h"
#include "components/vobe_slider.h"
#include "image_test_util.h"
#include "platform/globals.h"
#include "platform/keys.h"

namespace vobe {
namespace {

using test::Px;
using test::Solid;
using test::VskBytes;

class InputControls : public test::TImageScene {
protected:
    InputControls() {
        S.SetWidth(300);
        S.SetHeight(300);
        // A 200-pixel bar (two cells), a 10 x 10 thumb (three cells), 8 x 8 buttons (six cells).
        Files["bar.vsk"] = VskBytes({Solid(400, 4, 0x800000)});
        Files["vbar.vsk"] = VskBytes({Solid(8, 200, 0x800000)});
        Files["thumb.vsk"] = VskBytes({Solid(30, 10, 0xC0C0C0)});
        Files["btn.vsk"] = VskBytes({Solid(48, 8, 0x008000)});
        Files["gauge.vsk"] = VskBytes({test::TFrameContent{
            20, 2, [](int32_t x, int32_t) { return x < 10 ? 0x0000FF : 0xFF0000; }, nullptr, 100}});
    }
    template <class T> T* Slider(uint8_t orientation) {
        T* s = New<T>();
        s->SetOrientation(orientation);
        s->SetSource(orientation ? "vbar.vsk" : "bar.vsk");
        s->SetThumbSource("thumb.vsk");
        s->SetButtonSource("btn.vsk");
        s->SetMin(0);
        s->SetMax(100);
        s->SetAlpha(255);
        s->SetLeft(20);
        s->SetTop(10);
        return s;
    }
    std::vector<std::string> Queue() {
        std::vector<std::string> q;
        for (int32_t i = 0; i < S.Events.Count(); ++i) {
            const TTimerData* e = S.Events.Items(i);
            std::string line = std::to_string(e->Kind);
            for (const std::string& a : e->Args) line += " " + a;
            q.push_back(line);
        }
        S.Events.Clear();
        return q;
    }
};

TEST_F(InputControls, TheThumbStandsWhereTheValueSays) {
    // Horizontal: 200 + 10 + 2 x 8 wide; the thumb 100 pixels along at 50.
    auto* h = Slider<TVobeSlider>(0);
    h->SetValue(50);
    EXPECT_EQ(h->Width, 226);
    EXPECT_EQ(h->Height, 10);
    EXPECT_EQ(h->ThumbRect(), Bounds(20 + 8 + 100, 10, 10, 10));
    EXPECT_EQ(h->BarRect(), Bounds(20 + 8 + 5, 10 + 3, 200, 4));
    // A vertical slider puts larger values higher up: 100 pixels above the bottom end at 50.
    auto* v = Slider<TVobeSlider>(1);
    v->SetValue(50);
    EXPECT_EQ(v->Height, 226);
    EXPECT_EQ(v->ThumbRect().Top, 10 + 8 + 200 - 100);
    v->SetValue(80);
    EXPECT_EQ(v->ThumbRect().Top, 10 + 8 + 200 - 160);
    // A vertical scroll bar puts them lower down, so its Down key and lower button move the thumb down.
    auto* sb = Slider<TVobeScrollbar>(1);
    sb->SetValue(80);
    EXPECT_EQ(sb->ThumbRect().Top, 10 + 8 + 160);
    // The first button decrements, except at the top of a vertical slider.
    EXPECT_EQ(h->ButtonDirection(0), -1);
    EXPECT_EQ(h->ButtonDirection(1), 1);
    EXPECT_EQ(v->ButtonDirection(0), 1);
    EXPECT_EQ(v->ButtonDirection(1), -1);
    EXPECT_EQ(sb->ButtonDirection(0), -1);
    EXPECT_EQ(sb->ButtonDirection(1), 1);
    // Stored beyond Max, read as Max; the script's writes post nothing.
    h->SetOnNotify("n.vsb");
    h->SetValue(150);
    EXPECT_EQ(h->GetValue(), 100);
    EXPECT_EQ(h->Value, 150);
    EXPECT_TRUE(Queue().empty());
    // No bar picture: the whole slider is empty.
    h->SetSource("none.vsk");
    EXPECT_EQ(h->Width, 0);
    EXPECT_EQ(h->Height, 0);
}

TEST_F(InputControls, KeysStepTheFocusedSliderTheWayItsValuesGrow) {
    struct Case {
        uint8_t Orientation;
        bool ScrollBar;
        int32_t Up, Down;
    };
    for (const Case& c : {Case{0, false, VK_RIGHT, VK_LEFT}, Case{1, false, VK_UP, VK_DOWN},
                          Case{1, true, VK_DOWN, VK_UP}, Case{0, true, VK_RIGHT, VK_LEFT}}) {
        TVobeSlider* s =
            c.ScrollBar ? Slider<TVobeScrollbar>(c.Orientation) : Slider<TVobeSlider>(c.Orientation);
        s->SetSmallChange(30);
        s->SetValue(50);
        s->SetOnNotify("n.vsb");
        s->SetHandleKey(true);
        S.SetFocus(s);
        std::vector<std::string> q;
        // The handler of each step runs before the next key (an event still queued would keep the next
        // one out).
        auto press = [&](int32_t vk) {
            S.SetKeyState(vk, true);
            S.SetKeyPressed(vk);
            S.ProcessInput();
            S.SetKeyState(vk, false);
            S.ProcessInput();
            for (const std::string& e : Queue())
                if (e.rfind("33 ", 0) == 0) q.push_back(e);
        };
        press(c.Up);
        EXPECT_EQ(s->GetValue(), 80);
        press(c.Up); // limited to Max
        EXPECT_EQ(s->GetValue(), 100);
        press(c.Up); // no change: no event
        press(c.Down);
        EXPECT_EQ(s->GetValue(), 70);
        EXPECT_EQ(q, (std::vector<std::string>{"33 80", "33 100", "33 70"}))
            << int(c.Orientation) << c.ScrollBar;
    }
}

TEST_F(InputControls, AThumbWithCaptureMaskIsHitOnlyWhereItsMaskIsSet) {
    test::TFrameContent thumb = Solid(30, 10, 0xC0C0C0);
    thumb.Mask = [](int32_t x, int32_t) { return x % 10 < 5 ? 0 : 255; };
    Files["mthumb.vsk"] = VskBytes({thumb});
    auto* s = Slider<TVobeSlider>(0);
    s->SetThumbSource("mthumb.vsk");
    s->SetValue(50); // the thumb at 128..137, its left half clear
    s->SetOnHold("h.vsb");
    s->SetOnRelease("r.vsb");
    s->SetOnNotify("n.vsb");
    std::vector<std::string> q;
    auto press = [&](int32_t x) {
        S.Base0->MouseX = x;
        S.Base0->MouseY = 15;
        s->MouseLeftDown();
    };
    auto release = [&]() {
        s->MouseLeftUp();
        for (const std::string& e : Queue()) q.push_back(e);
    };
    press(130); // without CaptureMask the whole cell holds: no jump
    EXPECT_EQ(s->Mode, 1);
    EXPECT_EQ(s->GetValue(), 50);
    release();
    s->SetCaptureMask(true);
    press(130); // the clear half: the bar below, whose value jumps to the pointer
    EXPECT_EQ(s->Mode, 1);
    EXPECT_EQ(s->GetValue(), 48); // (130 - 5 - 28) / 200 * 100 = 48.5, rounded to even
    release();
    press(131); // the thumb (now at 124..133): dragged from where it was taken
    S.Base0->MouseX = 181;
    s->MouseMove();
    EXPECT_EQ(s->GetValue(), 73);
    release();
    EXPECT_EQ(s->Mode, 0);
    EXPECT_EQ(q, (std::vector<std::string>{"135", "136", "135", "33 48", "136", "135", "33 73", "136"}));
}

TEST_F(InputControls, AGaugeDropShowsTheTrailForDurationThenShrinksItOverDelay) {
    auto* g = New<TVobeGauge>();
    g->SetSource("gauge.vsk");
    g->SetBarSize(100);
    g->SetMin(0);
    g->SetMax(100);
    g->SetAlpha(255);
    g->SetValue(80);
    g->Update(); // no Delay yet: the rise ends at once
    EXPECT_EQ(g->Shown, 80);
    EXPECT_FALSE(g->GetPlaying());
    g->SetDelay(1000);
    g->SetDuration(500);
    g->SetValue(30);
    EXPECT_EQ(g->Shown, 30);
    EXPECT_EQ(g->Trail, 50);
    FrameDelta = 16;
    int32_t frames = 0, firstShrink = -1;
    while (g->GetPlaying() && frames < 200) {
        S.Base0->Dirty.Clear();
        const int32_t trail = g->Trail;
        g->Update();
        ++frames;
        if (g->Trail != trail) {
            if (firstShrink < 0) firstShrink = frames;
            // Every step of the animation is drawn again.
            EXPECT_GT(S.Base0->Dirty.Count(), 0) << frames;
        }
    }
    // 500 ms of trail (32 frames of 16 ms), then 1.6 per frame: gone after 31 more.
    EXPECT_EQ(firstShrink, 33);
    EXPECT_EQ(frames, 63);
    EXPECT_EQ(g->Trail, 0);
    EXPECT_EQ(g->Shown, 30);
}

TEST_F(InputControls, AGaugeFillsFromMinAndMirrorsWhenReversed) {
    auto* g = New<TVobeGauge>();
    g->SetSource("gauge.vsk");
    g->SetBarSize(20);
    g->SetMin(50);
    g->SetMax(150);
    g->SetAlpha(255);
    g->SetValue(100);
    g->Update();
    g->SetLeft(0);
    g->SetTop(0);
    // Half the range from Min: 10 of 20 pixels, not the whole gauge.
    EXPECT_EQ(g->FillPixels(), 10);
    DrawAll(0);
    EXPECT_EQ(At(9, 0), Px(0x0000FF));
    EXPECT_EQ(At(10, 0), 0u);
    g->SetReverse(true);
    DrawAll(0);
    EXPECT_EQ(At(9, 0), 0u);
    EXPECT_EQ(At(10, 0), Px(0x0000FF));
    g->SetMax(50); // an empty range draws nothing
    EXPECT_EQ(g->FillPixels(), 0);
}

TEST_F(InputControls, AnEditFieldShowsItsSelectionOnlyWithTheFocus) {
    auto* e = New<TVobeEdit>();
    e->SetBounds(10, 10, 100, 20);
    e->SetColor(0x00FF00);
    e->SetText("ab");
    e->Anchor = 0;
    e->Caret = 2;
    DrawAll(0);
    EXPECT_EQ(At(13, 10), Px(0x00FF00)); // the background above the first character
    S.SetFocus(e);
    EXPECT_TRUE(e->TakesEntry());
    DrawAll(0);
    EXPECT_EQ(At(13, 10), Px(0xD77800)); // the selection's colour
    // A composition is shown at the caret, underlined, not entered; the text stays.
    e->EntryComposition("\xe6\x97\xa5");
    EXPECT_EQ(e->Composition, "\x93\xfa");
    EXPECT_EQ(e->GetText(), "ab");
    e->SetText("");
    e->SetFontColor(0x0000FF);
    DrawAll(0);
    EXPECT_EQ(At(12 + 3, 10 + e->LineHeight() - 1), Px(0x0000FF));
    e->SetText("ab");
    e->EntryComposition("");
    // Paused, the field takes no entry.
    e->SetPaused(true);
    EXPECT_FALSE(e->TakesEntry());
    EXPECT_EQ(S.TextEntry(), nullptr);
}

} // namespace
} // namespace vobe

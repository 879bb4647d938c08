// The view of a resized window or of full screen: where the game picture goes and how pointer
// positions come back.
#include <gtest/gtest.h>

#include "platform/view_layout.h"

namespace vobe {
namespace {

TViewLayout Layout(int32_t rw, int32_t rh, TRect panel, int32_t band, bool smooth = false) {
    TViewLayout l;
    l.RealWidth = rw;
    l.RealHeight = rh;
    l.Panel = panel;
    l.Band = band;
    l.Smooth = smooth;
    return l;
}

TEST(ViewLayout, WholeMultiplesWhereTheyFitElseTheAspectKept) {
    const TRect framed{0, 22, 320, 262}, full{0, 0, 320, 240};
    struct Case {
        TViewLayout l;
        TRect view;
    } cases[] = {
        {Layout(320, 262, framed, 22), {0, 22, 320, 262}},       // the first size: 1:1
        {Layout(640, 502, framed, 22), {0, 22, 640, 502}},       // twice
        {Layout(700, 502, framed, 22), {30, 22, 670, 502}},      // twice, bars left and right
        {Layout(959, 740, framed, 22), {159, 141, 799, 621}},    // twice: 2.99 is no whole multiple
        {Layout(500, 400, framed, 22), {90, 91, 410, 331}},      // once, centred
        {Layout(300, 200, framed, 22), {31, 22, 268, 200}},      // smaller than the game: fitted
        {Layout(1024, 768, full, 0), {32, 24, 992, 744}},        // full screen: three times
        {Layout(1280, 800, full, 0), {160, 40, 1120, 760}},      // three times, bars all round
        {Layout(1280, 800, full, 0, true), {106, 0, 1173, 800}}, // smooth: the height fills
        {Layout(0, 0, full, 0), {0, 0, 0, 0}},                   // no window yet
    };
    for (const Case& c : cases) EXPECT_EQ(c.l.ViewRect(), c.view) << c.l.RealWidth << "x" << c.l.RealHeight;
}

TEST(ViewLayout, PointerPositionsComeBackExactly) {
    const TViewLayout twice = Layout(700, 502, {0, 22, 320, 262}, 22);
    int32_t x, y;
    twice.RealToClient(5, 10, x, y); // in the tool bar's band: unchanged
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 10);
    twice.RealToClient(30, 22, x, y); // the picture's first pixel
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 22);
    twice.RealToClient(669, 501, x, y); // its last
    EXPECT_EQ(x, 319);
    EXPECT_EQ(y, 261);
    twice.RealToClient(29, 30, x, y); // on the left bar: left of the panel
    EXPECT_LT(x, 0);
    twice.RealToClient(670, 30, x, y); // on the right bar: right of it
    EXPECT_GE(x, 320);

    // Every client pixel is where the pointer put on its picture says, at whole and uneven scales
    // (from 1:1 up; a picture made smaller than the game cannot show every pixel).
    for (const TViewLayout& l : {twice, Layout(1000, 622, {0, 22, 320, 262}, 22, true),
                                 Layout(1280, 800, {0, 0, 320, 240}, 0, true)}) {
        for (int32_t cy = l.Panel.Top; cy < l.Panel.Bottom; cy += 7)
            for (int32_t cx = l.Panel.Left; cx < l.Panel.Right; cx += 5) {
                int32_t rx, ry, bx, by;
                l.ClientToReal(cx, cy, rx, ry);
                l.RealToClient(rx, ry, bx, by);
                ASSERT_EQ(bx, cx) << rx;
                ASSERT_EQ(by, cy) << ry;
            }
    }
}

} // namespace
} // namespace vobe

// The pointer's pictures at the game picture's scale, and the step an animation shows at a time.
#include <gtest/gtest.h>

#include "platform/cursor_frames.h"

namespace vobe {
namespace {

TEST(CursorFrames, ScaledByNearestNeighbourWithTheHotSpot) {
    // 2 x 2: A B / C D, hot spot (1, 1).
    const TCursorFrame f{{0xA, 0xB, 0xC, 0xD}, 2, 2, 1, 1};
    TCursorFrame twice = ScaleCursorFrame(f, 2.0);
    EXPECT_EQ(twice.Width, 4);
    EXPECT_EQ(twice.HotX, 2);
    EXPECT_EQ(twice.HotY, 2);
    EXPECT_EQ(twice.Pixels, (std::vector<uint32_t>{0xA, 0xA, 0xB, 0xB, 0xA, 0xA, 0xB, 0xB, //
                                                   0xC, 0xC, 0xD, 0xD, 0xC, 0xC, 0xD, 0xD}));
    TCursorFrame oneHalf = ScaleCursorFrame(f, 1.5); // 3 x 3: source columns 0, 0, 1
    EXPECT_EQ(oneHalf.Pixels, (std::vector<uint32_t>{0xA, 0xA, 0xB, 0xA, 0xA, 0xB, 0xC, 0xC, 0xD}));
    EXPECT_EQ(oneHalf.HotX, 1);
    TCursorFrame tiny = ScaleCursorFrame(f, 0.25); // never below one pixel, hot spot inside
    EXPECT_EQ(tiny.Width, 1);
    EXPECT_EQ(tiny.HotX, 0);
    EXPECT_EQ(tiny.Pixels, std::vector<uint32_t>{0xA});
}

TEST(CursorFrames, StepAtATimeLoops) {
    const std::vector<TCursorStep> steps{{0, 100}, {1, 50}, {0, 0}}; // a zero step lasts 1 ms
    const struct {
        int64_t Ms;
        size_t Step;
    } cases[] = {{0, 0}, {99, 0}, {100, 1}, {149, 1}, {150, 2}, {151, 0}, {151 + 120, 1}, {-5, 0}};
    for (const auto& c : cases) EXPECT_EQ(CursorStepAt(steps, c.Ms), c.Step) << c.Ms;
    EXPECT_EQ(CursorStepAt({{0, 10}}, 55), 0u);
    EXPECT_EQ(CursorStepAt({}, 55), 0u);
}

} // namespace
} // namespace vobe

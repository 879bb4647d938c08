// The periodic timer on its own thread (a normal run): ticks come while it is enabled and not held,
// Hold waits for a tick in progress, and a terminated timer ticks no more.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "media/mm_timer.h"
#include "platform/timer.h"

namespace vobe {
namespace {

bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 400 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

TEST(MMTimer, TicksOnItsThreadOnlyWhileEnabledAndNotHeld) {
    ASSERT_FALSE(VirtualClockOn());
    std::atomic<int> ticks{0};
    std::atomic<bool> inTick{false};
    TMMTimer timer(2, [&] {
        inTick = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        ++ticks;
        inTick = false;
    });
    timer.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks, 0); // created idle
    timer.SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return ticks >= 3; }));
    timer.Hold();
    EXPECT_FALSE(inTick); // a tick in progress completed first
    const int held = ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks, held);
    timer.Release();
    ASSERT_TRUE(WaitFor([&] { return ticks > held; }));
    timer.Terminate();
    const int end = ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks, end);
    EXPECT_FALSE(timer.Running());
}

} // namespace
} // namespace vobe

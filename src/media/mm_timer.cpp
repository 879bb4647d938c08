/*
 * Runs a tick every period in one of two modes, chosen at Start: a thread that sleeps until a
 * steady-clock deadline, or an entry in a shared list that StepAll walks to step each timer to the
 * millisecond clock's present time. Both paths tick the same way. Under lock_ they check enabled_
 * and holds_, then mark busy_ and the ticking thread. They unlock to run the tick, then relock and
 * signal idle_, which is what Hold waits on. Terminate undoes whichever mode Start chose.
 */
#include "media/mm_timer.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/timer.h"

namespace vobe {

namespace {
// Guards only the list of clock-driven timers, apart from each timer's own lock_.
std::mutex gDrivenLock;
std::vector<TMMTimer*> gDriven;
} // namespace

// A period below 1 becomes 1, so next_ always advances and the stepping loop ends.
TMMTimer::TMMTimer(int32_t periodMs, std::function<void()> tick)
    : period_(std::max(1, periodMs)), tick_(std::move(tick)) {}

TMMTimer::~TMMTimer() {
    Terminate();
}

bool TMMTimer::ClockDriven() {
    return VirtualClockOn();
}

void TMMTimer::Start() {
    if (running_) return;
    running_ = true;
    terminated_ = false;
    // Used only when stepping by the clock; the thread keeps its own steady-clock deadline.
    next_ = TimeGetTime() + static_cast<uint32_t>(period_);
    // Fixed at Start, so Terminate undoes the same mode even if the clock setting has changed
    // since.
    driven_ = ClockDriven();
    if (driven_) {
        std::lock_guard g(gDrivenLock);
        gDriven.push_back(this);
    } else {
        thread_ = std::thread([this] { Loop(); });
    }
}

void TMMTimer::Terminate() {
    if (!running_) return;
    if (driven_) {
        std::lock_guard g(gDrivenLock);
        gDriven.erase(std::remove(gDriven.begin(), gDriven.end(), this), gDriven.end());
    } else {
        {
            std::lock_guard g(lock_);
            // Set under the lock so the thread's wait predicate cannot miss it.
            terminated_ = true;
        }
        wake_.notify_all();
        // Joined without lock_ held, because the thread needs lock_ to finish a tick and leave its
        // loop.
        if (thread_.joinable()) thread_.join();
    }
    running_ = false;
}

void TMMTimer::SetEnabled(bool on) {
    std::lock_guard g(lock_);
    if (on && !enabled_) {
        // The first tick comes one period after enabling, as after resuming a suspended thread.
        next_ = TimeGetTime() + static_cast<uint32_t>(period_);
        restart_ = true;
    }
    enabled_ = on;
    wake_.notify_all();
}

bool TMMTimer::Enabled() {
    std::lock_guard g(lock_);
    return enabled_;
}

void TMMTimer::Hold() {
    std::unique_lock l(lock_);
    ++holds_;
    // A tick that holds its own timer must not wait for itself.
    if (busy_ && tickingOn_ != std::this_thread::get_id()) idle_.wait(l, [this] { return !busy_; });
}

void TMMTimer::Release() {
    std::lock_guard g(lock_);
    if (holds_ > 0) --holds_;
}

void TMMTimer::Loop() {
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(period_);
    std::unique_lock l(lock_);
    while (!terminated_) {
        if (restart_) {
            restart_ = false;
            deadline = clock::now() + std::chrono::milliseconds(period_);
        }
        // True means the predicate held (termination or a restart), so the loop goes round without
        // ticking; false means the deadline passed.
        if (wake_.wait_until(l, deadline, [this] { return terminated_ || restart_; })) continue;
        const auto now = clock::now();
        deadline += std::chrono::milliseconds(period_);
        // A thread that fell behind (a stall) does not run the missed ticks one after another.
        if (deadline < now) deadline = now + std::chrono::milliseconds(period_);
        // Ticks skipped while disabled or held are dropped, not made up later: the deadline has
        // already moved on.
        if (!enabled_ || holds_ > 0) continue;
        busy_ = true;
        tickingOn_ = std::this_thread::get_id();
        // Unlocked during the tick so Hold, Release and SetEnabled can run meanwhile; Hold on
        // another thread waits on idle_ until busy_ clears.
        l.unlock();
        tick_();
        l.lock();
        busy_ = false;
        idle_.notify_all();
    }
}

void TMMTimer::StepTo(uint32_t now) {
    std::unique_lock l(lock_);
    // The signed difference survives wraparound of the 32-bit millisecond count. With period 10,
    // next_ 100 and now 125, ticks are due at 100, 110 and 120, leaving next_ at 130.
    while (static_cast<int32_t>(now - next_) >= 0) {
        next_ += static_cast<uint32_t>(period_);
        if (!enabled_ || holds_ > 0) continue;
        busy_ = true;
        tickingOn_ = std::this_thread::get_id();
        l.unlock();
        tick_();
        l.lock();
        busy_ = false;
        idle_.notify_all();
    }
}

void TMMTimer::StepAll() {
    std::vector<TMMTimer*> timers;
    {
        std::lock_guard g(gDrivenLock);
        // Copied so the ticks run without gDrivenLock held.
        timers = gDriven;
    }
    // One reading of the clock, so every timer steps to the same instant.
    const uint32_t now = TimeGetTime();
    for (TMMTimer* t : timers) t->StepTo(now);
}

} // namespace vobe

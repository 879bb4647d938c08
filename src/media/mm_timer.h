// The periodic timer of the wave mixer and the MIDI sequencer. In a normal run it is a thread that
// wakes every period and runs the tick; in a deterministic run (the millisecond timer is the virtual
// clock) there is no thread: the frame loop calls StepAll after moving the clock, and every timer runs
// its tick once for each period that has passed, so the audio follows the game clock exactly.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace vobe {

class TMMTimer {
public:
    // The tick runs on the timer thread (or, driven by the clock, on the caller of StepAll).
    TMMTimer(int32_t periodMs, std::function<void()> tick);
    ~TMMTimer();
    TMMTimer(const TMMTimer&) = delete;
    TMMTimer& operator=(const TMMTimer&) = delete;

    // Starts the thread (or joins the clock-driven timers); the first tick comes one period later.
    void Start();
    // Ends the thread and waits for it; a tick in progress completes first.
    void Terminate();
    bool Running() const { return running_; }

    // Ticks run only while enabled and not held. Enabling starts the period anew.
    void SetEnabled(bool on);
    bool Enabled();
    // Holding waits until a tick in progress has completed; no tick starts until Release.
    void Hold();
    void Release();
    int32_t Period() const { return period_; }

    // True while the timers follow the virtual clock (see the file's head).
    static bool ClockDriven();
    // Runs the due ticks of every started timer for the millisecond timer's present time.
    static void StepAll();

private:
    void Loop();
    void StepTo(uint32_t now);

    const int32_t period_;
    std::function<void()> tick_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::thread thread_;
    bool running_ = false;
    bool driven_ = false;
    bool terminated_ = false;
    bool enabled_ = false;
    bool restart_ = false; // the thread starts its period anew
    int32_t holds_ = 0;
    bool busy_ = false;
    std::thread::id tickingOn_;
    uint32_t next_ = 0; // clock-driven: the time of the next tick
};

} // namespace vobe

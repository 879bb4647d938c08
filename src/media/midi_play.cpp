/*
 * Plays the loaded song in real time: a timer calls Tick, which advances the position by the
 * elapsed milliseconds and sends each event whose time has passed to the open port. PlayFrom seeks
 * by tick or ms, replaying the non-note events on the way. Control changes are remembered per
 * channel and sent scaled by scales_, so SetControllerScale can rescale the song's own values.
 * Position, event index and port are read and changed under lock_.
 */
#include "media/midi_play.h"

#include <algorithm>
#include <climits>

#include "platform/timer.h"

namespace vobe {

TMidiPlayV::TMidiPlayV(TPortOpener opener)
    : opener_(opener ? std::move(opener) : TPortOpener(OpenMidiOut)), timer_(10, [this] { Tick(); }) {
    std::fill(&scales_[0][0], &scales_[0][0] + 16 * 128, 100);
    timer_.Start();
}

TMidiPlayV::~TMidiPlayV() {
    timer_.Terminate();
    ClosePort();
}

TMidiStamp TMidiPlayV::Here() const {
    // Stamped with the next event's tick; past the end it uses the last event's tick, or 0 for an
    // empty song.
    if (index_ < Events.size()) return {Events[index_].Tick, position_};
    return {Events.empty() ? 0 : Events.back().Tick, position_};
}

void TMidiPlayV::Load(const uint8_t* data, size_t size) {
    Stop();
    std::lock_guard g(lock_);
    LoadFromMemory(data, size);
    index_ = 0;
    position_ = 0;
    lastSent_ = false;
    // Channel volume starts at full, so a scaled volume acts on 127 until the song sends its own
    // value.
    for (auto& channel : controllers_) channel[7] = 127;
}

void TMidiPlayV::PlayFrom(int32_t tick, int32_t ms, int32_t /*beat*/) {
    std::lock_guard g(lock_);
    timer_.SetEnabled(false);
    const bool byTick = tick > 0;
    const int32_t want = byTick ? tick : ms;
    auto key = [&](size_t i) { return byTick ? Events[i].Tick : Events[i].Time; };
    size_t target = 0;
    if (!Events.empty()) {
        // The first event at the target, else the last one before it; the start when the target lies
        // before every event or beyond the last.
        auto it = std::find_if(Events.begin(), Events.end(),
                               [&](const TMidiMsgEvent& e) { return (byTick ? e.Tick : e.Time) >= want; });
        const size_t at = static_cast<size_t>(it - Events.begin());
        // With times 0, 100 and 200: a target of 150 picks the event at 100, 200 picks itself, and
        // 250, beyond the last event, goes back to the start.
        if (at < Events.size() && key(at) == want)
            target = at;
        else if (at > 0 && at < Events.size())
            target = at - 1;
    }
    // Going back replays from the first event, going forward continues from the current one, and
    // the same index changes nothing.
    if (target < index_) {
        AllNotesOff();
        index_ = 0;
        position_ = 0;
        FastForward(target);
    } else if (target > index_) {
        AllNotesOff();
        FastForward(target);
    }
    lastSent_ = false;
    lastTickTime_ = TimeGetTime();
    timer_.SetEnabled(true);
}

void TMidiPlayV::FastForward(size_t target) {
    for (; index_ < target && index_ < Events.size(); ++index_) {
        const TMidiMsgEvent& ev = Events[index_];
        position_ = ev.Time;
        // Notes are skipped, so a seek does not sound every note passed over.
        if (ev.Kind == mkNoteOn || ev.Kind == mkNoteOff) continue;
        Send(ev);
        if (ev.Kind == mkGsReset) SleepMs(10); // the port needs a moment after a reset
    }
    if (index_ < Events.size()) position_ = Events[index_].Time;
}

void TMidiPlayV::Stop() {
    if (!timer_.Enabled()) return;
    std::lock_guard g(lock_);
    timer_.SetEnabled(false);
    SleepMs(1);
    AllNotesOff();
}

bool TMidiPlayV::IsRunning() {
    return timer_.Enabled();
}

bool TMidiPlayV::AtEnd() {
    std::lock_guard g(lock_);
    if (loop_) return false;
    // A looping song never ends; otherwise the end comes when the last event is current and the
    // position has passed its time.
    return Events.empty() || (index_ + 1 >= Events.size() && position_ > Events.back().Time);
}

int32_t TMidiPlayV::Position() {
    std::lock_guard g(lock_);
    return position_;
}

bool TMidiPlayV::GetLoop() {
    std::lock_guard g(lock_);
    return loop_;
}

void TMidiPlayV::SetLoop(bool loop) {
    std::lock_guard g(lock_);
    loop_ = loop;
}

int32_t TMidiPlayV::Tempo() {
    std::lock_guard g(lock_);
    return tempo_;
}

void TMidiPlayV::Tick() {
    std::lock_guard g(lock_);
    if (index_ >= Events.size()) return;
    const uint32_t now = TimeGetTime();
    // Unsigned subtraction stays correct across a wrap of the millisecond counter, and the cap at
    // 1000 keeps a stall from skipping more than a second of the song.
    const uint32_t step = std::min<uint32_t>(1000, now - lastTickTime_);
    position_ = static_cast<int32_t>(std::min<int64_t>(int64_t{position_} + step, INT32_MAX));
    lastTickTime_ = now;
    for (;;) {
        const TMidiMsgEvent& ev = Events[index_];
        // Only events strictly earlier than the position are sent.
        if (ev.Time >= position_) break;
        if (index_ + 1 < Events.size()) {
            Send(ev);
            ++index_;
            continue;
        }
        // The last event: normally the end of a track, which is not sent; a damaged file may end on
        // a note, which must not hang.
        if (!lastSent_ && ev.Type != mtMeta) Send(ev);
        lastSent_ = true;
        if (!loop_) break;
        AllNotesOff();
        index_ = 0;
        // On a loop the position jumps back to the first event's time and the scan resumes at
        // index 0.
        position_ = Events[0].Time;
        lastSent_ = false;
    }
}

void TMidiPlayV::SendControl(int32_t channel, int32_t controller, const TMidiStamp& at) {
    if (!port_) return;
    // The song's value times the percent: 100 at 50 % gives 50, and 127 at 150 % gives 190,
    // clamped to 127.
    const int64_t value = int64_t{controllers_[channel][controller]} * scales_[channel][controller] / 100;
    const uint32_t v = static_cast<uint32_t>(std::clamp<int64_t>(value, 0, 127));
    port_->ShortMsg(0xB0u | uint32_t(channel) | uint32_t(controller) << 8 | v << 16, at);
}

void TMidiPlayV::Send(const TMidiMsgEvent& ev) {
    const TMidiStamp at{ev.Tick, ev.Time};
    switch (ev.Type) {
    case mtChannel: {
        const uint8_t status = ev.Data[0];
        if ((status & 0xF0) == 0xB0 && ev.Data.size() >= 3) {
            // Recorded even without a port, so a later scale change has the song's value to
            // rescale.
            controllers_[status & 15][ev.Data[1] & 127] = ev.Data[2];
            SendControl(status & 15, ev.Data[1] & 127, at);
        } else if (port_) {
            uint32_t msg = status;
            if (ev.Data.size() > 1) msg |= uint32_t{ev.Data[1]} << 8;
            if (ev.Data.size() > 2) msg |= uint32_t{ev.Data[2]} << 16;
            port_->ShortMsg(msg, at);
        }
        break;
    }
    case mtSysEx:
        if (port_) port_->LongMsg(ev.Data.data(), ev.Data.size(), at);
        break;
    default:
        // Beats per minute: 500000 µs per quarter gives 120.
        if (const uint32_t t = ev.TempoValue()) tempo_ = static_cast<int32_t>(60000000u / t);
        break;
    }
}

bool TMidiPlayV::OpenPort(int32_t device) {
    std::lock_guard g(lock_);
    if (port_) ClosePort();
    port_ = opener_(device);
    return port_ != nullptr;
}

void TMidiPlayV::ClosePort() {
    std::lock_guard g(lock_);
    if (!port_) return;
    timer_.SetEnabled(false);
    port_->Reset();
    port_.reset();
}

bool TMidiPlayV::PortOpened() {
    std::lock_guard g(lock_);
    return port_ != nullptr;
}

void TMidiPlayV::SendLong(const uint8_t* data, size_t size) {
    std::lock_guard g(lock_);
    if (port_ && data && size > 0) port_->LongMsg(data, size, Here());
}

void TMidiPlayV::SetControllerScale(int32_t controller, int32_t percent) {
    if (controller < 0 || controller > 127) return;
    std::lock_guard g(lock_);
    const bool running = timer_.Enabled();
    for (int32_t ch = 0; ch < 16; ++ch) {
        scales_[ch][controller] = percent;
        // Only a running song hears the new scale at once; otherwise it takes effect with the
        // song's next control change of that controller.
        if (running) SendControl(ch, controller, Here());
    }
}

void TMidiPlayV::AllNotesOff() {
    std::lock_guard g(lock_);
    if (!port_) return;
    for (uint32_t ch = 0; ch < 16; ++ch) port_->ShortMsg(0xB0u | ch | 0x7Bu << 8, Here());
}

} // namespace vobe

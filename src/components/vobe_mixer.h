// The volume ramps of the sound and video components: a fade-in from silence to a target and a
// fade-out to silence, stepped once per frame on the game clock.
#pragma once

#include <cstdint>

namespace vobe {

class TDMediaItem;

class TVobeMixer {
public:
    // `midi`: the item's volume scale is linear (the fade then covers the whole range).
    TVobeMixer(TDMediaItem* item, int32_t to, int32_t duration, bool midi)
        : Item(item), To(to), Duration(duration), Midi(midi) {}
    virtual ~TVobeMixer() = default;
    // True when the ramp is finished; the first call begins it.
    bool Step();
    // The volume for `t` ms after the start.
    int32_t Interp(int32_t t) const;
    virtual bool IsFadeOut() const = 0;

    TDMediaItem* Item; // not owned
    int32_t From = 0, To;
    int32_t Duration;
    int32_t StartTime = 0;
    bool Started = false;
    bool Midi;

protected:
    virtual void Begin() = 0;
};

class TVobeMixerFadein : public TVobeMixer {
public:
    using TVobeMixer::TVobeMixer;
    bool IsFadeOut() const override { return false; }

protected:
    void Begin() override;
};

class TVobeMixerFadeout : public TVobeMixer {
public:
    TVobeMixerFadeout(TDMediaItem* item, int32_t duration, bool midi)
        : TVobeMixer(item, -10000, duration, midi) {}
    bool IsFadeOut() const override { return true; }

protected:
    void Begin() override;
};

} // namespace vobe

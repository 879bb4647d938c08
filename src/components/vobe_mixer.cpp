#include "components/vobe_mixer.h"

#include "media/media_item.h"
#include "platform/globals.h"

namespace vobe {

bool TVobeMixer::Step() {
    if (!Started) {
        Started = true;
        Begin();
        StartTime = GameClock;
        return false;
    }
    const int32_t t = GameClock - StartTime;
    if (IsFadeOut()) {
        if (t >= Duration) return true;
        Item->SetVolume(Interp(t));
        return false;
    }
    if (t < Duration) {
        Item->SetVolume(Interp(t));
        return false;
    }
    Item->SetVolume(To);
    return true;
}

// Apart from MIDI, a fade covers only the upper half of the decibel range: a fade-in starts half-way
// up, a fade-out ends half-way down (and the sound is then removed).
int32_t TVobeMixer::Interp(int32_t t) const {
    if (t >= Duration || Duration <= 0) return To;
    const int64_t d = Midi ? int64_t{To} - From : (int64_t{To} - From) / 2;
    if (From > To) return static_cast<int32_t>(From + t * d / Duration);
    // A MIDI fade-in runs over the whole range from silence (starting it half-way would start at full
    // level and rise beyond it).
    if (Midi) return static_cast<int32_t>(From + t * d / Duration);
    return static_cast<int32_t>(From + d + t * d / Duration);
}

void TVobeMixerFadein::Begin() {
    Item->SetVolume(-10000);
    Item->Play();
    From = -10000;
}

void TVobeMixerFadeout::Begin() {
    From = Item->GetVolume();
    To = -10000;
}

} // namespace vobe

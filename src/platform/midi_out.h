// MIDI output ports: the General MIDI synthesiser (FluidSynth with the system's GM soundfont), which
// the MIDI mapper stands for, and the ALSA sequencer's writable ports where there are any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vobe {

// The song place a message belongs to: its event's tick and time in ms.
struct TMidiStamp {
    int32_t Tick = 0;
    int32_t Time = 0;
};

class TMidiOutPort {
public:
    virtual ~TMidiOutPort() = default;
    // A channel message packed as status | data1 << 8 | data2 << 16.
    virtual void ShortMsg(uint32_t msg, const TMidiStamp& at) = 0;
    // A system-exclusive message, F0 first.
    virtual void LongMsg(const uint8_t* data, size_t size, const TMidiStamp& at) = 0;
    // Silences the port and returns its controllers to their defaults.
    virtual void Reset() {}
};

// Names of the output devices in device order (the synthesiser first when it can run, then the ALSA
// sequencer's ports).
std::vector<std::string> MidiOutDeviceNames();
// Opens device i of that list, or the synthesiser for -1 (the MIDI mapper); none when it cannot.
std::unique_ptr<TMidiOutPort> OpenMidiOut(int32_t device);

// The soundfont of the synthesiser: $VOBE_SOUNDFONT when set, else the system's default GM soundfont
// (Debian's /usr/share/sounds/sf2/default-GM.sf2, then the other usual places); empty when none.
std::string FindGmSoundFont();

// Adds `frames` stereo frames of the synthesiser's sound (left, right interleaved, full scale 1.0)
// into lr. False, and nothing added, while no synthesiser port has been opened.
bool RenderMidiSynth(float* lr, size_t frames);
// Ends the synthesiser (at shutdown; a later OpenMidiOut starts it again).
void CloseMidiSynth();

class IAudioSource;
// The synthesiser as a source of the player's sound output (see audio_output.h).
IAudioSource& MidiSynthSource();

// The synthesiser's output gain. FluidSynth's own default (0.2) leaves a piano chord at velocity 100
// some 26 dB below full scale, far under the other media; at 0.4 such a chord peaks near -20 dBFS
// and a string chord near -1 dBFS (GM soundfonts differ widely), leaving a full song little to clip.
constexpr float kMidiSynthGain = 0.4f;

} // namespace vobe

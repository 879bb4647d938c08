// One playing sound in the audio output: volume and pan on the DirectSound scale, position, length,
// auto-repeat, pause and end. The media layer's Ogg, wave and Windows Media items play through it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio_output.h"
#include "platform/media_decoder.h"

namespace vobe {

// The multiplier of a volume in hundredths of a decibel: 10^(v/2000), exactly 0 at -10000 and below.
double VolumeGain(int32_t volume);

class TSoundPlayer : public IAudioSource {
public:
    // `pcm` delivers 44100 Hz frames of one or two channels; null gives a silent sound that ends as
    // soon as it is played.
    explicit TSoundPlayer(std::unique_ptr<TPcmSource> pcm);
    ~TSoundPlayer() override;

    void Play();
    void Pause();
    bool IsPlaying();
    bool IsPaused();
    // The sound played to its end without repeating (cleared by Play after the end and by SetPosition).
    bool IsEnd();
    int32_t GetVolume();
    void SetVolume(int32_t volume);
    int32_t GetPan();
    void SetPan(int32_t pan);
    bool GetAutoRepeat();
    void SetAutoRepeat(bool on);
    int32_t GetPosition();
    void SetPosition(int32_t ms);
    int32_t GetLength();

    void Render(double* mix, int32_t frames) override;
    // Leaves the output early (the owner frees what the sound reads before the player itself).
    void Detach();

private:
    void UpdateGains();

    std::unique_ptr<TPcmSource> FPcm;
    int64_t FFrame = 0; // frames played since the start of the sound
    int64_t FLength = 0;
    int32_t FVolume = 0, FPan = 0;
    double FGainL = 1.0, FGainR = 1.0;
    bool FPlaying = false, FPaused = false, FEnd = false, FLoop = false;
    std::vector<float> FBuffer;
};

} // namespace vobe

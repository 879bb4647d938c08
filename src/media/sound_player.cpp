/*
 * TSoundPlayer is one source in AudioOut's mix. It adds itself to the output at construction and
 * removes itself in Detach, which the destructor calls. Control methods hold the output's
 * recursive lock while they change the play state that Render reads and updates. Volume and pan
 * are in hundredths of a decibel and are turned into left and right gains. Render pulls frames
 * from the TPcmSource, loops when asked to, and latches FEnd when the sound ends.
 */
#include "media/sound_player.h"

#include <algorithm>
#include <cmath>

namespace vobe {

namespace {

// The output's lock, when there is an output.
std::unique_lock<std::recursive_mutex> OutputLock() {
    // Without an output the lock owns nothing, so the methods still run.
    return AudioOut ? AudioOut->Lock() : std::unique_lock<std::recursive_mutex>();
}

} // namespace

double VolumeGain(int32_t volume) {
    // Hundredths of a decibel: -2000 gives 0.1 and 0 gives 1.0; -10000 and below give silence.
    if (volume <= -10000) return 0.0;
    return std::pow(10.0, volume / 2000.0);
}

TSoundPlayer::TSoundPlayer(std::unique_ptr<TPcmSource> pcm) : FPcm(std::move(pcm)) {
    // The container's frame count; Render replaces it with the count actually played.
    if (FPcm) FLength = FPcm->LengthFrames();
    if (AudioOut) AudioOut->AddSource(this);
}

TSoundPlayer::~TSoundPlayer() {
    Detach();
}

void TSoundPlayer::Detach() {
    if (AudioOut) AudioOut->RemoveSource(this);
}

void TSoundPlayer::Play() {
    auto lock = OutputLock();
    // Playing after the end restarts from frame 0, whereas playing while paused resumes from
    // FFrame.
    if (FEnd) {
        // Played again after its end: from the start.
        FEnd = false;
        FFrame = 0;
        if (FPcm) FPcm->SeekFrame(0);
    }
    FPlaying = true;
    FPaused = false;
}

void TSoundPlayer::Pause() {
    auto lock = OutputLock();
    // Pausing affects only a sound that is playing.
    if (FPlaying) FPaused = true;
}

bool TSoundPlayer::IsPlaying() {
    auto lock = OutputLock();
    return FPlaying;
}
bool TSoundPlayer::IsPaused() {
    auto lock = OutputLock();
    return FPaused;
}
bool TSoundPlayer::IsEnd() {
    auto lock = OutputLock();
    return FEnd;
}
int32_t TSoundPlayer::GetVolume() {
    return FVolume;
}
void TSoundPlayer::SetVolume(int32_t volume) {
    auto lock = OutputLock();
    // Kept within -10000..0, so the gain never exceeds 1.
    FVolume = std::clamp(volume, -10000, 0);
    UpdateGains();
}
int32_t TSoundPlayer::GetPan() {
    return FPan;
}
void TSoundPlayer::SetPan(int32_t pan) {
    auto lock = OutputLock();
    FPan = std::clamp(pan, -10000, 10000);
    UpdateGains();
}
bool TSoundPlayer::GetAutoRepeat() {
    return FLoop;
}
void TSoundPlayer::SetAutoRepeat(bool on) {
    auto lock = OutputLock();
    FLoop = on;
}

int32_t TSoundPlayer::GetPosition() {
    auto lock = OutputLock();
    // Frames are at the output's rate: 22050 frames at 44100 Hz give 500 ms.
    return static_cast<int32_t>(FFrame * 1000 / AudioRate);
}

void TSoundPlayer::SetPosition(int32_t ms) {
    auto lock = OutputLock();
    // For example, 1500 ms at 44100 Hz gives frame 66150, clamped to FLength when the length is
    // known. A failed seek resets the frame counter to 0.
    int64_t frame = int64_t{std::max(ms, 0)} * AudioRate / 1000;
    if (FLength > 0) frame = std::min(frame, FLength);
    FFrame = frame;
    FEnd = false;
    if (FPcm && !FPcm->SeekFrame(frame)) FFrame = 0;
}

int32_t TSoundPlayer::GetLength() {
    // Capped at INT32_MAX.
    return static_cast<int32_t>(std::min<int64_t>(FLength * 1000 / AudioRate, INT32_MAX));
}

void TSoundPlayer::UpdateGains() {
    const double g = VolumeGain(FVolume);
    FGainL = g;
    FGainR = g;
    // Pan lowers only the opposite side: a pan of 2000 gives a left gain of g * 0.1 and leaves the
    // right at g.
    if (FPan > 0) FGainL = g * std::pow(10.0, -FPan / 2000.0);
    if (FPan < 0) FGainR = g * std::pow(10.0, FPan / 2000.0);
}

void TSoundPlayer::Render(double* mix, int32_t frames) {
    // A stopped or paused sound adds nothing.
    if (!FPlaying || FPaused) return;
    // A missing source ends at the first render, so IsEnd reports that end.
    if (!FPcm) {
        FPlaying = false;
        FEnd = true;
        return;
    }
    const int32_t channels = FPcm->Channels();
    bool emptyLoop = false;
    while (frames > 0) {
        FBuffer.resize(static_cast<size_t>(frames) * channels);
        const int32_t got = FPcm->Read(FBuffer.data(), frames);
        const double gl = FGainL, gr = FGainR;
        // Mono is spread to both sides, each with its own gain.
        if (channels == 1) {
            for (int32_t i = 0; i < got; ++i) {
                const double v = FBuffer[static_cast<size_t>(i)];
                mix[2 * i] += v * gl;
                mix[2 * i + 1] += v * gr;
            }
        } else {
            for (int32_t i = 0; i < got; ++i) {
                mix[2 * i] += FBuffer[static_cast<size_t>(2 * i)] * gl;
                mix[2 * i + 1] += FBuffer[static_cast<size_t>(2 * i + 1)] * gr;
            }
        }
        FFrame += got;
        // The mix advances by one stereo pair per frame.
        mix += static_cast<size_t>(got) * 2;
        frames -= got;
        // The end is noticed as soon as the last frame has been played, not one span later.
        if (got > 0 && !FPcm->AtEnd()) continue;
        // After a loop back, a read that again yields no frames leaves emptyLoop true, so the loop
        // is refused and the sound ends.
        if (got > 0) emptyLoop = false;
        // The end of the sound: a length learnt by playing replaces the container's figure.
        FLength = FFrame;
        // A sound without frames that repeats would loop here for ever.
        if (FLoop && !emptyLoop && FFrame > 0 && FPcm->SeekFrame(0)) {
            FFrame = 0;
            emptyLoop = true;
            continue;
        }
        // Reached when not looping, when looping found nothing to play, or when the rewind failed.
        FPlaying = false;
        FEnd = true;
        return;
    }
}

} // namespace vobe

/*
 * Plays an Ogg or wave file on the player's own wave output. TOggStream decodes it to 16-bit PCM,
 * TDecoderStream presents that as a TStream, and TWavOut::AddVoice gives the voice that the item's
 * methods control. The process has one TWavOut, created on first use; its queue enters AudioOut's
 * mix as a single source through TWaveQueueSource. CloseOwnWavOut closes the output and takes that
 * source out again. Positions are converted between milliseconds and bytes using the voice's
 * format.
 */
#include "media/ogg_wave_item.h"

#include <algorithm>
#include <cmath>

#include "archive/stream.h"
#include "media/sound_items.h"
#include "media/sound_source.h"
#include "platform/audio_output.h"

namespace vobe {

namespace {

// The decoder as the stream a voice reads.
class TDecoderStream : public TStream {
public:
    // Only a reference. The item declares FDecoder before FSource, so the decoder is destroyed
    // after this stream.
    explicit TDecoderStream(TOggStream& decoder) : FDecoder(decoder) {}
    int64_t Read(void* buffer, int64_t count) override { return FDecoder.Read(buffer, count); }
    // Writes are refused; a voice only reads.
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return FDecoder.Seek(offset, origin); }
    int64_t GetSize() override { return FDecoder.GetSize(); }

private:
    TOggStream& FDecoder;
};

// The own wave output's blocks, entering the output's sum as one source at full level.
class TWaveQueueSource : public IAudioSource {
public:
    // Interleaved stereo 16-bit samples are added to the mix unscaled: a sample of 1000 adds
    // 1000.0.
    void Render(double* mix, int32_t frames) override {
        FBuffer.resize(static_cast<size_t>(frames) * 2);
        OwnWaveQueue().Render(FBuffer.data(), static_cast<size_t>(frames));
        for (size_t i = 0; i < FBuffer.size(); ++i) mix[i] += FBuffer[i];
    }

private:
    std::vector<int16_t> FBuffer;
};

std::unique_ptr<TWavOut> gWavOut;
TWaveQueueSource gQueueSource;
// Lets the source be added only once, and removed only from the output it was added to.
TAudioOutput* gQueueOutput = nullptr; // the output the queue is registered with

} // namespace

TWavOut& OwnWavOut() {
    if (!gWavOut) gWavOut = std::make_unique<TWavOut>();
    // If AudioOut does not exist yet, a later call registers the queue instead.
    if (AudioOut && !gQueueOutput) {
        AudioOut->AddSource(&gQueueSource);
        gQueueOutput = AudioOut;
    }
    return *gWavOut;
}

void CloseOwnWavOut() {
    if (gWavOut) gWavOut->Close();
    gWavOut.reset();
    if (gQueueOutput && gQueueOutput == AudioOut) AudioOut->RemoveSource(&gQueueSource);
    gQueueOutput = nullptr;
}

TOggWaveItem::TOggWaveItem(TWavOut& output, const std::string& name) : FOutput(output) {
    FDecoder = std::make_unique<TOggStream>(OpenMediaStream(name));
    FSource = std::make_unique<TDecoderStream>(*FDecoder);
    TWaveFormat f;
    f.Channels = FDecoder->Channels();
    f.SamplesPerSec = FDecoder->SamplesPerSec();
    f.BitsPerSample = FDecoder->BitsPerSample();
    f.BlockAlign = FDecoder->BlockAlign();
    // For example, 16-bit stereo at 44100 Hz has BlockAlign 4, which gives 176400 bytes per
    // second.
    f.AvgBytesPerSec = f.SamplesPerSec * f.BlockAlign;
    FVoice = FOutput.AddVoice(f, FSource.get());
}

TOggWaveItem::~TOggWaveItem() {
    // Runs before the members are destroyed, so the voice stops reading from FSource before
    // FSource and the decoder go.
    if (FVoice) FOutput.RemoveVoice(FVoice);
}

bool TOggWaveItem::GetAutoRepeat() {
    return FVoice && FVoice->GetLoop();
}

void TOggWaveItem::SetAutoRepeat(bool on) {
    if (FVoice) FVoice->SetLoop(on);
}

// Linear in between: -2500 gives 2500 * 256 / 5000 = 128. Volumes above 0 give more than 256, e.g.
// 1000 gives 307.
void TOggWaveItem::SetVolume(int32_t volume) {
    FVolume = volume;
    // -5000 and below give 0, 0 gives 256.
    if (FVoice) FVoice->SetGain((std::max(volume, -5000) + 5000) * 256 / 5000);
}

int32_t TOggWaveItem::GetPosition() {
    if (!FVoice) return 0;
    const TWaveFormat& f = FVoice->Format();
    // For example, 16 * 2 * 44100 / 8 = 176400 bytes per second, so a position of 88200 bytes
    // reads as 500 ms.
    const double perSecond = double(f.BitsPerSample) * f.Channels * f.SamplesPerSec / 8;
    if (perSecond <= 0) return 0;
    return static_cast<int32_t>(std::nearbyint(FVoice->Position() / perSecond * 1000));
}

void TOggWaveItem::SetPosition(int32_t ms) {
    // Clearing the latch lets a new end be reported after a seek.
    FEndReported = false;
    if (!FVoice) return;
    const TWaveFormat& f = FVoice->Format();
    // The inverse conversion: 500 ms gives 500 * 16 * 2 * 44100 / 8000 = 88200 bytes.
    FVoice->SetReadPosition(static_cast<int32_t>(
        std::nearbyint(double(ms) * f.BitsPerSample * f.Channels * f.SamplesPerSec / 8000)));
}

int32_t TOggWaveItem::GetLength() {
    return FDecoder->GetLength();
}

// Reported once per end (the sound component posts its play-end event every time it is told); a
// looping voice that has finished starts again instead.
bool TOggWaveItem::IsEnd() {
    // A looping voice is restarted only when the end is polled here.
    if (FVoice && FVoice->GetLoop() && FVoice->Finished()) {
        FVoice->Play();
        return false;
    }
    if (!PeekEnd()) return false;
    FEndReported = true;
    return true;
}

bool TOggWaveItem::PeekEnd() {
    // A missing voice counts as ended, and is reported once.
    return !FEndReported && (!FVoice || (!FVoice->GetLoop() && FVoice->Finished()));
}

bool TOggWaveItem::IsPlaying() {
    // A paused voice does not count as playing.
    return FVoice && FVoice->Started() && !FVoice->Paused() && !FVoice->Finished();
}

void TOggWaveItem::Play() {
    if (FVoice) FVoice->Play();
    FPaused = false;
    FEndReported = false;
}

void TOggWaveItem::Pause() {
    if (FVoice) FVoice->Pause();
    FPaused = true;
}

} // namespace vobe

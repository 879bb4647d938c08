// The one sound output of the player: 44100 Hz, 16-bit stereo. Everything audible (media items, the
// player's own wave mixer, the MIDI synthesiser) is a source registered here; the output sums the
// sources in floating point and rounds the sum to the nearest 16-bit value with saturation.
//
// In a normal run the output is an SDL audio device that pulls the mix on its own thread. Without a
// device (headless, or when none can be opened) it is virtual: the frame loop calls AdvanceTo after
// every frame and the mix is consumed in step with the game clock, so sounds still play and end at
// the frames their lengths imply. The virtual output can write what it consumes to a WAVE file.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vobe {

constexpr int32_t AudioRate = 44100;

// A producer of sound. To be heard, a source is registered with AudioOut->AddSource once the output
// is open (the player opens it before the game starts and closes it after the media are freed) and
// removed with RemoveSource before it goes. Render is called with the output's lock held, on the device's
// thread or (virtual output) on the window thread, so a source guards the state it shares with the window
// thread by taking TAudioOutput::Lock there.
class IAudioSource {
public:
    virtual ~IAudioSource() = default;
    // `mix` holds `frames` stereo frames (left, right, left, ...) in 16-bit sample units (full scale
    // ±32768) and is zero on entry; the source writes its samples at full level into it. Double
    // precision keeps the rounding of the sum exact for every level.
    virtual void Render(double* mix, int32_t frames) = 0;
};

// The 44-byte header of a PCM RIFF WAVE file holding `dataBytes` bytes of samples.
std::vector<uint8_t> WaveFileHeader(int32_t channels, int32_t rate, int32_t bits, uint32_t dataBytes);

// Rounds a mix to 16-bit samples: nearest value (ties to even), saturated at -32768 and 32767.
void MixToPcm16(const double* mix, int16_t* out, size_t samples);

class TAudioOutput {
public:
    // `device`: try the SDL audio device first. `waveFile` (a real path, may be empty): only for a
    // virtual output, the file that receives the consumed mix. Returns null with `error` set when the
    // file cannot be written.
    static std::unique_ptr<TAudioOutput> Create(bool device, const std::string& waveFile, std::string& error);
    ~TAudioOutput();
    TAudioOutput(const TAudioOutput&) = delete;
    TAudioOutput& operator=(const TAudioOutput&) = delete;

    // The lock under which the sources are rendered (re-entrant).
    std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock<std::recursive_mutex>(FLock); }
    // A source is rendered from the next span on; after RemoveSource it is never called again.
    void AddSource(IAudioSource* source);
    void RemoveSource(IAudioSource* source);

    bool IsDevice() const { return FDevice != 0; }
    // Virtual output: renders the mix up to game-clock time `ms`, so that floor(ms × 44100 / 1000)
    // frames have been consumed in all; a time before what was consumed changes nothing. A device
    // output ignores this.
    void AdvanceTo(int64_t ms);
    // Frames consumed so far.
    int64_t FramesRendered() const { return FRendered; }
    // Renders `frames` frames of the current mix into `out` (interleaved 16-bit stereo).
    void RenderPcm(int16_t* out, int32_t frames);
    // Finishes the WAVE file (its header's sizes); also done by the destructor. False on a write error.
    bool CloseWaveFile();

private:
    TAudioOutput() = default;
    static void DeviceCallback(void* self, uint8_t* stream, int len);

    std::recursive_mutex FLock;
    std::vector<IAudioSource*> FSources;
    std::vector<double> FMix, FPart;
    uint32_t FDevice = 0;
    int64_t FRendered = 0;
    struct TWaveWriter;
    std::unique_ptr<TWaveWriter> FWave;
};

// The player's output between OpenAudioOutput and CloseAudioOutput (null otherwise).
extern TAudioOutput* AudioOut;
// Creates AudioOut (see TAudioOutput::Create); false with `error` set when the WAVE file cannot be
// written.
bool OpenAudioOutput(bool device, const std::string& waveFile, std::string& error);
// Frees AudioOut; false when the WAVE file could not be completed.
bool CloseAudioOutput();

} // namespace vobe

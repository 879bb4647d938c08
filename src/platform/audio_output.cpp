/*
 * Mixes every registered source into 44100 Hz 16-bit stereo through RenderPcm, the single mixing
 * path, which takes the recursive lock, sums the sources chunk by chunk in doubles and counts
 * consumed frames in FRendered. An SDL device pulls that mix through DeviceCallback on its own
 * thread. Without a device, AdvanceTo renders up to a game-clock time and can append the result to
 * a WAVE file. The file's header is written with zero sizes at Create and rewritten with the real
 * sizes when the file is closed.
 */
#include "platform/audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/file.h"

namespace vobe {

TAudioOutput* AudioOut = nullptr;

namespace {

// Little-endian store, as RIFF requires; `b` must already hold at + 4 bytes.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Frames mixed per pass, so FMix and FPart never grow past 8192 doubles whatever a caller asks
// for.
constexpr int32_t ChunkFrames = 4096;

} // namespace

std::vector<uint8_t> WaveFileHeader(int32_t channels, int32_t rate, int32_t bits, uint32_t dataBytes) {
    std::vector<uint8_t> h(44, 0);
    std::memcpy(&h[0], "RIFF", 4);
    // The RIFF size counts the 36 header bytes after its own field plus the data, and saturates at
    // 0xFFFFFFFF instead of wrapping.
    PutU32(h, 4, dataBytes > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu : dataBytes + 36);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    PutU32(h, 16, 16);
    PutU16(h, 20, 1); // PCM
    PutU16(h, 22, static_cast<uint32_t>(channels));
    PutU32(h, 24, static_cast<uint32_t>(rate));
    // Bytes per frame: for two channels of 16 bits, 2 × 16 / 8 = 4, so the byte rate at 44100 Hz
    // is 176400.
    const uint32_t block = static_cast<uint32_t>(channels * bits / 8);
    PutU32(h, 28, static_cast<uint32_t>(rate) * block);
    PutU16(h, 32, block);
    PutU16(h, 34, static_cast<uint32_t>(bits));
    std::memcpy(&h[36], "data", 4);
    PutU32(h, 40, dataBytes);
    return h;
}

void MixToPcm16(const double* mix, int16_t* out, size_t samples) {
    for (size_t i = 0; i < samples; ++i) {
        // Rounds to an integral double, then clamps before the cast so an out-of-range sum
        // saturates instead of overflowing the int16.
        const double v = std::nearbyint(mix[i]);
        out[i] = static_cast<int16_t>(v >= 32767.0 ? 32767 : v <= -32768.0 ? -32768 : static_cast<int>(v));
    }
}

// The WAVE file of a virtual output: the header is written first with empty sizes and completed when
// the file is closed.
struct TAudioOutput::TWaveWriter {
    std::unique_ptr<TPlatformFile> File;
    uint64_t DataBytes = 0;
    bool Failed = false;

    void Append(const int16_t* pcm, int32_t frames) {
        if (!File || Failed) return;
        const int64_t bytes = int64_t{frames} * 4;
        // WAVE samples are little-endian; on a big-endian host each sample is split low byte first
        // into a scratch buffer.
        if constexpr (std::endian::native != std::endian::little) {
            std::vector<uint8_t> b(static_cast<size_t>(bytes));
            for (int32_t i = 0; i < frames * 2; ++i) {
                b[2 * i] = static_cast<uint8_t>(pcm[i]);
                b[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(pcm[i]) >> 8);
            }
            Failed = File->Write(b.data(), bytes) != bytes;
        } else {
            Failed = File->Write(pcm, bytes) != bytes;
        }
        DataBytes += static_cast<uint64_t>(bytes);
    }

    bool Close() {
        // Without a file there is no header to finish; the result only reports earlier failures.
        if (!File) return !Failed;
        std::vector<uint8_t> h = WaveFileHeader(
            2, AudioRate, 16, static_cast<uint32_t>(std::min<uint64_t>(DataBytes, 0xFFFFFFF0u)));
        // Overwrites the placeholder header written by Create; a failed seek or write makes Close
        // return false.
        if (File->Seek(0, 0) != 0 || File->Write(h.data(), 44) != 44) Failed = true;
        File.reset();
        return !Failed;
    }
};

std::unique_ptr<TAudioOutput> TAudioOutput::Create(bool device, const std::string& waveFile,
                                                   std::string& error) {
    std::unique_ptr<TAudioOutput> out(new TAudioOutput());
    // A WAVE path forces a virtual output, because AdvanceTo, which feeds the file, does nothing
    // while a device is open.
    if (!waveFile.empty()) {
        out->FWave = std::make_unique<TWaveWriter>();
        out->FWave->File = TPlatformFile::Open(waveFile, TFileAccess::Write, true, true);
        if (!out->FWave->File) {
            error = "cannot write " + waveFile;
            return nullptr;
        }
        std::vector<uint8_t> h = WaveFileHeader(2, AudioRate, 16, 0);
        if (out->FWave->File->Write(h.data(), 44) != 44) {
            error = "cannot write " + waveFile;
            return nullptr;
        }
        device = false;
    }
    // The audio subsystem is initialised on demand; if that fails or no device opens, FDevice
    // stays 0 and the output is virtual without an error.
    if (device && (SDL_WasInit(SDL_INIT_AUDIO) != 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)) {
        SDL_AudioSpec want{}, have{};
        want.freq = AudioRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &TAudioOutput::DeviceCallback;
        // DeviceCallback receives this pointer back, so the device must be closed before the
        // output is destroyed.
        want.userdata = out.get();
        out->FDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        // Unpausing starts the device's callbacks.
        if (out->FDevice != 0) SDL_PauseAudioDevice(out->FDevice, 0);
    }
    return out;
}

TAudioOutput::~TAudioOutput() {
    // The device is closed first, so its callback can no longer run while the members are being
    // destroyed.
    if (FDevice != 0) SDL_CloseAudioDevice(FDevice);
    CloseWaveFile();
}

bool TAudioOutput::CloseWaveFile() {
    if (!FWave) return true;
    const bool ok = FWave->Close();
    FWave.reset();
    return ok;
}

void TAudioOutput::AddSource(IAudioSource* source) {
    auto lock = Lock();
    // A source that is already present is not added again, so it is never rendered twice in one
    // span.
    if (std::find(FSources.begin(), FSources.end(), source) == FSources.end()) FSources.push_back(source);
}

void TAudioOutput::RemoveSource(IAudioSource* source) {
    auto lock = Lock();
    FSources.erase(std::remove(FSources.begin(), FSources.end(), source), FSources.end());
}

void TAudioOutput::RenderPcm(int16_t* out, int32_t frames) {
    auto lock = Lock();
    while (frames > 0) {
        const int32_t n = std::min(frames, ChunkFrames);
        // Cleared for each chunk, because sources write into a buffer that must be zero on entry.
        FMix.assign(static_cast<size_t>(n) * 2, 0.0);
        for (size_t i = 0; i < FSources.size(); ++i) {
            // The first source renders straight into the zeroed FMix, saving one buffer and one
            // sum.
            if (i == 0) {
                FSources[0]->Render(FMix.data(), n);
                continue;
            }
            // Each source writes into a zeroed span of its own; the spans are summed in order.
            FPart.assign(static_cast<size_t>(n) * 2, 0.0);
            FSources[i]->Render(FPart.data(), n);
            for (size_t k = 0; k < FPart.size(); ++k) FMix[k] += FPart[k];
        }
        MixToPcm16(FMix.data(), out, static_cast<size_t>(n) * 2);
        FRendered += n;
        out += static_cast<size_t>(n) * 2;
        frames -= n;
    }
}

void TAudioOutput::AdvanceTo(int64_t ms) {
    if (FDevice != 0 || ms < 0) return;
    // Example: ms = 1000 gives 44100 frames; ms = 1 gives 44 (the floor of 44.1). Because the
    // target comes from the total time, the fraction is made up by later calls.
    const int64_t target = ms * AudioRate / 1000;
    std::vector<int16_t> pcm;
    while (FRendered < target) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(target - FRendered, ChunkFrames));
        pcm.resize(static_cast<size_t>(n) * 2);
        RenderPcm(pcm.data(), n);
        if (FWave) FWave->Append(pcm.data(), n);
    }
}

void TAudioOutput::DeviceCallback(void* self, uint8_t* stream, int len) {
    // `len` counts bytes, four per 16-bit stereo frame.
    static_cast<TAudioOutput*>(self)->RenderPcm(reinterpret_cast<int16_t*>(stream), len / 4);
}

bool OpenAudioOutput(bool device, const std::string& waveFile, std::string& error) {
    // Any previous output is closed first; on failure AudioOut stays null.
    CloseAudioOutput();
    std::unique_ptr<TAudioOutput> out = TAudioOutput::Create(device, waveFile, error);
    if (!out) return false;
    AudioOut = out.release();
    return true;
}

bool CloseAudioOutput() {
    if (!AudioOut) return true;
    // The file is finished here so that its status can be returned; the destructor's own call then
    // finds FWave empty.
    const bool ok = AudioOut->CloseWaveFile();
    delete AudioOut;
    AudioOut = nullptr;
    return ok;
}

} // namespace vobe

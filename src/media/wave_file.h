// RIFF WAVE files: the format chunk and where the samples lie, and plain PCM read straight from the
// file (8-bit unsigned or 16-bit signed, one or two channels) without a decoder.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/media_decoder.h"

namespace vobe {

class TStream;

// The WAVEFORMATEX of a sound (the defaults: the output's 44100 Hz, 16-bit stereo PCM).
struct TWaveFormat {
    uint16_t FormatTag = 1;
    uint16_t Channels = 2;
    uint32_t SamplesPerSec = 44100;
    uint32_t AvgBytesPerSec = 176400;
    uint16_t BlockAlign = 4;
    uint16_t BitsPerSample = 16;
    int32_t ExtraSize = 0;
};

struct TWaveLayout {
    TWaveFormat Format;
    int64_t DataStart = 0; // offset of the samples in the stream
    int64_t DataSize = 0;  // bytes of samples (cut to what the stream holds)
};

// Reads the chunk list of a RIFF WAVE file from the stream's start. False when the stream is not a
// wave file or has no format or data chunk.
bool ReadWaveLayout(TStream& s, TWaveLayout& layout);
// True for the formats WavePcmSource plays itself.
bool IsPlainPcm(const TWaveFormat& f);

// Plain PCM frames of a wave file, read from `s` (kept open by the caller for the source's life).
std::unique_ptr<TPcmSource> WavePcmSource(TStream& s, const TWaveLayout& layout);

} // namespace vobe

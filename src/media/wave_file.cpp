/*
 * Parses RIFF WAVE headers and reads plain PCM from them. ReadWaveLayout walks the chunk list to
 * find the format and where the data chunk lies; IsPlainPcm decides whether that format can be
 * read directly; WavePcmSource wraps the stream in a TWavePcm. TWavePcm seeks to its frame
 * position on every Read and gives samples as floats on the 16-bit scale. The stream is borrowed,
 * so it must outlive the source.
 */
#include "media/wave_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/stream.h"

namespace vobe {

namespace {

// Both helpers read little-endian values.
uint32_t U32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

class TWavePcm : public TPcmSource {
public:
    TWavePcm(TStream& s, const TWaveLayout& l) : FStream(s), FLayout(l) {
        FFrameBytes = l.Format.Channels * (l.Format.BitsPerSample / 8);
        // For 16-bit stereo, FFrameBytes is 2 * 2 = 4, so a DataSize of 1001 gives 250 frames and
        // the trailing partial frame is ignored.
        FFrames = l.DataSize / FFrameBytes;
    }
    int32_t Channels() const override { return FLayout.Format.Channels; }
    int32_t Rate() const override { return static_cast<int32_t>(FLayout.Format.SamplesPerSec); }
    int64_t LengthFrames() const override { return FFrames; }

    int32_t Read(float* out, int32_t frames) override {
        const int64_t n = std::min<int64_t>(frames, FFrames - FPos);
        if (n <= 0) return 0;
        FBytes.resize(static_cast<size_t>(n * FFrameBytes));
        // The seek on every call means other users of the same stream cannot move this reader's
        // position.
        FStream.Seek(FLayout.DataStart + FPos * FFrameBytes, soBeginning);
        // Partial frames at the end of a short read are dropped by the integer division.
        const int64_t got = FStream.Read(FBytes.data(), n * FFrameBytes) / FFrameBytes;
        const int64_t samples = got * FLayout.Format.Channels;
        if (FLayout.Format.BitsPerSample == 8) {
            // 8-bit samples are unsigned: 0 becomes -32768 and 128 becomes 0.
            for (int64_t i = 0; i < samples; ++i) out[i] = static_cast<float>((int{FBytes[i]} - 128) * 256);
        } else {
            for (int64_t i = 0; i < samples; ++i)
                out[i] = static_cast<float>(static_cast<int16_t>(U16(&FBytes[static_cast<size_t>(2 * i)])));
        }
        FPos += got;
        // A stream shorter than its chunk ends the sound where the bytes end.
        if (got < n) FFrames = FPos;
        return static_cast<int32_t>(got);
    }

    bool AtEnd() override { return FPos >= FFrames; }

    bool SeekFrame(int64_t frame) override {
        // A seek beyond the end lands on the end, so AtEnd holds afterwards.
        FPos = std::clamp<int64_t>(frame, 0, FFrames);
        return true;
    }

private:
    TStream& FStream;
    TWaveLayout FLayout;
    int64_t FFrameBytes = 1, FFrames = 0, FPos = 0;
    std::vector<uint8_t> FBytes;
};

} // namespace

bool ReadWaveLayout(TStream& s, TWaveLayout& layout) {
    // Parsing starts from a default layout.
    layout = TWaveLayout();
    const int64_t size = s.GetSize();
    uint8_t head[12];
    s.Seek(0, soBeginning);
    // The file needs the RIFF and WAVE tags; the RIFF size field is never checked.
    if (s.Read(head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    int64_t pos = 12;
    // Chunks are word-aligned; the list ends at the stream's end (a RIFF size that lies is ignored).
    while (pos + 8 <= size) {
        uint8_t ch[8];
        s.Seek(pos, soBeginning);
        if (s.Read(ch, 8) != 8) break;
        const int64_t len = U32(ch + 4);
        const int64_t body = pos + 8;
        if (std::memcmp(ch, "fmt ", 4) == 0) {
            uint8_t f[16];
            // A format chunk shorter than 16 bytes rejects the whole file; any extra bytes are
            // skipped by the step to the next chunk.
            if (len < 16 || s.Read(f, 16) != 16) return false;
            layout.Format.FormatTag = U16(f);
            layout.Format.Channels = U16(f + 2);
            layout.Format.SamplesPerSec = U32(f + 4);
            layout.Format.AvgBytesPerSec = U32(f + 8);
            layout.Format.BlockAlign = U16(f + 12);
            layout.Format.BitsPerSample = U16(f + 14);
            haveFormat = true;
        } else if (std::memcmp(ch, "data", 4) == 0) {
            // A data chunk that comes before any format chunk rejects the file.
            if (!haveFormat) return false;
            layout.DataStart = body;
            // The data size is clipped to what the stream holds: a chunk claiming 100000 bytes
            // with only 60000 left gets 60000.
            layout.DataSize = std::min(len, size - body);
            return true;
        }
        // Odd lengths carry one pad byte: with len 5, the next chunk starts at body + 6.
        pos = body + len + (len & 1);
    }
    // The file is rejected when the chunk list runs out without a data chunk.
    return false;
}

bool IsPlainPcm(const TWaveFormat& f) {
    // Format tag 1 is the WAVE PCM tag; the rate has to lie within 1000..768000 Hz.
    return f.FormatTag == 1 && (f.Channels == 1 || f.Channels == 2) &&
           (f.BitsPerSample == 8 || f.BitsPerSample == 16) && f.SamplesPerSec >= 1000 &&
           f.SamplesPerSec <= 768000;
}

std::unique_ptr<TPcmSource> WavePcmSource(TStream& s, const TWaveLayout& layout) {
    return std::make_unique<TWavePcm>(s, layout);
}

} // namespace vobe

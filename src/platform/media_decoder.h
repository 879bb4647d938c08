// Media decoding over FFmpeg: compressed sound (Ogg Vorbis, Windows Media audio, wave formats other
// than plain PCM, ...) decoded to PCM, and video decoded to 32-bit frames. Every stream is read through
// an IMediaReader, so that the media layer can hand in range streams of the archive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vobe {

// The bytes of one media file, as the decoder reads them. Calls may come from a decoding thread, one
// at a time.
class IMediaReader {
public:
    virtual ~IMediaReader() = default;
    // Bytes read into `buffer`; 0 at the end.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Moves to an absolute position; the new position, or -1.
    virtual int64_t Seek(int64_t position) = 0;
    virtual int64_t Size() = 0;
};

// Decoded sound: interleaved float frames of one or two channels, in 16-bit sample units.
class TPcmSource {
public:
    virtual ~TPcmSource() = default;
    virtual int32_t Channels() const = 0;
    virtual int32_t Rate() const = 0;
    // Length in frames at Rate (0 when unknown).
    virtual int64_t LengthFrames() const = 0;
    // Up to `frames` frames; fewer only at the end of the sound (or at a decoding error, which ends it).
    virtual int32_t Read(float* out, int32_t frames) = 0;
    // No frame is left (may decode ahead to find out).
    virtual bool AtEnd() = 0;
    // Continues from frame `frame` (clamped to the sound); false when the source cannot seek.
    virtual bool SeekFrame(int64_t frame) = 0;
};

// A sound decoded by FFmpeg. `outRate` 0 keeps the source's rate, else the sound is resampled to it;
// more than two channels are mixed down to stereo. Returns null with `error` set when the data holds no
// decodable sound.
std::unique_ptr<TPcmSource> OpenFfmpegSound(std::unique_ptr<IMediaReader> reader, int32_t outRate,
                                            std::string& error);

// A video decoded by FFmpeg on a thread of its own, ahead of the frame that is shown.
class TVideoDecoder {
public:
    virtual ~TVideoDecoder() = default;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    // Length in ms (0 when unknown).
    virtual int64_t LengthMs() const = 0;
    // The frame to show at `ms` from the start (waits, boundedly, for the decoding thread to reach it):
    // Width × Height pixels 0x00RRGGBB, row after row; false when no frame has been decoded.
    // `serial` changes whenever another frame is returned.
    virtual bool FrameAt(int64_t ms, std::vector<uint32_t>& pixels, uint64_t& serial) = 0;
    // The sound track, decoded to `outRate` (null when the video has none).
    virtual std::unique_ptr<TPcmSource> OpenSound(int32_t outRate) = 0;
};

// `readerFactory` makes a fresh reader of the file for every stream the decoder opens.
std::unique_ptr<TVideoDecoder> OpenFfmpegVideo(std::function<std::unique_ptr<IMediaReader>()> readerFactory,
                                               std::string& error);

} // namespace vobe

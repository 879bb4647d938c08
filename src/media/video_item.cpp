/*
 * Opens a video through FFmpeg and plays it as a sound item whose sound drives the picture. Open
 * builds the decoder and a sound source: the video's own sound at AudioRate, or silence of the
 * video's length when there is none. The private constructor hands that sound to TLibSoundItem and
 * keeps the decoder. Each paint query asks the decoder for the frame at the player's current
 * position; FSerial and FTaken tell whether a new frame has come since FrameDC last gave one out.
 */
#include "media/video_item.h"

#include <algorithm>

#include "archive/stream.h"
#include "media/sound_source.h"
#include "platform/media_decoder.h"

namespace vobe {

namespace {

// The clock of a video without sound: silence of the video's length.
class TSilence : public TPcmSource {
public:
    explicit TSilence(int64_t frames) : FFrames(frames) {}
    int32_t Channels() const override { return 1; }
    int32_t Rate() const override { return AudioRate; }
    int64_t LengthFrames() const override { return FFrames; }
    int32_t Read(float* out, int32_t frames) override {
        // n is the number of frames left, capped at the request. With FFrames 100, FPos 90 and
        // frames 32, n is 10; past the end it is 0. There is one channel, so n frames are n
        // floats.
        const int64_t n = std::clamp<int64_t>(FFrames - FPos, 0, frames);
        std::fill(out, out + n, 0.0f);
        FPos += n;
        return static_cast<int32_t>(n);
    }
    bool AtEnd() override { return FPos >= FFrames; }
    bool SeekFrame(int64_t frame) override {
        // A seek past the end lands on the end, so AtEnd holds afterwards.
        FPos = std::clamp<int64_t>(frame, 0, FFrames);
        return true;
    }

private:
    int64_t FFrames, FPos = 0;
};

} // namespace

TVideoItem::TOpened TVideoItem::Open(const std::string& name) {
    TOpened o;
    std::string error;
    try {
        // Every stream the decoder opens reads the file again through its own range stream.
        o.Decoder = OpenFfmpegVideo([name] { return StreamReader(OpenMediaStream(name)); }, error);
    } catch (const EVobeError&) {
        // An exception while opening (for example, when there is no file manager) is traced like a
        // decoder failure.
        error = "cannot open";
    }
    if (!o.Decoder) {
        TraceMediaError(name, error);
        // On failure o.Sound stays null as well, and the constructor leaves FWidth and FHeight at
        // 0.
        return o;
    }
    o.Sound = o.Decoder->OpenSound(AudioRate);
    // The multiplication comes before the division so no milliseconds are lost. For example,
    // LengthMs 2500 at a rate of 44100 gives 2500 * 44100 / 1000 = 110250 frames.
    if (!o.Sound) o.Sound = std::make_unique<TSilence>(o.Decoder->LengthMs() * AudioRate / 1000);
    return o;
}

TVideoItem::TVideoItem(TMediaManager& manager, bool windowed, const std::string& name)
    : TVideoItem(manager, windowed, Open(name)) {}

TVideoItem::TVideoItem(TMediaManager& manager, bool windowed, TOpened opened)
    : TLibSoundItem(manager, std::move(opened.Sound)), FDecoder(std::move(opened.Decoder)),
      FWindowed(windowed) {
    if (FDecoder) {
        FWidth = FDecoder->Width();
        FHeight = FDecoder->Height();
    }
}

// The sound leaves the output before the decoder goes (members go in reverse order, the base last).
TVideoItem::~TVideoItem() {
    FPlayer.Detach();
}

void TVideoItem::Fetch() {
    // The decoder refreshes FFrame and FSerial for the player's position in milliseconds. Without
    // a decoder nothing changes, so NeedsPaint stays false.
    if (FDecoder) FDecoder->FrameAt(FPlayer.GetPosition(), FFrame, FSerial);
}

bool TVideoItem::NeedsPaint() {
    Fetch();
    // Before the first frame FFrame is empty, so nothing is due even if the serial has moved.
    return FSerial != FTaken && !FFrame.empty();
}

const std::vector<uint32_t>& TVideoItem::FrameDC() {
    Fetch();
    // Taking the frame marks its serial as seen, so NeedsPaint stays false until the decoder
    // delivers another frame.
    FTaken = FSerial;
    return FFrame;
}

void TVideoItem::SetRect(const TRect&, const TRect&) {}

TVideoItem* TVideoManager::Add(const std::string& name, bool windowed) {
    // The cast is back to the TVideoItem just created here.
    return static_cast<TVideoItem*>(Append(std::make_unique<TVideoItem>(*this, windowed, name)));
}

} // namespace vobe

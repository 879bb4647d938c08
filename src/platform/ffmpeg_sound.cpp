// Sound decoding through FFmpeg: one audio stream of a container, decoded and converted by
// libswresample to packed float at the wanted rate.
#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "platform/ffmpeg_io.h"

namespace vobe {

namespace {

// Damaged data can make every packet fail: the sound ends after this many failures in a row.
constexpr int MaxDecodeErrors = 64;

// Pulls packets of one stream through the decoder and resampler into FPending, a buffer of
// interleaved floats that Read hands out starting at index FTaken. SeekFrame resets this state,
// and Convert then drops converted frames until FSkipTo.
class TFfmpegSound : public TPcmSource {
public:
    ~TFfmpegSound() override {
        Av().av_frame_free(&FFrame);
        Av().av_packet_free(&FPacket);
        Av().avcodec_free_context(&FCodec);
        Av().swr_free(&FSwr);
    }

    // Fails with a message at the first step that goes wrong; whatever was already allocated is
    // freed by the destructor.
    bool Open(std::unique_ptr<IMediaReader> reader, int32_t outRate, std::string& error) {
        if (!FInput.Open(std::move(reader), error)) return false;
        AVFormatContext* fmt = FInput.Format();
        const AVCodec* codec = nullptr;
        FStream = Av().av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (FStream < 0 || !codec) {
            error = "no sound in the data";
            return false;
        }
        AVStream* st = fmt->streams[FStream];
        FCodec = Av().avcodec_alloc_context3(codec);
        if (!FCodec || Av().avcodec_parameters_to_context(FCodec, st->codecpar) < 0 ||
            Av().avcodec_open2(FCodec, codec, nullptr) < 0) {
            error = "the sound cannot be decoded";
            return false;
        }
        const int inChannels = FCodec->ch_layout.nb_channels;
        // A missing channel count or rate is refused, as is any rate above 768000 Hz.
        if (inChannels <= 0 || FCodec->sample_rate <= 0 || FCodec->sample_rate > 768000) {
            error = "the sound has no valid format";
            return false;
        }
        // Mono stays mono; every other channel count is mixed to stereo by the resampler, e.g. 6
        // channels in, 2 out.
        FChannels = inChannels == 1 ? 1 : 2;
        FRate = outRate > 0 ? outRate : FCodec->sample_rate;
        AVChannelLayout outLayout;
        Av().av_channel_layout_default(&outLayout, FChannels);
        AVChannelLayout inLayout;
        // A layout of unspecified order gets the default layout for its channel count, so the
        // resampler has a layout to mix from.
        if (FCodec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            Av().av_channel_layout_default(&inLayout, inChannels);
        else
            Av().av_channel_layout_copy(&inLayout, &FCodec->ch_layout);
        int r = Av().swr_alloc_set_opts2(&FSwr, &outLayout, AV_SAMPLE_FMT_FLT, FRate, &inLayout,
                                         FCodec->sample_fmt, FCodec->sample_rate, 0, nullptr);
        // Both layouts are released right after the resampler has been set up from them.
        Av().av_channel_layout_uninit(&inLayout);
        Av().av_channel_layout_uninit(&outLayout);
        if (r < 0 || Av().swr_init(FSwr) < 0) {
            error = "the sound cannot be converted";
            return false;
        }
        FFrame = Av().av_frame_alloc();
        FPacket = Av().av_packet_alloc();
        if (!FFrame || !FPacket) {
            error = "out of memory";
            return false;
        }
        int64_t duration = 0;
        // Length is in output frames. Example: a stream duration of 441000 at time base 1/44100
        // with FRate 48000 gives 480000. Otherwise the container duration in AV_TIME_BASE units is
        // used, and 0 when neither is known.
        if (st->duration > 0 && st->time_base.num > 0)
            duration = Av().av_rescale_q(st->duration, st->time_base, AVRational{1, FRate});
        else if (fmt->duration > 0)
            duration = Av().av_rescale_q(fmt->duration, AV_TIME_BASE_Q, AVRational{1, FRate});
        FLength = std::max<int64_t>(0, duration);
        return true;
    }

    int32_t Channels() const override { return FChannels; }
    int32_t Rate() const override { return FRate; }
    int64_t LengthFrames() const override { return FLength; }

    // Decodes until `frames` frames are buffered or the sound ends, then copies what there is;
    // with stereo, 512 frames means 1024 floats. Returns the frames copied, fewer than asked only
    // when the sound has ended.
    int32_t Read(float* out, int32_t frames) override {
        const size_t want = static_cast<size_t>(frames) * FChannels;
        while (FPending.size() - FTaken < want && !FEnd) Decode();
        const size_t n = std::min(want, FPending.size() - FTaken);
        std::memcpy(out, FPending.data() + FTaken, n * sizeof(float));
        FTaken += n;
        // Once every buffered sample is taken the buffer is emptied, so it does not grow across
        // calls.
        if (FTaken == FPending.size()) {
            FPending.clear();
            FTaken = 0;
        }
        return static_cast<int32_t>(n / FChannels);
    }

    // May decode to find out; true only when nothing is buffered and decoding has ended.
    bool AtEnd() override {
        while (FPending.size() == FTaken && !FEnd) Decode();
        return FPending.size() == FTaken;
    }

    bool SeekFrame(int64_t frame) override {
        frame = std::max<int64_t>(frame, 0);
        AVStream* st = FInput.Format()->streams[FStream];
        // Converts the frame index from 1/FRate to the stream's time base and adds the stream's
        // start time, matching the timestamps in the container.
        const int64_t ts = Av().av_rescale_q(frame, AVRational{1, FRate}, st->time_base) +
                           (st->start_time != AV_NOPTS_VALUE ? st->start_time : 0);
        // A backward seek lands at or before the target. If it fails, the same value is tried as a
        // byte seek. When both fail, false is returned and no state is reset.
        if (Av().av_seek_frame(FInput.Format(), FStream, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
            Av().av_seek_frame(FInput.Format(), FStream, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) < 0)
            return false;
        Av().avcodec_flush_buffers(FCodec);
        // Drop what the converter still holds.
        Av().swr_init(FSwr);
        FPending.clear();
        FTaken = 0;
        FEnd = false;
        FFlushed = false;
        FErrors = 0;
        // Decoding resumes before the target. Clearing FPosKnown makes Convert place the first
        // decoded frame by its timestamp and drop frames until FSkipTo.
        FSkipTo = frame;
        FPosKnown = false;
        return true;
    }

private:
    // Decodes the next piece into FPending (or ends the sound).
    void Decode() {
        // One step per call. A decoded frame is converted; at decoder EOF the resampler is drained
        // and the sound ends; otherwise one packet is read and sent. Once the null packet has been
        // sent (FFlushed), a step that yields no frame ends the sound.
        int r = Av().avcodec_receive_frame(FCodec, FFrame);
        if (r == 0) {
            Convert(FFrame);
            Av().av_frame_unref(FFrame);
            return;
        }
        if (r == AVERROR_EOF) {
            Convert(nullptr); // what the resampler still holds
            FEnd = true;
            return;
        }
        // EAGAIN only means more input is needed. Other errors count toward MaxDecodeErrors, and
        // SeekFrame resets the count.
        if (r != AVERROR(EAGAIN) && ++FErrors > MaxDecodeErrors) {
            FEnd = true;
            return;
        }
        if (FFlushed) {
            FEnd = true;
            return;
        }
        r = Av().av_read_frame(FInput.Format(), FPacket);
        if (r < 0) {
            // At the end of the container a null packet puts the decoder into draining, so later
            // receives give the frames it still holds and then EOF.
            Av().avcodec_send_packet(FCodec, nullptr);
            FFlushed = true;
            return;
        }
        // Packets of other streams are read and discarded.
        if (FPacket->stream_index == FStream) {
            if (Av().avcodec_send_packet(FCodec, FPacket) < 0 && ++FErrors > MaxDecodeErrors) FEnd = true;
        }
        Av().av_packet_unref(FPacket);
    }

    void Convert(AVFrame* frame) {
        if (frame && !FPosKnown) {
            // After a seek: where the first decoded frame lies, so that the frames before the target
            // are dropped.
            AVStream* st = FInput.Format()->streams[FStream];
            int64_t pts = frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE) pts = frame->pts;
            if (pts != AV_NOPTS_VALUE) {
                // The stream start time is removed so positions count from 0, like the frame
                // indices callers seek to. Without a timestamp, the seek target itself is taken as
                // the position.
                if (st->start_time != AV_NOPTS_VALUE) pts -= st->start_time;
                FPos = Av().av_rescale_q(pts, st->time_base, AVRational{1, FRate});
            } else {
                FPos = FSkipTo;
            }
            FPosKnown = true;
        }
        const int inSamples = frame ? frame->nb_samples : 0;
        // Upper bound on the output for this input plus what the resampler holds; a null frame
        // (inSamples 0) asks only for the held samples.
        const int room = Av().swr_get_out_samples(FSwr, inSamples);
        if (room <= 0) return;
        const size_t at = FPending.size();
        // FPending grows by room frames, then shrinks to the frames swr_convert actually wrote; a
        // negative result keeps nothing.
        FPending.resize(at + static_cast<size_t>(room) * FChannels);
        uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(FPending.data() + at)};
        const int got =
            Av().swr_convert(FSwr, outPlanes, room,
                             frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples);
        FPending.resize(at + static_cast<size_t>(std::max(got, 0)) * FChannels);
        // Scales float samples from their nominal -1..1 range by 32768.
        for (size_t i = at; i < FPending.size(); ++i) FPending[i] *= 32768.0f;
        // Frames before the seek target are dropped.
        const int64_t produced = std::max(got, 0);
        // Example: FRate 48000 and a seek to frame 48000; the first frame lands at FPos 47000 and
        // yields 1024 frames, so 1000 are dropped, 24 kept, and FPos becomes 48024.
        if (FPos < FSkipTo) {
            const int64_t drop = std::min(produced, FSkipTo - FPos);
            FPending.erase(FPending.begin() + static_cast<ptrdiff_t>(at),
                           FPending.begin() +
                               static_cast<ptrdiff_t>(at + static_cast<size_t>(drop) * FChannels));
        }
        // FPos counts every frame produced, dropped ones included, so later pieces are compared
        // with FSkipTo correctly.
        FPos += produced;
    }

    TFfmpegInput FInput;
    int FStream = -1;
    AVCodecContext* FCodec = nullptr;
    SwrContext* FSwr = nullptr;
    AVFrame* FFrame = nullptr;
    AVPacket* FPacket = nullptr;
    int32_t FChannels = 2, FRate = 44100;
    int64_t FLength = 0;
    std::vector<float> FPending;
    size_t FTaken = 0;
    bool FEnd = false, FFlushed = false;
    int FErrors = 0;
    int64_t FPos = 0, FSkipTo = 0;
    // True at start, so nothing is skipped until a seek clears it.
    bool FPosKnown = true;
};

} // namespace

std::unique_ptr<TPcmSource> OpenFfmpegSound(std::unique_ptr<IMediaReader> reader, int32_t outRate,
                                            std::string& error) {
    const TAvLib* av = LoadAvLib(&error);
    if (!av) return nullptr;
    // The function-local static runs the lambda once per process, so the log level is set only on
    // the first open.
    static const bool quiet = [av] {
        av->av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    auto sound = std::make_unique<TFfmpegSound>();
    // On failure the half-opened sound is destroyed here, and nullptr is returned with `error`
    // set.
    if (!sound->Open(std::move(reader), outRate, error)) return nullptr;
    return sound;
}

} // namespace vobe

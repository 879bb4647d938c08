// Video decoding through FFmpeg: a thread decodes frames ahead into a short queue, converted by
// libswscale to 32-bit pixels; the window thread takes the frame due at the clock it is given.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "platform/ffmpeg_io.h"

namespace vobe {

namespace {

// The decoder thread stops decoding ahead once this many frames are queued.
constexpr size_t QueueFrames = 6;
// The longest the window thread waits for the decoder to reach a frame.
constexpr auto FrameWaitLimit = std::chrono::seconds(2);
// Open refuses frames wider or taller than this.
constexpr int32_t MaxSide = 8192;

// Two threads share state under FLock: DecodeLoop fills FQueue, and FrameAt moves frames from it
// into FCurrent. FSeekTo >= 0 is a pending seek in ms, FDone means no more frames will come, and
// FSerial counts the frames taken so callers copy pixels only when it changes.
class TFfmpegVideo : public TVideoDecoder {
public:
    // FStop is set under the lock and the condition variable is notified, so a waiting DecodeLoop
    // wakes and exits. The thread is joined before the codec and scaler it uses are freed.
    ~TFfmpegVideo() override {
        {
            std::lock_guard<std::mutex> g(FLock);
            FStop = true;
        }
        FCond.notify_all();
        if (FThread.joinable()) FThread.join();
        Av().sws_freeContext(FSws);
        Av().avcodec_free_context(&FCodec);
    }

    bool Open(std::function<std::unique_ptr<IMediaReader>()> factory, std::string& error) {
        FFactory = std::move(factory);
        // The factory is kept because each call makes a fresh reader: one here, one for ScanLength
        // and one for each OpenSound.
        if (!FInput.Open(FFactory(), error)) return false;
        AVFormatContext* fmt = FInput.Format();
        const AVCodec* codec = nullptr;
        FStream = Av().av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (FStream < 0 || !codec) {
            error = "no video in the data";
            return false;
        }
        AVStream* st = fmt->streams[FStream];
        FCodec = Av().avcodec_alloc_context3(codec);
        if (!FCodec || Av().avcodec_parameters_to_context(FCodec, st->codecpar) < 0) {
            error = "the video cannot be decoded";
            return false;
        }
        FCodec->thread_count = 1;
        if (Av().avcodec_open2(FCodec, codec, nullptr) < 0) {
            error = "the video cannot be decoded";
            return false;
        }
        FWidth = FCodec->width;
        FHeight = FCodec->height;
        if (FWidth <= 0 || FHeight <= 0 || FWidth > MaxSide || FHeight > MaxSide) {
            error = "the video has no valid size";
            return false;
        }
        // Container duration is in AV_TIME_BASE units (microseconds), so dividing by 1000 gives
        // ms. Otherwise the stream duration is rescaled to 1/1000.
        if (fmt->duration > 0)
            FLength = fmt->duration / 1000;
        else if (st->duration > 0)
            FLength = Av().av_rescale_q(st->duration, st->time_base, AVRational{1, 1000});
        // Without sound the length is the clock of the video: the containers' own figure can be far
        // off (program streams), so the packets tell it.
        if (Av().av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) < 0) FLength = ScanLength();
        // The thread starts only after every field it reads is set; if Open fails earlier, no
        // thread exists.
        FThread = std::thread([this] { DecodeLoop(); });
        return true;
    }

    int32_t Width() const override { return FWidth; }
    int32_t Height() const override { return FHeight; }
    int64_t LengthMs() const override { return FLength; }

    bool FrameAt(int64_t ms, std::vector<uint32_t>& pixels, uint64_t& serial) override {
        std::unique_lock<std::mutex> lock(FLock);
        if (FHaveCurrent && ms < FCurrent.Ms) {
            // Back in time (a loop or a seek): decode again from the key frame before it.
            FSeekTo = ms;
            // The queued frames belong to the old place. Clearing FDone and FHaveCurrent keeps the
            // wait below going until the decoder has sought and produced a frame.
            FQueue.clear();
            FDone = false;
            FHaveCurrent = false;
            FCond.notify_all();
        }
        const auto deadline = std::chrono::steady_clock::now() + FrameWaitLimit;
        // Example: with frames at 0, 40 and 80 ms queued and ms 50, frames 0 and 40 are taken in
        // turn, FSerial rises by 2, and 80 stays queued.
        for (;;) {
            // Until the first frame's time has come, the first frame is shown.
            while (!FQueue.empty() && (FQueue.front().Ms <= ms || !FHaveCurrent) && FSeekTo < 0) {
                FCurrent = std::move(FQueue.front());
                FQueue.pop_front();
                FHaveCurrent = true;
                ++FSerial;
                // Taking a frame frees a queue slot, and the decoder may be waiting for one.
                FCond.notify_all();
            }
            // The frame is known once a later one is decoded, or the video has no more.
            if (FSeekTo < 0 && (!FQueue.empty() || FDone)) break;
            // The wait ends at FrameWaitLimit after the call began. The current frame, if any, is
            // then returned even though no later frame is known yet.
            if (FCond.wait_until(lock, deadline) == std::cv_status::timeout) break;
        }
        if (!FHaveCurrent) return false;
        // Pixels are copied only when the caller's serial differs, so an unchanged frame costs no
        // copy.
        if (serial != FSerial) {
            pixels = FCurrent.Pixels;
            serial = FSerial;
        }
        return true;
    }

    // Opens sound on its own reader and input, independent of the video's read position. The error
    // text is discarded, and nullptr means no sound.
    std::unique_ptr<TPcmSource> OpenSound(int32_t outRate) override {
        std::string error;
        return OpenFfmpegSound(FFactory(), outRate, error);
    }

private:
    // The end of the last video packet, in ms from the stream's start (reads the file once more).
    int64_t ScanLength() {
        TFfmpegInput scan;
        std::string error;
        if (!scan.Open(FFactory(), error)) return FLength;
        AVFormatContext* fmt = scan.Format();
        if (FStream >= static_cast<int>(fmt->nb_streams)) return FLength;
        AVStream* st = fmt->streams[FStream];
        // Timestamps are counted from the stream's start time, as in Convert.
        const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        AVPacket* packet = Av().av_packet_alloc();
        int64_t end = 0;
        while (packet && Av().av_read_frame(fmt, packet) >= 0) {
            const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (packet->stream_index == FStream && pts != AV_NOPTS_VALUE) {
                // A packet without a duration counts as one frame at the average frame rate; at 25
                // fps and time base 1/90000 that is 3600.
                int64_t duration = packet->duration;
                if (duration <= 0 && st->avg_frame_rate.num > 0)
                    duration = Av().av_rescale_q(1, av_inv_q(st->avg_frame_rate), st->time_base);
                // Example: last pts 900000, duration 3600, time base 1/90000 and start 0 give
                // 903600 / 90 = 10040 ms.
                end = std::max(end, Av().av_rescale_q(pts - start + std::max<int64_t>(duration, 0),
                                                      st->time_base, AVRational{1, 1000}));
            }
            Av().av_packet_unref(packet);
        }
        Av().av_packet_free(&packet);
        // Never shorter than the length already known. If the open fails or the stream is missing,
        // the known length is kept.
        return std::max(end, FLength);
    }

    struct TFrame {
        int64_t Ms = 0;
        std::vector<uint32_t> Pixels;
    };

    // Runs on the decode thread and holds FLock except while calling into FFmpeg, so FrameAt is
    // not blocked by decoding. Each pass does one of three things: handles a pending seek, waits
    // while the queue is full or the end is reached, or does one decoding step.
    void DecodeLoop() {
        AVPacket* packet = Av().av_packet_alloc();
        AVFrame* frame = Av().av_frame_alloc();
        bool flushed = false;
        int errors = 0;
        std::unique_lock<std::mutex> lock(FLock);
        while (!FStop && packet && frame) {
            if (FSeekTo >= 0) {
                const int64_t target = FSeekTo;
                // The target is copied and the lock released during the seek, so FrameAt can
                // request another seek meanwhile.
                lock.unlock();
                AVStream* st = FInput.Format()->streams[FStream];
                int64_t ts = Av().av_rescale_q(target, AVRational{1, 1000}, st->time_base);
                if (st->start_time != AV_NOPTS_VALUE) ts += st->start_time;
                // If the timestamp seek fails, the fallback is the byte start of the data.
                if (Av().av_seek_frame(FInput.Format(), FStream, ts, AVSEEK_FLAG_BACKWARD) < 0)
                    Av().av_seek_frame(FInput.Format(), FStream, 0, AVSEEK_FLAG_BYTE);
                Av().avcodec_flush_buffers(FCodec);
                flushed = false;
                errors = 0;
                lock.lock();
                // A newer request made during this seek stays pending and is handled on the next
                // pass.
                if (FSeekTo == target) FSeekTo = -1;
                FQueue.clear();
                FDone = false;
                FCond.notify_all();
                continue;
            }
            // Woken when FrameAt takes a frame or requests a seek, or when FStop is set.
            if (FDone || FQueue.size() >= QueueFrames) {
                FCond.wait(lock);
                continue;
            }
            lock.unlock();
            // One step of decoding, outside the lock.
            bool produced = false, done = false;
            TFrame out;
            int r = Av().avcodec_receive_frame(FCodec, frame);
            if (r == 0) {
                produced = Convert(frame, out);
                Av().av_frame_unref(frame);
            } else if (r == AVERROR_EOF || (r != AVERROR(EAGAIN) && ++errors > 64) || flushed) {
                done = r == AVERROR_EOF || errors > 64 || flushed;
            }
            if (r != 0 && !done) {
                r = Av().av_read_frame(FInput.Format(), packet);
                if (r < 0) {
                    // A null packet starts draining the frames the decoder still holds.
                    Av().avcodec_send_packet(FCodec, nullptr);
                    flushed = true;
                } else {
                    if (packet->stream_index == FStream && Av().avcodec_send_packet(FCodec, packet) < 0 &&
                        ++errors > 64)
                        done = true;
                    Av().av_packet_unref(packet);
                }
            }
            lock.lock();
            // A seek requested during this step makes its frame stale, so the frame is dropped.
            if (FSeekTo >= 0) continue; // what was decoded belongs to the old place
            if (produced) FQueue.push_back(std::move(out));
            if (done) FDone = true;
            if (produced || done) FCond.notify_all();
        }
        Av().av_frame_free(&frame);
        Av().av_packet_free(&packet);
        // The loop exits with the lock held. FDone is set so FrameAt stops waiting, including when
        // packet or frame allocation failed.
        if (lock.owns_lock()) {
            FDone = true;
            FCond.notify_all();
        }
    }

    // Runs only on the decode thread, which alone touches FSws and FLastMs. Frames whose size
    // differs from the opened size are skipped.
    bool Convert(AVFrame* frame, TFrame& out) {
        if (frame->width != FWidth || frame->height != FHeight) return false;
        // The cached context is rebuilt only when its parameters change. Source and destination
        // sizes match, so only the pixel format is converted.
        FSws = Av().sws_getCachedContext(FSws, FWidth, FHeight, static_cast<AVPixelFormat>(frame->format),
                                         FWidth, FHeight, AV_PIX_FMT_0RGB32, SWS_POINT, nullptr, nullptr,
                                         nullptr);
        if (!FSws) return false;
        out.Pixels.assign(static_cast<size_t>(FWidth) * FHeight, 0);
        uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.Pixels.data())};
        // Rows are packed at 4 bytes per pixel, with no padding.
        int pitches[1] = {FWidth * 4};
        Av().sws_scale(FSws, frame->data, frame->linesize, 0, FHeight, planes, pitches);
        // The top byte of each pixel is cleared, leaving only the 24 colour bits.
        for (uint32_t& p : out.Pixels) p &= 0x00FFFFFF;
        AVStream* st = FInput.Format()->streams[FStream];
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) pts = frame->pts;
        // A frame without any timestamp takes the previous frame's time.
        if (pts == AV_NOPTS_VALUE) {
            out.Ms = FLastMs;
        } else {
            if (st->start_time != AV_NOPTS_VALUE) pts -= st->start_time;
            out.Ms = Av().av_rescale_q(pts, st->time_base, AVRational{1, 1000});
        }
        FLastMs = out.Ms;
        return true;
    }

    std::function<std::unique_ptr<IMediaReader>()> FFactory;
    TFfmpegInput FInput;
    int FStream = -1;
    AVCodecContext* FCodec = nullptr;
    SwsContext* FSws = nullptr;
    int32_t FWidth = 0, FHeight = 0;
    int64_t FLength = 0, FLastMs = 0;

    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FCond;
    std::deque<TFrame> FQueue;
    TFrame FCurrent;
    bool FHaveCurrent = false, FDone = false, FStop = false;
    int64_t FSeekTo = -1;
    uint64_t FSerial = 0;
};

} // namespace

std::unique_ptr<TVideoDecoder> OpenFfmpegVideo(std::function<std::unique_ptr<IMediaReader>()> factory,
                                               std::string& error) {
    const TAvLib* av = LoadAvLib(&error);
    if (!av) return nullptr;
    // Sets the log level on each call.
    av->av_log_set_level(AV_LOG_QUIET);
    auto video = std::make_unique<TFfmpegVideo>();
    if (!video->Open(std::move(factory), error)) return nullptr;
    return video;
}

} // namespace vobe

/*
 * Connects FFmpeg's demuxer to an IMediaReader. Open wraps the reader in an AVIOContext whose read
 * and seek callbacks get this object as their opaque pointer, then opens the container and reads
 * its stream information. FPos mirrors the reader's position so relative seeks can be answered.
 * The destructor closes the container before freeing the I/O context and its buffer.
 */
#include "platform/ffmpeg_io.h"

#include <cstdio>

namespace vobe {

namespace {
constexpr int IoBufferSize = 32768;
}

std::string AvErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    Av().av_strerror(code, text, sizeof text);
    return text;
}

// Returns AVERROR_EOF when the reader gives nothing or fails, so FFmpeg sees the end of data
// rather than a zero-length read. FPos advances by the bytes actually read.
int TFfmpegInput::ReadPacket(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<TFfmpegInput*>(opaque);
    const int64_t n = self->FReader->Read(buffer, size);
    if (n <= 0) return AVERROR_EOF;
    self->FPos += n;
    return static_cast<int>(n);
}

int64_t TFfmpegInput::SeekTo(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<TFfmpegInput*>(opaque);
    const int64_t size = self->FReader->Size();
    // AVSEEK_SIZE asks only for the total size, without moving.
    if (whence & AVSEEK_SIZE) return size;
    whence &= ~AVSEEK_FORCE;
    int64_t target;
    switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = self->FPos + offset; break;
    case SEEK_END: target = size + offset; break;
    default: return -1;
    }
    // Positions outside 0..size are refused; a target equal to size is the end of the data.
    if (target < 0 || target > size) return -1;
    const int64_t pos = self->FReader->Seek(target);
    if (pos < 0) return -1;
    self->FPos = pos;
    return pos;
}

bool TFfmpegInput::Open(std::unique_ptr<IMediaReader> reader, std::string& error) {
    FReader = std::move(reader);
    FPos = 0;
    auto* buffer = static_cast<uint8_t*>(Av().av_malloc(IoBufferSize));
    if (!buffer) {
        error = "out of memory";
        return false;
    }
    // Write flag 0 with no write callback makes the context read-only. From here FIo holds the
    // buffer, and the destructor frees it through FIo.
    FIo = Av().avio_alloc_context(buffer, IoBufferSize, 0, this, &ReadPacket, nullptr, &SeekTo);
    if (!FIo) {
        Av().av_free(buffer);
        error = "out of memory";
        return false;
    }
    FFormat = Av().avformat_alloc_context();
    if (!FFormat) {
        error = "out of memory";
        return false;
    }
    FFormat->pb = FIo;
    // With the custom I/O flag, closing the format context leaves pb to be freed by the
    // destructor.
    FFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Damaged data must not make the probe read or analyse without end.
    FFormat->probesize = 1 << 20;
    FFormat->max_analyze_duration = 5 * AV_TIME_BASE;
    int r = Av().avformat_open_input(&FFormat, nullptr, nullptr, nullptr);
    if (r < 0) {
        FFormat = nullptr; // freed by the failed open
        error = AvErrorText(r);
        return false;
    }
    r = Av().avformat_find_stream_info(FFormat, nullptr);
    if (r < 0) {
        error = AvErrorText(r);
        return false;
    }
    return true;
}

TFfmpegInput::~TFfmpegInput() {
    if (FFormat) Av().avformat_close_input(&FFormat);
    if (FIo) {
        Av().av_freep(&FIo->buffer);
        Av().avio_context_free(&FIo);
    }
}

} // namespace vobe

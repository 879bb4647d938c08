// FFmpeg input through an IMediaReader: the custom I/O context and the opened container, shared by the
// sound and video decoders. Only platform/ includes this.
#pragma once

#include <memory>
#include <string>

#include "platform/lazy_libs.h"
#include "platform/media_decoder.h"

namespace vobe {

class TFfmpegInput {
public:
    // Opens the container and reads its stream information; false with `error` set when FFmpeg finds
    // no media in the data.
    bool Open(std::unique_ptr<IMediaReader> reader, std::string& error);
    ~TFfmpegInput();
    AVFormatContext* Format() const { return FFormat; }

private:
    static int ReadPacket(void* opaque, uint8_t* buffer, int size);
    static int64_t SeekTo(void* opaque, int64_t offset, int whence);

    std::unique_ptr<IMediaReader> FReader;
    int64_t FPos = 0;
    AVIOContext* FIo = nullptr;
    AVFormatContext* FFormat = nullptr;
};

std::string AvErrorText(int code);

} // namespace vobe

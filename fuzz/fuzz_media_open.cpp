// Opening media through the decoding binding on arbitrary bytes: a sound decoded to its end (at most
// a few seconds of it) or a refusal, and a video's first frames or a refusal; never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/stream.h"
#include "media/sound_source.h"
#include "platform/media_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vobe;
    std::string error;
    auto bytes = std::make_shared<std::vector<uint8_t>>(data, data + size);
    auto stream = [bytes] {
        auto s = std::make_unique<TMemoryStream>();
        s->Write(bytes->data(), static_cast<int64_t>(bytes->size()));
        s->Seek(0, soBeginning);
        return s;
    };
    if (std::unique_ptr<TPcmSource> pcm = OpenSound(stream(), 44100, error)) {
        std::vector<float> buffer(4096 * 2);
        int64_t total = 0;
        while (total < 44100 * 4) {
            const int32_t n = pcm->Read(buffer.data(), 4096);
            if (n <= 0) break;
            total += n;
        }
        pcm->SeekFrame(0);
        pcm->Read(buffer.data(), 16);
        (void)pcm->AtEnd();
    }
    if (std::unique_ptr<TVideoDecoder> video =
            OpenFfmpegVideo([&] { return StreamReader(stream()); }, error)) {
        std::vector<uint32_t> pixels;
        uint64_t serial = 0;
        for (int64_t ms : {0, 40, 80, 10})
            if (video->FrameAt(ms, pixels, serial) &&
                pixels.size() != static_cast<size_t>(video->Width()) * video->Height())
                __builtin_trap();
    }
    return 0;
}

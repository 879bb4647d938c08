// The wave reader on arbitrary bytes: a layout whose samples can all be read, or a refusal.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/stream.h"
#include "media/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vobe::TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
    vobe::TWaveLayout layout;
    try {
        if (!vobe::ReadWaveLayout(stream, layout) || !vobe::IsPlainPcm(layout.Format)) return 0;
        std::unique_ptr<vobe::TPcmSource> pcm = vobe::WavePcmSource(stream, layout);
        std::vector<float> buffer(512 * 2);
        volatile float sum = 0;
        while (int32_t n = pcm->Read(buffer.data(), 512))
            for (int32_t i = 0; i < n * pcm->Channels(); ++i) sum = sum + buffer[static_cast<size_t>(i)];
        pcm->SeekFrame(pcm->LengthFrames() / 2);
        pcm->Read(buffer.data(), 512);
    } catch (const vobe::EVobeError&) {
    }
    return 0;
}

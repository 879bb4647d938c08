/*
 * Turns a media name into a stream, and a stream into decoded sound. OpenMediaStream chooses a
 * disk file or the file manager's entry by IsFullPath. OpenSound tries the stream as a plain PCM
 * wave first; anything else is rewound and handed to the FFmpeg decoder through a TStreamReader.
 * The two local adapters turn the stream's EVobeError exceptions into plain return values (0 bytes
 * read, -1 from a seek, 0 frames), so the decoders see a short read where the stream would have
 * thrown.
 */
#include "media/sound_source.h"

#include "archive/big_stream.h"
#include "archive/file_manager.h"
#include "archive/stream.h"
#include "media/wave_file.h"
#include "platform/cp932.h"
#include "platform/trace.h"

namespace vobe {

namespace {

// FStream is declared before FOwned, so in the owning constructor FStream binds to *s before s is
// moved into FOwned; swapping the two members would dereference a moved-from pointer.
class TStreamReader : public IMediaReader {
public:
    explicit TStreamReader(TStream& s) : FStream(s) {}
    TStreamReader(std::unique_ptr<TStream> s) : FStream(*s), FOwned(std::move(s)) {}
    int64_t Read(void* buffer, int64_t count) override {
        // A failed read is reported as 0 bytes, which the reader cannot tell apart from the end of
        // the data.
        try {
            return FStream.Read(buffer, count);
        } catch (const EVobeError&) {
            return 0;
        }
    }
    int64_t Seek(int64_t position) override {
        try {
            // The result is the stream's new position, or -1 when the stream threw.
            return FStream.Seek(position, soBeginning);
        } catch (const EVobeError&) {
            return -1;
        }
    }
    int64_t Size() override { return FStream.GetSize(); }

private:
    TStream& FStream;
    std::unique_ptr<TStream> FOwned;
};

// A plain PCM wave together with the stream it reads.
class TOwnedWave : public TPcmSource {
public:
    // FStream is declared before FPcm, so the stream exists when WavePcmSource borrows it, and
    // FPcm is destroyed first, so the wave reader never outlives its stream.
    TOwnedWave(std::unique_ptr<TStream> s, const TWaveLayout& l)
        : FStream(std::move(s)), FPcm(WavePcmSource(*FStream, l)) {}
    int32_t Channels() const override { return FPcm->Channels(); }
    int32_t Rate() const override { return FPcm->Rate(); }
    int64_t LengthFrames() const override { return FPcm->LengthFrames(); }
    int32_t Read(float* out, int32_t frames) override {
        try {
            return FPcm->Read(out, frames);
        } catch (const EVobeError&) {
            return 0;
        }
    }
    bool AtEnd() override { return FPcm->AtEnd(); }
    bool SeekFrame(int64_t frame) override { return FPcm->SeekFrame(frame); }

private:
    std::unique_ptr<TStream> FStream;
    std::unique_ptr<TPcmSource> FPcm;
};

} // namespace

bool IsFullPath(const std::string& name) {
    // "/a.ogg", "\\a.ogg" and "C:a.ogg" count as full paths; "a.ogg" and the empty name do not.
    return (!name.empty() && (name[0] == '\\' || name[0] == '/')) || (name.size() > 1 && name[1] == ':');
}

std::unique_ptr<TStream> OpenMediaStream(const std::string& name) {
    // A full path opens the disk file directly and never needs the file manager.
    if (IsFullPath(name)) return std::make_unique<TFileRangeStream>(name, 0, 0);
    // Callers such as TVideoItem::Open catch this EVobeError.
    if (!FileManager) throw EVobeError(SJ("ファイルマネージャがありません"));
    return FileManager->OpenRangeStream(name);
}

std::unique_ptr<IMediaReader> StreamReader(TStream& s) {
    return std::make_unique<TStreamReader>(s);
}
std::unique_ptr<IMediaReader> StreamReader(std::unique_ptr<TStream> s) {
    return std::make_unique<TStreamReader>(std::move(s));
}

std::unique_ptr<TPcmSource> OpenSound(std::unique_ptr<TStream> stream, int32_t outRate, std::string& error) {
    try {
        TWaveLayout layout;
        // Only a plain PCM wave at the requested rate is read directly. With outRate 44100, a
        // 22050 Hz wave fails this test and goes to FFmpeg for resampling; outRate 0 accepts any
        // rate.
        if (ReadWaveLayout(*stream, layout) && IsPlainPcm(layout.Format) &&
            (outRate == 0 || layout.Format.SamplesPerSec == static_cast<uint32_t>(outRate)))
            return std::make_unique<TOwnedWave>(std::move(stream), layout);
        // ReadWaveLayout moved the stream position, so it is rewound to give FFmpeg the file from
        // its first byte.
        stream->Seek(0, soBeginning);
    } catch (const EVobeError& e) {
        // An exception thrown while probing ends the call with null; FFmpeg is not tried in that
        // case.
        error = SjisToUtf8(e.Message());
        return nullptr;
    }
    return OpenFfmpegSound(StreamReader(std::move(stream)), outRate, error);
}

void TraceMediaError(const std::string& name, const std::string& detail) {
    // Nothing is built unless the log is active; the UTF-8 detail is converted back with
    // Utf8ToSjis before it joins the message.
    if (VobeLogActive())
        VobeLogWrite(SJ("サウンドデータが不正です") + ": " + name + " (" + Utf8ToSjis(detail) + ")");
}

} // namespace vobe

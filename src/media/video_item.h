// Video items: a video decoded on its own thread, its sound played through the audio output. The
// sound (or, without one, silence of the video's length) is the item's clock: the frame shown is the
// one at the sound's position, so picture and sound stay together and headless runs are exact.
#pragma once

#include <memory>
#include <vector>

#include "core/containers.h"
#include "media/sound_items.h"

namespace vobe {

class TStream;
class TVideoDecoder;

// The end is reported once per end, like the sound items' (the video manager has no enabled switch,
// so Play always starts).
class TVideoItem : public TLibSoundItem {
public:
    TVideoItem(TMediaManager& manager, bool windowed, const std::string& name);
    ~TVideoItem() override;
    bool IsPlaying() override { return FPlayer.IsPlaying() && !FPlayer.IsPaused(); }

    // A frame other than the one last taken is due.
    bool NeedsPaint();
    // The current frame, SourceWidth × SourceHeight pixels 0x00RRGGBB (empty before the first frame).
    const std::vector<uint32_t>& FrameDC();
    int32_t SourceWidth() const { return FWidth; }
    int32_t SourceHeight() const { return FHeight; }
    // The overlay form draws the same frames in the component, so the rectangles are only kept.
    void SetRect(const TRect& source, const TRect& dest);
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool on) { FVisible = on; }
    bool Windowed() const { return FWindowed; }

private:
    struct TOpened {
        std::unique_ptr<TVideoDecoder> Decoder;
        std::unique_ptr<TPcmSource> Sound;
    };
    static TOpened Open(const std::string& name);
    TVideoItem(TMediaManager& manager, bool windowed, TOpened opened);
    void Fetch();

    std::unique_ptr<TVideoDecoder> FDecoder;
    std::vector<uint32_t> FFrame;
    uint64_t FSerial = 0, FTaken = 0;
    int32_t FWidth = 0, FHeight = 0;
    bool FVisible = false, FWindowed = false;
};

class TVideoManager : public TMediaManager {
public:
    TVideoManager() { FHasEnabled = false; }
    TDMediaItem* Add(const std::string& name) override { return Add(name, true); }
    TVideoItem* Add(const std::string& name, bool windowed);
    // Around a change of display mode.
    void SuspendAll() { Suspend(); }
    void ResumeAll() { Resume(); }
};

} // namespace vobe

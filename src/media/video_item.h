// Video items: a video decoded on its own thread, its sound played through the audio output. The
// sound (or, without one, silence of the video's length) is the item's clock: the frame shown is the
// one at the sound's position, so picture and sound stay together and headless runs are exact.
#pragma once

#include <memory>
#include <vector>

#include "archive/containers.h"
#include "media/media_item.h"
#include "media/sound_player.h"

namespace vobe {

class TStream;
class TVideoDecoder;

class TVideoItem : public TDMediaItem {
public:
    TVideoItem(TMediaManager& manager, bool windowed, const std::string& name);
    ~TVideoItem() override;

    bool GetAutoRepeat() override { return FPlayer->GetAutoRepeat(); }
    void SetAutoRepeat(bool on) override { FPlayer->SetAutoRepeat(on); }
    int32_t GetPan() override { return FPlayer->GetPan(); }
    int32_t GetVolume() override { return FPlayer->GetVolume(); }
    void SetPan(int32_t pan) override { FPlayer->SetPan(pan); }
    void SetVolume(int32_t v) override { FPlayer->SetVolume(v); }
    int32_t GetPosition() override { return FPlayer->GetPosition(); }
    void SetPosition(int32_t ms) override;
    int32_t GetLength() override { return FPlayer->GetLength(); }
    // Reported once per end.
    bool IsEnd() override;
    bool PeekEnd() override { return !FEndReported && FPlayer->IsEnd(); }
    bool IsPlaying() override { return FPlayer->IsPlaying() && !FPlayer->IsPaused(); }
    bool IsPaused() override { return FPlayer->IsPaused(); }
    void Play() override;
    void Pause() override { FPlayer->Pause(); }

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
    void Fetch();

    std::unique_ptr<TVideoDecoder> FDecoder;
    std::unique_ptr<TSoundPlayer> FPlayer;
    std::vector<uint32_t> FFrame;
    uint64_t FSerial = 0, FTaken = 0;
    int32_t FWidth = 0, FHeight = 0;
    bool FEndReported = false, FVisible = false, FWindowed = false;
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

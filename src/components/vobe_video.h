// The video component: one video shown as an overlay over the panel or as frames copied into its
// picture. The media item comes from the video manager.
#pragma once

#include <memory>

#include "components/vobe_image.h"
#include "components/vobe_mixer.h"
#include "graphics/dibx.h"

namespace vobe {

class TVideoItem;

class TVobeVideo : public TVobeCustomImage {
public:
    using TVobeCustomImage::TVobeCustomImage;
    ~TVobeVideo() override;

    std::string Source;
    uint8_t PlayState = 2;
    bool Repeat = false, Paused = false;
    int32_t Volume = 0, Balance = 0;
    int32_t Delay = 0;
    int32_t StartPosition = 0;
    bool AutoScrap = false;
    std::string PlayEndHandler, IdleHandler;
    int32_t StartTime = 0;
    bool RewindOnLoad = false, MuteOnLoad = false;
    bool Overlay = true; // shown through the video renderer's own rectangle
    int32_t LastFrameCheck = 0;

    uint8_t GetCompoType() override { return ctVideo; }
    // The item from the video manager, the frame surface (the video's size, the display's depth; the
    // control's picture) and the running fade.
    TVideoItem* Item = nullptr;
    std::unique_ptr<TDIBX> FrameSurface;
    std::unique_ptr<TVobeMixer> Mixer;

    // The overlay follows every change of the placement. Overlay videos are drawn from the same
    // frames as copied ones; the overlay only decides whether the item counts as visible.
    virtual void PlaceOverlay();

    std::string GetSource() override { return Source; }
    void SetSource(const std::string& v) override;
    void SetLeft(int32_t v) override;
    void SetTop(int32_t v) override;
    void SetZoomX(int32_t v) override;
    void SetZoomY(int32_t v) override;
    void SetOffsetX(int32_t v) override;
    void SetOffsetY(int32_t v) override;
    void SetVisible(bool v) override;
    void SetPlusX(int32_t v) override;
    void SetPlusY(int32_t v) override;
    VOBE_FIELD_PROPERTY(Int, Delay, Delay)
    bool GetPaused() override { return Paused; }
    void SetPaused(bool v) override;
    int32_t GetVolume() override { return Volume; }
    void SetVolume(int32_t v) override;
    bool GetRepeat() override { return Repeat; }
    void SetRepeat(bool v) override;
    int32_t GetBalance() override { return Balance; }
    void SetBalance(int32_t v) override;
    // The item's position and length (0 without an item).
    int32_t GetIndex() override;
    void SetIndex(int32_t v) override;
    int32_t GetCount() override;
    VOBE_FIELD_PROPERTY(Str, OnPlayEnd, PlayEndHandler)
    VOBE_FIELD_PROPERTY(Flag, AutoScrap, AutoScrap)
    VOBE_FIELD_PROPERTY(Str, OnIdle, IdleHandler)
    void SetAniPaused(bool v) override;
    bool GetPlaying() override;
    VOBE_FIELD_PROPERTY(Flag, RewindOnLoad, RewindOnLoad)
    bool GetOverlay() override { return Overlay; }
    void SetOverlay(bool v) override;
    VOBE_FIELD_PROPERTY(Flag, MuteOnLoad, MuteOnLoad)
    int32_t GetPlayState() override { return PlayState; }
    void SetPlayState(int32_t state) override;
    void Restart() override;
    bool Update() override;
    void Draw() override;
    void CabinetEnter() override;
    void CabinetLeave() override;
    void ReleaseSurfaces() override;
    void RestoreSurfaces() override;

    void SaveToStream(TStream& s) override;
    void LoadFromStream(TStream& s, int32_t version) override;

private:
    int32_t Mapped() const;
    void ReleaseItem();
    void MakeFrameSurface();
    void PauseChanged(bool wasPaused);
};

} // namespace vobe

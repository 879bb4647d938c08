/*
 * Shows one video from the video manager: each frame is copied from the item into FrameSurface,
 * which is lent to the image base as its picture, and Overlay only decides whether the item counts
 * as visible. PlayState uses the sound's codes (0 playing, 1 fading in, 2 stopped, 3 fading out).
 * SetPlayState creates the item, sizes the control from the source size and the zoom, and starts
 * fades. Update keeps the overlay's visibility in line, repaints when a frame needs it, handles
 * the end and reports a finished fade-out for removal. Losing surfaces drops the frame surface,
 * and restoring them rebuilds it; entering a cabinet pauses the item.
 */
#include "components/vobe_video.h"

#include <algorithm>
#include <cstring>

#include "archive/file_manager.h"
#include "archive/stream.h"
#include "components/vobe_sound.h"
#include "core/error.h"
#include "framework/vobe_base_list.h"
#include "framework/vobe_initialize.h"
#include "graphics/dibx.h"
#include "media/media_managers.h"
#include "media/video_item.h"
#include "platform/globals.h"
#include "platform/timer.h"

namespace vobe {

TVobeVideo::~TVobeVideo() {
    ReleaseItem();
}

int32_t TVobeVideo::Mapped() const {
    return MapVolume(Volume, false);
}

void TVobeVideo::ReleaseItem() {
    Mixer.reset();
    // LentPicture is cleared before FrameSurface is freed, so the picture does not point at a
    // freed surface; the item is removed only if the manager exists and still holds it.
    LentPicture = nullptr;
    if (Item && IsMediaManager(reinterpret_cast<TMediaManager*>(VideoMan)) &&
        static_cast<TMediaManager*>(VideoMan)->Contains(Item))
        static_cast<TMediaManager*>(VideoMan)->Remove(Item);
    Item = nullptr;
    FrameSurface.reset();
}

void TVobeVideo::MakeFrameSurface() {
    FrameSurface = std::make_unique<TDIBX>();
    // Each side is at least 1 pixel, even without an item, and the depth follows the panel;
    // FrameSurface keeps ownership of what is lent.
    FrameSurface->SetSize(std::max(1, Item ? Item->SourceWidth() : 1),
                          std::max(1, Item ? Item->SourceHeight() : 1), PanelBitCount());
    LentPicture = FrameSurface.get();
}

void TVobeVideo::SetSource(const std::string& v) {
    if (v == Source) return;
    // The pause flags and StartPosition are kept; only the item goes, and the state becomes
    // stopped.
    Source = v;
    ReleaseItem();
    PlayState = 2;
}

// ---- playing -------------------------------------------------------------------------------------------

void TVobeVideo::SetPlayState(int32_t state) {
    Mixer.reset();
    PlayState = static_cast<uint8_t>(state);
    if (PlayState == 0 || PlayState == 1) {
        if (Item) return;
        if (!VideoMan || !(FileManager && FileManager->Exists(Source))) return;
        try {
            // A file that cannot be opened leaves no item, and nothing plays.
            Item = VideoMan->Add(Source, !Overlay);
        } catch (const EVobeError&) {
            Item = nullptr;
        }
        if (!Item) return;
        Item->SetAutoRepeat(Repeat);
        MakeFrameSurface();
        if (Overlay && Visible) PlaceOverlay();
        // Zoom 256 is the source size: with ZoomX 512 a 320-pixel source is 640 wide.
        Width = ZoomX * Item->SourceWidth() / 256;
        Height = ZoomY * Item->SourceHeight() / 256;
        Invalidate();
        Item->SetPan(Balance);
        StartTime = GameClock;
    } else if (PlayState == 2) {
        if (Item) {
            // The old area is repainted before the item and its frame surface go; StartPosition is
            // cleared only when there was an item.
            Invalidate();
            ReleaseItem();
            StartPosition = 0;
        }
    }
    switch (PlayState) {
    case 0:
        if (!Item) return;
        Item->SetVolume(Mapped());
        Item->Play();
        if (Paused || AniPaused) Item->Pause();
        if (StartPosition >= 1) Item->SetPosition(StartPosition);
        break;
    case 1:
        // A paused fade-in gets no mixer; PauseChanged starts it when the pause ends.
        if (Item && !Paused && !AniPaused)
            Mixer = std::make_unique<TVobeMixerFadein>(Item, Mapped(), Delay, false);
        break;
    case 3:
        if (!Item) {
            // Without an item a fade-out deletes the control at once.
            if (Owner) Owner->MarkDeleted(this);
            return;
        }
        // The fade keeps the item; the control goes when it ends.
        Mixer = std::make_unique<TVobeMixerFadeout>(Item, Delay, false);
        StartPosition = 0;
        break;
    default: break;
    }
}

void TVobeVideo::Restart() {
    StartPosition = 0;
    Paused = false;
    SetPlayState(1);
    if (!Item) return;
    Mixer.reset();
    // With a Delay the item is paused, silenced and rewound before the fade-in. Otherwise it plays
    // from 0 at the mapped volume, and is resumed if it was paused or stopped.
    if (Delay > 0) {
        Item->Pause();
        Item->SetVolume(-10000);
        Item->SetPosition(0);
        Mixer = std::make_unique<TVobeMixerFadein>(Item, Mapped(), Delay, false);
    } else {
        Item->SetVolume(Mapped());
        Item->SetPosition(0);
        if (Item->IsPaused() || !Item->IsPlaying()) Item->Play();
    }
}

bool TVobeVideo::Update() {
    bool remove = false;
    if (Item) {
        // The overlay is placed again whenever the control's showing state and the item's
        // visibility differ.
        if (Overlay && IsShowing() != Item->GetVisible()) PlaceOverlay();
        const int32_t now = static_cast<int32_t>(TimeGetTime());
        // Frames are checked at most once per 33 ms, and only a frame that needs painting
        // invalidates the control.
        if (now - LastFrameCheck > 32) {
            LastFrameCheck = now;
            if (Item->NeedsPaint()) Invalidate();
        }
        // A non-repeating end marks the control deleted under AutoScrap, and otherwise posts
        // PR_ONPLAYEND.
        if (Item->IsEnd() && !Repeat) {
            if (AutoScrap) {
                if (Owner) Owner->MarkDeleted(this);
            } else {
                PostEvent(PR_ONPLAYEND, PlayEndHandler, {}, false);
            }
        }
    }
    // A finished fade-out repaints the area and returns true for removal; a finished fade-in only
    // drops the mixer.
    if (Mixer && Mixer->Step()) {
        if (Mixer->IsFadeOut()) {
            Invalidate();
            remove = true;
        }
        Mixer.reset();
    }
    return remove;
}

void TVobeVideo::Draw() {
    if (Item && FrameSurface && Item->NeedsPaint()) {
        const std::vector<uint32_t>& frame = Item->FrameDC();
        const int32_t w = FrameSurface->Width(), h = FrameSurface->Height();
        // Frames are copied only when the pixel count matches the surface, so a frame of another
        // size leaves the last picture; a null row from Lock stops the copy.
        if (frame.size() == static_cast<size_t>(w) * h) {
            // Storage of 32 bits is copied row by row as it is; other depths are packed into 16
            // bits.
            const int32_t bits = FrameSurface->StorageBitCount() == 32 ? 32 : FrameSurface->BitCount();
            for (int32_t y = 0; y < h; ++y) {
                uint8_t* row = FrameSurface->Lock(0, y);
                if (!row) break;
                const uint32_t* src = frame.data() + static_cast<size_t>(y) * w;
                if (bits == 32) {
                    std::memcpy(row, src, static_cast<size_t>(w) * 4);
                    continue;
                }
                auto* out = reinterpret_cast<uint16_t*>(row);
                for (int32_t x = 0; x < w; ++x) {
                    const uint32_t c = src[x];
                    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                    // 0xFF8040 (r 255, g 128, b 64) packs as 31<<11 | 32<<5 | 8 = 64520 at 16
                    // bits, and as 31<<10 | 16<<5 | 8 = 32264 otherwise.
                    out[x] = static_cast<uint16_t>(bits == 16 ? (r >> 3) << 11 | (g >> 2) << 5 | b >> 3
                                                              : (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
                }
            }
        }
    }
    // The base draws the picture, which is FrameSurface while an item exists.
    TVobeCustomImage::Draw();
}

void TVobeVideo::PlaceOverlay() {
    if (Item) Item->SetVisible(IsShowing());
}

// ---- properties ----------------------------------------------------------------------------------------

void TVobeVideo::SetPaused(bool v) {
    if (v == Paused) return;
    // PauseChanged acts only when the combined pause of both flags changes; setting AniPaused
    // while Paused is already true leaves the item alone.
    const bool was = Paused || AniPaused;
    Paused = v;
    PauseChanged(was);
}

void TVobeVideo::SetAniPaused(bool v) {
    if (v == AniPaused) return;
    const bool was = Paused || AniPaused;
    AniPaused = v;
    PauseChanged(was);
}

void TVobeVideo::PauseChanged(bool wasPaused) {
    const bool now = Paused || AniPaused;
    if (!Item || now == wasPaused) return;
    // Unpausing in state 1 starts a new fade-in instead of plain play.
    if (now)
        Item->Pause();
    else if (PlayState == 1)
        Mixer = std::make_unique<TVobeMixerFadein>(Item, Mapped(), Delay, false);
    else
        Item->Play();
}

void TVobeVideo::SetVolume(int32_t v) {
    // Without an equality test the item volume is reapplied even for the same value; a fade-out
    // keeps its own target.
    Volume = v;
    if (!Item) return;
    Item->SetVolume(Mapped());
    if (Mixer && !Mixer->IsFadeOut()) Mixer->To = Mapped();
}

void TVobeVideo::SetRepeat(bool v) {
    const bool was = Repeat;
    Repeat = v;
    if (!Item) return;
    Item->SetAutoRepeat(v);
    // Turning repeat on at the end of an unpaused video rewinds it to 0.
    if (v && !was && !Paused && Item->GetPosition() >= Item->GetLength() - 1) Item->SetPosition(0);
}

int32_t TVobeVideo::GetIndex() {
    return Item ? Item->GetPosition() : 0;
}

void TVobeVideo::SetIndex(int32_t v) {
    // The value also becomes the start position for the next item; unlike the sound, the seek does
    // not resume playback.
    StartPosition = v;
    if (Item) Item->SetPosition(v);
}

int32_t TVobeVideo::GetCount() {
    return Item ? Item->GetLength() : 0;
}

void TVobeVideo::SetOverlay(bool v) {
    if (v == Overlay) return;
    Overlay = v;
    if (!Item) return;
    // The video starts again in the other form at the same place.
    const int32_t p = Item->GetPosition();
    SetPlayState(2);
    StartPosition = p;
    SetPlayState(0);
}

void TVobeVideo::CabinetEnter() {
    TVobeCustomImage::CabinetEnter();
    // Only videos running by themselves (state 0 or 1, not paused) are paused on entry and resumed
    // on leave, so a user's pause survives.
    if (Item && !Paused && !AniPaused && PlayState < 2) Item->Pause();
}

void TVobeVideo::CabinetLeave() {
    TVobeCustomImage::CabinetLeave();
    if (Item && !Paused && !AniPaused && PlayState < 2) Item->Play();
}

void TVobeVideo::ReleaseSurfaces() {
    TVobeCustomImage::ReleaseSurfaces();
    // The picture pointer goes with the frame surface; RestoreSurfaces rebuilds both only while an
    // item exists.
    LentPicture = nullptr;
    FrameSurface.reset();
}

void TVobeVideo::RestoreSurfaces() {
    TVobeCustomImage::RestoreSurfaces();
    if (Item) MakeFrameSurface();
}

void TVobeVideo::SetLeft(int32_t v) {
    // Each placement setter places the overlay again so the item's visibility follows the control.
    TVobeCustomImage::SetLeft(v);
    if (Overlay) PlaceOverlay();
}
void TVobeVideo::SetTop(int32_t v) {
    TVobeCustomImage::SetTop(v);
    if (Overlay) PlaceOverlay();
}
void TVobeVideo::SetOffsetX(int32_t v) {
    TVobeCustomImage::SetOffsetX(v);
    if (Overlay) PlaceOverlay();
}
void TVobeVideo::SetOffsetY(int32_t v) {
    TVobeCustomImage::SetOffsetY(v);
    if (Overlay) PlaceOverlay();
}
void TVobeVideo::SetVisible(bool v) {
    TVobeCustomImage::SetVisible(v);
    if (Overlay) PlaceOverlay();
}
void TVobeVideo::SetPlusX(int32_t v) {
    TVobeCustomImage::SetPlusX(v);
    if (Overlay) PlaceOverlay();
}
void TVobeVideo::SetPlusY(int32_t v) {
    TVobeCustomImage::SetPlusY(v);
    if (Overlay) PlaceOverlay();
}

// Without an item the video has no size.
void TVobeVideo::SetZoomX(int32_t v) {
    v = std::max(v, 1);
    if (v == ZoomX) return;
    // The old area is invalidated before the size changes; afterwards overlays are placed again
    // instead of repainted.
    Invalidate();
    ZoomX = v;
    if (Item)
        Width = Item->SourceWidth() * ZoomX / 256;
    else
        Width = Height = 0;
    if (Overlay)
        PlaceOverlay();
    else
        Invalidate();
}

void TVobeVideo::SetZoomY(int32_t v) {
    v = std::max(v, 1);
    if (v == ZoomY) return;
    Invalidate();
    ZoomY = v;
    if (Item)
        Height = Item->SourceHeight() * ZoomY / 256;
    else
        Width = Height = 0;
    if (Overlay)
        PlaceOverlay();
    else
        Invalidate();
}

void TVobeVideo::SetBalance(int32_t v) {
    // Balance is only stored; the item gets it as pan the next time one is created.
    Balance = std::clamp(v, -10000, 10000);
}

bool TVobeVideo::GetPlaying() {
    // Computed from the flags and the position: at position 999 of 1000 the video is not playing
    // unless Repeat. Without an item both are 0, so an unpaused video then counts as playing only
    // with Repeat.
    return !Paused && !AniPaused && (Repeat || GetIndex() < GetCount() - 1);
}

void TVobeVideo::SaveToStream(TStream& s) {
    // The field order must match LoadFromStream.
    TVobeCustomImage::SaveToStream(s);
    WriteStr(s, Source);
    WriteBool(s, Repeat);
    WriteBool(s, AutoScrap);
    WriteBool(s, Paused);
    WriteInt32(s, Volume);
    WriteInt32(s, Balance);
    WriteInt32(s, Delay);
    WriteInt32(s, GetIndex());
    WriteByte(s, PlayState);
    WriteStr(s, PlayEndHandler);
    WriteStr(s, IdleHandler);
    WriteBool(s, RewindOnLoad);
    WriteBool(s, Overlay);
    WriteBool(s, MuteOnLoad);
}

void TVobeVideo::LoadFromStream(TStream& s, int32_t version) {
    TVobeCustomImage::LoadFromStream(s, version);
    const std::string source = ReadStr(s);
    Repeat = ReadBool(s);
    AutoScrap = ReadBool(s);
    const bool paused = ReadBool(s);
    Volume = ReadInt32(s);
    Balance = ReadInt32(s);
    const int32_t delay = ReadInt32(s);
    const int32_t position = ReadInt32(s);
    const uint8_t state = ReadByte(s);
    PlayEndHandler = ReadStr(s);
    IdleHandler = ReadStr(s);
    // RewindOnLoad needs a version above 107, Overlay 112 or above, and MuteOnLoad above 128;
    // older files keep the current RewindOnLoad and Overlay.
    if (version > 107) RewindOnLoad = ReadBool(s);
    if (version >= 112) Overlay = ReadBool(s);
    MuteOnLoad = version > 128 ? ReadBool(s) : false;
    if (MuteOnLoad) Volume = 0;
    Delay = 0;
    SetSource(source);
    StartPosition = RewindOnLoad ? 0 : position;
    // Paused is set after SetSource and before SetPlayState, so a restored playing video is paused
    // right after it starts.
    Paused = paused;
    // A saved fade-out first starts the video so that SetPlayState(3) has an item; Delay is
    // restored before the final call so fades use the saved duration.
    if (state == 3) SetPlayState(0);
    Delay = delay;
    SetPlayState(state);
}

} // namespace vobe

/*
 * Bends what the children draw into a moving horizontal sine wave. While Amp is not 0 the children
 * draw into WaveSurface, which forwards to the parent's surface with each row shifted by its entry
 * in Offsets. Update advances Phase from the frame time and Delay, then recomputes the offsets.
 * PlaceSurface keeps the wave surface at the control's screen position and size.
 */
#include "components/vobe_wave.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "archive/stream.h"
#include "framework/vobe_base_list.h"
#include "graphics/dibx.h"
#include "platform/globals.h"

namespace vobe {

TVobeWave::TVobeWave(TVobeBaseList* owner)
    : TVobeControl(owner), WaveSurface(std::make_unique<TDIBXWave>()) {}

TVobeWave::~TVobeWave() = default;

void TVobeWave::PlaceSurface() {
    WaveSurface->OriginX = GetScreenLeft();
    WaveSurface->OriginY = GetScreenTop();
    // Rows are clamped to 0..MaxRows, and the offsets are recomputed only after a resize.
    const int32_t rows = std::clamp(Height, 0, MaxRows);
    if (WaveSurface->Width() != Width || WaveSurface->Height() != rows) {
        WaveSurface->SetSize(Width, rows, 0);
        ComputeOffsets();
    }
}

void TVobeWave::PositionChanged() {
    TVobeControl::PositionChanged();
    PlaceSurface();
}

TCustomDIBX* TVobeWave::GetSurface() {
    if (Amp == 0) return TVobeControl::GetSurface();
    return WaveSurface.get();
}

bool TVobeWave::ComputeOffsets() {
    bool changed = false;
    // Phase 64 of 256 is a quarter turn. With WaveLen 200, Amp 10 and phase 0, row 50 gets
    // round(sin(pi/2)*10) = 10; the clamp keeps the cast to int32 in range.
    const double phase = 2 * std::numbers::pi * Phase / 256.0;
    const double step = 2 * std::numbers::pi / std::max(WaveLen, 1);
    for (size_t i = 0; i < WaveSurface->Offsets.size(); ++i) {
        const double v = std::nearbyint(std::sin(phase + static_cast<double>(i) * step) * Amp);
        const int32_t o = static_cast<int32_t>(std::clamp(v, -1e9, 1e9));
        if (o != WaveSurface->Offsets[i]) {
            WaveSurface->Offsets[i] = o;
            changed = true;
        }
    }
    return changed;
}

void TVobeWave::Draw() {
    // Target and clip are renewed on each draw; with no base surface nothing is drawn, not even
    // the children.
    if (Amp != 0) {
        TCustomDIBX* base = TVobeControl::GetSurface();
        if (!base) return;
        WaveSurface->SetTarget(base);
        WaveSurface->ClipRect = base->ClipRect;
    }
    DrawChildren();
}

bool TVobeWave::Update() {
    WaveSurface->SetTarget(TVobeControl::GetSurface());
    if (TVobeControl::Update()) return true;
    if (AniPaused) return false;
    PlaceSurface();
    // Time is counted in 256ths: Delay 2000 and a 20 ms frame give 5120/2000 = 2 steps with 1120
    // carried over, so about 256 steps pass per Delay ms.
    const int64_t a = int64_t{FrameDelta} * 256 + PhaseAccum;
    const int64_t delay = std::max(Delay, 1);
    int64_t steps = a / delay;
    PhaseAccum = static_cast<int32_t>(a % delay);
    if (steps > 0) {
        // The phase runs in 255 steps, one short of the sine table's 256.
        int64_t p = Phase - steps % 255;
        while (p < 0) p += 255;
        Phase = static_cast<int32_t>(p);
    }
    // Only a changed offset repaints the wave.
    if (ComputeOffsets()) Invalidate();
    return false;
}

void TVobeWave::SetLeft(int32_t v) {
    TVobeControl::SetLeft(v);
    PlaceSurface();
}

void TVobeWave::SetTop(int32_t v) {
    TVobeControl::SetTop(v);
    PlaceSurface();
}

void TVobeWave::SetWidth(int32_t v) {
    TVobeControl::SetWidth(v);
    PlaceSurface();
}

void TVobeWave::SetHeight(int32_t v) {
    TVobeControl::SetHeight(v);
    PlaceSurface();
}

void TVobeWave::NotifyDirty(const TRect& r) {
    // What is drawn inside is moved up to Amp pixels sideways: the widened area is repainted too.
    const TRect wide = ScreenBounds(int64_t{r.Left} - Amp, r.Top,
                                    int64_t{r.Right} - r.Left + 2 * int64_t{Amp}, int64_t{r.Bottom} - r.Top);
    if (Amp != 0)
        if (TVobeBase* base = GetBase()) base->AddDirtyRect(wide);
    TVobeControl::NotifyDirty(wide);
}

void TVobeWave::SaveToStream(TStream& s) {
    TVobeControl::SaveToStream(s);
    WriteInt32(s, Amp);
    WriteInt32(s, WaveLen);
    WriteInt32(s, Delay);
    WriteStr(s, IdleHandler);
    WriteBool(s, Paused);
}

void TVobeWave::LoadFromStream(TStream& s, int32_t version) {
    TVobeControl::LoadFromStream(s, version);
    Amp = ReadInt32(s);
    WaveLen = ReadInt32(s);
    Delay = ReadInt32(s);
    // Files up to version 103 leave IdleHandler and Paused as they were. Phase is not saved, and
    // PlaceSurface sizes the surface for the loaded size.
    if (version > 103) {
        IdleHandler = ReadStr(s);
        Paused = ReadBool(s);
    }
    PlaceSurface();
}

} // namespace vobe

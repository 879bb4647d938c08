// The wave: bends everything drawn inside it into a moving horizontal sine wave.
#pragma once

#include <memory>

#include "framework/vobe_object.h"

namespace vobe {

class TDIBXWave;

class TVobeWave : public TVobeControl {
public:
    explicit TVobeWave(TVobeBaseList* owner);
    ~TVobeWave() override;

    // The children draw through it while Amp is not 0: it forwards every call to the base surface,
    // each run of rows moved by its offset.
    std::unique_ptr<TDIBXWave> WaveSurface;

    int32_t Amp = 10;      // horizontal displacement in pixels
    int32_t WaveLen = 200; // rows per wave, at least 1
    int32_t Phase = 0;     // 0-254
    int32_t PhaseAccum = 0;
    int32_t Delay = 2000; // ms per cycle, at least 1
    std::string IdleHandler;
    bool Paused = false;

    uint8_t GetCompoType() override { return ctWave; }

    // Position and size also move and size the wave surface.
    void SetLeft(int32_t v) override;
    void SetTop(int32_t v) override;
    void SetWidth(int32_t v) override;
    void SetHeight(int32_t v) override;
    int32_t GetDelay() override { return Delay; }
    void SetDelay(int32_t v) override { Delay = v < 1 ? 1 : v; }
    VOBE_FIELD_PROPERTY(Flag, Paused, Paused)
    VOBE_VISUAL_PROPERTY(Int, Amp, Amp)
    int32_t GetWaveLen() override { return WaveLen; }
    void SetWaveLen(int32_t v) override { SetVisual(WaveLen, v < 1 ? 1 : v); }
    VOBE_FIELD_PROPERTY(Str, OnIdle, IdleHandler)
    bool GetPlaying() override { return !Paused && !AniPaused; }

    // Rectangles repainted inside the wave are widened by Amp on both sides.
    void NotifyDirty(const TRect& r) override;
    // WaveSurface while Amp is not 0, else the parent's.
    TCustomDIBX* GetSurface() override;
    void Draw() override;
    bool Update() override;
    void PositionChanged() override;

    // Rows of the wave surface at most (taller waves bend their first rows only).
    static constexpr int32_t MaxRows = 1 << 16;

    void SaveToStream(TStream& s) override;
    void LoadFromStream(TStream& s, int32_t version) override;

protected:
    // Sizes the wave surface and sets its origin.
    void PlaceSurface();
    // Recomputes the row offsets from Phase, Amp and WaveLen; true when one changed.
    bool ComputeOffsets();
};

} // namespace vobe

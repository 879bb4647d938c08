// The fire: an animated flame field of OrigWidth x OrigHeight cells, scaled by the zoom. The field is
// an 8-bit heat surface stepped every 40 ms and coloured only when drawn, through the fire ramp.
//
// The noise under the flame comes from the system's generator (RandomInt, platform/globals.h), drawn
// when the field is (re)built: one value 0..8 per cell, row by row. The window starts that generator
// at 0 in deterministic runs, so a fire under a fixed clock burns the same way every run.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "framework/vobe_object.h"

namespace vobe {

class TDIBX;

class TVobeFire : public TVobeControl {
public:
    explicit TVobeFire(TVobeBaseList* owner);
    ~TVobeFire() override;

    // The power a new fire has: the one whose cooling the field is built with at creation.
    static constexpr int32_t InitialPower = 100;

    int32_t Power = InitialPower;          // 0-255: more power cools less
    int32_t OrigWidth = 0, OrigHeight = 0; // the field in cells
    int32_t ZoomX = 256, ZoomY = 256;
    std::unique_ptr<TDIBX> Heat;      // 8 bits, OrigWidth x OrigHeight; 16 is cold (not drawn)
    std::vector<uint8_t> Noise;       // OrigWidth x OrigHeight values 0..8
    std::vector<int32_t> RowCycle;    // 2 x OrigHeight: i mod OrigHeight
    std::vector<int32_t> ColumnCycle; // 2 x OrigWidth: i mod OrigWidth
    std::array<uint8_t, 256> Floor{}; // v, but 16 below 16
    std::array<uint8_t, 1024> Cool{}; // the cooling of a sum of four heats
    double FireParam = 4.5;
    int32_t RowPhase = 0, ColumnPhase = 0;
    std::string IdleHandler;
    bool Paused = false;
    int32_t Accum = 0;
    bool Initialised = false;

    uint8_t GetCompoType() override { return ctFire; }

    // The size follows the field and the zoom.
    void SetWidth(int32_t) override {}
    void SetHeight(int32_t) override {}
    int32_t GetZoomX() override { return ZoomX; }
    void SetZoomX(int32_t v) override;
    int32_t GetZoomY() override { return ZoomY; }
    void SetZoomY(int32_t v) override;
    VOBE_FIELD_PROPERTY(Flag, Paused, Paused)
    int32_t GetPower() override { return Power; }
    void SetPower(int32_t v) override;
    int32_t GetOrigWidth() override { return OrigWidth; }
    void SetOrigWidth(int32_t v) override;
    int32_t GetOrigHeight() override { return OrigHeight; }
    void SetOrigHeight(int32_t v) override;
    VOBE_FIELD_PROPERTY(Str, OnIdle, IdleHandler)
    bool GetPlaying() override { return !Paused && !AniPaused; }

    // The cooling parameter x (0.0001 when x <= 0) and the Cool table made from it.
    void SetFireParam(double x);
    // The cooling parameter of a power: 0 gives 5.5, 255 about 2.94.
    static double PowerParam(int32_t power);
    // A new field: phases 0, fresh noise, the cycles and the floor, every cell cold.
    void InitField();
    // One step of the flame (every 40 ms).
    void Step();

    bool Update() override;
    void Draw() override;

    void SaveToStream(TStream& s) override;
    void LoadFromStream(TStream& s, int32_t version) override;

    // Fields larger than this many cells are not built (the control stays empty).
    static constexpr int64_t MaxCells = int64_t{1} << 24;

protected:
    void Resize();
};

} // namespace vobe

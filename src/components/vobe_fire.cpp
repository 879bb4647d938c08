/*
 * Simulates a flame on an 8-bit heat field of OrigWidth x OrigHeight cells and draws it through a
 * colour palette, stretched to the zoomed size when that differs from the field. Changing the
 * field size marks the field unbuilt. The next Update then sizes the Heat surface and calls
 * InitField, and only after that do later Updates add up frame time and run Step every 40 ms.
 * Power sets the cooling parameter, which SetFireParam turns into the Cool table that Step reads
 * for every cell.
 */
#include "components/vobe_fire.h"

#include <algorithm>
#include <cmath>

#include "archive/stream.h"
#include "graphics/color_tables.h"
#include "graphics/dibx.h"
#include "platform/globals.h"

namespace vobe {

TVobeFire::TVobeFire(TVobeBaseList* owner) : TVobeControl(owner), Heat(std::make_unique<TDIBX>()) {
    Heat->TransparentColor = 16; // cold: never drawn
    // The power reported and the cooling of the field agree from the start.
    SetPower(InitialPower);
}

// Defined here rather than in the header because destroying the unique_ptr needs TDIBX to be
// complete, and the header only declares it.
TVobeFire::~TVobeFire() = default;

// A straight line in power: 128 gives 4.2175, 100 about 4.498 and 255 about 2.945. A lower
// parameter divides by less in the Cool table and so keeps more heat.
double TVobeFire::PowerParam(int32_t power) {
    return (128.0 - power) / 128.0 * 1.2825 + 4.2175;
}

void TVobeFire::SetFireParam(double x) {
    FireParam = x <= 0 ? 0.0001 : x;
    // Cool[s] is about s / (FireParam - bias), where the bias grows from 0 at s = 1023 to 0.05 at
    // s = 0. With power 100, s = 1023 gives 1023 / 4.498 ≈ 227.4, stored as 227. With power 255 it
    // gives about 347, which saturates to 254, as do negative or NaN results.
    for (int s = 0; s < 1024; ++s) {
        const double fade = (1023.0 - s) / 1023.0;
        // Rounded half to even, as the whole player rounds.
        const double v = std::nearbyint(s / (FireParam - fade * fade * fade * 0.05));
        Cool[static_cast<size_t>(s)] = static_cast<uint8_t>(v >= 255 || v < 0 || std::isnan(v) ? 254 : v);
    }
}

void TVobeFire::SetPower(int32_t v) {
    // Out-of-range powers are clamped, so 300 is stored as 255, and the Cool table is rebuilt at
    // once.
    Power = std::clamp(v, 0, 255);
    SetFireParam(PowerParam(Power));
}

void TVobeFire::Resize() {
    // Zoom is in 256ths: a 100-cell field at ZoomX 384 is 150 pixels wide. The 64-bit product
    // cannot overflow before the clamp.
    const int32_t w =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{OrigWidth} * ZoomX / 256, INT32_MIN, INT32_MAX));
    const int32_t h =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{OrigHeight} * ZoomY / 256, INT32_MIN, INT32_MAX));
    if (w == Width && h == Height) return;
    // Invalidated both before and after the change, so the old area and the new area are both
    // drawn again.
    Invalidate();
    Width = w;
    Height = h;
    Invalidate();
}

void TVobeFire::SetZoomX(int32_t v) {
    // The zoom is kept at 1 or more.
    ZoomX = std::max(v, 1);
    Resize();
}

void TVobeFire::SetZoomY(int32_t v) {
    ZoomY = std::max(v, 1);
    Resize();
}

void TVobeFire::SetOrigWidth(int32_t v) {
    if (v == OrigWidth) return;
    OrigWidth = v;
    // A new field size needs a new Heat surface, new noise and new cycles, so the next Update
    // rebuilds them.
    Initialised = false;
    Resize();
}

void TVobeFire::SetOrigHeight(int32_t v) {
    if (v == OrigHeight) return;
    OrigHeight = v;
    Initialised = false;
    Resize();
}

void TVobeFire::InitField() {
    // Negative sizes count as 0, which leaves every table empty and the surface untouched.
    const int32_t w = std::max(OrigWidth, 0), h = std::max(OrigHeight, 0);
    RowPhase = ColumnPhase = 0;
    Noise.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (uint8_t& n : Noise) n = static_cast<uint8_t>(RandomInt(9));
    RowCycle.resize(2 * static_cast<size_t>(h));
    // Each cycle is two periods long, so Step can read at phase + offset without a modulo. With h
    // = 3, RowCycle reads 0,1,2,0,1,2. With h = 0 the loops do not run, so nothing is taken modulo
    // zero.
    for (size_t i = 0; i < RowCycle.size(); ++i)
        RowCycle[i] = static_cast<int32_t>(i % static_cast<size_t>(h));
    ColumnCycle.resize(2 * static_cast<size_t>(w));
    for (size_t i = 0; i < ColumnCycle.size(); ++i)
        ColumnCycle[i] = static_cast<int32_t>(i % static_cast<size_t>(w));
    for (int v = 0; v < 256; ++v) Floor[static_cast<size_t>(v)] = static_cast<uint8_t>(v < 16 ? 16 : v);
    if (w > 0 && h > 0) {
        Heat->ResetClip();
        // Every cell starts at 16: cold, and not drawn.
        Heat->Fill(16);
    }
    Initialised = true;
}

void TVobeFire::Step() {
    const int32_t w = OrigWidth, h = OrigHeight;
    // Nothing is stepped until Update has sized Heat and the noise to the current field.
    if (w <= 0 || h <= 0 || Heat->Width() != w || Heat->Height() != h ||
        Noise.size() != size_t(w) * size_t(h))
        return;
    // RowPhase advances one row per step, wrapping at h. ColumnPhase advances one column only on
    // steps where the new RowPhase is a multiple of 8.
    RowPhase = RowCycle[static_cast<size_t>(RowPhase) + 1];
    ColumnPhase = ColumnCycle[static_cast<size_t>(ColumnPhase) + (RowPhase % 8 == 0 ? 1 : 0)];
    // The bottom four rows (every row when h < 4) are reset to 254 on each step. They are the heat
    // source that the rows above are computed from.
    for (int32_t y = std::max(0, h - 4); y < h; ++y) std::fill_n(Heat->Lock(0, y), w, uint8_t{254});
    const int32_t* cols = ColumnCycle.data() + ColumnPhase;
    // Rows are rewritten top to bottom in place, so each cell reads rows y+1 and y+2 before this
    // step writes them. The first and last columns are never recomputed.
    for (int32_t y = 0; y + 2 < h; ++y) {
        uint8_t* r0 = Heat->Lock(0, y);
        const uint8_t* r1 = Heat->Lock(0, y + 1);
        const uint8_t* r2 = Heat->Lock(0, y + 2);
        // The noise row shifts with RowPhase and its columns with ColumnPhase, so the pattern
        // moves without any new random draws.
        const uint8_t* noise = Noise.data() + size_t(RowCycle[size_t(RowPhase + y + 1)]) * size_t(w);
        for (int32_t x = 1; x + 1 < w; ++x) {
            // Cooled below 0 by the noise counts as cold, like every heat under 16.
            const int v = Cool[size_t(r1[x - 1] + r1[x + 1] + r0[x] + r2[x])] - noise[cols[x]];
            r0[x] = v < 0 ? uint8_t{16} : Floor[size_t(v)];
        }
    }
}

bool TVobeFire::Update() {
    if (TVobeControl::Update()) return true;
    if (!Initialised) {
        const int64_t cells = int64_t{std::max(OrigWidth, 0)} * std::max(OrigHeight, 0);
        // Above MaxCells the field stays unbuilt, and each Update checks again without allocating
        // anything.
        if (cells > MaxCells) return false;
        if (OrigWidth > 0 && OrigHeight > 0 &&
            (Heat->Width() != OrigWidth || Heat->Height() != OrigHeight || Heat->BitCount() != 8))
            Heat->SetSize(OrigWidth, OrigHeight, 8);
        InitField();
    } else if (!AniPaused) {
        Accum += FrameDelta;
        // At most one Step runs per Update. With 16 ms frames, 35 + 16 = 51 is over 39, which
        // leaves 11 and steps once. A 100 ms frame also steps only once and keeps 20.
        if (Accum > 39) {
            Accum %= 40;
            Step();
            Invalidate();
        }
    }
    return false;
}

void TVobeFire::Draw() {
    TCustomDIBX* s = GetSurface();
    const int32_t bits = s ? s->BitCount() : 0;
    if (s && Initialised && OrigWidth > 0 && OrigHeight > 0 && Heat->Width() == OrigWidth &&
        Heat->Height() == OrigHeight && (bits == 15 || bits == 16 || bits == 32)) {
        // The heat values index a palette chosen by the surface depth. At other depths only the
        // children are drawn.
        const uint32_t* palette = bits == 32 ? Fire32.data() : Fire16.data();
        const TRect whole{0, 0, OrigWidth, OrigHeight};
        // Drawn one pixel per cell when the size matches the field, otherwise stretched to the
        // zoomed bounds.
        if (Width == OrigWidth && Height == OrigHeight)
            s->DrawPalette8Add(GetScreenLeft(), GetScreenTop(), palette, 255, false, false, 17, whole,
                               Heat.get());
        else
            s->StretchDrawPalette(ScreenBounds(GetScreenLeft(), GetScreenTop(), Width, Height), Heat.get(),
                                  palette, 255, false, false, 17, whole);
    }
    DrawChildren();
}

void TVobeFire::SaveToStream(TStream& s) {
    TVobeControl::SaveToStream(s);
    WriteInt32(s, Power);
    WriteInt32(s, OrigWidth);
    WriteInt32(s, OrigHeight);
    WriteInt32(s, ZoomX);
    WriteStr(s, IdleHandler);
    WriteBool(s, Paused);
    WriteInt32(s, ZoomY);
}

void TVobeFire::LoadFromStream(TStream& s, int32_t version) {
    TVobeControl::LoadFromStream(s, version);
    // Read in the order SaveToStream writes. The setters rebuild the Cool table and the size.
    // Streams before version 104 end after ZoomX and keep the current handler, pause flag and
    // ZoomY.
    SetPower(ReadInt32(s));
    SetOrigWidth(ReadInt32(s));
    SetOrigHeight(ReadInt32(s));
    SetZoomX(ReadInt32(s));
    if (version >= 104) {
        IdleHandler = ReadStr(s);
        Paused = ReadBool(s);
        SetZoomY(ReadInt32(s));
    }
}

} // namespace vobe

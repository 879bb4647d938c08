/*
 * Loads one picture from the image cache and cuts it into equal cells side by side, then draws a
 * chosen cell alone or tiled and tests points against it. Load sets CellW and CellH, and every
 * drawing and hit method first checks Empty(), which stays true until Load finds a usable picture.
 * DrawTiled narrows the clip and calls DrawCell once for each tile that reaches into it. DrawCell
 * picks the mask or colour-key drawing path from the blend value, and Hit reads the same mask.
 */
#include "components/cell_picture.h"

#include <algorithm>

#include "components/vobe_box.h"
#include "graphics/dibx.h"

namespace vobe {

void TCellPicture::Load(const void* holder, const std::string& fileName, int32_t cells) {
    Clear();
    // A count below 1 is raised to 1, so the width division below never divides by zero.
    Cells = std::max(1, cells);
    if (!IsPictureFile(fileName)) return;
    List.Load(holder, fileName, false);
    // A file the game does not have gives no cells (not the cache's stand-in picture).
    if (!List.Item || List.Item->Missing) {
        List.Clear();
        return;
    }
    TVobeImageData* d = List.Data(0);
    TCustomDIBX* pic = d ? d->GetPicture() : nullptr;
    if (!pic || pic->IsEmpty()) return;
    // For example, a picture 90 wide with 3 cells gives CellW 30. A picture 2 wide with 3 cells
    // gives CellW 0, and CellH is then zeroed so that Empty() holds.
    CellW = pic->Width() / Cells;
    CellH = pic->Height();
    if (CellW <= 0) CellH = 0;
}

void TCellPicture::Clear() {
    List.Clear();
    CellW = CellH = 0;
}

void TCellPicture::DrawCell(TCustomDIBX& s, int32_t cell, int32_t x, int32_t y, int32_t a, bool flipH,
                            bool flipV) {
    TVobeImageData* d = List.Data(0);
    TCustomDIBX* pic = d ? d->GetPicture() : nullptr;
    // Blend 0 and below and 512 and above draw nothing, as does a cell index outside 0 to Cells -
    // 1.
    if (!pic || Empty() || a <= 0 || a >= 512 || cell < 0 || cell >= Cells) return;
    TCustomDIBX* mask = d->GetMask();
    const TRect src = Bounds(cell * CellW, 0, CellW, CellH);
    // Without a mask, a picture whose TransparentColor is not -1 is drawn with that colour left
    // out.
    const bool keyed = pic->TransparentColor != -1;
    if (mask) {
        if (a < 255)
            s.DrawMaskAlpha(x, y, a, mask, flipV, flipH, src, pic);
        else if (a == 255)
            s.DrawMask(x, y, mask, flipV, flipH, src, pic);
        else
            s.DrawMaskAdd(x, y, a - 256, mask, flipV, flipH, src, pic);
    } else {
        if (a < 255)
            s.DrawAlpha(x, y, a, flipV, flipH, keyed, src, pic);
        else if (a == 255)
            s.Draw(x, y, flipV, flipH, keyed, src, pic);
        else
            s.DrawAdd(x, y, a - 256, flipV, flipH, src, pic);
    }
}

void TCellPicture::DrawTiled(TCustomDIBX& s, int32_t cell, const TRect& area, const TRect& show,
                             int32_t blend, bool flipH, bool flipV) {
    if (Empty()) return;
    const TRect saved = s.ClipRect;
    const TRect clip = IntersectRect(IntersectRect(s.GetClipRect(), area), show);
    if (clip.IsEmpty()) return;
    // The clip is narrowed here and put back at the end, so tiles drawn past the area or the shown
    // part are cut off.
    s.ClipRect = clip;
    const int64_t w = area.Width(), h = area.Height();
    // Only the tiles that reach into the clip: tile k covers [k * CellW, (k + 1) * CellW) of the
    // unmirrored area, which lands at area.Right - (k + 1) * CellW when mirrored.
    auto range = [](int64_t lo, int64_t hi, int64_t size, int64_t cellSize, bool flip, int64_t& first,
                    int64_t& last) {
        if (flip) {
            // For example, with w 100, CellW 30 and a clip of [10, 40), the unmirrored range gives
            // tiles 0 to 1. Mirrored, it becomes [60, 90) and gives only tile 2, which lands at dx
            // 100 - 90 = 10.
            const int64_t a = size - hi, b = size - lo;
            lo = a;
            hi = b;
        }
        first = std::max<int64_t>(0, lo / cellSize);
        last = (std::max<int64_t>(hi, 1) - 1) / cellSize;
    };
    int64_t kx0, kx1, ky0, ky1;
    range(clip.Left - area.Left, clip.Right - area.Left, w, CellW, flipH, kx0, kx1);
    range(clip.Top - area.Top, clip.Bottom - area.Top, h, CellH, flipV, ky0, ky1);
    for (int64_t ky = ky0; ky <= ky1; ++ky)
        for (int64_t kx = kx0; kx <= kx1; ++kx) {
            const int64_t dx = flipH ? w - (kx + 1) * CellW : kx * CellW;
            const int64_t dy = flipV ? h - (ky + 1) * CellH : ky * CellH;
            DrawCell(s, cell, static_cast<int32_t>(area.Left + dx), static_cast<int32_t>(area.Top + dy),
                     blend, flipH, flipV);
        }
    s.ClipRect = saved;
}

bool TCellPicture::Hit(int32_t cell, int32_t x, int32_t y, bool useMask) {
    if (Empty() || x < 0 || y < 0 || x >= CellW || y >= CellH) return false;
    TVobeImageData* d = List.Data(0);
    TCustomDIBX* mask = d ? d->GetMask() : nullptr;
    if (!useMask || !mask) return true;
    // Reads the mask column of this cell, offset by cell * CellW, so each cell uses its own part
    // of the mask.
    return mask->GetPixel(cell * CellW + x, y) > 127;
}

} // namespace vobe

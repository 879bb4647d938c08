// A picture cut into equal cells side by side (the parts of sliders, scroll bars and gauges), held
// from the picture cache and drawn cell by cell with a blend value, whole or tiled over an area.
#pragma once

#include <cstdint>
#include <string>

#include "components/vask_man.h"

namespace vobe {

class TCellPicture {
public:
    // Holds the file's first frame cut into `cells` cells; a name that is not a picture file, or a
    // file that cannot be read, leaves the picture empty (0 x 0 cells).
    void Load(const void* holder, const std::string& fileName, int32_t cells);
    void Clear();
    bool Empty() const { return CellW <= 0 || CellH <= 0; }

    int32_t CellW = 0, CellH = 0;

    // Draws one cell with its top-left at (x, y). Blend values: 0 and 512 on draw nothing, 1-254
    // blend, 255 copies, 256-511 add.
    void DrawCell(TCustomDIBX& s, int32_t cell, int32_t x, int32_t y, int32_t blend, bool flipH = false,
                  bool flipV = false);
    // Repeats the cell over `area` from its top-left corner (mirrored about the area's centre with the
    // flips) and shows only the part inside `show`.
    void DrawTiled(TCustomDIBX& s, int32_t cell, const TRect& area, const TRect& show, int32_t blend,
                   bool flipH = false, bool flipV = false);
    // The point (x, y) of the cell counts as hit: inside, and above 127 in the mask where there is one.
    bool Hit(int32_t cell, int32_t x, int32_t y, bool useMask = true);

    void ReleaseSurfaces() { List.ReleaseSurfaces(); }
    void RestoreSurfaces() { List.RestoreSurfaces(); }

private:
    TVobeImageList List;
    int32_t Cells = 1;
};

} // namespace vobe

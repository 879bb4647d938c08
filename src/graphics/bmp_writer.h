// Windows bitmap files: a picture written as an uncompressed 24-bit bitmap.
#pragma once

namespace vobe {

class TStream;
class TDIBSurface;

// File header, 40-byte information header, then the rows bottom-up, 3 bytes (blue, green, red) per
// pixel, each row padded to 4 bytes. Any picture format is written through its colours.
void SaveBmp24(TStream& dest, const TDIBSurface& picture);

} // namespace vobe

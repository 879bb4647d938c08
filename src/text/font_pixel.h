// The glyph cache and the glyph drawing routines. Each character is turned once into an 8-bit
// coverage bitmap by the platform font engine, reduced to the steps of the antialiasing level, kept in
// a most-recently-used cache of 256 glyphs, and composited by the routines below into a colour surface
// and its 8-bit alpha surface, with border, shadow, underline and strike-out.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "graphics/dibx.h"
#include "platform/font_engine.h"

namespace vobe {

// Style byte bits of a glyph: the font engine's (1 bold, 2 italic, 4 underline, 8 strike-out).
using TGlyphStyle = uint8_t;

// One cached glyph.
class TFontPixel {
public:
    // The black box: BitmapWidth x BitmapHeight coverage bytes (0 empty ... 255 full), row-major;
    // empty for a character without ink.
    std::vector<uint8_t> Bitmap;
    int32_t BitmapWidth = 0, BitmapHeight = 0;
    int16_t Code = 0; // single byte, or lead * 256 + trail
    std::string FontName;
    int32_t Height = 0; // the font height asked for (the cell height)
    TGlyphStyle Style = 0;
    int32_t Level = 0;                     // the antialiasing level it was made with
    int32_t OffsetX = 0;                   // max(0, glyph origin x)
    int32_t OffsetY = 0;                   // max(0, ascent - glyph origin y)
    int32_t UnderlineSize = 0;             // with the underline style only
    int32_t StrikeTop = 0, StrikeSize = 0; // with the strike-out style only
    int32_t ExtraAdvance = 0; // advance beyond the ink, or the whole advance of a glyph without ink
    int32_t Advance = 0;      // the cell advance of the character (A + B + C)

    bool HasBitmap() const { return BitmapWidth > 0 && BitmapHeight > 0; }
    uint8_t At(int32_t x, int32_t y) const { return Bitmap[size_t(y) * size_t(BitmapWidth) + size_t(x)]; }
};

// The coverage byte of a font-engine step value at an antialiasing level (1: 0-4, 2: 0-16, 3: 0-64;
// level 0 is monochrome: 0 or 255). Values beyond the level's range are clamped.
uint8_t CoverageOfLevel(int32_t level, int32_t value);
// The step value (0 .. 4, 16 or 64) that an 8-bit coverage of the font engine reduces to.
int32_t LevelStep(int32_t level, uint8_t coverage8);

// The A, B and C widths of a character: space before the ink, ink width, space after (may be negative).
struct TABCWidths {
    int32_t A = 0, B = 0, C = 0;
    int32_t Sum() const { return A + B + C; }
};

class TFontPixelManager {
public:
    static constexpr size_t MaxGlyphs = 256;

    TFontPixelManager();
    ~TFontPixelManager();
    TFontPixelManager(const TFontPixelManager&) = delete;
    TFontPixelManager& operator=(const TFontPixelManager&) = delete;

    // The antialiasing level of the glyphs made next: 0 monochrome, 1 = 5 steps, 2 = 17, 3 = 65.
    int32_t Level = 3;

    // The glyph of a character (looked up by code, name, height, style and the current level; made
    // and cached when missing). Raises "Error:GetOutlineTextMetrics" when no font can be opened.
    TFontPixel* GetGlyph(int32_t code, const std::string& fontName, TGlyphStyle style, int32_t height);
    // The ascent of the font selected last (by GetGlyph).
    int32_t Ascent() const { return FSelectedMetrics.Ascent; }

    // Measuring (the measuring canvas; shares no state with the cache): the metrics of a font, its
    // cell height (ascent + descent), and a character's A, B and C widths. Heights are cell heights;
    // an unknown name measures as "ＭＳ ゴシック".
    const TFontMetrics& Metrics(const std::string& fontName, TGlyphStyle style, int32_t height);
    int32_t CellHeight(const std::string& fontName, TGlyphStyle style, int32_t height) {
        return Metrics(fontName, style, height).Height;
    }
    TABCWidths CharABC(int32_t code, const std::string& fontName, TGlyphStyle style, int32_t height);
    // The advance of a character (A + B + C).
    int32_t CharWidth(int32_t code, const std::string& fontName, TGlyphStyle style, int32_t height) {
        return CharABC(code, fontName, style, height).Sum();
    }

    // The measuring face of a font and the A, B, C widths of a character in it (the fast path of
    // layout, which keeps the face of each style record). A face stays valid until the manager's
    // measuring caches are cleared, which ClearMeasures does.
    TFontFace* MeasureFace(const std::string& fontName, TGlyphStyle style, int32_t height) {
        return Face(fontName, style, height).get();
    }
    TABCWidths FaceABC(TFontFace* face, int32_t code);
    // Measuring generation: changes whenever faces are dropped (callers keeping faces compare it).
    uint32_t MeasureGeneration() const { return FGeneration; }

    // The cache, most recently used first (for inspection).
    size_t CachedCount() const { return FUsage.size(); }
    const TFontPixel* Cached(size_t i) const;

    // The cell routine: draws one glyph into a cell of a colour surface and its alpha surface with
    // border (width n), shadow (offset d), underline and strike-out bars. cutRight shortens the bars by
    // d on the right, shiftLeft moves their left edge right by d (so that the bars of a run of cells
    // join). clear first clears the alpha under the glyph. outRect receives the area drawn.
    void DrawCell(const TFontPixel& glyph, TCustomDIBX& colourDest, TCustomDIBX& alphaDest, bool clear,
                  TRect& outRect, int32_t shadowColour, int32_t borderColour, int32_t textColour,
                  bool cutRight, bool shiftLeft, int32_t d, int32_t n, const TRect& cell);

private:
    using TFontKey = std::tuple<std::string, int32_t, TGlyphStyle>;
    std::shared_ptr<TFontFace> Face(const std::string& fontName, TGlyphStyle style, int32_t height);
    void MakeBitmap(TFontPixel& g);

    std::array<std::vector<TFontPixel*>, 256> FBuckets;
    std::list<std::unique_ptr<TFontPixel>> FUsage; // most recent first
    std::map<TFontKey, std::shared_ptr<TFontFace>> FFaces;
    std::unordered_map<uint64_t, TABCWidths> FWidths; // face number << 16 | code
    std::map<const TFontFace*, uint32_t> FFaceNumbers;
    uint32_t FGeneration = 1;
    TFontKey FSelected{"", -1, 0};
    std::shared_ptr<TFontFace> FSelectedFace;
    TFontMetrics FSelectedMetrics;
};

// The process-wide glyph cache (made on first use; FreeFontPixelManager frees it at exit).
TFontPixelManager& FontPixelManager();
void FreeFontPixelManager();

// The drawing primitives. Colours are Windows colours (0x00BBGGRR) converted into the destination's
// format; 15-, 16- and 32-bit colour destinations, 8-bit alpha destinations. Everything is clipped to
// the destination's clip rectangle; a glyph without bitmap draws nothing.
// Every pixel with coverage becomes the colour.
void DrawSolid(const TFontPixel& g, TCustomDIBX& dest, int32_t x, int32_t y, int32_t colour);
// Full coverage gives the colour, partial coverage the mix of colour and background.
void DrawOnColour(const TFontPixel& g, TCustomDIBX& dest, int32_t x, int32_t y, int32_t colour,
                  int32_t background);
// Composites the glyph over what the colour and alpha surfaces hold.
void DrawOver(const TFontPixel& g, TCustomDIBX& colourDest, TCustomDIBX& alphaDest, int32_t x, int32_t y,
              int32_t colour);
// alpha := 255 where the glyph has coverage / alpha := max(alpha, coverage).
void MarkMask(const TFontPixel& g, TCustomDIBX& alphaDest, int32_t x, int32_t y);
void MaxMask(const TFontPixel& g, TCustomDIBX& alphaDest, int32_t x, int32_t y);
// DrawOver of the glyph at every offset within n around (x, y) but (0, 0): the outline.
void DrawBorder(const TFontPixel& g, TCustomDIBX& colourDest, TCustomDIBX& alphaDest, int32_t colour,
                int32_t n, int32_t x, int32_t y);

// The per-pixel formulas as written, one pixel at a time: the fast routines above must give the same
// bits (the tests compare them on random data).
void DrawOnColourReference(const TFontPixel& g, TCustomDIBX& dest, int32_t x, int32_t y, int32_t colour,
                           int32_t background);
void DrawOverReference(const TFontPixel& g, TCustomDIBX& colourDest, TCustomDIBX& alphaDest, int32_t x,
                       int32_t y, int32_t colour);
void DrawBorderReference(const TFontPixel& g, TCustomDIBX& colourDest, TCustomDIBX& alphaDest, int32_t colour,
                         int32_t n, int32_t x, int32_t y);

} // namespace vobe

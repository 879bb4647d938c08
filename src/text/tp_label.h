// Plain single-line text for list items: TTpLabelList holds the font settings shared by its lines
// and one TTpLabelDIB per line; each line renders its characters once into its own colour and alpha
// surfaces with the glyph cache's cell routine and is then drawn onto the component's surface.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/stream.h"
#include "graphics/dibx.h"

namespace vobe {

class TTpLabelList;

class TTpLabelDIB {
public:
    explicit TTpLabelDIB(TTpLabelList* list) : FList(list) {}

    // Stores the text and marks the line dirty when it differs.
    void SetText(const std::string& text);
    const std::string& Text() const { return FText; }
    // Renders the characters at the given colour depth (15, 16 or 32).
    void Render(int32_t bits);
    // Draws the line with its top-left at (x, y), rendering it first when dirty or of another depth.
    void DrawAt(TCustomDIBX& target, int32_t x, int32_t y);

    TDIBX Colour;       // the characters with border and shadow
    TDIBX AlphaSurface; // 8-bit coverage
    bool Dirty = true;
    int32_t Height = 0, Width = 0;   // set by the list's Measure
    std::vector<int32_t> CharWidths; // one per character

private:
    TTpLabelList* FList;
    std::string FText;
};

// The font settings of a list of lines, in the order of their stream form (shared by the list boxes'
// lines and their own list).
struct TLabelListSettings {
    int32_t Antialias = 3; // glyph cache level, 0-3
    int32_t BorderWidth = 0;
    int32_t Alpha = 255;
    int32_t FontHeight = 12;
    std::string FontName; // "ＭＳ Ｐゴシック" (set by the constructor)
    int32_t FontColor = 0xFFFFFF;
    int32_t BorderColor = 0;
    uint8_t Style = 0;                  // 1 bold, 2 italic, 4 underline, 8 strike-out
    std::array<uint8_t, 212> Metrics{}; // the font's outline text metrics as last measured
    int32_t ShadowOffset = 0;
    int32_t ShadowColor = 0;

    TLabelListSettings();
    void SaveSettings(TStream& s) const;
    // Below version 109 a stored Antialias above 1 means 3, any other 0; the shadow fields from 122.
    void LoadSettings(TStream& s, int32_t version);
};

class TTpLabelList : public TLabelListSettings {
public:
    // A new line at the end.
    TTpLabelDIB* AddLine();
    // Line i, or null when i is out of range.
    TTpLabelDIB* Line(int32_t i) const;
    int32_t Count() const { return static_cast<int32_t>(FLines.size()); }
    void Clear() { FLines.clear(); }
    // The greatest line width (0 without lines).
    int32_t MaxWidth() const;
    // Measures every line after fonts or texts changed: heights and per-character widths.
    void Measure();
    void SetFontHeight(int32_t h);
    // Marks every line dirty.
    void InvalidateAll();
    // The settings, then every line marked dirty.
    void LoadSettings(TStream& s, int32_t version);

private:
    std::vector<std::unique_ptr<TTpLabelDIB>> FLines;
};

} // namespace vobe

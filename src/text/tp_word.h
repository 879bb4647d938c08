// Message text: the text object TTpWord, its glyphs (characters, images and layout operations), the
// style records they share, the tag language and its tokenizer, the compiled form in which script
// pages carry text, and the layout into pages of rows with Japanese line breaking, ruby, alignment and
// indentation. Showing a laid-out page (page buffers, reveal, events, links, variables) is declared
// here too and lives in tp_word_display.cpp.
//
// How the owner (a message window, the history, a label) uses it:
//   TTpWord w;                         // defaults as the message window's
//   w.Width = 640; w.Height = 480;     // page size; Width 0 = no wrapping
//   w.SetText(text)  or  w.LoadGlyphs(stream);
//   w.ExpandVars(0, -1);
//   std::vector<std::unique_ptr<TWdPage>> pages; w.Layout(pages, 0, -1);
//   w.SetTarget(surface); w.RenderPage(*pages[i]); w.ResetReveal(*pages[i]);
//   each frame: w.UpdateReveal(*pages[i], frameTime) and w.DrawPage(*pages[i]).
//
// Glyph measures (see docs/text-measuring.md): a character is as wide as its advance plus twice the
// border width plus the shadow offset, and as high as the font's cell height plus twice the border
// width plus the shadow offset, plus the ruby size (half the font size, at least 1) when it carries
// ruby. Images are as large as their picture; operations take no room.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/stream.h"
#include "graphics/dibx.h"

namespace vobe {

class TTpWord;
class TWdRow;
class TWdPage;
class TFontPixelManager;

// ---- style records -------------------------------------------------------------------------------

// Style attributes shared by every glyph with equal attributes (counted).
class TDecorate {
public:
    int32_t Count = 0;
    int32_t Color = -1;       // -1: the text's FontColor (or LinkColor for a link)
    int32_t BorderColor = -1; // -1: the text's BorderColor
    int32_t ShadowColor = -1; // -1: the text's ShadowColor
    int32_t Size = 0;         // 0: the text's FontSize
    uint8_t Flags = 0;        // 1 bold, 2 italic, 4 underline, 8 strike-out
    std::string FontName;     // "": the text's FontName
    uint8_t NoBreak = 0;
    std::string Ruby;
    int32_t BorderWidth = -1;  // -1: the text's BorderWidth
    int32_t ShadowOffset = -1; // -1: the text's ShadowOffset

    // Equal attributes (the count aside).
    bool SameStyle(const TDecorate& o) const;
};

// The style records of one text object, in order of creation (their index is their number in the
// compiled form).
class TDecorateList {
public:
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TDecorate* Items(int32_t i) const { return FItems[static_cast<size_t>(i)].get(); }
    int32_t IndexOf(const TDecorate* d) const;
    // The record with these attributes, created when missing; its count goes up by one.
    TDecorate* Acquire(const TDecorate& attrs);
    // Appends a record as it is (the compiled-text loader: counts come from the stream).
    TDecorate* Append(const TDecorate& record);
    // Counts one use less; a record whose count drops to 0 is freed.
    void Release(TDecorate* d);
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TDecorate>> FItems;
};

// ---- glyphs -------------------------------------------------------------------------------------

// Type codes of the compiled form; the rest are ours.
enum TWdGlyphType : uint8_t {
    wgChar = 1,
    wgAlign = 2,
    wgReturn = 3,
    wgIndent = 4,
    wgUndent = 5,
    wgEvent = 6,
    wgVar = 7,
    wgImg = 9,
    wgSpace = 100, // layout's indentation
    wgRow = 101,
    wgPage = 102,
};

// Alignments of TWdOpeAlign and rows; vertical alignments of images.
constexpr uint8_t waLeft = 1, waRight = 2, waCenter = 3;
constexpr uint8_t wvFloatLeft = 1, wvFloatRight = 2, wvCenter = 3, wvTop = 4, wvBottom = 5;

class TWdGlyph {
public:
    explicit TWdGlyph(TTpWord* owner) : Owner(owner) {}
    virtual ~TWdGlyph() = default;
    TWdGlyph(const TWdGlyph&) = delete;
    TWdGlyph& operator=(const TWdGlyph&) = delete;

    virtual uint8_t GlyphType() const = 0;
    // A copy owned by another text object (style records re-acquired there).
    virtual std::unique_ptr<TWdGlyph> Clone(TTpWord* owner) const = 0;
    // Takes room in a row (characters, images, spaces); operations do not.
    virtual bool IsVisible() const { return false; }

    TTpWord* Owner;
    int32_t X = 0, Y = 0;          // place in the row while laying out; on the page afterwards
    int32_t Width = 0, Height = 0; // set by layout
    TWdRow* Row = nullptr;         // the row it was laid into (none before layout)
};

class TWdChar : public TWdGlyph {
public:
    TWdChar(TTpWord* owner, uint16_t code, TDecorate* decorate);
    ~TWdChar() override;
    uint8_t GlyphType() const override { return wgChar; }
    std::unique_ptr<TWdGlyph> Clone(TTpWord* owner) const override;
    bool IsVisible() const override { return true; }
    // Re-points the glyph to the record with these attributes (creating it when missing).
    void SetDecorate(const TDecorate& attrs);

    uint16_t Code;       // a byte, or lead * 256 + trail
    TDecorate* Decorate; // shared style record (owned by the text object's list)
    std::string Link;
    int32_t Wait = 0;   // milliseconds at TextRate 256; negative: fixed
    int32_t Alpha = 0;  // reveal: 0 hidden ... 255 shown
    bool Hover = false; // a link under the mouse
    TRect BufferRect;   // what it occupies in the page buffers
};

class TWdOpeAlign : public TWdGlyph {
public:
    TWdOpeAlign(TTpWord* owner, uint8_t align) : TWdGlyph(owner), Align(align) {}
    uint8_t GlyphType() const override { return wgAlign; }
    std::unique_ptr<TWdGlyph> Clone(TTpWord* owner) const override;
    uint8_t Align;
};

class TWdOpeReturn : public TWdGlyph {
public:
    TWdOpeReturn(TTpWord* owner, bool newPage) : TWdGlyph(owner), NewPage(newPage) {}
    uint8_t GlyphType() const override { return wgReturn; }
    std::unique_ptr<TWdGlyph> Clone(TTpWord* owner) const override;
    bool NewPage;
};

class TWdOpeIndent : public TWdGlyph {
public:
    using TWdGlyph::TWdGlyph;
    uint8_t GlyphType() const override { return wgIndent; }
    std::unique_ptr<TWdGlyph> Clone(TTpWord* owner) const override;
};

class TWdOpeUndent : public TWdGlyph {
public:
    using TWdGlyph::TWdGlyph;
    uint8_t GlyphType() const override { return wgUndent; }
    std::unique_ptr<TWdGlyph> Clone(TTpWord* owner) const override;
};

class TWdOpeEvent : public TWdGlyph {
public:
    TWdOpeEvent(TTpWord* owner, std::string value, bool isEnd)
        : TWdGlyph(owner), Value(std::move(value)), IsEnd(isEnd) {}
    uint8_t GlyphType() const override { return wgEvent; }
    std::unique_ptr<TWdGlyph> Clone(TTpWord* owner) const override;
    // The value handed to the script: without the END marker byte of a tag-made END event.
    std::string ScriptValue() const;
    std::string Value;
    bool IsEnd; // counts as a glyph with a positive wait in the reveal
};

class TWdOpeVar : public TWdGlyph {
public:
    TWdOpeVar(TTpWord* owner, TDecorate* decorate);
    ~TWdOpeVar() override;
    uint8_t GlyphType() const override { return wgVar; }
    std::unique_ptr<TWdGlyph> Clone(TTpWord* owner) const override;

    TDecorate* Decorate;
    int32_t Wait = 0;
    std::string Link;
    std::string Expression;                // the expression text
    std::vector<uint8_t> StoredExpression; // compiled texts below version 102: the stored form
    std::vector<TWdGlyph*> Inserted;       // glyphs the expansion inserted after it
};

class TWdImg : public TWdGlyph {
public:
    using TWdGlyph::TWdGlyph;
    uint8_t GlyphType() const override { return wgImg; }
    std::unique_ptr<TWdGlyph> Clone(TTpWord* owner) const override;
    bool IsVisible() const override { return true; }
    std::string Link;
    int32_t Wait = 0;
    std::string Source;
    uint8_t VAlign = wvBottom;
    int32_t Alpha = 0;
    bool Hover = false;
    TRect BufferRect;
};

// Indentation at the start of a row (made by layout, owned by its row).
class TWdSpace : public TWdGlyph {
public:
    TWdSpace(TTpWord* owner, int32_t width) : TWdGlyph(owner) { Width = width; }
    uint8_t GlyphType() const override { return wgSpace; }
    std::unique_ptr<TWdGlyph> Clone(TTpWord* owner) const override;
    bool IsVisible() const override { return true; }
};

// Glyphs a variable inserted (freed again by CollapseVars).
class TWdVarChar : public TWdChar {
public:
    using TWdChar::TWdChar;
    std::unique_ptr<TWdGlyph> Clone(TTpWord* owner) const override;
};
class TWdVarReturn : public TWdOpeReturn {
public:
    explicit TWdVarReturn(TTpWord* owner) : TWdOpeReturn(owner, false) {}
    std::unique_ptr<TWdGlyph> Clone(TTpWord* owner) const override;
};

// A glyph holding glyphs (it refers to them; it owns none of the text object's glyphs).
class TWdComposite : public TWdGlyph {
public:
    using TWdGlyph::TWdGlyph;
    std::unique_ptr<TWdGlyph> Clone(TTpWord*) const override { return nullptr; }
    std::vector<TWdGlyph*> Items;
};

class TWdRow : public TWdComposite {
public:
    using TWdComposite::TWdComposite;
    uint8_t GlyphType() const override { return wgRow; }
    int32_t LeftBound = 0, RightBound = 0;
    uint8_t Align = waLeft;
    int32_t CurWidth = 0;             // room taken so far (indent included)
    int32_t FirstGlyph = 0;           // index in the text object of the glyph that opened the row
    std::unique_ptr<TWdSpace> Indent; // the leading space, when indented
    bool HasVisible() const;
};

class TWdPage : public TWdComposite {
public:
    using TWdComposite::TWdComposite;
    uint8_t GlyphType() const override { return wgPage; }
    std::vector<std::unique_ptr<TWdRow>> Rows;
    int32_t PageHeight = 0;

    // Reveal state (tp_word_display.cpp).
    int32_t CurRow = 0, CurGlyph = 0;
    int32_t Budget = 0;
    int32_t Skip = 0;
    int32_t FadeAcc = 0;
    int32_t Scroll = 0; // page scroll (set by the owner): rows starting below Scroll + Height wait
    std::vector<TWdGlyph*> Fading;
    std::vector<TWdImg*> Animated;
    std::string PendingEvents; // values separated by TAB
    bool EndReached = false;
    bool AfterEvent = false;
    TWdGlyph* HoverGlyph = nullptr;
    std::string Captured;
};

using TWdPages = std::vector<std::unique_ptr<TWdPage>>;

// Pictures of image glyphs. The text layer cannot reach the components' image list, so the owner
// hands one in; without it images have size 0 and draw nothing.
class TWdImageSource {
public:
    virtual ~TWdImageSource() = default;
    // The picture of a source name (null when there is none); mask may be set to its 8-bit alpha.
    virtual TCustomDIBX* Picture(const std::string& source, TCustomDIBX*& mask) {
        (void)source;
        mask = nullptr;
        return nullptr;
    }
    // Advances an animated picture; true when its frame changed.
    virtual bool Animate(const std::string& source) {
        (void)source;
        return false;
    }
    virtual bool IsAnimated(const std::string& source) {
        (void)source;
        return false;
    }
};

// ---- the text object ----------------------------------------------------------------------------

class TTpWord {
public:
    // The newest compiled-text version, which SaveGlyphs writes.
    static constexpr int32_t GlyphsVersion = 102;

    TTpWord();
    ~TTpWord();
    TTpWord(const TTpWord&) = delete;
    TTpWord& operator=(const TTpWord&) = delete;

    // Settings (the message window's properties map onto them).
    int32_t FontSize = 12;
    std::string FontName; // "ＭＳ ゴシック" (set by the constructor)
    int32_t FontColor = 0;
    int32_t Height = 0;
    int32_t Width = 0; // 0: no wrapping; after such a layout, the widest row
    int32_t LineSpace = 0;
    int32_t OriginX = 0, OriginY = 0;
    bool Paging = true;
    int32_t LinkColor = 0xFF0000;
    int32_t HoverColor = 0x008000;
    int32_t FadeTime = 0;
    int32_t BorderColor = 0x808080;
    int32_t Alpha = 255;
    bool TextPaused = false;
    int32_t CaretX = 0, CaretY = 0, CaretHeight = 0;
    int32_t TextRate = 0;
    bool Events = false;
    int32_t Antialias = 3;
    int32_t ShadowColor = 0;
    int32_t BorderWidth = 0;
    int32_t ShadowOffset = 0;

    // The wait of characters outside WAIT tags; when unset (below 0), the store's TextDelay at
    // SetText (50 without a store).
    int32_t BaseWait = -1;

    // The settings stream.
    void SaveSettings(TStream& s) const;
    // ShadowColor from version 110, BorderWidth and ShadowOffset above 110.
    void LoadSettings(TStream& s, int32_t version);

    // -- glyphs
    // Frees all glyphs and builds the glyph list from tag-language text (lines separated by CR, LF or
    // CR LF). "<A>タグにHREF値がありません" aborts it; the glyphs made before the tag remain.
    void SetText(const std::string& text);
    // Appends the style records and glyphs of a compiled text (with or without the "TpWord" header).
    // Damaged data raises EVobeError; what was appended before the damage stays.
    void LoadGlyphs(TStream& s);
    // Writes glyphs first .. last (last -1: to the end) and the style records they use as a compiled
    // text of the newest version, header included. Glyphs a variable inserted are left out.
    void SaveGlyphs(TStream& s, int32_t first = 0, int32_t last = -1) const;
    // Appends copies of another text object's glyphs first .. last (-1: to the end).
    void CopyGlyphs(const TTpWord& other, int32_t first, int32_t last);
    void ClearGlyphs();
    int32_t GlyphCount() const { return static_cast<int32_t>(FGlyphs.size()); }
    TWdGlyph* Glyph(int32_t i) const;
    int32_t IndexOf(const TWdGlyph* g) const;
    TDecorateList& Decorates() { return FDecorates; }
    const TDecorateList& Decorates() const { return FDecorates; }

    // Effective attributes of a character (the text's settings stand in for defaults).
    int32_t EffectiveSize(const TDecorate* d) const;
    std::string EffectiveFontName(const TDecorate* d) const;
    int32_t EffectiveColor(const TWdChar& c) const;
    int32_t EffectiveBorderColor(const TDecorate* d) const;
    int32_t EffectiveShadowColor(const TDecorate* d) const;
    int32_t EffectiveBorderWidth(const TDecorate* d) const;
    int32_t EffectiveShadowOffset(const TDecorate* d) const;
    uint8_t EffectiveFlags(const TWdChar& c) const; // a link is always underlined
    // The ruby size of a character size: half of it, at least 1.
    static int32_t RubySize(int32_t size) { return size / 2 > 1 ? size / 2 : 1; }

    // -- layout
    // Lays out glyphs first .. last (last -1 or out of range: to the end) into new pages appended to
    // pages, then finishes every page; when Width was 0 it becomes the widest row.
    void Layout(TWdPages& pages, int32_t first, int32_t last);
    // Whether a row may break between glyph b and the following glyph a.
    static bool CanBreak(const TWdGlyph* b, const TWdGlyph* a);
    // Measures one glyph (width and height as the layout uses them).
    void MeasureGlyph(TWdGlyph& g);

    // -- display (tp_word_display.cpp)
    // The surface drawn on, and its clip (set by the owner before each draw). Without a target,
    // drawing only notes the dirty rectangles (an owner that repaints later).
    void SetTarget(TCustomDIBX* target) { FTarget = target; }
    // Where the page's view (OriginX, OriginY) stands on the target.
    int32_t DrawLeft = 0, DrawTop = 0;
    TCustomDIBX* Target() const { return FTarget; }
    TRect ClipRect;
    // Pictures of image glyphs (null: none).
    void SetImageSource(TWdImageSource* source) { FImages = source ? source : &FNoImages; }
    // Called with one event value at a time, in text order, without the END marker byte. Consecutive
    // event glyphs arrive in the same frame, so the owner posts each value as a notification of its
    // own, exempt from the rule that drops an event while one of the same sender and kind is queued.
    std::function<void(const std::string&)> OnEvent;
    // The areas drawn since the owner last took them.
    std::vector<TRect> DirtyRects;
    // The colour and coverage buffers (Width x Height).
    TCustomDIBX& ColourBuffer() { return *FColourBuffer; }
    TCustomDIBX& CoverageBuffer() { return *FCoverageBuffer; }

    // Renders every glyph of the page into the page buffers.
    void RenderPage(TWdPage& page);
    // Draws the shown glyphs of the page onto the target (within ClipRect).
    void DrawPage(TWdPage& page);
    // Starts the page's reveal again.
    void ResetReveal(TWdPage& page);
    // One frame of the reveal with the frame's elapsed milliseconds. Returns true exactly once per
    // reveal, when everything has been shown; shownText receives the characters shown in this frame
    // (an image as "*").
    bool UpdateReveal(TWdPage& page, int32_t elapsed, std::string& shownText);
    // Whether the reveal still runs (see the message window's PR_PLAYING).
    bool IsPlaying(const TWdPage& page) const;
    // The shown glyph under a window point (null when none).
    TWdGlyph* GlyphAt(TWdPage& page, int32_t x, int32_t y);
    // Highlights the link run under a window point (and switches the old one off).
    void HoverAt(TWdPage& page, int32_t x, int32_t y);
    // The characters of the hovered link run ("" when none).
    std::string LinkText(const TWdPage& page) const;
    // Inserts the values of variable glyphs first .. last / removes them again.
    void ExpandVars(int32_t first, int32_t last);
    void CollapseVars(int32_t first, int32_t last);
    // Appends "expression=value" lines for the page's variable glyphs not captured yet.
    void CaptureVars(TWdPage& page);
    // The captured values (lines expression=value); ExpandVars takes values from here first.
    std::vector<std::string> CapturedValues;
    void SavePageState(const TWdPage& page, TStream& s) const;
    void LoadPageState(TWdPage& page, TStream& s);

private:
    friend class TWdChar;
    friend class TWdOpeVar;
    int32_t AppendGlyph(std::unique_ptr<TWdGlyph> g);
    void FinishRow(TWdRow& row);
    void FinishPage(TWdPage& page);
    int32_t WordEnd(int32_t i, int32_t last, int32_t& width) const;
    void RenderGlyph(TWdPage& page, TWdRow& row, size_t index);
    void DrawGlyph(TWdGlyph& g, int32_t alpha);
    void RedrawGlyph(TWdGlyph& g);
    void SetRunHover(TWdGlyph* first, bool on);

    std::vector<std::unique_ptr<TWdGlyph>> FGlyphs;
    TDecorateList FDecorates;
    TCustomDIBX* FTarget = nullptr;
    TWdImageSource FNoImages;
    TWdImageSource* FImages = &FNoImages;
    std::unique_ptr<TCustomDIBX> FColourBuffer, FCoverageBuffer;
};

// ---- the tag language ---------------------------------------------------------------------------

// Splits tag-language text into tokens: tags ("<...>", comments, SCRIPT and STYLE blocks) and runs
// of text, with the escapes, blanks, PRE and TEXTAREA handled.
std::vector<std::string> TokenizeTagText(const std::string& text);

// Message text as the game compiler compiles it: tag-language text (Shift-JIS, lines separated by
// line breaks) to the compiled form of the newest version, characters outside WAIT tags waiting
// baseWait (the store's initial TextDelay). Raises the tag language's errors.
std::vector<uint8_t> CompileTagText(const std::string& sjisText, int32_t baseWait = 50);

} // namespace vobe

// Showing a laid-out page: the two page buffers, drawing onto the owner's surface, the typing reveal
// with its fades and events, links under the mouse, variable glyphs and the saved reveal state.
#include <algorithm>
#include <cmath>

#include "core/error.h"
#include "platform/cp932.h"
#include "text/font_pixel.h"
#include "text/tp_word.h"
#include "values/build_vobe_parser.h"
#include "values/param.h"
#include "values/sjis_text.h"
#include "values/vobe_parser.h"

namespace vobe {

namespace {

// Only characters and images are revealed, faded and drawn; spaces and operation glyphs are passed
// over. Characters a variable inserted report wgChar too, so they count here.
bool Shown(const TWdGlyph* g) {
    return g->GlyphType() == wgChar || g->GlyphType() == wgImg;
}
// Precondition: g is a character or an image (check Shown first); any other type would be cast as
// an image.
int32_t& AlphaOf(TWdGlyph* g) {
    return g->GlyphType() == wgChar ? static_cast<TWdChar*>(g)->Alpha : static_cast<TWdImg*>(g)->Alpha;
}
TRect& BufferRectOf(TWdGlyph* g) {
    return g->GlyphType() == wgChar ? static_cast<TWdChar*>(g)->BufferRect
                                    : static_cast<TWdImg*>(g)->BufferRect;
}
// Null for every glyph other than a character or an image, which is what ends a link run in the
// walks below.
const std::string* LinkOf(const TWdGlyph* g) {
    if (g->GlyphType() == wgChar) return &static_cast<const TWdChar*>(g)->Link;
    if (g->GlyphType() == wgImg) return &static_cast<const TWdImg*>(g)->Link;
    return nullptr;
}
void SetHover(TWdGlyph* g, bool on) {
    if (g->GlyphType() == wgChar) static_cast<TWdChar*>(g)->Hover = on;
    if (g->GlyphType() == wgImg) static_cast<TWdImg*>(g)->Hover = on;
}
// Codes above 0xFF are double-byte: the high byte comes first. For example, 0x8140 gives the bytes
// 0x81 then 0x40, and 0x41 gives one byte.
std::string CharText(uint16_t code) {
    if (code > 0xFF) return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    return std::string(1, static_cast<char>(code));
}

// Two characters whose bars run on into each other: equal border and shadow.
bool SameBars(const TTpWord& w, const TWdChar& a, const TWdGlyph* b) {
    // A missing neighbour or one that is not a character counts as different, so the character's
    // bars are not run on into that side.
    if (!b || b->GlyphType() != wgChar) return false;
    const TDecorate* da = a.Decorate;
    const TDecorate* db = static_cast<const TWdChar*>(b)->Decorate;
    return w.EffectiveBorderWidth(da) == w.EffectiveBorderWidth(db) &&
           w.EffectiveShadowOffset(da) == w.EffectiveShadowOffset(db) &&
           w.EffectiveBorderColor(da) == w.EffectiveBorderColor(db) &&
           w.EffectiveShadowColor(da) == w.EffectiveShadowColor(db);
}

} // namespace

// ---- rendering ----------------------------------------------------------------------------------

void TTpWord::RenderPage(TWdPage& page) {
    // The buffers are created on the first render and reused by later pages.
    if (!FColourBuffer) FColourBuffer = std::make_unique<TDIBX>();
    if (!FCoverageBuffer) FCoverageBuffer = std::make_unique<TDIBX>();
    // The colour buffer takes the target's bit depth; without a target, or at any other depth, it
    // falls back to 32 bits.
    int32_t bits = FTarget ? FTarget->BitCount() : 32;
    if (bits != 15 && bits != 16 && bits != 32) bits = 32;
    // Text taller than the window (no paging, scrolled by the origin) keeps all of its rows.
    const int32_t h = std::max(Height, page.PageHeight);
    FColourBuffer->SetSize(Width, h, bits);
    FCoverageBuffer->SetSize(Width, h, 8);
    FColourBuffer->ResetClip();
    FCoverageBuffer->ResetClip();
    // Both buffers are cleared so nothing of an earlier page stays in them.
    FColourBuffer->Fill(0);
    FCoverageBuffer->Fill(0);
    // The rasterizer's antialias level is set before any glyph is drawn; SetRunHover sets it again
    // before re-rendering.
    FontPixelManager().Level = std::clamp(Antialias, 0, 3);
    for (auto& row : page.Rows)
        for (size_t k = 0; k < row->Items.size(); ++k) RenderGlyph(page, *row, k);
}

// BufferRect is what DrawGlyph copies to the target; an empty one makes DrawPage skip the glyph.
void TTpWord::RenderGlyph(TWdPage&, TWdRow& row, size_t index) {
    TWdGlyph* g = row.Items[index];
    if (g->GlyphType() == wgImg) {
        auto* img = static_cast<TWdImg*>(g);
        // Cleared first, so an image whose picture is missing or empty keeps an empty rectangle.
        img->BufferRect = TRect{};
        TCustomDIBX* mask = nullptr;
        TCustomDIBX* pic = FImages->Picture(img->Source, mask);
        if (!pic || pic->Width() <= 0 || pic->Height() <= 0) return;
        const TRect src = pic->BoundsRect();
        FColourBuffer->Draw(img->X, img->Y, false, false, false, src, pic);
        const TRect r = Bounds(img->X, img->Y, src.Width(), src.Height());
        // With a mask, the mask gives the coverage; without one, the whole picture is opaque
        // (255).
        if (mask)
            FCoverageBuffer->Draw(img->X, img->Y, false, false, false, src, mask);
        else
            FCoverageBuffer->FillRect(r, 255);
        // Clipped to the buffer, so DrawGlyph never reads outside it.
        img->BufferRect = IntersectRect(r, FCoverageBuffer->BoundsRect());
        return;
    }
    // Spaces and operations leave nothing in the buffers.
    if (g->GlyphType() != wgChar) return;
    auto* c = static_cast<TWdChar*>(g);
    TFontPixelManager& fm = FontPixelManager();
    const TDecorate* d = c->Decorate;
    const int32_t size = EffectiveSize(d);
    const std::string name = EffectiveFontName(d);
    const uint8_t flags = EffectiveFlags(*c);
    // While a link is under the mouse, HoverColor replaces the character's colour; SetRunHover
    // re-renders the run after switching Hover.
    const int32_t colour = c->Hover ? HoverColor : EffectiveColor(*c);
    const int32_t borderColour = EffectiveBorderColor(d), shadowColour = EffectiveShadowColor(d);
    const int32_t n = EffectiveBorderWidth(d), sh = EffectiveShadowOffset(d);
    TRect all{};
    // The character cell starts at Y, or one ruby size lower when the character carries ruby.
    int32_t top = c->Y;
    // Ruby is drawn once per run of neighbouring characters in this row that share the same ruby
    // text, on the run's first character. A run split over two rows starts again in each row, and
    // each part gets the whole ruby text.
    if (!d->Ruby.empty()) {
        const int32_t rs = RubySize(size);
        const TWdGlyph* prev = index > 0 ? row.Items[index - 1] : nullptr;
        const bool runStart = !(prev && prev->GlyphType() == wgChar &&
                                static_cast<const TWdChar*>(prev)->Decorate->Ruby == d->Ruby);
        if (runStart) {
            // The run's width is the sum of its characters' widths in this row only.
            int32_t runWidth = 0;
            for (size_t k = index; k < row.Items.size(); ++k) {
                const TWdGlyph* r = row.Items[k];
                if (r->GlyphType() != wgChar || static_cast<const TWdChar*>(r)->Decorate->Ruby != d->Ruby)
                    break;
                runWidth += r->Width;
            }
            const std::string& ruby = d->Ruby;
            const int32_t count = CharLength(ruby);
            // Ruby keeps only bold and italic, not underline or strike-out.
            const uint8_t rubyFlags = flags & (FontStyleBold | FontStyleItalic);
            // Ruby borders and shadows are at most 1 pixel.
            const int32_t rn = std::min(n, 1), rd = std::min(sh, 1);
            for (int32_t k = 1; k <= count; ++k) {
                const int32_t code = CharCodeAt(ruby, k);
                // The ruby characters share the run's width evenly, and the k-th one is centred at
                // runWidth*(2k-1)/(2*count). For example, with runWidth 48 and 2 ruby characters,
                // the centres are 12 and 36. A double-byte ruby character is then moved left by
                // half the ruby size, and a single-byte one by a quarter.
                const double centre = double(runWidth) * (2 * k - 1) / (2.0 * count);
                const int32_t x =
                    static_cast<int32_t>(std::lrint(centre)) + c->X - (code > 0xFF ? rs / 2 : rs / 4);
                TFontPixel* rg = fm.GetGlyph(code, name, rubyFlags, rs);
                TRect out;
                fm.DrawCell(*rg, *FColourBuffer, *FCoverageBuffer, false, out, shadowColour, borderColour,
                            colour, false, false, rd, rn,
                            Bounds(x, top, rg->Advance + 2 * rn + rd, rs + 2 * rn + rd));
                all = UnionRect(all, out);
            }
        }
        // The character itself is drawn below the ruby band.
        top += rs;
    }
    const TWdGlyph* next = index + 1 < row.Items.size() ? row.Items[index + 1] : nullptr;
    const TWdGlyph* prev = index > 0 ? row.Items[index - 1] : nullptr;
    TFontPixel* glyph = fm.GetGlyph(c->Code, name, flags, size);
    TRect out;
    // The two bar flags are set when the neighbour on that side (next, then previous) has
    // different bars, as SameBars decides.
    fm.DrawCell(*glyph, *FColourBuffer, *FCoverageBuffer, false, out, shadowColour, borderColour, colour,
                !SameBars(*this, *c, next), !SameBars(*this, *c, prev), sh, n,
                Bounds(c->X, top, c->Width, c->Height - (top - c->Y)));
    all = UnionRect(all, out);
    // Only the run's first character includes the ruby cells in its rectangle, so drawing that
    // character draws the ruby too.
    c->BufferRect = IntersectRect(all, FCoverageBuffer->BoundsRect());
}

// ---- drawing ------------------------------------------------------------------------------------

void TTpWord::DrawGlyph(TWdGlyph& g, int32_t alpha) {
    // Does nothing before the first RenderPage, or for a glyph that is still hidden.
    if (!FColourBuffer || alpha <= 0) return;
    // The part of the page the window shows.
    const TRect view = Bounds(OriginX, OriginY, Width, Height);
    const TRect src = IntersectRect(BufferRectOf(&g), view);
    if (src.IsEmpty()) return;
    // Page coordinates become target coordinates. For example, a glyph at page (100, 300) with
    // origin (0, 200) and DrawLeft/DrawTop (10, 20) lands at (110, 120).
    const int32_t x = src.Left - OriginX + DrawLeft, y = src.Top - OriginY + DrawTop;
    // The glyph's alpha is scaled by the text's Alpha: 128 at Alpha 255 stays 128, and 128 at
    // Alpha 128 becomes 64.
    const int32_t a = alpha * std::clamp(Alpha, 0, 255) / 255;
    if (a <= 0) return;
    if (!FTarget) {
        // Without a target only the area that changed is noted: the owner repaints it later.
        const TRect changed = Bounds(x, y, src.Width(), src.Height());
        // A ClipRect with Right 0 means no clip is set, so the rectangle is noted unclipped.
        DirtyRects.push_back(ClipRect.Right != 0 ? IntersectRect(changed, ClipRect) : changed);
        return;
    }
    // Images, and characters with a border or shadow, are copied from the colour buffer. Plain
    // characters are filled with one colour through the coverage mask.
    bool coloured = g.GlyphType() == wgImg;
    int32_t colour = 0;
    if (g.GlyphType() == wgChar) {
        auto& c = static_cast<TWdChar&>(g);
        coloured = EffectiveBorderWidth(c.Decorate) > 0 || EffectiveShadowOffset(c.Decorate) > 0;
        colour = c.Hover ? HoverColor : EffectiveColor(c);
    }
    // The target's own clip is restored afterwards, so drawing here leaves it as it was.
    const TRect saved = FTarget->ClipRect;
    FTarget->ClipRect = ClipRect;
    if (coloured) {
        // Glyphs with border or shadow carry their colours in the colour buffer.
        if (a < 255)
            FTarget->DrawMaskAlpha(x, y, a, FCoverageBuffer.get(), false, false, src, FColourBuffer.get());
        else
            FTarget->DrawMask(x, y, FCoverageBuffer.get(), false, false, src, FColourBuffer.get());
    } else {
        // The colour is converted to the target's pixel format; the coverage buffer serves as the
        // mask.
        FTarget->FillMask(x, y, a, static_cast<uint32_t>(FTarget->ColorToPixel(colour)), false, false, src,
                          FCoverageBuffer.get());
    }
    FTarget->ClipRect = saved;
    const TRect drawn = Bounds(x, y, src.Width(), src.Height());
    DirtyRects.push_back(ClipRect.Right != 0 ? IntersectRect(drawn, ClipRect) : drawn);
}

// Without a target, nothing is drawn here; DrawGlyph called through the reveal still notes dirty
// rectangles.
void TTpWord::DrawPage(TWdPage& page) {
    if (!FTarget) return;
    // When no ClipRect is set, the whole target is the clip.
    const TRect clip = ClipRect.Right != 0 ? ClipRect : FTarget->BoundsRect();
    for (auto& row : page.Rows) {
        // The row is tested at no less than the window's Width, so the full breadth of the row is
        // considered.
        const TRect rowRect = Bounds(row->X - OriginX + DrawLeft, row->Y - OriginY + DrawTop,
                                     std::max(row->Width, Width), row->Height);
        // Rows outside the clip are skipped, but a row of height 0 is always walked.
        if (IntersectRect(rowRect, clip).IsEmpty() && row->Height > 0) continue;
        for (TWdGlyph* g : row->Items)
            if (Shown(g) && AlphaOf(g) > 0 && !BufferRectOf(g).IsEmpty()) DrawGlyph(*g, AlphaOf(g));
    }
}

// Draws a glyph at its current alpha; glyphs that are never shown are ignored.
void TTpWord::RedrawGlyph(TWdGlyph& g) {
    if (Shown(&g)) DrawGlyph(g, AlphaOf(&g));
}

// ---- the reveal ---------------------------------------------------------------------------------

void TTpWord::ResetReveal(TWdPage& page) {
    // Scroll, HoverGlyph and Captured are left as they are; all other reveal state starts over.
    page.CurRow = page.CurGlyph = 0;
    page.Budget = 0;
    page.Skip = 0;
    page.FadeAcc = 0;
    page.Fading.clear();
    page.Animated.clear();
    page.PendingEvents.clear();
    page.EndReached = false;
    page.AfterEvent = false;
    // Every character and image is hidden again, so DrawPage draws nothing until the reveal shows
    // it.
    for (auto& row : page.Rows)
        for (TWdGlyph* g : row->Items)
            if (Shown(g)) AlphaOf(g) = 0;
    CaretX = CaretY = CaretHeight = 0;
}

// Reveals glyphs while the time budget is used up, fades the revealed glyphs in, animates images
// and hands over events once their fades are done. The end is found at the start of the frame
// after the last glyph was revealed and every fade finished. EndReached latches it, so true comes
// back once per reveal.
bool TTpWord::UpdateReveal(TWdPage& page, int32_t t, std::string& shownText) {
    shownText.clear();
    const int32_t rows = static_cast<int32_t>(page.Rows.size());
    bool endReached = false;
    if (!page.EndReached && page.CurRow >= rows && page.Fading.empty()) {
        page.EndReached = true;
        endReached = true;
    }
    // While Skip is positive, each call only counts it down: nothing is revealed or faded.
    if (page.Skip > 0) {
        --page.Skip;
        return endReached;
    }
    // The reveal stops while TextPaused is set or while events wait for their fades to finish.
    if (page.CurRow < rows && !TextPaused && page.PendingEvents.empty()) {
        // On the page's first frame, earlier elapsed time is dropped, so the first glyph appears
        // at once; the fade also gets no time this frame.
        if (page.CurRow == 0 && page.CurGlyph == 0) {
            page.Budget = 0;
            page.FadeAcc = 0;
            t = 0;
        } else if (page.AfterEvent) {
            t = 0;
            page.AfterEvent = false;
        }
        // Budget is milliseconds still owed. Glyphs are revealed while it is at most 0, and each
        // glyph adds its wait. For example, at TextRate 256 with wait 50 and 16 ms frames, it goes
        // 50, 34, 18, 2, -14, and then the next glyph shows and it becomes 36.
        page.Budget -= t;
        while (page.CurRow < rows && page.Budget <= 0) {
            TWdRow& row = *page.Rows[size_t(page.CurRow)];
            if (page.CurGlyph >= static_cast<int32_t>(row.Items.size())) {
                ++page.CurRow;
                page.CurGlyph = 0;
                continue;
            }
            // A row whose top lies below Scroll + Height waits until the owner scrolls. For
            // example, with Height 480 and Scroll 0, a row at Y 500 waits.
            if (row.Y - page.Scroll > Height) break; // below what the window shows
            TWdGlyph* g = row.Items[size_t(page.CurGlyph)];
            int32_t wait = 0;
            bool stop = false;
            if (Shown(g)) {
                // A revealed glyph starts hidden and is brought up by the fade below.
                AlphaOf(g) = 0;
                wait =
                    g->GlyphType() == wgChar ? static_cast<TWdChar*>(g)->Wait : static_cast<TWdImg*>(g)->Wait;
                page.Fading.push_back(g);
                if (g->GlyphType() == wgImg) {
                    auto* img = static_cast<TWdImg*>(g);
                    if (FImages->IsAnimated(img->Source)) page.Animated.push_back(img);
                    shownText += '*';
                } else {
                    shownText += CharText(static_cast<TWdChar*>(g)->Code);
                }
            }
            // A wait of 0 or more is scaled by TextRate/256 (a negative rate counts as 0): wait 40
            // at rate 128 gives 20. A negative wait is fixed: -40 adds 40 at any rate that is not
            // negative. Operations have wait 0 and cost nothing.
            if (wait >= 0)
                page.Budget += static_cast<int32_t>(int64_t(wait) * std::max(0, TextRate) / 256);
            else if (TextRate >= 0)
                page.Budget -= wait;
            // Next glyph, and the caret after this one.
            ++page.CurGlyph;
            if (page.CurGlyph >= static_cast<int32_t>(row.Items.size())) {
                ++page.CurRow;
                page.CurGlyph = 0;
            }
            // The caret moves to the next glyph to reveal or, after the last glyph, to the right
            // edge of this glyph.
            const TWdGlyph* next = nullptr;
            if (page.CurRow < rows) {
                const TWdRow& nr = *page.Rows[size_t(page.CurRow)];
                if (page.CurGlyph < static_cast<int32_t>(nr.Items.size())) {
                    next = nr.Items[size_t(page.CurGlyph)];
                    CaretX = next->X;
                    CaretY = next->Y;
                    CaretHeight = nr.Height;
                }
            }
            if (!next) {
                CaretX = g->X + g->Width;
                CaretY = g->Y;
                CaretHeight = row.Height;
            }
            // Events count only when Events is set. Consecutive event glyphs are gathered,
            // separated by TAB, in the same frame. Gathering stops after an END event or when the
            // next glyph is not an event.
            if (g->GlyphType() == wgEvent && Events) {
                auto* e = static_cast<TWdOpeEvent*>(g);
                if (!page.PendingEvents.empty()) page.PendingEvents += '\t';
                page.PendingEvents += e->ScriptValue();
                page.AfterEvent = true;
                stop = e->IsEnd || !next || next->GlyphType() != wgEvent;
            }
            if (stop) break;
        }
    }
    // Fading in.
    page.FadeAcc += t * 256;
    const int32_t step = FadeTime > 0 ? page.FadeAcc / FadeTime : 255;
    if (step > 0) {
        page.FadeAcc %= std::max(FadeTime, 1);
        for (TWdGlyph* g : page.Fading) {
            AlphaOf(g) = std::min(255, AlphaOf(g) + step);
            RedrawGlyph(*g);
        }
        // Glyphs that have reached 255 leave the fading list.
        page.Fading.erase(std::remove_if(page.Fading.begin(), page.Fading.end(),
                                         [](TWdGlyph* g) { return AlphaOf(g) > 254; }),
                          page.Fading.end());
    }
    // Animated images are advanced every frame and drawn again when their frame changed.
    for (TWdImg* img : page.Animated)
        if (FImages->Animate(img->Source)) RedrawGlyph(*img);
    // Events go out only when no glyph is still fading. The list is moved out before the callbacks
    // run, so the reveal can resume next frame. Each TAB-separated value gets a call of its own;
    // without OnEvent, the values are dropped.
    if (!page.PendingEvents.empty() && page.Fading.empty()) {
        std::string pending = std::move(page.PendingEvents);
        page.PendingEvents.clear();
        size_t from = 0;
        while (true) {
            const size_t tab = pending.find('\t', from);
            if (OnEvent)
                OnEvent(pending.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
    }
    return endReached;
}

// With Paging, the reveal plays while rows remain and it is not paused, or while glyphs fade.
// Without Paging, TextPaused is not consulted, and the reveal plays only while glyphs fade or
// while the next row lies within the window.
bool TTpWord::IsPlaying(const TWdPage& page) const {
    const bool rowsLeft = page.CurRow < static_cast<int32_t>(page.Rows.size());
    if (Paging) return (rowsLeft && !TextPaused) || !page.Fading.empty();
    return !page.Fading.empty() || (rowsLeft && page.Rows[size_t(page.CurRow)]->Y - page.Scroll <= Height);
}

// ---- links --------------------------------------------------------------------------------------

TWdGlyph* TTpWord::GlyphAt(TWdPage& page, int32_t x, int32_t y) {
    // The window point becomes a page point; only fully shown glyphs are hit, and the first one in
    // row order wins.
    x += OriginX;
    y += OriginY;
    for (auto& row : page.Rows)
        for (TWdGlyph* g : row->Items)
            if (Shown(g) && AlphaOf(g) == 255 && Bounds(g->X, g->Y, g->Width, g->Height).Contains(x, y))
                return g;
    return nullptr;
}

// Walks forward in text order from the run's first glyph while the link stays the same. Any glyph
// with another link, or an operation, ends the run. Each glyph's area is cleared and rendered
// again in its new colour, then drawn. A glyph not laid out yet only gets the flag.
void TTpWord::SetRunHover(TWdGlyph* first, bool on) {
    if (!first) return;
    // Precondition: first is a character or an image, which HoverAt ensures.
    const std::string link = *LinkOf(first);
    for (int32_t i = IndexOf(first); i >= 0 && i < GlyphCount(); ++i) {
        TWdGlyph* g = FGlyphs[size_t(i)].get();
        const std::string* l = LinkOf(g);
        if (!l || *l != link) break;
        SetHover(g, on);
        if (!g->Row || !FColourBuffer) continue;
        const TRect r = BufferRectOf(g);
        // The area is cleared so the glyph is rendered into empty buffers.
        FColourBuffer->FillRect(r, 0);
        FCoverageBuffer->FillRect(r, 0);
        auto& items = g->Row->Items;
        const auto at = std::find(items.begin(), items.end(), g);
        if (at == items.end()) continue;
        FontPixelManager().Level = std::clamp(Antialias, 0, 3);
        // RenderGlyph does not use its page, so a temporary one stands in.
        TWdPage dummy(this);
        RenderGlyph(dummy, *g->Row, static_cast<size_t>(at - items.begin()));
        RedrawGlyph(*g);
    }
}

// The hovered run is known by its first glyph. The walk goes back from the glyph under the point
// while the previous glyph has the same link, possibly into an earlier row. Nothing changes when
// the same run is hovered again.
void TTpWord::HoverAt(TWdPage& page, int32_t x, int32_t y) {
    TWdGlyph* g = GlyphAt(page, x, y);
    TWdGlyph* first = nullptr;
    if (g && LinkOf(g) && !LinkOf(g)->empty()) {
        int32_t i = IndexOf(g);
        while (i > 0) {
            const std::string* l = LinkOf(FGlyphs[size_t(i - 1)].get());
            if (!l || *l != *LinkOf(g)) break;
            --i;
        }
        first = FGlyphs[size_t(i)].get();
    }
    if (first == page.HoverGlyph) return;
    SetRunHover(page.HoverGlyph, false);
    page.HoverGlyph = first;
    SetRunHover(first, true);
}

// Images in the run are skipped but do not end it; only the characters' bytes are returned.
std::string TTpWord::LinkText(const TWdPage& page) const {
    std::string out;
    if (!page.HoverGlyph) return out;
    const std::string link = *LinkOf(page.HoverGlyph);
    for (int32_t i = IndexOf(page.HoverGlyph); i >= 0 && i < GlyphCount(); ++i) {
        const TWdGlyph* g = FGlyphs[size_t(i)].get();
        const std::string* l = LinkOf(g);
        if (!l || *l != link) break;
        if (g->GlyphType() == wgChar) out += CharText(static_cast<const TWdChar*>(g)->Code);
    }
    return out;
}

// ---- variables ----------------------------------------------------------------------------------

namespace {

// The text of an expression's value; false when it does not compile or gives no value.
bool EvaluateText(TVobeParser& parser, std::string& value) {
    // Errors while running, and a missing result, both count as no value.
    try {
        parser.Execute();
        if (!parser.Result()) return false;
        value = parser.Result()->GetAsStr();
        return true;
    } catch (const EVobeError&) {
        return false;
    }
}

} // namespace

// Works from last down to first, so glyphs inserted after glyph i never shift the glyphs still to
// be visited. A variable that was already expanded is collapsed first.
void TTpWord::ExpandVars(int32_t first, int32_t last) {
    const int32_t n = GlyphCount();
    first = std::max(first, 0);
    if (last < 0 || last >= n) last = n - 1;
    for (int32_t i = last; i >= first; --i) {
        if (FGlyphs[size_t(i)]->GlyphType() != wgVar) continue;
        auto* v = static_cast<TWdOpeVar*>(FGlyphs[size_t(i)].get());
        if (!v->Inserted.empty()) CollapseVars(i, i);
        std::string value;
        bool have = false;
        // Expressions kept as text take a captured value first: the first line starting with
        // "expression=", with its \x01 bytes turned back into CR. Otherwise the trimmed expression
        // is compiled and run. The stored form of older compiled texts is always evaluated anew.
        if (v->StoredExpression.empty()) {
            const std::string prefix = v->Expression + "=";
            for (const std::string& line : CapturedValues) {
                if (line.compare(0, prefix.size(), prefix) == 0) {
                    value = line.substr(prefix.size());
                    std::replace(value.begin(), value.end(), '\x01', '\r');
                    have = true;
                    break;
                }
            }
            const std::string expr = CharTrim(v->Expression);
            if (!have && !expr.empty()) {
                TVobeParser parser;
                try {
                    CompileExpression(expr, parser);
                    have = EvaluateText(parser, value);
                } catch (const EVobeError&) {
                }
            }
        } else {
            TVobeParser parser;
            try {
                TReadOnlyMemoryStream s(v->StoredExpression.data(),
                                        static_cast<int64_t>(v->StoredExpression.size()));
                parser.LoadFromStream(s);
                have = EvaluateText(parser, value);
            } catch (const EVobeError&) {
            }
        }
        // A variable without a value stays unexpanded.
        if (!have) continue;
        std::vector<std::unique_ptr<TWdGlyph>> made;
        // Each CR becomes a return glyph, and other bytes below 32 (LF included) are dropped. A
        // Shift-JIS lead byte and the byte after it make one double-byte character; a lead byte at
        // the very end stays a single byte. Each character acquires the variable's style record
        // and takes its link and wait.
        for (size_t k = 0; k < value.size(); ++k) {
            const auto b = static_cast<unsigned char>(value[k]);
            if (b == '\r') {
                made.push_back(std::make_unique<TWdVarReturn>(this));
                continue;
            }
            if (b < 32) continue;
            uint16_t code = b;
            if (IsDBCSLeadByte(b) && k + 1 < value.size())
                code = static_cast<uint16_t>(b << 8 | static_cast<unsigned char>(value[++k]));
            auto c = std::make_unique<TWdVarChar>(this, code, FDecorates.Acquire(*v->Decorate));
            c->Link = v->Link;
            c->Wait = v->Wait;
            made.push_back(std::move(c));
        }
        // Inserted lets CollapseVars and CaptureVars find the inserted glyphs again.
        for (auto& m : made) v->Inserted.push_back(m.get());
        // The value's glyphs go right after the variable glyph, in text order.
        FGlyphs.insert(FGlyphs.begin() + i + 1, std::make_move_iterator(made.begin()),
                       std::make_move_iterator(made.end()));
    }
}

// Backwards for the same reason as ExpandVars. Removes the unbroken run right after each variable
// glyph whose glyphs are in its Inserted list; the list is emptied.
void TTpWord::CollapseVars(int32_t first, int32_t last) {
    const int32_t n = GlyphCount();
    first = std::max(first, 0);
    if (last < 0 || last >= n) last = n - 1;
    for (int32_t i = last; i >= first; --i) {
        if (FGlyphs[size_t(i)]->GlyphType() != wgVar) continue;
        auto* v = static_cast<TWdOpeVar*>(FGlyphs[size_t(i)].get());
        if (v->Inserted.empty()) continue;
        const auto from = FGlyphs.begin() + i + 1;
        const auto to = std::find_if(from, FGlyphs.end(), [&](const auto& g) {
            return std::find(v->Inserted.begin(), v->Inserted.end(), g.get()) == v->Inserted.end();
        });
        v->Inserted.clear();
        FGlyphs.erase(from, to);
    }
}

// Each variable glyph in the page's rows that has no line yet (matched by "expression=") gets one
// holding the text of its inserted glyphs. Returns are written as \x01, so each line stays one
// line and ExpandVars can give the same value back. A variable with nothing inserted is captured
// with an empty value. Each line also goes to the page's Captured, ending in CR LF.
void TTpWord::CaptureVars(TWdPage& page) {
    for (auto& row : page.Rows) {
        for (TWdGlyph* g : row->Items) {
            if (g->GlyphType() != wgVar) continue;
            auto* v = static_cast<TWdOpeVar*>(g);
            const std::string prefix = v->Expression + "=";
            const bool known =
                std::any_of(CapturedValues.begin(), CapturedValues.end(),
                            [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; });
            if (known) continue;
            std::string line = prefix;
            for (TWdGlyph* x : v->Inserted)
                line +=
                    x->GlyphType() == wgChar ? CharText(static_cast<TWdChar*>(x)->Code) : std::string("\x01");
            CapturedValues.push_back(line);
            page.Captured += line + "\r\n";
        }
    }
}

// ---- saved reveal state -------------------------------------------------------------------------

void TTpWord::SavePageState(const TWdPage& page, TStream& s) const {
    // Order: scroll, position, end flag, pending events, then one int32 per character or image and
    // one per variable glyph, in row order. LoadPageState reads the same order, so the page must
    // be laid out the same way. Budget, Skip, FadeAcc and AfterEvent are not written.
    WriteInt32(s, page.Scroll);
    WriteInt32(s, page.CurRow);
    WriteInt32(s, page.CurGlyph);
    WriteBool(s, page.EndReached);
    WriteStr(s, page.PendingEvents);
    for (const auto& row : page.Rows) {
        for (TWdGlyph* g : row->Items) {
            if (Shown(g)) {
                const bool fading = std::find(page.Fading.begin(), page.Fading.end(), g) != page.Fading.end();
                // A glyph still fading is saved as fully shown.
                WriteInt32(s, fading ? 255 : AlphaOf(g));
            } else if (g->GlyphType() == wgVar) {
                const auto& ins = static_cast<TWdOpeVar*>(g)->Inserted;
                // A variable is saved with the alpha of its first inserted glyph, or 0 when it
                // inserted nothing shown first.
                WriteInt32(s, !ins.empty() && Shown(ins[0]) ? AlphaOf(ins[0]) : 0);
            }
        }
    }
}

void TTpWord::LoadPageState(TWdPage& page, TStream& s) {
    page.Scroll = ReadInt32(s);
    page.CurRow = ReadInt32(s);
    page.CurGlyph = ReadInt32(s);
    page.EndReached = ReadBool(s);
    page.PendingEvents = ReadStr(s);
    // A state that does not match the page starts the page from its beginning rather than nowhere.
    const int32_t rows = static_cast<int32_t>(page.Rows.size());
    // CurGlyph may equal its row's glyph count, which the reveal treats as the end of that row.
    if (page.CurRow < 0 || page.CurRow > rows || page.CurGlyph < 0 ||
        (page.CurRow < rows &&
         page.CurGlyph > static_cast<int32_t>(page.Rows[size_t(page.CurRow)]->Items.size())))
        page.CurRow = page.CurGlyph = 0;
    page.Fading.clear();
    page.Animated.clear();
    for (auto& row : page.Rows) {
        for (TWdGlyph* g : row->Items) {
            if (Shown(g)) {
                // Alphas are clamped to 0..255.
                AlphaOf(g) = std::clamp(ReadInt32(s), 0, 255);
            } else if (g->GlyphType() == wgVar) {
                const int32_t a = std::clamp(ReadInt32(s), 0, 255);
                // The variable's one saved alpha goes to all of its shown inserted glyphs.
                for (TWdGlyph* x : static_cast<TWdOpeVar*>(g)->Inserted)
                    if (Shown(x)) AlphaOf(x) = a;
            }
        }
    }
    // The animated list is rebuilt from images already visible whose picture animates; nothing is
    // fading after a load.
    for (auto& row : page.Rows)
        for (TWdGlyph* g : row->Items)
            if (g->GlyphType() == wgImg && AlphaOf(g) > 0 &&
                FImages->IsAnimated(static_cast<TWdImg*>(g)->Source))
                page.Animated.push_back(static_cast<TWdImg*>(g));
}

} // namespace vobe

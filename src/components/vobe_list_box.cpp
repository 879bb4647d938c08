/*
 * Implements a scrollable list of text rows framed by a 3x3 grid of tiled pictures, with an
 * optional scroll bar, check marks and hover highlight, plus a menu variant that opens and closes
 * by animating its height. Text is split into items, and each item gets one label in NormalLabels
 * and one in HoverLabels; layout sizes the control from label widths, frame thicknesses, margins
 * and the scroll and check columns, and is deferred through NeedsRelayout and NeedsMeasure until
 * Update or drawing. A left press records a ScrollMode that later move, capture-tick and release
 * calls read to drag the thumb, repeat button and track steps, or select the hovered row on
 * release. The menu runs its opening and closing through Phase values advanced once per Update,
 * posting opening and closing events, and reports true only after its closed events have left the
 * queue.
 */
#include "components/vobe_list_box.h"

#include <algorithm>
#include <climits>

#include "archive/stream.h"
#include "archive/utils.h"
#include "components/vobe_box.h"
#include "components/vobe_label.h"
#include "framework/vobe_base_list.h"
#include "platform/cp932.h"
#include "platform/globals.h"
#include "platform/keys.h"
#include "values/param_collection.h"

namespace vobe {

// ---- TVobeCustomListBox --------------------------------------------------------------------------

TVobeCustomListBox::TVobeCustomListBox(TVobeBaseList* owner) : TVobeControl(owner) {
    // Color -1 leaves the inner area unfilled in Draw.
    Color = -1;
}

void TVobeCustomListBox::SetFontName(const std::string& v) {
    SetFont(NormalLabels.FontName, v);
    SetFont(HoverLabels.FontName, v);
}

void TVobeCustomListBox::SetFontHeight(int32_t v) {
    SetFont(NormalLabels.FontHeight, v);
    SetFont(HoverLabels.FontHeight, v);
}

void TVobeCustomListBox::SetFontStyle(int32_t v) {
    SetFont(NormalLabels.Style, static_cast<uint8_t>(v));
    // The hover labels take the style only when HasHoverFont() is false, so a hover font keeps its
    // own style.
    if (!HasHoverFont()) SetFont(HoverLabels.Style, static_cast<uint8_t>(v));
}

void TVobeCustomListBox::SetFontColor(int32_t v) {
    SetFont(NormalLabels.FontColor, v);
    if (!HasHoverFont()) SetFont(HoverLabels.FontColor, v);
}

void TVobeCustomListBox::SetAntialias(bool v) {
    // The label sets store 3 for true and 0 for false.
    SetFont(NormalLabels.Antialias, v ? 3 : 0);
    SetFont(HoverLabels.Antialias, v ? 3 : 0);
}

void TVobeCustomListBox::SetLineSpace(int32_t v) {
    SetFont(LineSpace, v);
}

void TVobeCustomListBox::SetTopIndex(int32_t v) {
    // The result lies in 0..ItemCount()-RowCount, or is 0 when every item fits. With 10 items and
    // 4 rows a request of 8 becomes 6.
    if (v < 0) v = 0;
    if (RowCount < ItemCount())
        v = static_cast<int32_t>(std::min<int64_t>(v, int64_t{ItemCount()} - RowCount));
    else
        v = 0;
    // An unchanged index causes no redraw.
    if (v == TopIndex) return;
    Invalidate();
    TopIndex = v;
    Invalidate();
}

// Example: "\r\nA\r\nB\r\n" skips the two leading bytes and pops the trailing '\n' and '\r', so
// Text becomes "A\r\nB" and gives two items.
void TVobeCustomListBox::SetText(const std::string& v) {
    Invalidate();
    // Control characters around the items are dropped; the last character is judged whole, so a
    // double-byte character whose trail byte is below 32 is never cut.
    size_t start = 0;
    while (start < v.size() && static_cast<unsigned char>(v[start]) < 32) ++start;
    std::vector<size_t> starts;
    for (size_t i = start; i < v.size();) {
        starts.push_back(i);
        // A lead byte at the very end has no trail byte and counts as a single character.
        i += IsDBCSLeadByte(static_cast<unsigned char>(v[i])) && i + 1 < v.size() ? 2 : 1;
    }
    size_t end = v.size();
    while (!starts.empty() && end - starts.back() == 1 && static_cast<unsigned char>(v[starts.back()]) < 32) {
        end = starts.back();
        starts.pop_back();
    }
    Text = v.substr(start, end - start);
    // An empty text gives no items, not one empty item.
    Items = Text.empty() ? std::vector<std::string>{} : SplitTextLines(Text);
    NormalLabels.Clear();
    HoverLabels.Clear();
    for (const std::string& line : Items) {
        NormalLabels.AddLine()->SetText(line);
        HoverLabels.AddLine()->SetText(line);
    }
    // Every check mark is cleared, and Checks always has one entry per item, which Draw and
    // LoadFromStream rely on.
    Checks.assign(Items.size(), 0);
    // TopIndex is set directly, without SetTopIndex's clamping or invalidation. Layout is left to
    // the next Update or draw.
    TopIndex = 0;
    NeedsRelayout = true;
    NeedsMeasure = true;
}

std::string TVobeCustomListBox::GetBorderSource(int32_t cell) {
    // Cells form a row-major 3x3 grid: i % 3 is the column and i / 3 is the row. Cell 4 is the
    // centre. Any other index gives an empty name.
    return cell >= 0 && cell < 9 ? Cells[static_cast<size_t>(cell)].Source : std::string();
}

void TVobeCustomListBox::SetBorderSource(int32_t cell, const std::string& value) {
    if (cell < 0 || cell >= 9 || Cells[static_cast<size_t>(cell)].Source == value) return;
    SetFont(Cells[static_cast<size_t>(cell)].Source, value);
    TVobeImageList& list = CellPictures[static_cast<size_t>(cell)];
    list.Clear();
    // The list is always cleared, so a name that is not a picture, or no VaskMan, leaves the cell
    // without a picture, and the cell then adds nothing to the frame thickness.
    if (IsPictureFile(value) && VaskMan) list.Load(this, value, true);
}

bool TVobeCustomListBox::LoadPicture(TVobeImageList& list, const void* holder, const std::string& name) {
    TMemoryStream probe;
    // The file is read into a throwaway stream first, so a missing file returns false and leaves
    // the list as it was.
    if (!VaskMan || !IsPictureFile(name) || !ReadGameFile(name, probe)) return false;
    list.Load(holder, name, true);
    return true;
}

void TVobeCustomListBox::SetScrollSource(const std::string& v) {
    if (v == ScrollSource) return;
    SetFont(ScrollSource, v);
    if (LoadPicture(ScrollPicture, this, v) && ScrollPicture.Item) {
        // The scroll sheet holds 7 cells side by side: up, up pressed, down, down pressed, track,
        // track pressed and thumb. A 112-pixel-wide sheet gives ScrollW 16. ScrollW and ScrollH
        // change only when the load succeeds and yields an item.
        ScrollW = ScrollPicture.Item->Width / 7;
        ScrollH = ScrollPicture.Item->Height;
    }
}

void TVobeCustomListBox::SetCheckSource(const std::string& v) {
    if (v == CheckSource) return;
    SetFont(CheckSource, v);
    if (LoadPicture(CheckPicture, this, v) && CheckPicture.Item) {
        // The check sheet holds 2 cells: the normal mark, then the mark drawn on the hovered row.
        CheckW = CheckPicture.Item->Width / 2;
        CheckH = CheckPicture.Item->Height;
    }
}

int32_t TVobeCustomListBox::GetBorderHAlign(int32_t cell) {
    return cell >= 0 && cell < 9 ? Cells[static_cast<size_t>(cell)].HAlign : 0;
}

void TVobeCustomListBox::SetBorderHAlign(int32_t cell, int32_t value) {
    if (cell >= 0 && cell < 9) SetVisual(Cells[static_cast<size_t>(cell)].HAlign, value);
}

int32_t TVobeCustomListBox::GetBorderVAlign(int32_t cell) {
    return cell >= 0 && cell < 9 ? Cells[static_cast<size_t>(cell)].VAlign : 0;
}

void TVobeCustomListBox::SetBorderVAlign(int32_t cell, int32_t value) {
    if (cell >= 0 && cell < 9) SetVisual(Cells[static_cast<size_t>(cell)].VAlign, value);
}

bool TVobeCustomListBox::GetItemCheck(int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(Checks.size()) && Checks[static_cast<size_t>(index)];
}

void TVobeCustomListBox::SetItemCheck(int32_t index, bool value) {
    if (index < 0 || index >= static_cast<int32_t>(Checks.size())) return;
    if ((Checks[static_cast<size_t>(index)] != 0) == value) return;
    Checks[static_cast<size_t>(index)] = value;
    Invalidate();
}

// The field order here must match LoadFromStream exactly. The check count is not written, because
// the loader gets it from the item count of Text.
void TVobeCustomListBox::SaveToStream(TStream& s) {
    TVobeControl::SaveToStream(s);
    NormalLabels.SaveSettings(s);
    HoverLabels.SaveSettings(s);
    WriteStr(s, Text);
    for (int32_t v : {LineSpace, Alpha, MarginX, MarginY, BorderWidth, BorderColor, RowCount})
        WriteInt32(s, v);
    for (const TListBoxCell& c : Cells) {
        WriteStr(s, c.Source);
        WriteByte(s, c.HAlign);
        WriteByte(s, c.VAlign);
    }
    WriteStr(s, ScrollSource);
    WriteStr(s, CheckSource);
    WriteInt32(s, TopIndex);
    WriteByte(s, HAlign);
    for (uint8_t c : Checks) WriteByte(s, c);
    WriteStr(s, SelectHandler);
    WriteBool(s, Paused);
    WriteInt32(s, Index);
    WriteInt32(s, Phase);
    WriteStr(s, IdleHandler);
    WriteStr(s, MapInHandler);
    WriteStr(s, MapOutHandler);
}

void TVobeCustomListBox::LoadFromStream(TStream& s, int32_t version) {
    TVobeControl::LoadFromStream(s, version);
    NormalLabels.LoadSettings(s, version);
    HoverLabels.LoadSettings(s, version);
    // The text must be read before the check marks: SetText sizes Checks from the items, and this
    // sizing is the only source of the number of check bytes read below. SetText also resets
    // TopIndex, which is read later.
    SetText(ReadStr(s));
    for (int32_t* v : {&LineSpace, &Alpha, &MarginX, &MarginY, &BorderWidth, &BorderColor, &RowCount})
        *v = ReadInt32(s);
    for (int32_t i = 0; i < 9; ++i) {
        // SetBorderSource reloads the cell picture only when the name differs from the current
        // one.
        SetBorderSource(i, ReadStr(s));
        Cells[static_cast<size_t>(i)].HAlign = ReadByte(s);
        Cells[static_cast<size_t>(i)].VAlign = ReadByte(s);
    }
    SetScrollSource(ReadStr(s));
    SetCheckSource(ReadStr(s));
    // The saved index is taken as is, without SetTopIndex's clamping.
    TopIndex = ReadInt32(s);
    // Streams before version 104 hold one extra byte here, which is read and dropped.
    if (version < 104) ReadByte(s);
    HAlign = ReadByte(s);
    // The check count comes from the loaded text, so a stream with fewer bytes left than that
    // count is rejected before the reads.
    if (static_cast<int64_t>(Checks.size()) > s.Remaining())
        RaiseObjectStreamError("list check marks " + std::to_string(Checks.size()));
    for (uint8_t& c : Checks) c = ReadByte(s);
    SelectHandler = ReadStr(s);
    Paused = ReadBool(s);
    Index = ReadInt32(s);
    Phase = ReadInt32(s);
    // Older streams lack these handlers, which then keep their current values. SaveToStream always
    // writes them.
    if (version > 130) IdleHandler = ReadStr(s);
    if (version > 133) {
        MapInHandler = ReadStr(s);
        MapOutHandler = ReadStr(s);
    }
    // Sizes are recomputed on the next Update rather than taken from the stream.
    NeedsRelayout = true;
    NeedsMeasure = true;
}

// ---- geometry ------------------------------------------------------------------------------------

namespace {

int32_t PictureWidth(const TVobeImageList& l) {
    return l.Item ? l.Item->Width : 0;
}
int32_t PictureHeight(const TVobeImageList& l) {
    return l.Item ? l.Item->Height : 0;
}

} // namespace

int32_t TVobeCustomListBox::LeftFrame() {
    // The left frame is as thick as the widest picture in column 0 (cells 0, 3 and 6). The other
    // three frames work the same way on their row or column.
    return std::max(
        {PictureWidth(CellPictures[0]), PictureWidth(CellPictures[3]), PictureWidth(CellPictures[6])});
}
int32_t TVobeCustomListBox::RightFrame() {
    return std::max(
        {PictureWidth(CellPictures[2]), PictureWidth(CellPictures[5]), PictureWidth(CellPictures[8])});
}
int32_t TVobeCustomListBox::TopFrame() {
    return std::max(
        {PictureHeight(CellPictures[0]), PictureHeight(CellPictures[1]), PictureHeight(CellPictures[2])});
}
int32_t TVobeCustomListBox::BottomFrame() {
    return std::max(
        {PictureHeight(CellPictures[6]), PictureHeight(CellPictures[7]), PictureHeight(CellPictures[8])});
}

bool TVobeCustomListBox::ScrollBarShown() {
    // A Phase other than 0 hides the bar, so it is not drawn while a menu animates. It also needs
    // more items than rows and a loaded sheet with a positive cell size.
    return RowCount < ItemCount() && Phase == 0 && ScrollPicture.Count() > 0 && ScrollW > 0 && ScrollH > 0;
}

void TVobeCustomListBox::MeasureLabels() {
    // Labels are measured at most once per change to the text or loaded settings.
    if (!NeedsMeasure) return;
    NeedsMeasure = false;
    NormalLabels.Measure();
    HoverLabels.Measure();
}

int32_t TVobeCustomListBox::RowHeight() {
    MeasureLabels();
    const TTpLabelDIB* n = NormalLabels.Line(0);
    const TTpLabelDIB* h = HoverLabels.Line(0);
    return std::max(n ? n->Height : 0, h ? h->Height : 0);
}

void TVobeCustomListBox::Relayout() {
    MeasureLabels();
    // The scroll column is reserved whenever items outnumber rows, whether or not the bar is
    // drawn.
    const int64_t scroll = RowCount < ItemCount() ? ScrollW : 0;
    const int64_t w = std::max(NormalLabels.MaxWidth(), HoverLabels.MaxWidth()) + 2 * int64_t{BorderWidth} +
                      LeftFrame() + RightFrame() + 2 * int64_t{MarginX} + scroll + CheckW;
    NeedsRelayout = false;
    // Left and Top are kept. Only the size changes.
    SetBounds(Left, Top, static_cast<int32_t>(std::clamp<int64_t>(w, 0, INT32_MAX)), LayoutHeight());
}

int32_t TVobeCustomListBox::LayoutHeight() {
    const int64_t rows = std::min(RowCount, ItemCount());
    // The row height is estimated from the font settings, not from the measured labels, so it
    // works before any measuring.
    const int64_t rowH =
        std::max(2 * int64_t{NormalLabels.BorderWidth} + NormalLabels.FontHeight + NormalLabels.ShadowOffset,
                 2 * int64_t{HoverLabels.BorderWidth} + HoverLabels.FontHeight + HoverLabels.ShadowOffset);
    // Example: RowCount 4, 10 items, rowH 15, LineSpace 2, BorderWidth 1, frames 8 and 8, MarginY
    // 3 give 60 + 6 + 2 + 16 + 6 = 90. With no items, rows is 0 and the -LineSpace term can make h
    // negative, which the clamp turns into 0.
    const int64_t h = rows * rowH + (rows - 1) * LineSpace + 2 * int64_t{BorderWidth} + TopFrame() +
                      BottomFrame() + 2 * int64_t{MarginY};
    return static_cast<int32_t>(std::clamp<int64_t>(h, 0, INT32_MAX));
}

TRect TVobeCustomListBox::InnerRect() {
    const TRect r = GetScreenRect();
    // The inner rectangle is the screen rectangle inset by BorderWidth on every side. The frame
    // cells lie inside it.
    return TRect{r.Left + BorderWidth, r.Top + BorderWidth, r.Right - BorderWidth, r.Bottom - BorderWidth};
}

TRect TVobeCustomListBox::CellRect(int32_t i) {
    const TRect r = InnerRect();
    const int32_t lf = LeftFrame(), rf = RightFrame(), tf = TopFrame(), bf = BottomFrame();
    const TVobeImageList& pic = CellPictures[static_cast<size_t>(i)];
    const int32_t col = i % 3, row = i / 3;
    TRect c;
    if (col == 0) {
        c.Right = r.Left + lf;
        // An outer-column picture narrower than the frame sits against the content, not against
        // the border.
        c.Left = c.Right - PictureWidth(pic);
    } else if (col == 1) {
        c.Left = r.Left + lf;
        c.Right = r.Right - rf;
        // The centre cell gives up the scroll column only while the bar is shown.
        if (i == 4 && ScrollBarShown()) c.Right -= ScrollW;
    } else {
        c.Left = r.Right - rf;
        c.Right = c.Left + PictureWidth(pic);
    }
    if (row == 0) {
        c.Bottom = r.Top + tf;
        c.Top = c.Bottom - PictureHeight(pic);
    } else if (row == 1) {
        c.Top = r.Top + tf;
        c.Bottom = r.Bottom - bf;
    } else {
        // A box shorter than its top frame, as while a menu grows from height 0, draws no bottom
        // row.
        if (r.Bottom - r.Top < tf) return TRect{};
        c.Top = r.Bottom - bf;
        c.Bottom = c.Top + PictureHeight(pic);
    }
    // Cells are clipped only vertically, so a shrinking box cuts its frame cells from the bottom.
    c.Top = std::clamp(c.Top, r.Top, r.Bottom);
    c.Bottom = std::clamp(c.Bottom, r.Top, r.Bottom);
    return c;
}

int32_t TVobeCustomListBox::ThumbTop() {
    const int64_t range = int64_t{ItemCount()} - RowCount;
    if (range < 1) return 0;
    // The track is the inner height minus both frames and three ScrollH blocks: the up button, the
    // down button and the thumb. Example: Height 100, BorderWidth 1, frames 8 and 8, ScrollH 16
    // give track 34. With range 6 and TopIndex 3, the thumb starts 17 pixels below the up button.
    const int64_t track =
        int64_t{Height} - 2 * int64_t{BorderWidth} - TopFrame() - BottomFrame() - 3 * int64_t{ScrollH};
    return static_cast<int32_t>(int64_t{GetScreenTop()} + BorderWidth + TopFrame() + ScrollH +
                                track * TopIndex / range);
}

// This is the inverse of ThumbTop, with y taken as the thumb's centre.
int32_t TVobeCustomListBox::TopIndexForThumb(int32_t y) {
    const int64_t range = int64_t{ItemCount()} - RowCount;
    if (range < 1) return 0;
    const int64_t track =
        int64_t{Height} - 2 * int64_t{BorderWidth} - TopFrame() - BottomFrame() - 3 * int64_t{ScrollH};
    if (track <= 0) return 0;
    // With the values from ThumbTop, a centre 17 pixels down the track gives num 102 and track 34,
    // so q is 3 and rem is 0.
    const int64_t num =
        range * (int64_t{y} - GetScreenTop() - BorderWidth - TopFrame() - ScrollH - ScrollH / 2);
    // Rounded to the nearest integer, halves to even.
    int64_t q = num / track, rem = num % track;
    // This turns truncating division into floor division, so positions above the track round
    // toward negative numbers before the clamp.
    if (rem < 0) {
        rem += track;
        --q;
    }
    // Example: num 51 and track 34 give q 1 and rem 17. The remainder is exactly half and q is
    // odd, so the result is 2.
    if (2 * rem > track || (2 * rem == track && (q & 1))) ++q;
    return static_cast<int32_t>(std::clamp<int64_t>(q, 0, range));
}

// The result is 0 for the thumb, 1 for up, 2 for down, 3 for the upper track and 4 for the lower
// track, the same codes ScrollMode uses, or -1 for none. The thumb is tested first, so it wins
// where it overlaps a button.
int32_t TVobeCustomListBox::ScrollPartAt(TPoint p) {
    if (!ScrollBarShown()) return -1;
    const TRect r = InnerRect();
    const int32_t x0 = r.Right - RightFrame() - ScrollW;
    if (p.X < x0 || p.X >= x0 + ScrollW) return -1;
    const int32_t upTop = r.Top + TopFrame(), downTop = r.Bottom - BottomFrame() - ScrollH;
    const int32_t thumb = ThumbTop();
    if (p.Y >= thumb && p.Y < thumb + ScrollH) return 0;
    if (p.Y >= upTop && p.Y < upTop + ScrollH) return 1;
    if (p.Y >= downTop && p.Y < downTop + ScrollH) return 2;
    if (p.Y >= upTop + ScrollH && p.Y < thumb) return 3;
    if (p.Y >= thumb + ScrollH && p.Y < downTop) return 4;
    return -1;
}

int32_t TVobeCustomListBox::ItemAt(TPoint p) {
    const TRect r = InnerRect();
    const int32_t rowH = RowHeight();
    const int32_t h = RowGap();
    const int32_t y0 = r.Top + MarginY + TopFrame();
    int32_t right = r.Right - RightFrame();
    if (RowCount < ItemCount()) right -= ScrollW;
    // The hit area reaches RowGap() above the first row and below the last, and leaves out the
    // frames and, when items outnumber rows, the scroll column.
    if (p.X < r.Left + LeftFrame() || p.X >= right || p.Y < y0 - h ||
        p.Y >= r.Bottom - MarginY - BottomFrame() + h)
        return -1;
    int32_t count = 0;
    const int32_t rows = std::max(1, RowCount);
    for (int32_t k = 0; k < rows; ++k)
        if (int64_t{y0} - LineSpace / 2 + int64_t{k} * (rowH + LineSpace) <= p.Y) ++count;
    const int32_t a = TopIndex - 1 + count;
    // A point above the first boundary counts 0 and maps to the row before TopIndex, which is -1
    // when TopIndex is 0.
    return a >= 0 && a < ItemCount() ? a : -1;
}

// ---- drawing -------------------------------------------------------------------------------------

void TVobeCustomListBox::TilePicture(TCustomDIBX& s, TRect dest, TVobeImageData* d, TRect src, int32_t ox,
                                     int32_t oy) {
    TCustomDIBX* pic = d ? d->GetPicture() : nullptr;
    if (!pic || dest.IsEmpty() || src.IsEmpty()) return;
    TCustomDIBX* mask = d->GetMask();
    // Without a mask, a TransparentColor of 0 or more keys out that colour.
    const bool key = pic->TransparentColor >= 0;
    if (mask) {
        // Alpha 255 draws opaque, lower values blend, and values above 255 draw additively with
        // strength Alpha - 256. The same rule applies with and without a mask.
        if (Alpha == 255)
            s.TileDrawMask(dest, 0, oy, ox, mask, src, pic, 0);
        else if (Alpha < 255)
            s.TileDrawMaskAlpha(dest, 0, oy, ox, Alpha, mask, src, pic, 0);
        else
            s.TileDrawMaskAdd(dest, 0, oy, ox, Alpha - 256, mask, src, pic, 0);
    } else if (Alpha == 255) {
        s.TileDraw(dest, 0, oy, ox, key, src, pic, 0);
    } else if (Alpha < 255) {
        s.TileDrawAlpha(dest, 0, oy, ox, Alpha, key, src, pic, 0);
    } else {
        s.TileDrawAdd(dest, 0, oy, ox, Alpha - 256, src, pic, 0);
    }
}

void TVobeCustomListBox::Draw() {
    TCustomDIBX* s = GetSurface();
    // An Alpha outside 1..511 draws none of the box itself, but the children are still drawn.
    if (s && GetVisible() && Alpha > 0 && Alpha < 512 && Width > 0 && Height > 0) {
        const TRect screen = GetScreenRect();
        const TRect r = InnerRect();
        if (BorderWidth > 0 && BorderColor != -1 && Height >= BorderWidth)
            FrameByAlpha(*s, screen, BorderWidth, BorderColor, Alpha);
        if (Color != -1 && !r.IsEmpty()) FillByAlpha(*s, r, Color, Alpha);
        // The frame cells, each tiled with its current picture.
        for (int32_t i = 0; i < 9; ++i) {
            TVobeImageList& list = CellPictures[static_cast<size_t>(i)];
            TVobeImageData* d = list.CurrentData();
            TCustomDIBX* pic = d ? d->GetPicture() : nullptr;
            if (!pic) continue;
            const TRect c = CellRect(i);
            if (c.IsEmpty()) continue;
            const int32_t pw = pic->Width(), ph = pic->Height();
            // With align 0 the pattern starts at the cell's left or top edge. With align 1 it is
            // centred: cell 50 and picture 16 give -(2 / 2) = -1, and a picture larger than the
            // cell is offset by (cell - size) / 2. With align 2 it ends flush with the far edge.
            auto offset = [](int32_t align, int32_t cell, int32_t size) {
                if (size <= 0 || align == 0) return 0;
                if (align == 1) return size < cell ? -((cell % size) / 2) : (cell - size) / 2;
                return size < cell ? -(cell % size) : cell - size;
            };
            // Only the middle row and column use the cell alignment. Corners always start their
            // pattern at the edge.
            const int32_t ox = i % 3 == 1 ? offset(Cells[static_cast<size_t>(i)].HAlign, c.Width(), pw) : 0;
            const int32_t oy = i / 3 == 1 ? offset(Cells[static_cast<size_t>(i)].VAlign, c.Height(), ph) : 0;
            TilePicture(*s, c, d, Bounds(0, 0, pw, ph), -ox, -oy);
        }
        const bool scroll = ScrollBarShown();
        if (scroll) {
            TVobeImageData* d = ScrollPicture.CurrentData();
            const int32_t x0 = r.Right - RightFrame() - ScrollW;
            const int32_t upTop = r.Top + TopFrame(), downTop = r.Bottom - BottomFrame() - ScrollH;
            const int32_t thumb = ThumbTop();
            auto cell = [&](int32_t k) { return Bounds(k * ScrollW, 0, ScrollW, ScrollH); };
            const bool on = PointerOnPressed;
            // A pressed frame is shown only while the pointer stays on the part that was pressed.
            TilePicture(*s, Bounds(x0, upTop, ScrollW, ScrollH), d, cell(ScrollMode == 1 && on ? 1 : 0), 0,
                        0);
            TilePicture(*s, Bounds(x0, downTop, ScrollW, ScrollH), d, cell(ScrollMode == 2 && on ? 3 : 2), 0,
                        0);
            const int32_t upperTop = upTop + ScrollH, lowerTop = thumb + ScrollH;
            TilePicture(*s, TRect{x0, upperTop, x0 + ScrollW, thumb}, d, cell(ScrollMode == 3 && on ? 5 : 4),
                        0, 0);
            // The lower track continues the pattern of the upper one.
            const int32_t shift = ScrollH > 0 ? ((lowerTop - upperTop) % ScrollH + ScrollH) % ScrollH : 0;
            TilePicture(*s, TRect{x0, lowerTop, x0 + ScrollW, downTop}, d,
                        cell(ScrollMode == 4 && on ? 5 : 4), 0, shift);
            TilePicture(*s, Bounds(x0, thumb, ScrollW, ScrollH), d, cell(6), 0, 0);
        }
        MeasureLabels();
        const int32_t rowH = RowHeight();
        // Text starts after the left frame, the margin and the check column. The check mark is
        // drawn in the CheckW pixels just left of x0.
        const int32_t x0 = r.Left + MarginX + LeftFrame() + CheckW;
        const int32_t y0 = r.Top + MarginY + TopFrame();
        int32_t w = r.Right - RightFrame() - MarginX - x0;
        if (RowCount < ItemCount()) w -= ScrollW;
        const int32_t h = RowGap();
        const int32_t hoverColor = GetHoverColor();
        for (int32_t k = 0; k < RowCount && TopIndex + k < ItemCount(); ++k) {
            const int32_t a = TopIndex + k;
            const int32_t y = y0 + k * (rowH + LineSpace);
            // The hover fill spans the row from 1 pixel inside the left frame across the margins
            // and the check column, and extends RowGap() above and below.
            if (a == Hovered && hoverColor != -1)
                FillByAlpha(
                    *s, Bounds(r.Left + LeftFrame() + 1, y - h, 2 * MarginX + w + CheckW - 2, rowH + 2 * h),
                    hoverColor, Alpha);
            // Line(a) is indexed by item, not by visible row.
            TTpLabelDIB* label = (a == Hovered ? HoverLabels : NormalLabels).Line(a);
            if (label) {
                int32_t x = x0;
                if (HAlign == 1)
                    x += (w - label->Width) / 2;
                else if (HAlign == 2)
                    x += w - label->Width;
                label->DrawAt(*s, x, y);
            }
            // Checks has one entry per item, and a is below ItemCount(). The hovered row uses the
            // sheet's second cell.
            if (Checks[static_cast<size_t>(a)] && CheckPicture.Count() > 0 && CheckW > 0)
                TilePicture(*s, Bounds(x0 - CheckW, y + (rowH - CheckH) / 2, CheckW, CheckH),
                            CheckPicture.CurrentData(), Bounds(a == Hovered ? CheckW : 0, 0, CheckW, CheckH),
                            0, 0);
        }
    }
    DrawChildren();
}

bool TVobeCustomListBox::Update() {
    if (NeedsRelayout) Relayout();
    AnimateCells();
    // The list box always reports false.
    return false;
}

void TVobeCustomListBox::AnimateCells() {
    if (!AniPaused)
        for (int32_t i = 0; i < 9; ++i)
            if (CellPictures[static_cast<size_t>(i)].Advance(FrameDelta)) {
                TRect c = CellRect(i);
                if (!c.IsEmpty() && ClipToSelf(c))
                    if (TVobeBase* base = GetBase()) {
                        NotifyDirty(c);
                        base->AddDirtyRect(c);
                    }
            }
}

// ---- input ---------------------------------------------------------------------------------------

void TVobeCustomListBox::SetHover(int32_t i) {
    if (i == Hovered) return;
    // MAPOUT is posted only when the hover clears entirely, not when it moves from one row to
    // another. MAPIN follows for any valid new row.
    if (i < 0 && Hovered >= 0 && Hovered < ItemCount())
        PostEvent(PR_ONMAPOUT, MapOutHandler, {Items[static_cast<size_t>(Hovered)], std::to_string(Hovered)});
    Hovered = i;
    // Any hover change drops the current selection index.
    Index = -1;
    Invalidate();
    if (i >= 0 && i < ItemCount())
        PostEvent(PR_ONMAPIN, MapInHandler, {Items[static_cast<size_t>(i)], std::to_string(i)});
}

void TVobeCustomListBox::SelectHovered() {
    Index = Hovered;
    const std::string text =
        Index >= 0 && Index < ItemCount() ? Items[static_cast<size_t>(Index)] : std::string();
    // ParamCollection is filled before the event is posted, so the handler can read the selection
    // from it.
    if (ParamCollection) {
        ParamCollection->SelStr = text;
        ParamCollection->SelIndex = Index;
    }
    PostEvent(PR_ONSELECT, SelectHandler, {text, std::to_string(Index)});
}

void TVobeCustomListBox::SetPaused(bool v) {
    if (v == Paused) return;
    Paused = v;
    PausedChanged();
}

void TVobeCustomListBox::MouseLeftDown() {
    if (Paused) {
        TVobeControl::MouseLeftDown();
        return;
    }
    TVobeBase* base = GetBase();
    if (base) {
        base->LeftClick = 0;
        base->Capture |= cbLeft;
    }
    const TPoint p = base ? TPoint{base->MouseX, base->MouseY} : TPoint{};
    // The press position is read from the base. Without a base it is (0,0).
    const int32_t part = ScrollPartAt(p);
    if (part == 0) {
        // DragOffset keeps the pointer's distance from the thumb centre, so the thumb does not
        // jump to the pointer on the first move.
        DragOffset = p.Y - ThumbTop() - ScrollH / 2;
        ScrollMode = 0;
    } else if (part > 0) {
        ScrollMode = part;
        LastTick = GameClock;
        // RepeatRemaining 0 makes MouseCaptureTick take one step at once. Only after that is the
        // longer first-repeat delay set, replacing the interval the tick added.
        RepeatRemaining = 0;
        MouseCaptureTick();
        RepeatRemaining = TVobeBaseList::KeyRepeatDelay;
    } else {
        // Mode 5 marks a press outside the scroll bar. A row is selected on release, not here.
        ScrollMode = 5;
    }
}

void TVobeCustomListBox::ScrollStep() {
    // Holding the button while the pointer has left the pressed part does nothing until the
    // pointer returns.
    if (!PointerOnPressed) return;
    const int32_t n = ItemCount();
    switch (ScrollMode) {
    case 1:
        if (TopIndex > 0) SetTopIndex(TopIndex - 1);
        break;
    case 2:
        if (TopIndex + RowCount < n) SetTopIndex(TopIndex + 1);
        break;
    case 3:
        if (TopIndex > 0) SetTopIndex(std::max(0, TopIndex - RowCount));
        break;
    case 4:
        // Example: TopIndex 5, RowCount 4, 10 items: 5 + 4 < 10, so TopIndex becomes min(9, 6) =
        // 6.
        if (TopIndex + RowCount < n) SetTopIndex(std::min(TopIndex + RowCount, n - RowCount));
        break;
    default: break;
    }
}

void TVobeCustomListBox::MouseCaptureTick() {
    if (ScrollMode < 1 || ScrollMode > 4) return;
    TVobeBase* base = GetBase();
    const bool on = base && ScrollPartAt({base->MouseX, base->MouseY}) == ScrollMode;
    if (on != PointerOnPressed) {
        PointerOnPressed = on;
        Invalidate();
    }
    // Each tick takes at most one step. When several intervals have passed, RepeatRemaining stays
    // at 0 or below and the following ticks step again.
    RepeatRemaining -= GameClock - LastTick;
    LastTick = GameClock;
    if (RepeatRemaining > 0) return;
    RepeatRemaining += TVobeBaseList::KeyRepeatInterval;
    ScrollStep();
}

void TVobeCustomListBox::MouseMove() {
    if (Paused) {
        TVobeControl::MouseMove();
        return;
    }
    TVobeBase* base = GetBase();
    if (ScrollMode == 0) {
        // Mode 0 drags the thumb, and the row under the pointer is not tracked meanwhile.
        if (base) SetTopIndex(TopIndexForThumb(base->MouseY - DragOffset));
        return;
    }
    // While a button or track is held, the hover does not change and the base class gets no move.
    if (ScrollMode >= 1 && ScrollMode <= 4) return;
    if (base) SetHover(ItemAt({base->MouseX, base->MouseY}));
    TVobeControl::MouseMove();
}

void TVobeCustomListBox::MouseOut(TVobeObject* newTarget) {
    if (Paused) {
        TVobeControl::MouseOut(newTarget);
        return;
    }
    // The hover is cleared only when IgnoreMouse is not imNone.
    if (IgnoreMouse != imNone) SetHover(-1);
    TVobeControl::MouseOut(newTarget);
}

void TVobeCustomListBox::MouseLeftUp() {
    if (Paused) {
        TVobeControl::MouseLeftUp();
        return;
    }
    // A release selects only after a press that started outside the scroll bar, with a hovered row
    // and the control not suspended.
    if (!IsSuspended() && ScrollMode == 5 && Hovered >= 0) SelectHovered();
    ScrollMode = -1;
    PointerOnPressed = false;
    Invalidate();
    // This undoes the left capture taken in MouseLeftDown.
    if (TVobeBase* base = GetBase()) base->Capture &= static_cast<uint8_t>(~cbLeft);
}

void TVobeCustomListBox::KeyRepeat() {
    if (Owner) {
        TVobeBaseList& s = *Owner;
        const int32_t n = ItemCount(), h = Hovered;
        int32_t next = h;
        if (s.IsKeyRepeated(VK_UP)) {
            // With no hover, Up and PageUp jump to the last item and Down and PageDown jump to the
            // first. At either end the hover stays where it is.
            if (h > 0)
                next = h - 1;
            else if (h < 0)
                next = n - 1;
        } else if (s.IsKeyRepeated(VK_DOWN)) {
            if (h < 0)
                next = 0;
            else if (h < n - 1)
                next = h + 1;
        } else if (s.IsKeyRepeated(VK_PRIOR)) {
            // Example: a hover of 2 with RowCount 4 moves to max(0, -2) = 0 on PageUp.
            if (h > 0)
                next = std::max(0, h - RowCount);
            else if (h < 0)
                next = n - 1;
        } else if (s.IsKeyRepeated(VK_NEXT)) {
            if (h < 0)
                next = 0;
            else if (h < n - 1)
                next = std::min(n - 1, h + RowCount);
        }
        if (n > 0 && next != h) {
            SetHover(next);
            // The hovered row is scrolled into view.
            if (Hovered < TopIndex)
                SetTopIndex(Hovered);
            else if (Hovered >= TopIndex + RowCount)
                SetTopIndex(Hovered - RowCount + 1);
        }
    }
    // The base handling always runs, whether or not a key moved the hover.
    TVobeControl::KeyRepeat();
}

void TVobeCustomListBox::ReleaseSurfaces() {
    TVobeControl::ReleaseSurfaces();
    // The cached label renderings are dropped and redrawn later from the label settings.
    NormalLabels.InvalidateAll();
    HoverLabels.InvalidateAll();
}

void TVobeCustomListBox::RestoreSurfaces() {
    TVobeControl::RestoreSurfaces();
    Invalidate();
}

// ---- TVobeMenu -----------------------------------------------------------------------------------

TVobeMenu::TVobeMenu(TVobeBaseList* owner) : TVobeCustomListBox(owner) {}

TVobeMenu::~TVobeMenu() {
    // The menu is listed in the owner's RightClickList from Created until it is destroyed.
    if (Owner) Owner->RightClickList.Remove(this);
}

void TVobeMenu::Created() {
    TVobeCustomListBox::Created();
    if (Owner) Owner->RightClickList.Add(this);
}

void TVobeMenu::SetPlayState(int32_t state) {
    // States 0 and 1 open and states 2 and 3 close; 1 and 3 animate. The comparison folds each
    // state onto 0 or 2, but PlayState stores the raw state, so a request for 1 while PlayState is
    // 0 is ignored, while a request for 0 after 1 runs.
    const int32_t n = state == 1 ? 0 : state == 3 ? 2 : state;
    if (n == PlayState) return;
    PlayState = static_cast<uint8_t>(state);
    const bool open = state == 0 || state == 1;
    if (open) {
        // Opening takes the keyboard focus only for a visible, unpaused menu with HandleKey set.
        // Closing a focused menu asks the owner to move the focus.
        if (Owner && GetVisible() && !Paused && HandleKey) Owner->SetFocus(this);
    } else if (Owner && Owner->Focused == this) {
        Owner->RequestRefocus();
    }
    switch (state) {
    case 0:
        Relayout();
        Phase = 0;
        PostEvent(PR_ONOPENING, OpeningHandler, {}, false);
        PostEvent(PR_ONOPENED, OpenedHandler, {}, false);
        break;
    // Phase 100 and 200 start the animations, which Update carries out on the following ticks.
    case 1: Phase = 100; break;
    case 2:
        // An immediate close collapses the height at once and posts both closing events together.
        SetHeight(0);
        Phase = 0;
        PostEvent(PR_ONCLOSING, ClosingHandler, {}, false);
        PostEvent(PR_ONCLOSED, ClosedHandler, {}, false);
        break;
    case 3: Phase = 200; break;
    default: break;
    }
}

void TVobeMenu::SelectHovered() {
    TVobeCustomListBox::SelectHovered();
    if (AutoScrap) {
        Suspended = true;
        // AutoScrap closes at once through Phase 300, without the shrinking animation.
        Phase = 300;
    }
}

bool TVobeMenu::Update() {
    AnimateCells();
    // t is the time elapsed since the current animation step set StartTime.
    const int32_t t = GameClock - StartTime;
    switch (Phase) {
    case 0:
        if (NeedsRelayout) Relayout();
        break;
    case 10:
        if (NeedsRelayout) Relayout();
        // Phase 10 comes from a right-click cancel or Escape and turns into the animated close,
        // Phase 200.
        SetPlayState(3);
        break;
    case 100:
        Relayout();
        PostEvent(PR_ONOPENING, OpeningHandler, {}, false);
        // The laid-out height is kept as the target, and the menu starts from height 0.
        FullHeight = Height;
        SetHeight(0);
        Phase = 101;
        break;
    case 101:
        // The clock starts one tick after the collapse, so the relayout tick does not count toward
        // the animation.
        StartTime = GameClock;
        Phase = 102;
        break;
    case 102:
        if (t < Delay) {
            // The height grows linearly. Example: Delay 200, FullHeight 90, t 100 give 45.
            SetHeight(static_cast<int32_t>(int64_t{t} * FullHeight / Delay));
        } else {
            SetHeight(FullHeight);
            Phase = 0;
            PostEvent(PR_ONOPENED, OpenedHandler, {}, false);
        }
        break;
    case 200:
        Suspended = true;
        StartTime = GameClock;
        Phase = 201;
        PostEvent(PR_ONCLOSING, ClosingHandler, {}, false);
        break;
    case 201:
        Suspended = true;
        if (t < Delay) {
            // The height shrinks by the same linear rule from FullHeight toward 0.
            SetHeight(static_cast<int32_t>(FullHeight - int64_t{t} * FullHeight / Delay));
        } else {
            PostEvent(PR_ONCLOSED, ClosedHandler, {}, false);
            Phase = 302;
        }
        break;
    case 300:
        Suspended = true;
        PostEvent(PR_ONCLOSING, ClosingHandler, {}, false);
        PostEvent(PR_ONCLOSED, ClosedHandler, {}, false);
        Phase = 301;
        break;
    // Phase 301 waits one tick before the queue check in Phase 302.
    case 301: Phase = 302; break;
    // Update returns true only here, once neither closing event is still queued.
    case 302: return !IsQueued(PR_ONCLOSING) && !IsQueued(PR_ONCLOSED);
    default: break;
    }
    return false;
}

bool TVobeMenu::CancelByRightClick() {
    // The menu refuses when already suspended, or when IgnoreMouse is neither imAll nor
    // imRightAndHover. Otherwise the next Update starts the animated close.
    if (Suspended || (IgnoreMouse != imAll && IgnoreMouse != imRightAndHover)) return false;
    Suspended = true;
    Phase = 10;
    return true;
}

void TVobeMenu::MouseRightDown() {
    if (Paused || !RClickScrap) {
        TVobeCustomListBox::MouseRightDown();
        return;
    }
    // A right-click close leaves an empty selection: no text and index -1.
    if (ParamCollection) {
        ParamCollection->SelStr.clear();
        ParamCollection->SelIndex = -1;
    }
    SetPlayState(3);
    // The right click is consumed so it is not handled again.
    if (TVobeBase* base = GetBase()) base->RightClick = 0;
}

void TVobeMenu::KeyRepeat() {
    // While closing or closed, keys are ignored completely, including the list box's navigation.
    if (PlayState == 2 || PlayState == 3 || !Owner) return;
    TVobeBaseList& s = *Owner;
    // Return or Space selects the hovered row. Escape closes only when RClickScrap is set.
    if ((s.IsKeyPressed(VK_RETURN) || s.IsKeyPressed(VK_SPACE)) && Hovered >= 0 && !Suspended)
        SelectHovered();
    else if (RClickScrap && s.IsKeyPressed(VK_ESCAPE) && PlayState != 2)
        Phase = 10;
    TVobeCustomListBox::KeyRepeat();
}

void TVobeMenu::SaveToStream(TStream& s) {
    TVobeCustomListBox::SaveToStream(s);
    WriteInt32(s, Delay);
    WriteInt32(s, HoverColor);
    WriteBool(s, AutoScrap);
    WriteBool(s, RClickScrap);
    WriteByte(s, PlayState);
    // The menu fields follow the list box data, in the same order LoadFromStream reads them.
    for (const std::string* h : {&OpeningHandler, &OpenedHandler, &ClosingHandler, &ClosedHandler})
        WriteStr(s, *h);
}

void TVobeMenu::LoadFromStream(TStream& s, int32_t version) {
    TVobeCustomListBox::LoadFromStream(s, version);
    Delay = ReadInt32(s);
    HoverColor = ReadInt32(s);
    AutoScrap = ReadBool(s);
    RClickScrap = ReadBool(s);
    PlayState = ReadByte(s);
    for (std::string* h : {&OpeningHandler, &OpenedHandler, &ClosingHandler, &ClosedHandler}) *h = ReadStr(s);
    // The height an animation grows to comes from the layout; the saved size stays until the next
    // update lays the menu out, so a save made right after loading holds what was loaded.
    FullHeight = LayoutHeight();
    // The next Update lays the menu out again, and the animation clock restarts from the load
    // time.
    NeedsRelayout = true;
    StartTime = GameClock;
}

} // namespace vobe

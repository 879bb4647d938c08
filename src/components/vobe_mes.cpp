/*
 * Builds, lays out and plays the message window's text. The glyphs come from plain text, from text
 * segments, or from the old history arrays. Compiled texts are fetched through the replaceable
 * text source and kept in a two-level most-recently-used cache: page files, then commands within
 * each page. LayoutText fills Pages. SetCurrent, StartPage and Update then reveal one page at a
 * time and post the play-start, playing, play-end, link and notify events. LoadFromStream only
 * keeps the saved page states; RestoreAfterLoad (via RestoreMessageWindows) lays the text out
 * again and applies them.
 */
#include "components/vobe_mes.h"

#include <algorithm>

#include "components/text_history.h"
#include "core/error.h"
#include "framework/vobe_base_list.h"
#include "platform/cp932.h"
#include "platform/globals.h"

namespace vobe {

// ---- TVobeHistData -------------------------------------------------------------------------------

void TVobeHistData::Add(const std::string& page, int32_t command, int32_t firstLine, int32_t lastLine,
                        int32_t length, const std::string& frozenText) {
    // Only the nearest non-empty entry is compared, because the loop breaks at it. For example,
    // with Page {"a", ""}, adding "A" stores "", while adding "b" stores "b".
    std::string stored = page;
    for (size_t i = Page.size(); i-- > 0;) {
        if (Page[i].empty()) continue;
        if (AnsiSameText(Page[i], page)) stored.clear();
        break;
    }
    Page.push_back(stored);
    Command.push_back(command);
    FirstLine.push_back(firstLine);
    LastLine.push_back(lastLine);
    Length.push_back(length);
    FrozenText.push_back(frozenText);
    // LayoutText treats one segment with TotalLength 0 as a whole text to lay out over several
    // pages, so Length matters beyond bookkeeping.
    TotalLength += length;
}

void TVobeHistData::Clear() {
    Page.clear();
    Command.clear();
    FirstLine.clear();
    LastLine.clear();
    Length.clear();
    FrozenText.clear();
    TotalLength = 0;
}

void TVobeHistData::SaveToStream(TStream& s) const {
    // Count is the size of Command; Add and LoadFromStream push to every array together, so all
    // six arrays have this length.
    WriteInt32(s, Count());
    for (int32_t i = 0; i < Count(); ++i) {
        const size_t k = static_cast<size_t>(i);
        WriteStr(s, Page[k]);
        WriteInt32(s, Command[k]);
        WriteInt32(s, FirstLine[k]);
        WriteInt32(s, LastLine[k]);
        WriteInt32(s, Length[k]);
        WriteStr(s, FrozenText[k]);
    }
    WriteInt32(s, TotalLength);
}

void TVobeHistData::LoadFromStream(TStream& s, int32_t version) {
    // Clearing first makes a load replace the list instead of appending to it.
    Clear();
    const int32_t n = ReadRecordCount(s, 20, "text segment count");
    for (int32_t i = 0; i < n; ++i) {
        Page.push_back(ReadStr(s));
        Command.push_back(ReadInt32(s));
        FirstLine.push_back(ReadInt32(s));
        LastLine.push_back(ReadInt32(s));
        Length.push_back(ReadInt32(s));
        // Streams of version 123 or below carry no frozen text; an empty string keeps the arrays
        // parallel.
        FrozenText.push_back(version > 123 ? ReadStr(s) : std::string());
    }
    // TotalLength is taken from the stream, not summed again from Length.
    TotalLength = ReadInt32(s);
}

void TVobeNewMesData::ClearOld() {
    OldPages.clear();
    OldCommands.clear();
    OldIndices.clear();
    OldSizes.clear();
}

// ---- the text source and the caches ---------------------------------------------------------------

namespace {

// The base class answers false to both queries, so with this source no page exists and every cache
// lookup yields null.
IMesTextSource NoTextSource;
IMesTextSource* TextSource = &NoTextSource;

// The lines of a text (CR LF, CR or LF between them).
std::vector<std::string> TextLines(const std::string& text) {
    // Examples: "a\r\nb" gives {"a","b"}, "a\n\nb" gives {"a","","b"}, "a\n" gives {"a"}, and ""
    // gives no lines. A final empty line is never pushed.
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Glyphs of these two types count as inserted by variable expansion when original indices are
// computed.
bool IsVarInserted(const TWdGlyph* g) {
    return dynamic_cast<const TWdVarChar*>(g) || dynamic_cast<const TWdVarReturn*>(g);
}

// Moves the rows of `from` into `to`, shifted down by dy.
void MoveRows(TWdPage& from, TWdPage& to, int32_t dy) {
    // Each row and every glyph in it is offset by dy, and the target's PageHeight grows to cover
    // the moved row.
    for (auto& row : from.Rows) {
        row->Y += dy;
        for (TWdGlyph* g : row->Items) g->Y += dy;
        to.PageHeight = std::max(to.PageHeight, row->Y + row->Height);
        to.Rows.push_back(std::move(row));
    }
    // The moved-from entries are empty pointers after the moves, so the list is cleared.
    from.Rows.clear();
}

// Below the last row of the page (0 without rows).
int32_t RowsBottom(const TWdPage& page) {
    return page.Rows.empty() ? 0 : page.Rows.back()->Y + page.Rows.back()->Height;
}

// The page names of a segment list with "" replaced by the page before it.
std::string ResolvedPage(const std::vector<std::string>& pages, size_t i) {
    // Walks from i down to 0 inclusive. For example, pages {"p","",""} with i = 2 gives "p"; a
    // list with no name at or before i gives "".
    for (size_t k = i + 1; k-- > 0;)
        if (!pages[k].empty()) return pages[k];
    return std::string();
}

} // namespace

void SetMesTextSource(IMesTextSource* source) {
    // A null argument puts back the do-nothing source, so TextSource is never null.
    TextSource = source ? source : &NoTextSource;
}

IMesTextSource& MesTextSource() {
    return *TextSource;
}

int64_t MesTextLoads = 0;

bool LoadCommandText(const std::string& page, int32_t command, TTpWord& word) {
    std::vector<uint8_t> text;
    // A failed fetch returns false and is not counted as a load.
    if (!TextSource->CommandText(page, command, text)) return false;
    ++MesTextLoads;
    try {
        TReadOnlyMemoryStream s(text.data(), static_cast<int64_t>(text.size()));
        // An EVobeError from LoadGlyphs is swallowed and the call still returns true, so a partly
        // read text is cached and shown.
        word.LoadGlyphs(s);
    } catch (const EVobeError&) {
        // A damaged text shows what could be read.
    }
    return true;
}

std::string FrozenTextOf(const TTpWord& word) {
    std::string text;
    // Values are joined with CR LF; SetFrozenText splits them back with TextLines.
    for (const std::string& line : word.CapturedValues) {
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    return text;
}

void SetFrozenText(TTpWord& word, const std::string& text) {
    word.CapturedValues = TextLines(text);
}

// Counts the inserted glyphs below i, bounded by GlyphCount. For example, if glyphs 1 and 3 were
// inserted, i = 4 gives 2.
int32_t OriginalGlyphIndex(const TTpWord& word, int32_t i) {
    int32_t inserted = 0;
    for (int32_t k = 0; k < i && k < word.GlyphCount(); ++k)
        if (IsVarInserted(word.Glyph(k))) ++inserted;
    return i - inserted;
}

void PageGlyphRange(const TTpWord& word, const TWdPages& pages, size_t index, int32_t& first, int32_t& last) {
    // With an out-of-range index or an empty page, the result stays first 0, last -1.
    first = 0;
    last = -1;
    if (index >= pages.size() || pages[index]->Rows.empty()) return;
    first = OriginalGlyphIndex(word, pages[index]->Rows.front()->FirstGlyph);
    for (size_t k = index + 1; k < pages.size(); ++k) {
        if (pages[k]->Rows.empty()) continue;
        // last is one before the first glyph of the next page that has rows; it stays -1 when no
        // later page has any.
        last = OriginalGlyphIndex(word, pages[k]->Rows.front()->FirstGlyph) - 1;
        break;
    }
}

TTpWord* TMesDataCache::Word(int32_t command) {
    for (size_t i = 0; i < Words.size(); ++i) {
        if (Words[i].Command != command) continue;
        // A hit is rotated to the front and the others keep their order, so the back holds the
        // least recently used text.
        std::rotate(Words.begin(), Words.begin() + static_cast<std::ptrdiff_t>(i),
                    Words.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return Words.front().Word.get();
    }
    auto word = std::make_unique<TTpWord>();
    // A text that cannot be loaded is not cached, so every later lookup of it asks the source
    // again.
    if (!LoadCommandText(Page, command, *word)) return nullptr;
    Words.insert(Words.begin(), TMesDataCacheWord{command, std::move(word)});
    // Trimming after the insert drops the least recently used text once more than MaxWords (16)
    // are held.
    if (Words.size() > MaxWords) Words.resize(MaxWords);
    return Words.front().Word.get();
}

TTpWord* TMesDataCacheList::Word(const std::string& page, int32_t command) {
    size_t i = 0;
    while (i < Pages.size() && !AnsiSameText(Pages[i]->Page, page)) ++i;
    if (i < Pages.size()) {
        std::rotate(Pages.begin(), Pages.begin() + static_cast<std::ptrdiff_t>(i),
                    Pages.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    } else {
        // A new page is cached only if the source reports it. A page that exists but lacks the
        // command stays cached while the lookup returns null.
        if (!TextSource->PageExists(page)) return nullptr;
        Pages.insert(Pages.begin(), std::make_unique<TMesDataCache>(page));
        // At most MaxPages (4) pages are kept; the least recently used page goes with all its
        // texts.
        if (Pages.size() > MaxPages) Pages.resize(MaxPages);
    }
    return Pages.front()->Word(command);
}

// ---- TVobeMes ------------------------------------------------------------------------------------

TVobeMes::TVobeMes(TVobeBaseList* owner) : TVobeControl(owner) {
    // 3 is the value SetAntialias stores for true.
    Layout.Antialias = 3;
    Layout.Events = true;
    // Event tags reach the script as notifications, one entry per value: several may come in one
    // frame, so the rule that drops an event while one of the same kind is queued does not apply.
    Layout.OnEvent = [this](const std::string& value) {
        PostEvent(PR_ONNOTIFY, NotifyHandler, TextLines(value), false);
    };
}

TVobeMes::~TVobeMes() = default;

void TVobeMes::SetWidth(int32_t v) {
    TVobeControl::SetWidth(v);
    // Layout's size changes and a restart is flagged only when the value really differs.
    if (Layout.Width != v) {
        Layout.Width = v;
        NeedsReset = true;
    }
}

void TVobeMes::SetHeight(int32_t v) {
    TVobeControl::SetHeight(v);
    if (Layout.Height != v) {
        Layout.Height = v;
        NeedsReset = true;
    }
}

void TVobeMes::SetPaused(bool v) {
    // A restart is flagged only on the step from paused (either flag) to running. For example,
    // with both flags true, SetPaused(false) leaves TextPaused on, so nothing is flagged.
    const bool was = Paused || TextPaused;
    Paused = v;
    Layout.TextPaused = Paused || TextPaused;
    if (was && !Layout.TextPaused) NeedsReset = true; // the page resumes where it stood
}

void TVobeMes::SetTextPaused(bool v) {
    const bool was = Paused || TextPaused;
    TextPaused = v;
    Layout.TextPaused = Paused || TextPaused;
    if (was && !Layout.TextPaused) NeedsReset = true;
}

void TVobeMes::SetTextDelay(int32_t v) {
    TextDelay = v;
    // The delay is mirrored into the layout's reveal rate.
    Layout.TextRate = v;
}

std::string TVobeMes::FrozenText() const {
    return FrozenTextOf(Layout);
}

void TVobeMes::FreePages() {
    // Each page's HoverGlyph is reset before the pages are destroyed.
    for (auto& p : Pages) p->HoverGlyph = nullptr;
    Pages.clear();
}

void TVobeMes::LayoutInto(TWdPages& pages, int32_t first) {
    // Layout's size is always taken from the control here, because LayoutOldForm changes Width and
    // Height per entry before calling this.
    Layout.Width = Width;
    Layout.Height = Height;
    Layout.Layout(pages, first, -1);
}

void TVobeMes::DropLoadedStates() {
    // Both the stream and its byte copy go, so a later save writes states of the new text.
    PageStates.reset();
    SavedPageStates.clear();
}

void TVobeMes::SetText(const std::string& v) {
    Invalidate();
    DropLoadedStates();
    // Clearing the segments makes later relayouts take the plain-text path.
    MesData.Segments.Clear();
    PlainText = v;
    // The shown page is committed to the history before the offset and pages are reset.
    if (TextHistory) TextHistory->Commit(Name);
    HistoryOffset = 0;
    FreePages();
    // Captured values are cleared so variables in the new text expand to current values, not to
    // frozen ones.
    Layout.CapturedValues.clear();
    try {
        Layout.SetText(v);
    } catch (const EVobeError&) {
        // The glyphs made before the faulty tag stay.
    }
    Layout.ExpandVars(0, -1);
    LayoutInto(Pages, 0);
    // Unlike Relayout, the first page is made current at once.
    Current = 0;
    ScrollY = 0;
    if (!Pages.empty()) {
        NeedsReset = ResetFromStart = true;
        PostPlayStart();
    }
}

void TVobeMes::InsertText(const std::string& page, int32_t command, bool tracked, int32_t) {
    // Untracked text leaves ReadMode 0, so RecordShownPage and the read checks are skipped for it.
    ReadMode = 0;
    HistoryOffset = 0;
    if (tracked) {
        ReadMode = 1;
        SourcePage = page;
        SourceCommand = command;
    }
    MesData.Segments.Clear();
    // One segment over the whole text with Length 0 gives TotalLength 0, which LayoutText lays out
    // as a normal multi-page text.
    MesData.Segments.Add(page, command, 0, -1, 0, std::string());
    PackByText = false;
    Relayout(false);
    // Relayout leaves Current at -1, so SetCurrent(0) is not skipped as the same page and posts
    // the play-start itself.
    if (!Pages.empty()) SetCurrent(0);
}

void TVobeMes::RecordShownPage() {
    TWdPage* page = CurrentPage();
    if (!page) return;
    // The page's variable values are captured into Layout first, so FrozenText returns the values
    // shown.
    Layout.CaptureVars(*page);
    const std::string text = FrozenText();
    int32_t first = 0, last = -1;
    PageGlyphRange(Layout, Pages, static_cast<size_t>(Current), first, last);
    // With one segment the range is shifted by the segment's FirstLine, and an open end becomes
    // its LastLine. For example, FirstLine 10 and a page range 3..7 give 13..17; a last page from
    // 8 gives 18..LastLine[0].
    if (MesData.Segments.Count() == 1) {
        const int32_t base = MesData.Segments.FirstLine[0];
        first += base;
        last = last < 0 ? MesData.Segments.LastLine[0] : last + base;
    }
    if (TextHistory) TextHistory->Record(*this, SourcePage, text, Current, first, last, SourceCommand);
    if (TextRead) TextRead->SetPending(Name, SourcePage, Current, SourceCommand);
}

void TVobeMes::LayoutSegments() {
    const TVobeHistData& seg = MesData.Segments;
    auto single = std::make_unique<TWdPage>(&Layout);
    // The stack starts HistoryOffset pixels down.
    int32_t used = HistoryOffset;
    for (int32_t i = 0; i < seg.Count(); ++i) {
        const size_t k = static_cast<size_t>(i);
        TTpWord* word = Cache.Word(ResolvedPage(seg.Page, k), seg.Command[k]);
        // A missing text stops the loop, so later segments are not shown.
        if (!word) break;
        const int32_t start = Layout.GlyphCount();
        Layout.CopyGlyphs(*word, seg.FirstLine[k], seg.LastLine[k]);
        // The segment's frozen values are set before ExpandVars, so its variables expand to the
        // values captured when it was shown.
        SetFrozenText(Layout, seg.FrozenText[k]);
        Layout.ExpandVars(start, -1);
        TWdPages scratch;
        LayoutInto(scratch, start);
        // Only the rows of the first scratch page are kept for each segment.
        if (scratch.empty()) continue;
        MoveRows(*scratch.front(), *single, used);
        // The next segment starts one line space below the last row. For example, rows ending at
        // 40 with LineSpace 4 put the next segment at 44.
        used = RowsBottom(*single) + Layout.LineSpace;
    }
    // The single page is pushed even when no segment produced rows.
    Pages.push_back(std::move(single));
}

void TVobeMes::LayoutOldForm() {
    TVobeNewMesData& d = MesData;
    // Only as many entries as the shortest of the four arrays are used.
    const size_t n =
        std::min({d.OldPages.size(), d.OldCommands.size(), d.OldIndices.size(), d.OldSizes.size()});
    if (n == 0) return;
    const int32_t savedWidth = Width, savedHeight = Height;
    // A lone entry with a negative index lays its whole text out over several pages at its saved
    // window size.
    if (n == 1 && d.OldIndices[0] < 0) {
        if (TTpWord* word = Cache.Word(d.OldPages[0], d.OldCommands[0])) {
            Layout.CopyGlyphs(*word, 0, -1);
            Layout.ExpandVars(0, -1);
            Width = d.OldSizes[0].X;
            Height = d.OldSizes[0].Y;
            LayoutInto(Pages, 0);
        }
    } else {
        auto single = std::make_unique<TWdPage>(&Layout);
        int32_t used = 0;
        for (size_t k = 0; k < n; ++k) {
            TTpWord* word = Cache.Word(ResolvedPage(d.OldPages, k), d.OldCommands[k]);
            if (!word) break;
            const int32_t start = Layout.GlyphCount();
            Layout.CopyGlyphs(*word, 0, -1);
            Layout.ExpandVars(start, -1);
            // LayoutInto reads Width and Height, so each entry is laid out at its own saved size;
            // both are restored after the loop.
            Width = d.OldSizes[k].X;
            Height = d.OldSizes[k].Y;
            TWdPages scratch;
            LayoutInto(scratch, start);
            const int32_t index = d.OldIndices[k];
            // An entry whose page index is out of range is skipped without advancing the stack.
            if (index >= 0 && index < static_cast<int32_t>(scratch.size())) {
                MoveRows(*scratch[size_t(index)], *single, used);
                // With PackByText the next entry starts one line space below the last row;
                // otherwise it starts one saved window height further down.
                used = PackByText ? RowsBottom(*single) + Layout.LineSpace : used + d.OldSizes[k].Y;
            }
        }
        Pages.push_back(std::move(single));
    }
    Width = savedWidth;
    Height = savedHeight;
    Layout.Width = Width;
    Layout.Height = Height;
}

void TVobeMes::LayoutText() {
    FreePages();
    // CopyGlyphs and SetText add to Layout's glyphs, so they are cleared first.
    Layout.ClearGlyphs();
    Layout.CapturedValues.clear();
    const TVobeHistData& seg = MesData.Segments;
    // The four cases are: plain text with no segments; no segments and no plain text (old form,
    // which does nothing with empty arrays); one whole text; and otherwise the stacked segments.
    if (seg.Count() == 0 && !PlainText.empty()) {
        try {
            Layout.SetText(PlainText);
        } catch (const EVobeError&) {
        }
        Layout.ExpandVars(0, -1);
        LayoutInto(Pages, 0);
    } else if (seg.Count() == 0) {
        LayoutOldForm();
    } else if (seg.Count() == 1 && seg.TotalLength == 0) {
        if (TTpWord* word = Cache.Word(seg.Page[0], seg.Command[0])) {
            Layout.CopyGlyphs(*word, seg.FirstLine[0], seg.LastLine[0]);
            SetFrozenText(Layout, seg.FrozenText[0]);
            Layout.ExpandVars(0, -1);
            LayoutInto(Pages, 0);
        }
    } else {
        LayoutSegments();
    }
}

void TVobeMes::Relayout(bool postStart) {
    Invalidate();
    DropLoadedStates();
    // Clearing PlainText makes LayoutText use the segments or the old form.
    PlainText.clear();
    if (TextHistory) TextHistory->Commit(Name);
    // The page still shown is recorded before LayoutText frees it.
    if (ReadMode == 1 && !SourcePage.empty() && CurrentPage()) RecordShownPage();
    LayoutText();
    // No page is current after a relayout until SetCurrent picks one.
    Current = -1;
    if (!Pages.empty()) {
        if (postStart) PostPlayStart();
        NeedsReset = ResetFromStart = true;
    }
}

void TVobeMes::SetCurrent(int32_t index) {
    // An out-of-range index or the page already shown does nothing.
    if (index < 0 || index >= GetCount() || index == Current) return;
    if (CurrentPage() && TextHistory) TextHistory->Commit(Name);
    Current = index;
    ScrollY = 0;
    // The play-start is posted after Current changes, because its read check uses Current.
    PostPlayStart();
    if (ReadMode == 1 && !SourcePage.empty()) RecordShownPage();
    StartPage(true);
    // StartPage renders now; the flags also make Update restart the reveal from the start once
    // StartWait has passed.
    NeedsReset = ResetFromStart = true;
    Invalidate();
}

void TVobeMes::PostPlayStart() {
    if (!PlayStartHandler.empty()) {
        // The single argument is "1" only for tracked text already marked read at this page.
        const bool read = ReadMode == 1 && TextRead && TextRead->IsRead(SourcePage, SourceCommand, Current);
        PostEvent(PR_ONPLAYSTART, PlayStartHandler, {read ? "1" : "0"});
    }
    // Set even without a handler, so the next Update waits one frame.
    StartWait = 1;
}

void TVobeMes::PrepareDisplay(TCustomDIBX* target) {
    Layout.SetTarget(target);
    Layout.DrawLeft = GetScreenLeft();
    Layout.DrawTop = GetScreenTop();
    Layout.OriginX = 0;
    Layout.OriginY = ScrollY;
    // Without a target the clip rectangle is emptied.
    if (!target) Layout.ClipRect = TRect{};
}

void TVobeMes::StartPage(bool fromStart) {
    TWdPage* page = CurrentPage();
    if (!page) return;
    Layout.Width = Width;
    Layout.Height = Height;
    PrepareDisplay(GetSurface());
    Layout.RenderPage(*page);
    // With fromStart false the page keeps its reveal progress.
    if (fromStart) Layout.ResetReveal(*page);
    page->Scroll = ScrollY;
    PrepareDisplay(nullptr);
    // The dirty rectangles are dropped because Invalidate repaints the whole window.
    Layout.DirtyRects.clear();
    Invalidate();
}

void TVobeMes::ForwardDirty() {
    // Rectangles are forwarded only while visible and attached to a base; the list is cleared in
    // every case, so nothing piles up while hidden.
    TVobeBase* base = GetVisible() ? GetBase() : nullptr;
    if (base)
        for (const TRect& r : Layout.DirtyRects) {
            if (r.IsEmpty()) continue;
            NotifyDirty(r);
            base->AddDirtyRect(r);
        }
    Layout.DirtyRects.clear();
}

bool TVobeMes::Update() {
    if (TVobeControl::Update()) return true;
    // StartWait frames pass before the reveal advances.
    if (StartWait > 0) {
        --StartWait;
        return false;
    }
    // The reveal waits until the play-start event has left the queue.
    if (IsQueued(PR_ONPLAYSTART)) return false;
    if (NeedsReset) {
        StartPage(ResetFromStart);
        NeedsReset = ResetFromStart = false;
    }
    TWdPage* page = CurrentPage();
    if (!page) return false;
    Layout.TextPaused = Paused || TextPaused;
    page->Scroll = ScrollY;
    PrepareDisplay(nullptr);
    std::string shown;
    // The reveal advances by FrameDelta. Text revealed this frame goes out as the playing event,
    // and the end marks the text read and posts play-end.
    const bool ended = Layout.UpdateReveal(*page, FrameDelta, shown);
    if (!shown.empty()) PostEvent(PR_ONPLAYING, PlayingHandler, {shown});
    if (ended) {
        if (TextRead) TextRead->MarkRead(Name);
        PostEvent(PR_ONPLAYEND, PlayEndHandler);
    }
    ForwardDirty();
    return false;
}

void TVobeMes::Draw() {
    TWdPage* page = CurrentPage();
    TCustomDIBX* surface = GetSurface();
    if (page && surface && GetVisible() && GetBase()) {
        PrepareDisplay(surface);
        // A clip rectangle whose Right is 0 counts as unset, and the surface bounds are used
        // instead.
        Layout.ClipRect = surface->ClipRect.Right != 0 ? surface->ClipRect : surface->BoundsRect();
        Layout.DrawPage(*page);
        Layout.DirtyRects.clear();
        PrepareDisplay(nullptr);
    }
    DrawChildren();
}

bool TVobeMes::GetPlaying() {
    TWdPage* page = CurrentPage();
    if (!page) return false;
    // True while pages follow the current one or the current one is still revealing. For example,
    // with 3 pages and Current 1 this is true.
    return Current + 1 < GetCount() || Layout.IsPlaying(*page);
}

TWdGlyph* TVobeMes::LinkAt(TPoint screen) {
    TWdPage* page = CurrentPage();
    if (!page) return nullptr;
    PrepareDisplay(nullptr);
    // Screen coordinates are made relative to the window before the glyph lookup.
    TWdGlyph* g = Layout.GlyphAt(*page, screen.X - GetScreenLeft(), screen.Y - GetScreenTop());
    if (!g) return nullptr;
    const std::string* link = nullptr;
    // Only character and image glyphs carry links; an empty link counts as none.
    if (g->GlyphType() == wgChar) link = &static_cast<TWdChar*>(g)->Link;
    if (g->GlyphType() == wgImg) link = &static_cast<TWdImg*>(g)->Link;
    return link && !link->empty() ? g : nullptr;
}

void TVobeMes::HoverTo(int32_t x, int32_t y) {
    TWdPage* page = CurrentPage();
    if (!page) return;
    PrepareDisplay(nullptr);
    // Negative coordinates pass -1, which clears the hover.
    Layout.HoverAt(*page, x < 0 ? -1 : x - GetScreenLeft(), y < 0 ? -1 : y - GetScreenTop());
    ForwardDirty();
}

TVobeObject* TVobeMes::HitTest(TPoint p, TAcceptSet acceptSet) {
    if (!CaptureLink) return TVobeControl::HitTest(p, acceptSet);
    if (!GetVisible() || !GetScreenRect().Contains(p.X, p.Y)) return nullptr;
    // Children are tested last to first, so the last child wins.
    for (size_t i = Children.size(); i-- > 0;)
        if (TVobeObject* hit = Children[i]->HitTest(p, acceptSet)) return hit;
    // The window itself is hit only over a link, and only when the bit at IgnoreMouse is set. For
    // example, IgnoreMouse 2 with acceptSet 0b100 accepts; IgnoreMouse above 7 never does.
    const bool accepts = IgnoreMouse <= 7 && ((acceptSet >> IgnoreMouse) & 1);
    return accepts && LinkAt(p) ? this : nullptr;
}

void TVobeMes::MouseLeftDown() {
    TVobeBase* base = GetBase();
    // A click is turned into a link event only when no link event is already queued.
    if (!LinkHandler.empty() && base && !IsQueued(PR_ONLINK)) {
        if (TWdGlyph* g = LinkAt(TPoint{base->MouseX, base->MouseY})) {
            TWdPage* page = CurrentPage();
            // The hover is moved to the click point before LinkText is read.
            HoverTo(base->MouseX, base->MouseY);
            // The arguments are the link value followed by the lines of LinkText.
            std::vector<std::string> args{g->GlyphType() == wgChar ? static_cast<TWdChar*>(g)->Link
                                                                   : static_cast<TWdImg*>(g)->Link};
            for (std::string& line : TextLines(Layout.LinkText(*page))) args.push_back(std::move(line));
            PostEvent(PR_ONLINK, LinkHandler, args);
            // The click is consumed and the base handling is skipped.
            base->LeftClick = 0;
            return;
        }
    }
    TVobeControl::MouseLeftDown();
}

void TVobeMes::MouseMove() {
    TWdPage* page = CurrentPage();
    TVobeBase* base = GetBase();
    if (page && base) {
        // Hover stays off while paused or while the page is still revealing.
        if (Paused || Layout.IsPlaying(*page))
            HoverTo(-1, -1);
        else
            HoverTo(base->MouseX, base->MouseY);
    }
    TVobeControl::MouseMove();
}

void TVobeMes::MouseOut(TVobeObject* newTarget) {
    HoverTo(-1, -1);
    TVobeControl::MouseOut(newTarget);
}

void TVobeMes::SaveToStream(TStream& s) {
    // A loaded game shows the variable values the text had when it was saved. A history view keeps
    // each segment's own values: one list for all would give every segment the values of the last.
    if (TWdPage* page = CurrentPage(); page && MesData.Segments.Count() == 1) {
        Layout.CaptureVars(*page);
        const std::string frozen = FrozenText();
        for (std::string& f : MesData.Segments.FrozenText) f = frozen;
    }
    // The order of the writes must match LoadFromStream read for read.
    TVobeControl::SaveToStream(s);
    Layout.Width = Width;
    Layout.Height = Height;
    Layout.SaveSettings(s);
    // The count comes from OldPages; every other old array is written in full after it.
    const int32_t n = static_cast<int32_t>(MesData.OldPages.size());
    WriteInt32(s, n);
    for (const std::string& p : MesData.OldPages) WriteStr(s, p);
    for (int32_t v : MesData.OldCommands) WriteInt32(s, v);
    for (int32_t v : MesData.OldIndices) WriteInt32(s, v);
    for (const TPoint& p : MesData.OldSizes) {
        WriteInt32(s, p.X);
        WriteInt32(s, p.Y);
    }
    MesData.Segments.SaveToStream(s);
    WriteBool(s, PackByText);
    WriteInt32(s, HistoryOffset);
    WriteStr(s, PlainText);
    WriteInt32(s, Current);
    WriteInt32(s, ScrollY);
    WriteInt32(s, Aux);
    for (const std::string& r : Reserved) WriteStr(s, r);
    for (const std::string* h :
         {&PlayingHandler, &PlayStartHandler, &PlayEndHandler, &LinkHandler, &NotifyHandler})
        WriteStr(s, *h);
    WriteBool(s, Paused);
    WriteBool(s, TextPaused);
    WriteInt32(s, TextDelay);
    WriteByte(s, ReadMode);
    WriteStr(s, SourcePage);
    WriteInt32(s, SourceCommand);
    WriteStr(s, IdleHandler);
    WriteBool(s, CaptureLink);
    // Before RestoreAfterLoad has laid the pages out, the bytes a load brought are written back
    // unchanged.
    if (Pages.empty() || !SavedPageStates.empty()) {
        // States loaded but not applied yet go out as they came.
        WriteInt32(s, static_cast<int32_t>(SavedPageStates.size()));
        if (!SavedPageStates.empty())
            s.WriteBuffer(SavedPageStates.data(), static_cast<int64_t>(SavedPageStates.size()));
        return;
    }
    TMemoryStream states;
    // Otherwise each page's state is written in page order, which is the order RestoreAfterLoad
    // reads them back.
    for (const auto& p : Pages) Layout.SavePageState(*p, states);
    WriteInt32(s, static_cast<int32_t>(states.GetSize()));
    if (states.GetSize() > 0) s.WriteBuffer(states.Memory(), states.GetSize());
}

void TVobeMes::LoadFromStream(TStream& s, int32_t version) {
    TVobeControl::LoadFromStream(s, version);
    Layout.LoadSettings(s, version);
    // Each old-form entry takes a name, a command, an index and a size.
    const int32_t n = ReadRecordCount(s, 20, "history entry count");
    MesData.ClearOld();
    for (int32_t i = 0; i < n; ++i) MesData.OldPages.push_back(ReadStr(s));
    for (int32_t i = 0; i < n; ++i) MesData.OldCommands.push_back(ReadInt32(s));
    for (int32_t i = 0; i < n; ++i) MesData.OldIndices.push_back(ReadInt32(s));
    for (int32_t i = 0; i < n; ++i) {
        TPoint p;
        p.X = ReadInt32(s);
        p.Y = ReadInt32(s);
        MesData.OldSizes.push_back(p);
    }
    // The version gates are: above 112 for the segments and HistoryOffset, above 103 for
    // IdleHandler, and 120 or more for CaptureLink.
    if (version > 112)
        MesData.Segments.LoadFromStream(s, version);
    else
        MesData.Segments.Clear();
    PackByText = ReadBool(s);
    if (version > 112) HistoryOffset = ReadInt32(s);
    PlainText = ReadStr(s);
    Current = ReadInt32(s);
    ScrollY = ReadInt32(s);
    Aux = ReadInt32(s);
    for (std::string& r : Reserved) r = ReadStr(s);
    for (std::string* h : {&PlayingHandler, &PlayStartHandler, &PlayEndHandler, &LinkHandler, &NotifyHandler})
        *h = ReadStr(s);
    Paused = ReadBool(s);
    TextPaused = ReadBool(s);
    TextDelay = ReadInt32(s);
    ReadMode = ReadByte(s);
    SourcePage = ReadStr(s);
    SourceCommand = ReadInt32(s);
    if (version > 103) IdleHandler = ReadStr(s);
    if (version >= 120) CaptureLink = ReadBool(s);
    const int32_t stateBytes = ReadInt32(s);
    // A negative size, or one larger than what the stream still holds, raises an error before
    // anything is copied.
    if (stateBytes < 0 || stateBytes > s.Remaining())
        RaiseObjectStreamError("page state size " + std::to_string(stateBytes));
    // The states are only kept here; the window applies them once the whole game is loaded.
    PageStates = std::make_unique<TMemoryStream>();
    if (stateBytes > 0) PageStates->CopyFrom(s, stateBytes);
    // The position is rewound so LoadPageState reads from the first state.
    PageStates->SetPosition(0);
    // The byte copy lets a save made before RestoreAfterLoad write the states again.
    SavedPageStates.assign(PageStates->Memory(), PageStates->Memory() + stateBytes);
    // Freeing the pages makes SaveToStream take the kept-bytes path until RestoreAfterLoad runs.
    FreePages();
}

void TVobeMes::RestoreAfterLoad() {
    // These fields are put back after LayoutText, so the restored page shows at the saved index
    // and scroll.
    const int32_t current = Current, scroll = ScrollY;
    const uint8_t readMode = ReadMode;
    const std::string sourcePage = SourcePage;
    const int32_t sourceCommand = SourceCommand;
    LayoutText();
    Current = current;
    ScrollY = scroll;
    ReadMode = readMode;
    SourcePage = sourcePage;
    SourceCommand = sourceCommand;
    // The page is rendered without restarting its reveal, before the saved states are applied.
    StartPage(false);
    if (PageStates) {
        try {
            for (auto& p : Pages) Layout.LoadPageState(*p, *PageStates);
        } catch (const EVobeError&) {
            // States that do not match the text leave the rest of the pages at their start.
        }
    }
    PageStates.reset();
    SavedPageStates.clear();
    // The flags are cleared so Update does not restart the reveal and undo the restored states.
    NeedsReset = ResetFromStart = false;
    Invalidate();
}

void RestoreMessageWindows(TVobeBaseList& scene) {
    // Only objects that are message windows are restored.
    for (TVobeObject* o : scene.Objects)
        if (auto* mes = dynamic_cast<TVobeMes*>(o)) mes->RestoreAfterLoad();
}

} // namespace vobe

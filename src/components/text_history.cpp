/*
 * Keeps the backlog of shown message pages and the record of pages already read. A window first
 * stages a page (Record or SetPending); a later Commit or MarkRead with the same window name files
 * it, so only the window that staged a page can file it, and it is filed once. The history has two
 * forms, chosen by whether Format.Width is nonzero: the old form stores one entry per page and
 * leaves repeated page names empty, while the new form lays the text out again in the history
 * format and packs its pages into screens no taller than Format.Height. TTextRecords owns both
 * stores, publishes them through TextHistory and TextRead, and saves them in a fixed field order
 * that loading reads back by version.
 */
#include "components/text_history.h"

#include <algorithm>

#include "core/error.h"
#include "framework/vobe_object.h"
#include "platform/cp932.h"
#include "values/param_collection.h"

namespace vobe {

// Non-owning pointers to the objects TTextRecords holds; they are null before Create and after
// Free.
TVobeNewHistory* TextHistory = nullptr;
TVobeReadList* TextRead = nullptr;

namespace {

// Every save-data error gets the same fixed message prefix, followed by the detail in what.
[[noreturn]] void RaiseRecordError(const std::string& what) {
    throw EVobeError(SJ("セーブデータが壊れています: ") + what);
}

// A count of records of at least minBytes each that the rest of the stream can hold.
int32_t ReadCount(TStream& s, int32_t minBytes, const char* what) {
    const int32_t n = ReadInt32(s);
    // The count is rejected when it is negative, or when that many records of minBytes each could
    // not fit in the rest of the stream. For example, with 100 bytes left and minBytes 20, counts
    // up to 5 pass and 6 raises. The max(…, 1) avoids division by zero.
    if (n < 0 || n > s.Remaining() / std::max(minBytes, 1))
        RaiseRecordError(std::string(what) + " " + std::to_string(n));
    return n;
}

// The page name an old-form entry stands for.
std::string EntryPage(const std::vector<THistoryOldData>& entries, size_t i) {
    // Walks back from i down to 0 inclusive; the k-- > 0 test keeps the unsigned index from
    // wrapping. It returns the nearest non-empty page name, or "" when none exists.
    for (size_t k = i + 1; k-- > 0;)
        if (!entries[k].Page.empty()) return entries[k].Page;
    return std::string();
}

} // namespace

// ---- TVobeNewHistory -----------------------------------------------------------------------------

TVobeNewHistory::TVobeNewHistory() {
    Format.FontSize = 0;
}

int32_t TVobeNewHistory::Count() const {
    // The value depends on the current form, so switching Format.Width changes which list is
    // counted.
    return static_cast<int32_t>(NewForm() ? Screens.size() : Entries.size());
}

int32_t TVobeNewHistory::TotalLength() const {
    // Lengths read from a save are not to be trusted to add up within 32 bits.
    int64_t total = 0;
    for (const TVobeHistData& s : Screens) total += s.TotalLength;
    // The sum is clamped instead of wrapped; for example, two screens of INT32_MAX each give
    // INT32_MAX.
    return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

void TVobeNewHistory::Record(TVobeMes& window, const std::string& page, const std::string& text,
                             int32_t pageIndex, int32_t firstLine, int32_t lastLine, int32_t command) {
    // A new Record overwrites any staged page that has not been committed; the last one wins.
    PendingPage = page;
    PendingCommand = command;
    PendingFirst = firstLine;
    PendingLast = lastLine;
    PendingWindow = window.Name;
    PendingText = text;
    PendingSize = TPoint{window.Width, window.Height};
    PendingIndex = pageIndex;
    // The format settings are copied from ParamCollection only while no screen exists, so screens
    // already built keep the layout they were made with until Clear.
    if (Screens.empty() && ParamCollection) {
        const int32_t* h = ParamCollection->HistorySettings;
        Format.FontSize = h[0];
        Format.BorderWidth = h[1];
        Format.ShadowOffset = h[2];
        Format.Width = h[3];
        Format.Height = h[4];
        Format.LineSpace = h[5];
    }
}

void TVobeNewHistory::Commit(const std::string& windowName) {
    // With nothing staged, or a different window, the staged page stays in place for its own
    // window.
    if (PendingPage.empty() || PendingWindow != windowName) return;
    if (NewForm()) {
        ConvertPending();
    } else {
        THistoryOldData e;
        e.Page = PendingPage;
        // A page equal to the previous entry's page (by AnsiSameText) is stored as "", and
        // EntryPage recovers it later.
        if (!Entries.empty() && AnsiSameText(EntryPage(Entries, Entries.size() - 1), PendingPage))
            e.Page.clear();
        e.Command = PendingCommand;
        e.Index = PendingIndex;
        e.Size = PendingSize;
        Entries.push_back(e);
        Trim();
    }
    // Cleared even when ConvertPending gave up early, so a second Commit never files the same page
    // twice.
    PendingPage.clear();
}

void TVobeNewHistory::ConvertPending() {
    // A page that no longer exists is dropped without an error.
    if (!MesTextSource().PageExists(PendingPage)) return;
    // The loaded text is reused when the page (by AnsiSameText) and the command both match the
    // last conversion. FLastPage is cleared before loading, so a failed load cannot leave a stale
    // match behind.
    if (!FSource || !AnsiSameText(FLastPage, PendingPage) || FLastCommand != PendingCommand) {
        FSource = std::make_unique<TTpWord>();
        FLastPage.clear();
        if (!LoadCommandText(PendingPage, PendingCommand, *FSource)) return;
        FLastPage = PendingPage;
        FLastCommand = PendingCommand;
    }
    Format.ClearGlyphs();
    Format.CopyGlyphs(*FSource, PendingFirst, PendingLast);
    SetFrozenText(Format, PendingText);
    Format.ExpandVars(0, -1);
    TWdPages pages;
    const int32_t width = Format.Width;
    // Whatever Layout leaves in Width is discarded, because Width also decides NewForm and the
    // screen width.
    Format.Layout(pages, 0, -1);
    Format.Width = width;
    for (size_t i = 0; i < pages.size(); ++i) {
        // Each page takes up its own height plus one line space in the screen.
        const int32_t h = pages[i]->PageHeight + Format.LineSpace;
        int32_t first = 0, last = -1;
        PageGlyphRange(Format, pages, i, first, last);
        // Glyph positions are relative to the copied range, so they are shifted by PendingFirst.
        // For example, with PendingFirst 10, a page spanning glyphs 0..4 is filed as 10..14; an
        // open end (last < 0) becomes PendingLast.
        first += PendingFirst;
        last = last < 0 ? PendingLast : last + PendingFirst;
        // A new screen starts when the page would overflow the current one. For example, with
        // Height 400, a screen at 350 and a page of 60 gives 410 > 400, so a new screen is made. A
        // page taller than Height gets a screen of its own. The int64 addition cannot overflow.
        if (Screens.empty() || int64_t{Screens.back().TotalLength} + h > Format.Height)
            Screens.emplace_back();
        Screens.back().Add(PendingPage, PendingCommand, first, last, h, PendingText);
    }
    // Glyphs are dropped so that between conversions Format holds only the settings.
    Format.ClearGlyphs();
    Trim();
}

void TVobeNewHistory::Trim() {
    // A MaxCount of zero or below means there is no limit.
    if (MaxCount <= 0) return;
    while (static_cast<int32_t>(Screens.size()) > MaxCount) Screens.erase(Screens.begin());
    while (static_cast<int32_t>(Entries.size()) > MaxCount) {
        // The next entry may name its page only through the one that goes.
        if (Entries.size() > 1 && Entries[1].Page.empty()) Entries[1].Page = EntryPage(Entries, 0);
        Entries.erase(Entries.begin());
    }
}

void TVobeNewHistory::SetMaxCount(int32_t v) {
    MaxCount = v;
    Trim();
}

void TVobeNewHistory::ShowHistory(int32_t start, int32_t count, TVobeObject* window) {
    auto* mes = dynamic_cast<TVobeMes*>(window);
    if (!mes) return;
    mes->ReadMode = 2;
    // A negative start is clamped to 0; a count of zero or below shows nothing, but the window is
    // still relaid out.
    start = std::max(start, 0);
    if (!NewForm()) {
        mes->MesData.ClearOld();
        mes->MesData.Segments.Clear();
        for (int32_t i = start; i < start + count && i < static_cast<int32_t>(Entries.size()); ++i) {
            const THistoryOldData& e = Entries[size_t(i)];
            // The window receives full page names, never the empty placeholders.
            mes->MesData.OldPages.push_back(EntryPage(Entries, size_t(i)));
            mes->MesData.OldCommands.push_back(e.Command);
            mes->MesData.OldIndices.push_back(e.Index);
            mes->MesData.OldSizes.push_back(e.Size);
        }
        mes->SetOffsetY(0);
    } else {
        // The screens start .. start+count-1, shown from their top.
        TVobeHistData& seg = mes->MesData.Segments;
        seg.Clear();
        for (int32_t i = start; i < start + count && i < static_cast<int32_t>(Screens.size()); ++i) {
            const TVobeHistData& screen = Screens[size_t(i)];
            for (int32_t k = 0; k < screen.Count(); ++k) {
                std::string page;
                // Empty page names are filled from the nearest earlier element within the same
                // screen.
                for (int32_t j = k; j >= 0 && page.empty(); --j) page = screen.Page[size_t(j)];
                const size_t x = size_t(k);
                seg.Add(page, screen.Command[x], screen.FirstLine[x], screen.LastLine[x], screen.Length[x],
                        screen.FrozenText[x]);
            }
        }
        mes->HistoryOffset = 0;
    }
    mes->Relayout(true);
    mes->Current = -1;
    mes->SetCurrent(0);
}

// MaxCount and Format are kept; ClearHistory resets MaxCount separately.
void TVobeNewHistory::Clear() {
    Screens.clear();
    Entries.clear();
    PendingPage.clear();
    PendingWindow.clear();
    PendingText.clear();
}

// The field order here must match what LoadFromStream reads for versions above 123.
void TVobeNewHistory::SaveToStream(TStream& s) const {
    WriteInt32(s, static_cast<int32_t>(Entries.size()));
    for (const THistoryOldData& e : Entries) {
        WriteStr(s, e.Page);
        WriteInt32(s, e.Command);
        WriteInt32(s, e.Index);
        WriteInt32(s, e.Size.X);
        WriteInt32(s, e.Size.Y);
    }
    WriteStr(s, PendingPage);
    WriteInt32(s, PendingCommand);
    WriteInt32(s, PendingIndex);
    WriteInt32(s, PendingSize.X);
    WriteInt32(s, PendingSize.Y);
    WriteStr(s, PendingWindow);
    for (int32_t v : {MaxCount, Format.FontSize, Format.BorderWidth, Format.ShadowOffset, Format.Width,
                      Format.Height, Format.LineSpace})
        WriteInt32(s, v);
    WriteInt32(s, PendingFirst);
    WriteInt32(s, PendingLast);
    WriteInt32(s, static_cast<int32_t>(Screens.size()));
    for (const TVobeHistData& screen : Screens) screen.SaveToStream(s);
    WriteStr(s, PendingText);
}

void TVobeNewHistory::LoadFromStream(TStream& s, int32_t version) {
    Clear();
    // Saves below version 113 begin with one string that is read and thrown away.
    if (version < 113) ReadStr(s);
    if (version > 112) {
        const int32_t n = ReadCount(s, 20, "history entry count");
        for (int32_t i = 0; i < n; ++i) {
            THistoryOldData e;
            e.Page = ReadStr(s);
            e.Command = ReadInt32(s);
            e.Index = ReadInt32(s);
            e.Size.X = ReadInt32(s);
            e.Size.Y = ReadInt32(s);
            Entries.push_back(e);
        }
    } else {
        // Saves up to version 112 store each field as a column across all entries, not entry by
        // entry.
        const int32_t n = ReadCount(s, 20, "history entry count");
        Entries.resize(size_t(n));
        for (auto& e : Entries) e.Page = ReadStr(s);
        for (auto& e : Entries) e.Command = ReadInt32(s);
        for (auto& e : Entries) e.Index = ReadInt32(s);
        for (auto& e : Entries) {
            e.Size.X = ReadInt32(s);
            e.Size.Y = ReadInt32(s);
        }
    }
    PendingPage = ReadStr(s);
    PendingCommand = ReadInt32(s);
    PendingIndex = ReadInt32(s);
    PendingSize.X = ReadInt32(s);
    PendingSize.Y = ReadInt32(s);
    PendingWindow = ReadStr(s);
    if (version > 112) {
        MaxCount = ReadInt32(s);
        Format.FontSize = ReadInt32(s);
        Format.BorderWidth = ReadInt32(s);
        Format.ShadowOffset = ReadInt32(s);
        Format.Width = ReadInt32(s);
        Format.Height = ReadInt32(s);
        Format.LineSpace = ReadInt32(s);
        PendingFirst = ReadInt32(s);
        PendingLast = ReadInt32(s);
        // A screen is taken to need at least 4 bytes in the stream.
        const int32_t n = ReadCount(s, 4, "history screen count");
        Screens.resize(size_t(n));
        for (TVobeHistData& screen : Screens) {
            try {
                screen.LoadFromStream(s, version);
            } catch (const EVobeError& e) {
                // Rewraps a screen's error with the save-data prefix and context.
                RaiseRecordError("history screen: " + e.Message());
            }
        }
    }
    // Older saves have no staged text, so PendingText stays empty from Clear.
    if (version > 123) PendingText = ReadStr(s);
    // Saves of the oldest versions carry an old read list after the history.
    if (version <= 100) {
        TVobeReadList old;
        // The old read list is read only to move the stream past it; its contents are discarded.
        old.LoadFromStream(s, 100);
    }
}

// ---- TVobeReadList -------------------------------------------------------------------------------

bool TVobeRead::Has(int32_t command, int32_t pageIndex) const {
    // Linear scan over the two parallel vectors; position i pairs Command[i] with PageIndex[i].
    for (size_t i = 0; i < Command.size(); ++i)
        if (Command[i] == command && PageIndex[i] == pageIndex) return true;
    return false;
}

bool TVobeReadList::IsRead(const std::string& page, int32_t command, int32_t pageIndex) const {
    auto* item = static_cast<TVobeRead*>(FItems.Find(page));
    return item && item->Has(command, pageIndex);
}

void TVobeReadList::SetPending(const std::string& window, const std::string& page, int32_t pageIndex,
                               int32_t command) {
    PendingWindow = window;
    PendingPage = page;
    PendingIndex = pageIndex;
    PendingCommand = command;
}

void TVobeReadList::MarkRead(const std::string& windowName) {
    if (PendingPage.empty() || PendingWindow != windowName) return;
    auto* item = static_cast<TVobeRead*>(FItems.Find(PendingPage));
    // A page file gets its item the first time one of its pages is marked read.
    if (!item) item = static_cast<TVobeRead*>(FItems.Add(std::make_unique<TVobeRead>(PendingPage)));
    // A pair that is already recorded is not added again, so the vectors hold no duplicates.
    if (!item->Has(PendingCommand, PendingIndex)) {
        item->Command.push_back(PendingCommand);
        item->PageIndex.push_back(PendingIndex);
    }
    PendingPage.clear();
}

void TVobeReadList::Clear() {
    FItems.Clear();
    PendingPage.clear();
    PendingWindow.clear();
    PendingCommand = PendingIndex = 0;
}

void TVobeReadList::SaveToStream(TStream& s) const {
    // Each item is written as its name, its count, all commands, then all page indices; the load
    // reads them back in that column order.
    WriteInt32(s, FItems.Count());
    for (int32_t i = 0; i < FItems.Count(); ++i) {
        const TVobeRead* item = Items(i);
        WriteStr(s, item->GetName());
        WriteInt32(s, static_cast<int32_t>(item->Command.size()));
        for (int32_t v : item->Command) WriteInt32(s, v);
        for (int32_t v : item->PageIndex) WriteInt32(s, v);
    }
    WriteStr(s, PendingPage);
    WriteInt32(s, PendingCommand);
    WriteInt32(s, PendingIndex);
    WriteStr(s, PendingWindow);
}

void TVobeReadList::LoadFromStream(TStream& s, int32_t version) {
    Clear();
    if (version < 100) return;
    const int32_t n = ReadCount(s, 8, "read list count");
    for (int32_t i = 0; i < n; ++i) {
        auto item = std::make_unique<TVobeRead>(ReadStr(s));
        // Each pair of command and page index takes 8 bytes, which bounds the count.
        const int32_t m = ReadCount(s, 8, "read page count");
        item->Command.resize(size_t(m));
        item->PageIndex.resize(size_t(m));
        for (int32_t& v : item->Command) v = ReadInt32(s);
        for (int32_t& v : item->PageIndex) v = ReadInt32(s);
        FItems.Add(std::move(item));
    }
    PendingPage = ReadStr(s);
    PendingCommand = ReadInt32(s);
    PendingIndex = ReadInt32(s);
    PendingWindow = ReadStr(s);
}

// ---- TTextRecords --------------------------------------------------------------------------------

void TTextRecords::CreateHistory() {
    // Replaces any earlier history, repoints the global at it, and registers this object as the
    // history source of ParamCollection.
    FHistory = std::make_unique<TVobeNewHistory>();
    TextHistory = FHistory.get();
    if (ParamCollection) ParamCollection->Sources.History = this;
}

void TTextRecords::FreeHistory() {
    // Unregisters only when the source is still this object, so a newer registration is left
    // alone.
    if (ParamCollection && ParamCollection->Sources.History == this)
        ParamCollection->Sources.History = nullptr;
    // The global is nulled before the object is destroyed, so the pointer is never left dangling.
    TextHistory = nullptr;
    FHistory.reset();
}

void TTextRecords::CreateReadFlags() {
    FRead = std::make_unique<TVobeReadList>();
    TextRead = FRead.get();
}

void TTextRecords::FreeReadFlags() {
    TextRead = nullptr;
    FRead.reset();
}

// The reset command: the history starts empty and unlimited again.
void TTextRecords::ClearHistory() {
    if (!TextHistory) return;
    TextHistory->Clear();
    // A MaxCount of 0 means unlimited.
    TextHistory->MaxCount = 0;
}

void TTextRecords::ClearReadFlags() {
    if (TextRead) TextRead->Clear();
}

void TTextRecords::SaveHistory(TStream& s) {
    // With no store, saving writes nothing and loading consumes nothing from the stream.
    if (TextHistory) TextHistory->SaveToStream(s);
}

void TTextRecords::LoadHistory(TStream& s, int32_t version) {
    if (TextHistory) TextHistory->LoadFromStream(s, version);
}

void TTextRecords::SaveReadFlags(TStream& s) {
    if (TextRead) TextRead->SaveToStream(s);
}

void TTextRecords::LoadReadFlags(TStream& s, int32_t version) {
    if (TextRead) TextRead->LoadFromStream(s, version);
}

} // namespace vobe

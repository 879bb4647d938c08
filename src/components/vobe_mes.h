// The message window: tagged text shown page by page with a typing reveal, its events, and the data
// by which it refers to the compiled text of the script (segments of text-insert commands).
#pragma once

#include <memory>
#include <vector>

#include "archive/stream.h"
#include "framework/vobe_object.h"
#include "text/tp_word.h"

namespace vobe {

// An ordered list of text segments (parallel arrays): the page file, the text-insert command, the
// line range, its height and the variable text frozen when it was shown.
class TVobeHistData {
public:
    std::vector<std::string> Page; // "" = the same page as the previous non-empty entry
    std::vector<int32_t> Command;
    std::vector<int32_t> FirstLine;
    std::vector<int32_t> LastLine; // -1 = to the end
    std::vector<int32_t> Length;
    std::vector<std::string> FrozenText;
    int32_t TotalLength = 0;

    int32_t Count() const { return static_cast<int32_t>(Command.size()); }
    // Stores "" as the page when it equals (ignoring case) the last non-empty page before it.
    void Add(const std::string& page, int32_t command, int32_t firstLine, int32_t lastLine, int32_t length,
             const std::string& frozenText);
    void Clear();
    // int32 count; per segment: Page, Command, FirstLine, LastLine, Length, FrozenText (read above
    // version 123); then TotalLength.
    void SaveToStream(TStream& s) const;
    void LoadFromStream(TStream& s, int32_t version);
};

// The text data of one window: the segments, and the arrays of the old history form.
class TVobeNewMesData {
public:
    TVobeHistData Segments;
    std::vector<std::string> OldPages;
    std::vector<int32_t> OldCommands;
    std::vector<int32_t> OldIndices;
    std::vector<TPoint> OldSizes; // window width, height

    void ClearOld();
};

// Where the window and the history fetch the compiled text of a text-insert command: the script layer
// hands in the implementation (the pages of the running game); without one no text is found.
class IMesTextSource {
public:
    virtual ~IMesTextSource() = default;
    // The page file can be read.
    virtual bool PageExists(const std::string& /*page*/) { return false; }
    // The compiled text of the text-insert command at index `command` of the page; false when the page
    // is missing or the index names no text-insert command.
    virtual bool CommandText(const std::string& /*page*/, int32_t /*command*/,
                             std::vector<uint8_t>& /*text*/) {
        return false;
    }
};
// The source in use (never null: a do-nothing one stands in); null restores that default.
void SetMesTextSource(IMesTextSource* source);
IMesTextSource& MesTextSource();
// How many compiled texts were loaded into text objects (the caches keep them; a counter for tests and
// benchmarks).
extern int64_t MesTextLoads;

// Appends the compiled text of (page, command) to a text object; false when there is none. Of a damaged
// text the glyphs made before the damage stay.
bool LoadCommandText(const std::string& page, int32_t command, TTpWord& word);

// One laid-out-ready text of a page file: the glyphs of one text-insert command.
struct TMesDataCacheWord {
    int32_t Command = 0;
    std::unique_ptr<TTpWord> Word;
};

// The texts of one page file, most recently used first (at most MaxWords).
class TMesDataCache {
public:
    static constexpr size_t MaxWords = 16;
    explicit TMesDataCache(std::string page) : Page(std::move(page)) {}
    // The text of the command (loaded on a miss), or null.
    TTpWord* Word(int32_t command);
    std::string Page;
    std::vector<TMesDataCacheWord> Words;
};

// The page files of one window, most recently used first (at most MaxPages).
class TMesDataCacheList {
public:
    static constexpr size_t MaxPages = 4;
    // The text of (page, command), or null when the page is missing or holds no such text.
    TTpWord* Word(const std::string& page, int32_t command);
    void Clear() { Pages.clear(); }
    std::vector<std::unique_ptr<TMesDataCache>> Pages;
};

class TVobeMes : public TVobeControl {
public:
    explicit TVobeMes(TVobeBaseList* owner);
    ~TVobeMes() override;

    TTpWord Layout;       // the window's own text object (smoothing 3, notifications on)
    TWdPages Pages;       // the laid-out pages
    int32_t Current = -1; // the page shown
    int32_t ScrollY = 0;
    int32_t Aux = 0;         // kept and saved, not used
    std::string Reserved[3]; // kept and saved, not used
    std::string PlayingHandler, PlayStartHandler, PlayEndHandler, LinkHandler, NotifyHandler;
    bool Paused = false;
    bool TextPaused = false;
    int32_t TextDelay = 0;
    uint8_t ReadMode = 0; // 0 none, 1 read-tracked text of a page, 2 history view
    int32_t SourceCommand = 0;
    std::string SourcePage;
    TVobeNewMesData MesData;
    TMesDataCacheList Cache;
    std::string PlainText;
    int32_t StartWait = 0;
    std::string IdleHandler;
    bool PackByText = false;
    bool NeedsReset = false, ResetFromStart = false;
    int32_t HistoryOffset = 0;
    bool CaptureLink = false;
    std::unique_ptr<TMemoryStream> PageStates; // page states of a loaded game, applied after loading
    // The page states a loaded game brought, written again while they have not been applied.
    std::vector<uint8_t> SavedPageStates;

    uint8_t GetCompoType() override { return ctMes; }

    // ---- the text commands ----
    // The text-insert command's entry: the text of (page, command).
    void InsertText(const std::string& page, int32_t command, bool tracked, int32_t stackMode);
    // Lays MesData out again; with postStart the play-start event follows.
    void Relayout(bool postStart);
    void SetCurrent(int32_t index);
    void PostPlayStart();
    // After a game load: lays the text out again and applies the kept page states.
    void RestoreAfterLoad();
    TWdPage* CurrentPage() const {
        return Current >= 0 && Current < static_cast<int32_t>(Pages.size()) ? Pages[size_t(Current)].get()
                                                                            : nullptr;
    }
    // The captured variable values, lines separated by CR LF.
    std::string FrozenText() const;

    // ---- properties ----
    void SetWidth(int32_t v) override;
    void SetHeight(int32_t v) override;
    int32_t GetAlpha() override { return Layout.Alpha; }
    void SetAlpha(int32_t v) override { SetLayout(Layout.Alpha, v); }
    std::string GetFontName() override { return Layout.FontName; }
    void SetFontName(const std::string& v) override { SetLayout(Layout.FontName, v); }
    int32_t GetFontHeight() override { return Layout.FontSize; }
    void SetFontHeight(int32_t v) override { SetLayout(Layout.FontSize, v); }
    int32_t GetLineSpace() override { return Layout.LineSpace; }
    void SetLineSpace(int32_t v) override { SetLayout(Layout.LineSpace, v); }
    int32_t GetFontColor() override { return Layout.FontColor; }
    void SetFontColor(int32_t v) override { SetLayout(Layout.FontColor, v); }
    int32_t GetFontLinkColor() override { return Layout.LinkColor; }
    void SetFontLinkColor(int32_t v) override { SetLayout(Layout.LinkColor, v); }
    int32_t GetFontBorderColor() override { return Layout.BorderColor; }
    void SetFontBorderColor(int32_t v) override { SetLayout(Layout.BorderColor, v); }
    int32_t GetFontHoverColor() override { return Layout.HoverColor; }
    void SetFontHoverColor(int32_t v) override { SetLayout(Layout.HoverColor, v); }
    int32_t GetFontShadowColor() override { return Layout.ShadowColor; }
    void SetFontShadowColor(int32_t v) override { SetLayout(Layout.ShadowColor, v); }
    int32_t GetFontBorder() override { return Layout.BorderWidth; }
    void SetFontBorder(int32_t v) override { SetLayout(Layout.BorderWidth, v); }
    int32_t GetFontShadow() override { return Layout.ShadowOffset; }
    void SetFontShadow(int32_t v) override { SetLayout(Layout.ShadowOffset, v); }
    bool GetAntialias() override { return Layout.Antialias > 0; }
    void SetAntialias(bool v) override { SetLayout(Layout.Antialias, v ? 3 : 0); }
    int32_t GetDelay() override { return Layout.FadeTime; }
    void SetDelay(int32_t v) override { Layout.FadeTime = v < 0 ? 0 : v; }
    bool GetPaused() override { return Paused; }
    void SetPaused(bool v) override;
    std::string GetText() override { return PlainText; }
    void SetText(const std::string& v) override;
    void AppendText(const std::string& text) override { SetText(text); }
    bool GetTextPaused() override { return TextPaused; }
    void SetTextPaused(bool v) override;
    int32_t GetTextDelay() override { return TextDelay; }
    void SetTextDelay(int32_t v) override;
    int32_t GetIndex() override { return Current; }
    void SetIndex(int32_t v) override { SetCurrent(v); }
    int32_t GetCount() override { return static_cast<int32_t>(Pages.size()); }
    VOBE_VISUAL_PROPERTY(Int, ScrollY, ScrollY)
    TPoint GetCaretPoint() override { return TPoint{Layout.CaretX, Layout.CaretY}; }
    int32_t GetCaretHeight() override { return Layout.CaretHeight; }
    VOBE_FIELD_PROPERTY(Flag, CaptureLink, CaptureLink)
    VOBE_FIELD_PROPERTY(Str, OnPlaying, PlayingHandler)
    VOBE_FIELD_PROPERTY(Str, OnNotify, NotifyHandler)
    VOBE_FIELD_PROPERTY(Str, OnPlayStart, PlayStartHandler)
    VOBE_FIELD_PROPERTY(Str, OnPlayEnd, PlayEndHandler)
    VOBE_FIELD_PROPERTY(Str, OnLink, LinkHandler)
    VOBE_FIELD_PROPERTY(Str, OnIdle, IdleHandler)
    bool GetPlaying() override;

    // ---- the scene ----
    bool Update() override;
    void Draw() override;
    TVobeObject* HitTest(TPoint p, TAcceptSet acceptSet) override;
    void MouseLeftDown() override;
    void MouseMove() override;
    void MouseOut(TVobeObject* newTarget) override;

    void SaveToStream(TStream& s) override;
    void LoadFromStream(TStream& s, int32_t version) override;

protected:
    // A layout setting changed: repaint, and restart the page at the next update.
    template <class F, class V> void SetLayout(F& field, const V& v) {
        const F nv = static_cast<F>(v);
        if (field == nv) return;
        Invalidate();
        field = nv;
        NeedsReset = true;
    }

private:
    // Lays PlainText or MesData out into Pages (no events, no history).
    void LayoutText();
    // The layout's target, position and origin for the current place of the window.
    void PrepareDisplay(TCustomDIBX* target);
    // A new text: page states a loaded game brought no longer apply.
    void DropLoadedStates();
    // Drops the pages (and the hover they hold).
    void FreePages();
    // Lays the glyphs from `first` on out into Pages and renders nothing yet.
    void LayoutInto(TWdPages& pages, int32_t first);
    // Puts the page on screen: renders it and restarts its reveal.
    void StartPage(bool fromStart);
    // Records the page shown in the history and marks it pending as read (tracked text only).
    void RecordShownPage();
    // The shown glyph with a link under a screen point on the current page, or null.
    TWdGlyph* LinkAt(TPoint screen);
    void HoverTo(int32_t x, int32_t y);
    void ForwardDirty();
    void LayoutOldForm();
    void LayoutSegments();
};

// The variable values captured by a text object, lines separated by CR LF, and back.
std::string FrozenTextOf(const TTpWord& word);
void SetFrozenText(TTpWord& word, const std::string& text);
// The index a glyph would have without the glyphs variables inserted before it.
int32_t OriginalGlyphIndex(const TTpWord& word, int32_t i);
// The glyphs of pages[index] as a range of original indices (last -1: to the end).
void PageGlyphRange(const TTpWord& word, const TWdPages& pages, size_t index, int32_t& first, int32_t& last);

// After a whole game was loaded: every message window of the scene lays its text out again.
void RestoreMessageWindows(TVobeBaseList& scene);

} // namespace vobe

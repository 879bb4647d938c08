// Text input: the one-line edit box and the multi-line memo. The player draws them itself (background,
// text in the control's font and colours, selection, caret, scrolling, the memo's scroll bar) and
// edits the Shift-JIS text with the keys, committed text and the input method's composition that the
// window hands the focused field (framework/text_entry.h).
#pragma once

#include <algorithm>
#include <vector>

#include "framework/text_entry.h"
#include "framework/vobe_object.h"

namespace vobe {

class TVobeEdit : public TVobeControl, public ITextEntry {
public:
    explicit TVobeEdit(TVobeBaseList* owner);

    std::string NotifyHandler;
    // The properties of the native editor.
    std::string Text;
    std::string FontName; // "ＭＳ Ｐゴシック"
    int32_t FontHeight = 12;
    uint8_t FontStyle = 0;
    int32_t FontColor = 0;
    bool ReadOnly = false;
    bool Paused = false; // the editor is disabled while paused

    uint8_t GetCompoType() override { return ctEdit; }

    // Every change of the placement moves the native editor.
    void SetParentName(const std::string& name) override;
    void SetLeft(int32_t v) override;
    void SetTop(int32_t v) override;
    void SetWidth(int32_t v) override;
    void SetHeight(int32_t v) override;
    void SetOffsetX(int32_t v) override;
    void SetOffsetY(int32_t v) override;
    void SetVisible(bool v) override;
    void SetPlusX(int32_t v) override;
    void SetPlusY(int32_t v) override;
    int32_t GetColor() override { return Color; }
    void SetColor(int32_t v) override { SetVisual(Color, v); }
    std::string GetFontName() override { return FontName; }
    void SetFontName(const std::string& v) override;
    int32_t GetFontHeight() override { return FontHeight < 0 ? -FontHeight : FontHeight; }
    void SetFontHeight(int32_t v) override;
    int32_t GetFontStyle() override { return FontStyle; }
    void SetFontStyle(int32_t v) override;
    int32_t GetFontColor() override { return FontColor; }
    void SetFontColor(int32_t v) override { SetVisual(FontColor, v); }
    bool GetPaused() override { return Paused; }
    void SetPaused(bool v) override;
    VOBE_FIELD_PROPERTY(Str, OnNotify, NotifyHandler)
    std::string GetText() override { return Text; }
    // A new text puts the caret at its start, without selection.
    void SetText(const std::string& v) override;
    VOBE_FIELD_PROPERTY(Flag, ReadOnly, ReadOnly)
    // An edit box always takes keys.
    bool GetHandleKey() override { return true; }

    void SaveToStream(TStream& s) override;
    void LoadFromStream(TStream& s, int32_t version) override;

    // ---- drawing and the mouse ----
    void Draw() override;
    bool Update() override;
    void MouseLeftDown() override;
    void MouseMove() override;
    void FocusEnter() override;

    // ---- text entry ----
    bool TakesEntry() override;
    void EntryKeyDown(int32_t vk, bool shift, bool ctrl) override;
    void EntryText(const std::string& utf8, bool postKeys) override;
    void EntryComposition(const std::string& utf8) override;
    TRect EntryCaret() override;

    // The selection as byte offsets into Text: Anchor stays, Caret moves; both on character starts.
    int32_t Anchor = 0, Caret = 0;
    std::string Composition; // the input method's text in progress (Shift-JIS, shown at the caret)
    int32_t ScrollX = 0;     // pixels the edit box's line is scrolled left
    int32_t TopLine = 0;     // the memo's first shown line

    // One shown line: Text[Start, End) followed by Break bytes of line break (0 for a wrapped line).
    struct TLine {
        int32_t Start = 0, End = 0, Break = 0;
    };
    // The shown lines (made again after any change of text, font or size).
    const std::vector<TLine>& Lines();
    int32_t LineHeight();

protected:
    virtual bool MultiLine() const { return false; }
    // Where a line starts drawing inside the text area: the memo's alignment.
    virtual int32_t LineIndent(int32_t /*lineWidth*/, int32_t /*areaWidth*/) { return 0; }
    // The text area inside the control (the memo leaves room for its scroll bar).
    TRect TextArea();
    // The memo's scroll bar (empty for the edit box).
    virtual TRect ScrollBarRect() { return TRect{}; }
    void DrawScrollBar(TCustomDIBX& s);
    // The editor follows every change of placement (drawn again where it now stands).
    void PlaceEditor();
    void SaveEditor(TStream& s);
    void LoadEditor(TStream& s);
    virtual void SaveAlign(TStream&) {}
    virtual void LoadAlign(TStream&) {}

    // Editing.
    int32_t SelStart() const { return std::min(Anchor, Caret); }
    int32_t SelEnd() const { return std::max(Anchor, Caret); }
    void ReplaceSelection(const std::string& sjis);
    void MoveCaret(int32_t pos, bool extend);
    int32_t CharBefore(int32_t pos) const; // the start of the character before pos
    int32_t CharAfter(int32_t pos) const;  // the end of the character at pos
    int32_t LineOf(int32_t pos);
    int32_t XOf(int32_t line, int32_t pos); // pixels from the line's start
    int32_t PosAt(int32_t line, int32_t x); // the character start nearest to x
    int32_t WordLeft(int32_t pos) const;
    int32_t WordRight(int32_t pos) const;
    // The caret shown: scrolled into view, blinking from now on.
    void CaretMoved();
    void Changed(); // the lines are made again
    // The width of one character in the field's font.
    int32_t CharAdvance(int32_t code);
    std::string ShownFontName() const;
    int32_t GlyphHeight() const;
    bool HasEntryFocus();
    void CopySelection();
    void Paste();

    std::vector<TLine> FLines;
    bool FLinesValid = false;
    int32_t FBlinkStart = 0; // game clock of the last caret move
    bool FCaretShown = false;
    bool FDragging = false;
};

class TVobeMemo : public TVobeEdit {
public:
    using TVobeEdit::TVobeEdit;

    uint8_t HAlign = 0; // 0 left, 1 right, 2 centre (the toolkit's order)

    uint8_t GetCompoType() override { return ctMemo; }
    int32_t GetHAlign() override { return HAlign; }
    void SetHAlign(int32_t v) override { SetVisual(HAlign, v); }

protected:
    bool MultiLine() const override { return true; }
    int32_t LineIndent(int32_t lineWidth, int32_t areaWidth) override;
    TRect ScrollBarRect() override;
    void SaveAlign(TStream& s) override;
    void LoadAlign(TStream& s) override;
};

} // namespace vobe

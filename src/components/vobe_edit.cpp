/*
 * Provides a single-line edit box (TVobeEdit) and a wrapping memo (TVobeMemo) whose text is kept
 * as Shift-JIS bytes. The text is cut into lines lazily: Changed and PlaceEditor drop the cache,
 * and Lines rebuilds it. Caret and cursor movement, scrolling and drawing all measure through that
 * cache and the font pixel manager. Keyboard entry arrives through EntryKeyDown, EntryText and
 * EntryComposition. Each of these posts a notify event with the key code and the text, and stops
 * if the field no longer takes entry. The memo overrides alignment, the scroll bar and their
 * saving.
 */
#include "components/vobe_edit.h"

#include <algorithm>

#include "archive/stream.h"
#include "framework/vobe_base_list.h"
#include "platform/cp932.h"
#include "platform/globals.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "text/font_pixel.h"

namespace vobe {

// A white box with black text, as the window's own edit controls start.
TVobeEdit::TVobeEdit(TVobeBaseList* owner) : TVobeControl(owner), FontName(SJ("ＭＳ Ｐゴシック")) {
    // Sets the white background. The text colour keeps its default.
    Color = 0xFFFFFF;
}

// Every move, resize or visibility change drops the cached lines, because wrapping depends on the
// text area's width.
void TVobeEdit::SetParentName(const std::string& name) {
    TVobeControl::SetParentName(name);
    PlaceEditor();
}
void TVobeEdit::SetLeft(int32_t v) {
    TVobeControl::SetLeft(v);
    PlaceEditor();
}
void TVobeEdit::SetTop(int32_t v) {
    TVobeControl::SetTop(v);
    PlaceEditor();
}
void TVobeEdit::SetWidth(int32_t v) {
    TVobeControl::SetWidth(v);
    PlaceEditor();
}
void TVobeEdit::SetHeight(int32_t v) {
    TVobeControl::SetHeight(v);
    PlaceEditor();
}
void TVobeEdit::SetOffsetX(int32_t v) {
    TVobeControl::SetOffsetX(v);
    PlaceEditor();
}
void TVobeEdit::SetOffsetY(int32_t v) {
    TVobeControl::SetOffsetY(v);
    PlaceEditor();
}
void TVobeEdit::SetVisible(bool v) {
    TVobeControl::SetVisible(v);
    PlaceEditor();
}
void TVobeEdit::SetPlusX(int32_t v) {
    TVobeControl::SetPlusX(v);
    PlaceEditor();
}
void TVobeEdit::SetPlusY(int32_t v) {
    TVobeControl::SetPlusY(v);
    PlaceEditor();
}

// The field order here must match LoadEditor exactly.
void TVobeEdit::SaveEditor(TStream& s) {
    WriteBool(s, Paused);
    WriteStr(s, Text);
    WriteStr(s, FontName);
    WriteInt32(s, FontHeight);
    WriteByte(s, FontStyle);
    WriteInt32(s, FontColor);
    WriteInt32(s, Color);
    WriteBool(s, ReadOnly);
    SaveAlign(s);
    WriteStr(s, NotifyHandler);
}

void TVobeEdit::LoadEditor(TStream& s) {
    // Loading goes through the setters, so the lines are rebuilt and the caret and scroll are
    // reset to 0 by SetText.
    SetPaused(ReadBool(s));
    SetText(ReadStr(s));
    SetFontName(ReadStr(s));
    SetFontHeight(ReadInt32(s));
    SetFontStyle(ReadByte(s));
    SetFontColor(ReadInt32(s));
    SetColor(ReadInt32(s));
    SetReadOnly(ReadBool(s));
    LoadAlign(s);
    NotifyHandler = ReadStr(s);
    PlaceEditor();
}

void TVobeEdit::SaveToStream(TStream& s) {
    TVobeControl::SaveToStream(s);
    SaveEditor(s);
}

void TVobeEdit::LoadFromStream(TStream& s, int32_t version) {
    TVobeControl::LoadFromStream(s, version);
    LoadEditor(s);
}

// ---- drawing, editing and text entry -------------------------------------------------------------

namespace {

constexpr int32_t TextMargin = 2;          // pixels left and right of the text
constexpr int32_t MemoScrollBarWidth = 16; // the memo's vertical scroll bar
constexpr int32_t CaretBlinkMs = 530;      // the caret's on and off time
// The system's colours of the selection and of a disabled field's text, and the scroll bar's.
constexpr int32_t HighlightColor = 0xD77800, HighlightTextColor = 0xFFFFFF, GrayTextColor = 0x808080;
constexpr int32_t ScrollTrackColor = 0xF0F0F0, ScrollThumbColor = 0xCDCDCD;

bool IsBreakByte(char c) {
    return c == '\r' || c == '\n';
}

// The bytes of the line break at pos: 2 for CR LF, 1 for a lone CR or LF, else 0.
int32_t BreakAt(const std::string& t, int32_t pos) {
    // For example, "\r\n" at pos gives 2, "\n" gives 1, and pos at or past the end gives 0.
    if (pos >= static_cast<int32_t>(t.size()) || !IsBreakByte(t[size_t(pos)])) return 0;
    if (t[size_t(pos)] == '\r' && pos + 1 < static_cast<int32_t>(t.size()) && t[size_t(pos + 1)] == '\n')
        return 2;
    return 1;
}

// The code of the character at byte pos (single byte, or lead * 256 + trail), and its length.
int32_t CodeAt(const std::string& t, int32_t pos, int32_t& len) {
    const auto b = static_cast<unsigned char>(t[size_t(pos)]);
    // A lead byte at the last position counts as a single byte. Lead 0x88 with trail 0x9F gives
    // code 0x889F and a length of 2.
    if (IsDBCSLeadByte(b) && pos + 1 < static_cast<int32_t>(t.size())) {
        len = 2;
        return b * 256 + static_cast<unsigned char>(t[size_t(pos + 1)]);
    }
    len = 1;
    return b;
}

// Splits UTF-8 text into characters (invalid bytes stand alone).
std::vector<std::string> Utf8Chars(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // Only the lead byte sets the length: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx gives
        // 4, and anything else gives 1. A sequence cut short at the end falls back to single
        // bytes.
        size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        if (i + n > s.size()) n = 1;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

bool IsWordByte(char c) {
    return c != ' ' && c != '\t' && !IsBreakByte(c);
}

} // namespace

std::string TVobeEdit::ShownFontName() const {
    return FontName.empty() ? SJ("ＭＳ Ｐゴシック") : FontName;
}

int32_t TVobeEdit::GlyphHeight() const {
    // A negative height counts by its size and 0 becomes 1, so -12 gives 12.
    return std::clamp(FontHeight < 0 ? -FontHeight : FontHeight, 1, 512);
}

int32_t TVobeEdit::CharAdvance(int32_t code) {
    return FontPixelManager().CharWidth(code, ShownFontName(), static_cast<TGlyphStyle>(FontStyle & 15),
                                        GlyphHeight());
}

int32_t TVobeEdit::LineHeight() {
    // The result is at least 1, so the divisions by LineHeight elsewhere never divide by zero.
    return std::max(1, FontPixelManager().CellHeight(
                           ShownFontName(), static_cast<TGlyphStyle>(FontStyle & 15), GlyphHeight()));
}

// For a memo from x 0 to 100 with a bar from 84 to 100, the area runs from 2 to 82. The width is
// never negative.
TRect TVobeEdit::TextArea() {
    const TRect r = GetScreenRect();
    TRect a{r.Left + TextMargin, r.Top, r.Right - TextMargin, r.Bottom};
    const TRect bar = ScrollBarRect();
    if (!bar.IsEmpty()) a.Right = bar.Left - TextMargin;
    if (a.Right < a.Left) a.Right = a.Left;
    return a;
}

void TVobeEdit::Changed() {
    // Only marks the lines stale. The next Lines() call rebuilds them.
    FLinesValid = false;
    Invalidate();
}

// Each line holds its start, its end (not counting the break) and the bytes of its break. A break
// at the very end, or empty text, produces a final empty line.
const std::vector<TVobeEdit::TLine>& TVobeEdit::Lines() {
    if (FLinesValid) return FLines;
    FLinesValid = true;
    FLines.clear();
    const int32_t n = static_cast<int32_t>(Text.size());
    if (!MultiLine()) {
        FLines.push_back({0, n, 0});
        return FLines;
    }
    // The memo wraps its lines at the width of the text area, after a space where the line has one.
    const int32_t width = std::max(1, TextArea().Width());
    int32_t start = 0, pos = 0, x = 0, lastSpace = -1;
    while (pos <= n) {
        const int32_t brk = pos < n ? BreakAt(Text, pos) : 0;
        if (pos == n || brk > 0) {
            FLines.push_back({start, pos, brk});
            if (pos == n) break;
            pos += brk;
            start = pos;
            x = 0;
            lastSpace = -1;
            continue;
        }
        int32_t len;
        const int32_t w = CharAdvance(CodeAt(Text, pos, len));
        // The test pos > start keeps at least one character on each line, even if it is wider than
        // the area. With 10-pixel characters and a width of 30, "ab cd" fills to 30 at the space,
        // so 'c' cuts the line after the space.
        if (x + w > width && pos > start) {
            const int32_t cut = lastSpace > start ? lastSpace : pos;
            FLines.push_back({start, cut, 0});
            start = cut;
            pos = cut;
            x = 0;
            lastSpace = -1;
            continue;
        }
        x += w;
        pos += len;
        // lastSpace records the position just after a space, so a cut keeps the space at the end
        // of the line.
        if (Text[size_t(pos - len)] == ' ') lastSpace = pos;
    }
    return FLines;
}

int32_t TVobeEdit::LineOf(int32_t pos) {
    const auto& lines = Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        const TLine& l = lines[i];
        // A wrapped line's end belongs to the next line.
        if (pos < l.End || (pos == l.End && (l.Break > 0 || i + 1 == lines.size()))) return int32_t(i);
    }
    return static_cast<int32_t>(lines.size()) - 1;
}

int32_t TVobeEdit::XOf(int32_t line, int32_t pos) {
    const TLine l = Lines()[size_t(line)];
    int32_t x = 0;
    // The position is clipped to the line's end, so positions past it measure the whole line.
    for (int32_t p = l.Start; p < pos && p < l.End;) {
        int32_t len;
        x += CharAdvance(CodeAt(Text, p, len));
        p += len;
    }
    return x;
}

int32_t TVobeEdit::PosAt(int32_t line, int32_t x) {
    const TLine l = Lines()[size_t(line)];
    int32_t cx = 0, p = l.Start;
    while (p < l.End) {
        int32_t len;
        const int32_t w = CharAdvance(CodeAt(Text, p, len));
        // Returns the boundary closest to x. For a character 10 pixels wide starting at 0, x 4
        // goes before it and x 5 goes after it.
        if (x < cx + (w + 1) / 2) return p;
        cx += w;
        p += len;
    }
    return p;
}

int32_t TVobeEdit::CharBefore(int32_t pos) const {
    if (pos <= 0) return 0;
    // CR LF counts as one character when stepping back.
    if (pos >= 2 && Text[size_t(pos - 1)] == '\n' && Text[size_t(pos - 2)] == '\r') return pos - 2;
    // Walk from the start: a trail byte can look like a lead byte.
    int32_t p = 0, prev = 0;
    while (p < pos) {
        prev = p;
        const int32_t brk = BreakAt(Text, p);
        int32_t len = 1;
        if (brk > 0)
            len = brk;
        else
            CodeAt(Text, p, len);
        p += len;
    }
    return prev;
}

int32_t TVobeEdit::CharAfter(int32_t pos) const {
    const int32_t n = static_cast<int32_t>(Text.size());
    if (pos >= n) return n;
    const int32_t brk = BreakAt(Text, pos);
    if (brk > 0) return pos + brk;
    int32_t len;
    CodeAt(Text, pos, len);
    return pos + len;
}

// Skips blanks and breaks backward, then walks to the first byte of the word before them.
int32_t TVobeEdit::WordLeft(int32_t pos) const {
    int32_t p = CharBefore(pos);
    while (p > 0 && !IsWordByte(Text[size_t(p)])) p = CharBefore(p);
    while (p > 0) {
        const int32_t q = CharBefore(p);
        if (!IsWordByte(Text[size_t(q)])) break;
        p = q;
    }
    return p;
}

// Skips the rest of the current word and then the blanks after it, ending on the start of the next
// word or at the end.
int32_t TVobeEdit::WordRight(int32_t pos) const {
    const int32_t n = static_cast<int32_t>(Text.size());
    int32_t p = pos;
    while (p < n && IsWordByte(Text[size_t(p)])) p = CharAfter(p);
    while (p < n && !IsWordByte(Text[size_t(p)])) p = CharAfter(p);
    return p;
}

void TVobeEdit::CaretMoved() {
    // Restarts the blink, so the caret shows right after any move.
    FBlinkStart = GameClock;
    const TRect area = TextArea();
    const int32_t line = LineOf(Caret);
    if (!MultiLine()) {
        // The caret with the composition after it stays inside the area.
        int32_t x = XOf(line, Caret);
        for (int32_t p = 0, len = 0; p < static_cast<int32_t>(Composition.size()); p += len)
            x += CharAdvance(CodeAt(Composition, p, len));
        const int32_t w = std::max(1, area.Width());
        // Width 100, ScrollX 0 and caret-plus-composition at 120 give a ScrollX of 21, so the
        // caret lands in the area's last pixel.
        if (x - ScrollX >= w) ScrollX = x - w + 1;
        if (XOf(line, Caret) < ScrollX) ScrollX = XOf(line, Caret);
        if (ScrollX < 0) ScrollX = 0;
    } else {
        const int32_t shown = std::max(1, area.Height() / LineHeight());
        if (line < TopLine) TopLine = line;
        // Keeps the caret's line among the shown lines. TopLine never passes the last line.
        if (line >= TopLine + shown) TopLine = line - shown + 1;
        TopLine = std::clamp(TopLine, 0, std::max(0, static_cast<int32_t>(Lines().size()) - 1));
    }
    Invalidate();
}

void TVobeEdit::MoveCaret(int32_t pos, bool extend) {
    // extend is true for Shift keys and mouse drags. In that case Anchor stays put, and otherwise
    // it follows the caret.
    Caret = std::clamp(pos, 0, static_cast<int32_t>(Text.size()));
    if (!extend) Anchor = Caret;
    CaretMoved();
}

void TVobeEdit::ReplaceSelection(const std::string& sjis) {
    const int32_t a = SelStart(), b = SelEnd();
    Text.replace(size_t(a), size_t(b - a), sjis);
    Caret = Anchor = a + static_cast<int32_t>(sjis.size());
    // Changed must come first, because CaretMoved measures the rebuilt lines.
    Changed();
    CaretMoved();
}

void TVobeEdit::SetText(const std::string& v) {
    Text = v;
    Caret = Anchor = 0;
    // Scroll is reset along with the caret, because the old offsets may point past the new text.
    ScrollX = TopLine = 0;
    Changed();
}

void TVobeEdit::SetFontName(const std::string& v) {
    FontName = v;
    Changed();
}
void TVobeEdit::SetFontHeight(int32_t v) {
    FontHeight = v;
    Changed();
}
void TVobeEdit::SetFontStyle(int32_t v) {
    FontStyle = static_cast<uint8_t>(v);
    Changed();
}
void TVobeEdit::SetPaused(bool v) {
    SetVisual(Paused, v);
}

void TVobeEdit::PlaceEditor() {
    FLinesValid = false;
    Invalidate();
}

bool TVobeEdit::TakesEntry() {
    // The field takes entry only while it is not paused, is showing, and is still owned and not
    // deleted.
    return !Paused && IsShowing() && Owner && !Owner->IsDeleted(this);
}

bool TVobeEdit::HasEntryFocus() {
    return Owner && Owner->Focused == this && TakesEntry();
}

void TVobeEdit::FocusEnter() {
    // The field takes the keyboard: keys held for the game are let go, and typing never reaches the
    // game's key queries.
    if (!TakesEntry()) return;
    Owner->ReleaseInput();
    Composition.clear(); // a composition left behind when the focus went elsewhere
    CaretMoved();
}

TRect TVobeEdit::EntryCaret() {
    const TRect area = TextArea();
    const int32_t line = LineOf(Caret);
    const auto& l = Lines()[size_t(line)];
    const int32_t lw = XOf(line, l.End);
    // The caret's screen rectangle includes the alignment indent and the scroll. It is 1 pixel
    // wide and one line high, and the composition is not counted in it.
    const int32_t x = area.Left + LineIndent(lw, area.Width()) + XOf(line, Caret) - ScrollX;
    const int32_t y = area.Top + (line - TopLine) * LineHeight();
    return Bounds(x, y, 1, LineHeight());
}

void TVobeEdit::CopySelection() {
    // The clipboard gets UTF-8 converted from the Shift-JIS selection.
    if (SelEnd() > SelStart())
        SetClipboardText(SjisToUtf8(Text.substr(size_t(SelStart()), size_t(SelEnd() - SelStart()))));
}

void TVobeEdit::Paste() {
    std::string sjis;
    for (const std::string& ch : Utf8Chars(GetClipboardText())) {
        // CR is dropped and LF becomes CR LF, so "a\r\nb" pastes as "a\r\nb" in a memo and as "a"
        // in a single line. Control characters and characters Shift-JIS cannot hold are skipped.
        if (ch == "\r") continue;
        if (ch == "\n") {
            // A single line takes the clipboard's first line only.
            if (!MultiLine()) break;
            sjis += "\r\n";
            continue;
        }
        std::string c;
        if (static_cast<unsigned char>(ch[0]) < 0x20 || !TryUtf8ToSjis(ch, c)) continue;
        sjis += c;
    }
    ReplaceSelection(sjis);
}

void TVobeEdit::EntryKeyDown(int32_t vk, bool shift, bool ctrl) {
    // Every key-down posts its key event, without the check for one still queued.
    PostEvent(PR_ONNOTIFY, NotifyHandler, {std::to_string(vk), Text}, false);
    if (!TakesEntry()) return; // the handler cannot run in between, but the post may not be the last word
    Composition.clear();
    const int32_t n = static_cast<int32_t>(Text.size());
    const bool hasSel = SelEnd() > SelStart();
    switch (vk) {
    case VK_LEFT:
        // Without Shift, an existing selection collapses to its start (Left) or its end (Right)
        // instead of moving a character.
        if (hasSel && !shift)
            MoveCaret(SelStart(), false);
        else
            MoveCaret(ctrl ? WordLeft(Caret) : CharBefore(Caret), shift);
        break;
    case VK_RIGHT:
        if (hasSel && !shift)
            MoveCaret(SelEnd(), false);
        else
            MoveCaret(ctrl ? WordRight(Caret) : CharAfter(Caret), shift);
        break;
    case VK_HOME: MoveCaret(ctrl ? 0 : Lines()[size_t(LineOf(Caret))].Start, shift); break;
    case VK_END: MoveCaret(ctrl ? n : Lines()[size_t(LineOf(Caret))].End, shift); break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
        if (!MultiLine()) {
            // A single line moves as Left and Right do.
            if (vk == VK_UP || vk == VK_DOWN)
                MoveCaret(vk == VK_UP ? CharBefore(Caret) : CharAfter(Caret), shift);
            break;
        }
        const int32_t line = LineOf(Caret);
        const int32_t page = std::max(1, TextArea().Height() / LineHeight());
        const int32_t step = vk == VK_UP ? -1 : vk == VK_DOWN ? 1 : vk == VK_PRIOR ? -page : page;
        const int32_t target = std::clamp(line + step, 0, static_cast<int32_t>(Lines().size()) - 1);
        // Keeping the caret's pixel column means the caret lands on the nearest boundary in the
        // target line.
        if (target != line) MoveCaret(PosAt(target, XOf(line, Caret)), shift);
        break;
    }
    case VK_BACK:
        if (ReadOnly) break;
        // Setting Anchor one character back lets ReplaceSelection remove that character.
        if (!hasSel) Anchor = CharBefore(Caret);
        ReplaceSelection("");
        break;
    case VK_DELETE:
        if (ReadOnly) break;
        if (shift && hasSel) CopySelection(); // Shift+Delete cuts
        if (!hasSel) Anchor = CharAfter(Caret);
        ReplaceSelection("");
        break;
    case VK_INSERT:
        if (ctrl)
            CopySelection();
        else if (shift && !ReadOnly)
            Paste();
        break;
    case VK_RETURN:
        // The edit box swallows Return; the memo starts a new line.
        if (MultiLine() && !ReadOnly) ReplaceSelection("\r\n");
        break;
    default:
        if (!ctrl) break;
        if (vk == 'A') {
            // Anchor is placed at 0 and the caret extends to the end, which selects the whole
            // text.
            Anchor = 0;
            MoveCaret(n, true);
        } else if (vk == 'C') {
            CopySelection();
        } else if (vk == 'X' && !ReadOnly) {
            CopySelection();
            ReplaceSelection("");
        } else if (vk == 'V' && !ReadOnly) {
            Paste();
        }
        break;
    }
}

void TVobeEdit::EntryText(const std::string& utf8, bool postKeys) {
    Composition.clear();
    for (const std::string& ch : Utf8Chars(utf8)) {
        // Characters Shift-JIS cannot hold, and control characters, never enter.
        std::string c;
        // DEL is refused along with the other control characters.
        if (static_cast<unsigned char>(ch[0]) < 0x20 || ch == "\x7f" || !TryUtf8ToSjis(ch, c) || c.empty())
            continue;
        if (postKeys) {
            int32_t len;
            PostEvent(PR_ONNOTIFY, NotifyHandler, {std::to_string(CodeAt(c, 0, len)), Text}, false);
        }
        // Checked after each post, so a field that stops taking entry drops the characters left in
        // the input. A read-only field still posts the events.
        if (!TakesEntry()) return;
        if (!ReadOnly) ReplaceSelection(c);
    }
    Invalidate();
}

void TVobeEdit::EntryComposition(const std::string& utf8) {
    // Shown only; characters Shift-JIS cannot hold show as '?' until the commit refuses them.
    const std::string c = Utf8ToSjis(utf8);
    // An unchanged composition returns early, so the caret blink is not restarted.
    if (c == Composition) return;
    Composition = ReadOnly ? std::string() : c;
    CaretMoved();
}

void TVobeEdit::MouseLeftDown() {
    TVobeControl::MouseLeftDown();
    if (Paused || !TakesLeftButton(IgnoreMouse)) return;
    TVobeBase* base = GetBase();
    if (!base) return;
    const TRect bar = ScrollBarRect();
    if (!bar.IsEmpty() && bar.Contains(base->MouseX, base->MouseY)) {
        // The scroll bar pages the memo.
        const int32_t page = std::max(1, TextArea().Height() / LineHeight());
        const int32_t count = static_cast<int32_t>(Lines().size());
        // The click is compared with the thumb's top. With 50 lines, a page of 10, TopLine 0 and a
        // bar from 0 to 200, a click at 50 moves TopLine to 10, capped at count - page.
        const int32_t thumbTop = bar.Top + (count > 0 ? bar.Height() * TopLine / count : 0);
        TopLine =
            std::clamp(TopLine + (base->MouseY < thumbTop ? -page : page), 0, std::max(0, count - page));
        Invalidate();
        return;
    }
    Composition.clear();
    const TRect area = TextArea();
    const int32_t count = static_cast<int32_t>(Lines().size());
    // The clicked row is counted from TopLine and clamped to the existing lines.
    const int32_t line = std::clamp(TopLine + (base->MouseY - area.Top) / LineHeight(), 0, count - 1);
    const TLine l = Lines()[size_t(line)];
    const int32_t indent = LineIndent(XOf(line, l.End), area.Width());
    MoveCaret(PosAt(line, base->MouseX - area.Left - indent + ScrollX), false);
    // Dragging starts only when bit 4 of the base's Capture is set. MouseMove stops dragging as
    // soon as that bit clears.
    FDragging = (base->Capture & 4) != 0;
}

void TVobeEdit::MouseMove() {
    TVobeControl::MouseMove();
    TVobeBase* base = GetBase();
    if (!FDragging || !base || !(base->Capture & 4)) {
        FDragging = false;
        return;
    }
    // Dragging with the button held selects.
    const TRect area = TextArea();
    const int32_t count = static_cast<int32_t>(Lines().size());
    const int32_t line = std::clamp(TopLine + (base->MouseY - area.Top) / LineHeight(), 0, count - 1);
    const TLine l = Lines()[size_t(line)];
    const int32_t indent = LineIndent(XOf(line, l.End), area.Width());
    MoveCaret(PosAt(line, base->MouseX - area.Left - indent + ScrollX), true);
}

bool TVobeEdit::Update() {
    // Compares with the state last drawn and repaints only when it changes. With 530 ms the caret
    // shows from 0 to 529 ms, hides from 530 to 1059 ms, and so on.
    const bool shown = HasEntryFocus() && ((GameClock - FBlinkStart) / CaretBlinkMs) % 2 == 0;
    if (shown != FCaretShown) Invalidate();
    return TVobeControl::Update();
}

void TVobeEdit::DrawScrollBar(TCustomDIBX& s) {
    const TRect bar = ScrollBarRect();
    if (bar.IsEmpty()) return;
    s.FillRect(bar, static_cast<uint32_t>(s.ColorToPixel(ScrollTrackColor)));
    const int32_t count = static_cast<int32_t>(Lines().size());
    const int32_t page = std::max(1, TextArea().Height() / LineHeight());
    // The thumb appears only when there are more lines than fit.
    if (count <= page) return;
    const int32_t h = bar.Height();
    // Height 200, 40 lines, a page of 10 and TopLine 10 give a thumb from 50 to 100. The thumb is
    // never shorter than 8 pixels.
    const int32_t top = bar.Top + h * TopLine / count;
    const int32_t bottom = bar.Top + h * std::min(count, TopLine + page) / count;
    s.FillRect(TRect{bar.Left + 2, top, bar.Right - 2, std::max(bottom, top + 8)},
               static_cast<uint32_t>(s.ColorToPixel(ScrollThumbColor)));
}

void TVobeEdit::Draw() {
    TCustomDIBX* s = GetSurface();
    // Cleared here, so Update compares against what this draw actually shows.
    FCaretShown = false;
    if (!s || Width <= 0 || Height <= 0) {
        DrawChildren();
        return;
    }
    const TRect whole = GetScreenRect();
    if (Color >= 0) s->FillRect(whole, static_cast<uint32_t>(s->ColorToPixel(Color)));
    DrawScrollBar(*s);
    const TRect saved = s->ClipRect;
    const TRect area = TextArea();
    // A clip rectangle with Right 0 counts as no clip, and the whole surface is used.
    s->ClipRect = IntersectRect(saved.Right == 0 ? s->BoundsRect() : saved, area);
    TFontPixelManager& fm = FontPixelManager();
    const std::string font = ShownFontName();
    const auto style = static_cast<TGlyphStyle>(FontStyle & 15);
    const int32_t h = GlyphHeight(), lh = LineHeight();
    const bool focus = HasEntryFocus();
    const int32_t textColour = Paused ? GrayTextColor : FontColor;
    const int32_t selA = SelStart(), selB = SelEnd();
    const auto& lines = Lines();
    const int32_t caretLine = LineOf(Caret);
    auto glyph = [&](int32_t code, int32_t x, int32_t y, int32_t colour, int32_t background) {
        fm.Level = 3;
        TFontPixel* g = fm.GetGlyph(code, font, style, h);
        if (background >= 0)
            DrawOnColour(*g, *s, x + g->OffsetX, y + g->OffsetY, colour, background);
        else
            DrawSolid(*g, *s, x + g->OffsetX, y + g->OffsetY, colour);
    };
    for (int32_t i = TopLine; i < static_cast<int32_t>(lines.size()); ++i) {
        const int32_t y = area.Top + (i - TopLine) * lh;
        if (y >= area.Bottom) break;
        const TLine l = lines[size_t(i)];
        int32_t x = area.Left + LineIndent(XOf(i, l.End), area.Width()) - ScrollX;
        // The loop also visits the line's end position, so a caret after the last character is
        // drawn.
        for (int32_t p = l.Start; p <= l.End;) {
            // A wrap position is both one line's end and the next line's start. Checking caretLine
            // draws the caret only where LineOf places it.
            if (p == Caret && i == caretLine) {
                // The composition at the caret, underlined.
                for (int32_t q = 0, len = 0; focus && q < static_cast<int32_t>(Composition.size());
                     q += len) {
                    const int32_t code = CodeAt(Composition, q, len);
                    const int32_t w = CharAdvance(code);
                    glyph(code, x, y, textColour, Color);
                    s->FillRect(Bounds(x, y + lh - 1, w, 1),
                                static_cast<uint32_t>(s->ColorToPixel(textColour)));
                    x += w;
                }
                if (focus && ((GameClock - FBlinkStart) / CaretBlinkMs) % 2 == 0) {
                    s->FillRect(Bounds(x, y, 1, lh), static_cast<uint32_t>(s->ColorToPixel(textColour)));
                    FCaretShown = true;
                }
            }
            if (p == l.End) break;
            int32_t len;
            const int32_t code = CodeAt(Text, p, len);
            const int32_t w = CharAdvance(code);
            // The highlight shows only with focus and with no composition being typed.
            const bool selected = focus && p >= selA && p < selB && Composition.empty();
            if (selected) {
                s->FillRect(Bounds(x, y, w, lh), static_cast<uint32_t>(s->ColorToPixel(HighlightColor)));
                glyph(code, x, y, HighlightTextColor, HighlightColor);
            } else {
                glyph(code, x, y, textColour, Color);
            }
            x += w;
            p += len;
        }
    }
    // The saved clip is restored before the children draw.
    s->ClipRect = saved;
    DrawChildren();
}

int32_t TVobeMemo::LineIndent(int32_t lineWidth, int32_t areaWidth) {
    // HAlign 1 aligns right and 2 centres. With an area of 100 and a line of 40, the indent is 60
    // or 30, and any other value gives 0.
    if (HAlign == 1) return std::max(0, areaWidth - lineWidth);
    if (HAlign == 2) return std::max(0, (areaWidth - lineWidth) / 2);
    return 0;
}

TRect TVobeMemo::ScrollBarRect() {
    const TRect r = GetScreenRect();
    // A memo narrower than the bar has no bar, and the text area then takes the full width.
    if (r.Width() < MemoScrollBarWidth) return TRect{};
    return TRect{r.Right - MemoScrollBarWidth, r.Top, r.Right, r.Bottom};
}

void TVobeMemo::SaveAlign(TStream& s) {
    // A single byte follows the editor's fields, read back by LoadAlign in the same place.
    WriteByte(s, HAlign);
}
void TVobeMemo::LoadAlign(TStream& s) {
    HAlign = ReadByte(s);
}

} // namespace vobe

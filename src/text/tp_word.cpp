/*
 * Holds a text object's glyphs and turns them into and out of other forms. SetText tokenizes tag
 * text and builds glyphs from tags and characters, LoadGlyphs and SaveGlyphs read and write the
 * compiled stream, and Layout measures the glyphs and breaks them into rows and pages. Character
 * and variable glyphs share reference-counted style records in the object's TDecorateList: Acquire
 * reuses or creates a record, each owning glyph releases its record when destroyed, and a record
 * is erased when its count reaches zero. The Effective methods resolve a record's -1 or 0 inherit
 * values against the object's own settings. Layout needs MeasureGlyph to fill widths and heights
 * first; WordEnd and CanBreak then choose the breaks, and FinishRow and FinishPage place each
 * glyph.
 */
#include "text/tp_word.h"

#include <algorithm>
#include <cstring>

#include "archive/utils.h"
#include "core/error.h"
#include "platform/cp932.h"
#include "text/font_pixel.h"
#include "values/param.h"
#include "values/param_collection.h"
#include "values/vobe_parser.h"

namespace vobe {

namespace {

// Thrown for every inconsistency found in compiled data, so all damage reaches the caller as the
// same stream error.
[[noreturn]] void Damaged() {
    throw EStreamError(SJ("ストリームの読み込みエラー"));
}

// The character codes of a Shift-JIS text.
std::vector<uint16_t> CodesOf(const std::string& sjis) {
    // A lead byte followed by another byte becomes one code, lead << 8 | trail; for example 0x82
    // 0xA0 gives 0x82A0. A lead byte at the very end stays a single code.
    std::vector<uint16_t> out;
    for (size_t i = 0; i < sjis.size(); ++i) {
        const auto c = static_cast<unsigned char>(sjis[i]);
        if (IsDBCSLeadByte(c) && i + 1 < sjis.size()) {
            out.push_back(static_cast<uint16_t>(c << 8 | static_cast<unsigned char>(sjis[i + 1])));
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool InCodes(uint16_t code, const char* utf8) {
    // The cache is keyed by the pointer of the literal, not by its contents, and each table is
    // converted once per thread. After a table is inserted, the recursive call finds it.
    static thread_local std::vector<std::pair<const char*, std::vector<uint16_t>>> tables;
    for (auto& t : tables)
        if (t.first == utf8) return std::find(t.second.begin(), t.second.end(), code) != t.second.end();
    tables.emplace_back(utf8, CodesOf(SJ(utf8)));
    return InCodes(code, utf8);
}

// Characters that must not begin a row / must not end one.
constexpr const char* kNoRowStart = "。、｣」』)）､｡!?！？】";
constexpr const char* kNoRowEnd = "｢「『（([<【";

bool IsCloser(uint16_t code) {
    return InCodes(code, kNoRowStart);
}
bool IsOpener(uint16_t code) {
    return InCodes(code, kNoRowEnd);
}

// Null for a null glyph and for every non-character glyph.
const TWdChar* AsChar(const TWdGlyph* g) {
    return g && g->GlyphType() == wgChar ? static_cast<const TWdChar*>(g) : nullptr;
}

} // namespace

// ---- style records ------------------------------------------------------------------------------

bool TDecorate::SameStyle(const TDecorate& o) const {
    // Every style field takes part; Count does not, so records in use with the same style compare
    // equal.
    return Color == o.Color && BorderColor == o.BorderColor && ShadowColor == o.ShadowColor &&
           Size == o.Size && Flags == o.Flags && NoBreak == o.NoBreak && BorderWidth == o.BorderWidth &&
           ShadowOffset == o.ShadowOffset && FontName == o.FontName && Ruby == o.Ruby;
}

int32_t TDecorateList::IndexOf(const TDecorate* d) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == d) return static_cast<int32_t>(i);
    return -1;
}

TDecorate* TDecorateList::Acquire(const TDecorate& attrs) {
    // Newest first: a text mostly reuses the record it made last.
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
        if ((*it)->SameStyle(attrs)) {
            ++(*it)->Count;
            return it->get();
        }
    }
    auto d = std::make_unique<TDecorate>(attrs);
    d->Count = 1;
    FItems.push_back(std::move(d));
    return FItems.back().get();
}

TDecorate* TDecorateList::Append(const TDecorate& record) {
    // The record keeps the Count it carries; LoadGlyphs appends records with 0 and counts the
    // glyph references itself.
    FItems.push_back(std::make_unique<TDecorate>(record));
    return FItems.back().get();
}

void TDecorateList::Release(TDecorate* d) {
    // Null is ignored. The record is erased at zero, and every pointer to it becomes invalid.
    if (!d || --d->Count > 0) return;
    auto it = std::find_if(FItems.begin(), FItems.end(), [d](const auto& p) { return p.get() == d; });
    if (it != FItems.end()) FItems.erase(it);
}

// ---- glyphs -------------------------------------------------------------------------------------

TWdChar::TWdChar(TTpWord* owner, uint16_t code, TDecorate* decorate)
    : TWdGlyph(owner), Code(code), Decorate(decorate) {}

TWdChar::~TWdChar() {
    // A glyph without an owner releases nothing.
    if (Owner) Owner->FDecorates.Release(Decorate);
}

void TWdChar::SetDecorate(const TDecorate& attrs) {
    // Acquiring before releasing matters when the new style equals the old one: the count rises
    // and then falls again, so the record is never erased in between.
    TDecorate* nd = Owner->FDecorates.Acquire(attrs);
    Owner->FDecorates.Release(Decorate);
    Decorate = nd;
}

namespace {
template <class T> std::unique_ptr<T> CloneChar(const TWdChar& c, TTpWord* owner) {
    // Records belong to one text object, so a clone acquires an equal record in the new owner's
    // list.
    TDecorate attrs = *c.Decorate;
    auto n = std::make_unique<T>(owner, c.Code, owner->Decorates().Acquire(attrs));
    n->Link = c.Link;
    n->Wait = c.Wait;
    return n;
}
} // namespace

std::unique_ptr<TWdGlyph> TWdChar::Clone(TTpWord* owner) const {
    return CloneChar<TWdChar>(*this, owner);
}
std::unique_ptr<TWdGlyph> TWdVarChar::Clone(TTpWord* owner) const {
    return CloneChar<TWdVarChar>(*this, owner);
}
std::unique_ptr<TWdGlyph> TWdOpeAlign::Clone(TTpWord* owner) const {
    return std::make_unique<TWdOpeAlign>(owner, Align);
}
std::unique_ptr<TWdGlyph> TWdOpeReturn::Clone(TTpWord* owner) const {
    return std::make_unique<TWdOpeReturn>(owner, NewPage);
}
std::unique_ptr<TWdGlyph> TWdVarReturn::Clone(TTpWord* owner) const {
    return std::make_unique<TWdVarReturn>(owner);
}
std::unique_ptr<TWdGlyph> TWdOpeIndent::Clone(TTpWord* owner) const {
    return std::make_unique<TWdOpeIndent>(owner);
}
std::unique_ptr<TWdGlyph> TWdOpeUndent::Clone(TTpWord* owner) const {
    return std::make_unique<TWdOpeUndent>(owner);
}
std::unique_ptr<TWdGlyph> TWdOpeEvent::Clone(TTpWord* owner) const {
    return std::make_unique<TWdOpeEvent>(owner, Value, IsEnd);
}
std::unique_ptr<TWdGlyph> TWdSpace::Clone(TTpWord* owner) const {
    return std::make_unique<TWdSpace>(owner, Width);
}
std::unique_ptr<TWdGlyph> TWdImg::Clone(TTpWord* owner) const {
    auto n = std::make_unique<TWdImg>(owner);
    n->Link = Link;
    n->Wait = Wait;
    n->Source = Source;
    n->VAlign = VAlign;
    return n;
}

std::string TWdOpeEvent::ScriptValue() const {
    // A leading \x01 marks the END form; the script value is the value without it.
    if (!Value.empty() && Value[0] == '\x01') return Value.substr(1);
    return Value;
}

TWdOpeVar::TWdOpeVar(TTpWord* owner, TDecorate* decorate) : TWdGlyph(owner), Decorate(decorate) {}

TWdOpeVar::~TWdOpeVar() {
    if (Owner) Owner->FDecorates.Release(Decorate);
}

std::unique_ptr<TWdGlyph> TWdOpeVar::Clone(TTpWord* owner) const {
    TDecorate attrs = *Decorate;
    auto n = std::make_unique<TWdOpeVar>(owner, owner->Decorates().Acquire(attrs));
    n->Wait = Wait;
    n->Link = Link;
    n->Expression = Expression;
    n->StoredExpression = StoredExpression;
    return n;
}

// Spaces, such as a row's indent, do not count as visible.
bool TWdRow::HasVisible() const {
    for (const TWdGlyph* g : Items)
        if (g->IsVisible() && g->GlyphType() != wgSpace) return true;
    return false;
}

// ---- the text object ----------------------------------------------------------------------------

TTpWord::TTpWord() : FontName(SJ("ＭＳ ゴシック")) {}

TTpWord::~TTpWord() {
    // The glyphs are destroyed here, while the style list they release their records into still
    // exists.
    ClearGlyphs();
}

// The order of these writes is the stream format that LoadSettings reads back.
void TTpWord::SaveSettings(TStream& s) const {
    WriteInt32(s, OriginX);
    WriteInt32(s, OriginY);
    WriteInt32(s, FontSize);
    WriteStr(s, FontName);
    WriteInt32(s, FontColor);
    WriteInt32(s, Height);
    WriteInt32(s, Width);
    WriteInt32(s, Antialias);
    WriteInt32(s, LineSpace);
    WriteBool(s, Paging);
    WriteInt32(s, LinkColor);
    WriteInt32(s, HoverColor);
    WriteInt32(s, FadeTime);
    WriteInt32(s, BorderColor);
    WriteInt32(s, Alpha);
    WriteBool(s, TextPaused);
    WriteInt32(s, CaretX);
    WriteInt32(s, CaretY);
    WriteInt32(s, TextRate);
    WriteBool(s, Events);
    WriteInt32(s, ShadowColor);
    WriteInt32(s, BorderWidth);
    WriteInt32(s, ShadowOffset);
}

void TTpWord::LoadSettings(TStream& s, int32_t version) {
    OriginX = ReadInt32(s);
    OriginY = ReadInt32(s);
    FontSize = ReadInt32(s);
    FontName = ReadStr(s);
    FontColor = ReadInt32(s);
    Height = ReadInt32(s);
    Width = ReadInt32(s);
    Antialias = ReadInt32(s);
    LineSpace = ReadInt32(s);
    Paging = ReadBool(s);
    LinkColor = ReadInt32(s);
    HoverColor = ReadInt32(s);
    FadeTime = ReadInt32(s);
    BorderColor = ReadInt32(s);
    Alpha = ReadInt32(s);
    TextPaused = ReadBool(s);
    CaretX = ReadInt32(s);
    CaretY = ReadInt32(s);
    TextRate = ReadInt32(s);
    Events = ReadBool(s);
    // Version 110 adds the shadow colour; later versions also store border width and shadow
    // offset. Older streams keep the current values.
    if (version >= 110) ShadowColor = ReadInt32(s);
    if (version > 110) {
        BorderWidth = ReadInt32(s);
        ShadowOffset = ReadInt32(s);
    }
}

int32_t TTpWord::AppendGlyph(std::unique_ptr<TWdGlyph> g) {
    FGlyphs.push_back(std::move(g));
    // Returns the index of the glyph just appended.
    return static_cast<int32_t>(FGlyphs.size()) - 1;
}

void TTpWord::ClearGlyphs() {
    // Characters release their style records as they go.
    FGlyphs.clear();
    FDecorates.Clear();
}

TWdGlyph* TTpWord::Glyph(int32_t i) const {
    if (i < 0 || i >= GlyphCount()) return nullptr;
    return FGlyphs[static_cast<size_t>(i)].get();
}

int32_t TTpWord::IndexOf(const TWdGlyph* g) const {
    for (size_t i = 0; i < FGlyphs.size(); ++i)
        if (FGlyphs[i].get() == g) return static_cast<int32_t>(i);
    return -1;
}

// The range is clamped like Layout's: a negative last, or one beyond the end, means up to the last
// glyph.
void TTpWord::CopyGlyphs(const TTpWord& other, int32_t first, int32_t last) {
    const int32_t n = other.GlyphCount();
    first = std::max(first, 0);
    if (last < 0 || last >= n) last = n - 1;
    for (int32_t i = first; i <= last; ++i)
        if (auto c = other.FGlyphs[static_cast<size_t>(i)]->Clone(this)) AppendGlyph(std::move(c));
}

// ---- effective attributes -----------------------------------------------------------------------

int32_t TTpWord::EffectiveSize(const TDecorate* d) const {
    // Size 0 means the object's FontSize.
    int32_t size = d && d->Size != 0 ? d->Size : FontSize;
    // Sizes beyond what a window can show are clamped rather than handed to the rasteriser.
    return std::clamp(size, 1, 512);
}

std::string TTpWord::EffectiveFontName(const TDecorate* d) const {
    if (d && !d->FontName.empty()) return d->FontName;
    if (!FontName.empty()) return FontName;
    return SJ("ＭＳ ゴシック");
}

int32_t TTpWord::EffectiveColor(const TWdChar& c) const {
    if (c.Decorate && c.Decorate->Color != -1) return c.Decorate->Color;
    // A linked character without its own colour uses LinkColor.
    return c.Link.empty() ? FontColor : LinkColor;
}
int32_t TTpWord::EffectiveBorderColor(const TDecorate* d) const {
    return d && d->BorderColor != -1 ? d->BorderColor : BorderColor;
}
int32_t TTpWord::EffectiveShadowColor(const TDecorate* d) const {
    return d && d->ShadowColor != -1 ? d->ShadowColor : ShadowColor;
}
int32_t TTpWord::EffectiveBorderWidth(const TDecorate* d) const {
    // -1 inherits the object's value, and the result is clamped to 0..64.
    return std::clamp(d && d->BorderWidth != -1 ? d->BorderWidth : BorderWidth, 0, 64);
}
int32_t TTpWord::EffectiveShadowOffset(const TDecorate* d) const {
    return std::clamp(d && d->ShadowOffset != -1 ? d->ShadowOffset : ShadowOffset, 0, 64);
}
uint8_t TTpWord::EffectiveFlags(const TWdChar& c) const {
    uint8_t f = c.Decorate ? c.Decorate->Flags : 0;
    // Linked characters are always underlined.
    if (!c.Link.empty()) f |= FontStyleUnderline;
    return f;
}

// ---- the tokenizer ------------------------------------------------------------------------------

namespace {

// Precondition: i <= t.size(). The word must be upper case, because only t is upper-cased.
bool StartsWithCI(const std::string& t, size_t i, const char* word) {
    const size_t n = std::strlen(word);
    if (t.size() - i < n) return false;
    for (size_t k = 0; k < n; ++k) {
        char a = t[i + k];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
        if (a != word[k]) return false;
    }
    return true;
}

size_t FindCI(const std::string& t, size_t from, const char* word) {
    for (size_t i = from; i < t.size(); ++i)
        if (StartsWithCI(t, i, word)) return i;
    return std::string::npos;
}

std::string UpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The name of a tag token, upper-cased ("" for comments and text).
std::string TagName(const std::string& token) {
    // For example "< /font size=3>" gives "/FONT".
    if (token.size() < 2 || token[0] != '<') return {};
    size_t i = 1;
    while (i < token.size() && IsBlank(token[i])) ++i;
    size_t j = i;
    while (j < token.size() && !IsBlank(token[j]) && token[j] != '=' && token[j] != '>') ++j;
    return UpperAscii(token.substr(i, j - i));
}

} // namespace

// Splits tag text into text tokens and tag tokens. Outside PRE and TEXTAREA, CRs and runs of
// spaces collapse to one space.
std::vector<std::string> TokenizeTagText(const std::string& text) {
    std::vector<std::string> tokens;
    std::string cur;
    bool inTag = false;
    int depth = 0;
    bool pre = false, textarea = false;
    auto flush = [&] {
        if (!cur.empty()) tokens.push_back(std::move(cur));
        cur.clear();
    };
    auto endsWithSpace = [&] { return !cur.empty() && cur.back() == ' '; };
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (!inTag && c == '<') {
            // Comments and SCRIPT / STYLE blocks are one token each (ignored later).
            const char* closer = nullptr;
            // The search for the closer starts 4 bytes in, past the opener's leading characters.
            if (StartsWithCI(text, i, "<!--"))
                closer = "-->";
            else if (StartsWithCI(text, i, "<SCRIPT"))
                closer = "</SCRIPT>";
            else if (StartsWithCI(text, i, "<STYLE"))
                closer = "</STYLE>";
            if (closer) {
                flush();
                const size_t j = FindCI(text, i + 4, closer);
                // An unclosed comment or block runs to the end of the text.
                const size_t end = j == std::string::npos ? n : j + std::strlen(closer);
                tokens.push_back(text.substr(i, end - i));
                i = end;
                continue;
            }
        }
        const auto b = static_cast<unsigned char>(c);
        // CR, LF and tab are dropped inside the quotes. An unclosed quote takes the rest of the
        // text and gets no closing quote.
        if (c == '"') {
            // A quoted run is copied as it is, so that a ">" in an attribute value does not close its tag.
            cur += c;
            size_t j = i + 1;
            for (; j < n && text[j] != '"'; ++j)
                if (text[j] != '\r' && text[j] != '\n' && text[j] != '\t') cur += text[j];
            if (j < n) cur += '"';
            i = j + 1;
            continue;
        }
        // A backslash before one of %<>\{} makes that character literal. The explicit '\0' test is
        // needed because strchr also finds the terminator.
        if (c == '\\' && i + 1 < n && std::strchr("%<>\\{}", text[i + 1]) && text[i + 1] != '\0') {
            cur += text[i + 1];
            i += 2;
            continue;
        }
        // A two-byte character is copied whole, so its trail byte is never taken for '<', '"' or a
        // backslash.
        if (IsDBCSLeadByte(b) && i + 1 < n) {
            cur.append(text, i, 2);
            i += 2;
            continue;
        }
        // A '<' inside a tag raises the depth, and the tag ends at the matching '>'; for example
        // "<A <B>>" is one token.
        if (c == '<') {
            if (!inTag) {
                flush();
                inTag = true;
                depth = 0;
            }
            ++depth;
            cur += c;
            ++i;
            continue;
        }
        // A '>' outside a tag falls through and is kept as text.
        if (c == '>' && inTag) {
            cur += c;
            ++i;
            if (--depth == 0) {
                const std::string name = TagName(cur);
                inTag = false;
                flush();
                bool skipCR = false;
                if (name == "PRE") pre = skipCR = true;
                if (name == "TEXTAREA") textarea = skipCR = true;
                if (name == "/PRE") pre = false;
                if (name == "/TEXTAREA") textarea = false;
                // A single CR right after an opening PRE or TEXTAREA tag is skipped.
                if (skipCR && i < n && text[i] == '\r') ++i;
            }
            continue;
        }
        const bool raw = !inTag && (pre || textarea);
        // In PRE a CR ends the token and adds a <BR> token; in TEXTAREA it only ends the token;
        // elsewhere it becomes one space, never at the start of a token.
        if (c == '\r') {
            if (raw) {
                flush();
                if (pre) tokens.push_back("<BR>");
            } else if (!cur.empty() && !endsWithSpace()) {
                cur += ' ';
            }
        } else if (c == '\x14') {
            // \x14 becomes a space: always in raw text, elsewhere only when no space precedes it.
            if (raw || !endsWithSpace()) cur += ' ';
        } else if (c == '\t') {
            // Tabs are dropped outside raw text and become 8 spaces inside it.
            if (raw) cur.append(8, ' ');
        } else if (c == ' ') {
            // Spaces collapse to one even in raw text.
            if (!endsWithSpace()) cur += ' ';
        } else {
            cur += c;
        }
        ++i;
    }
    flush();
    return tokens;
}

// ---- tags ---------------------------------------------------------------------------------------

namespace {

// A parsed tag. Attributes keep their order and their duplicates, and Find returns the first
// match.
struct TTag {
    std::string Name;                                       // upper-cased
    std::vector<std::pair<std::string, std::string>> Attrs; // upper-cased names

    const std::string* Find(const char* name) const {
        for (const auto& a : Attrs)
            if (a.first == name) return &a.second;
        return nullptr;
    }
    std::string Get(const char* name) const {
        const std::string* v = Find(name);
        return v ? *v : std::string();
    }
};

// The leading '<' and one trailing '>' are stripped. The name ends at a blank or '=', and it is
// upper-cased.
TTag ParseTag(const std::string& token) {
    TTag t;
    std::string s = token.substr(1);
    if (!s.empty() && s.back() == '>') s.pop_back();
    size_t i = 0;
    const size_t n = s.size();
    auto skipBlanks = [&] {
        while (i < n && IsBlank(s[i])) ++i;
    };
    skipBlanks();
    size_t j = i;
    while (j < n && !IsBlank(s[j]) && s[j] != '=') ++j;
    t.Name = UpperAscii(s.substr(i, j - i));
    i = j;
    while (true) {
        skipBlanks();
        if (i >= n) break;
        j = i;
        // Names and unquoted values step over two-byte characters whole, and are clamped to the
        // end when a lead byte is last.
        while (j < n && !IsBlank(s[j]) && s[j] != '=')
            j += IsDBCSLeadByte(static_cast<unsigned char>(s[j])) ? 2 : 1;
        j = std::min(j, n);
        std::string name = UpperAscii(s.substr(i, j - i));
        i = j;
        std::string value;
        size_t k = i;
        while (k < n && IsBlank(s[k])) ++k;
        if (k < n && s[k] == '=') {
            i = k + 1;
            skipBlanks();
            // Either quote character may enclose a value; an unclosed quote runs to the end of the
            // tag.
            if (i < n && (s[i] == '"' || s[i] == '\'')) {
                const char q = s[i];
                const size_t e = s.find(q, i + 1);
                value = s.substr(i + 1, (e == std::string::npos ? n : e) - i - 1);
                i = e == std::string::npos ? n : e + 1;
            } else {
                j = i;
                while (j < n && !IsBlank(s[j])) j += IsDBCSLeadByte(static_cast<unsigned char>(s[j])) ? 2 : 1;
                j = std::min(j, n);
                value = s.substr(i, j - i);
                i = j;
            }
        } else if (name.empty()) {
            ++i; // a stray "="
            continue;
        }
        if (!name.empty()) t.Attrs.emplace_back(std::move(name), std::move(value));
    }
    return t;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#RRGGBB" as 0x00BBGGRR; anything else keeps the current colour.
int32_t ParseColour(const std::string* v, int32_t current) {
    if (!v || v->size() != 7 || (*v)[0] != '#') return current;
    int32_t rgb[3];
    for (int k = 0; k < 3; ++k) {
        const int hi = HexDigit((*v)[1 + 2 * k]), lo = HexDigit((*v)[2 + 2 * k]);
        if (hi < 0 || lo < 0) return current;
        rgb[k] = hi * 16 + lo;
    }
    return rgb[0] | rgb[1] << 8 | rgb[2] << 16;
}

// Top falls back to Base, and Pop on an empty stack keeps Base, so a closing tag without a
// matching opening one changes nothing.
template <class T> struct TStack {
    T Base;
    std::vector<T> Items;
    const T& Top() const { return Items.empty() ? Base : Items.back(); }
    void Push(T v) { Items.push_back(std::move(v)); }
    void Pop() {
        if (!Items.empty()) Items.pop_back();
    }
};

} // namespace

void TTpWord::SetText(const std::string& text) {
    ClearGlyphs();
    // Lines are joined with CR.
    std::string joined;
    joined.reserve(text.size());
    // A line break at the very end ends the last line; it makes no line of its own.
    size_t n = text.size();
    // For example "a\r\n" and "a\n" both become "a".
    if (n > 0 && text[n - 1] == '\n') --n;
    if (n > 0 && text[n - 1] == '\r') --n;
    for (size_t i = 0; i < n; ++i) {
        // CRLF and a lone LF both become CR; a lone CR stays.
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') continue;
        joined += text[i] == '\n' ? '\r' : text[i];
    }
    // BaseWait when it is 0 or more, otherwise the collection's TextDelay, otherwise 50.
    const int32_t baseWait = BaseWait >= 0 ? BaseWait : ParamCollection ? ParamCollection->TextDelay : 50;
    TStack<int32_t> size{0, {}}, colour{-1, {}}, bcolour{-1, {}}, scolour{-1, {}}, align{waLeft, {}},
        wait{baseWait, {}}, border{-1, {}}, shadow{-1, {}};
    TStack<std::string> name{"", {}};
    uint8_t flags = 0, noBreak = 0;
    std::string ruby, link;
    TDecorate attrs;
    auto current = [&] {
        attrs.Size = size.Top();
        attrs.Color = colour.Top();
        attrs.BorderColor = bcolour.Top();
        attrs.ShadowColor = scolour.Top();
        attrs.FontName = name.Top();
        attrs.Flags = flags;
        attrs.NoBreak = noBreak;
        attrs.Ruby = ruby;
        attrs.BorderWidth = border.Top();
        attrs.ShadowOffset = shadow.Top();
        return attrs;
    };
    for (const std::string& tok : TokenizeTagText(joined)) {
        // Tokens are never empty, because empty runs are never pushed, so tok[0] exists.
        if (tok[0] != '<') {
            const TDecorate a = current();
            TDecorate* d = nullptr;
            // A text token acquires one record, and each further character adds a reference; three
            // characters give three references to a single Acquire.
            for (uint16_t code : CodesOf(tok)) {
                if (d)
                    ++d->Count;
                else
                    d = FDecorates.Acquire(a);
                auto c = std::make_unique<TWdChar>(this, code, d);
                c->Link = link;
                c->Wait = wait.Top();
                AppendGlyph(std::move(c));
            }
            continue;
        }
        // Comments are skipped here. SCRIPT and STYLE blocks parse as tags whose names match no
        // branch below.
        if (tok.compare(0, 4, "<!--") == 0) continue;
        const TTag tag = ParseTag(tok);
        const std::string& t = tag.Name;
        auto number = [&](const char* attr, int32_t cur) {
            const std::string* v = tag.Find(attr);
            return v ? StrToIntDef(*v, cur) : cur;
        };
        if (t == "A") {
            const std::string* href = tag.Find("HREF");
            // An <A> without HREF throws, and the glyphs already appended stay.
            if (!href) throw EVobeError(SJ("<A>タグにHREF値がありません"));
            link = Unescape(*href);
        } else if (t == "/A") {
            link.clear();
        } else if (t == "B" || t == "I" || t == "U" || t == "S") {
            flags |= t == "B" ? 1 : t == "I" ? 2 : t == "U" ? 4 : 8;
        } else if (t == "/B" || t == "/I" || t == "/U" || t == "/S") {
            flags &= static_cast<uint8_t>(~(t == "/B" ? 1 : t == "/I" ? 2 : t == "/U" ? 4 : 8));
        } else if (t == "FONT") {
            // FONT pushes onto every stack even when an attribute is absent, so each /FONT pops
            // all of them in step.
            size.Push(number("SIZE", size.Top()));
            colour.Push(ParseColour(tag.Find("COLOR"), colour.Top()));
            bcolour.Push(ParseColour(tag.Find("BCOLOR"), bcolour.Top()));
            scolour.Push(ParseColour(tag.Find("SCOLOR"), scolour.Top()));
            const std::string* nm = tag.Find("NAME");
            name.Push(nm ? *nm : name.Top());
            for (auto [attr, stack] : {std::pair{"BORDER", &border}, std::pair{"SHADOW", &shadow}}) {
                const std::string* v = tag.Find(attr);
                // A BORDER or SHADOW value that is not a number gives 1; a negative one gives 0.
                stack->Push(v ? std::max(0, StrToIntDef(*v, 1)) : stack->Top());
            }
        } else if (t == "/FONT") {
            size.Pop(), colour.Pop(), bcolour.Pop(), scolour.Pop(), name.Pop(), border.Pop(), shadow.Pop();
        } else if (t == "NOBR" || t == "/NOBR") {
            // NOBR does not nest: one /NOBR ends it.
            noBreak = t == "NOBR";
        } else if (t == "RUBY") {
            ruby = tag.Get("VALUE");
        } else if (t == "/RUBY") {
            ruby.clear();
        } else if (t == "DIV" || t == "/DIV") {
            if (t == "DIV") {
                const std::string v = UpperAscii(tag.Get("ALIGN"));
                align.Push(v == "RIGHT" ? waRight : v == "CENTER" ? waCenter : waLeft);
            } else {
                align.Pop();
            }
            // Both DIV and /DIV append a glyph holding the new top alignment; the tag writer
            // relies on this when it turns these glyphs back into tags.
            AppendGlyph(std::make_unique<TWdOpeAlign>(this, static_cast<uint8_t>(align.Top())));
        } else if (t == "INDENT") {
            AppendGlyph(std::make_unique<TWdOpeIndent>(this));
        } else if (t == "UNDENT") {
            AppendGlyph(std::make_unique<TWdOpeUndent>(this));
        } else if (t == "BR" || t == "CLEAR") {
            // A <CLEAR> tag or a <BR CLEAR> makes a new-page return.
            AppendGlyph(std::make_unique<TWdOpeReturn>(this, t == "CLEAR" || tag.Find("CLEAR")));
        } else if (t == "EVENT") {
            std::string v = Unescape(tag.Get("VALUE"));
            // END is stored as a \x01 prefix with IsEnd false; ScriptValue strips the prefix, and
            // SaveGlyphs writes the value unchanged.
            if (tag.Find("END")) v.insert(v.begin(), '\x01');
            AppendGlyph(std::make_unique<TWdOpeEvent>(this, std::move(v), false));
        } else if (t == "WAIT") {
            // WAIT values nest; /WAIT restores the previous one.
            wait.Push(number("VALUE", wait.Top()));
        } else if (t == "/WAIT") {
            wait.Pop();
        } else if (t == "VAR") {
            const std::string expr = tag.Get("NAME");
            if (!expr.empty()) {
                auto v = std::make_unique<TWdOpeVar>(this, FDecorates.Acquire(current()));
                v->Expression = expr;
                v->Wait = wait.Top();
                v->Link = link;
                AppendGlyph(std::move(v));
            }
        } else if (t == "IMG") {
            const std::string src = tag.Get("SRC");
            if (!src.empty()) {
                const std::string a = UpperAscii(tag.Get("ALIGN"));
                auto img = std::make_unique<TWdImg>(this);
                img->Source = src;
                img->VAlign = a == "CENTER" ? wvCenter : a == "TOP" ? wvTop : wvBottom;
                img->Link = link;
                img->Wait = wait.Top();
                AppendGlyph(std::move(img));
            }
        }
        // Other tags, SCRIPT and STYLE blocks make nothing.
    }
}

// ---- compiled text ------------------------------------------------------------------------------

void TTpWord::LoadGlyphs(TStream& s) {
    // An optional header of "TpWord" and three digits gives the version. Without it the version is
    // 0 and the stream is rewound.
    int32_t version = 0;
    const int64_t start = s.GetPosition();
    char head[9];
    if (s.Read(head, 9) == 9 && std::memcmp(head, "TpWord", 6) == 0) {
        for (int k = 6; k < 9; ++k) {
            if (head[k] < '0' || head[k] > '9') Damaged();
            version = version * 10 + (head[k] - '0');
        }
    } else {
        s.SetPosition(start);
    }
    const int32_t styleCount = ReadInt32(s);
    // A style record takes at least 22 bytes: a count beyond the data is damage, not a reason to allocate.
    if (styleCount < 0 || styleCount > s.Remaining() / 22) Damaged();
    // Records are appended after any existing ones, so the stream's indices are offset by base.
    const int32_t base = FDecorates.Count();
    for (int32_t k = 0; k < styleCount; ++k) {
        TDecorate d;
        ReadInt32(s); // the stored use count: the glyphs that refer to the record count it again
        d.Color = ReadInt32(s);
        d.BorderColor = ReadInt32(s);
        d.Size = ReadInt32(s);
        d.Flags = ReadByte(s);
        d.NoBreak = ReadByte(s);
        // Up to version 99 the border is a one-byte flag, and it becomes width 1 or 0.
        d.BorderWidth = version <= 99 ? (ReadByte(s) != 0 ? 1 : 0) : ReadInt32(s);
        d.FontName = ReadStr(s);
        d.Ruby = ReadStr(s);
        if (version >= 100) {
            d.ShadowOffset = ReadInt32(s);
            d.ShadowColor = ReadInt32(s);
        } else {
            // 0, not -1, so old records set no shadow explicitly instead of inheriting the
            // object's values.
            d.ShadowOffset = 0;
            d.ShadowColor = 0;
        }
        // Each glyph reference read by style() adds one.
        d.Count = 0;
        FDecorates.Append(d);
    }
    auto style = [&]() -> TDecorate* {
        const int32_t idx = ReadInt32(s);
        // An index is checked against this stream's record count only.
        if (idx < 0 || idx >= styleCount) Damaged();
        TDecorate* d = FDecorates.Items(base + idx);
        ++d->Count;
        return d;
    };
    // Records no glyph refers to are dropped at the end, also when the data turns out damaged.
    struct TDropUnused {
        TDecorateList& list;
        int32_t base;
        ~TDropUnused() {
            for (int32_t k = list.Count() - 1; k >= base; --k)
                if (list.Items(k)->Count == 0) {
                    TDecorate* d = list.Items(k);
                    ++d->Count;
                    list.Release(d);
                }
        }
    } dropUnused{FDecorates, base};
    const int32_t glyphCount = ReadInt32(s);
    // Every glyph takes at least one byte.
    if (glyphCount < 0 || glyphCount > s.Remaining()) Damaged();
    for (int32_t k = 0; k < glyphCount; ++k) {
        // The high bit of the type byte is ignored.
        const uint8_t type = ReadByte(s) & 0x7F;
        switch (type) {
        case wgChar: {
            std::string link = ReadStr(s);
            const int32_t wait = ReadInt32(s);
            uint8_t code[2];
            // The code is stored low byte first; the style index follows it in the stream.
            s.ReadBuffer(code, 2);
            auto c = std::make_unique<TWdChar>(this, static_cast<uint16_t>(code[0] | code[1] << 8), style());
            c->Link = std::move(link);
            c->Wait = wait;
            AppendGlyph(std::move(c));
            break;
        }
        case wgAlign: AppendGlyph(std::make_unique<TWdOpeAlign>(this, ReadByte(s))); break;
        case wgReturn: AppendGlyph(std::make_unique<TWdOpeReturn>(this, ReadByte(s) != 0)); break;
        case wgIndent: AppendGlyph(std::make_unique<TWdOpeIndent>(this)); break;
        case wgUndent: AppendGlyph(std::make_unique<TWdOpeUndent>(this)); break;
        case wgEvent: {
            std::string v = ReadStr(s);
            const bool isEnd = !v.empty() && v[0] == '\x01';
            if (isEnd) v.erase(0, 1);
            AppendGlyph(std::make_unique<TWdOpeEvent>(this, std::move(v), isEnd));
            break;
        }
        case wgVar: {
            auto v = std::make_unique<TWdOpeVar>(this, style());
            // Versions after 100 store the wait and the link.
            if (version > 100) {
                v->Wait = ReadInt32(s);
                v->Link = ReadStr(s);
            }
            // Before version 102 the expression is stored in parsed form. A probe parse finds its
            // length, then the raw bytes are copied into StoredExpression, and Expression stays
            // empty.
            if (version < 102) {
                const int64_t from = s.GetPosition();
                TVobeParser probe;
                probe.LoadFromStream(s);
                const int64_t to = s.GetPosition();
                v->StoredExpression.resize(static_cast<size_t>(to - from));
                s.SetPosition(from);
                if (to > from) s.ReadBuffer(v->StoredExpression.data(), to - from);
            } else {
                v->Expression = ReadStr(s);
            }
            AppendGlyph(std::move(v));
            break;
        }
        case wgImg: {
            auto img = std::make_unique<TWdImg>(this);
            img->Link = ReadStr(s);
            img->Wait = ReadInt32(s);
            img->Source = ReadStr(s);
            img->VAlign = ReadByte(s);
            AppendGlyph(std::move(img));
            break;
        }
        default: break; // no glyph, nothing read
        }
    }
}

// Writes a version 102 header, then only the records that glyphs in the range use, numbered
// densely in list order, then the glyphs.
void TTpWord::SaveGlyphs(TStream& s, int32_t first, int32_t last) const {
    const int32_t n = GlyphCount();
    first = std::max(first, 0);
    if (last < 0 || last >= n) last = n - 1;
    // The records the written glyphs use, in the order of the text object's list.
    std::vector<int32_t> uses(static_cast<size_t>(FDecorates.Count()), 0);
    // Variable-inserted characters and returns, and spaces, are not written.
    auto written = [&](const TWdGlyph* g) {
        return !dynamic_cast<const TWdVarChar*>(g) && !dynamic_cast<const TWdVarReturn*>(g) &&
               g->GlyphType() != wgSpace;
    };
    auto decorateOf = [](const TWdGlyph* g) -> const TDecorate* {
        if (g->GlyphType() == wgChar) return static_cast<const TWdChar*>(g)->Decorate;
        if (g->GlyphType() == wgVar) return static_cast<const TWdOpeVar*>(g)->Decorate;
        return nullptr;
    };
    for (int32_t i = first; i <= last; ++i) {
        const TWdGlyph* g = FGlyphs[size_t(i)].get();
        if (!written(g)) continue;
        if (const TDecorate* d = decorateOf(g)) ++uses[size_t(FDecorates.IndexOf(d))];
    }
    std::vector<int32_t> number(uses.size(), -1);
    int32_t count = 0;
    // For example uses {0,2,0,1} gives numbers {-1,0,-1,1} and count 2.
    for (size_t k = 0; k < uses.size(); ++k)
        if (uses[k] > 0) number[k] = count++;
    s.WriteBuffer("TpWord102", 9);
    WriteInt32(s, count);
    for (size_t k = 0; k < uses.size(); ++k) {
        if (uses[k] == 0) continue;
        const TDecorate& d = *FDecorates.Items(static_cast<int32_t>(k));
        // The count written is the number of uses within the range; LoadGlyphs skips it and counts
        // again.
        WriteInt32(s, uses[k]);
        WriteInt32(s, d.Color);
        WriteInt32(s, d.BorderColor);
        WriteInt32(s, d.Size);
        WriteByte(s, d.Flags);
        WriteByte(s, d.NoBreak);
        WriteInt32(s, d.BorderWidth);
        WriteStr(s, d.FontName);
        WriteStr(s, d.Ruby);
        WriteInt32(s, d.ShadowOffset);
        WriteInt32(s, d.ShadowColor);
    }
    int32_t glyphs = 0;
    for (int32_t i = first; i <= last; ++i) glyphs += written(FGlyphs[size_t(i)].get());
    WriteInt32(s, glyphs);
    for (int32_t i = first; i <= last; ++i) {
        const TWdGlyph* g = FGlyphs[size_t(i)].get();
        if (!written(g)) continue;
        const uint8_t type = g->GlyphType();
        WriteByte(s, type);
        auto styleIndex = [&](const TDecorate* d) { WriteInt32(s, number[size_t(FDecorates.IndexOf(d))]); };
        switch (type) {
        case wgChar: {
            auto* c = static_cast<const TWdChar*>(g);
            WriteStr(s, c->Link);
            WriteInt32(s, c->Wait);
            // Low byte first, as LoadGlyphs reads it.
            const uint8_t code[2] = {static_cast<uint8_t>(c->Code & 0xFF),
                                     static_cast<uint8_t>(c->Code >> 8)};
            s.WriteBuffer(code, 2);
            styleIndex(c->Decorate);
            break;
        }
        case wgAlign: WriteByte(s, static_cast<const TWdOpeAlign*>(g)->Align); break;
        case wgReturn: WriteBool(s, static_cast<const TWdOpeReturn*>(g)->NewPage); break;
        case wgEvent: {
            auto* e = static_cast<const TWdOpeEvent*>(g);
            // IsEnd puts the \x01 prefix back; a glyph from SetText already carries it in Value.
            WriteStr(s, e->IsEnd ? "\x01" + e->Value : e->Value);
            break;
        }
        case wgVar: {
            auto* v = static_cast<const TWdOpeVar*>(g);
            styleIndex(v->Decorate);
            WriteInt32(s, v->Wait);
            WriteStr(s, v->Link);
            WriteStr(s, v->Expression);
            break;
        }
        case wgImg: {
            auto* img = static_cast<const TWdImg*>(g);
            WriteStr(s, img->Link);
            WriteInt32(s, img->Wait);
            WriteStr(s, img->Source);
            WriteByte(s, img->VAlign);
            break;
        }
        default: break;
        }
    }
}

// ---- layout -------------------------------------------------------------------------------------

bool TTpWord::CanBreak(const TWdGlyph* b, const TWdGlyph* a) {
    // b is the glyph before the possible break and a the glyph after it; a non-character glyph
    // counts as code 0.
    const TWdChar* cb = AsChar(b);
    const TWdChar* ca = AsChar(a);
    const uint16_t codeB = cb ? cb->Code : 0, codeA = ca ? ca->Code : 0;
    if (cb && ca) {
        // Two adjacent NOBR characters never break.
        if (cb->Decorate->NoBreak && ca->Decorate->NoBreak) return false;
        // A ruby group is never split (two glyphs without ruby are no group).
        if (!ca->Decorate->Ruby.empty() && ca->Decorate->Ruby == cb->Decorate->Ruby) return false;
    }
    // Two adjacent single-byte printable characters form a word and never break.
    if (codeB >= 33 && codeB <= 255 && codeA >= 33 && codeA <= 255) return false;
    // A break is allowed after a space or before anything but a space, except before a closer. A
    // letter followed by a space gives false, so the space stays with its word; between two
    // double-byte characters the break is allowed unless the second is "。".
    if (codeB == ' ' || codeA != ' ') return !(ca && IsCloser(codeA));
    return false;
}

// Only the bold and italic flags choose the face. Width is the ABC sum plus twice the border plus
// the shadow, and ruby adds its size to the height.
void TTpWord::MeasureGlyph(TWdGlyph& g) {
    switch (g.GlyphType()) {
    case wgChar: {
        auto& c = static_cast<TWdChar&>(g);
        const TDecorate* d = c.Decorate;
        const int32_t size = EffectiveSize(d);
        TFontPixelManager& fm = FontPixelManager();
        const uint8_t style = EffectiveFlags(c) & (FontStyleBold | FontStyleItalic);
        TFontFace* face = fm.MeasureFace(EffectiveFontName(d), style, size);
        const int32_t n = EffectiveBorderWidth(d), sh = EffectiveShadowOffset(d);
        c.Width = fm.FaceABC(face, c.Code).Sum() + 2 * n + sh;
        c.Height = face->Metrics().Height + 2 * n + sh + (d->Ruby.empty() ? 0 : RubySize(size));
        break;
    }
    case wgImg: {
        auto& img = static_cast<TWdImg&>(g);
        TCustomDIBX* mask = nullptr;
        // A missing picture measures 0 by 0.
        TCustomDIBX* pic = FImages->Picture(img.Source, mask);
        img.Width = pic ? pic->Width() : 0;
        img.Height = pic ? pic->Height() : 0;
        break;
    }
    case wgReturn: {
        // An empty row keeps the height of a row of the text's own font.
        g.Width = 0;
        // The height of a row in the object's own font, with its border and shadow.
        g.Height = FontPixelManager().CellHeight(EffectiveFontName(nullptr), 0, EffectiveSize(nullptr)) +
                   2 * EffectiveBorderWidth(nullptr) + EffectiveShadowOffset(nullptr);
        break;
    }
    // A space keeps the width it was built with.
    case wgSpace: break;
    // Operations take up no room.
    default: g.Width = g.Height = 0; break;
    }
}

// Returns the index just past the word starting at i and sets width to the word's total width. A
// return glyph is a word of its own.
int32_t TTpWord::WordEnd(int32_t i, int32_t last, int32_t& width) const {
    auto G = [&](int32_t k) { return FGlyphs[size_t(k)].get(); };
    width = G(i)->Width;
    if (G(i)->GlyphType() == wgReturn) return i + 1;
    int32_t k = i + 1;
    auto glue = [&] {
        // Adds glyphs while there is no break point between neighbours, stopping before a return.
        while (k <= last && G(k)->GlyphType() != wgReturn && !CanBreak(G(k - 1), G(k)))
            width += G(k++)->Width;
    };
    glue();
    // A word that is one character that must not end a row takes the next word with it (again when
    // that word is such a character too).
    int32_t start = i;
    // For example a lone "「" followed by a word takes that word too; the loop repeats only while
    // the word taken so far is a single opener.
    while (k == start + 1) {
        const TWdChar* c = AsChar(G(start));
        if (!c || !IsOpener(c->Code) || k > last || G(k)->GlyphType() == wgReturn) break;
        start = k;
        width += G(k++)->Width;
        glue();
    }
    return k;
}

namespace {

// Height of a row: the tallest glyph that is no aligned image, and the room aligned images need.
struct TRowMetrics {
    // c is the tallest glyph that is not an aligned image; d is room above it and e room below it,
    // which aligned images need.
    int32_t c = 0, d = 0, e = 0;
    int32_t Height() const { return c + d + e; }
};

TRowMetrics MeasureRow(const TWdRow& row) {
    TRowMetrics m;
    for (const TWdGlyph* g : row.Items) {
        const bool alignedImg = g->GlyphType() == wgImg && static_cast<const TWdImg*>(g)->VAlign >= wvCenter;
        if (!alignedImg) m.c = std::max(m.c, g->Height);
    }
    for (const TWdGlyph* g : row.Items) {
        if (g->GlyphType() != wgImg) continue;
        const int32_t va = static_cast<const TWdImg*>(g)->VAlign, gh = g->Height;
        if (va == wvCenter) {
            // For example c = 16 and a centred image 30 high need (30 - 16 + 1) / 2 = 7 on each
            // side, so the row is 30 high.
            const int32_t need = (gh - m.c + 1) / 2;
            m.d = std::max(m.d, need), m.e = std::max(m.e, need);
        } else if (va == wvTop) {
            m.e = std::max(m.e, gh - m.c);
        } else if (va == wvBottom) {
            m.d = std::max(m.d, gh - m.c);
        }
    }
    return m;
}

} // namespace

void TTpWord::FinishRow(TWdRow& row) {
    const TRowMetrics m = MeasureRow(row);
    int32_t x0 = row.LeftBound;
    // For example RightBound 200 and CurWidth 150 give x0 = 50 for right alignment, and 25 for
    // centred alignment with LeftBound 0.
    if (row.Align == waRight)
        x0 = row.RightBound - row.CurWidth;
    else if (row.Align == waCenter)
        x0 = row.LeftBound + (row.RightBound - row.LeftBound - row.CurWidth) / 2;
    row.X = x0;
    row.Width = row.CurWidth;
    row.Height = m.Height();
    int32_t x = x0;
    for (TWdGlyph* g : row.Items) {
        int32_t y;
        const int32_t va = g->GlyphType() == wgImg ? static_cast<TWdImg*>(g)->VAlign : 0;
        // Zero-height glyphs sit at d. Centred images are centred on the c band, top images start
        // at d, and every other glyph ends at the line c + d from the top.
        if (g->Height == 0)
            y = m.d;
        else if (va == wvCenter)
            y = m.d + (m.c - g->Height) / 2;
        else if (va == wvTop)
            y = m.d;
        else
            y = row.Height - m.e - g->Height;
        g->X = x;
        g->Y = row.Y + y;
        x += g->Width;
    }
}

// Rows are placed first; the page height is the lowest row bottom, and the page width is the
// object's Width.
void TTpWord::FinishPage(TWdPage& page) {
    int32_t bottom = 0;
    for (auto& r : page.Rows) {
        FinishRow(*r);
        bottom = std::max(bottom, r->Y + r->Height);
    }
    page.PageHeight = bottom;
    page.Height = bottom;
    page.Width = Width;
}

// Appends pages for glyphs first .. last; pages already in the list are left as they are.
void TTpWord::Layout(TWdPages& pages, int32_t first, int32_t last) {
    const int32_t n = GlyphCount();
    first = std::max(first, 0);
    if (last < 0 || last >= n) last = n - 1;
    if (Width < 0) Width = 0;
    for (int32_t i = first; i <= last; ++i) MeasureGlyph(*FGlyphs[size_t(i)]);
    // Width 0 means the rows never wrap, and Width becomes the widest row afterwards.
    const bool autoWidth = Width == 0;
    const size_t firstPage = pages.size();
    int32_t y = 0, indent = 0;
    uint8_t align = waLeft;
    TWdPage* page = nullptr;
    TWdRow* row = nullptr;
    uint8_t rowAlign = waLeft;
    int32_t rowIndent = 0, rowHeight = 0;
    // Operations met before a row exists get their Row when the next row opens.
    std::vector<TWdGlyph*> pending; // operations waiting for the row they stand in
    auto closeRow = [&] {
        y += MeasureRow(*row).Height() + LineSpace;
        row = nullptr;
    };
    int32_t i = first;
    while (i <= last) {
        TWdGlyph* g = FGlyphs[size_t(i)].get();
        const uint8_t type = g->GlyphType();
        if (type == wgAlign || type == wgIndent || type == wgUndent) {
            if (type == wgAlign) {
                align = static_cast<TWdOpeAlign*>(g)->Align;
                // An alignment change applies to the current row only while it has no visible
                // glyph; otherwise it applies from the next row.
                if (row && !row->HasVisible()) row->Align = align;
            } else {
                // INDENT sets the indent to the current row's width, so later rows start with a
                // space of that width; UNDENT resets it to 0.
                indent = type == wgUndent ? 0 : row ? row->CurWidth : 0;
            }
            g->Row = row;
            if (!row) pending.push_back(g);
            ++i;
            continue;
        }
        if (!row) {
            if (!page) {
                pages.push_back(std::make_unique<TWdPage>(this));
                page = pages.back().get();
                y = 0;
            }
            auto r = std::make_unique<TWdRow>(this);
            r->Y = y;
            r->Align = align;
            r->LeftBound = 0;
            r->RightBound = Width;
            r->CurWidth = indent;
            r->FirstGlyph = i;
            if (indent > 0) {
                r->Indent = std::make_unique<TWdSpace>(this, indent);
                r->Indent->Row = r.get();
                r->Items.push_back(r->Indent.get());
            }
            row = r.get();
            page->Rows.push_back(std::move(r));
            rowAlign = align;
            rowIndent = indent;
            rowHeight = 0;
            for (TWdGlyph* p : pending) p->Row = row;
            pending.clear();
        }
        int32_t wordWidth = 0;
        const int32_t end = WordEnd(i, last, wordWidth);
        // A word too wide for an empty row is placed anyway, so a too-wide word cannot loop
        // forever.
        const bool rowEmpty = row->Items.size() == (row->Indent ? 1u : 0u);
        // 64-bit arithmetic keeps a large width sum from overflowing.
        if (Width != 0 && !rowEmpty &&
            static_cast<int64_t>(Width) - (int64_t(row->CurWidth) + wordWidth) < 0) {
            // i is not advanced, so the same word is tried again in a new row.
            closeRow();
            continue;
        }
        bool moved = false;
        for (int32_t k = i; k < end; ++k) {
            TWdGlyph* w = FGlyphs[size_t(k)].get();
            row->Items.push_back(w);
            w->Row = row;
            const bool aligned = w->GlyphType() == wgImg && static_cast<TWdImg*>(w)->VAlign >= wvCenter;
            // An aligned image can change the room above and below, so the whole row is measured
            // again; any other glyph only raises the maximum.
            rowHeight = aligned ? MeasureRow(*row).Height() : std::max(rowHeight, w->Height);
            // With paging on, a row that would pass Height moves to a new page, as long as it is
            // not the page's only row. The operations just before it go back to pending, its
            // glyphs lose their Row, i rewinds to its first glyph, and alignment and indent are
            // restored.
            if (Paging && page->Rows.size() > 1 && int64_t(y) + rowHeight > Height) {
                // The row moves to a new page (the first row of a page never does).
                TWdRow* gone = row;
                for (int32_t b = gone->FirstGlyph - 1; b >= first && FGlyphs[size_t(b)]->Row == gone; --b)
                    pending.insert(pending.begin(), FGlyphs[size_t(b)].get());
                for (int32_t b = gone->FirstGlyph; b < end; ++b)
                    if (FGlyphs[size_t(b)]->Row == gone) FGlyphs[size_t(b)]->Row = nullptr;
                i = gone->FirstGlyph;
                align = rowAlign;
                indent = rowIndent;
                page->Rows.pop_back();
                page = nullptr;
                row = nullptr;
                moved = true;
                break;
            }
        }
        if (moved) continue;
        // CurWidth grows by the word width only once the whole word has stayed in the row.
        row->CurWidth += wordWidth;
        TWdGlyph* lastOfWord = FGlyphs[size_t(end - 1)].get();
        i = end;
        // A return closes the row; a new-page return also ends the page.
        if (lastOfWord->GlyphType() == wgReturn) {
            closeRow();
            if (static_cast<TWdOpeReturn*>(lastOfWord)->NewPage) page = nullptr;
        }
    }
    // Operations after the last row stand in it.
    if (!pending.empty() && pages.size() > firstPage && !pages.back()->Rows.empty())
        for (TWdGlyph* p : pending) p->Row = pages.back()->Rows.back().get();
    // The right bounds are updated so that right and centred rows align to the widest row.
    if (autoWidth) {
        int32_t widest = 0;
        for (size_t p = firstPage; p < pages.size(); ++p)
            for (auto& r : pages[p]->Rows) widest = std::max(widest, r->CurWidth);
        Width = widest;
        for (size_t p = firstPage; p < pages.size(); ++p)
            for (auto& r : pages[p]->Rows) r->RightBound = widest;
    }
    for (size_t p = firstPage; p < pages.size(); ++p) FinishPage(*pages[p]);
}

// Compiles tag text to the stream SaveGlyphs writes for the whole text, with BaseWait set before
// SetText so that waits start from baseWait.
std::vector<uint8_t> CompileTagText(const std::string& sjisText, int32_t baseWait) {
    TTpWord w;
    w.BaseWait = baseWait;
    w.SetText(sjisText);
    TMemoryStream s;
    w.SaveGlyphs(s);
    return s.Bytes();
}

} // namespace vobe

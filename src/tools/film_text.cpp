/*
 * Compiles a film written as text into a film record. Lines of "name value" are gathered into one
 * value map for the header and one per "track" line; each map is then handed, as a field reader,
 * to the record's own visit method, which pulls its fields by name. Reading a field marks its
 * value used, and any value that no visit asked for is reported with its line. "previous" labels
 * become track indices before their track is visited, and the film is linked once every track is
 * added.
 */
#include "tools/film_text.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "archive/stream.h"
#include "graphics/film.h"
#include "platform/cp932.h"
#include "tools/game_compiler.h"

namespace vobe {

namespace {

// The index of a name is the track kind handed to NewFrameList, so the order matters: "track
// sound" gives kind 4.
const char* const KindNames[] = {"image", "label", "box", "wipe", "sound", "tile", "particle", "fire"};

// ASCII letters only; bytes of multibyte text pass through unchanged.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// One field's text as written, with its source line for errors; Used is set when a visit reads it.
struct TValue {
    std::string Text;
    int32_t Line = 0;
    bool Used = false;
};

// Fills the fields of one record from `name value` lines.
class TTextIO : public TFilmIO {
public:
    TTextIO(const std::string& file) : TFilmIO(false, FilmVersion), File(file) {}
    std::string File;
    // Keyed by the lower-cased field name; Find lowers the name the record asks for, so "Pos" in
    // the text matches a field "pos".
    std::map<std::string, TValue> Values;

    [[noreturn]] void Fail(int32_t line, const std::string& what) const {
        throw ECompileError(Utf8ToSjis(File + ":" + std::to_string(line) + ": " + what));
    }
    TValue* Find(const char* name) {
        auto it = Values.find(Lower(name));
        if (it == Values.end()) return nullptr;
        it->second.Used = true;
        return &it->second;
    }
    std::vector<std::string> Words(const TValue& v) const {
        std::istringstream in(v.Text);
        std::vector<std::string> w;
        for (std::string s; in >> s;) w.push_back(s);
        return w;
    }
    // Base 0 lets 0x1F be written; errno catches values beyond long long, and *end catches
    // trailing characters such as "12px".
    int64_t Number(const TValue& v, const std::string& word, int64_t lo, int64_t hi) const {
        errno = 0;
        char* end = nullptr;
        const long long n = std::strtoll(word.c_str(), &end, 0);
        if (word.empty() || *end || errno || n < lo || n > hi) Fail(v.Line, "not a number in range: " + word);
        return n;
    }
    // A field that is absent leaves `out` untouched, so the record's default stays; a present one
    // must give exactly `count` numbers.
    void Ints(const char* name, int32_t* out, size_t count) {
        TValue* v = Find(name);
        if (!v) return;
        const std::vector<std::string> w = Words(*v);
        if (w.size() != count)
            Fail(v->Line, std::string(name) + " takes " + std::to_string(count) + " numbers");
        // The range admits any value that fits in 32 bits, signed or unsigned, so 4294967295 and
        // -1 are both accepted.
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<int32_t>(Number(*v, w[i], INT32_MIN, UINT32_MAX));
    }

    void Int(const char* name, int32_t& v) override { Ints(name, &v, 1); }
    void Pt(const char* name, TPoint& p) override {
        // Seeded with the current point so an absent field keeps it.
        int32_t xy[2] = {p.X, p.Y};
        Ints(name, xy, 2);
        p = TPoint{xy[0], xy[1]};
    }
    void Byte(const char* name, uint8_t& b) override {
        TValue* v = Find(name);
        if (!v) return;
        const std::vector<std::string> w = Words(*v);
        if (w.size() != 1) Fail(v->Line, std::string(name) + " takes one number");
        b = static_cast<uint8_t>(Number(*v, w[0], 0, 255));
    }
    void Double(const char* name, double& d) override {
        TValue* v = Find(name);
        if (!v) return;
        const std::vector<std::string> w = Words(*v);
        char* end = nullptr;
        // The whole word must be a number: "1.5" is accepted, "1.5x" is an error.
        if (w.size() == 1) d = std::strtod(w[0].c_str(), &end);
        if (w.size() != 1 || *end) Fail(v->Line, std::string(name) + " takes one number");
    }
    void Str(const char* name, std::string& s) override {
        TValue* v = Find(name);
        if (!v) return;
        std::string t = v->Text;
        // One pair of surrounding quotes is removed; nothing inside is unescaped.
        if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
        if (!TryUtf8ToSjis(t, s)) Fail(v->Line, "text that Shift-JIS cannot hold");
    }
    void Raw4(const char* name, uint8_t (&r)[4]) override {
        int32_t b[4] = {r[0], r[1], r[2], r[3]};
        Ints(name, b, 4);
        for (int i = 0; i < 4; ++i) r[i] = static_cast<uint8_t>(b[i]);
    }
    // Run after a visit: any value the record never asked for is a misspelt or foreign field.
    void CheckAllUsed(const std::string& what) const {
        for (const auto& [name, v] : Values)
            if (!v.Used) Fail(v.Line, "no field " + name + " in " + what);
    }
};

// One "track KIND [LABEL]" block: its kind index, optional label, the line that opened it, and the
// fields that follow it.
struct TTrackText {
    uint8_t Kind = 0;
    std::string Label;
    int32_t Line = 0;
    TTextIO IO;
    explicit TTrackText(const std::string& file) : IO(file) {}
};

} // namespace

void CompileFilmText(const std::string& file, const std::string& text, TCustomFilm& film) {
    film.Clear();
    TTextIO header(file);
    std::vector<std::unique_ptr<TTrackText>> tracks;
    bool kindSeen = false;
    std::istringstream in(text);
    int32_t lineNo = 0;
    for (std::string raw; std::getline(in, raw);) {
        ++lineNo;
        // A UTF-8 byte order mark at the start of the text is dropped so the first key still
        // matches.
        if (lineNo == 1 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == '#') continue;
        // The key is the first word, lower-cased; the value is the rest of the line, trimmed, and
        // may hold blanks.
        const size_t sp = line.find_first_of(" \t");
        const std::string key = Lower(line.substr(0, sp));
        const std::string value = sp == std::string::npos ? std::string() : Trim(line.substr(sp));
        if (key == "film") {
            if (Lower(value) == "motion")
                film.Kind = fkMotion;
            else if (Lower(value) == "cinema")
                film.Kind = fkCinema;
            else
                header.Fail(lineNo, "film is motion or cinema");
            kindSeen = true;
        } else if (key == "track") {
            const size_t sp2 = value.find_first_of(" \t");
            const std::string kind = Lower(value.substr(0, sp2));
            auto t = std::make_unique<TTrackText>(file);
            t->Line = lineNo;
            t->Label = sp2 == std::string::npos ? std::string() : Trim(value.substr(sp2));
            bool known = false;
            // Names are compared after lower-casing, so "Track Image bg" gives kind 0.
            for (uint8_t k = 0; k < 8; ++k)
                if (kind == KindNames[k]) t->Kind = k, known = true;
            if (!known) header.Fail(lineNo, "no track kind " + kind);
            // Labels must be unique among labelled tracks; any number of tracks may go without
            // one.
            for (const auto& other : tracks)
                if (!t->Label.empty() && other->Label == t->Label)
                    header.Fail(lineNo, "a second track " + t->Label);
            tracks.push_back(std::move(t));
        } else {
            // Fields before the first "track" line belong to the header; after it, to the most
            // recent track.
            TTextIO& io = tracks.empty() ? header : tracks.back()->IO;
            if (io.Values.count(key)) io.Fail(lineNo, key + " given twice");
            io.Values[key] = TValue{value, lineNo, false};
        }
    }
    if (!kindSeen) header.Fail(1, "the first line says film motion or film cinema");
    film.VisitHeader(header);
    header.CheckAllUsed("the film header");
    for (auto& t : tracks) {
        std::unique_ptr<TCustomFrameList> track = NewFrameList(t->Kind);
        // "previous" names a track by its label (or gives its index).
        auto it = t->IO.Values.find("previous");
        if (it != t->IO.Values.end())
            for (size_t k = 0; k < tracks.size(); ++k)
                if (!tracks[k]->Label.empty() && tracks[k]->Label == it->second.Text)
                    it->second.Text = std::to_string(k);
        track->Visit(t->IO);
        t->IO.CheckAllUsed(std::string("a ") + KindNames[t->Kind] + " track");
        film.Tracks.push_back(std::move(track));
    }
    // Called only once every track has been visited and added.
    film.Link();
}

// Compiles into a fresh film and returns the bytes SaveToStream writes; compile errors propagate
// as ECompileError.
std::string FilmTextToBytes(const std::string& file, const std::string& text) {
    TCustomFilm film;
    CompileFilmText(file, text, film);
    TMemoryStream s;
    film.SaveToStream(s);
    return std::string(s.Bytes().begin(), s.Bytes().end());
}

} // namespace vobe

/*
 * Loads and saves film files, each a fixed signature with a three-digit version followed by a
 * header and a list of typed tracks. Every track kind describes its fields once in a Visit method,
 * and a TFilmIO visitor with a Reading flag and a Version both reads and writes them, so the call
 * order in those methods is the file layout. After a successful load, Link turns the stored
 * predecessor indices into pointers and cuts loops. It then orders tracks so each comes after its
 * predecessor, copies each predecessor's end values into its follower's start values, and computes
 * absolute start times and the film length. The interpolation helpers compute a field's value at
 * step i of a track's n steps.
 */
#include "graphics/film.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "archive/stream.h"
#include "core/error.h"
#include "platform/cp932.h"
#include "platform/paths.h"

namespace vobe {

namespace {

// Both signatures are SignatureSize characters long and are compared without their terminator;
// SignatureWithVersion adds the three ASCII version digits that follow.
constexpr char CinemaSignature[] = "VobeCinema";
constexpr char MotionSignature[] = "VobeMotion";
constexpr size_t SignatureSize = 10;
constexpr size_t SignatureWithVersion = 13;
// The oldest layout this reader knows.
constexpr int32_t FilmOldestVersion = 100;
// The smallest stored track: the kind byte and the common part.
constexpr int64_t MinTrackBytes = 1 + 6 * 4 + 3;

// Saturates instead of wrapping, so INT32_MAX + 1 computed in 64 bits comes back as INT32_MAX.
int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

// Builds the text of every damaged-film error: a fixed prefix, the file name, and a parenthesised
// detail such as "version" or "truncated".
std::string DamagedFilmMessage(const std::string& name, const std::string& what) {
    return SJ("モーションファイルが壊れています: ") + name + " (" + what + ")";
}

// ---- TFilmIO -------------------------------------------------------------------------------------

void TFilmIO::Ticks(const char* name, int32_t& v) {
    // Time fields go through Ticks, so films at or below FilmHalfRateVersion have their read
    // values doubled, e.g. 1500 becomes 3000, saturating at the int32 limits; writing stores the
    // value unchanged.
    Int(name, v);
    if (Reading && Version <= FilmHalfRateVersion) v = Clamp32(int64_t{v} * 2);
}

// The field name is ignored by the stream visitor; only the order of calls determines where a
// value lands in the file.
void TFilmStreamIO::Int(const char*, int32_t& v) {
    if (Reading)
        v = ReadInt32(S);
    else
        WriteInt32(S, v);
}

void TFilmStreamIO::Byte(const char*, uint8_t& v) {
    if (Reading)
        v = ReadByte(S);
    else
        WriteByte(S, v);
}

// Doubles are stored as 8 little-endian bytes whatever the host order: on reading b[7] becomes the
// most significant byte, and memcpy moves the bit pattern without aliasing a double as an integer.
void TFilmStreamIO::Double(const char*, double& v) {
    static_assert(sizeof(double) == 8);
    uint8_t b[8];
    if (Reading) {
        S.ReadBuffer(b, 8);
        uint64_t u = 0;
        for (int i = 7; i >= 0; --i) u = (u << 8) | b[i];
        std::memcpy(&v, &u, 8);
    } else {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(u >> (8 * i));
        S.WriteBuffer(b, 8);
    }
}

void TFilmStreamIO::Str(const char*, std::string& v) {
    if (Reading)
        v = ReadStr(S);
    else
        WriteStr(S, v);
}

// Four bytes copied verbatim in both directions, with no byte-order handling.
void TFilmStreamIO::Raw4(const char*, uint8_t (&v)[4]) {
    if (Reading)
        S.ReadBuffer(v, 4);
    else
        S.WriteBuffer(v, 4);
}

// ---- TCustomFrameList ----------------------------------------------------------------------------

int32_t TCustomFrameList::SatAdd(int32_t a, int32_t b) {
    // Saturating addition, e.g. SatAdd(INT32_MAX, 5) yields INT32_MAX rather than a negative
    // number.
    return Clamp32(int64_t{a} + b);
}

// The common part every track shares, read or written in this exact order before the kind-specific
// record; reordering these calls breaks existing files. MinTrackBytes is derived from this part.
void TCustomFrameList::Visit(TFilmIO& io) {
    io.Int("previous", PreviousIndex);
    io.Ticks("duration", Duration);
    io.Raw4("reserved", Reserved);
    io.Ticks("start", Start);
    io.Ticks("cellLoop", CellLoop);
    io.Int("priority", Priority);
    io.Bool("flipH", FlipH);
    io.Bool("flipV", FlipV);
    io.Bool("otherBase", OtherBase);
    VisitRecord(io);
}

// Returns the integer value at step i. Step 0 is always from, and the last step (or any n of 1 or
// less) is always to. When a track follows this one, n is raised by one, so the last step stops
// short of to and the follower starts there. Linear example: from 0, to 100, n 5, i 2 gives
// 2*100/4 = 50; with Next, n becomes 6 and i 4 gives 80. Mode 1 with n 4, i 1 gives 100 -
// round(100*sin(pi/4)) = 29; mode 2 gives round(100*sin(pi/8)) = 38.
int32_t TCustomFrameList::Interpolate(uint8_t mode, int32_t from, int32_t n, int32_t i, int32_t to) const {
    if (i == 0) return from;
    if (Next) ++n;
    if (n == i + 1 || n <= 1) return to;
    // The difference is taken in 64 bits so extreme endpoints cannot overflow before Clamp32.
    const int64_t d = int64_t{to} - from;
    switch (mode) {
    case 1: {
        const double s = std::sin((double(n) - i - 1) * (std::numbers::pi / 2) / n);
        return Clamp32(int64_t{to} - static_cast<int64_t>(std::nearbyint(double(d) * s)));
    }
    case 2: {
        const double s = std::sin(double(i) * (std::numbers::pi / 2) / n);
        return Clamp32(int64_t{from} + static_cast<int64_t>(std::nearbyint(s * double(d))));
    }
    default: return Clamp32(int64_t{from} + int64_t{i} * d / (n - 1));
    }
}

// Real-valued counterpart with the same endpoint and Next rules. Its linear case divides by n, so
// from 0.0, to 1.0, n 4, i 2 gives 0.5.
double TCustomFrameList::InterpolateReal(uint8_t mode, double from, int32_t n, int32_t i, double to) const {
    if (i == 0) return from;
    if (Next) ++n;
    if (n == i + 1 || n <= 1) return to;
    switch (mode) {
    case 1: return to - (to - from) * std::sin((double(n) - i - 1) * (std::numbers::pi / 2) / n);
    case 2: return from + std::sin(double(i) * (std::numbers::pi / 2) / n) * (to - from);
    default: return from + i * (to - from) / n;
    }
}

// Maps time t to a cell index by taking t modulo CellLoop, wrapped to non-negative and with
// CellLoop below 1 treated as 1, then subtracting cell lengths until the remainder goes negative.
// With Cells {3,5} and CellLoop 8, t 10 gives remainder 2 and cell 0, and t 12 gives remainder 4
// and cell 1. A remainder past the sum of all cells yields the last cell, and no cells yields 0.
int32_t TCustomFrameList::CellAt(int32_t t) const {
    if (Cells.empty()) return 0;
    int64_t r = int64_t{t} % std::max(1, CellLoop);
    if (r < 0) r += std::max(1, CellLoop);
    for (size_t k = 0; k < Cells.size(); ++k) {
        r -= Cells[k];
        if (r < 0) return static_cast<int32_t>(k);
    }
    return static_cast<int32_t>(Cells.size()) - 1;
}

// ---- the kinds -----------------------------------------------------------------------------------

void TCustomImageFrameList::VisitClip(TFilmIO& io) {
    // Clip rectangle at both ends plus the per-axis modes; TRectFrameList::VisitClip keeps the
    // same order.
    io.Pt("startClipPos", StartClipPos);
    io.Pt("startClipSize", StartClipSize);
    io.Pt("endClipPos", EndClipPos);
    io.Pt("endClipSize", EndClipSize);
    io.Byte("clipModeX", ClipModeX);
    io.Byte("clipModeY", ClipModeY);
}

// Fields added in later versions are gated by io.Version. When reading a file older than 105, the
// Y zoom copies the X zoom, so old films scale both axes alike.
void TCustomImageFrameList::VisitRecord(TFilmIO& io) {
    io.Pt("origin", Origin);
    io.Pt("startPos", StartPos);
    io.Pt("endPos", EndPos);
    io.Byte("modeX", ModeX);
    io.Byte("modeY", ModeY);
    io.Int("startAngle", StartAngle);
    io.Int("endAngle", EndAngle);
    io.Double("startZoomX", StartZoomX);
    io.Double("endZoomX", EndZoomX);
    io.Byte("zoomModeX", ZoomModeX);
    io.Int("startAlpha", StartAlpha);
    io.Int("endAlpha", EndAlpha);
    io.Byte("angleMode", AngleMode);
    if (io.Version >= 101) VisitImageClip(io);
    if (io.Version >= 105) {
        io.Double("startZoomY", StartZoomY);
        io.Double("endZoomY", EndZoomY);
        io.Byte("zoomModeY", ZoomModeY);
    } else if (io.Reading) {
        StartZoomY = StartZoomX;
        EndZoomY = EndZoomX;
        ZoomModeY = ZoomModeX;
    }
    // Label tracks store no image file name, so the string is neither read nor written for them.
    if (Kind != flLabel) io.Str("imageFile", ImageFile);
}

// Only runs when the predecessor is image-based. Origin, modes and clip modes are not chained.
void TCustomImageFrameList::ChainFrom(const TCustomFrameList& p) {
    const auto* q = dynamic_cast<const TCustomImageFrameList*>(&p);
    if (!q) return;
    StartPos = q->EndPos;
    StartAngle = q->EndAngle;
    StartZoomX = q->EndZoomX;
    StartZoomY = q->EndZoomY;
    StartAlpha = q->EndAlpha;
    StartClipPos = q->EndClipPos;
    StartClipSize = q->EndClipSize;
}

// Label data follows the whole image record.
void TLabelFrameList::VisitRecord(TFilmIO& io) {
    TCustomImageFrameList::VisitRecord(io);
    io.Str("text", Text);
    io.Bool("antialias", Antialias);
    io.Str("fontName", FontName);
    io.Int("fontHeight", FontHeight);
    // Files older than 103 hold a different int in this slot; it is read and discarded and
    // LineSpace is set to 0. Such files store no hAlign, so HAlign keeps whatever value it already
    // had.
    if (io.Version >= 103) {
        io.Int("lineSpace", LineSpace);
    } else if (io.Reading) {
        int32_t ignored = 0;
        io.Int("ignored", ignored);
        LineSpace = 0;
    }
    io.Byte("fontStyle", FontStyle);
    io.Int("fontColor", FontColor);
    if (io.Version >= 103) io.Byte("hAlign", HAlign);
}

void TTileFrameList::VisitRecord(TFilmIO& io) {
    TCustomImageFrameList::VisitRecord(io);
    io.Int("startWidth", StartWidth);
    io.Int("startHeight", StartHeight);
    io.Int("endWidth", EndWidth);
    io.Int("endHeight", EndHeight);
    io.Int("startScrollX", StartScrollX);
    io.Int("startScrollY", StartScrollY);
    io.Int("endScrollX", EndScrollX);
    io.Int("endScrollY", EndScrollY);
    io.Byte("scrollModeX", ScrollModeX);
    io.Byte("scrollModeY", ScrollModeY);
    io.Int("distanceX", DistanceX);
    io.Int("distanceY", DistanceY);
    // The tile's own clip fields override those of the image part.
    if (io.Version >= 101) VisitClip(io);
}

// Overrides the image part's clip, storing it in the separate ImageClip slots in this order: start
// position, start size, end position, end size, then the two modes.
void TTileFrameList::VisitImageClip(TFilmIO& io) {
    io.Pt("imageStartClipPos", ImageClip[0]);
    io.Pt("imageStartClipSize", ImageClip[1]);
    io.Pt("imageEndClipPos", ImageClip[2]);
    io.Pt("imageEndClipSize", ImageClip[3]);
    io.Byte("imageClipMode0", ImageClipMode[0]);
    io.Byte("imageClipMode1", ImageClipMode[1]);
}

// Image fields chain from any image-based predecessor; size and scroll chain only when the
// predecessor is also a tile. ImageClip is never chained.
void TTileFrameList::ChainFrom(const TCustomFrameList& p) {
    TCustomImageFrameList::ChainFrom(p);
    const auto* q = dynamic_cast<const TTileFrameList*>(&p);
    if (!q) return;
    StartWidth = q->EndWidth;
    StartHeight = q->EndHeight;
    StartScrollX = q->EndScrollX;
    StartScrollY = q->EndScrollY;
}

// Shared by fire and particle tracks. Box tracks list their fields inline because their alpha sits
// between the modes and the sizes.
void TRectFrameList::VisitRect(TFilmIO& io) {
    io.Pt("startPos", StartPos);
    io.Pt("endPos", EndPos);
    io.Byte("modeX", ModeX);
    io.Byte("modeY", ModeY);
    io.Int("startWidth", StartWidth);
    io.Int("startHeight", StartHeight);
    io.Int("endWidth", EndWidth);
    io.Int("endHeight", EndHeight);
}

void TRectFrameList::VisitClip(TFilmIO& io) {
    io.Pt("startClipPos", StartClipPos);
    io.Pt("startClipSize", StartClipSize);
    io.Pt("endClipPos", EndClipPos);
    io.Pt("endClipSize", EndClipSize);
    io.Byte("clipModeX", ClipModeX);
    io.Byte("clipModeY", ClipModeY);
}

// Copies position, size and clip when the predecessor is any rectangle-based kind.
void TRectFrameList::ChainFrom(const TCustomFrameList& p) {
    const auto* q = dynamic_cast<const TRectFrameList*>(&p);
    if (!q) return;
    StartPos = q->EndPos;
    StartWidth = q->EndWidth;
    StartHeight = q->EndHeight;
    StartClipPos = q->EndClipPos;
    StartClipSize = q->EndClipSize;
}

void TBoxFrameList::VisitRecord(TFilmIO& io) {
    io.Pt("startPos", StartPos);
    io.Pt("endPos", EndPos);
    io.Byte("modeX", ModeX);
    io.Byte("modeY", ModeY);
    io.Int("startAlpha", StartAlpha);
    io.Int("endAlpha", EndAlpha);
    io.Int("startWidth", StartWidth);
    io.Int("startHeight", StartHeight);
    io.Int("endWidth", EndWidth);
    io.Int("endHeight", EndHeight);
    io.Int("startColor", StartColor);
    io.Int("endColor", EndColor);
    io.Int("startBorderWidth", StartBorderWidth);
    io.Int("endBorderWidth", EndBorderWidth);
    io.Int("startBorderColor", StartBorderColor);
    io.Int("endBorderColor", EndBorderColor);
    // Box clip fields exist only from version 101 on.
    if (io.Version >= 101) VisitClip(io);
}

void TBoxFrameList::ChainFrom(const TCustomFrameList& p) {
    TRectFrameList::ChainFrom(p);
    const auto* q = dynamic_cast<const TBoxFrameList*>(&p);
    if (!q) return;
    StartAlpha = q->EndAlpha;
    StartColor = q->EndColor;
    StartBorderWidth = q->EndBorderWidth;
    StartBorderColor = q->EndBorderColor;
}

// Fire tracks store their clip in every version, and their zoom order is both start values, then
// both end values, unlike the image record.
void TFireFrameList::VisitRecord(TFilmIO& io) {
    VisitRect(io);
    VisitClip(io);
    io.Double("startZoomX", StartZoomX);
    io.Double("startZoomY", StartZoomY);
    io.Double("endZoomX", EndZoomX);
    io.Double("endZoomY", EndZoomY);
    io.Byte("zoomModeX", ZoomModeX);
    io.Byte("zoomModeY", ZoomModeY);
    io.Int("fireParam", FireParam);
}

void TFireFrameList::ChainFrom(const TCustomFrameList& p) {
    TRectFrameList::ChainFrom(p);
    const auto* q = dynamic_cast<const TFireFrameList*>(&p);
    if (!q) return;
    StartZoomX = q->EndZoomX;
    StartZoomY = q->EndZoomY;
}

void TParticleFrameList::VisitRecord(TFilmIO& io) {
    io.Str("particleImage", ParticleImage);
    // An empty image name ends the record; the other particle fields are not stored, and on
    // reading they keep their prior values.
    if (ParticleImage.empty()) return;
    io.Byte("particleFlag", ParticleFlag);
    io.Int("particleParam", ParticleParam);
    // The array order is the file order, interleaved as shown, e.g. startC and startD come before
    // endC and endD.
    const std::pair<const char*, int32_t*> ints[] = {
        {"startA", &StartA}, {"endA", &EndA},     {"startB", &StartB}, {"endB", &EndB},
        {"startC", &StartC}, {"startD", &StartD}, {"endC", &EndC},     {"endD", &EndD},
        {"startE", &StartE}, {"startF", &StartF}, {"endE", &EndE},     {"endF", &EndF}};
    for (const auto& [name, v] : ints) io.Int(name, *v);
    io.Byte("modeC", ModeC);
    io.Byte("modeD", ModeD);
    const std::pair<const char*, double*> reals[] = {{"startG", &StartG}, {"startH", &StartH},
                                                     {"startI", &StartI}, {"endG", &EndG},
                                                     {"endH", &EndH},     {"endI", &EndI}};
    for (const auto& [name, v] : reals) io.Double(name, *v);
    VisitRect(io);
    VisitClip(io);
    io.Int("startAlpha", StartAlpha);
    io.Int("endAlpha", EndAlpha);
}

void TParticleFrameList::ChainFrom(const TCustomFrameList& p) {
    TRectFrameList::ChainFrom(p);
    const auto* q = dynamic_cast<const TParticleFrameList*>(&p);
    if (!q) return;
    StartA = q->EndA;
    StartB = q->EndB;
    StartC = q->EndC;
    StartD = q->EndD;
    StartE = q->EndE;
    StartF = q->EndF;
    StartG = q->EndG;
    StartH = q->EndH;
    StartI = q->EndI;
    StartAlpha = q->EndAlpha;
}

// Files older than 101 store only the wipe kind.
void TWipeFrameList::VisitRecord(TFilmIO& io) {
    io.Byte("wipeKind", WipeKind);
    if (io.Version < 101) return;
    io.Str("maskFile", MaskFile);
    io.Int("wipeParam0", WipeParam0);
    io.Int("wipeParam1", WipeParam1);
    io.Bool("wipeReverse", WipeReverse);
}

void TSoundFrameList::VisitRecord(TFilmIO& io) {
    io.Str("soundFile", SoundFile);
    io.Int("startVolume", StartVolume);
    io.Int("endVolume", EndVolume);
    io.Int("startBalance", StartBalance);
    io.Int("endBalance", EndBalance);
    io.Byte("volumeMode", VolumeMode);
    io.Byte("balanceMode", BalanceMode);
    // Integer division truncates toward zero, e.g. -2000 becomes 800, -15 becomes 999, and 0
    // becomes 1000.
    if (io.Reading && io.Version <= 107) {
        // Older films stored the volume in hundredths of a decibel below full.
        StartVolume = StartVolume / 10 + 1000;
        EndVolume = EndVolume / 10 + 1000;
    }
}

void TSoundFrameList::ChainFrom(const TCustomFrameList& p) {
    const auto* q = dynamic_cast<const TSoundFrameList*>(&p);
    if (!q) return;
    StartVolume = q->EndVolume;
    StartBalance = q->EndBalance;
}

// The high bit of the kind byte is masked off for dispatch; the loader keeps the full byte in
// KindByte, and saving writes it back unchanged. Unknown kinds return nullptr, which the loader
// reports as damage.
std::unique_ptr<TCustomFrameList> NewFrameList(uint8_t kind) {
    switch (kind & 0x7F) {
    case flImage: return std::make_unique<TImageFrameList>();
    case flLabel: return std::make_unique<TLabelFrameList>();
    case flBox: return std::make_unique<TBoxFrameList>();
    case flWipe: return std::make_unique<TWipeFrameList>();
    case flSound: return std::make_unique<TSoundFrameList>();
    case flTile: return std::make_unique<TTileFrameList>();
    case flParticle: return std::make_unique<TParticleFrameList>();
    case flFire: return std::make_unique<TFireFrameList>();
    default: return nullptr;
    }
}

// ---- TCustomFilm ---------------------------------------------------------------------------------

void TCustomFilm::Clear() {
    Tracks.clear();
    Kind = fkCinema;
    Version = FilmVersion;
    Size = {};
    BackColor = -1;
    UseOffset = false;
    Offset = {};
    LoopStart = 0;
    Length = 0;
}

// A file too short for the signature, or with an unknown signature, leaves an empty film without
// throwing. A bad version or damaged contents throw EVobeError. The version digits are read as
// decimal, so "105" becomes 105.
void TCustomFilm::LoadFromStream(TStream& s, const std::string& name) {
    Clear();
    Folder = ExtractFilePath(name);
    char sig[SignatureWithVersion];
    if (s.Read(sig, SignatureWithVersion) != static_cast<int64_t>(SignatureWithVersion)) return;
    if (std::memcmp(sig, CinemaSignature, SignatureSize) == 0)
        Kind = fkCinema;
    else if (std::memcmp(sig, MotionSignature, SignatureSize) == 0)
        Kind = fkMotion;
    else
        return; // not a film: nothing to play
    int32_t version = 0;
    for (size_t i = SignatureSize; i < SignatureWithVersion; ++i) {
        if (sig[i] < '0' || sig[i] > '9') throw EVobeError(DamagedFilmMessage(name, "version"));
        version = version * 10 + (sig[i] - '0');
    }
    if (version < FilmOldestVersion || version > FilmVersion)
        throw EVobeError(DamagedFilmMessage(name, "version " + std::to_string(version)));
    Version = version;
    try {
        TFilmStreamIO io(s, true, version);
        VisitHeader(io);
        int32_t count = 0;
        io.Int("count", count);
        // Each track needs at least MinTrackBytes, so a count above Remaining()/MinTrackBytes
        // cannot be genuine; this check runs before reserve, so a corrupt count cannot request a
        // huge allocation.
        if (count < 0 || count > s.Remaining() / MinTrackBytes)
            throw EVobeError(DamagedFilmMessage(name, "track count " + std::to_string(count)));
        Tracks.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            // The kind byte is read straight from the stream, outside the visitor, because it
            // picks which object will visit the rest.
            const uint8_t kind = ReadByte(s);
            std::unique_ptr<TCustomFrameList> t = NewFrameList(kind);
            if (!t) throw EVobeError(DamagedFilmMessage(name, "track kind " + std::to_string(kind & 0x7F)));
            t->KindByte = kind;
            t->Visit(io);
            Tracks.push_back(std::move(t));
        }
    } catch (const EStreamError&) {
        Tracks.clear();
        Clear();
        throw EVobeError(DamagedFilmMessage(name, "truncated"));
    } catch (...) {
        Clear();
        throw;
    }
    Link();
}

// Always writes the current FilmVersion layout, whatever version was loaded, as three zero-padded
// digits; snprintf needs the fourth byte for its terminator, which is not written.
void TCustomFilm::SaveToStream(TStream& s) const {
    char version[4];
    std::snprintf(version, sizeof version, "%03d", FilmVersion);
    s.WriteBuffer(Kind == fkMotion ? MotionSignature : CinemaSignature, SignatureSize);
    s.WriteBuffer(version, 3);
    auto& self = const_cast<TCustomFilm&>(*this); // the visitor takes references; writing changes nothing
    TFilmStreamIO io(s, false, FilmVersion);
    self.VisitHeader(io);
    int32_t count = TrackCount();
    io.Int("count", count);
    for (const auto& t : Tracks) {
        WriteByte(s, t->KindByte);
        t->Visit(io);
    }
}

// Header fields missing from older versions keep the defaults set by Clear.
void TCustomFilm::VisitHeader(TFilmIO& io) {
    io.Pt("size", Size);
    io.Int("backColor", BackColor);
    if (io.Version >= 102) io.Bool("useOffset", UseOffset);
    if (io.Version >= 104) io.Pt("offset", Offset);
    if (io.Version >= 106) io.Ticks("loopStart", LoopStart);
}

// Track looks up each stored predecessor index.
void TCustomFilm::Link() {
    const int32_t n = TrackCount();
    for (int32_t i = 0; i < n; ++i) Tracks[static_cast<size_t>(i)]->Index = i;
    for (auto& t : Tracks) {
        t->Previous = Track(t->PreviousIndex);
        t->Next = nullptr;
    }
    // A chain that runs back into itself is cut where it closes, so every chain has a first track.
    for (int32_t i = 0; i < n; ++i) {
        TCustomFrameList* t = Tracks[static_cast<size_t>(i)].get();
        int32_t steps = 0;
        // A walk longer than n steps is caught in a loop that does not pass through t; t is cut
        // from its predecessor in that case too.
        for (TCustomFrameList* p = t->Previous; p; p = p->Previous) {
            if (p == t || ++steps > n) {
                t->Previous = nullptr;
                break;
            }
        }
    }
    // Tracks are scanned in index order, so when several tracks name the same predecessor, only
    // the lowest-indexed one becomes its Next.
    for (auto& t : Tracks)
        if (t->Previous && !t->Previous->Next) t->Previous->Next = t.get();
    // Every track after its predecessor: by the length of the chain above it.
    std::vector<int32_t> depth(static_cast<size_t>(n), -1);
    FOrder.clear();
    std::vector<int32_t> path;
    for (int32_t i = 0; i < n; ++i) {
        // Walk up to a track whose depth is known (or the chain's first), then fill the path back.
        path.clear();
        // Depth is memoised. If track 1 follows 2 and 2 follows 0, then i 0 sets depth 0. For i 1,
        // the walk collects path [1,2], stops at known track 0, and fills depth 1 for track 2 and
        // 2 for track 1.
        int32_t k = i, d = -1;
        while (k >= 0 && depth[static_cast<size_t>(k)] < 0) {
            path.push_back(k);
            TCustomFrameList* p = Tracks[static_cast<size_t>(k)]->Previous;
            k = p ? p->Index : -1;
        }
        if (k >= 0) d = depth[static_cast<size_t>(k)];
        for (size_t j = path.size(); j-- > 0;) depth[static_cast<size_t>(path[j])] = ++d;
        FOrder.push_back(i);
    }
    // stable_sort keeps index order among tracks of equal depth.
    std::stable_sort(FOrder.begin(), FOrder.end(), [&](int32_t a, int32_t b) {
        return depth[static_cast<size_t>(a)] < depth[static_cast<size_t>(b)];
    });
    // Start values come down each chain from its first track.
    for (int32_t i : FOrder) {
        TCustomFrameList* t = Tracks[static_cast<size_t>(i)].get();
        if (t->Previous) t->ChainFrom(*t->Previous);
    }
    UpdateTimes();
}

// Walking in FOrder handles each predecessor before the tracks that follow it. A chained track
// starts at its predecessor's End(); a first track starts at its own Start. Length is the latest
// End(), or 0 with no tracks.
void TCustomFilm::UpdateTimes() {
    for (int32_t i : FOrder) {
        TCustomFrameList* t = Tracks[static_cast<size_t>(i)].get();
        t->FAbsoluteStart = t->Previous ? t->Previous->End() : t->Start;
    }
    Length = 0;
    for (auto& t : Tracks) Length = std::max(Length, t->End());
}

// Names starting with a backslash or having a drive colon are taken as absolute; the rest are
// relative to the film's Folder. Only backslash separators are recognised.
std::string TCustomFilm::ResolveName(const std::string& name) const {
    if (name.empty()) return name;
    if (name[0] == '\\' || (name.size() >= 2 && name[1] == ':')) return name;
    std::string folder = Folder;
    std::string_view rest = name;
    // Each leading "..\" drops the folder's trailing separator and takes ExtractFilePath again,
    // climbing one level; with an empty folder the prefix is simply removed.
    while (rest.substr(0, 3) == "..\\") {
        rest.remove_prefix(3);
        if (!folder.empty()) folder = ExtractFilePath(std::string_view(folder).substr(0, folder.size() - 1));
    }
    return folder + std::string(rest);
}

} // namespace vobe

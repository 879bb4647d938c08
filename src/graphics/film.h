// Films: the stored timeline of a motion file (".vmt" motions, ".vcm" cinema films; the signature, not
// the extension, tells the kind). A film is a header and a list of tracks; each track (a frame list)
// holds the start and end values of one component, sound or transition over a window of ticks. This
// file reads and writes the stored form and does the arithmetic of the time line; playing a film on
// the scene is the film manager's (components/film_manager.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/containers.h"

namespace vobe {

class TStream;

// The newest film version, the one the writer writes.
constexpr int32_t FilmVersion = 108;
// Films of this version and older count in ticks of 1/30 s; their times are doubled on reading.
constexpr int32_t FilmHalfRateVersion = 106;
// One film tick in milliseconds.
constexpr double FilmTickMs = 1000.0 / 60.0;

enum TFilmKind : uint8_t { fkCinema = 0, fkMotion = 1 };

// The kind byte of a track (its high bit is ignored).
enum TFrameListKind : uint8_t {
    flImage = 0,
    flLabel = 1,
    flBox = 2,
    flWipe = 3,
    flSound = 4,
    flTile = 5,
    flParticle = 6,
    flFire = 7,
};

// Visits the fields of a stored record in one pass, each by its name, so that reading, writing and the
// text form of films list every field once, with the versions it exists in. The stream forms ignore the
// names; reading checks every count and length against the stream.
class TFilmIO {
public:
    TFilmIO(bool reading, int32_t version) : Reading(reading), Version(version) {}
    virtual ~TFilmIO() = default;
    const bool Reading;    // from a stored film (old versions are converted)
    const int32_t Version; // of the stored form; the text form visits every field (the newest version)

    virtual void Int(const char* name, int32_t& v) = 0;
    virtual void Byte(const char* name, uint8_t& v) = 0;
    virtual void Double(const char* name, double& v) = 0;
    virtual void Str(const char* name, std::string& v) = 0;
    // Four bytes kept as they are.
    virtual void Raw4(const char* name, uint8_t (&v)[4]) = 0;
    void Bool(const char* name, bool& v) {
        uint8_t b = v ? 1 : 0;
        Byte(name, b);
        v = b != 0;
    }
    // Two int32, named NAME (the text form gives both values on one line).
    virtual void Pt(const char* name, TPoint& v) {
        Int(name, v.X);
        Int(name, v.Y);
    }
    // A time: doubled when read from a film that counts in 1/30 s.
    void Ticks(const char* name, int32_t& v);
};

// The stored form: reads from or writes to a stream.
class TFilmStreamIO : public TFilmIO {
public:
    TFilmStreamIO(TStream& stream, bool reading, int32_t version) : TFilmIO(reading, version), S(stream) {}
    TStream& S;
    void Int(const char*, int32_t& v) override;
    void Byte(const char*, uint8_t& v) override;
    void Double(const char*, double& v) override;
    void Str(const char*, std::string& v) override;
    void Raw4(const char*, uint8_t (&v)[4]) override;
};

class TCustomFilm;

// One track. The stored values, the links to its neighbours in a chain, and the durations of its
// cells (set by whoever prepares the track: one per picture frame for image tracks).
class TCustomFrameList {
public:
    explicit TCustomFrameList(uint8_t kind) : Kind(kind), KindByte(kind) {}
    virtual ~TCustomFrameList() = default;

    const uint8_t Kind;
    uint8_t KindByte = 0;       // as stored (its high bit is kept, not used)
    int32_t Duration = 0;       // ticks
    uint8_t Reserved[4]{};      // kept, not used
    int32_t Start = 0;          // ticks; used without a predecessor
    int32_t CellLoop = 0;       // ticks: the sum of the cells' durations
    int32_t PreviousIndex = -1; // as stored
    int32_t Index = 0;          // in the film
    TCustomFrameList* Previous = nullptr;
    TCustomFrameList* Next = nullptr; // the first track (in file order) that names this one as Previous
    int32_t Priority = 0;
    bool FlipH = false, FlipV = false;
    bool OtherBase = false;
    std::vector<int32_t> Cells; // cell durations in ticks (each at least 1)

    // The whole record (the common part first).
    void Visit(TFilmIO& io);
    // Takes the predecessor's end values as this track's start values (same kind only).
    virtual void ChainFrom(const TCustomFrameList&) {}

    // Where the track starts: Start, or where its predecessor ends. Cached by TCustomFilm::Link.
    int32_t AbsoluteStart() const { return FAbsoluteStart; }
    int32_t End() const { return SatAdd(FAbsoluteStart, Duration); }
    TCustomFrameList* Successor() const { return Next; }
    bool Contains(int32_t t) const { return t >= FAbsoluteStart && t < End(); }
    // The value at step i of n (n: the duration) between from and to, by mode (0 linear, 1 ease in,
    // 2 ease out); a track with a successor never reaches `to` itself.
    int32_t Interpolate(uint8_t mode, int32_t from, int32_t n, int32_t i, int32_t to) const;
    double InterpolateReal(uint8_t mode, double from, int32_t n, int32_t i, double to) const;
    // The index of the cell shown at time t since the track's start (0 without cells).
    int32_t CellAt(int32_t t) const;

    static int32_t SatAdd(int32_t a, int32_t b);

protected:
    virtual void VisitRecord(TFilmIO&) {}

private:
    friend class TCustomFilm;
    int32_t FAbsoluteStart = 0;
};

// The values an image-like track shares (image, label, tile).
class TCustomImageFrameList : public TCustomFrameList {
public:
    using TCustomFrameList::TCustomFrameList;
    TPoint Origin, StartPos, EndPos;
    uint8_t ModeX = 0, ModeY = 0;
    int32_t StartAngle = 0, EndAngle = 0; // degrees
    double StartZoomX = 1, EndZoomX = 1, StartZoomY = 1, EndZoomY = 1;
    uint8_t ZoomModeX = 0, ZoomModeY = 0;
    int32_t StartAlpha = 0, EndAlpha = 0; // 0 means 255
    uint8_t AngleMode = 0;
    TPoint StartClipPos, StartClipSize, EndClipPos, EndClipSize;
    uint8_t ClipModeX = 0, ClipModeY = 0;
    std::string ImageFile; // image and tile tracks: relative to the film's folder

    void ChainFrom(const TCustomFrameList& p) override;

protected:
    void VisitRecord(TFilmIO& io) override;
    void VisitClip(TFilmIO& io);
    // The clip fields of the image part (a tile keeps them apart: its own clip fields count).
    virtual void VisitImageClip(TFilmIO& io) { VisitClip(io); }
};

class TImageFrameList : public TCustomImageFrameList {
public:
    TImageFrameList() : TCustomImageFrameList(flImage) {}
};

class TLabelFrameList : public TCustomImageFrameList {
public:
    TLabelFrameList() : TCustomImageFrameList(flLabel) {}
    std::string Text;
    bool Antialias = false;
    std::string FontName;
    int32_t FontHeight = 12;
    int32_t LineSpace = 0;
    uint8_t FontStyle = 0;
    int32_t FontColor = 0xFFFFFF;
    uint8_t HAlign = 0;

protected:
    void VisitRecord(TFilmIO& io) override;
};

class TTileFrameList : public TCustomImageFrameList {
public:
    TTileFrameList() : TCustomImageFrameList(flTile) {}
    int32_t StartWidth = 0, StartHeight = 0, EndWidth = 0, EndHeight = 0;
    int32_t StartScrollX = 0, StartScrollY = 0, EndScrollX = 0, EndScrollY = 0;
    uint8_t ScrollModeX = 0, ScrollModeY = 0;
    int32_t DistanceX = 0, DistanceY = 0;
    // The image part's clip fields, kept as stored (the tile's own ones override them).
    TPoint ImageClip[4];
    uint8_t ImageClipMode[2]{};

    void ChainFrom(const TCustomFrameList& p) override;

protected:
    void VisitRecord(TFilmIO& io) override;
    void VisitImageClip(TFilmIO& io) override;
};

// A rectangle that moves and resizes (box, particle and fire tracks).
class TRectFrameList : public TCustomFrameList {
public:
    using TCustomFrameList::TCustomFrameList;
    TPoint StartPos, EndPos;
    uint8_t ModeX = 0, ModeY = 0;
    int32_t StartWidth = 0, StartHeight = 0, EndWidth = 0, EndHeight = 0;
    TPoint StartClipPos, StartClipSize, EndClipPos, EndClipSize;
    uint8_t ClipModeX = 0, ClipModeY = 0;

    void ChainFrom(const TCustomFrameList& p) override;

protected:
    void VisitRect(TFilmIO& io);
    void VisitClip(TFilmIO& io);
};

class TBoxFrameList : public TRectFrameList {
public:
    TBoxFrameList() : TRectFrameList(flBox) {}
    int32_t StartAlpha = 0, EndAlpha = 0;
    int32_t StartColor = 0, EndColor = 0;
    int32_t StartBorderWidth = 0, EndBorderWidth = 0;
    int32_t StartBorderColor = 0, EndBorderColor = 0;

    void ChainFrom(const TCustomFrameList& p) override;

protected:
    void VisitRecord(TFilmIO& io) override;
};

class TFireFrameList : public TRectFrameList {
public:
    TFireFrameList() : TRectFrameList(flFire) {}
    double StartZoomX = 1, StartZoomY = 1, EndZoomX = 1, EndZoomY = 1;
    uint8_t ZoomModeX = 0, ZoomModeY = 0;
    int32_t FireParam = 0;

    void ChainFrom(const TCustomFrameList& p) override;

protected:
    void VisitRecord(TFilmIO& io) override;
};

class TParticleFrameList : public TRectFrameList {
public:
    TParticleFrameList() : TRectFrameList(flParticle) {}
    std::string ParticleImage; // empty: the record ends after it
    uint8_t ParticleFlag = 0;
    int32_t ParticleParam = 0;
    // Emitter values A-F (integers) and G-I (reals), start and end.
    int32_t StartA = 0, EndA = 0, StartB = 0, EndB = 0, StartC = 0, StartD = 0, EndC = 0, EndD = 0;
    int32_t StartE = 0, StartF = 0, EndE = 0, EndF = 0;
    uint8_t ModeC = 0, ModeD = 0;
    double StartG = 0, StartH = 0, StartI = 0, EndG = 0, EndH = 0, EndI = 0;
    int32_t StartAlpha = 0, EndAlpha = 0;

    void ChainFrom(const TCustomFrameList& p) override;

protected:
    void VisitRecord(TFilmIO& io) override;
};

class TWipeFrameList : public TCustomFrameList {
public:
    TWipeFrameList() : TCustomFrameList(flWipe) {}
    uint8_t WipeKind = 0;
    std::string MaskFile;
    int32_t WipeParam0 = 0, WipeParam1 = 0;
    bool WipeReverse = false;

protected:
    void VisitRecord(TFilmIO& io) override;
};

class TSoundFrameList : public TCustomFrameList {
public:
    TSoundFrameList() : TCustomFrameList(flSound) {}
    std::string SoundFile;
    int32_t StartVolume = 1000, EndVolume = 1000; // per mille
    int32_t StartBalance = 0, EndBalance = 0;
    uint8_t VolumeMode = 0, BalanceMode = 0;

    void ChainFrom(const TCustomFrameList& p) override;

protected:
    void VisitRecord(TFilmIO& io) override;
};

// A new track of a kind (masked with 127); null for a kind no track has.
std::unique_ptr<TCustomFrameList> NewFrameList(uint8_t kind);

// The stored film: its header and tracks.
class TCustomFilm {
public:
    TCustomFilm() = default;
    virtual ~TCustomFilm() = default;
    TCustomFilm(const TCustomFilm&) = delete;
    TCustomFilm& operator=(const TCustomFilm&) = delete;

    uint8_t Kind = fkCinema;
    int32_t Version = FilmVersion; // of the film last read
    TPoint Size;
    int32_t BackColor = -1;
    bool UseOffset = false;
    TPoint Offset;
    int32_t LoopStart = 0; // ticks
    int32_t Length = 0;    // the end of the last track
    std::string Folder;    // of the film's name, for relative names
    std::vector<std::unique_ptr<TCustomFrameList>> Tracks;

    // Frees every track (the manager frees their components first).
    virtual void Clear();
    // Reads a film; `name` gives the folder of relative names. A stream that does not start with a film
    // signature leaves the film empty; a damaged film raises EVobeError (and leaves it empty).
    void LoadFromStream(TStream& s, const std::string& name);
    // Writes the newest form.
    void SaveToStream(TStream& s) const;
    // The header fields after the signature (without the track count).
    void VisitHeader(TFilmIO& io);
    // After loading or after the cells changed: the links, chained start values, starts and Length.
    void Link();
    // Recomputes the starts and Length (after durations changed).
    void UpdateTimes();
    int32_t TrackCount() const { return static_cast<int32_t>(Tracks.size()); }
    TCustomFrameList* Track(int32_t i) const {
        return i >= 0 && i < TrackCount() ? Tracks[static_cast<size_t>(i)].get() : nullptr;
    }
    // A name stored in the film as the game names it: relative names join the film's folder (each
    // leading "..\" climbs one folder); names starting with '\' or with a drive colon stay.
    std::string ResolveName(const std::string& name) const;

private:
    std::vector<int32_t> FOrder; // track indices, each after its predecessor
};

// The message of a damaged film.
std::string DamagedFilmMessage(const std::string& name, const std::string& what);

} // namespace vobe

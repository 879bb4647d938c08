/*
 * Plays a loaded film on a scene, or on a single target control in motion mode. FPlay runs
 * parallel to Tracks: one entry per track holds the link to the track's live component, the
 * acquired picture item and the resolved file. Each SetTime calls Apply for every track. Apply
 * creates the component through Show or EnsureSound when the time is inside the track's window,
 * fills it with values interpolated at that tick and hides or pauses it outside. Wipe tracks are
 * handled afterwards in ApplyWipes, which also picks the scene base that is in front. Time records
 * the last tick applied; ApplySound compares against it to detect a backward jump.
 */
#include "components/film_manager.h"

#include <algorithm>
#include <cmath>

#include "archive/stream.h"
#include "components/vask_man.h"
#include "components/vobe_box.h"
#include "components/vobe_fire.h"
#include "components/vobe_image.h"
#include "components/vobe_label.h"
#include "components/vobe_particle.h"
#include "components/vobe_sound.h"
#include "components/vobe_tile.h"
#include "framework/vobe_base_list.h"
#include "media/media_item.h"

namespace vobe {

namespace {

// A sound more than this far from where the film expects it is moved there (ms).
constexpr int32_t SoundDriftLimit = 3000;

// Converts ticks to milliseconds at 60 ticks per second, clamped to the int32 range; for example
// 90 ticks gives 90*1000/60 = 1500 ms.
int32_t TicksMs(int64_t ticks) {
    return static_cast<int32_t>(std::clamp<int64_t>(ticks * 1000 / 60, INT32_MIN, INT32_MAX));
}

// An angle in degrees as 1/256 turns: a negative -k becomes 255 - (k mod 256), as films were made to look.
int32_t AngleUnits(double degrees) {
    // Rounds degrees*256/360 to the nearest integer, so -90 degrees gives -64, which becomes 255 -
    // 64 = 191. 360 degrees gives 256, which wraps to 0. The clamp keeps the conversion to int64
    // defined for huge inputs.
    const double r = std::nearbyint(degrees * 256 / 360);
    const int64_t v = static_cast<int64_t>(std::clamp(r, -1e15, 1e15));
    return static_cast<int32_t>(v >= 0 ? v % 256 : 255 - (-v) % 256);
}

// A stored alpha of 0 is read as fully opaque (255). The callers use this only when at least one
// of the two alphas is non-zero.
int32_t Alpha255(int32_t a) {
    return a == 0 ? 255 : a;
}

// Each 8-bit channel of a colour linearly.
int32_t MixColour(const TCustomFrameList& tr, int32_t from, int32_t n, int32_t i, int32_t to) {
    // Interpolates all four bytes, the top one included, each with the track's mode-0 Interpolate.
    // Each result is masked to 8 bits so it cannot spill into the neighbouring channel.
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t a = static_cast<int32_t>((static_cast<uint32_t>(from) >> shift) & 0xFF);
        const int32_t b = static_cast<int32_t>((static_cast<uint32_t>(to) >> shift) & 0xFF);
        out |= static_cast<uint32_t>(tr.Interpolate(0, a, n, i, b) & 0xFF) << shift;
    }
    return static_cast<int32_t>(out);
}

} // namespace

// Motion mode is set before any target or film is given, so no later call creates scene
// components.
std::unique_ptr<IMotionFilm> MakeMotionFilm() {
    auto f = std::make_unique<TFilmManager>();
    f->MotionMode = true;
    return f;
}

TFilmManager::TFilmManager() = default;

// Clear hides every live component and releases the picture items before the members go away.
TFilmManager::~TFilmManager() {
    Clear();
}

// The scene is taken from the target's owner; a target without an owner leaves the previous Scene
// in place.
void TFilmManager::SetFilmTarget(TVobeControl* target) {
    Target = target;
    if (target && target->Owner) Scene = target->Owner;
}

// Items are released only when VaskMan is present; otherwise the pointers are kept as they are.
void TFilmManager::ReleaseItems() {
    for (TTrackPlay& p : FPlay)
        if (p.Item && VaskMan) {
            VaskMan->Release(p.Item, this);
            p.Item = nullptr;
        }
}

// Hide reads FPlay, so the components are hidden before the vector is emptied. Time = -1 switches
// off the backward-jump check in ApplySound until the next SetTime.
void TFilmManager::Clear() {
    for (int32_t i = 0; i < static_cast<int32_t>(FPlay.size()); ++i) Hide(i);
    ReleaseItems();
    FPlay.clear();
    LastWipe = nullptr;
    Time = -1;
    TCustomFilm::Clear();
}

// A name the game cannot read leaves the film empty. Otherwise the buffered file is read from its
// start.
void TFilmManager::LoadFromFile(const std::string& name) {
    TMemoryStream s;
    if (!ReadGameFile(name, s)) {
        Clear();
        return;
    }
    s.SetPosition(0);
    LoadFromStream(s, name);
}

// FPlay gets one blank entry per track. UpdateTimes runs after Prepare, which can set the Duration
// of image tracks.
void TFilmManager::LoadFromStream(TStream& s, const std::string& name) {
    Clear();
    TCustomFilm::LoadFromStream(s, name);
    FPlay.assign(Tracks.size(), TTrackPlay{});
    if (!SkipPrepare)
        for (int32_t i = 0; i < TrackCount(); ++i) Prepare(i);
    UpdateTimes();
}

// For an image track with a picture and VaskMan, the track's cells are rebuilt from the item's
// frame durations, each at least 1. CellLoop is their sum, capped at INT32_MAX. Frames of 5, 0 and
// 3 give cells 5, 1 and 3 and a CellLoop of 9, and a track Duration of 0 becomes 9. The other
// kinds only resolve their file name.
void TFilmManager::Prepare(int32_t index) {
    TCustomFrameList* tr = Track(index);
    TTrackPlay& p = FPlay[static_cast<size_t>(index)];
    if (tr->Kind == flImage || tr->Kind == flTile) {
        auto* im = static_cast<TCustomImageFrameList*>(tr);
        p.File = ResolveName(im->ImageFile);
        if (tr->Kind == flImage && VaskMan && !p.File.empty()) {
            p.Item = VaskMan->Acquire(this, p.File, true, true);
            tr->Cells.clear();
            int64_t loop = 0;
            for (int32_t k = 0; k < p.Item->FrameCount(); ++k) {
                const int32_t d = std::max(1, p.Item->Frame(k)->Duration);
                tr->Cells.push_back(d);
                loop += d;
            }
            tr->CellLoop = static_cast<int32_t>(std::min<int64_t>(loop, INT32_MAX));
            if (tr->Duration <= 0) tr->Duration = tr->CellLoop;
        }
    } else if (tr->Kind == flSound) {
        p.File = ResolveName(static_cast<TSoundFrameList*>(tr)->SoundFile);
    } else if (tr->Kind == flParticle) {
        p.File = ResolveName(static_cast<TParticleFrameList*>(tr)->ParticleImage);
    } else if (tr->Kind == flWipe) {
        auto* w = static_cast<TWipeFrameList*>(tr);
        p.File = ResolveName(w->MaskFile);
    }
}

// The stored link is resolved through the scene. The result is null without a scene or when the
// scene no longer holds the object.
TVobeObject* TFilmManager::Live(const TTrackPlay& p) const {
    return Scene ? Scene->Get(p.Component) : nullptr;
}

TVobeObject* TFilmManager::TrackComponent(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(FPlay.size())) return nullptr;
    return Live(FPlay[static_cast<size_t>(index)]);
}

// The link is cleared even when the object is already gone, so the next Show creates a fresh
// component. A sound gets play state 2 before it is marked deleted in the scene.
void TFilmManager::Hide(int32_t index) {
    TTrackPlay& p = FPlay[static_cast<size_t>(index)];
    TVobeObject* o = Live(p);
    p.Component = {};
    if (!o) return;
    if (auto* c = dynamic_cast<TVobeControl*>(o)) c->SetVisible(false);
    if (auto* snd = dynamic_cast<TVobeSound*>(o)) snd->SetPlayState(2);
    Scene->MarkDeleted(o);
}

// The prefix is ReservedNameMark, followed by the cinema's name and a second mark when the film
// belongs to a named cinema. The scene's UniqueName builds each component's name from it.
std::string TFilmManager::NamePrefix() const {
    std::string prefix(1, ReservedNameMark);
    if (Cinema && !Cinema->Name.empty()) prefix += Cinema->Name + ReservedNameMark;
    return prefix;
}

// With a cinema, every component goes under it. Otherwise each wipe whose last tick (End()-1) is
// at or before the track's start swaps the bases. Two such wipes give base 0, one gives base 1,
// and OtherBase flips the result. The int64 keeps End()-1 from overflowing.
TVobeControl* TFilmManager::ParentFor(const TCustomFrameList& track) const {
    if (Cinema) return Cinema;
    // The base that will be shown after the transitions that end before the track starts.
    int32_t wipes = 0;
    for (const auto& t : Tracks)
        if (t->Kind == flWipe && int64_t{t->End()} - 1 <= track.AbsoluteStart()) ++wipes;
    int32_t base = wipes % 2;
    if (track.OtherBase) base = 1 - base;
    return Scene->BaseAt(base);
}

// An existing live control is returned as it is. Otherwise a control is created for the kind;
// sound, wipe and unknown kinds get null. The stored link makes later calls reuse the control
// until Hide clears it.
TVobeControl* TFilmManager::Show(int32_t index, uint8_t typeCode) {
    TTrackPlay& p = FPlay[static_cast<size_t>(index)];
    if (auto* c = dynamic_cast<TVobeControl*>(Live(p))) return c;
    if (!Scene) return nullptr;
    TVobeControl* c = nullptr;
    switch (typeCode) {
    case flImage: c = NewVobeObject<TVobeImage>(Scene); break;
    case flLabel: c = NewVobeObject<TVobeLabel>(Scene); break;
    case flBox: c = NewVobeObject<TVobeBox>(Scene); break;
    case flTile: c = NewVobeObject<TVobeTile>(Scene); break;
    case flParticle: c = NewVobeObject<TVobeParticle>(Scene); break;
    case flFire: c = NewVobeObject<TVobeFire>(Scene); break;
    default: return nullptr;
    }
    c->SetName(Scene->UniqueName(NamePrefix()));
    c->SetParent(ParentFor(*Track(index)));
    c->SetIgnoreMouse(imNone);
    p.Component = TObjectLink<TVobeObject>(c);
    // A particle track's pictures and a tile track's picture come with the component.
    if (typeCode == flParticle || typeCode == flTile) c->SetSource(p.File);
    return c;
}

// Outside motion mode the track's priority is set directly. In motion mode an image track writes
// MotionPriority and re-sorts its parent's children only when the value changes. Other kinds get
// PriorityBase + priority with saturation.
void TFilmManager::SetPriorityOf(TVobeControl* c, const TCustomFrameList& tr, bool image) {
    if (!MotionMode) {
        c->SetPriority(tr.Priority);
    } else if (image) {
        if (c->MotionPriority != tr.Priority) {
            c->MotionPriority = tr.Priority;
            if (c->Parent) c->Parent->SortChildren();
        }
    } else {
        c->SetPriority(TCustomFrameList::SatAdd(PriorityBase, tr.Priority));
    }
}

// i counts ticks since the track's start and n is its duration; every Interpolate call takes both.
void TFilmManager::ApplyImage(int32_t index, TCustomImageFrameList& tr, int32_t t) {
    TVobeControl* c = MotionMode ? Target : Show(index, tr.Kind);
    if (!c) return;
    const int32_t n = tr.Duration, i = t - tr.AbsoluteStart();
    int32_t x = tr.Interpolate(tr.ModeX, tr.StartPos.X, n, i, tr.EndPos.X);
    int32_t y = tr.Interpolate(tr.ModeY, tr.StartPos.Y, n, i, tr.EndPos.Y);
    // Moves the film position to the target's base: x + BasePos - Offset, so x = 5, BasePos.X =
    // 100 and Offset.X = 20 give 85.
    if (MotionMode && UseOffset) {
        x = TCustomFrameList::SatAdd(x, TCustomFrameList::SatAdd(BasePos.X, -Offset.X));
        y = TCustomFrameList::SatAdd(y, TCustomFrameList::SatAdd(BasePos.Y, -Offset.Y));
    }
    // A zoom factor becomes 1/256 units truncated, so 1.5 gives 384; the clamp keeps huge factors
    // inside int32.
    auto zoom = [](double z) { return static_cast<int32_t>(std::clamp(std::trunc(z * 256), -1e9, 1e9)); };
    const int32_t zx = tr.Interpolate(tr.ZoomModeX, zoom(tr.StartZoomX), n, i, zoom(tr.EndZoomX));
    const int32_t zy = tr.Interpolate(tr.ZoomModeY, zoom(tr.StartZoomY), n, i, zoom(tr.EndZoomY));
    TRect clip;
    const int32_t cw = tr.Interpolate(tr.ClipModeX, tr.StartClipSize.X, n, i, tr.EndClipSize.X);
    const int32_t ch = tr.Interpolate(tr.ClipModeY, tr.StartClipSize.Y, n, i, tr.EndClipSize.Y);
    // A clip exists only when both interpolated sizes are at least 1; otherwise clip stays as
    // constructed and the empty branch below turns clipping off.
    if (cw >= 1 && ch >= 1) {
        const int32_t cx = tr.Interpolate(tr.ClipModeX, tr.StartClipPos.X, n, i, tr.EndClipPos.X);
        const int32_t cy = tr.Interpolate(tr.ClipModeY, tr.StartClipPos.Y, n, i, tr.EndClipPos.Y);
        clip = TRect{cx, cy, cx + cw, cy + ch};
    }
    // Angle and alpha are interpolated only when a start or end value is non-zero; otherwise they
    // stay at 0 and 255.
    int32_t angle = 0;
    if (tr.StartAngle != 0 || tr.EndAngle != 0)
        angle = AngleUnits(tr.InterpolateReal(tr.AngleMode, tr.StartAngle, n, i, tr.EndAngle));
    int32_t alpha = 255;
    if (tr.StartAlpha != 0 || tr.EndAlpha != 0)
        alpha = tr.Interpolate(0, Alpha255(tr.StartAlpha), n, i, Alpha255(tr.EndAlpha));

    c->Invalidate();
    int32_t cellW = 0, cellH = 0;
    TPoint trim;
    TTrackPlay& p = FPlay[static_cast<size_t>(index)];
    // For image tracks the picture and mask of the cell at tick i are lent to the component.
    // Without an item both become null. The frame's size and trim offset feed the sizing and
    // origin below.
    if (auto* img = dynamic_cast<TVobeCustomImage*>(c); img && tr.Kind == flImage) {
        TVaskItemFrame* f = p.Item ? p.Item->Frame(tr.CellAt(i)) : nullptr;
        img->LentPicture = f ? f->Picture.get() : nullptr;
        img->LentMask = f ? f->Mask.get() : nullptr;
        if (f) {
            cellW = f->Picture->Width();
            cellH = f->Picture->Height();
            trim = TPoint{f->OffsetX, f->OffsetY};
        }
    }
    c->SetZoomX(zx);
    c->SetZoomY(zy);
    c->SetAngle(angle);
    c->SetAlpha(alpha);
    c->SetFlipH(tr.FlipH);
    c->SetFlipV(tr.FlipV);
    // The origin is moved by the frame's trim offset so that trimmed cells stay in place.
    c->SetOffsetX(TCustomFrameList::SatAdd(tr.Origin.X, -trim.X));
    c->SetOffsetY(TCustomFrameList::SatAdd(tr.Origin.Y, -trim.Y));
    if (clip.IsEmpty()) {
        c->SetClipWidth(0);
        c->SetClipHeight(0);
    } else {
        c->SetClipLeft(clip.Left);
        c->SetClipTop(clip.Top);
        c->SetClipWidth(clip.Width());
        c->SetClipHeight(clip.Height());
    }
    if (auto* lt = dynamic_cast<TLabelFrameList*>(&tr)) {
        c->SetFontName(lt->FontName);
        c->SetFontHeight(lt->FontHeight);
        c->SetLineSpace(lt->LineSpace);
        c->SetFontStyle(lt->FontStyle);
        c->SetFontColor(lt->FontColor);
        c->SetAntialias(lt->Antialias);
        c->SetHAlign(lt->HAlign);
        // The text is set only when it differs from the component's current text.
        if (c->GetText() != lt->Text) c->SetText(lt->Text);
    } else if (auto* tt = dynamic_cast<TTileFrameList*>(&tr)) {
        // A tile's size comes from its own interpolated width and height, replacing any cell size.
        cellW = tt->Interpolate(0, tt->StartWidth, n, i, tt->EndWidth);
        cellH = tt->Interpolate(0, tt->StartHeight, n, i, tt->EndHeight);
        c->SetScrollX(tt->Interpolate(tt->ScrollModeX, tt->StartScrollX, n, i, tt->EndScrollX));
        c->SetScrollY(tt->Interpolate(tt->ScrollModeY, tt->StartScrollY, n, i, tt->EndScrollY));
        c->SetDistanceX(tt->DistanceX);
        c->SetDistanceY(tt->DistanceY);
        c->SetWidth(cellW);
        c->SetHeight(cellH);
    }
    // In motion mode the position goes to MotionX/MotionY. An image's size is the cell size times
    // zoom/256, so a 64-pixel cell at zoom 384 gives a width of 96. Outside motion mode the
    // position is set and images size themselves.
    if (MotionMode) {
        c->MotionX = x;
        c->MotionY = y;
        if (tr.Kind == flImage) {
            c->Width = static_cast<int32_t>(std::clamp<int64_t>(int64_t{cellW} * zx / 256, 0, INT32_MAX));
            c->Height = static_cast<int32_t>(std::clamp<int64_t>(int64_t{cellH} * zy / 256, 0, INT32_MAX));
        }
    } else {
        c->SetLeft(x);
        c->SetTop(y);
        if (auto* img = dynamic_cast<TVobeCustomImage*>(c)) img->AutoSize();
    }
    SetPriorityOf(c, tr, tr.Kind == flImage);
    c->SetVisible(true);
    c->Invalidate();
    c->PositionChanged();
}

// i and n work as in ApplyImage.
void TFilmManager::ApplyRect(int32_t index, TRectFrameList& tr, int32_t t) {
    TVobeControl* c = MotionMode ? Target : Show(index, tr.Kind);
    if (!c) return;
    const int32_t n = tr.Duration, i = t - tr.AbsoluteStart();
    // The edges: right and bottom as position + size - 1.
    auto edge = [](int32_t pos, int32_t size) { return TCustomFrameList::SatAdd(pos, size - 1); };
    const int32_t left = tr.Interpolate(tr.ModeX, tr.StartPos.X, n, i, tr.EndPos.X);
    const int32_t top = tr.Interpolate(tr.ModeY, tr.StartPos.Y, n, i, tr.EndPos.Y);
    const int32_t right =
        tr.Interpolate(tr.ModeX, edge(tr.StartPos.X, tr.StartWidth), n, i, edge(tr.EndPos.X, tr.EndWidth));
    const int32_t bottom =
        tr.Interpolate(tr.ModeY, edge(tr.StartPos.Y, tr.StartHeight), n, i, edge(tr.EndPos.Y, tr.EndHeight));
    int32_t x = left, y = top;
    if (MotionMode && UseOffset) {
        x = TCustomFrameList::SatAdd(x, TCustomFrameList::SatAdd(BasePos.X, -Offset.X));
        y = TCustomFrameList::SatAdd(y, TCustomFrameList::SatAdd(BasePos.Y, -Offset.Y));
    }
    c->Invalidate();
    c->SetWidth(std::max(0, TCustomFrameList::SatAdd(right - left, 1)));
    c->SetHeight(std::max(0, TCustomFrameList::SatAdd(bottom - top, 1)));
    if (auto* bt = dynamic_cast<TBoxFrameList*>(&tr)) {
        c->SetAlpha(bt->Interpolate(0, bt->StartAlpha, n, i, bt->EndAlpha));
        c->SetColor(MixColour(tr, bt->StartColor, n, i, bt->EndColor));
        c->SetBorderWidth(bt->Interpolate(0, bt->StartBorderWidth, n, i, bt->EndBorderWidth));
        c->SetBorderColor(MixColour(tr, bt->StartBorderColor, n, i, bt->EndBorderColor));
    } else if (auto* ft = dynamic_cast<TFireFrameList*>(&tr)) {
        auto zoom = [](double z) { return static_cast<int32_t>(std::clamp(std::trunc(z * 256), -1e9, 1e9)); };
        c->SetZoomX(ft->Interpolate(ft->ZoomModeX, zoom(ft->StartZoomX), n, i, zoom(ft->EndZoomX)));
        c->SetZoomY(ft->Interpolate(ft->ZoomModeY, zoom(ft->StartZoomY), n, i, zoom(ft->EndZoomY)));
    } else if (auto* pt = dynamic_cast<TParticleFrameList*>(&tr)) {
        c->SetAlpha(pt->Interpolate(0, Alpha255(pt->StartAlpha), n, i, Alpha255(pt->EndAlpha)));
        if (auto* emitter = dynamic_cast<TVobeParticle*>(c)) {
            if (!emitter->FilmParams) emitter->FilmParams = std::make_unique<TParticleFilmParams>();
            TParticleFilmParams& fp = *emitter->FilmParams;
            const int32_t a = pt->Interpolate(0, pt->StartA, n, i, pt->EndA);
            const int32_t b = pt->Interpolate(0, pt->StartB, n, i, pt->EndB);
            const int32_t cc = pt->Interpolate(pt->ModeC, pt->StartC, n, i, pt->EndC);
            const int32_t d = pt->Interpolate(pt->ModeD, pt->StartD, n, i, pt->EndD);
            // A and B give the centre and range of the emission area: A = 100 and B = 40 give
            // XBase 80 and XRange 40. C and D do the same for Y. The parameter block is created on
            // first use.
            fp.XBase = a - b / 2;
            fp.XRange = b;
            fp.YBase = cc - d / 2;
            fp.YRange = d;
            fp.IntervalBase = pt->Interpolate(0, pt->StartE, n, i, pt->EndE);
            fp.IntervalRange = pt->Interpolate(0, pt->StartF, n, i, pt->EndF);
            emitter->SetParam(0, pt->InterpolateReal(0, pt->StartG, n, i, pt->EndG));
            emitter->SetParam(1, pt->InterpolateReal(0, pt->StartH, n, i, pt->EndH));
            emitter->SetParam(2, pt->InterpolateReal(0, pt->StartI, n, i, pt->EndI));
        }
    }
    const int32_t cw = tr.Interpolate(tr.ClipModeX, tr.StartClipSize.X, n, i, tr.EndClipSize.X);
    const int32_t ch = tr.Interpolate(tr.ClipModeY, tr.StartClipSize.Y, n, i, tr.EndClipSize.Y);
    // The clip position is written only when both sizes are at least 1; otherwise width and height
    // 0 switch clipping off.
    if (cw >= 1 && ch >= 1) {
        c->SetClipLeft(tr.Interpolate(tr.ClipModeX, tr.StartClipPos.X, n, i, tr.EndClipPos.X));
        c->SetClipTop(tr.Interpolate(tr.ClipModeY, tr.StartClipPos.Y, n, i, tr.EndClipPos.Y));
    }
    c->SetClipWidth(cw >= 1 && ch >= 1 ? cw : 0);
    c->SetClipHeight(cw >= 1 && ch >= 1 ? ch : 0);
    c->SetFlipH(tr.FlipH);
    c->SetFlipV(tr.FlipV);
    if (MotionMode) {
        c->MotionX = x;
        c->MotionY = y;
    } else {
        c->SetLeft(x);
        c->SetTop(y);
    }
    SetPriorityOf(c, tr, false);
    c->SetVisible(true);
    c->Invalidate();
    c->PositionChanged();
}

// Returns null for non-sound tracks or without a scene. A live component is reused. A track whose
// Previous is a sound track takes its chain head's component.
TVobeSound* TFilmManager::EnsureSound(int32_t index) {
    auto* tr = dynamic_cast<TSoundFrameList*>(Track(index));
    if (!tr || !Scene) return nullptr;
    TTrackPlay& p = FPlay[static_cast<size_t>(index)];
    if (auto* s = dynamic_cast<TVobeSound*>(Live(p))) return s;
    // A chain of sound tracks shares the one component of its first track.
    if (tr->Previous && tr->Previous->Kind == flSound) {
        TVobeSound* s = EnsureSound(tr->Previous->Index);
        p.Component = TObjectLink<TVobeObject>(s);
        return s;
    }
    auto* s = NewVobeObject<TVobeSound>(Scene);
    s->SetName(Scene->UniqueName(NamePrefix()));
    s->SetSource(p.File);
    // The volume is StartVolume * MasterVolume / 1000, so 800 at 500 gives 400. The sound starts
    // paused at index 0.
    s->SetVolume(static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{tr->StartVolume} * MasterVolume / 1000, 0, INT32_MAX)));
    s->SetBalance(tr->StartBalance);
    s->SetPaused(true);
    s->SetIndex(0);
    // The sound repeats when it is shorter than the track's duration in ms (600 ticks is 10000 ms,
    // longer than a 4000 ms sound). It also repeats when the track reaches the film's end and
    // holds a LoopStart inside (0, Length-1).
    const int32_t length = s->GetCount();
    const bool shorter = length < TicksMs(tr->Duration);
    const bool loopsBack =
        tr->End() >= Length && tr->Contains(LoopStart) && LoopStart > 0 && LoopStart < Length - 1;
    s->SetRepeat(shorter || loopsBack);
    p.Component = TObjectLink<TVobeObject>(s);
    return s;
}

// Volume and balance follow the track even while sound is off or the film is paused.
void TFilmManager::ApplySound(int32_t index, TSoundFrameList& tr, int32_t t) {
    TVobeSound* s = EnsureSound(index);
    if (!s) return;
    const int32_t n = tr.Duration, i = t - tr.AbsoluteStart();
    const int32_t v = tr.Interpolate(tr.VolumeMode, tr.StartVolume, n, i, tr.EndVolume);
    s->SetVolume(static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} * MasterVolume / 1000, 0, INT32_MAX)));
    s->SetBalance(tr.Interpolate(tr.BalanceMode, tr.StartBalance, n, i, tr.EndBalance));
    if (!SoundOn || Paused) {
        s->SetPaused(true);
        return;
    }
    // Where the chain's sound should be: the time since its first track started.
    const TCustomFrameList* first = &tr;
    while (first->Previous && first->Previous->Kind == flSound) first = first->Previous;
    // The expected position is measured from the start of the chain's first track. A head starting
    // at 120 with t = 300 gives 180 ticks, which is 3000 ms.
    const int32_t expected = TicksMs(int64_t{t} - first->AbsoluteStart());
    // When the time moves back from the last applied tick, the sound is paused for this call.
    if (Time >= 0 && t < Time) {
        s->SetPaused(true);
        return;
    }
    // A paused, stopped or idle sound is moved to the expected position and resumed. A playing one
    // is moved only when it drifts by SoundDriftLimit or more.
    if (s->GetPaused() || s->GetPlayState() == 2 || !s->GetPlaying()) {
        s->SetIndex(expected);
        s->SetPaused(false);
        if (s->GetPlayState() == 2) s->SetPlayState(0);
    } else if (s->Item && std::abs(int64_t{s->Item->GetPosition()} - expected) >= SoundDriftLimit) {
        s->Item->SetPosition(expected);
    }
}

// Returns whether the track holds t. A sound track also counts as outside on the film's last tick
// when the film has a length.
bool TFilmManager::Apply(int32_t index, int32_t t) {
    TCustomFrameList* tr = Track(index);
    if (!tr->Contains(t) || (tr->Kind == flSound && t >= Length - 1 && Length > 0)) {
        if (tr->Kind == flSound) {
            // Another track of the chain that holds the time keeps the shared sound going.
            if (auto* s = dynamic_cast<TVobeSound*>(Live(FPlay[static_cast<size_t>(index)]))) {
                const TCustomFrameList* c = tr;
                while (c->Previous && c->Previous->Kind == flSound) c = c->Previous;
                bool held = false;
                // Walks the whole chain from its head through Next; the shared sound stays on if
                // any other track of the chain holds t.
                for (; c && c->Kind == flSound && !held; c = c->Next) held = c != tr && c->Contains(t);
                if (!held) s->SetPaused(true);
            }
        } else if (!MotionMode && tr->Kind != flWipe) {
            Hide(index);
        }
        return false;
    }
    switch (tr->Kind) {
    case flImage:
    case flLabel:
    case flTile: ApplyImage(index, *static_cast<TCustomImageFrameList*>(tr), t); break;
    case flBox:
    case flParticle:
    case flFire: ApplyRect(index, *static_cast<TRectFrameList*>(tr), t); break;
    case flSound:
        if (!MotionMode) ApplySound(index, *static_cast<TSoundFrameList*>(tr), t);
        break;
    default: break;
    }
    return true;
}

// front counts the wipes that have already ended, mod 2, and picks the base in front. If several
// wipe tracks hold t, the last one in track order is used.
void TFilmManager::ApplyWipes(int32_t t) {
    TWipeFrameList* found = nullptr;
    int32_t front = 0;
    for (const auto& tr : Tracks) {
        if (tr->Kind != flWipe) continue;
        if (tr->Contains(t))
            found = static_cast<TWipeFrameList*>(tr.get());
        else if (int64_t{tr->End()} - 1 <= t)
            ++front;
    }
    front %= 2;
    if (found) {
        // The transition restarts only when a different wipe track than last time takes over.
        const bool restart = found != LastWipe;
        TSceneWipe* w = Scene->StartWipe(front, found->WipeKind, found->WipeReverse, restart,
                                         t - found->AbsoluteStart(), found->Duration);
        if (w) {
            w->SetParam(0, found->WipeParam0);
            w->SetParam(1, found->WipeParam1);
            w->SetMaskName(FPlay[static_cast<size_t>(found->Index)].File);
            w->Prepare();
        }
    } else {
        // Without a wipe, kind 0 is started; the restart flag is set only on the first call after
        // a wipe has ended.
        Scene->StartWipe(front, 0, false, LastWipe != nullptr, 0, 0);
    }
    LastWipe = found;
}

// In motion mode without a target nothing is applied, and Time keeps its old value.
void TFilmManager::SetTime(int32_t t) {
    if (MotionMode && !Target) return;
    for (int32_t i = 0; i < TrackCount(); ++i) Apply(i, t);
    // Wipes are applied only when the film owns its scene: outside motion mode and without a
    // cinema.
    if (!MotionMode && !Cinema && Scene) {
        bool wipes = false;
        for (const auto& tr : Tracks) wipes = wipes || tr->Kind == flWipe;
        if (wipes) ApplyWipes(t);
    }
    // Time is written last, so during this call ApplySound still compares against the previous
    // tick.
    Time = t;
}

// The size is always stored; it reaches the scene only when the film owns its scene.
void TFilmManager::SetSize(TPoint size) {
    Size = size;
    if (Scene && !MotionMode && !Cinema) {
        Scene->SetWidth(size.X);
        Scene->SetHeight(size.Y);
    }
}

void TFilmManager::SetBackColor(int32_t colour) {
    BackColor = colour;
    if (Scene && !MotionMode && !Cinema) Scene->SetColor(colour);
}

// Sound components are made ahead of their windows, outside motion mode only.
void TFilmManager::ApplyHeader() {
    if (!MotionMode && !Cinema && Scene) {
        SetSize(Size);
        SetBackColor(BackColor);
    }
    if (MotionMode) return;
    for (int32_t i = 0; i < TrackCount(); ++i)
        if (Track(i)->Kind == flSound) EnsureSound(i);
}

TCustomFrameList* TFilmManager::FirstTrack() const {
    for (const auto& t : Tracks)
        if (t->AbsoluteStart() == 0) return t.get();
    return nullptr;
}

bool TFilmManager::NeedsOwnScene() const {
    for (const auto& t : Tracks)
        if (t->Kind == flWipe || t->OtherBase) return true;
    return false;
}

// Turning sound back on resumes nothing here; the next SetTime does it through ApplySound.
void TFilmManager::SetSoundOn(bool flag) {
    SoundOn = flag;
    if (flag) return;
    for (int32_t i = 0; i < TrackCount(); ++i)
        if (Track(i)->Kind == flSound)
            if (auto* s = dynamic_cast<TVobeSound*>(TrackComponent(i))) s->SetPaused(true);
}

// Unpausing resumes a sound only when its track holds the last applied Time and sound is on.
// Tracks of one chain share a component, so several iterations may act on the same sound.
void TFilmManager::SetPaused(bool flag) {
    Paused = flag;
    for (int32_t i = 0; i < TrackCount(); ++i)
        if (Track(i)->Kind == flSound)
            if (auto* s = dynamic_cast<TVobeSound*>(TrackComponent(i))) {
                if (flag)
                    s->SetPaused(true);
                else if (Track(i)->Contains(Time) && SoundOn)
                    s->SetPaused(false);
            }
}

} // namespace vobe

/*
 * Plays a film inside a control by holding a film manager and a private scene that share the
 * cinema's size. SetSource reads the film from a game file. It puts the film either in the private
 * scene, drawn into the cinema's surface, or straight into the scene that owns the cinema. Each
 * Update advances ElapsedMs by FrameDelta, turns it into a film tick through FrameRate, and
 * handles the end, repeating and the end event. WarmUp holds the time still for two updates after
 * a load or seek. SaveToStream and LoadFromStream must keep the same field order, and newer fields
 * are read only for later stream versions.
 */
#include "components/vobe_cinema.h"

#include <algorithm>
#include <cmath>

#include "archive/stream.h"
#include "components/film_manager.h"
#include "components/vask_man.h"
#include "core/error.h"
#include "framework/vobe_base_list.h"
#include "platform/globals.h"

namespace vobe {

TVobeCinema::TVobeCinema(TVobeBaseList* owner)
    : TVobeControl(owner), Scene(std::make_unique<TVobeBaseListCinema>(this)) {}

TVobeCinema::~TVobeCinema() {
    // The film's components go first, while the scenes they stand in still exist.
    FreeFilm();
    Scene.reset();
}

void TVobeCinema::FreeFilm() {
    // Film is moved out before Clear, so the cinema already has no film while the film's
    // components are being cleared.
    if (!Film) return;
    std::unique_ptr<TFilmManager> f = std::move(Film);
    f->Clear();
}

bool TVobeCinema::OwnScene() const {
    return Film && Film->Scene == Scene.get();
}

int32_t TVobeCinema::TickOf(int64_t ms) const {
    // Converts milliseconds to ticks and rounds to the nearest tick, with ties going to even. At
    // 60 ticks per second, 1000 ms gives 60 and 25 ms (1.5 ticks) gives 2. A FrameRate of zero or
    // less counts as 1.
    const double v = std::nearbyint(static_cast<double>(ms) / (1000.0 / std::max(FrameRate, 1)));
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

void TVobeCinema::SetSource(const std::string& v) {
    // The repaint comes before the equality check, so setting the same source still repaints but
    // keeps the film and its position.
    Invalidate();
    if (v == Source) return;
    Source = v;
    FreeFilm();
    TMemoryStream m;
    // An empty source, or a file that cannot be read, leaves the cinema with no film after the
    // reset below.
    const bool isFile = !v.empty() && ReadGameFile(v, m);
    ElapsedMs = 0;
    Ended = false;
    // With WarmUp at 2, the next Update always calls SetTime, and the first two Updates do not
    // advance ElapsedMs.
    WarmUp = 2;
    if (isFile) {
        auto film = std::make_unique<TFilmManager>();
        film->MasterVolume = Volume;
        m.SetPosition(0);
        film->LoadFromStream(m, v); // a damaged film raises its error here; the cinema keeps none
        // A film that needs its own bases, or that has a background colour (BackColor not below
        // zero), plays in the private scene.
        if (film->NeedsOwnScene() || film->BackColor >= 0) {
            film->SetScene(Scene.get());
        } else {
            // The film's components become this cinema's children in the scene it stands in.
            film->SetScene(Owner);
            film->Cinema = this;
        }
        film->SetPaused(Paused || AniPaused);
        Film = std::move(film);
        // These overrides also resize the private scene to the film's size before ApplyHeader
        // runs.
        SetWidth(Film->Size.X);
        SetHeight(Film->Size.Y);
        Film->ApplyHeader();
    }
    Scene->Update();
    Invalidate();
}

void TVobeCinema::SetWidth(int32_t v) {
    TVobeControl::SetWidth(v);
    Scene->SetWidth(std::max(v, 0));
}

void TVobeCinema::SetHeight(int32_t v) {
    TVobeControl::SetHeight(v);
    Scene->SetHeight(std::max(v, 0));
}

void TVobeCinema::SetPaused(bool v) {
    Paused = v;
    if (Film) Film->SetPaused(Paused || AniPaused);
}

void TVobeCinema::SetAniPaused(bool v) {
    TVobeControl::SetAniPaused(v);
    if (Film) Film->SetPaused(Paused || AniPaused);
}

void TVobeCinema::SetVolume(int32_t v) {
    Volume = std::max(v, 0);
    if (Film) Film->MasterVolume = Volume;
}

void TVobeCinema::SetRepeat(bool v) {
    Repeat = v;
    if (v) Ended = false;
}

int32_t TVobeCinema::GetIndex() {
    // A negative film time reads as 0.
    return Film ? std::max(Film->Time, 0) : 0;
}

void TVobeCinema::SetIndex(int32_t v) {
    // Converts a frame to milliseconds in 64 bits, clamped to the 32-bit range. Frame 30 at 60
    // ticks per second gives 500 ms.
    const int64_t ms = int64_t{v} * 1000 / std::max(FrameRate, 1);
    ElapsedMs = static_cast<int32_t>(std::clamp<int64_t>(ms, INT32_MIN, INT32_MAX));
    Ended = false;
    WarmUp = 2;
}

int32_t TVobeCinema::GetCount() {
    return Film ? Film->Length : 0;
}

// A film exists, it is not at its end, and neither pause is set.
bool TVobeCinema::GetPlaying() {
    // A film of length 0 gives GetCount() - 1 = -1, so it never counts as playing.
    return Film && GetIndex() < GetCount() - 1 && !Paused && !AniPaused;
}

bool TVobeCinema::Update() {
    if (TVobeControl::Update()) return true;
    if (!Film) return false;
    // Sound stops under either pause. The animation pause still reaches SetTime below, but time
    // does not advance.
    Film->SetSoundOn(!Paused && !AniPaused);
    if (Paused) return false;
    if (!Ended && !AniPaused && WarmUp < 1)
        ElapsedMs =
            static_cast<int32_t>(std::clamp<int64_t>(int64_t{ElapsedMs} + FrameDelta, INT32_MIN, INT32_MAX));
    const int32_t length = Film->Length;
    int32_t frame = TickOf(ElapsedMs);
    if (frame >= length) {
        if (!Repeat) {
            // With AutoScrap set, the end returns true, just as a true result from the base Update
            // does.
            if (AutoScrap) return true;
            // Ended makes the end event post only once, and the last frame is then held.
            if (!Ended) PostEvent(PR_ONPLAYEND, PlayEndHandler);
            Ended = true;
            frame = length - 1;
        } else {
            // Around again, continuing at the film's loop start.
            frame = static_cast<int32_t>(std::min<int64_t>(
                int64_t{frame} % std::max(length, 1) + Film->LoopStart, int64_t{length} - 1));
            ElapsedMs = static_cast<int32_t>(std::clamp(
                std::nearbyint(frame * 1000.0 / std::max(FrameRate, 1)), -2147483648.0, 2147483647.0));
        }
    }
    // A frame that has not changed is set again only on the first warm-up update.
    if (WarmUp == 2 || frame != Film->Time) Film->SetTime(frame);
    if (WarmUp > 0) --WarmUp;
    if (OwnScene()) {
        // Its bases report their dirty rectangles on this cinema's base as well; a transition in
        // the film repaints the whole cinema.
        Scene->Update();
        if (Scene->Wipe) Invalidate();
    }
    return false;
}

void TVobeCinema::Draw() {
    TCustomDIBX* s = GetSurface();
    if (s && OwnScene()) {
        // The part of the cinema being redrawn is redrawn in the film's front base, which draws
        // into this cinema's surface.
        TVobeBase* front = Scene->FrontBase();
        const TRect r = IntersectRect(s->GetClipRect(), GetScreenRect());
        // The qualified call uses the base class AddDirtyRect and skips any override in the front
        // base.
        if (!r.IsEmpty()) front->TVobeBase::AddDirtyRect(r);
        front->Draw();
        // Both bases' dirty lists are emptied after drawing, so the same areas are not drawn again
        // on the next frame.
        Scene->Base0->Dirty.Clear();
        Scene->Base1->Dirty.Clear();
    }
    DrawChildren();
}

TVobeObject* TVobeCinema::HitTest(TPoint p, TAcceptSet acceptSet) {
    if (!GetVisible() || !GetScreenRect().Contains(p.X, p.Y)) return nullptr;
    // Children are scanned from last to first, so the child drawn last is tested first.
    for (size_t i = Children.size(); i-- > 0;) {
        if (IsReservedName(Children[i]->Name)) continue;
        if (TVobeObject* hit = Children[i]->HitTest(p, acceptSet)) return hit;
    }
    // IgnoreMouse picks one bit of acceptSet, and values above 7 never hit the cinema itself.
    return IgnoreMouse <= 7 && ((acceptSet >> IgnoreMouse) & 1) ? this : nullptr;
}

void TVobeCinema::ReleaseSurfaces() {
    TVobeControl::ReleaseSurfaces();
    Scene->ReleaseSurfaces();
}

void TVobeCinema::RestoreSurfaces() {
    TVobeControl::RestoreSurfaces();
    Scene->RestoreSurfaces();
    // Setting the current time again applies the film's state to the restored surfaces.
    if (Film && Film->Time >= 0) Film->SetTime(Film->Time);
}

void TVobeCinema::SaveToStream(TStream& s) {
    // This order must match LoadFromStream field for field.
    TVobeControl::SaveToStream(s);
    WriteStr(s, Source);
    WriteBool(s, Repeat);
    WriteBool(s, Paused);
    WriteBool(s, AutoScrap);
    WriteStr(s, PlayEndHandler);
    WriteStr(s, IdleHandler);
    WriteInt32(s, GetIndex());
    WriteBool(s, RewindOnLoad);
    WriteInt32(s, Volume);
    WriteBool(s, MuteOnLoad);
    WriteBool(s, Ended);
}

void TVobeCinema::LoadFromStream(TStream& s, int32_t version) {
    TVobeControl::LoadFromStream(s, version);
    const std::string source = ReadStr(s);
    try {
        // SetSource runs before SetPaused below, so the pause reaches the newly loaded film.
        SetSource(source);
    } catch (const EVobeError&) {
        // A film damaged since the save keeps the save loadable: the cinema shows nothing.
    }
    Repeat = ReadBool(s);
    SetPaused(ReadBool(s));
    AutoScrap = ReadBool(s);
    PlayEndHandler = ReadStr(s);
    if (version > 103) IdleHandler = ReadStr(s);
    if (version > 116) {
        const int32_t position = ReadInt32(s);
        RewindOnLoad = ReadBool(s);
        // A saved position is restored only when it is greater than 0 and RewindOnLoad is off.
        // Otherwise the film starts at 0.
        if (position > 0 && !RewindOnLoad) SetIndex(position);
    }
    if (version > 128) {
        Volume = ReadInt32(s);
        MuteOnLoad = ReadBool(s);
        if (MuteOnLoad) Volume = 0;
        SetVolume(Volume);
    }
    if (version > 132) Ended = ReadBool(s);
}

} // namespace vobe

/*
 * Plays a film on one control, one step per frame. Elapsed time grows by FrameDelta, turns into
 * ticks, wraps or stops at the film's end and is applied to the film. The two warm-up steps set
 * the film's base position and priority on the first step and hold time still until the third.
 * Once warmed up, an offset film follows the control when it moves. TVobeMotionParticle has no
 * warm-up and no loop.
 */
#include "framework/vobe_motion.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "framework/vobe_object.h"
#include "platform/globals.h"

namespace vobe {

namespace {

TMotionFilmMaker FilmMaker = nullptr;

} // namespace

void RegisterMotionFilmMaker(TMotionFilmMaker make) {
    FilmMaker = make;
}

std::unique_ptr<IMotionFilm> NewMotionFilm() {
    return FilmMaker ? FilmMaker() : std::make_unique<IMotionFilm>();
}

int32_t MsToTicks(int32_t ms) {
    // Ticks of 1/60 s: 50 ms is 3.0 ticks and 60 ms is 3.6, which rounds to 4.
    return static_cast<int32_t>(std::nearbyint(ms / MotionTickMs));
}

int32_t TicksToMs(int32_t ticks) {
    // Clamped before the cast, so a huge tick count saturates at the int32 limits.
    return static_cast<int32_t>(
        std::clamp(std::nearbyint(ticks * MotionTickMs), double(INT32_MIN), double(INT32_MAX)));
}

TVobeMotion::TVobeMotion() : Film(NewMotionFilm()) {}

TVobeMotion::~TVobeMotion() {
    if (TVobeControl* t = GetTarget()) {
        t->MotionX = 0;
        t->MotionY = 0;
        t->MotionPriority = 0;
    }
}

void TVobeMotion::Load(const std::string& fileName) {
    Film->LoadFromFile(fileName);
    Rewind();
}

void TVobeMotion::Rewind() {
    ElapsedMs = 0;
    WarmUp = 2;
    Finished = false;
}

bool TVobeMotion::Step() {
    TVobeControl* t = GetTarget();
    if (!t) return false;
    const bool offset = Film->FilmUsesOffset();
    const int32_t left = t->GetLeft(), top = t->GetTop();
    bool moved = false;
    // After warm-up, a control moved since the last step re-bases an offset film and revives a
    // finished one, forcing SetTime below.
    if (WarmUp <= 0 && offset && (left != LastLeft || top != LastTop)) {
        Film->SetFilmBasePos({left, top});
        Finished = false;
        moved = true;
    }
    if (Finished) return false;
    if (WarmUp == 2) {
        Film->SetFilmBasePos(offset ? TPoint{left, top} : TPoint{});
        Film->SetFilmPriorityBase(t->Priority);
        LastLeft = left;
        LastTop = top;
    }
    // Time stands still during the first two steps and while the control's animation is paused;
    // the sum is clamped to 0..INT32_MAX.
    if (WarmUp < 1 && !t->GetAniPaused())
        ElapsedMs = static_cast<int32_t>(std::clamp<int64_t>(int64_t{ElapsedMs} + FrameDelta, 0, INT32_MAX));
    Frame = MsToTicks(ElapsedMs);
    bool result = false;
    const int32_t length = Film->FilmLength();
    if (Frame >= length) {
        if (t->GetRepeat()) {
            // Example: length 60, loop start 10 and frame 65 give 65 % 60 + 10 = 15; ElapsedMs is
            // then reset to match the wrapped frame.
            Frame = length > 0 ? std::min(Frame % length + Film->FilmLoopStart(), length - 1) : 0;
            Frame = std::max(Frame, 0);
            ElapsedMs = TicksToMs(Frame);
        } else {
            Frame = length - 1;
            Finished = true;
            result = true;
        }
    }
    // The film is only told the time on the first step, on a change of frame or after a move.
    if (WarmUp == 2 || Frame != Film->FilmTime() || moved) Film->SetTime(Frame);
    if (WarmUp > 0) --WarmUp;
    LastLeft = t->GetLeft();
    LastTop = t->GetTop();
    return result;
}

void TVobeMotion::Reapply() {
    if (Frame >= 0 && Frame < Film->FilmLength()) Film->SetTime(Frame);
}

bool TVobeMotionParticle::Step() {
    TVobeControl* t = GetTarget();
    if (!t) return false;
    // The priority base is taken while no time has elapsed yet.
    if (ElapsedMs == 0) Film->SetFilmPriorityBase(t->Priority);
    Film->SetFilmBasePos(Film->FilmUsesOffset() ? TPoint{t->GetLeft(), t->GetTop()} : TPoint{});
    Frame = MsToTicks(ElapsedMs);
    bool result = false;
    const int32_t length = Film->FilmLength();
    if (Frame >= length) {
        Frame = length - 1;
        result = true;
    }
    Film->SetTime(Frame);
    ElapsedMs = static_cast<int32_t>(std::clamp<int64_t>(int64_t{ElapsedMs} + FrameDelta, 0, INT32_MAX));
    // Leaving the parent ends a particle just as reaching the film's end does.
    if (!result && t->HasLeftParent()) result = true;
    return result;
}

} // namespace vobe

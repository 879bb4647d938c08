/*
 * Runs a particle emitter and its particles. The emitter's Update is a three-state machine (start
 * with pre-roll, emitting, draining) that turns frame time into whole 16 ms steps for Simulate,
 * which first advances every live particle and then spawns the due ones. Each particle copies the
 * emitter's motion type and parameters, randomizes its copy in Start, and moves in Advance until
 * HasLeftParent sets Ended; its own Update then unlinks it. Emitter and particles point at each
 * other, so whichever goes first clears the other's link and the shared motion's target.
 */
#include "components/vobe_particle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "archive/stream.h"
#include "components/vask_man.h"
#include "components/vobe_box.h"
#include "core/error.h"
#include "framework/vobe_base_list.h"
#include "framework/vobe_motion.h"
#include "platform/globals.h"
#include "values/param.h"
#include "values/vobe_parser.h"

namespace vobe {

namespace {

constexpr long double TwoPi = 2 * std::numbers::pi_v<long double>;

// A uniform value in [0, 1) from the system's generator.
long double Random01() {
    return static_cast<long double>(RandomInt(1 << 30)) / (1 << 30);
}

// Clamps to the int32 range, with NaN giving 0; e.g. 3e9 gives 2147483647, so the ms and
// coordinate sums below cannot overflow.
int32_t Sat(long double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int32_t>(std::clamp<long double>(v, INT32_MIN, INT32_MAX));
}

// Rounded half to even, as the whole player rounds.
int32_t RoundInt(long double v) {
    return Sat(std::nearbyint(v));
}

int32_t TruncInt(long double v) {
    return Sat(std::trunc(v));
}

} // namespace

// ---- TVobeParticle -------------------------------------------------------------------------------

TVobeParticle::TVobeParticle(TVobeBaseList* owner)
    : TVobeControl(owner), SpawnX(std::make_unique<TVobeParser>()), SpawnY(std::make_unique<TVobeParser>()),
      SpawnInterval(std::make_unique<TVobeParser>()), Pictures(std::make_unique<TVobeImageList>()) {}

TVobeParticle::~TVobeParticle() {
    // The particles are children and go with the emitter; they must not reach back into it.
    for (TVobeParticleImages* p : Particles) p->Emitter = nullptr;
    Particles.clear();
    if (ParticleMotion) ParticleMotion->SetTarget(nullptr);
}

// Emitter is cleared before each particle is freed because a still-linked particle's destructor
// erases itself from Particles, which would change the vector under this loop; with an owner,
// freeing is left to its deferred MarkDeleted.
void TVobeParticle::DropParticles() {
    for (TVobeParticleImages* p : Particles) {
        p->Emitter = nullptr;
        p->Ended = true;
        if (Owner)
            Owner->MarkDeleted(p);
        else
            delete p;
    }
    Particles.clear();
}

// An unchanged source keeps the running emission. Otherwise everything of the old source goes, and
// a name that is neither a picture list nor a motion leaves the emitter with neither. State 0
// restarts emission, pre-roll included.
void TVobeParticle::SetSource(const std::string& v) {
    if (v == Source) return;
    Source = v;
    DropParticles();
    Pictures->Clear();
    if (ParticleMotion) ParticleMotion->SetTarget(nullptr);
    ParticleMotion.reset();
    if (IsPictureFile(v)) {
        Pictures->Load(this, v, true);
    } else if (IsMotionFile(v)) {
        ParticleMotion = std::make_unique<TVobeMotionParticle>();
        ParticleMotion->Load(v);
    }
    State = 0;
}

void TVobeParticle::SetPartMotion(int32_t v) {
    // Only the low byte is kept, e.g. 257 becomes 1; live particles keep the type they copied at
    // spawn.
    const uint8_t m = static_cast<uint8_t>(v);
    if (m == PartMotion) return;
    PartMotion = m;
    State = 0;
}

long double TVobeParticle::GetParam(int32_t index) {
    return index >= 0 && index < 3 ? Params[static_cast<size_t>(index)] : 0;
}

void TVobeParticle::SetParam(int32_t index, long double value) {
    if (index >= 0 && index < 3) Params[static_cast<size_t>(index)] = value;
}

// With a motion, until it has finished; otherwise while neither pause is set.
bool TVobeParticle::GetPlaying() {
    if (ParticleMotion) return !ParticleMotion->IsFinished();
    return !Paused && !AniPaused;
}

bool TVobeParticle::Evaluate(TVobeParser& p, int32_t& value) {
    try {
        p.Execute();
        TCustomParam* r = p.Result();
        if (!r) return false;
        value = r->GetAsInt();
        return true;
    } catch (const EVobeError&) {
        return false;
    }
}

TVobeParticleImages* TVobeParticle::Spawn(int32_t x, int32_t y) {
    auto* p = NewVobeObject<TVobeParticleImages>(Owner);
    if (Owner) p->SetName(Owner->UniqueName(std::string(1, ReservedNameMark) + Name + ReservedNameMark));
    Particles.push_back(p);
    p->Emitter = this;
    p->SetIgnoreMouse(imNone);
    p->PartMotion = PartMotion;
    p->SetParent(this);
    p->SetLeft(x);
    p->SetTop(y);
    p->SetAlpha(Alpha);
    // Each particle gets its own copy because Start randomizes it in place, and the emitter's
    // values must stay as set.
    p->Params = Params;
    if (Pictures->Count() > 0) p->SetIndex(0);
    p->Start();
    return p;
}

void TVobeParticle::Simulate(int32_t n, bool emit) {
    n = std::max(n, 0);
    if (emit) Countdown = Sat(static_cast<long double>(Countdown) - int64_t{n} * StepMs);
    // A frame shorter than one step moves nothing.
    if (n > 0)
        for (size_t i = Particles.size(); i-- > 0;)
            if (i < Particles.size()) Particles[i]->Advance(n);
    if (!emit || PartMotion == 0) return;
    // Spawning runs after the existing particles have moved, so each new one is advanced only by
    // its own remaining share t. Trace with Countdown 10, n = 3 and 16 ms intervals: Countdown
    // becomes -38 and t 48; the spawns leave (Countdown, t) at (-22, 32), (-6, 16), (10, 0),
    // advancing the new particles 2, 1 and 0 steps, and the loop stops once Countdown is positive.
    int64_t t = int64_t{n} * StepMs;
    while (Countdown <= 0) {
        int32_t x = 0, y = 0, interval = 16;
        if (FilmParams) {
            const TParticleFilmParams& f = *FilmParams;
            x = Sat(static_cast<long double>(f.XBase) + RandomInt(f.XRange));
            y = Sat(static_cast<long double>(f.YBase) + RandomInt(f.YRange));
            // At least 2 ms, so every spawn raises Countdown and the loop always ends.
            interval =
                std::max(2, Sat(static_cast<long double>(f.IntervalBase) + RandomInt(f.IntervalRange)));
        } else {
            Evaluate(*SpawnX, x);
            Evaluate(*SpawnY, y);
            int32_t v;
            interval = Evaluate(*SpawnInterval, v) ? std::max(2, v) : 16;
        }
        Countdown = Sat(static_cast<long double>(Countdown) + interval);
        t -= interval;
        // At the cap the spawn is skipped, not delayed: its interval and random draws are already
        // spent.
        if (Particles.size() >= MaxParticles) continue;
        TVobeParticleImages* p = Spawn(x, y);
        if (t > 0) p->Advance(static_cast<int32_t>(std::min<int64_t>(t / StepMs, INT32_MAX)));
    }
}

bool TVobeParticle::Update() {
    if (TVobeControl::Update()) return true;
    if (AniPaused) return false;
    switch (State) {
    case 0: {
        State = 1;
        // Countdown 0 makes the first spawn immediate. The pre-roll splits into whole steps and a
        // remainder, e.g. PreRoll 100 runs 6 steps now and carries Accum 4 into the next frame.
        Countdown = 0;
        const int32_t preRoll = std::max(PreRoll, 0);
        Accum = preRoll % StepMs;
        Simulate(preRoll / StepMs, true);
        break;
    }
    case 1:
        // E.g. Accum 4 plus a 33 ms frame gives 37, so 2 steps run and 5 ms is carried. A Duration
        // of 0 or below never counts down, so emission is endless.
        Accum = Sat(static_cast<long double>(Accum) + FrameDelta);
        Simulate(Accum / StepMs, true);
        Accum %= StepMs;
        if (Duration > 0) {
            Duration = Sat(static_cast<long double>(Duration) - FrameDelta);
            if (Duration <= 0) State = 2;
        }
        break;
    default:
        // Draining spawns nothing and returns true once the last particle has gone.
        if (Particles.empty()) return true;
        Accum = Sat(static_cast<long double>(Accum) + FrameDelta);
        Simulate(Accum / StepMs, false);
        Accum %= StepMs;
        break;
    }
    return false;
}

void TVobeParticle::ReleaseSurfaces() {
    TVobeControl::ReleaseSurfaces();
    Pictures->ReleaseSurfaces();
}

void TVobeParticle::RestoreSurfaces() {
    TVobeControl::RestoreSurfaces();
    Pictures->RestoreSurfaces();
}

void TVobeParticle::SaveToStream(TStream& s) {
    TVobeControl::SaveToStream(s);
    SpawnX->SaveToStream(s);
    SpawnY->SaveToStream(s);
    SpawnInterval->SaveToStream(s);
    WriteStr(s, Source);
    WriteByte(s, PartMotion);
    for (long double p : Params) WriteExtended(s, p);
    WriteInt32(s, Alpha);
    WriteInt32(s, PreRoll);
    WriteStr(s, IdleHandler);
    WriteBool(s, Paused);
    WriteInt32(s, Duration);
}

void TVobeParticle::LoadFromStream(TStream& s, int32_t version) {
    TVobeControl::LoadFromStream(s, version);
    SpawnX->LoadFromStream(s);
    SpawnY->LoadFromStream(s);
    SpawnInterval->LoadFromStream(s);
    SetSource(ReadStr(s));
    PartMotion = ReadByte(s);
    for (long double& p : Params) p = ReadExtended(s);
    Alpha = ReadInt32(s);
    // Older streams lack these four fields, which then keep their current values.
    if (version > 103) {
        PreRoll = ReadInt32(s);
        IdleHandler = ReadStr(s);
        Paused = ReadBool(s);
        Duration = ReadInt32(s);
    }
    State = 0;
}

// ---- TVobeParticleImages -------------------------------------------------------------------------

TVobeParticleImages::TVobeParticleImages(TVobeBaseList* owner) : TVobeCustomImages(owner) {}

TVobeParticleImages::~TVobeParticleImages() {
    DropLent();
    // A particle still linked to its emitter removes itself from the emitter's list and clears the
    // shared motion's target if it is this particle.
    if (!Emitter) return;
    std::erase(Emitter->Particles, this);
    if (TVobeMotion* m = Emitter->ParticleMotion.get(); m && m->GetTarget() == this) m->SetTarget(nullptr);
}

long double TVobeParticleImages::GetParam(int32_t index) {
    return index >= 0 && index < 3 ? Params[static_cast<size_t>(index)] : 0;
}

void TVobeParticleImages::SetParam(int32_t index, long double value) {
    if (index >= 0 && index < 3) Params[static_cast<size_t>(index)] = value;
}

TVobeImageList* TVobeParticleImages::GetImageList() {
    return Emitter ? Emitter->Pictures.get() : nullptr;
}

void TVobeParticleImages::Start() {
    SetOffsetX(Width / 2);
    SetOffsetY(Height / 2);
    long double& p1 = Params[0];
    long double& p2 = Params[1];
    long double& p3 = Params[2];
    switch (PartMotion) {
    // Type 1: E[3] is a phase speed per step in [0.02, 0.04), p1 the fall per step (0.2 when not
    // positive), and the sway width p2 gets a random extra E[2] below p3 - p2 when p3 exceeds p2.
    case 1:
        X0 = Left;
        Y0 = Top;
        E[2] = 0;
        E[3] = Random01() * 0.02L + 0.02L;
        if (p1 <= 0) p1 = 0.2L;
        if (p3 > p2) E[2] = Random01() * (p3 - p2);
        break;
    case 2: {
        X0 = Left;
        Y0 = Top;
        E[4] = Random01() * TwoPi;
        E[5] = p1 + 0.1L;
        SetLeft(RoundInt(E[5] * std::cos(E[4])) + X0);
        SetTop(RoundInt(E[5] * std::sin(E[4])) + Y0);
        // The distance to the emitter's corner farthest from the origin.
        const long double w = Emitter ? Emitter->Width : 0, h = Emitter ? Emitter->Height : 0;
        // E.g. in a 200 x 100 emitter with the spawn point at (50, 30): dx = 150, dy = 70, and
        // E[6] is about 165.5, the radius at which HasLeftParent ends the particle.
        const long double dx = std::max<long double>(std::abs(X0 - 0.0L), std::abs(w - X0));
        const long double dy = std::max<long double>(std::abs(Y0 - 0.0L), std::abs(h - Y0));
        E[6] = std::sqrt(dx * dx + dy * dy);
        // The turn per step is spread over [0.7 p3, p3).
        p3 = Random01() * 0.3L * p3 + 0.7L * p3;
        break;
    }
    case 3:
        // Type 3 picks its horizontal speed between p2 and p3; E[0] holds the exact x and Y0 the
        // launch height.
        p2 = (p3 - p2) * Random01() + p2;
        E[0] = Left;
        Y0 = Top;
        break;
    case 4:
        X0 = Left;
        E[1] = Top;
        // Type 4: E[2] is the horizontal radius in [0.475 p2, 0.5 p2) and E[5] the phase speed in
        // [p3/2, p3).
        E[2] = Random01() * (p2 / 2 * 0.05L) + p2 / 2 * 0.95L;
        E[5] = Random01() * p3 / 2 + p3 / 2;
        break;
    default: Ended = true; break;
    }
}

bool TVobeParticleImages::HasLeftParent() {
    if (!Emitter) return true;
    const int64_t left = GetLocalLeft(), top = GetLocalTop();
    switch (PartMotion) {
    case 1: return top >= Emitter->Height;
    case 2: return E[5] >= E[6];
    case 3:
        if (Params[1] >= 0) return left >= Emitter->Width || top + Height < 0;
        return left + Width < 0 || top + Height < 0;
    case 4: return top + Height < 0;
    default: return true;
    }
}

void TVobeParticleImages::Advance(int32_t n) {
    if (Ended) return;
    TotalMs = Sat(static_cast<long double>(TotalMs) + int64_t{n} * TVobeParticle::StepMs);
    const long double p1 = Params[0], p2 = Params[1], p3 = Params[2];
    switch (PartMotion) {
    case 1:
        E[4] += E[3] * n;
        SetLeft(RoundInt(std::sin(E[4]) * (p2 + E[2])) + X0);
        // Whole pixels of fall move to Top and the fraction stays in E[1]; e.g. p1 0.2 over 3
        // steps leaves 0.6, and 3 more steps give 1.2, moving Top by 1 and keeping 0.2.
        E[1] += n * p1;
        if (E[1] >= 1) {
            const long double whole = std::trunc(E[1]);
            SetTop(Sat(Top + whole));
            E[1] -= whole;
        }
        break;
    case 2:
        // The radius is scaled by p2 for all but the last of the n steps before placing, and once
        // more after it, so one call scales it by p2 to the n.
        if (n > 1) E[5] *= std::pow(p2, static_cast<long double>(n - 1));
        // Written as a negated comparison so that a NaN or infinite radius also ends the particle.
        if (!(std::abs(E[5]) <= INT32_MAX)) {
            Ended = true;
            return;
        }
        SetLeft(RoundInt(std::cos(E[4]) * E[5]) + X0);
        SetTop(RoundInt(std::sin(E[4]) * E[5]) + Y0);
        E[5] *= p2;
        E[4] += p3;
        break;
    case 3:
        // Height follows a parabola in the step count E[1]; e.g. p1 0.05 after 10 steps puts the
        // particle 5 px above Y0.
        E[0] += n * p2;
        SetLeft(TruncInt(E[0]));
        E[1] += n;
        SetTop(Sat(static_cast<long double>(Y0) - std::trunc(p1 * E[1] * E[1])));
        break;
    case 4: {
        E[4] += n * E[5];
        if (E[4] > TwoPi) E[4] -= TwoPi;
        // g runs from 0.5 to 1 over the phase and drives zoom (128 to 256), sway width and
        // priority (-1000 to 1000); e.g. phase 0 gives g 1, zoom 256 and priority 1000.
        const long double g = std::abs(std::cos(E[4] / 2)) / 2 + 0.5L;
        SetZoomX(RoundInt(g * 256));
        SetZoomY(RoundInt(g * 256));
        SetLeft(TruncInt(g * std::sin(E[4]) * E[2]) + X0);
        E[1] -= p1;
        SetTop(TruncInt(E[1]));
        SetPriority(RoundInt((g - 0.5L) / 0.5L * 2000 - 1000));
        break;
    }
    default: Ended = true; return;
    }
    if (HasLeftParent()) Ended = true;
}

bool TVobeParticleImages::Update() {
    TVobeMotion* m = Emitter ? Emitter->ParticleMotion.get() : nullptr;
    if (!Ended && m) {
        // The emitter's one motion plays on each particle at that particle's own age.
        m->SetTarget(this);
        m->ElapsedMs = TotalMs;
        if (m->Step()) Ended = true;
    } else if (!Ended) {
        TVobeCustomImages::Update();
    }
    // Once ended, the particle unlinks itself from the emitter and the shared motion, and returns
    // true on this and every later call.
    if (!Ended) return false;
    if (Emitter) {
        std::erase(Emitter->Particles, this);
        if (m && m->GetTarget() == this) m->SetTarget(nullptr);
    }
    Emitter = nullptr;
    return true;
}

} // namespace vobe

// Motions: a film of the motion kind played on one control (position, zoom, fade, frames). The control
// owns its motion and steps it once per frame. The film itself is played by the film manager of the
// components, which the framework makes through the film maker registered at start-up; without one a
// motion plays an empty film.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/containers.h"

namespace vobe {

class TVobeControl;

// What a motion needs of the film it plays (times in ticks of 1/60 s).
class IMotionFilm {
public:
    virtual ~IMotionFilm() = default;
    virtual void LoadFromFile(const std::string&) {}
    virtual int32_t FilmLength() { return 0; }
    virtual int32_t FilmLoopStart() { return 0; }
    virtual bool FilmUsesOffset() { return false; }
    // The time last applied (-1 before the first).
    virtual int32_t FilmTime() { return FTime; }
    virtual void SetTime(int32_t t) { FTime = t; }
    virtual void SetFilmTarget(TVobeControl* target) { FTarget = target; }
    virtual TVobeControl* FilmTarget() { return FTarget; }
    virtual void SetFilmBasePos(TPoint) {}
    virtual void SetFilmPriorityBase(int32_t) {}

private:
    int32_t FTime = -1;
    TVobeControl* FTarget = nullptr;
};

// Makes the film of a motion (motion mode set).
using TMotionFilmMaker = std::unique_ptr<IMotionFilm> (*)();
void RegisterMotionFilmMaker(TMotionFilmMaker make);
std::unique_ptr<IMotionFilm> NewMotionFilm();

// One film tick in milliseconds, and a time in ms as ticks (rounded, halves to even).
constexpr double MotionTickMs = 1000.0 / 60.0;
int32_t MsToTicks(int32_t ms);
int32_t TicksToMs(int32_t ticks);

class TVobeMotion {
public:
    TVobeMotion();
    virtual ~TVobeMotion();
    TVobeMotion(const TVobeMotion&) = delete;
    TVobeMotion& operator=(const TVobeMotion&) = delete;

    std::unique_ptr<IMotionFilm> Film;
    int32_t ElapsedMs = 0;
    int32_t WarmUp = 2; // steps left before time runs
    bool Finished = false;
    int32_t Frame = 0; // the film time last computed (ticks)
    int32_t LastLeft = 0, LastTop = 0;

    void Load(const std::string& fileName);
    // Back to the loaded state: the first frame is shown again at the next step.
    void Rewind();
    TVobeControl* GetTarget() { return Film->FilmTarget(); }
    void SetTarget(TVobeControl* c) { Film->SetFilmTarget(c); }
    // Advances one frame; true exactly when a non-repeating film has just reached its end.
    virtual bool Step();
    // Applies the current frame again (after the display surfaces were rebuilt).
    void Reapply();
    // A non-repeating film reached its end and stays on its last frame.
    bool IsFinished() const { return Finished; }
};

// The motion of a particle image: no warm-up, no loop, no latch; it ends at the film's end or once the
// particle has left its parent.
class TVobeMotionParticle : public TVobeMotion {
public:
    bool Step() override;
};

} // namespace vobe

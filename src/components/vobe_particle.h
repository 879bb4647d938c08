// The particle emitter and its particles: pictures or a motion spawned at positions given by three
// expressions (or by a film's particle track), each moving by one of four motion types. The emitter
// simulates in steps of 16 ms.
//
// The random values (the sway, spiral, throw and carousel spreads, and the film's ranges) come from
// the system's generator (RandomInt, platform/globals.h), which the window starts at 0 in
// deterministic runs: under a fixed clock the particles move the same way every run.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "components/vobe_images.h"

namespace vobe {

class TVobeParser;
class TVobeParticleImages;
class TVobeImageList;

// Emitter values set by a film's particle track.
struct TParticleFilmParams {
    int32_t XBase = 0, YBase = 0, XRange = 0, YRange = 0, IntervalBase = 0, IntervalRange = 0;
};

class TVobeParticle : public TVobeControl {
public:
    explicit TVobeParticle(TVobeBaseList* owner);
    ~TVobeParticle() override;

    // One simulation step in ms.
    static constexpr int32_t StepMs = 16;
    // Particles alive at most: beyond them an emitter spawns none until some have ended.
    static constexpr size_t MaxParticles = 10000;

    int32_t State = 0; // 0 start, 1 emitting, 2 draining
    std::unique_ptr<TVobeParser> SpawnX, SpawnY, SpawnInterval;
    std::unique_ptr<TParticleFilmParams> FilmParams;
    std::string Source;                          // a .vsk picture list or a .vmt motion
    std::unique_ptr<TVobeImageList> Pictures;    // shared by all particles
    std::vector<TVobeParticleImages*> Particles; // the current particles (children of the emitter)
    uint8_t PartMotion = 1;                      // 1-4
    std::array<long double, 3> Params{0, 0, 0};
    int32_t Alpha = 255;
    int32_t Countdown = 0; // ms to the next spawn
    int32_t Accum = 0;
    int32_t PreRoll = 0; // ms simulated at once when emission starts (PR_INDEX)
    std::string IdleHandler;
    bool Paused = false;
    int32_t Duration = 0; // ms of emission, 0 = endless
    // The particles' motion (a .vmt source), shared by all of them; the emitter itself does not move
    // by it.
    std::unique_ptr<TVobeMotion> ParticleMotion;

    uint8_t GetCompoType() override { return ctParticle; }

    std::string GetSource() override { return Source; }
    void SetSource(const std::string& v) override;
    VOBE_FIELD_PROPERTY(Int, Alpha, Alpha)
    VOBE_FIELD_PROPERTY(Flag, Paused, Paused)
    VOBE_FIELD_PROPERTY(Int, Index, PreRoll)
    int32_t GetPartMotion() override { return PartMotion; }
    void SetPartMotion(int32_t v) override;
    long double GetParam(int32_t index) override;
    void SetParam(int32_t index, long double value) override;
    VOBE_FIELD_PROPERTY(Int, Duration, Duration)
    VOBE_FIELD_PROPERTY(Str, OnIdle, IdleHandler)
    bool GetPlaying() override;

    // Advances every particle n steps, then (emit) spawns the particles due in those steps, each
    // advanced by the time since its own spawn.
    void Simulate(int32_t n, bool emit);
    bool Update() override;
    void ReleaseSurfaces() override;
    void RestoreSurfaces() override;

    void SaveToStream(TStream& s) override;
    void LoadFromStream(TStream& s, int32_t version) override;

private:
    // Frees every particle and the pictures and motion of the old source.
    void DropParticles();
    // The value of a spawn expression; false when it gives none.
    static bool Evaluate(TVobeParser& p, int32_t& value);
    TVobeParticleImages* Spawn(int32_t x, int32_t y);
};

// One particle; it uses its emitter's pictures and is never saved (its name is reserved).
class TVobeParticleImages : public TVobeCustomImages {
public:
    explicit TVobeParticleImages(TVobeBaseList* owner);
    ~TVobeParticleImages() override;

    TVobeParticle* Emitter = nullptr; // null once the emitter is gone
    std::array<long double, 3> Params{0, 0, 0};
    uint8_t PartMotion = 1;
    std::array<long double, 7> E{0, 0, 0, 0, 0, 0, 0}; // the motion state E1..E7
    int32_t X0 = 0, Y0 = 0;
    bool Ended = false;
    int32_t TotalMs = 0;

    bool GetRepeat() override { return true; }
    int32_t GetPartMotion() override { return PartMotion; }
    void SetPartMotion(int32_t v) override { PartMotion = static_cast<uint8_t>(v); }
    long double GetParam(int32_t index) override;
    void SetParam(int32_t index, long double value) override;
    TVobeImageList* GetImageList() override;
    bool NeedsDefaultName() override { return false; }

    // Sets the placement by the centre and the motion's starting state.
    void Start();
    // n steps of the motion type; Ended once the particle has left the emitter as its type says.
    void Advance(int32_t n);
    // The particle has left its emitter as its motion type defines.
    bool HasLeftParent() override;
    bool Update() override;
};

} // namespace vobe

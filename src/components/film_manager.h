// The film manager: plays a film (graphics/film.h) on a scene. Given a time in ticks it brings every
// track to that time: it creates the track's component when the time enters the track's window, sets
// its interpolated values and current cell, removes it when the time leaves the window, keeps sound
// tracks in step and starts the transitions of wipe tracks. In motion mode it applies the tracks to
// one target control instead of creating components (the motions of framework/vobe_motion.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/vobe_motion.h"
#include "framework/vobe_object.h"
#include "graphics/film.h"

namespace vobe {

class TVaskItem;
class TVobeBaseList;
class TVobeSound;

class TFilmManager : public TCustomFilm, public IMotionFilm {
public:
    TFilmManager();
    ~TFilmManager() override;

    int32_t Time = -1;                  // the last time applied
    TWipeFrameList* LastWipe = nullptr; // the wipe track last started
    bool SoundOn = true;
    bool Paused = false;
    int32_t MasterVolume = 1000;    // per mille
    TVobeControl* Cinema = nullptr; // the owning cinema component, or none
    TVobeBaseList* Scene = nullptr; // the scene the film's components go to
    bool MotionMode = false;        // apply to Target instead of creating components
    TVobeControl* Target = nullptr; // the motion's target
    TPoint BasePos;                 // the target's base position
    int32_t PriorityBase = 0;       // added to non-image priorities in motion mode
    bool SkipPrepare = false;

    // Reads the named film from the game's files (nothing when the game has no such file).
    void LoadFromFile(const std::string& name) override;
    // Clears, reads a film (TCustomFilm::LoadFromStream) and prepares its tracks.
    void LoadFromStream(TStream& s, const std::string& name);
    // Frees every track and its component.
    void Clear() override;
    // Brings every track to time t (ticks).
    void SetTime(int32_t t) override;
    void SetSize(TPoint size);
    void SetBackColor(int32_t colour);
    // Passes Size and BackColor to the scene (outside motion mode, without a cinema) and makes the
    // sound components of the sound tracks, so that they are loaded before they are due.
    void ApplyHeader();
    // The first track (file order) that starts at 0, or null.
    TCustomFrameList* FirstTrack() const;
    // Some track is a wipe track or wants the other base: a cinema plays such a film in a scene of its own.
    bool NeedsOwnScene() const;
    void SetSoundOn(bool flag);
    void SetPaused(bool flag);
    void SetScene(TVobeBaseList* scene) { Scene = scene; }
    // The component a track shows now (null outside its window or in motion mode).
    TVobeObject* TrackComponent(int32_t index) const;
    // The sound component of a sound track (made when missing).
    TVobeSound* EnsureSound(int32_t index);

    // ---- IMotionFilm ----
    int32_t FilmLength() override { return Length; }
    int32_t FilmLoopStart() override { return LoopStart; }
    bool FilmUsesOffset() override { return UseOffset; }
    int32_t FilmTime() override { return Time; }
    void SetFilmTarget(TVobeControl* target) override;
    TVobeControl* FilmTarget() override { return Target; }
    void SetFilmBasePos(TPoint p) override { BasePos = p; }
    void SetFilmPriorityBase(int32_t p) override { PriorityBase = p; }

private:
    struct TTrackPlay {
        TObjectLink<TVobeObject> Component;
        TVaskItem* Item = nullptr; // the pictures of image and tile tracks
        std::string File;          // the resolved picture or sound file
    };
    std::vector<TTrackPlay> FPlay;

    void Prepare(int32_t index);
    void ReleaseItems();
    TVobeObject* Live(const TTrackPlay& p) const;
    bool Apply(int32_t index, int32_t t);
    void Hide(int32_t index);
    TVobeControl* Show(int32_t index, uint8_t typeCode);
    TVobeControl* ParentFor(const TCustomFrameList& track) const;
    std::string NamePrefix() const;
    void ApplyImage(int32_t index, TCustomImageFrameList& tr, int32_t t);
    void ApplyRect(int32_t index, TRectFrameList& tr, int32_t t);
    void ApplySound(int32_t index, TSoundFrameList& tr, int32_t t);
    void ApplyWipes(int32_t t);
    void SetPriorityOf(TVobeControl* c, const TCustomFrameList& tr, bool image);
};

// The film of a motion: a manager in motion mode (the maker the components register for motions).
std::unique_ptr<IMotionFilm> MakeMotionFilm();

} // namespace vobe

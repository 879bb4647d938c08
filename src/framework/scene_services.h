// What the layers above lend the scene: the picture cache, the media managers, the transitions and the
// text records. The player context (shell/player_context.h) makes them and hands them to
// VobeInitialize; a scene made without them (a test's, say) gets the do-nothing defaults, and a
// private scene takes its owner's. The scene never asks whether one is there.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/scene_wipe.h"

namespace vobe {

class TCustomDIBX;
class TStream;

// The picture cache of the components (VaskMan): made with the scene and freed after it, it keeps the
// dither switch and drops and reloads its pictures around a display change. The default keeps only
// the switch.
class IScenePictures {
public:
    virtual ~IScenePictures() = default;
    virtual void Create() {}
    virtual void Free() {}
    virtual bool GetDither() { return FDither; }
    virtual void SetDither(bool flag) { FDither = flag; }
    virtual void ReleasePictures() {}
    virtual void RestorePictures() {}

private:
    bool FDither = false;
};

// The media managers: the sound switch of the scene, and pausing and resuming them (deactivation,
// menu and move loops, display switches; video only around a display switch).
class IMediaManagers {
public:
    virtual ~IMediaManagers() = default;
    virtual void SetSoundOn(bool) {}
    virtual void SuspendAll() {}
    virtual void ResumeAll() {}
    virtual void SuspendVideo() {}
    virtual void ResumeVideo() {}
};

// The text history and the read flags: made after the scene, freed before it; the reset command
// clears the history. The game save carries the history record after the scene, the status record
// carries the read list; the save code writes both records through here so that it never needs the
// message window's own types. The default writes and reads nothing.
class ITextRecords {
public:
    virtual ~ITextRecords() = default;
    virtual void CreateHistory() {}
    virtual void FreeHistory() {}
    virtual void CreateReadFlags() {}
    virtual void FreeReadFlags() {}
    virtual void ClearHistory() {}
    virtual void ClearReadFlags() {}
    // The history record of a game save; `version` is the save's version.
    virtual void SaveHistory(TStream&) {}
    virtual void LoadHistory(TStream&, int32_t /*version*/) {}
    // The read list inside the status record; `version` is the record's version.
    virtual void SaveReadFlags(TStream&) {}
    virtual void LoadReadFlags(TStream&, int32_t /*version*/) {}
};

// Every piece is set: SetServices of the scene puts the do-nothing default where one is left null.
struct TSceneServices {
    IScenePictures* Pictures = nullptr;
    IMediaManagers* Media = nullptr;
    IWipeFactory* Wipes = nullptr;
    ITextRecords* Text = nullptr;
};

// The services with every null piece replaced by its default; `pictures` stands for a missing cache.
TSceneServices CompleteServices(const TSceneServices& services, IScenePictures& pictures);

} // namespace vobe

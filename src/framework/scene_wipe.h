// What the scene needs of a running transition between its two bases. The transitions themselves
// (their kinds and their pixel work) live with the graphics; the scene holds one through this
// interface and creates it through the wipe factory the player context hands the scene
// (framework/scene_services.h).
#pragma once

#include <cstdint>
#include <memory>

#include "core/containers.h"

namespace vobe {

class TSceneWipe {
public:
    virtual ~TSceneWipe() = default;
    // Time since the start and length, in the owner's unit; the owner sets Elapsed before each step.
    virtual int32_t GetElapsed() = 0;
    virtual void SetElapsed(int32_t value) = 0;
    virtual int32_t GetDuration() = 0;
    virtual void SetDuration(int32_t value) = 0;
    virtual void SetReverse(bool value) = 0;
    // Composes the current state into the display surface; true once Elapsed >= Duration.
    virtual bool Step() = 0;
    // The rectangle of the display surface the last step changed.
    virtual TRect ChangedRect() = 0;
};

class TCustomDIBX;

// Makes the transition of a kind from `oldImage` to `newImage`, composed into `target`; null for a kind
// without one. The default has none: the scene then shows the new picture at once.
class IWipeFactory {
public:
    virtual ~IWipeFactory() = default;
    virtual std::unique_ptr<TSceneWipe> CreateWipe(int32_t /*kind*/, TCustomDIBX* /*target*/,
                                                   TCustomDIBX* /*oldImage*/, TCustomDIBX* /*newImage*/) {
        return nullptr;
    }
};

} // namespace vobe

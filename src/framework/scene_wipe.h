// What the scene needs of a running transition between its two bases. The transitions themselves
// (their kinds and their pixel work) live with the graphics; the scene holds one through this
// interface and creates it through the wipe factory the player context hands the scene
// (framework/scene_services.h); TTransitionFactory is the one that makes the graphics layer's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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
    // The kind's parameters 0 and 1, and the name of its rule image; then Prepare once they are set.
    virtual void SetParam(int32_t, int32_t) {}
    virtual void SetMaskName(const std::string&) {}
    virtual void Prepare() {}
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

// The graphics layer's transitions, as the player hands them to the scene.
class TTransitionFactory : public IWipeFactory {
public:
    std::unique_ptr<TSceneWipe> CreateWipe(int32_t kind, TCustomDIBX* target, TCustomDIBX* oldImage,
                                           TCustomDIBX* newImage) override;
};

} // namespace vobe

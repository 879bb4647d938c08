// The scene's hold on the graphics layer's transitions.
#include "framework/scene_wipe.h"

#include "graphics/wipe.h"

namespace vobe {

namespace {

// Forwards each scene call to the graphics wipe it owns; Elapsed and Duration are plain fields of
// that wipe, read and written directly.
class TGraphicsWipe : public TSceneWipe {
public:
    // Every method dereferences the wipe, so it must not be null; CreateWipe below wraps only a
    // non-null one.
    explicit TGraphicsWipe(std::unique_ptr<TCustomWipe> wipe) : FWipe(std::move(wipe)) {}
    int32_t GetElapsed() override { return FWipe->Elapsed; }
    void SetElapsed(int32_t value) override { FWipe->Elapsed = value; }
    int32_t GetDuration() override { return FWipe->Duration; }
    void SetDuration(int32_t value) override { FWipe->Duration = value; }
    void SetReverse(bool value) override { FWipe->SetReverse(value); }
    void SetParam(int32_t index, int32_t value) override { FWipe->SetParam(index, value); }
    void SetMaskName(const std::string& name) override { FWipe->SetMaskName(name); }
    void Prepare() override { FWipe->Prepare(); }
    bool Step() override { return FWipe->Step(); }
    TRect ChangedRect() override { return FWipe->ChangedRect(); }

private:
    std::unique_ptr<TCustomWipe> FWipe;
};

} // namespace

std::unique_ptr<TSceneWipe> TTransitionFactory::CreateWipe(int32_t kind, TCustomDIBX* target,
                                                           TCustomDIBX* oldImage, TCustomDIBX* newImage) {
    std::unique_ptr<TCustomWipe> w = vobe::CreateWipe(kind, target, oldImage, newImage);
    // Null is passed through unwrapped, so the caller still learns the kind has no transition.
    if (!w) return nullptr;
    return std::make_unique<TGraphicsWipe>(std::move(w));
}

} // namespace vobe

// Stand-ins for what the layers above lend the scene (framework/scene_services.h), recording what the
// scene asks of them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/scene_services.h"

namespace vobe::test {

// Makes what Make makes (nothing while it is unset).
class TFakeWipeFactory : public IWipeFactory {
public:
    std::function<std::unique_ptr<TSceneWipe>(int32_t kind, TCustomDIBX* target, TCustomDIBX* oldImage,
                                              TCustomDIBX* newImage)>
        Make;
    std::unique_ptr<TSceneWipe> CreateWipe(int32_t kind, TCustomDIBX* target, TCustomDIBX* oldImage,
                                           TCustomDIBX* newImage) override {
        return Make ? Make(kind, target, oldImage, newImage) : nullptr;
    }
};

// A picture cache that keeps the dither switch and records every call; Steps names the lifetime calls.
class TRecordingPictures : public IScenePictures {
public:
    void Create() override { Steps.push_back("vaskman.create"); }
    void Free() override { Steps.push_back("vaskman.free"); }
    bool GetDither() override { return Dither; }
    void SetDither(bool flag) override {
        Dither = flag;
        DitherSet.push_back(flag);
    }
    void ReleasePictures() override { Released = true; }
    void RestorePictures() override { Restored = true; }

    bool Dither = false;
    std::vector<bool> DitherSet;
    bool Released = false, Restored = false;
    std::vector<std::string> Steps;
};

class TRecordingMedia : public IMediaManagers {
public:
    void SetSoundOn(bool on) override { Sound.push_back(on); }
    std::vector<bool> Sound;
};

// Records the lifetime calls of the text history and read flags in Steps.
class TRecordingText : public ITextRecords {
public:
    void CreateHistory() override { Steps.push_back("history"); }
    void FreeHistory() override { Steps.push_back("history.free"); }
    void CreateReadFlags() override { Steps.push_back("read"); }
    void FreeReadFlags() override { Steps.push_back("read.free"); }
    void ClearHistory() override { Steps.push_back("history.clear"); }
    std::vector<std::string> Steps;
};

} // namespace vobe::test

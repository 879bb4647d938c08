// The system functions' view of the scene: components by name in Bases, their properties and item
// flags, listings and coordinates, and the picture cache.
#pragma once

#include "values/sys_func_man.h"

namespace vobe {

// Implements ISysFuncScene with no fields of its own: all state lives in the globals Bases and
// VaskMan, and each method returns false or does nothing when the scene or the component it needs
// is absent.
class TSysFuncScene : public ISysFuncScene {
public:
    bool Exists(const std::string& name) override;
    bool GetProp(const std::string& name, int32_t id, TCustomParam& D) override;
    void SetProp(const std::string& name, int32_t id, const TCustomParam& value) override;
    bool GetItemFlag(const std::string& name, TItemFlag flag, const TCustomParam& item, bool& value) override;
    void SetItemFlag(const std::string& name, TItemFlag flag, const TCustomParam& item, bool value) override;
    bool ItemTexts(const std::string& name, std::vector<std::string>& items) override;
    void ListCompo(uint8_t type, const std::string& parent, std::vector<std::string>& names) override;
    bool ScreenToClient(const std::string& name, int32_t& x, int32_t& y) override;
    bool ClientToScreen(const std::string& name, int32_t& x, int32_t& y) override;
    bool InPrimary(const std::string& name) override;
    bool SceneSize(int32_t& width, int32_t& height) override;
    // width and height give the size of the result; the capture is resampled only when they differ
    // from the scene's size.
    bool CaptureToStream(bool back, int32_t width, int32_t height, TMemoryStream& dest) override;
    bool CaptureToFile(bool back, int32_t width, int32_t height, const std::string& path) override;
    bool WriteBaseBitmap(const std::string& path) override;
    // name is a picture file looked up through the picture cache, and only its first frame is
    // written.
    bool WritePictureBitmap(const std::string& name, const std::string& path) override;
    void PurgePicture(const std::string& name) override;
};

} // namespace vobe

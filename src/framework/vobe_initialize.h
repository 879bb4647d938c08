// Start-up and shut-down of the component framework and the drawing panel the scene is shown on.
// What the layers above lend the scene (framework/scene_services.h) is handed to VobeInitialize.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/containers.h"
#include "framework/scene_services.h"

namespace vobe {

class TCustomDIBX;
class TDIBX;

// The window's drawing panel as the scene sees it: the display surface, the pointer and the cursor.
class TBasePanel {
public:
    virtual ~TBasePanel() = default;
    // The display surface (null while the display is released or not made yet).
    virtual TCustomDIBX* GetDisplaySurface() = 0;
    // Pixel depth of the display, 32 when there is none.
    virtual int32_t DisplayDepth() = 0;
    // The pointer in panel coordinates.
    virtual TPoint GetCursorPos() = 0;
    // Moves the pointer to a panel coordinate; the other coordinate stays.
    virtual void MoveCursorX(int32_t) {}
    virtual void MoveCursorY(int32_t) {}
    // Loads the cursor file (a game file name) as the panel's custom cursor.
    virtual void LoadCustomCursor(const std::string&) {}
    // Shows the custom cursor (true) or the default one.
    virtual void ShowCustomCursor(bool) {}
};

// The framework's panel between VobeInitialize and VobeFinalize.
extern TBasePanel* BasePanel;
// The pixel depth of the panel's display, 32 without a panel.
int32_t PanelBitCount();

// Process-wide surfaces of the framework: the dither pattern over marked controls (2 x 2) and the
// chequered background of transparent pictures (32 x 32).
extern TDIBX* SelRectDIB;
extern TDIBX* TransBGDIB;

// Remembers the panel, creates Bases (with the services), then the text history, the read flags and
// the picture cache through the services, the two pattern surfaces and the colour tables of the
// display depth.
void VobeInitialize(TBasePanel* panel, const TSceneServices& services = {});
// Frees them in the fixed order; each step is traced first.
void VobeFinalize();

} // namespace vobe

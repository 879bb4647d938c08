/*
 * Holds the framework's process-wide state (the panel, the two pattern surfaces, the scene values
 * and the service set) and builds it up and tears it down in order. VobeInitialize first finalizes
 * any earlier run. It then creates Bases, completes the caller's services around a fresh picture
 * cache, and creates the text history, read flags, pictures, patterns and colour tables.
 * VobeFinalize frees these in a fixed traced order and falls back to the empty picture cache.
 */
#include "framework/vobe_initialize.h"

#include "framework/scene_values.h"
#include "framework/scene_wipe.h"
#include "framework/vobe_base_list.h"
#include "graphics/color_tables.h"
#include "graphics/dibx.h"
#include "platform/trace.h"
#include "values/param_collection.h"

namespace vobe {

TBasePanel* BasePanel = nullptr;
TDIBX* SelRectDIB = nullptr;
TDIBX* TransBGDIB = nullptr;

namespace {

TSceneValues SceneValues;
// The default picture cache of a game started without one, and the services Bases was made with:
// VobeFinalize frees their objects.
IScenePictures NoPictures;
std::unique_ptr<IScenePictures> OwnPictures;
TSceneServices Services = CompleteServices({}, NoPictures);

TDIBX* MakeSelRect() {
    auto* d = new TDIBX;
    d->SetSize(2, 2, 32);
    d->Fill(0);
    d->SetPixel(0, 0, 0xFFFFFF);
    d->SetPixel(1, 1, 0xFFFFFF);
    return d;
}

TDIBX* MakeTransBG() {
    auto* d = new TDIBX;
    d->SetSize(32, 32, 32);
    d->Fill(0x808080);
    d->FillRect(TRect{0, 0, 16, 16}, 0xC0C0C0);
    d->FillRect(TRect{16, 16, 32, 32}, 0xC0C0C0);
    return d;
}

} // namespace

int32_t PanelBitCount() {
    const int32_t depth = BasePanel ? BasePanel->DisplayDepth() : 32;
    // Only 15 and 16 are kept; any other depth counts as 32, so a 24-bit display gives 32.
    return depth == 15 || depth == 16 ? depth : 32;
}

void VobeInitialize(TBasePanel* panel, const TSceneServices& services) {
    if (Bases) VobeFinalize();
    BasePanel = panel;
    Bases = new TVobeBaseList();
    OwnPictures = std::make_unique<IScenePictures>();
    Services = CompleteServices(services, *OwnPictures);
    Bases->SetServices(Services);
    Services.Text->CreateHistory();
    Services.Text->CreateReadFlags();
    Services.Pictures->Create();
    SelRectDIB = MakeSelRect();
    TransBGDIB = MakeTransBG();
    VobeInitColor(PanelBitCount());
    if (ParamCollection) ParamCollection->Sources.Scene = &SceneValues;
}

void VobeFinalize() {
    // Unhooks the scene source only while it is still this file's SceneValues, so a source set
    // elsewhere stays in place.
    if (ParamCollection && ParamCollection->Sources.Scene == &SceneValues)
        ParamCollection->Sources.Scene = nullptr;
    Trace("TextRead.Free");
    Services.Text->FreeReadFlags();
    Trace("TextHistory.Free");
    Services.Text->FreeHistory();
    Trace("Bases.Free");
    delete Bases;
    Bases = nullptr;
    Trace("SelRectDIB.Free");
    delete SelRectDIB;
    SelRectDIB = nullptr;
    Trace("TransBGDIB.Free");
    delete TransBGDIB;
    TransBGDIB = nullptr;
    Trace("VaskMan.Free");
    Services.Pictures->Free();
    // Rebuilt around NoPictures before OwnPictures is reset, because Services was completed around
    // *OwnPictures.
    Services = CompleteServices({}, NoPictures);
    OwnPictures.reset();
    Trace("ClipMan.Free");
    BasePanel = nullptr;
}

} // namespace vobe

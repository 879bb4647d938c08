/*
 * Fills each null service with a default: the given picture cache, or function-static do-nothing
 * media, wipe and text objects shared by every caller.
 */
#include "framework/scene_services.h"

namespace vobe {

TSceneServices CompleteServices(const TSceneServices& services, IScenePictures& pictures) {
    static IMediaManagers noMedia;
    static IWipeFactory noWipes;
    static ITextRecords noText;
    TSceneServices s = services;
    if (!s.Pictures) s.Pictures = &pictures;
    if (!s.Media) s.Media = &noMedia;
    if (!s.Wipes) s.Wipes = &noWipes;
    if (!s.Text) s.Text = &noText;
    return s;
}

} // namespace vobe

/*
 * Gives the object factory one maker for each component type code, and gives the motion code its
 * film maker, so that objects read by type code are built as their own classes. Each maker only
 * calls NewVobeObject for its class with the owning list, so every kind is built the same way.
 * RegisterComponentClasses has to run before anything builds objects of these codes.
 */
#include "components/component_classes.h"

#include "components/film_manager.h"
#include "components/vobe_box.h"
#include "components/vobe_button.h"
#include "components/vobe_cinema.h"
#include "components/vobe_edit.h"
#include "components/vobe_fire.h"
#include "components/vobe_gauge.h"
#include "components/vobe_http.h"
#include "components/vobe_images.h"
#include "components/vobe_label.h"
#include "components/vobe_list_box.h"
#include "components/vobe_map_image.h"
#include "components/vobe_mes.h"
#include "components/vobe_particle.h"
#include "components/vobe_prev_menu.h"
#include "components/vobe_slider.h"
#include "components/vobe_sound.h"
#include "components/vobe_tile.h"
#include "components/vobe_video.h"
#include "components/vobe_wave.h"
#include "framework/vobe_factory.h"

namespace vobe {

namespace {

// Fits NewVobeObject to the signature the factory takes: one function per class, which takes the
// owner list and returns the new object as its base type.
template <class T> TVobeObject* Make(TVobeBaseList* owner) {
    return NewVobeObject<T>(owner);
}

} // namespace

void RegisterComponentClasses() {
    // Motions play their films through the film manager.
    RegisterMotionFilmMaker(&MakeMotionFilm);
    // 8 gives a TVobeImages, so a saved preview-menu picture comes back as one.
    RegisterVobeClass(ctBox, &Make<TVobeBox>);
    // Each code below is paired with exactly one class. Registering a new component kind means
    // adding its header above and one line here.
    RegisterVobeClass(ctButton, &Make<TVobeButton>);
    RegisterVobeClass(ctCinema, &Make<TVobeCinema>);
    RegisterVobeClass(ctEdit, &Make<TVobeEdit>);
    RegisterVobeClass(ctFire, &Make<TVobeFire>);
    RegisterVobeClass(ctHttp, &Make<TVobeHttp>);
    RegisterVobeClass(ctImages, &Make<TVobeImages>);
    RegisterVobeClass(ctLabel, &Make<TVobeLabel>);
    RegisterVobeClass(ctMemo, &Make<TVobeMemo>);
    RegisterVobeClass(ctMenu, &Make<TVobeMenu>);
    RegisterVobeClass(ctMes, &Make<TVobeMes>);
    RegisterVobeClass(ctParticle, &Make<TVobeParticle>);
    RegisterVobeClass(ctVideo, &Make<TVobeVideo>);
    RegisterVobeClass(ctSound, &Make<TVobeSound>);
    RegisterVobeClass(ctMapImage, &Make<TVobeMapImage>);
    RegisterVobeClass(ctWave, &Make<TVobeWave>);
    RegisterVobeClass(ctTile, &Make<TVobeTile>);
    RegisterVobeClass(ctSlider, &Make<TVobeSlider>);
    RegisterVobeClass(ctScrollbar, &Make<TVobeScrollbar>);
    RegisterVobeClass(ctGauge, &Make<TVobeGauge>);
    RegisterVobeClass(ctCGLabel, &Make<TVobeCGLabel>);
    // Preview-menu objects are registered under their own code, separate from the TVobeImages that
    // ctBox builds.
    RegisterVobeClass(ctPrevMenu, &Make<TVobePrevMenu>);
}

} // namespace vobe

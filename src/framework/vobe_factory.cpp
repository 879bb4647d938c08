/*
 * Maps a one-byte type code to the function that makes an object of that class, using a 128-slot
 * table indexed by the code's low seven bits. The table is built on first use holding only the
 * timer, property-motion and cabinet makers, and RegisterVobeClass adds or replaces entries.
 */
#include "framework/vobe_factory.h"

#include <array>

#include "framework/vobe_cabinet.h"
#include "framework/vobe_prop_motion.h"
#include "framework/vobe_timer.h"

namespace vobe {

namespace {

template <class T> TVobeObject* Make(TVobeBaseList* owner) {
    return NewVobeObject<T>(owner);
}

// The framework's own classes are there from the start; the components add theirs.
std::array<TVobeObjectMaker, 128>& Makers() {
    static std::array<TVobeObjectMaker, 128> makers = [] {
        std::array<TVobeObjectMaker, 128> m{};
        m[ctTimer] = &Make<TVobeTimer>;
        m[ctPropMotion] = &Make<TVobePropMotion>;
        m[ctCabinet] = &Make<TVobeCabinet>;
        return m;
    }();
    return makers;
}

} // namespace

void RegisterVobeClass(uint8_t code, TVobeObjectMaker make) {
    // The mask keeps every code inside the table: code 0x85 lands in slot 5 and shares it with
    // code 5.
    Makers()[code & 0x7F] = make;
}

TVobeObject* CreateVobeObject(uint8_t code, TVobeBaseList* owner) {
    TVobeObjectMaker make = Makers()[code & 0x7F];
    return make ? make(owner) : nullptr;
}

} // namespace vobe

// Every test program makes objects by type code as the player does, so the component classes are
// registered before any test runs, as the player context does at start-up.
#include "components/component_classes.h"

namespace vobe {
namespace {

const bool ComponentClassesRegistered = [] {
    RegisterComponentClasses();
    return true;
}();

} // namespace
} // namespace vobe

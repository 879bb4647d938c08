// Registers the component classes (box, button, message window, ...) with the object tree's factory
// (framework/vobe_factory.h). The player context does it once at start-up; doing it again is harmless.
#pragma once

namespace vobe {

void RegisterComponentClasses();

} // namespace vobe

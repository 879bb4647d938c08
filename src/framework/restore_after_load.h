// What an object of the scene does once a whole game was loaded (scene, history, interpreter,
// variables): a message window settles against the history there. The game loader asks every object
// of the loaded scene for this interface.
#pragma once

namespace vobe {

class IRestoreAfterLoad {
public:
    virtual ~IRestoreAfterLoad() = default;
    virtual void RestoreAfterLoad() = 0;
};

} // namespace vobe

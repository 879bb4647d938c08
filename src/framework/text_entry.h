// Text entry: a control that takes the keyboard itself while it holds the focus (the edit box and the
// memo). The window hands it key-downs, committed text and the input method's composition instead of
// the scene's key state, so that typed keys never reach the game's own key queries.
#pragma once

#include <cstdint>
#include <string>

#include "core/containers.h"

namespace vobe {

class ITextEntry {
public:
    virtual ~ITextEntry() = default;
    // The control takes keys and text now: it is shown on the front base and enabled.
    virtual bool TakesEntry() = 0;
    virtual void EntryKeyDown(int32_t vk, bool shift, bool ctrl) = 0;
    // Committed text (UTF-8). postKeys: no key-down announced the characters (an input method's
    // commit, scripted text), so each character posts the key event a key-down would have posted.
    virtual void EntryText(const std::string& utf8, bool postKeys) = 0;
    // The input method's composition in progress (UTF-8); "" ends it.
    virtual void EntryComposition(const std::string& utf8) = 0;
    // The caret in panel coordinates (where the input method opens its candidates).
    virtual TRect EntryCaret() = 0;
};

} // namespace vobe

// The events a scene has queued, as lines "KIND ARG ARG ...", in order; taking them empties the queue.
#pragma once

#include <string>
#include <vector>

#include "framework/timer_list.h"

namespace vobe::test {

inline std::vector<std::string> TakeQueuedEvents(TTimerList& events) {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < events.Count(); ++i) {
        const TTimerData* e = events.Items(i);
        std::string line = std::to_string(e->Kind);
        for (const std::string& a : e->Args) line += " " + a;
        lines.push_back(line);
    }
    events.Clear();
    return lines;
}

} // namespace vobe::test

/*
 * Keeps a manager's items as owned pointers and moves them together through focus loss and the
 * sound switch. Suspend pauses each item that is playing, not paused and not at its end, and marks
 * it. Resume restarts only the marked items. SetEnabled drives both through FEnabled, and neither
 * acts while the manager is disabled.
 */
#include "media/media_item.h"

#include <algorithm>

namespace vobe {

TDMediaItem* TMediaManager::Append(std::unique_ptr<TDMediaItem> item) {
    if (!item) return nullptr;
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

void TMediaManager::Remove(TDMediaItem* item) {
    auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& p) { return p.get() == item; });
    if (it == FItems.end()) return;
    // The item is moved out before the erase, so its destructor runs only after the list no longer
    // holds it; Clear frees its items the same way, last first.
    std::unique_ptr<TDMediaItem> gone = std::move(*it);
    FItems.erase(it);
}

void TMediaManager::Clear() {
    while (!FItems.empty()) {
        std::unique_ptr<TDMediaItem> gone = std::move(FItems.back());
        FItems.pop_back();
    }
}

bool TMediaManager::Contains(const TDMediaItem* item) const {
    return std::any_of(FItems.begin(), FItems.end(), [&](const auto& p) { return p.get() == item; });
}

void TMediaManager::Suspend() {
    if (FSuspended || (FHasEnabled && !FEnabled)) return;
    FSuspended = true;
    for (auto& item : FItems) {
        if (item->IsPlaying() && !item->IsPaused() && !item->PeekEnd()) {
            item->Pause();
            item->ResumeMark = true;
        } else {
            item->ResumeMark = false;
        }
    }
}

void TMediaManager::Resume() {
    if (!FSuspended || (FHasEnabled && !FEnabled)) return;
    FSuspended = false;
    for (auto& item : FItems) {
        if (!item->ResumeMark) continue;
        item->Play();
        item->ResumeMark = false;
    }
}

void TMediaManager::SetEnabled(bool on) {
    if (!FHasEnabled || on == FEnabled) return;
    if (!on) {
        // Suspend is called while FEnabled is still true, since it returns at once for a disabled
        // manager; enabling sets the flag before Resume for the same reason.
        Suspend();
        FEnabled = false;
    } else {
        FEnabled = true;
        Resume();
    }
}

} // namespace vobe

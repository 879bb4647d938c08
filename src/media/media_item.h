// Media items and their managers: every playing sound, piece of music and video is an item answering
// the same fifteen operations, created and owned by the manager of its kind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vobe {

class TMediaManager;

// Volume in hundredths of a decibel (0 full, -10000 silent), pan -10000 (left) .. 10000 (right),
// positions and lengths in ms.
class TDMediaItem {
public:
    virtual ~TDMediaItem() = default;
    virtual bool GetAutoRepeat() { return false; }
    virtual void SetAutoRepeat(bool) {}
    virtual int32_t GetPan() { return 0; }
    virtual int32_t GetVolume() { return 0; }
    virtual void SetPan(int32_t) {}
    virtual void SetVolume(int32_t) {}
    virtual int32_t GetPosition() { return 0; }
    virtual void SetPosition(int32_t) {}
    virtual int32_t GetLength() { return 0; }
    // True once per end of the sound where the kind latches it.
    virtual bool IsEnd() { return false; }
    virtual bool IsPlaying() { return false; }
    virtual bool IsPaused() { return false; }
    virtual void Play() {}
    virtual void Pause() {}
    // The end as IsEnd would report it, without using it up (the managers' suspend asks this, so that
    // an item that has just ended keeps its play-end event).
    virtual bool PeekEnd() { return false; }

    // Set for an item whose Play came while its manager was disabled, or that was playing when the
    // manager was suspended: the manager starts it on Resume.
    bool ResumeMark = false;
};

// A manager owns its items. The enabled switch (the scene's sound switch) and the suspended flag
// (loss of the focus) hold items back and start them again.
class TMediaManager {
public:
    virtual ~TMediaManager() { Clear(); }
    // A new item for the name, appended to the list; null when none can be made.
    virtual TDMediaItem* Add(const std::string& name) = 0;
    // MIDI items map the volume linearly.
    virtual bool IsMidi() const { return false; }
    // Frees the item when it is one of this manager's.
    void Remove(TDMediaItem* item);
    void Clear();
    bool Contains(const TDMediaItem* item) const;
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }

    // Takes the item into the list (null is ignored); the item.
    TDMediaItem* Append(std::unique_ptr<TDMediaItem> item);

    virtual void Suspend();
    virtual void Resume();
    void SetEnabled(bool on);
    bool Enabled() const { return FEnabled; }
    bool Suspended() const { return FSuspended; }

protected:
    std::vector<std::unique_ptr<TDMediaItem>> FItems;
    bool FEnabled = true;
    bool FSuspended = false;
    // The video manager has no enabled switch.
    bool FHasEnabled = true;
};

} // namespace vobe

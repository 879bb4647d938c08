/*
 * A timer posts its notify handler to the owner's event queue each Delay units of GameClock,
 * keeping at most one notification queued. With AutoScrap set, it asks to be deleted after firing,
 * once that notification has left the queue. Changing the delay, the handler or the pause state
 * drops its queued events and restarts the period.
 */
#include "framework/vobe_timer.h"

#include "archive/stream.h"
#include "framework/vobe_base_list.h"
#include "platform/globals.h"

namespace vobe {

TVobeTimer::TVobeTimer(TVobeBaseList* owner) : TVobeComponent(owner), LastTime(GameClock) {}

void TVobeTimer::Restart() {
    if (Owner) Owner->Events.RemoveForSender(this);
    LastTime = GameClock;
}

void TVobeTimer::SetDelay(int32_t v) {
    Delay = v;
    Restart();
}

void TVobeTimer::SetOnNotify(const std::string& v) {
    NotifyHandler = v;
    Restart();
}

void TVobeTimer::SetPaused(bool v) {
    if (v == Paused) return;
    Paused = v;
    Restart();
}

bool TVobeTimer::Update() {
    const bool queued = IsQueued(PR_ONNOTIFY);
    // True deletes the timer, and only once the posted notification is no longer queued.
    if (Fired && AutoScrap) return !queued;
    if (Delay < 0 || Paused) return false;
    // Periods count from LastTime, so a late frame is caught up by the following ones.
    if (Delay != 0 && static_cast<int64_t>(GameClock) - LastTime < Delay) return false;
    LastTime += Delay;
    // While a notification is still queued, the due period is used up without posting another.
    if (!queued && Owner) {
        // Nothing is posted without a handler: an entry naming no page would never start.
        if (!NotifyHandler.empty()) Owner->Events.Post(this, NotifyHandler, {}, PR_ONNOTIFY);
        Fired = true;
    }
    return false;
}

void TVobeTimer::SaveToStream(TStream& s) {
    TVobeObject::SaveToStream(s);
    WriteStr(s, NotifyHandler);
    WriteInt32(s, Delay);
    WriteBool(s, Paused);
    WriteBool(s, AutoScrap);
    WriteBool(s, Fired);
}

void TVobeTimer::LoadFromStream(TStream& s, int32_t version) {
    TVobeObject::LoadFromStream(s, version);
    NotifyHandler = ReadStr(s);
    Delay = ReadInt32(s);
    Paused = ReadBool(s);
    if (version > 103) {
        AutoScrap = ReadBool(s);
        Fired = ReadBool(s);
    }
    // The period restarts at load time instead of continuing from the saved moment.
    LastTime = GameClock;
}

} // namespace vobe

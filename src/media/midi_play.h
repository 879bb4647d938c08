// The MIDI sequencer: plays the song of TMidiV on a MIDI output port from a 10 ms timer. Every
// public operation waits for a tick in progress and keeps ticks out while it works.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "media/midi_file.h"
#include "media/mm_timer.h"
#include "platform/midi_out.h"

namespace vobe {

class TMidiPlayV : public TMidiV {
public:
    // Opens a port by device number (-1 the MIDI mapper); none when it cannot.
    using TPortOpener = std::function<std::unique_ptr<TMidiOutPort>(int32_t device)>;

    // Without an opener the platform's ports are used.
    explicit TMidiPlayV(TPortOpener opener = nullptr);
    ~TMidiPlayV();

    // Stops, reads the song, goes to its first event and sets every channel's volume to 127.
    void Load(const uint8_t* data, size_t size);
    // Plays from a tick when tick > 0, else from ms (beat -1; a measure and beat are taken as ms too).
    void PlayFrom(int32_t tick, int32_t ms, int32_t beat);
    void Stop();
    bool IsRunning();
    // Not looping and past the last event.
    bool AtEnd();
    int32_t Position();
    int32_t Length() { return SongLength; }
    bool GetLoop();
    void SetLoop(bool loop);
    int32_t Tempo(); // beats per minute of the last tempo event sent

    bool OpenPort(int32_t device);
    void ClosePort();
    bool PortOpened();
    void SendLong(const uint8_t* data, size_t size);
    // The percentage by which the song's values of a controller are sent, on all 16 channels.
    void SetControllerScale(int32_t controller, int32_t percent);
    void AllNotesOff();

    // One timer tick (the timer thread's work).
    void Tick();

private:
    void Send(const TMidiMsgEvent& ev);
    void SendControl(int32_t channel, int32_t controller, const TMidiStamp& at);
    void FastForward(size_t target);
    TMidiStamp Here() const;

    TPortOpener opener_;
    std::recursive_mutex lock_;
    size_t index_ = 0;
    int32_t position_ = 0;
    uint32_t lastTickTime_ = 0;
    bool loop_ = false;
    bool lastSent_ = false;
    int32_t controllers_[16][128] = {};
    int32_t scales_[16][128];
    int32_t tempo_ = 120;
    std::unique_ptr<TMidiOutPort> port_;
    TMMTimer timer_;
};

} // namespace vobe

// Standard MIDI files written at test time, and a port that records what the sequencer sends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/midi_out.h"
#include "platform/timer.h"

namespace vobe::test {

using Bytes = std::vector<uint8_t>;

inline void PutVarLen(Bytes& b, uint32_t v) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = v & 0x7F;
        v >>= 7;
    } while (v);
    while (n-- > 0) b.push_back(static_cast<uint8_t>(groups[n] | (n ? 0x80 : 0)));
}

inline void PutBe(Bytes& b, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One track's events: each is a delta and its raw bytes (status may be left out: running status).
class TTrackWriter {
public:
    TTrackWriter& Ev(uint32_t delta, Bytes bytes) {
        PutVarLen(data, delta);
        data.insert(data.end(), bytes.begin(), bytes.end());
        return *this;
    }
    TTrackWriter& Tempo(uint32_t delta, uint32_t usPerQuarter) {
        return Ev(delta, {0xFF, 0x51, 0x03, uint8_t(usPerQuarter >> 16), uint8_t(usPerQuarter >> 8),
                          uint8_t(usPerQuarter)});
    }
    TTrackWriter& End(uint32_t delta = 0) { return Ev(delta, {0xFF, 0x2F, 0x00}); }
    Bytes data;
};

inline Bytes MidiFile(int format, uint16_t division, const std::vector<TTrackWriter>& tracks) {
    Bytes b{'M', 'T', 'h', 'd'};
    PutBe(b, 6, 4);
    PutBe(b, uint32_t(format), 2);
    PutBe(b, uint32_t(tracks.size()), 2);
    PutBe(b, division, 2);
    for (const TTrackWriter& t : tracks) {
        b.insert(b.end(), {'M', 'T', 'r', 'k'});
        PutBe(b, uint32_t(t.data.size()), 4);
        b.insert(b.end(), t.data.begin(), t.data.end());
    }
    return b;
}

// One message as the port saw it: its bytes, the song place it was sent for, and the clock then.
struct TSentMsg {
    Bytes Data;
    int32_t Tick;
    int32_t Time;
    uint32_t Clock;
};

class TRecordingMidiPort : public TMidiOutPort {
public:
    explicit TRecordingMidiPort(std::vector<TSentMsg>& log) : log_(log) {}
    void ShortMsg(uint32_t msg, const TMidiStamp& at) override {
        Bytes d{uint8_t(msg)};
        const int n = (msg & 0xE0) == 0xC0 ? 1 : 2;
        for (int i = 1; i <= n; ++i) d.push_back(uint8_t(msg >> (8 * i)));
        log_.push_back({d, at.Tick, at.Time, TimeGetTime()});
    }
    void LongMsg(const uint8_t* data, size_t size, const TMidiStamp& at) override {
        log_.push_back({Bytes(data, data + size), at.Tick, at.Time, TimeGetTime()});
    }
    void Reset() override { ++resets; }
    int resets = 0;

private:
    std::vector<TSentMsg>& log_;
};

} // namespace vobe::test

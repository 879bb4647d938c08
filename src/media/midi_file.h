// The song model of the MIDI sequencer and its Standard MIDI File reader (formats 0 and 1): all
// tracks merged into one event list ordered by tick, with every event's time in milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vobe {

// TMidiMsgEvent.Type
enum : uint8_t { mtChannel = 0, mtSysEx = 1, mtMeta = 2 };

// TMidiMsgEvent.Kind
enum : uint8_t {
    mkOther = 0,
    mkNoteOn = 1,
    mkNoteOff = 2,
    mkKeyPressure = 3,
    mkControlChange = 4,
    mkProgramChange = 5,
    mkChannelPressure = 6,
    mkPitchBend = 7,
    mkGsReset = 8,
    mkTempo = 9,
    mkSequenceNumber = 10,
    mkText = 11,
    mkCopyright = 12,
    mkTrackName = 13,
    mkInstrumentName = 14,
    mkLyric = 15,
    mkMarker = 16,
    mkCuePoint = 17,
    mkEndOfTrack = 18,
    mkMeta52 = 19,
    mkTimeSignature = 20,
    mkKeySignature = 21,
};

struct TMidiMsgEvent {
    int32_t Tick = 0;  // absolute, in the file's ticks
    int32_t Time = 0;  // ms from the start
    int32_t Delta = 0; // ticks from the previous event of its track
    int32_t Id = 0;    // reading order over all tracks
    int32_t Track = 0;
    // Status byte first. Channel messages: status and data; system exclusive: F0 or F7 and the data;
    // meta events: FF, the type, then the data.
    std::vector<uint8_t> Data;
    uint8_t Type = mtChannel;
    uint8_t Kind = mkOther;

    // Microseconds per quarter note of a tempo event (0 for any other event).
    uint32_t TempoValue() const;
};

// A time signature from its tick on.
struct TRhythm {
    int32_t Tick = 0;
    int32_t Numerator = 4;
    int32_t Denominator = 2; // as a power of two
    int32_t TicksPerBeat = 0;
};

class TMidiV {
public:
    // Reads a Standard MIDI File. Data without "MThd" gives an empty song; damaged tracks give what
    // could be read of them (a track ends at its declared length, at the end of the data, or where
    // its bytes stop making sense). Never throws.
    void LoadFromMemory(const uint8_t* data, size_t size);
    void Clear();

    int32_t Format = 0;
    int32_t TrackCount = 0;
    int32_t TimeBase = 0; // ticks per quarter note
    std::vector<std::string> TrackNames;
    std::vector<TMidiMsgEvent> Events;
    std::vector<TRhythm> Rhythms;
    int32_t SongLength = 0; // ms: the time of the last event

private:
    void ReadTrack(const uint8_t* p, const uint8_t* end, int32_t track, int32_t& id);
    void ComputeTimes();
};

// The kind of an event from its bytes.
uint8_t MidiEventKind(const std::vector<uint8_t>& data);

} // namespace vobe

/*
 * Parses a Standard MIDI File from memory into TMidiV. LoadFromMemory reads the header and walks
 * the chunks, and ReadTrack decodes each MTrk chunk into events with absolute ticks. The merged
 * list is then stably sorted by tick, and ComputeTimes turns ticks into milliseconds by replaying
 * the tempo changes. Time signatures collected while reading become TRhythm entries. Damaged or
 * truncated data ends a track early instead of failing.
 */
#include "media/midi_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace vobe {

namespace {

const uint8_t kGsReset[11] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};

uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A variable-length quantity of at most four 7-bit groups; false when it runs past `end`.
bool ReadVarLen(const uint8_t*& p, const uint8_t* end, uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (p >= end) return false;
        const uint8_t b = *p++;
        // Seven bits per byte, with the high bit meaning more follow: 81 00 gives 1 << 7 | 0 =
        // 128. On failure p has still advanced.
        value = value << 7 | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    return false; // a fifth group: not a quantity this format can hold
}

} // namespace

uint32_t TMidiMsgEvent::TempoValue() const {
    // Data holds FF, 51 and the three tempo bytes (the meta length is not stored), so 07 A1 20
    // gives 500000.
    if (Type != mtMeta || Data.size() < 5 || Data[1] != 0x51) return 0;
    return uint32_t{Data[2]} << 16 | uint32_t{Data[3]} << 8 | Data[4];
}

uint8_t MidiEventKind(const std::vector<uint8_t>& d) {
    if (d.empty()) return mkOther;
    const uint8_t status = d[0];
    switch (status & 0xF0) {
    case 0x80: return mkNoteOff;
    // A note-on with velocity 0 is classed as a note-off, as the MIDI standard treats it.
    case 0x90: return d.size() > 2 && d[2] > 0 ? mkNoteOn : mkNoteOff;
    case 0xA0: return mkKeyPressure;
    case 0xB0: return mkControlChange;
    case 0xC0: return mkProgramChange;
    case 0xD0: return mkChannelPressure;
    case 0xE0: return mkPitchBend;
    default: break;
    }
    if (d.size() == sizeof kGsReset && std::memcmp(d.data(), kGsReset, sizeof kGsReset) == 0)
        return mkGsReset;
    if (d.size() < 2) return mkOther;
    switch (d[1]) {
    case 0x00: return mkSequenceNumber;
    case 0x01: return mkText;
    case 0x02: return mkCopyright;
    case 0x03: return mkTrackName;
    case 0x04: return mkInstrumentName;
    case 0x05: return mkLyric;
    case 0x06: return mkMarker;
    case 0x07: return mkCuePoint;
    case 0x2F: return mkEndOfTrack;
    case 0x51: return mkTempo;
    case 0x52: return mkMeta52;
    case 0x58: return mkTimeSignature;
    case 0x59: return mkKeySignature;
    default: return mkOther;
    }
}

void TMidiV::Clear() {
    Format = TrackCount = TimeBase = 0;
    TrackNames.clear();
    Events.clear();
    Rhythms.clear();
    SongLength = 0;
}

void TMidiV::LoadFromMemory(const uint8_t* data, size_t size) {
    Clear();
    // The default 4/4 at tick 0 is pushed before any check, so Rhythms is never empty, even for
    // rejected data.
    Rhythms.push_back(TRhythm{});
    if (!data || size < 14 || std::memcmp(data, "MThd", 4) != 0) return;
    const uint32_t headerLength = Be32(data + 4);
    Format = data[8] << 8 | data[9];
    TrackCount = data[10] << 8 | data[11];
    TimeBase = data[12] << 8 | data[13];
    if (TimeBase == 0) return; // no time scale: nothing could ever be timed
    const uint8_t* end = data + size;
    // The tracks follow the header as its length gives it (at least the six bytes read).
    const uint8_t* p = data + 8 + std::clamp<uint64_t>(headerLength, 6, size - 8);
    int32_t id = 0;
    for (int32_t t = 0; t < TrackCount && end - p >= 8; ++t) {
        const bool isTrack = std::memcmp(p, "MTrk", 4) == 0;
        const uint64_t length = Be32(p + 4);
        p += 8;
        const uint8_t* trackEnd = length < static_cast<uint64_t>(end - p) ? p + length : end;
        // Every chunk, MTrk or not, gets a TrackNames entry, so ReadTrack can index it by t.
        TrackNames.emplace_back();
        if (isTrack) ReadTrack(p, trackEnd, t, id);
        p = trackEnd;
    }
    // Stable, so events on the same tick keep reading order: earlier tracks first, then file order
    // within a track.
    std::stable_sort(Events.begin(), Events.end(),
                     [](const TMidiMsgEvent& a, const TMidiMsgEvent& b) { return a.Tick < b.Tick; });
    const int32_t quarter = TimeBase & 0x8000 ? 0 : TimeBase;
    // Four quarters shifted by the power-of-two denominator: TimeBase 480 and denominator 3 give
    // 1920 >> 3 = 240. SMPTE timing gives 0, and the min keeps the shift below the width of int.
    for (TRhythm& r : Rhythms) r.TicksPerBeat = quarter * 4 >> std::min(r.Denominator, 30);
    ComputeTimes();
}

void TMidiV::ReadTrack(const uint8_t* p, const uint8_t* end, int32_t track, int32_t& id) {
    int64_t tick = 0;
    uint8_t running = 0;
    while (p < end) {
        uint32_t delta;
        if (!ReadVarLen(p, end, delta) || p >= end) return;
        uint8_t status = *p;
        if (status & 0x80) {
            ++p;
        } else if (running) {
            status = running; // running status: the byte is data
        } else {
            return; // data with no status to run on
        }
        TMidiMsgEvent ev;
        ev.Data.push_back(status);
        if (status < 0xF0) {
            running = status;
            // 0xC0..0xDF carry one data byte; other channel messages carry two.
            const int n = (status & 0xE0) == 0xC0 ? 1 : 2;
            if (end - p < n) return;
            for (int i = 0; i < n; ++i) {
                if (p[i] & 0x80) return; // a status where data belongs: the track is damaged
                ev.Data.push_back(p[i]);
            }
            p += n;
            ev.Type = mtChannel;
        } else if (status == 0xF0 || status == 0xF7) {
            uint32_t length;
            // The length itself is not kept: Data is F0 or F7 followed by the payload.
            if (!ReadVarLen(p, end, length) || length > static_cast<uint64_t>(end - p)) return;
            ev.Data.insert(ev.Data.end(), p, p + length);
            p += length;
            ev.Type = mtSysEx;
        } else if (status == 0xFF) {
            if (p >= end) return;
            const uint8_t type = *p++;
            uint32_t length;
            if (!ReadVarLen(p, end, length) || length > static_cast<uint64_t>(end - p)) return;
            ev.Data.push_back(type);
            ev.Data.insert(ev.Data.end(), p, p + length);
            p += length;
            ev.Type = mtMeta;
        } else {
            return; // system common and real-time bytes do not belong in a file
        }
        tick = std::min<int64_t>(tick + delta, INT32_MAX);
        ev.Tick = static_cast<int32_t>(tick);
        ev.Delta = static_cast<int32_t>(delta);
        ev.Id = id++;
        ev.Track = track;
        ev.Kind = MidiEventKind(ev.Data);
        // Only the first track-name event of a track is kept, without its first two bytes (FF and
        // the type).
        if (ev.Type == mtMeta && ev.Kind == mkTrackName && TrackNames[size_t(track)].empty())
            TrackNames[size_t(track)].assign(ev.Data.begin() + 2, ev.Data.end());
        if (ev.Type == mtMeta && ev.Kind == mkTimeSignature && ev.Data.size() >= 4) {
            TRhythm r;
            r.Tick = ev.Tick;
            r.Numerator = ev.Data[2];
            r.Denominator = ev.Data[3];
            // A signature at tick 0 replaces the default entry, so the last one read at tick 0
            // wins.
            if (r.Tick == 0)
                Rhythms.front() = r;
            else
                Rhythms.push_back(r);
        }
        const bool last = ev.Type == mtMeta && ev.Kind == mkEndOfTrack;
        Events.push_back(std::move(ev));
        if (last) return;
    }
}

void TMidiV::ComputeTimes() {
    // SMPTE time (the division's top bit): a fixed number of ticks a second, tempo events aside.
    const bool smpte = TimeBase & 0x8000;
    // The high byte is a negative frame rate as a signed byte and the low byte is ticks per frame:
    // 0xE728 gives 25 × 40 = 1000 ticks a second, 1 ms a tick.
    const int32_t smpteRate = smpte ? -static_cast<int8_t>(TimeBase >> 8) * (TimeBase & 0xFF) : 0;
    uint32_t tempo = 500000;
    int32_t prevTick = 0;
    int64_t prevTime = 0;
    for (TMidiMsgEvent& ev : Events) {
        float msPerTick;
        if (smpte)
            msPerTick = smpteRate > 0 ? static_cast<float>(1000.0 / smpteRate) : 0.0f;
        else
            msPerTick = static_cast<float>(tempo / 1000.0 / TimeBase);
        // At tempo 500000 and TimeBase 480 a tick is about 1.0417 ms, so 960 ticks come to 1000
        // ms; each gap is rounded on its own.
        const long double step = static_cast<long double>(msPerTick) * (int64_t{ev.Tick} - prevTick);
        prevTime = std::min<int64_t>(prevTime + std::llrint(step), INT32_MAX);
        ev.Time = static_cast<int32_t>(prevTime);
        prevTick = ev.Tick;
        // A tempo event changes the rate only for the gaps after it; its own time uses the earlier
        // tempo.
        if (const uint32_t t = ev.TempoValue()) tempo = t;
    }
    // The sort makes the last event the latest, so its time is the song's length.
    SongLength = Events.empty() ? 0 : Events.back().Time;
}

} // namespace vobe

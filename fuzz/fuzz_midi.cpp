// The Standard MIDI File reader on arbitrary bytes: a song (maybe empty), never a crash or a hang;
// events ordered by tick with times that never go back.
#include <cstddef>
#include <cstdint>

#include "media/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vobe::TMidiV song;
    song.LoadFromMemory(data, size);
    for (size_t i = 0; i < song.Events.size(); ++i) {
        const vobe::TMidiMsgEvent& e = song.Events[i];
        if (e.Data.empty() || e.Time < 0 || e.Tick < 0) __builtin_trap();
        if (i > 0 && (e.Tick < song.Events[i - 1].Tick || e.Time < song.Events[i - 1].Time)) __builtin_trap();
    }
    if (!song.Events.empty() && song.SongLength != song.Events.back().Time) __builtin_trap();
    return 0;
}

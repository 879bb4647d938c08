// The film reader: any bytes either load or fail with the player's error; a film that loads writes
// again in the newest form, reads back to the same time line, and answers every time on it.
#include <cstddef>
#include <cstdint>

#include "archive/stream.h"
#include "core/error.h"
#include "graphics/film.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vobe::TReadOnlyMemoryStream s(data, static_cast<int64_t>(size));
    vobe::TCustomFilm film;
    try {
        film.LoadFromStream(s, "a\\b\\film.vmt");
    } catch (const vobe::EVobeError&) {
        return 0;
    }
    volatile int64_t sum = 0;
    for (const auto& t : film.Tracks) {
        const int32_t start = t->AbsoluteStart();
        for (int32_t i : {0, 1, t->Duration / 2, t->Duration - 1}) {
            sum = sum + t->Interpolate(static_cast<uint8_t>(i & 3), start, t->Duration, i, t->Priority);
            sum = sum + static_cast<int64_t>(t->InterpolateReal(2, 0.5, t->Duration, i, 1.5));
            sum = sum + t->CellAt(i);
        }
    }
    vobe::TMemoryStream out;
    film.SaveToStream(out);
    out.SetPosition(0);
    vobe::TCustomFilm back;
    back.LoadFromStream(out, "film.vmt"); // the writer's form always reads
    if (back.TrackCount() != film.TrackCount() || back.Length != film.Length) __builtin_trap();
    return 0;
}

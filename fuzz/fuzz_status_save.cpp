// The status-record loader: any bytes into a fresh variable store, picture cache and table manager
// are refused with the player's error or read; what was read writes again, and a refused record
// leaves a fresh status.
#include <cstddef>
#include <cstdint>

#include "archive/stream.h"
#include "components/text_history.h"
#include "components/vask_man.h"
#include "core/error.h"
#include "data/db_table.h"
#include "framework/scene_services.h"
#include "script/game_save.h"
#include "values/param_collection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vobe;
    TParamCollection store;
    TTextRecords text; // the read list
    text.CreateReadFlags();
    TDBManager tables;
    TVaskCollection pictures;
    TSaveParts parts{nullptr, &text, nullptr, &store, &tables, &pictures};
    TReadOnlyMemoryStream s(data, static_cast<int64_t>(size));
    try {
        ReadStatusSave(s, parts);
    } catch (const EVobeError&) {
        ClearStatus(parts);
    }
    TMemoryStream out;
    WriteStatusSave(out, parts);
    text.FreeReadFlags();
    return 0;
}

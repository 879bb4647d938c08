// The text records: the read list of the status record (first byte even) or the text history of a game
// save (odd), at a version taken from the first byte. Any bytes load or are refused cleanly; what loads
// is written again and reads back.
#include <cstddef>
#include <cstdint>

#include "archive/stream.h"
#include "components/text_history.h"
#include "core/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vobe;
    if (size < 1) return 0;
    // Versions around every threshold of the two layouts.
    static const int32_t versions[] = {99, 100, 103, 112, 113, 123, 124, 134};
    const int32_t version = versions[(data[0] >> 1) % 8];
    TReadOnlyMemoryStream s(data + 1, static_cast<int64_t>(size - 1));
    TMemoryStream out;
    try {
        if ((data[0] & 1) == 0) {
            TVobeReadList list;
            list.LoadFromStream(s, version);
            for (int32_t i = 0; i < list.Count(); ++i) list.IsRead(list.Items(i)->GetName(), 0, 0);
            list.SaveToStream(out);
            out.SetPosition(0);
            TVobeReadList again;
            again.LoadFromStream(out, 103);
        } else {
            TVobeNewHistory history;
            history.LoadFromStream(s, version);
            history.Count();
            history.TotalLength();
            history.SetMaxCount(1);
            history.SaveToStream(out);
            out.SetPosition(0);
            TVobeNewHistory again;
            again.LoadFromStream(out, 134);
        }
    } catch (const EVobeError&) {
    }
    return 0;
}

// The preview-menu file reader on arbitrary bytes: the buttons or an EVobeError, nothing else.
#include <cstddef>
#include <cstdint>

#include "archive/stream.h"
#include "components/cont_sel_list.h"
#include "core/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vobe::TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
    vobe::TContSelList list;
    try {
        list.LoadFromStream(stream, "menus\\sub");
        volatile size_t total = 0;
        for (const vobe::TContSelButton& b : list.Buttons)
            total = total + b.Image.size() + b.Name.size() + b.Cursor.size() + b.DisabledLeaveOverlay.size();
    } catch (const vobe::EVobeError&) {
    }
    return 0;
}

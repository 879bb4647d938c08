// Data tables: a tab-separated table file (first byte even) or the saved tables of a game or status
// record (odd): any bytes load or are refused cleanly, and the tables that result can be searched,
// sorted and written again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/stream.h"
#include "core/error.h"
#include "data/db_table.h"
#include "values/param.h"
#include "values/sjis_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vobe;
    if (size < 1) return 0;
    TDBManager m;
    if ((data[0] & 1) == 0) {
        m.AddTable("t", 0);
        m.Active()->LoadFromStrings(
            SplitTextLines(std::string(reinterpret_cast<const char*>(data + 1), size - 1)));
    } else {
        TReadOnlyMemoryStream s(data + 1, static_cast<int64_t>(size - 1));
        try {
            m.Load(s, (data[0] >> 1) & 1);
        } catch (const EVobeError&) {
        }
    }
    for (int32_t i = 0; i < m.Count(); ++i) {
        TDBTable& t = m.Items(i);
        if (t.Fields.Count() == 0) continue;
        TParamStr names, values;
        names.SetAsStr(t.Fields.Items(0).Name);
        values.SetAsStr("1");
        TParamFlag descending;
        descending.SetAsBool(data[0] & 2);
        t.Find(&names, &values, true, true);
        t.Sort(names, descending);
        for (int32_t r = 0; r < t.RecordCount() && r < 8; ++r)
            for (int32_t f = 0; f < t.Fields.Count(); ++f) {
                std::string v;
                t.GetStr(r, f, v);
                t.SetStr(r, f, v + v);
            }
    }
    TMemoryStream out;
    m.Save(out, 0);
    m.Save(out, 1);
    return 0;
}

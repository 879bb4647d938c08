/*
 * Implements the string list with its count-prefixed stream form, and the line splitter that cuts
 * fields at a separator byte while stepping over Shift-JIS double-byte characters.
 */
#include "archive/string_lists.h"

#include "archive/stream.h"
#include "core/containers.h"
#include "core/error.h"
#include "platform/cp932.h"

namespace vobe {

// ---- TArrayString --------------------------------------------------------------------------------

const std::string& TArrayString::Get(int32_t i) const {
    // Indices outside 0..Count()-1 raise the list index error before the vector is touched.
    if (i < 0 || i >= Count()) RaiseListIndexError(i);
    return FItems[static_cast<size_t>(i)];
}

void TArrayString::Put(int32_t i, const std::string& s) {
    if (i < 0 || i >= Count()) RaiseListIndexError(i);
    FItems[static_cast<size_t>(i)] = s;
}

void TArrayString::Delete(int32_t i) {
    if (i < 0 || i >= Count()) RaiseListIndexError(i);
    FItems.erase(FItems.begin() + i);
}

void TArrayString::SaveToStream(TStream& s) const {
    WriteInt32(s, Count());
    for (const std::string& v : FItems) WriteStr(s, v);
}

void TArrayString::LoadFromStream(TStream& s) {
    // The list is emptied first and filled only after every string has been read, so a throw
    // part-way through leaves it empty.
    FItems.clear();
    int32_t n = ReadInt32(s);
    if (n <= 0) return;
    // Every string takes at least its 4-byte length: a larger count is corrupt.
    if (n > s.Remaining() / 4) throw EStreamError(SJ("文字列リストの数が不正です"));
    std::vector<std::string> items;
    items.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) items.push_back(ReadStr(s));
    FItems = std::move(items);
}

// ---- TTabStrings ---------------------------------------------------------------------------------

void TTabStrings::Split(std::string_view line) {
    FFields.clear();
    const size_t n = line.size();
    size_t start = 0, i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        // A lead byte and its trail byte are skipped together, even when the trail byte equals the
        // separator; a lead byte as the last byte simply ends the loop.
        if (IsDBCSLeadByte(c)) {
            i += 2;
            continue;
        }
        if (line[i] == FSeparator) {
            FFields.emplace_back(line.substr(start, i - start));
            start = i + 1;
        }
        ++i;
    }
    // A trailing separator leaves start equal to n, so there is no empty last field. An empty line
    // gives no fields, and two separators in a row give an empty field between them.
    if (start < n) FFields.emplace_back(line.substr(start));
}

const std::string& TTabStrings::Field(int32_t i) const {
    static const std::string empty;
    if (i < 0 || i >= Count()) return empty;
    return FFields[static_cast<size_t>(i)];
}

} // namespace vobe

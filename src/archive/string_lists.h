// The streamable string list and the tab splitter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vobe {

class TStream;

// ---- TArrayString --------------------------------------------------------------------------------

// A list of strings. Stream form: int32 n, then n x (int32 length, bytes).
class TArrayString {
public:
    void Add(const std::string& s) { FItems.push_back(s); }
    void Assign(const TArrayString& other) { FItems = other.FItems; }
    void Clear() { FItems.clear(); }
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    const std::string& Get(int32_t i) const;
    void Put(int32_t i, const std::string& s);
    void Delete(int32_t i);
    void SaveToStream(TStream& s) const;
    // Raises EStreamError (and keeps the list empty) when the stream is truncated or the count is
    // larger than the stream can hold.
    void LoadFromStream(TStream& s);
    const std::vector<std::string>& Strings() const { return FItems; }

private:
    std::vector<std::string> FItems;
};

// ---- TTabStrings ---------------------------------------------------------------------------------

// A line split into fields at a separator byte (the tab by default). A Shift-JIS trail byte equal to
// the separator does not split; a line ending in the separator has no empty last field.
class TTabStrings {
public:
    explicit TTabStrings(char separator = '\t') : FSeparator(separator) {}
    void Split(std::string_view line);
    // Field i, or "" beyond the last.
    const std::string& Field(int32_t i) const;
    int32_t Count() const { return static_cast<int32_t>(FFields.size()); }
    void Clear() { FFields.clear(); }
    char Separator() const { return FSeparator; }
    void SetSeparator(char c) { FSeparator = c; }

private:
    char FSeparator;
    std::vector<std::string> FFields;
};

} // namespace vobe

// gettext PO files as the translation commands write and read them: one entry per message, with its
// context, source text and translation (UTF-8).
#pragma once

#include <string>
#include <vector>

namespace vobe::tool {

struct TPoEntry {
    std::string Context; // msgctxt
    std::string Id;      // msgid
    std::string Str;     // msgstr
    int32_t Line = 0;    // where the entry starts in the file read
};

// The whole file: a header entry declaring UTF-8, then the entries. `comment` (one line) opens it.
std::string WritePo(const std::vector<TPoEntry>& entries, const std::string& comment);
// Parses a PO file; the header entry (empty msgid) is left out. Raises EToolError naming `shown` and
// the line for text that is no PO file.
std::vector<TPoEntry> ReadPo(const std::string& text, const std::string& shown);

} // namespace vobe::tool

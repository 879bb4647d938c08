// Text export and import for translators: every message text of a game into a PO file in the tag
// language, and a copy of the game with the translated texts compiled into their commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/stream.h"
#include "script/page.h"

namespace vobe {
class TTpWord;
}

namespace vobe::tool {

// Compiled message text and the tag language, both ways (the text layer fills it in).
class TMessageTextCodec {
public:
    virtual ~TMessageTextCodec() = default;
    // The tag language (Shift-JIS) of a compiled text and the wait per character it was compiled
    // with; raises EVobeError when the text cannot be read.
    virtual std::string ToTagText(const std::vector<uint8_t>& compiled, int32_t& baseWait) const = 0;
    // Tag-language text (Shift-JIS) compiled as the game compiler compiles message text.
    virtual std::vector<uint8_t> Compile(const std::string& sjisTagText, int32_t baseWait) const = 0;
};

// Replaces the compiled text of the text-insert command that starts at `offset` (its text is the
// first field after the header in every page version).
void ReplaceCommandText(std::vector<uint8_t>& file, int64_t offset, const std::vector<uint8_t>& text);

// The wait most characters of a text carry: the base wait it was compiled with.
int32_t BaseWaitOf(const TTpWord& word);
// The codec of the text layer: GlyphsToTagText one way, CompileTagText the other.
const TMessageTextCodec& TagTextCodec();

// `text export GAME OUT.po` and `text import GAME IN.po OUT`, given the codec.
int TextExport(const std::string& game, const std::string& po, const TMessageTextCodec& codec);
int TextImport(const std::string& game, const std::string& po, const std::string& out,
               const TMessageTextCodec& codec);

} // namespace vobe::tool

// The message-text codec of the translation and decompiling tools: compiled text to the tag language
// through the text layer's glyphs, and tag-language text compiled as the game compiler compiles it.
#include <map>

#include "text/tag_writer.h"
#include "text/tp_word.h"
#include "tools/translation.h"

namespace vobe::tool {

namespace {

class TTagTextCodec : public TMessageTextCodec {
public:
    std::string ToTagText(const std::vector<uint8_t>& compiled, int32_t& baseWait) const override {
        TTpWord word;
        TReadOnlyMemoryStream s(compiled.data(), static_cast<int64_t>(compiled.size()));
        word.LoadGlyphs(s);
        baseWait = BaseWaitOf(word);
        return GlyphsToTagText(word, baseWait);
    }
    std::vector<uint8_t> Compile(const std::string& sjisTagText, int32_t baseWait) const override {
        return CompileTagText(sjisTagText, baseWait);
    }
};

} // namespace

int32_t BaseWaitOf(const TTpWord& word) {
    // The wait most characters carry is the one the text was compiled with; WAIT tags made the rest.
    std::map<int32_t, int32_t> counts;
    for (int32_t i = 0; i < word.GlyphCount(); ++i)
        if (word.Glyph(i)->GlyphType() == wgChar) ++counts[static_cast<const TWdChar*>(word.Glyph(i))->Wait];
    int32_t best = 50, most = 0;
    for (auto [wait, n] : counts)
        if (n > most) best = wait, most = n;
    return best;
}

const TMessageTextCodec& TagTextCodec() {
    static const TTagTextCodec codec;
    return codec;
}

} // namespace vobe::tool

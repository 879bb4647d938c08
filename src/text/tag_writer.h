// Compiled glyphs back to the tag language (the text export of translation tools).
#pragma once

#include <cstdint>
#include <string>

#include "text/tp_word.h"

namespace vobe {

// The tag language of glyphs first .. last of a text object: text that SetText turns back into the
// same glyphs (and so into the same compiled bytes) wherever the tag language can say it. Waits are
// written relative to baseWait; variable-inserted glyphs are left out. What the tag language cannot
// say is approximated: control characters and double quotes inside link and event values are
// dropped, colours beyond 24 bits and border or shadow values below -1 are clamped, floating images
// (vertical alignment 1 or 2) become bottom-aligned ones, variables of old compiled texts (a stored
// expression and no text) are left out, and style records come back in order of first use. An odd
// number of double quotes in the text itself reads back differently (a quoted run swallows tags).
std::string GlyphsToTagText(const TTpWord& word, int32_t baseWait, int32_t first = 0, int32_t last = -1);

} // namespace vobe

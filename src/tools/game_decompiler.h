// The reverse of the game compiler behind `vobetool decompile`: a game's project file and pages back
// into the game source format (docs/game-source.md), such that the compiler makes the same pages
// again. What the source format cannot say otherwise is written in its raw forms.
#pragma once

#include <string>
#include <vector>

#include "script/page.h"
#include "script/project.h"

namespace vobe {

// An expression as source text (UTF-8): the expression language where a text compiles back to the
// very same operations, else the raw form. An expression without operations gives "".
std::string ExprSource(const TVobeParser& e);
// An expression as source text that is never empty (the raw form of an expression without operations).
std::string ExprSourceNonEmpty(const TVobeParser* e);

// project.ini for the project file (UTF-8).
std::string ProjectSource(const TProjectFile& p);

// The names of the game's pages, for writing jump targets: whether a page of that exact name exists.
struct TPageSet {
    std::vector<const TPage*> Pages;
    const TPage* Find(const std::string& sjisName) const;
};

// A page as source text (UTF-8). Structured: flow as indented blocks at the commands' line numbers,
// the commands that cannot be written so as raw command lines; returns false when the page's blocks
// cannot be written so (the caller then asks for the raw form). Raw: every command as a raw command
// line. Both end with the result type and the mask rows the commands do not imply.
bool PageSource(TPage& page, const TPageSet& pages, bool structured, std::string& out);

// The stored bytes of a page in the newest version: two pages are equal command by command when these
// are equal.
std::vector<uint8_t> PageBytes(TPage& page);

} // namespace vobe

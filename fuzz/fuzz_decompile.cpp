// The decompiler: any page that loads is written as game source, never crashing; written in raw
// command lines it always compiles back into an equal page, and written as blocks it either compiles
// back equal, or differs or fails to compile (the tool then takes the raw form), but never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "script/page.h"
#include "tools/game_compiler.h"
#include "tools/game_decompiler.h"

namespace {

// The page compiled from `text` as the only page of a game; false when it does not compile.
bool Compile(const std::string& text, std::vector<uint8_t>& bytes) {
    try {
        vobe::TGameCompiler c;
        c.AddPage("fuzz.vsb", "fuzz.vss", text);
        c.Link();
        bytes = vobe::PageBytes(*c.Pages()[0].Page);
        return true;
    } catch (const vobe::EVobeError&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A page too old asks for a rebuild: quietly here.
    struct TQuietHost : vobe::IPageHost {
        void RebuildAndClose(const std::string&, const std::string&) override {}
    } static quiet;
    vobe::TReadOnlyMemoryStream s(data, static_cast<int64_t>(size));
    vobe::TPage page;
    page.SetName("fuzz.vsb");
    try {
        page.LoadFromStream(s, quiet);
    } catch (const vobe::EVobeError&) {
        return 0;
    }
    if (page.GetVersion() < vobe::OldestPageVersion || page.GetVersion() > vobe::PageVersion) return 0;
    vobe::TPageSet set;
    set.Pages.push_back(&page);
    const std::vector<uint8_t> original = vobe::PageBytes(page);
    std::string text;
    std::vector<uint8_t> again;
    if (vobe::PageSource(page, set, true, text)) Compile(text, again);
    vobe::PageSource(page, set, false, text);
    if (!Compile(text, again) || again != original) std::abort();
    return 0;
}

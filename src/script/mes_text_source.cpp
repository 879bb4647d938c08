/*
 * Supplies compiled message texts by page name. Find looks first among the interpreter's pages,
 * then at the one page it last read itself, and otherwise reads the page through the host, keeping
 * at most one such page. The scope installs its source globally and, on destruction, uninstalls it
 * only if it is still the one installed.
 */
#include "script/mes_text_source.h"

#include "core/error.h"
#include "platform/cp932.h"
#include "script/call_man.h"
#include "script/object_commands.h"
#include "script/page.h"

namespace vobe {

TPageTextSource::~TPageTextSource() = default;

TPage* TPageTextSource::Find(const std::string& name) {
    if (name.empty()) return nullptr;
    for (int32_t i = 0; i < FMan.PageCount(); ++i)
        if (AnsiSameText(FMan.Pages(i)->GetName(), name)) return FMan.Pages(i);
    if (FOwn && AnsiSameText(FOwn->GetName(), name)) return FOwn.get();
    // The previous own page is released before the read, so a failed read leaves no own page at
    // all.
    FOwn.reset();
    auto page = std::make_unique<TPage>();
    try {
        page->LoadFromFile(name, FHost);
    } catch (const EVobeError&) {
        return nullptr; // a missing or damaged page has no texts
    }
    FOwn = std::move(page);
    return FOwn.get();
}

bool TPageTextSource::PageExists(const std::string& page) {
    return Find(page) != nullptr;
}

bool TPageTextSource::CommandText(const std::string& page, int32_t command, std::vector<uint8_t>& text) {
    TPage* p = Find(page);
    // A bad index or a command that is not a text insert gives false and leaves `text` untouched.
    if (!p || command < 0 || command >= p->Count()) return false;
    auto* ins = dynamic_cast<TComTextIns*>(p->Items(command));
    if (!ins || ins->GetKind() != ckTextIns) return false;
    text = ins->FText;
    return true;
}

TPageTextSourceScope::TPageTextSourceScope(TCallMan& man, IPageHost& host) : FSource(man, host) {
    SetMesTextSource(&FSource);
}

TPageTextSourceScope::~TPageTextSourceScope() {
    if (&MesTextSource() == &FSource) SetMesTextSource(nullptr);
}

} // namespace vobe

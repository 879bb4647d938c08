// The compiled texts of the running game's pages for the message windows and the history: a page the
// interpreter holds is used as it is, any other is read through the interpreter's host.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/vobe_mes.h"

namespace vobe {

class TCallMan;
class IPageHost;
class TPage;

class TPageTextSource : public IMesTextSource {
public:
    TPageTextSource(TCallMan& man, IPageHost& host) : FMan(man), FHost(host) {}
    ~TPageTextSource() override;
    bool PageExists(const std::string& page) override;
    bool CommandText(const std::string& page, int32_t command, std::vector<uint8_t>& text) override;

private:
    // The page from the interpreter's cache or the last one read here; null when it cannot be read.
    TPage* Find(const std::string& name);
    TCallMan& FMan;
    IPageHost& FHost;
    std::unique_ptr<TPage> FOwn; // the last page read outside the interpreter
};

// Installs the source for the life of the object.
class TPageTextSourceScope {
public:
    TPageTextSourceScope(TCallMan& man, IPageHost& host);
    ~TPageTextSourceScope();
    TPageTextSourceScope(const TPageTextSourceScope&) = delete;
    TPageTextSourceScope& operator=(const TPageTextSourceScope&) = delete;

private:
    TPageTextSource FSource;
};

} // namespace vobe

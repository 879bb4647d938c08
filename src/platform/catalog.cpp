/*
 * Holds one process-wide gettext catalogue: a map from message id to translation, guarded by
 * gLock. LoadMessageCatalogBytes parses a .mo image in either byte order and checks every offset
 * against the buffer. It builds the map without the lock and moves it in under the lock. Tr
 * returns the translation, or the text unchanged when it has none or no catalogue is loaded.
 */
#include "platform/catalog.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace vobe {

namespace {

std::mutex gLock;
std::unordered_map<std::string, std::string> gCatalog;

// Reads four bytes little-endian and reverses them for a file in the other byte order; the caller
// keeps at + 4 within `b`.
uint32_t Read32(std::string_view b, size_t at, bool swap) {
    uint32_t v = static_cast<uint8_t>(b[at]) | uint32_t(static_cast<uint8_t>(b[at + 1])) << 8 |
                 uint32_t(static_cast<uint8_t>(b[at + 2])) << 16 |
                 uint32_t(static_cast<uint8_t>(b[at + 3])) << 24;
    if (swap) v = (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
    return v;
}

} // namespace

std::string UserLanguage() {
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string s = v;
        // LANGUAGE may list several languages separated by colons; only the first counts, e.g.
        // "en_GB:en" gives "en_GB".
        if (const size_t colon = s.find(':'); colon != std::string::npos) s.erase(colon); // a list
        if (s == "C" || s == "POSIX" || s.rfind("C.", 0) == 0) return {};
        return s;
    }
    return {};
}

bool WantsTranslation(const std::string& language) {
    return !language.empty() && language.rfind("ja", 0) != 0;
}

bool LoadMessageCatalogBytes(std::string_view b) {
    // Unloading first means that a failed parse leaves no catalogue at all, rather than the
    // previous one.
    UnloadMessageCatalog();
    // The .mo layout: magic, revision, count, offset of the original table, offset of the
    // translation table; each table holds (length, offset) pairs.
    if (b.size() < 20) return false;
    bool swap;
    // The magic read as little-endian decides the order; a match only after swapping means the
    // file was written in the other order.
    if (Read32(b, 0, false) == 0x950412DEu)
        swap = false;
    else if (Read32(b, 0, true) == 0x950412DEu)
        swap = true;
    else
        return false;
    const uint32_t count = Read32(b, 8, swap), origins = Read32(b, 12, swap),
                   translations = Read32(b, 16, swap);
    // Each table takes 8 × count bytes, so both must start at most size − 8·count; the count ≤
    // size/16 test keeps that subtraction from wrapping.
    if (count > b.size() / 16 || origins > b.size() - 8ull * count || translations > b.size() - 8ull * count)
        return false;
    std::unordered_map<std::string, std::string> table;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t ol = Read32(b, origins + 8ull * i, swap), oo = Read32(b, origins + 8ull * i + 4, swap);
        const uint32_t tl = Read32(b, translations + 8ull * i, swap),
                       to = Read32(b, translations + 8ull * i + 4, swap);
        // Offset and length are checked separately, so offset + length can never overflow.
        if (oo > b.size() || ol > b.size() - oo || to > b.size() || tl > b.size() - to) return false;
        std::string id(b.substr(oo, ol)), text(b.substr(to, tl));
        if (id.empty() || text.empty()) continue; // the header entry, untranslated entries
        // A context or plural form is not used by the player: the first form stands.
        text = text.substr(0, text.find('\0'));
        // For a duplicated id, emplace keeps the first entry.
        table.emplace(std::move(id), std::move(text));
    }
    std::lock_guard<std::mutex> g(gLock);
    gCatalog = std::move(table);
    return true;
}

bool LoadMessageCatalog(const std::string& moRealPath) {
    std::ifstream in(moRealPath, std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > (4u << 20)) return false; // the player's own catalogue is a few kilobytes
    return LoadMessageCatalogBytes(bytes);
}

void UnloadMessageCatalog() {
    std::lock_guard<std::mutex> g(gLock);
    gCatalog.clear();
}

std::string Tr(std::string_view utf8) {
    std::lock_guard<std::mutex> g(gLock);
    if (gCatalog.empty()) return std::string(utf8);
    auto it = gCatalog.find(std::string(utf8));
    return it == gCatalog.end() ? std::string(utf8) : it->second;
}

} // namespace vobe

/*
 * Converts between player paths (Shift-JIS bytes, '\' separators) and real UTF-8 paths, and
 * answers the player's folder questions. Every scan of a player path steps over a double-byte
 * character as a lead/trail pair, so a trail byte that equals '\', '/', ':' or '.' is never taken
 * as punctuation. RealPath splits the path into components, then walks them from the root
 * outwards, matching each against the disk until one is missing. The save folder is the one piece
 * of shared state: a string guarded by a mutex, where empty means the executable's folder.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <dirent.h>
#include <limits.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/cp932.h"

namespace vobe {

namespace {

// lstat does not follow links, so a dangling symbolic link still counts as present and is opened
// under its own name.
bool Exists(const std::string& real) {
    struct stat st;
    return ::lstat(real.c_str(), &st) == 0;
}

// Looks for an entry of `dir` whose name equals `sjisName` ignoring case. Entry names on disk are read
// as UTF-8 when they are valid UTF-8 with a Shift-JIS form, else as raw Shift-JIS bytes.
bool FindIgnoringCase(const std::string& dir, const std::string& sjisName, std::string& found) {
    // An empty dir is the first component of a relative path, so it is looked for in the current
    // directory.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool ok = false;
    std::string sjis;
    while (struct dirent* e = ::readdir(d)) {
        std::string_view name(e->d_name);
        if (name.size() < sjisName.size()) continue; // UTF-8 is never shorter than Shift-JIS
        if (!TryUtf8ToSjis(name, sjis)) sjis.assign(name);
        if (AnsiSameText(sjis, sjisName)) {
            // The name as read from disk is kept, not its Shift-JIS form, so the real path built
            // from it opens that very entry.
            found.assign(name);
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

// Guards gSaveFolder, which SaveFolder and SetSaveFolder reach from any thread; an empty
// gSaveFolder means no folder has been set.
std::mutex gSaveFolderLock;
std::string gSaveFolder;

} // namespace

std::vector<std::string> SplitPlayerPath(std::string_view p) {
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = 0; i < p.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        // A lead byte takes its trail byte along even when the trail is 0x5C; a lead byte in last
        // place has no trail and is handled as a single byte. Example: "a\\b\" gives {"a", "b"}.
        if (IsDBCSLeadByte(c) && i + 1 < p.size()) {
            cur += p[i];
            cur += p[++i];
        } else if (c == '\\') {
            if (!cur.empty()) parts.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += p[i];
        }
    }
    if (!cur.empty()) parts.push_back(std::move(cur));
    return parts;
}

std::string RealPath(std::string_view playerPath) {
    std::string out;
    if (playerPath.empty()) return out;
    // A leading '/' also marks an absolute path; the separator itself is consumed by the splitting
    // below, so only this flag keeps the root.
    bool absolute = playerPath[0] == '\\' || playerPath[0] == '/';
    if (absolute) out = "/";
    std::vector<std::string> parts = SplitPlayerPath(playerPath);
    // A '/' inside a player path (some games mix them) separates too.
    std::vector<std::string> comps;
    for (auto& part : parts) {
        size_t start = 0;
        // Running to i == part.size() flushes the last piece; empty pieces from a doubled '/' are
        // dropped as in SplitPlayerPath.
        for (size_t i = 0; i <= part.size(); ++i) {
            if (i < part.size() && IsDBCSLeadByte(static_cast<unsigned char>(part[i])) &&
                i + 1 < part.size()) {
                ++i;
                continue;
            }
            if (i == part.size() || part[i] == '/') {
                if (i > start) comps.push_back(part.substr(start, i - start));
                start = i + 1;
            }
        }
    }
    bool stillOnDisk = true; // once a folder is missing, nothing below it can be matched
    for (size_t k = 0; k < comps.size(); ++k) {
        const std::string& sjis = comps[k];
        std::string utf8;
        bool converted = TrySjisToUtf8(sjis, utf8);
        std::string chosen = converted ? utf8 : sjis;
        // "." and ".." go through unchanged without a disk lookup; the components after them are
        // still looked up under the path that contains them.
        if (stillOnDisk && sjis != "." && sjis != "..") {
            // The real path built so far, ending in '/' (or empty for a relative path, so lookups
            // happen in the current directory).
            const std::string dir = out;
            if (Exists(dir + chosen)) {
                // exact name present
            } else if (converted && utf8 != sjis && Exists(dir + sjis)) {
                chosen = sjis;
            } else {
                std::string found;
                if (FindIgnoringCase(dir, sjis, found))
                    chosen = found;
                else
                    stillOnDisk = false;
            }
        }
        out += chosen;
        if (k + 1 < comps.size()) out += '/';
    }
    // A trailing separator in either form is kept: "save\" becomes "save/".
    if (!comps.empty() && EndsWithBackslash(playerPath)) out += '/';
    if (!comps.empty() && playerPath.back() == '/') out += '/';
    return out;
}

std::string PlayerPath(std::string_view realPath) {
    std::string sjis;
    if (TryUtf8ToSjis(realPath, sjis)) {
        // A real name never holds a trail byte 0x5C of its own, so every '/' is a separator.
        for (char& c : sjis)
            if (c == '/') c = '\\';
        return sjis;
    }
    // Convert component by component; a component without a Shift-JIS form keeps its raw bytes.
    std::string out;
    size_t start = 0;
    for (size_t i = 0; i <= realPath.size(); ++i) {
        if (i == realPath.size() || realPath[i] == '/') {
            std::string_view comp = realPath.substr(start, i - start);
            std::string conv;
            if (TryUtf8ToSjis(comp, conv))
                out += conv;
            else
                out.append(comp);
            // '\' goes only between components; a trailing '/' leaves an empty last component, so
            // the result ends in '\' too.
            if (i < realPath.size()) out += '\\';
            start = i + 1;
        }
    }
    return out;
}

// last is reset after a pair, so a path ending in a double-byte character whose trail byte is 0x5C
// gives false.
bool EndsWithBackslash(std::string_view p) {
    bool last = false;
    for (size_t i = 0; i < p.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (IsDBCSLeadByte(c) && i + 1 < p.size()) {
            ++i;
            last = false;
        } else {
            last = c == '\\';
        }
    }
    return last;
}

// An empty path has no trailing '\', so it comes back as a single "\".
std::string IncludeTrailingBackslash(std::string_view p) {
    std::string s(p);
    if (!EndsWithBackslash(p)) s += '\\';
    return s;
}

namespace {
// Position just after the last separator, or 0.
size_t NameStart(std::string_view p) {
    size_t start = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (IsDBCSLeadByte(c) && i + 1 < p.size())
            ++i;
        else if (c == '\\' || c == ':')
            start = i + 1;
    }
    return start;
}
} // namespace

std::string ExtractFilePath(std::string_view p) {
    return std::string(p.substr(0, NameStart(p)));
}
std::string ExtractFileName(std::string_view p) {
    return std::string(p.substr(NameStart(p)));
}

// Only the file name is searched, so a dot in a folder name is ignored: "d.x\file" gives "". A
// name starting with a dot, such as ".ini", is all extension.
std::string ExtractFileExt(std::string_view p) {
    std::string_view name = p.substr(NameStart(p));
    size_t dot = std::string_view::npos;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (IsDBCSLeadByte(c) && i + 1 < name.size())
            ++i;
        else if (c == '.')
            dot = i;
    }
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string ExeFileName() {
    char buf[PATH_MAX];
    // readlink writes no terminating NUL, so the returned length bounds the name; failure gives an
    // empty name.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return std::string();
    return PlayerPath(std::string_view(buf, static_cast<size_t>(n)));
}

std::string ExeFolder() {
    std::string exe = ExeFileName();
    // Without the executable's path, the current directory with a trailing '/' becomes a player
    // path ending in '\'.
    return exe.empty() ? PlayerPath(CurrentDirectory() + "/") : ExtractFilePath(exe);
}

std::string TempFolder() {
    const char* t = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string dir = (t && *t) ? t : "/tmp";
    return IncludeTrailingBackslash(PlayerPath(dir));
}

std::string CurrentDirectory() {
    char buf[PATH_MAX];
    // When getcwd fails, the root stands in for the current directory.
    if (!::getcwd(buf, sizeof(buf))) return "/";
    return buf;
}

// Folding is purely textual (no links are resolved), and ".." at the root stays at the root.
// Example: in /home/u, "../x/./y/" gives "/home/x/y/".
std::string AbsoluteRealPath(std::string_view realPath) {
    std::string full = (!realPath.empty() && realPath[0] == '/')
                           ? std::string(realPath)
                           : CurrentDirectory() + "/" + std::string(realPath);
    std::vector<std::string> comps;
    size_t start = 0;
    for (size_t i = 0; i <= full.size(); ++i) {
        if (i == full.size() || full[i] == '/') {
            std::string c = full.substr(start, i - start);
            if (c == "..") {
                if (!comps.empty()) comps.pop_back();
            } else if (!c.empty() && c != ".") {
                comps.push_back(std::move(c));
            }
            start = i + 1;
        }
    }
    std::string out;
    for (auto& c : comps) out += "/" + c;
    if (out.empty())
        out = "/";
    else if (full.back() == '/')
        out += '/';
    return out;
}

std::string UserDataFolder() {
    std::string base;
    // Only absolute values are taken; a relative XDG_DATA_HOME or HOME falls through to the next
    // choice.
    if (const char* d = std::getenv("XDG_DATA_HOME"); d && d[0] == '/') {
        base = d;
    } else if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
        base = std::string(h) + "/.local/share";
    } else {
        base = "/tmp";
    }
    return IncludeTrailingBackslash(PlayerPath(base + "/vobeplayer"));
}

std::string SaveFolder() {
    std::lock_guard<std::mutex> g(gSaveFolderLock);
    // The result is copied out under the lock; until SetSaveFolder gives a non-empty folder, the
    // executable's folder is used.
    if (gSaveFolder.empty()) return ExeFolder();
    return gSaveFolder;
}

void SetSaveFolder(std::string_view playerFolder) {
    std::lock_guard<std::mutex> g(gSaveFolderLock);
    // An empty folder clears the setting, so SaveFolder goes back to the executable's folder.
    gSaveFolder = playerFolder.empty() ? std::string() : IncludeTrailingBackslash(playerFolder);
}

} // namespace vobe

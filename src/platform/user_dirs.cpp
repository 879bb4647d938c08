/*
 * Finds and prepares the user's XDG folders as real paths. XdgFolder reads an XDG variable, falls
 * back to a folder under HOME, and strips trailing slashes; the config, pictures and game-data
 * folders are built on it or on paths.h's UserDataFolder. MakeUserFolder and FolderWritable let a
 * caller create a folder and prove it writable before putting saves there.
 */
#include "platform/user_dirs.h"

#include "platform/paths.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vobe {

namespace {

std::string Home() {
    const char* h = std::getenv("HOME");
    // An unset or empty HOME gives /tmp, so every folder built on it stays absolute.
    return h && *h ? h : "/tmp";
}

std::string XdgFolder(const char* var, const char* fallback) {
    const char* v = std::getenv(var);
    // The XDG rules ignore a relative value.
    std::string base = v && *v == '/' ? v : Home() + fallback;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

} // namespace

std::string UserConfigFolder() {
    return XdgFolder("XDG_CONFIG_HOME", "/.config") + "/vobeplayer";
}

std::string UserPicturesFolder() {
    // user-dirs.dirs holds lines such as XDG_PICTURES_DIR="$HOME/Pictures".
    std::ifstream in(XdgFolder("XDG_CONFIG_HOME", "/.config") + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_PICTURES_DIR=\"";
        // Only a line that starts with exactly this key and its opening quote counts; leading
        // spaces or an unquoted value are skipped.
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string v = line.substr(key.size());
        if (!v.empty() && v.back() == '"') v.pop_back();
        // Only a leading "$HOME" is expanded: "$HOME/Bilder" becomes "/home/u/Bilder". A value
        // still not absolute after that is skipped, and a later line may match instead.
        if (v.compare(0, 5, "$HOME") == 0) v = Home() + v.substr(5);
        if (!v.empty() && v[0] == '/') return v;
    }
    return Home() + "/Pictures";
}

bool MakeUserFolder(const std::string& realPath) {
    if (realPath.empty()) return false;
    // mkdir is called for every prefix that ends before a '/', plus the whole path; i starts at 1,
    // so the root of an absolute path is never tried.
    for (size_t i = 1; i <= realPath.size(); ++i) {
        if (i < realPath.size() && realPath[i] != '/') continue;
        std::string part = realPath.substr(0, i);
        // EEXIST is accepted, and it is also returned when a file holds the name, so the final
        // stat checks that a directory really stands there.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return ::stat(realPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FolderWritable(const std::string& realPath) {
    // The process id keeps two running players from colliding on the probe; O_EXCL fails on an
    // existing file and O_NOFOLLOW refuses a link, so only a file created here is removed.
    std::string probe = realPath + "/.vobeplayer-probe-" + std::to_string(::getpid());
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::string GameDataFolder(const std::string& gameRealFolder) {
    std::string folder = gameRealFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // With no '/', find_last_of gives npos and npos + 1 wraps to 0, so the whole string is the
    // name.
    std::string name = folder.substr(folder.find_last_of('/') + 1);
    if (name.empty() || name == "." || name == "..") name = "game";
    // 32-bit FNV-1a over the folder without its trailing slashes, so "/g/foo/" and "/g/foo" share
    // one data folder, for example "foo-" and eight hex digits.
    uint32_t h = 2166136261u;
    for (unsigned char c : folder) h = (h ^ c) * 16777619u;
    char hex[9];
    std::snprintf(hex, sizeof(hex), "%08x", h);
    std::string data = RealPath(UserDataFolder());
    while (data.size() > 1 && data.back() == '/') data.pop_back();
    return data + "/" + name + "-" + hex;
}

std::string LocalTimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    // Hyphens stand in for ':' in the time, since the result is used in file names.
    std::strftime(buf, sizeof(buf), "%Y-%m-%d %H-%M-%S", &tm);
    return buf;
}

} // namespace vobe

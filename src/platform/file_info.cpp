/*
 * Carries out the player-path file operations of file_info.h. Each function converts its player
 * path with RealPath, calls POSIX or std::filesystem on the result and reports success as a bool.
 * Functions that return paths convert them back with PlayerPath. No state is kept between calls.
 */
#include "platform/file_info.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"

namespace vobe {

bool GetFileDosTime(const std::string& playerPath, int32_t& dosTime) {
    struct stat st;
    if (::stat(RealPath(playerPath).c_str(), &st) != 0) return false;
    std::time_t t = st.st_mtime;
    std::tm tm{};
    if (!::localtime_r(&t, &tm)) return false;
    int year = tm.tm_year + 1900;
    // The DOS form covers 1980..2107.
    year = std::clamp(year, 1980, 2107);
    // Bits 25..31 hold the year minus 1980, 21..24 the month 1..12, 16..20 the day, 11..15 the
    // hour, 5..10 the minute and 0..4 the seconds halved: 46 seconds is stored as 23, a leap
    // second 60 as 29.
    uint32_t v = static_cast<uint32_t>(year - 1980) << 25 | static_cast<uint32_t>(tm.tm_mon + 1) << 21 |
                 static_cast<uint32_t>(tm.tm_mday) << 16 | static_cast<uint32_t>(tm.tm_hour) << 11 |
                 static_cast<uint32_t>(tm.tm_min) << 5 | static_cast<uint32_t>(std::min(tm.tm_sec, 59) / 2);
    // Year offsets of 64 and more set bit 31, making the result negative.
    dosTime = static_cast<int32_t>(v);
    return true;
}

bool SetFileDosTime(const std::string& playerPath, int32_t dosTime) {
    const uint32_t v = static_cast<uint32_t>(dosTime);
    std::tm tm{};
    // tm_year counts from 1900, the DOS year from 1980.
    tm.tm_year = static_cast<int>(v >> 25) + 80;
    tm.tm_mon = static_cast<int>((v >> 21) & 15) - 1;
    tm.tm_mday = static_cast<int>((v >> 16) & 31);
    tm.tm_hour = static_cast<int>((v >> 11) & 31);
    tm.tm_min = static_cast<int>((v >> 5) & 63);
    tm.tm_sec = static_cast<int>(v & 31) * 2;
    // -1 lets mktime decide daylight saving itself; mktime also normalizes out-of-range fields, so
    // a month field of 0 becomes December of the year before.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return false;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = t;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, RealPath(playerPath).c_str(), times, 0) == 0;
}

bool ClearReadOnly(const std::string& playerPath) {
    std::string real = RealPath(playerPath);
    struct stat st;
    if (::stat(real.c_str(), &st) != 0) return false;
    if (st.st_mode & S_IWUSR) return true;
    return ::chmod(real.c_str(), st.st_mode | S_IWUSR) == 0;
}

std::vector<std::string> ListFilesRecursive(const std::string& playerFolder) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    const fs::path root(RealPath(playerFolder));
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    // The first iteration error ends the walk; what was found so far is still sorted and returned.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        // is_regular_file follows links, so a link to a file is listed, while the iterator itself
        // does not descend into linked folders.
        if (!it->is_regular_file(fec)) continue;
        std::string rel = it->path().lexically_relative(root).generic_string();
        out.push_back(PlayerPath(rel));
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace vobe

namespace vobe {

std::string MakePrivateFolder(const std::string& parentFolder, const std::string& prefix) {
    std::string real = RealPath(parentFolder);
    if (!real.empty() && real.back() != '/') real += '/';
    std::string templ = real + prefix + "XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    // mkdtemp fills in the X's in place, hence the writable copy, and creates the folder with mode
    // 0700.
    if (!::mkdtemp(buf.data())) return {};
    return PlayerPath(std::string(buf.data()) + "/");
}

bool RemoveEmptyFolder(const std::string& playerFolder) {
    std::string real = RealPath(playerFolder);
    while (real.size() > 1 && real.back() == '/') real.pop_back();
    return ::rmdir(real.c_str()) == 0 || errno == ENOENT;
}

bool SameFile(const std::string& playerPathA, const std::string& playerPathB) {
    struct stat a, b;
    if (::stat(RealPath(playerPathA).c_str(), &a) != 0 || ::stat(RealPath(playerPathB).c_str(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool ForceDirectories(const std::string& playerFolder) {
    const std::string real = RealPath(playerFolder);
    if (real.empty()) return false;
    struct stat st;
    if (::stat(real.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Every prefix of the one resolved path, shortest first.
    for (size_t i = 1; i <= real.size(); ++i) {
        // A mkdir is tried at each '/' and at the full length: "/a/b/c" tries "/a", "/a/b",
        // "/a/b/c". EEXIST is accepted, so the final stat checks that a folder stands there.
        if (i < real.size() && real[i] != '/') continue;
        const std::string prefix = real.substr(0, i);
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return ::stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RenamePath(const std::string& fromPlayerPath, const std::string& toPlayerPath) {
    const std::string to = RealPath(toPlayerPath);
    struct stat st;
    // lstat treats any entry, even a dangling link, as an existing target.
    if (::lstat(to.c_str(), &st) == 0) return false;
    return ::rename(RealPath(fromPlayerPath).c_str(), to.c_str()) == 0;
}

bool RemoveTree(const std::string& playerFolder) {
    std::error_code ec;
    const std::string real = RealPath(playerFolder);
    std::filesystem::remove_all(real, ec);
    // Success is judged only by nothing existing at the path afterwards.
    return !std::filesystem::exists(real, ec);
}

bool StdoutIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

} // namespace vobe

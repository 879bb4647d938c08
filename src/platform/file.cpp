/*
 * Gives the player POSIX file access. TPlatformFile owns one descriptor and retries opens, reads
 * and writes that a signal interrupts. The path helpers map player paths through RealPath before
 * calling stat, access, unlink or mkdir. ReplaceFileAtomically writes new content to a temporary
 * beside the target, syncs it, optionally keeps the old file as a backup, and renames the
 * temporary over the target; RemoveLeftoverTemporaries deletes temporaries that a stopped write
 * left behind. Paths registered with AddExitDeletion are removed by DeleteExitFiles.
 */
#include "platform/file.h"

#include "platform/paths.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vobe {

std::unique_ptr<TPlatformFile> TPlatformFile::Open(const std::string& realPath, TFileAccess access,
                                                   bool create, bool truncate) {
    int flags = O_CLOEXEC;
    switch (access) {
    case TFileAccess::Read: flags |= O_RDONLY; break;
    case TFileAccess::Write: flags |= O_WRONLY; break;
    case TFileAccess::ReadWrite: flags |= O_RDWR; break;
    }
    if (create) flags |= O_CREAT;
    if (truncate) flags |= O_TRUNC;
    int fd;
    do {
        // Mode 0644 applies only when O_CREAT makes a new file. The open is retried while a signal
        // interrupts it.
        fd = ::open(realPath.c_str(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    struct stat st;
    // Opening a directory read-only can succeed, so fstat rejects it here, and the descriptor is
    // closed before returning nullptr.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<TPlatformFile>(new TPlatformFile(fd, realPath));
}

TPlatformFile::~TPlatformFile() {
    ::close(fd_);
}

// Loops until count bytes are read. End of file or an error stops it early and returns the bytes
// done so far, so a short count is the only sign of either.
int64_t TPlatformFile::Read(void* buffer, int64_t count) {
    int64_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < count) {
        ssize_t r = ::read(fd_, p + done, static_cast<size_t>(count - done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += r;
    }
    return done;
}

int64_t TPlatformFile::Write(const void* buffer, int64_t count) {
    int64_t done = 0;
    auto* p = static_cast<const char*>(buffer);
    while (done < count) {
        ssize_t r = ::write(fd_, p + done, static_cast<size_t>(count - done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += r;
    }
    return done;
}

int64_t TPlatformFile::Seek(int64_t offset, int origin) {
    // Origin 1 is relative to the current position, 2 to the end, and anything else to the start.
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t TPlatformFile::Size() const {
    struct stat st;
    // A failing fstat reports size 0.
    if (::fstat(fd_, &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

bool TPlatformFile::Truncate(int64_t size) {
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

bool TPlatformFile::Flush() {
    // fsync waits until the data reaches the storage device, not just the kernel.
    return ::fsync(fd_) == 0;
}

bool FileExists(const std::string& playerPath) {
    struct stat st;
    return ::stat(RealPath(playerPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& playerPath) {
    struct stat st;
    return ::stat(RealPath(playerPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DirectoryWritable(const std::string& playerPath) {
    return DirectoryExists(playerPath) && ::access(RealPath(playerPath).c_str(), W_OK) == 0;
}

bool DeleteFile(const std::string& playerPath) {
    std::string real = RealPath(playerPath);
    // A file that is already missing counts as deleted.
    return ::unlink(real.c_str()) == 0 || errno == ENOENT;
}

bool CreateDir(const std::string& playerPath) {
    std::string real = RealPath(playerPath);
    // EEXIST counts as success, so an existing folder is fine.
    return ::mkdir(real.c_str(), 0755) == 0 || errno == EEXIST;
}

namespace {

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Example: "a/b/c" gives "a/b", "/c" gives "/", and "c" gives ".".
std::string FolderOf(const std::string& realPath) {
    const size_t cut = realPath.rfind('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : realPath.substr(0, cut);
}

// Writes all bytes to the descriptor; false (errno set) on a failure or a short write.
bool WriteAll(int fd, const char* p, int64_t count) {
    while (count > 0) {
        ssize_t r = ::write(fd, p, static_cast<size_t>(count));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            // A write of zero bytes sets EIO, so the caller's SystemError still has a reason.
            if (r == 0) errno = EIO;
            return false;
        }
        p += r;
        count -= r;
    }
    return true;
}

int64_t TestPauseAt() {
    const char* v = std::getenv("VOBEPLAYER_TEST_WRITE_PAUSE");
    if (!v || !*v) return -1;
    char* end = nullptr;
    const long long n = std::strtoll(v, &end, 10);
    // The whole value must parse as a non-negative decimal; anything else disables the pause.
    return end && *end == 0 && n >= 0 ? n : -1;
}

// Syncing the folder makes a completed rename persist.
bool FlushFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL; // some file systems cannot sync a folder
    ::close(fd);
    return ok;
}

} // namespace

std::string ReplaceFileAtomically(const std::string& realPath, const void* data, int64_t size,
                                  const std::string& backupRealPath) {
    const std::string folder = FolderOf(realPath);
    // The temporary is in the same folder, so the final rename stays on one file system.
    std::string tmp = realPath + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return SystemError(realPath);
    // The message is built first, so errno still holds the failing call's error before close and
    // unlink change it.
    auto fail = [&](const std::string& what) {
        std::string message = SystemError(what);
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return message;
    };
    ::fchmod(fd, 0644);
    const char* p = static_cast<const char*>(data);
    const int64_t pause = TestPauseAt();
    // With the test pause set below size, that many bytes are written and synced, the thread
    // sleeps 60 seconds, and the rest follows; e.g. pause 100 with size 400 writes 100 bytes, then
    // 300.
    int64_t first = pause >= 0 && pause < size ? pause : size;
    if (!WriteAll(fd, p, first)) return fail(realPath);
    if (first < size) {
        ::fsync(fd);
        std::this_thread::sleep_for(std::chrono::seconds(60));
        if (!WriteAll(fd, p + first, size - first)) return fail(realPath);
    }
    if (::fsync(fd) != 0) return fail(realPath);
    // fd is marked closed before fail, so it is not closed a second time.
    if (::close(fd) != 0) {
        fd = -1;
        return fail(realPath);
    }
    fd = -1;
    // A backup is made only when the target exists. The old backup is removed first, then a hard
    // link keeps the old content under the backup name once the rename replaces the target; if
    // linking fails, the file is copied instead.
    if (!backupRealPath.empty() && ::access(realPath.c_str(), F_OK) == 0) {
        ::unlink(backupRealPath.c_str());
        if (::link(realPath.c_str(), backupRealPath.c_str()) != 0) {
            const std::string error = CopyRealFile(realPath, backupRealPath);
            if (!error.empty()) {
                ::unlink(tmp.c_str());
                return error;
            }
        }
    }
    // rename replaces the target in one step, so readers see either the old or the new file. An
    // empty string means success.
    if (::rename(tmp.c_str(), realPath.c_str()) != 0) return fail(realPath);
    FlushFolder(folder);
    return {};
}

void RemoveLeftoverTemporaries(const std::string& realPath) {
    const std::string folder = FolderOf(realPath);
    const size_t cut = realPath.rfind('/');
    // Example: for "/d/save.dat" the folder is "/d", and names like "save.dat.a1B2c3" match.
    const std::string base = (cut == std::string::npos ? realPath : realPath.substr(cut + 1)) + ".";
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> found;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        // mkstemp's six characters: letters and digits.
        if (name.size() != base.size() + 6 || name.compare(0, base.size(), base) != 0) continue;
        bool temporary = true;
        for (size_t i = base.size(); i < name.size(); ++i)
            if (!std::isalnum(static_cast<unsigned char>(name[i]))) temporary = false;
        if (temporary) found.push_back(folder + "/" + name);
    }
    ::closedir(d);
    // Names are collected first and unlinked only after closedir, so the folder is not changed
    // while it is being read.
    for (const std::string& f : found) ::unlink(f.c_str());
}

std::string CopyRealFile(const std::string& fromRealPath, const std::string& toRealPath) {
    std::string content, error;
    if (!ReadRealFile(fromRealPath, content, error)) return error;
    // The whole file is read into memory, then written atomically without a backup path.
    return ReplaceFileAtomically(toRealPath, content.data(), static_cast<int64_t>(content.size()));
}

bool RealPathExists(const std::string& realPath) {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    return ::lstat(realPath.c_str(), &st) == 0;
}

bool ReadRealFile(const std::string& realPath, std::string& out, std::string& error) {
    // out is cleared first, so on failure it holds at most the bytes read before the error.
    out.clear();
    int fd;
    do {
        fd = ::open(realPath.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = SystemError(realPath);
        return false;
    }
    char buffer[65536];
    for (;;) {
        ssize_t r = ::read(fd, buffer, sizeof(buffer));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            error = SystemError(realPath);
            ::close(fd);
            return false;
        }
        if (r == 0) break;
        out.append(buffer, static_cast<size_t>(r));
    }
    ::close(fd);
    return true;
}

namespace {
std::mutex gExitLock;
std::vector<std::string> gExitDeletions;
} // namespace

void AddExitDeletion(const std::string& playerPath) {
    std::lock_guard<std::mutex> g(gExitLock);
    gExitDeletions.push_back(playerPath);
}

void DeleteExitFiles() {
    std::vector<std::string> list;
    {
        std::lock_guard<std::mutex> g(gExitLock);
        // The list is swapped out under the lock and the files are deleted outside it; paths added
        // meanwhile wait for the next call.
        list.swap(gExitDeletions);
    }
    for (const auto& p : list) DeleteFile(p);
}

} // namespace vobe

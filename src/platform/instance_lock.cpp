#include "platform/instance_lock.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vobe {

namespace {

// A folder of ours: a real directory (not a link), owned by this user, closed to everyone else.
bool IsPrivateFolder(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 022) == 0;
}

uint64_t Fnv1a(const std::string& bytes, uint64_t h) {
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

} // namespace

std::string UserLockFolder(const std::string& tempRoot) {
    std::string root = tempRoot;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::string folder = root + "/vobeplayer-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return IsPrivateFolder(folder) ? folder : std::string();
}

std::string InstanceLockFolder() {
    const char* r = std::getenv("XDG_RUNTIME_DIR");
    if (r && *r) {
        std::string run = r;
        while (run.size() > 1 && run.back() == '/') run.pop_back();
        if (IsPrivateFolder(run)) return run;
    }
    const char* t = std::getenv("TMPDIR");
    return UserLockFolder(t && *t ? t : "/tmp");
}

std::string InstanceLockPath(const std::string& instanceName, const std::string& lockFolder) {
    // Two independent 64-bit hashes: distinct names never meet in practice.
    uint64_t a = Fnv1a(instanceName, 1469598103934665603ull);
    uint64_t b = Fnv1a(instanceName, 0x9E3779B97F4A7C15ull ^ instanceName.size());
    char hex[40];
    std::snprintf(hex, sizeof(hex), "%016llx%016llx", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return lockFolder + "/vobeplayer-" + hex + ".lock";
}

TInstanceResult AcquireInstanceMutex(const std::string& instanceName, TInstanceMutex& mutex,
                                     const std::string& lockFolder) {
    mutex.Handle = -1;
    mutex.Path.clear();
    if (lockFolder.empty()) return TInstanceResult::Unavailable;
    std::string path = InstanceLockPath(instanceName, lockFolder);
    // A holder that exits removes the file; a file locked after that removal is not the marker, so
    // the open and lock are tried again on the new file.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd;
        do {
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return TInstanceResult::Unavailable;
        int r;
        do {
            r = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (r != 0 && errno == EINTR);
        if (r != 0) {
            bool held = errno == EWOULDBLOCK;
            ::close(fd);
            return held ? TInstanceResult::Exists : TInstanceResult::Unavailable;
        }
        struct stat opened, named;
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::lstat(path.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            mutex.Handle = fd;
            mutex.Path = path;
            return TInstanceResult::Acquired;
        }
        ::close(fd);
    }
    return TInstanceResult::Unavailable;
}

namespace {

std::string RaisePipePath(const std::string& lockPath) {
    return lockPath + ".raise";
}

} // namespace

bool ListenForRaiseRequests(TInstanceMutex& mutex) {
    if (mutex.Handle < 0 || mutex.RaiseHandle >= 0) return mutex.RaiseHandle >= 0;
    const std::string path = RaisePipePath(mutex.Path);
    // A pipe left by a copy that crashed is ours to replace: we hold the lock.
    ::unlink(path.c_str());
    if (::mkfifo(path.c_str(), 0600) != 0) return false;
    // Non-blocking, so that reading an empty pipe without writers returns at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        ::unlink(path.c_str());
        return false;
    }
    mutex.RaiseHandle = fd;
    mutex.RaisePath = path;
    return true;
}

bool TakeRaiseRequest(TInstanceMutex& mutex) {
    if (mutex.RaiseHandle < 0) return false;
    bool any = false;
    char buffer[64];
    for (;;) {
        const ssize_t n = ::read(mutex.RaiseHandle, buffer, sizeof buffer);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return any;
    }
}

bool RequestRaise(const std::string& instanceName, const std::string& lockFolder) {
    if (lockFolder.empty()) return false;
    const std::string path = RaisePipePath(InstanceLockPath(instanceName, lockFolder));
    // Without a reader the open fails (ENXIO) instead of waiting; a link or a plain file is refused.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st;
    bool sent = false;
    if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
        const char one = 1;
        ssize_t n;
        do {
            n = ::write(fd, &one, 1);
        } while (n < 0 && errno == EINTR);
        sent = n == 1;
    }
    ::close(fd);
    return sent;
}

void ReleaseInstanceMutex(TInstanceMutex& mutex) {
    if (mutex.RaiseHandle >= 0) {
        ::unlink(mutex.RaisePath.c_str());
        ::close(mutex.RaiseHandle);
    }
    mutex.RaiseHandle = -1;
    mutex.RaisePath.clear();
    if (mutex.Handle >= 0) {
        // Removed while still locked, so a starting copy never takes a lock on a file about to vanish.
        if (!mutex.Path.empty()) ::unlink(mutex.Path.c_str());
        ::flock(mutex.Handle, LOCK_UN);
        ::close(mutex.Handle);
    }
    mutex.Handle = -1;
    mutex.Path.clear();
}

} // namespace vobe

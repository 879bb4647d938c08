// The single-instance marker: a lock file named after the instance name, held with flock from start to
// exit. The lock goes away with the process, so a crashed player never blocks the next start; a normal
// exit also removes the file.
#pragma once

#include <string>

namespace vobe {

enum class TInstanceResult {
    Acquired,    // this process holds the marker
    Exists,      // another process holds it
    Unavailable, // no marker could be made (no safe folder); the player runs without one
};

struct TInstanceMutex {
    int Handle = -1;       // file descriptor while held
    std::string Path;      // the lock file while held
    int RaiseHandle = -1;  // the read end of the raise requests while listening
    std::string RaisePath; // the named pipe of the raise requests
};

// The folder of the lock files, one only this user can write to: XDG_RUNTIME_DIR when it is such a
// folder, else "vobeplayer-<uid>" (mode 0700, owned by the user, not a link) in the temp folder.
// Empty when no such folder can be had.
std::string InstanceLockFolder();
// The same under a given temp folder (tests).
std::string UserLockFolder(const std::string& tempRoot);

// The lock file's real path for an instance name: a hash of the name's raw bytes, so names that differ
// only in bytes that do not convert to UTF-8 still get their own lock.
std::string InstanceLockPath(const std::string& instanceName, const std::string& lockFolder);

// Never follows a link at the lock's path.
TInstanceResult AcquireInstanceMutex(const std::string& instanceName, TInstanceMutex& mutex,
                                     const std::string& lockFolder = InstanceLockFolder());
// Removes the lock file and lets the lock go (and stops listening for raise requests).
void ReleaseInstanceMutex(TInstanceMutex& mutex);

// A second start asks the running copy to come to the front through a named pipe beside the lock
// file (the lock folder is the user's own). The holder listens; false when no pipe can be made.
bool ListenForRaiseRequests(TInstanceMutex& mutex);
// True when a request arrived since the last call (never blocks).
bool TakeRaiseRequest(TInstanceMutex& mutex);
// Asks the holder of the instance name's lock to come to the front; false when nobody listens.
bool RequestRaise(const std::string& instanceName, const std::string& lockFolder = InstanceLockFolder());

} // namespace vobe

// Files by their real (operating-system) path. Game-side names reach this only after paths.h has
// turned them into real paths.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vobe {

enum class TFileAccess { Read, Write, ReadWrite };

class TPlatformFile {
public:
    // Opens an existing file, or creates it when `create` is set (emptying it when `truncate` is set).
    // Returns null when the file cannot be opened.
    static std::unique_ptr<TPlatformFile> Open(const std::string& realPath, TFileAccess access,
                                               bool create = false, bool truncate = false);
    ~TPlatformFile();
    TPlatformFile(const TPlatformFile&) = delete;
    TPlatformFile& operator=(const TPlatformFile&) = delete;

    // Both return the bytes transferred; a failure or the end of the file gives a short count.
    int64_t Read(void* buffer, int64_t count);
    int64_t Write(const void* buffer, int64_t count);
    // origin: 0 from the start, 1 from the current position, 2 from the end. Returns the new position,
    // or -1 when the position cannot be set.
    int64_t Seek(int64_t offset, int origin);
    int64_t Size() const;
    bool Truncate(int64_t size);
    bool Flush();
    const std::string& Path() const { return path_; }

private:
    TPlatformFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

// Player-path file operations (paths.h turns the names into real paths).
bool FileExists(const std::string& playerPath);        // a file (not a folder)
bool DirectoryExists(const std::string& playerPath);   // a folder
bool DirectoryWritable(const std::string& playerPath); // a folder the player may create files in
bool DeleteFile(const std::string& playerPath);        // true when the file is gone afterwards
bool CreateDir(const std::string& playerPath);         // true when the folder exists afterwards

// Replaces the file at a real path by `size` bytes so that the path holds either its old or its new
// content whole at every moment, even when the process is killed or the disk fills: the bytes go to a
// temporary file in the same folder, are flushed to disk, and the temporary is renamed over the path;
// then the folder itself is flushed. When `backupRealPath` is not empty and the old file exists, the
// old content is kept there first (a hard link, else a copy), never by moving the file away. Returns
// an empty text on success, else the system's error text (the old file is then untouched).
// Test hook: with VOBEPLAYER_TEST_WRITE_PAUSE=N in the environment, the write stops for a minute after
// the first N bytes of the temporary file are on disk (a test kills the process meanwhile).
std::string ReplaceFileAtomically(const std::string& realPath, const void* data, int64_t size,
                                  const std::string& backupRealPath = {});
// Deletes the temporary files a replacement of that path left behind when its process was killed.
void RemoveLeftoverTemporaries(const std::string& realPath);
// Copies a file between real paths (replacing the target); empty on success, else the system's error.
std::string CopyRealFile(const std::string& fromRealPath, const std::string& toRealPath);
// Whether anything (a file, a folder, a dangling link) stands at a real path.
bool RealPathExists(const std::string& realPath);
// The whole content of a file at a real path; false with the system's error text when unreadable.
bool ReadRealFile(const std::string& realPath, std::string& out, std::string& error);

// The exit deletion list: files a game asked to delete when the player ends (player paths).
void AddExitDeletion(const std::string& playerPath);
// Deletes every file of the list and empties it.
void DeleteExitFiles();

} // namespace vobe

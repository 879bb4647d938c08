/*
 * Finds, reads and extracts game files for the player. LoadToStream, GetFileName and
 * OpenRangeStream look a name up first as a loose file (base folder, then written folders), then
 * in the mounted archives in mount order, then on the CD roots. LoadToStream keeps whole files in
 * a most-recently-used cache bounded by CacheLimit, and GetFileName extracts archive entries to
 * numbered working files, one per name, with a request count. Working files and the private temp
 * folder are only queued when the manager is destroyed; DeleteWorkingFiles removes them, and
 * FreeFileManager calls it after deleting the global instance.
 */
#include "archive/file_manager.h"

#include <cstdio>

#include "archive/file_names.h"
#include "platform/cp932.h"
#include "platform/drives.h"
#include "platform/file.h"
#include "platform/file_info.h"
#include "platform/globals.h"
#include "platform/message_box.h"
#include "platform/paths.h"

namespace vobe {

TVrFileManager* FileManager = nullptr;

// A function-local static is built on first use, so ~TVrFileManager can fill the queue whenever it
// runs.
std::vector<std::string>& WorkingFilesToDelete() {
    static std::vector<std::string> files;
    return files;
}

namespace {

std::vector<std::string>& PrivateFoldersToRemove() {
    static std::vector<std::string> folders;
    return folders;
}

} // namespace

// Files go first so that the private folders holding them are empty when their removal is tried;
// both queues are emptied, so a second call does nothing.
void DeleteWorkingFiles() {
    for (const std::string& f : WorkingFilesToDelete()) DeleteFile(f);
    WorkingFilesToDelete().clear();
    for (const std::string& d : PrivateFoldersToRemove()) RemoveEmptyFolder(d);
    PrivateFoldersToRemove().clear();
}

namespace {

// Marked noreturn so that callers such as OpenRangeStream may end on this call without a return
// statement.
[[noreturn]] void RaiseNotFound(const std::string& name) {
    throw EVobeError(name + SJ(":ファイルがありません"));
}

// The disk message with its "%d" (and "%%") filled in. The text comes from the game: anything else
// after a '%' is left as it stands rather than handed to a formatter.
std::string FormatDiskText(const std::string& fmt, int32_t d) {
    std::string out;
    bool used = false;
    for (size_t i = 0; i < fmt.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(fmt[i]);
        // A double-byte character is copied whole, so a trail byte equal to '%' is never taken as
        // a directive.
        if (IsDBCSLeadByte(c) && i + 1 < fmt.size()) {
            out += fmt.substr(i, 2);
            ++i;
            continue;
        }
        if (c == '%' && i + 1 < fmt.size()) {
            if (fmt[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            // Only the first "%d" gets the number: "Disk %d of %d" with d = 2 gives "Disk 2 of
            // %d", because the second '%' falls through and is copied, then its 'd'.
            if (fmt[i + 1] == 'd' && !used) {
                out += std::to_string(d);
                used = true;
                ++i;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    return out;
}

} // namespace

bool ReadInstallTitle(TStream& s, std::string& title, int32_t& diskIndex) {
    try {
        char magic[2] = {};
        s.SetPosition(0);
        // A record may start with "is" and three more bytes, which are skipped; without that
        // prefix the fields start at offset 0, so the two-byte probe is undone.
        if (s.Read(magic, 2) == 2 && magic[0] == 'i' && magic[1] == 's') {
            char digits[3];
            s.ReadBuffer(digits, 3);
        } else {
            s.SetPosition(0);
        }
        diskIndex = ReadInt32(s);
        title = ReadStr(s);
        return true;
    } catch (const EVobeError&) {
        return false;
    }
}

// ---- TVrFileManager ---------------------------------------------------------------------------------

std::vector<std::string> IVrFileManagerHost::CdRoots() {
    return vobe::CdRoots();
}

bool IVrFileManagerHost::OkCancelBox(TVrBoxKind kind, const std::string& caption, const std::string& text) {
    return MessageBox(text, caption, MB_OKCANCEL | MB_ICONQUESTION, kind == vbQuitQuestion ? IDOK : 0) ==
           IDOK;
}

// A failure to open the file also gives false, so MountDiskArchive simply skips that root.
bool IVrFileManagerHost::ReadInstall(const std::string& installPath, std::string& title, int32_t& diskIndex) {
    try {
        TFileStream f(installPath, fmOpenRead);
        return ReadInstallTitle(f, title, diskIndex);
    } catch (const EVobeError&) {
        return false;
    }
}

IVrFileManagerHost& DefaultFileManagerHost() {
    static IVrFileManagerHost host;
    return host;
}

TVrFileManager::TVrFileManager(IVrFileManagerHost& host) : FHost(host) {
    FCdRoots = FHost.CdRoots();
}

// The private folder is queued after the working files it may hold, matching the order
// DeleteWorkingFiles needs.
TVrFileManager::~TVrFileManager() {
    for (const TVrLockData& l : FLocks) WorkingFilesToDelete().push_back(l.Path);
    FLocks.clear();
    if (!FPrivateTemp.empty()) PrivateFoldersToRemove().push_back(FPrivateTemp);
}

void TVrFileManager::SetBaseFolder(const std::string& folder) {
    FBaseFolder = fname::WithBackslash(folder);
}

void TVrFileManager::AddWrittenFolder(const std::string& folder) {
    // The trailing '\' is added before comparing, so "save" and "save\" are one folder; matches
    // with the base folder or an earlier entry are ignored case-insensitively.
    const std::string f = fname::WithBackslash(folder);
    if (f.empty() || AnsiSameText(f, FBaseFolder)) return;
    for (const std::string& w : FWrittenFolders)
        if (AnsiSameText(w, f)) return;
    FWrittenFolders.push_back(f);
}

std::string TVrFileManager::LooseFile(const std::string& name) const {
    if (FileExists(FBaseFolder + name)) return FBaseFolder + name;
    for (const std::string& folder : FWrittenFolders)
        if (FileExists(folder + name)) return folder + name;
    return std::string();
}

// A path whose folder is already mounted returns -1 without loading; if LoadFromFile raises, the
// new collection is dropped and nothing is added.
int32_t TVrFileManager::MountFile(const std::string& path) {
    for (const auto& c : FArchives)
        if (AnsiSameText(c->Folder(), path)) return -1;
    auto c = std::make_unique<TVrFileCollection>();
    c->LoadFromFile(path);
    FArchives.Add(std::move(c));
    return FArchives.Count() - 1;
}

int32_t TVrFileManager::MountResource(const std::string& resName, const std::string& resType) {
    auto c = std::make_unique<TVrFileCollection>();
    c->LoadFromResource(resName, resType);
    FArchives.Add(std::move(c));
    return FArchives.Count() - 1;
}

void TVrFileManager::Unmount(int32_t index) {
    FArchives.Delete(index);
    // Files read from that archive must not be served from the cache once it is gone.
    ClearCache();
}

// The host's folder wins. Otherwise the private folder is made once and reused; if making it fails
// (empty result), the system temp folder itself is used.
std::string TVrFileManager::TempFolder() {
    const std::string given = FHost.TempFolder();
    if (!given.empty()) return fname::WithBackslash(given);
    if (FPrivateTemp.empty()) FPrivateTemp = MakePrivateFolder(vobe::TempFolder(), "vobeplayer-");
    return FPrivateTemp.empty() ? fname::WithBackslash(vobe::TempFolder()) : FPrivateTemp;
}

// Archives are checked before loose files here, unlike the loaders, but any hit gives true, so the
// order does not change the answer.
bool TVrFileManager::Exists(const std::string& name) {
    for (const auto& c : FArchives)
        if (c->FindEntry(name)) return true;
    if (!LooseFile(name).empty()) return true;
    for (const std::string& root : FCdRoots)
        if (FileExists(root + name)) return true;
    return false;
}

// ---- cache ------------------------------------------------------------------------------------------

TVrCache* TVrFileManager::CacheEntry(const std::string& upperName) {
    auto it = FCacheIndex.find(upperName);
    if (it != FCacheIndex.end()) {
        // splice moves the hit to the front without invalidating the iterator kept in FCacheIndex.
        FCache.splice(FCache.begin(), FCache, it->second);
        return &FCache.front();
    }
    // A new entry starts empty and adds to FCacheSize only once LoadToStream fills it.
    FCache.emplace_front();
    FCache.front().Name = upperName;
    FCacheIndex[upperName] = FCache.begin();
    // Eviction runs only on a miss and never takes the new front entry. Example: entries of 3 MiB
    // and 2 MiB total 5 MiB, over the 4 MiB limit, so the next new name evicts the older one.
    if (FCache.size() > 1) {
        while (FCacheSize > CacheLimit && FCache.size() > 1) {
            TVrCache& last = FCache.back();
            FCacheSize -= last.Stream.GetSize();
            FCacheIndex.erase(last.Name);
            FCache.pop_back();
        }
    }
    return &FCache.front();
}

void TVrFileManager::DropCacheEntry(const std::string& upperName) {
    auto it = FCacheIndex.find(upperName);
    if (it == FCacheIndex.end()) return;
    // The size is subtracted before the erase, while the stream still exists.
    FCacheSize -= it->second->Stream.GetSize();
    FCache.erase(it->second);
    FCacheIndex.erase(it);
}

void TVrFileManager::ClearCache() {
    FCache.clear();
    FCacheIndex.clear();
    FCacheSize = 0;
}

// ---- reading ----------------------------------------------------------------------------------------

namespace {

// Replaces dest's content by the source memory (a memory destination is cleared first).
void Deliver(TStream& dest, const TMemoryStream& src) {
    // A memory destination gets a copy of the bytes; any other stream has the source written at
    // its current position and is then rewound.
    if (auto* mem = dynamic_cast<TMemoryStream*>(&dest)) {
        mem->Bytes() = src.Bytes();
        mem->SetPosition(0);
        return;
    }
    src.SaveToStream(dest);
    dest.SetPosition(0);
}

} // namespace

void TVrFileManager::LoadToStream(TStream& stream, const std::string& name) {
    if (auto* mem = dynamic_cast<TMemoryStream*>(&stream)) mem->Clear();
    const std::string upper = AnsiUpperCase(name);
    TVrCache* cache = CacheEntry(upper);
    // Only a non-empty entry counts as cached, so an empty file is read from its source again on
    // every request.
    if (cache->Stream.GetSize() > 0) {
        Deliver(stream, cache->Stream);
        return;
    }
    try {
        auto fill = [&](auto&& load) {
            load(cache->Stream);
            FCacheSize += cache->Stream.GetSize();
            Deliver(stream, cache->Stream);
        };
        const std::string loose = LooseFile(name);
        if (!loose.empty()) {
            fill([&](TMemoryStream& m) { m.LoadFromFile(loose); });
            return;
        }
        for (const auto& c : FArchives) {
            TVrFile* e = c->FindEntry(name);
            if (!e) continue;
            // An entry held in its own stream is delivered directly and not cached; the empty
            // placeholder made by CacheEntry is removed.
            if (e->Stream) {
                DropCacheEntry(upper);
                Deliver(stream, *e->Stream);
                return;
            }
            if (!c->ArchiveStream()) continue;
            fill([&](TMemoryStream& m) { c->LoadEntryData(*e, m); });
            return;
        }
        for (const std::string& root : FCdRoots) {
            if (FileExists(root + name)) {
                fill([&](TMemoryStream& m) { m.LoadFromFile(root + name); });
                return;
            }
        }
    } catch (...) {
        // The placeholder is removed so that a failed load leaves no entry behind; the error goes
        // on to the caller.
        DropCacheEntry(upper);
        throw;
    }
    // Nothing held the name: the placeholder goes before the error is raised.
    DropCacheEntry(upper);
    RaiseNotFound(name);
}

std::string TVrFileManager::GetFileName(const std::string& name) {
    const std::string loose = LooseFile(name);
    if (!loose.empty()) return loose;
    bool inArchive = false;
    for (const auto& c : FArchives)
        if (c->FindEntry(name)) {
            inArchive = true;
            break;
        }
    if (inArchive) {
        // Locks are matched by exact, case-sensitive name, so names differing only in case get
        // separate working files.
        for (TVrLockData& l : FLocks)
            if (l.Name == name) {
                ++l.RefCount;
                return l.Path;
            }
        TVrLockData lock;
        lock.Id = FNextLockId;
        lock.Name = name;
        lock.RefCount = 1;
        char hex[16];
        // The id becomes eight upper-case hex digits: id 26 gives "~vb0000001A" followed by
        // ExtractFileExt(name).
        std::snprintf(hex, sizeof hex, "%.8X", static_cast<uint32_t>(lock.Id));
        lock.Path = TempFolder() + "~vb" + hex + ExtractFileExt(name);
        // A file already at that path has its read-only flag cleared before fmCreate opens it.
        if (FileExists(lock.Path)) ClearReadOnly(lock.Path);
        std::unique_ptr<TFileStream> f;
        try {
            f = std::make_unique<TFileStream>(lock.Path, fmCreate);
        } catch (const EVobeError&) {
            throw EVobeError(SJ("作業用ファイルが作れません"));
        }
        try {
            LoadToStream(*f, name);
        } catch (...) {
            // A half-written working file must not be handed out later.
            f.reset();
            DeleteFile(lock.Path);
            throw;
        }
        // The stream is closed before the lock is recorded and its path handed out.
        f.reset();
        FLocks.push_back(lock);
        // The next id skips every id still in use.
        for (bool used = true; used;) {
            ++FNextLockId;
            used = false;
            for (const TVrLockData& l : FLocks)
                if (l.Id == FNextLockId) used = true;
        }
        return lock.Path;
    }
    for (const std::string& root : FCdRoots)
        if (FileExists(root + name)) return root + name;
    // Not found anywhere: the name itself comes back unchanged, with no error.
    return name;
}

std::unique_ptr<TRangeStream> TVrFileManager::OpenRangeStream(const std::string& name) {
    const std::string loose = LooseFile(name);
    if (!loose.empty()) return std::make_unique<TFileRangeStream>(loose, 0, 0);
    for (const auto& c : FArchives) {
        // Only collections with an archive stream can give a range; a null range from
        // OpenEntryRange moves on to the next collection.
        if (!c->ArchiveStream() || !c->FindEntry(name)) continue;
        if (auto r = c->OpenEntryRange(name)) return r;
    }
    for (const std::string& root : FCdRoots)
        if (FileExists(root + name)) return std::make_unique<TFileRangeStream>(root + name, 0, 0);
    RaiseNotFound(name);
}

// ---- disks ------------------------------------------------------------------------------------------

bool TVrFileManager::RequestDisk(int32_t diskNumber) {
    // Walking backwards keeps the indices not yet visited valid after Unmount(i); a collection is
    // unmounted when its folder starts with a CD root, compared upper-cased.
    for (int32_t i = FArchives.Count() - 1; i >= 0; --i) {
        const std::string folder = AnsiUpperCase(FArchives.Items(i)->Folder());
        for (const std::string& root : FCdRoots) {
            if (folder.compare(0, root.size(), AnsiUpperCase(root)) == 0) {
                Unmount(i);
                break;
            }
        }
    }
    const std::string caption = FHost.ApplicationTitle();
    std::string diskFmt = FHost.DiskMessage();
    if (diskFmt.empty()) diskFmt = SJ("ディスク%dを入れてから[OK]をクリックしてください");
    std::string quit = FHost.QuitMessage();
    if (quit.empty()) quit = SJ("終了します");
    auto ask = [&](TVrBoxKind kind, const std::string& text) {
        return FHost.OkCancelBox(kind, caption, text);
    };
    // OK on the disk prompt tries to mount and re-prompts on failure; Cancel asks the quit
    // question, and Cancel there returns to the disk prompt. A headless host refuses the first and
    // accepts the second, so the call ends with false.
    for (;;) {
        if (ask(vbDiskPrompt, FormatDiskText(diskFmt, diskNumber))) {
            // Disk numbers here count from 1 while install.dat indices count from 0: disk 2 needs
            // index 1.
            if (MountDiskArchive(diskNumber - 1)) return true;
            continue;
        }
        if (ask(vbQuitQuestion, quit)) {
            Terminating = true;
            FHost.PostClose();
            return false;
        }
    }
}

bool TVrFileManager::MountDiskArchive(int32_t diskIndex) {
    const std::string project = FHost.ProjectTitle();
    const std::string gameDat = "game.dat", installDat = "install.dat";
    bool mounted = false;
    for (const std::string& root : FCdRoots) {
        if (!FileExists(root + gameDat) || !FileExists(root + installDat)) continue;
        std::string title;
        int32_t index = -1;
        const bool ok = FHost.ReadInstall(root + installDat, title, index);
        if (!ok || title != project || index != diskIndex) continue;
        try {
            // Every matching root is tried, not only the first; a -1 from MountFile (folder
            // already mounted) does not count as mounted.
            if (MountFile(root + gameDat) >= 0) mounted = true;
        } catch (const EVobeError&) {
            // A damaged disk is no disk: the prompt asks again.
        }
    }
    return mounted;
}

std::string TVrFileManager::ExtractFolder(const std::string& name) {
    // UNC names and drive-letter names take the ordinary folder part; for example, "a\b:c\d.txt"
    // gives "a\b:c\", and a name with no '\' gives "".
    if ((name.size() >= 2 && name[0] == '\\' && name[1] == '\\') || (name.size() >= 2 && name[1] == ':'))
        return ExtractFilePath(name);
    // Up to the last '\' only: a ':' further on is part of a name here.
    size_t last = std::string::npos;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // The trail byte of a double-byte character is skipped, so a trail byte equal to '\' is
        // never taken as a separator.
        if (IsDBCSLeadByte(c)) {
            ++i;
        } else if (c == '\\') {
            last = i;
        }
    }
    return last == std::string::npos ? std::string() : name.substr(0, last + 1);
}

// ---- start-up ---------------------------------------------------------------------------------------

void MountOwnArchives(TVrFileManager& fm) {
    fm.SetBaseFolder(ExeFolder());
    {
        TTpBigResourceStream res("DUMMY", "BINTYPE");
        const int64_t size = res.GetSize();
        uint8_t tail[2] = {};
        // A resource shorter than two bytes keeps tail zeroed, so it is not mounted.
        if (size >= 2) {
            res.SetPosition(size - 2);
            res.ReadBuffer64(tail, 2);
        }
        if (tail[0] == 'v' && tail[1] == 'f') fm.MountResource("DUMMY", "BINTYPE");
    }
    const std::string exe = ExeFileName();
    bool appended = false;
    try {
        TFileStream f(exe, fmOpenRead);
        const int64_t size = f.GetSize();
        char tail[2] = {};
        // The program must be at least six bytes long and end in "vb"; a failure to open it counts
        // as no appended archive, while MountFile's own errors propagate.
        if (size >= 6) {
            f.SetPosition(size - 2);
            appended = f.Read(tail, 2) == 2 && tail[0] == 'v' && tail[1] == 'b';
        }
    } catch (const EVobeError&) {
        appended = false;
    }
    if (appended) fm.MountFile(exe);
}

void MountFolders(TVrFileManager& fm, const std::string& baseFolder,
                  const std::vector<std::string>& folders) {
    fm.SetBaseFolder(baseFolder);
    // Folders are mounted in argument order, so earlier ones are searched first; a folder without
    // game.dat is skipped silently.
    for (const std::string& folder : folders) {
        const std::string dat = fname::WithBackslash(folder) + "game.dat";
        if (FileExists(dat)) fm.MountFile(dat);
    }
}

void CreateFileManager(IVrFileManagerHost& host) {
    // An existing instance is deleted first, which queues its working files.
    delete FileManager;
    FileManager = new TVrFileManager(host);
}

void FreeFileManager() {
    // The manager is deleted before DeleteWorkingFiles so that the working files its destructor
    // queues are deleted too.
    delete FileManager;
    FileManager = nullptr;
    DeleteWorkingFiles();
}

} // namespace vobe

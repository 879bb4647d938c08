/*
 * Starts and ends a game from its project file. The constructor sets defaults and loads the status
 * record through the host and the saver. Unless a folder argument was given, it then finds the
 * game data beside the player or on a CD, copies vobe.vpb into the project's fields and starts the
 * interpreter on the start page. While the game runs, the interpreter's host stores load and save
 * requests in LoadSlot and SaveSlot, which ProcessSaveLoad carries out, and FileAvailable uses the
 * folder-to-disk list to ask for a disk. The destructor runs the exit page for one frame and then
 * writes the status record.
 */
#include "script/project.h"

#include <map>

#include "components/vask_man.h"
#include "platform/cp932.h"
#include "platform/globals.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "script/install_set.h"
#include "script/save_file.h"

namespace vobe {

namespace {

const std::string& Text(const char* utf8) {
    // The project's few fixed texts, converted once each (map nodes keep their place).
    static std::map<std::string, std::string> cache;
    auto it = cache.find(utf8);
    if (it == cache.end()) it = cache.emplace(utf8, SJ(utf8)).first;
    return it->second;
}

// Position of the last '\' that is not the second byte of a double-byte character, or npos.
size_t LastBackslash(const std::string& s) {
    size_t last = std::string::npos;
    for (size_t i = 0; i < s.size(); ++i) {
        // A lead byte makes the loop skip its trail byte, so a trail byte equal to '\' inside a
        // double-byte character is never taken as a separator; a lead byte in the last position is
        // checked as a single byte.
        if (IsDBCSLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
            ++i;
            continue;
        }
        if (s[i] == '\\') last = i;
    }
    return last;
}

// Rejects a negative count, or one the remaining bytes cannot hold at minItemSize bytes per item,
// before any loop allocates. For example, 100 bytes left and minItemSize 8 allow at most 12 items
// (integer division), so 13 throws. Dividing instead of multiplying keeps n * minItemSize from
// overflowing.
void CheckCount(TStream& s, int32_t n, int64_t minItemSize) {
    if (n < 0 || n > s.Remaining() / minItemSize) throw EStreamError("count");
}

} // namespace

// ---- TFolderDiskList -------------------------------------------------------------------------------

int32_t TFolderDiskList::DiskOf(const std::string& name) const {
    // Walks from the full upper-cased name up through each parent: "DATA\BGM\A.WAV" tries
    // "DATA\BGM\A.WAV\", then "DATA\BGM\", then "DATA\". The first level that matches decides, so
    // the deepest listed folder wins.
    std::string s = AnsiUpperCase(name);
    while (!s.empty()) {
        // Both sides get a trailing backslash, so a folder listed with or without one matches, and
        // AnsiSameText ignores letter case.
        const std::string key = IncludeTrailingBackslash(s);
        // Within one level, the first matching item in list order gives the disk, even when the
        // same folder is listed twice.
        for (auto& item : FItems)
            if (AnsiSameText(IncludeTrailingBackslash(item.Folder), key)) return item.Disk;
        size_t cut = LastBackslash(s);
        // When no backslash is left, the walk ends after the top-level name; an empty name never
        // enters the loop and gives 0.
        s = cut == std::string::npos ? std::string() : s.substr(0, cut);
    }
    return 0;
}

// ---- TProjectFile ----------------------------------------------------------------------------------

void TProjectFile::LoadFromStream(TStream& s) {
    // Any EStreamError from the reads below becomes an EVobeError that names vobe.vpb, with the
    // stream's message on a second line.
    try {
        Version = ReadInt32(s);
        // A newer file stops after the version and keeps the defaults of every other field, so
        // callers must check NewerThanPlayer.
        if (Version > ProjectVersion) return;
        Title = ReadStr(s);
        Width = ReadInt32(s);
        Height = ReadInt32(s);
        FullWidth = ReadInt32(s);
        FullHeight = ReadInt32(s);
        StartPage = ReadStr(s);
        // Fields added in later versions are read only from files of that version or above. A
        // version 105 file reads SaveStatusEnabled but gets an empty ExitPage, a false
        // FrameWaitEnabled and ".wav.wma.ogg.mid".
        ExitPage = Version >= 110 ? ReadStr(s) : std::string();
        RegistryKey = ReadStr(s);
        ImageKey = ReadInt32(s);
        SaveStatusEnabled = Version >= 104 ? ReadByte(s) != 0 : true;
        FrameWaitEnabled = Version >= 106 ? ReadByte(s) != 0 : false;
        MediaExtensions = Version >= 109 ? ReadStr(s) : std::string(".wav.wma.ogg.mid");
        DiskMessage = ReadStr(s);
        QuitMessage = ReadStr(s);
        int32_t m = ReadInt32(s);
        // A rejected count throws before Variables is cleared, so the list keeps what it held
        // before.
        CheckCount(s, m, 5); // type byte and name length
        Variables.clear();
        for (int32_t i = 0; i < m; ++i) {
            TDeclaredVar v;
            v.Type = ReadByte(s);
            v.Name = ReadStr(s);
            // Only types 1 to 4 carry a value. Any other type is kept with its name alone, and
            // SaveToStream writes it the same way, so the layout reads back unchanged.
            switch (v.Type) {
            case 1: v.IntValue = ReadInt32(s); break;
            case 2: v.FloatValue = ReadExtended(s); break;
            case 3: v.BoolValue = ReadByte(s) != 0; break;
            case 4: v.StrValue = ReadStr(s); break;
            default: break;
            }
            Variables.push_back(std::move(v));
        }
        int32_t k = ReadInt32(s);
        CheckCount(s, k, 8); // folder length and disk number
        Folders.clear();
        for (int32_t i = 0; i < k; ++i) {
            TFolderDisk f;
            f.Folder = ReadStr(s);
            f.Disk = ReadInt32(s);
            Folders.push_back(std::move(f));
        }
    } catch (const EStreamError& e) {
        throw EVobeError(SJ("vobe.vpb が壊れています") + "\r\n" + e.Message());
    }
}

// Writes the fields in the order LoadFromStream reads them. It always stamps ProjectVersion,
// whatever Version holds, so every version-gated field is written and read back.
void TProjectFile::SaveToStream(TStream& s) const {
    WriteInt32(s, ProjectVersion);
    WriteStr(s, Title);
    WriteInt32(s, Width);
    WriteInt32(s, Height);
    WriteInt32(s, FullWidth);
    WriteInt32(s, FullHeight);
    WriteStr(s, StartPage);
    WriteStr(s, ExitPage);
    WriteStr(s, RegistryKey);
    WriteInt32(s, ImageKey);
    WriteBool(s, SaveStatusEnabled);
    WriteBool(s, FrameWaitEnabled);
    WriteStr(s, MediaExtensions);
    WriteStr(s, DiskMessage);
    WriteStr(s, QuitMessage);
    WriteInt32(s, static_cast<int32_t>(Variables.size()));
    for (auto& v : Variables) {
        WriteByte(s, v.Type);
        WriteStr(s, v.Name);
        switch (v.Type) {
        case 1: WriteInt32(s, v.IntValue); break;
        case 2: WriteExtended(s, v.FloatValue); break;
        case 3: WriteBool(s, v.BoolValue); break;
        case 4: WriteStr(s, v.StrValue); break;
        default: break;
        }
    }
    WriteInt32(s, static_cast<int32_t>(Folders.size()));
    for (auto& f : Folders) {
        WriteStr(s, f.Folder);
        WriteInt32(s, f.Disk);
    }
}

// The default host has no real files, so any load throws with the path as the message; SearchDisks
// catches this and moves on to the next root.
void IProjectHost::LoadRealFile(const std::string& path, TMemoryStream&) {
    throw EVobeError(path);
}

// ---- TProject --------------------------------------------------------------------------------------

TProject::TProject(IProjectHost& host) : FHost(host) {
    Start();
}

// Defaults come first so that a start that stops early still has texts for its boxes, and the
// slots show no pending request.
void TProject::Start() {
    DiskMessage = Text("ディスク%dを入れてから[OK]をクリックしてください");
    QuitMessage = Text("終了します");
    // Terminating stays true until vobe.vpb has been read, so every early return below leaves the
    // game marked as ending.
    Terminating = true;
    LoadSlot = -1;
    SaveSlot = -1;
    SaveStatusEnabled = true;
    FrameWaitEnabled = true;
    MediaExtensions = "wav.wma.ogg";
    // The status record is loaded before the project file is read. The interpreter does not exist
    // yet, so Parts() gives the saver a null interpreter here.
    FHost.StatusLoad();
    FSaver = FHost.CreateSaver();
    if (FSaver) FSaver->StatusLoad(Parts(), SlotCaptions);
    // A default caption for boxes shown before the project's own title is known, such as the quit
    // question in DiscoverGameData.
    Title = Text("情報");

    // With a folder argument, discovery is skipped and vobe.vpb must already be reachable through
    // the host.
    if (!FHost.HasGameFolderArgument() && !DiscoverGameData()) {
        FStartError = "game data not found";
        return;
    }
    if (!ReadProject()) return;
    Terminating = false;
    // This runs after ReadProject, so when /original_vobe.vpb exists its folder list replaces the
    // one from vobe.vpb.
    ReadOriginalFolders();

    // The interpreter gets FInterpreterHost, which passes every step to FHost except
    // FileAvailable, which goes through this project.
    FInterpreter = FHost.CreateInterpreter(FInterpreterHost);
    // Created after the interpreter, which it is given.
    FTexts = std::make_unique<TPageTextSourceScope>(*FInterpreter, FInterpreterHost);
    // The start page must be a game file; if it is not, a warning box is shown, FStarted stays
    // false and the game ends.
    if (FHost.FileExists(StartPage)) {
        FInterpreter->StartPage(StartPage);
        FStarted = true;
    } else {
        FHost.MessageBox(Text("スタートページがありません"), Text("警告"), bkWarning);
        FStartError = "start page not found: " + SjisToUtf8(StartPage);
        Terminating = true;
    }
}

// Copies vobe.vpb into the project and its host; returns false, with FStartError set, when the
// file is empty, damaged or newer than the player.
bool TProject::ReadProject() {
    TProjectFile file;
    try {
        TMemoryStream data;
        FHost.LoadFile("vobe.vpb", data);
        if (data.GetSize() == 0) {
            FHost.MessageBox(Text("プロジェクトがありません"), Text("警告"), bkWarning);
            FStartError = "vobe.vpb is empty";
            return false;
        }
        // Rewinds before reading, so the load does not depend on where LoadFile left the position.
        data.SetPosition(0);
        file.LoadFromStream(data);
    } catch (const EVobeError& e) {
        FStartError = SjisToUtf8(e.Message());
        return false;
    }
    // Checked after the load: a newer file has read only its version, so none of its other fields
    // may be used.
    if (file.NewerThanPlayer()) {
        FStartError = "vobe.vpb is of version " + std::to_string(file.Version);
        return false;
    }
    Title = file.Title;
    Width = file.Width;
    Height = file.Height;
    // A zoom transition without parameters centres on the screen.
    FHost.SetZoomCenter(Width / 2, Height / 2);
    FullWidth = file.FullWidth;
    FullHeight = file.FullHeight;
    StartPage = file.StartPage;
    ExitPage = file.ExitPage;
    RegistryKey = file.RegistryKey;
    ImageKey = file.ImageKey;
    // Scrambled layered images are read in the order of this key.
    if (VaskMan) VaskMan->ImageKey = ImageKey;
    SaveStatusEnabled = file.SaveStatusEnabled;
    FrameWaitEnabled = file.FrameWaitEnabled;
    MediaExtensions = file.MediaExtensions;
    DiskMessage = file.DiskMessage;
    QuitMessage = file.QuitMessage;
    FHost.SetTitle(Title);
    // In the player, each variable is added only when no variable of that name exists yet, so a
    // value the status load brought is kept.
    for (auto& v : file.Variables) FHost.DeclareVariable(v);
    FFolders.Clear();
    for (auto& f : file.Folders) FFolders.Add(f.Folder, f.Disk);
    return true;
}

// Used only when /original_vobe.vpb exists, and only its folder list is taken; a file newer than
// the player leaves the list empty, just as a damaged one does.
void TProject::ReadOriginalFolders() {
    static const std::string original = "/original_vobe.vpb";
    if (!FHost.FileExists(original)) return;
    // Cleared before loading, so a load that fails or stops partway keeps no entries from
    // vobe.vpb.
    FFolders.Clear();
    try {
        TMemoryStream data;
        FHost.LoadFile(original, data);
        data.SetPosition(0);
        TProjectFile file;
        file.LoadFromStream(data);
        if (file.NewerThanPlayer()) return;
        for (auto& f : file.Folders) FFolders.Add(f.Folder, f.Disk);
    } catch (const EVobeError&) {
        // A damaged copy of the original project leaves every folder on the first disk.
        FFolders.Clear();
    }
}

bool TProject::DiscoverGameData() {
    const std::string folder = FHost.ExeFolder();
    // An empty folder is left empty instead of getting a trailing backslash, so the files below
    // are looked up by their bare names.
    const std::string exeFolder = folder.empty() ? folder : IncludeTrailingBackslash(folder);
    auto realExists = [&](const std::string& path) { return FHost.RealFileExists(path); };
    // A base folder that is already set is kept; install.dat beside the player sets one only when
    // none exists.
    if (realExists(exeFolder + "install.dat") && !FHost.HasBaseFolder()) FHost.SetBaseFolder(exeFolder);
    if (!FHost.FileExists("install.dat")) {
        FHost.MessageBox(Text("インストールし直してください"), Text("情報"), bkInformation);
        return false;
    }
    TVobeInstallSet install;
    try {
        TMemoryStream data;
        FHost.LoadFile("install.dat", data);
        data.SetPosition(0);
        install.LoadFromStream(data);
    } catch (const EVobeError& e) {
        FStartError = SjisToUtf8(e.Message());
        return false;
    }
    // game.dat beside the player is mounted and is enough when install.dat marks the game as
    // installed. The mount's result is not checked. Without that file, an installed game needs
    // some archive already mounted.
    if (realExists(exeFolder + "game.dat")) {
        FHost.MountArchive(exeFolder + "game.dat");
        if (install.Installed) return true;
    } else if (install.Installed && FHost.MountedCount() > 0) {
        return true;
    }
    // OK on the disk prompt searches again, and Cancel leads to the quit question, whose OK
    // returns false and whose Cancel searches again. With the default host the prompt answers
    // Cancel and the question OK, so the loop ends after one search.
    for (;;) {
        if (SearchDisks(install.Title)) return true;
        if (FHost.MessageBox(Text("ディスクを入れてください"), Text("情報"), bkOkCancelInformation) == baOk)
            continue;
        if (FHost.MessageBox(QuitMessage, Title, bkQuitQuestion) == baOk) return false;
    }
}

bool TProject::SearchDisks(const std::string& title) {
    for (const std::string& r : FHost.CDRoots()) {
        const std::string root = IncludeTrailingBackslash(r);
        if (!FHost.RealFileExists(root + "game.dat") || !FHost.RealFileExists(root + "install.dat")) continue;
        TVobeInstallSet disk;
        try {
            TMemoryStream data;
            // Read as a real file rather than a game file, because this disk is not mounted yet.
            FHost.LoadRealFile(root + "install.dat", data);
            data.SetPosition(0);
            disk.LoadFromStream(data);
        } catch (const EVobeError&) {
            continue; // not this game's disk
        }
        if (disk.Title != title) continue;
        // Returns true whatever MountArchive reports.
        FHost.MountArchive(root + "game.dat");
        return true;
    }
    return false;
}

TProject::~TProject() {
    // Without an interpreter, because the start stopped before one was created, neither the exit
    // page runs nor the status is written.
    if (!FInterpreter) return;
    if (!ExitPage.empty()) {
        try {
            FInterpreter->StartPage(ExitPage);
            Terminating = false;
            FInterpreter->RunFrame();
        } catch (const EVobeError&) {
            // The exit page is best effort: the status must still be written.
        }
        Terminating = true;
    }
    StatusSave();
}

TSaveParts TProject::Parts() {
    TSaveParts parts = FHost.SaveParts();
    // The interpreter is null before Start creates it, as during the status load.
    parts.Interpreter = FInterpreter.get();
    return parts;
}

void TProject::StatusSave() {
    FHost.StatusSave();
    // The host's step comes first, then the saver's status record, which is given
    // SaveStatusEnabled.
    if (FSaver) FSaver->StatusSave(Parts(), SaveStatusEnabled);
}

// Each slot is reset to -1 before its step runs, so a request is carried out once even when it
// throws. A load returns true even without a saver or when it failed.
bool TProject::ProcessSaveLoad() {
    bool loaded = false, loadFailed = false;
    if (LoadSlot >= 0) {
        const int32_t slot = LoadSlot;
        LoadSlot = -1;
        loaded = true;
        if (FSaver) try {
                FSaver->LoadGame(Parts(), slot);
            } catch (const EVobeError& e) {
                loadFailed = true;
                Terminating = true;
                // The log line names the slot's entry, such as GAMESAVEDATA3 for slot 3; a failed
                // load ends the game.
                VobeLogWrite("save.dat: " + GameSaveName(slot) + ": " + e.Message());
                FHost.MessageBox(Text("このセーブデータは使用できません\r\n終了してください"), Text("警告"),
                                 bkWarning);
            }
    }
    if (SaveSlot >= 0) {
        const int32_t slot = SaveSlot;
        SaveSlot = -1;
        // A game that failed to load is no game to save: its state is half read.
        if (FSaver && !loadFailed) try {
                FSaver->SaveGame(Parts(), slot, SavePage, SaveCaption, SaveIndex, SlotCaptions);
                // The status record is rewritten only when the save carried a caption.
                if (!SaveCaption.empty()) StatusSave();
            } catch (const EVobeError& e) {
                // A failed save only shows the error; the game goes on.
                FHost.MessageBox(e.Message(), Title, bkWarning);
            }
    }
    return loaded;
}

void TProject::RunFrame() {
    if (FInterpreter) FInterpreter->RunFrame();
}

// True when the name is already a game file. Otherwise, a file under a listed folder with a disk
// above 0 makes the host ask for that disk, unless its extension is a media extension, which is
// never asked for.
bool TProject::FileAvailable(const std::string& name) {
    if (name.empty()) return false;
    if (FHost.FileExists(name)) return true;
    int32_t disk = DiskOf(name);
    if (disk <= 0) return false;
    // ".ext." looked for in ".wav.ogg." (".." for a name without an extension).
    const std::string ext = ExtractFileExt(name);
    // With ".wav.wma.ogg.mid", "A.MID" gives ".mid.", which is found in ".wav.wma.ogg.mid.", so
    // the result is false. "A.PNG" gives ".png.", which is not found, so the disk is requested.
    // The dots on both sides keep ".wa" from matching ".wav".
    const std::string probe = AnsiLowerCase(ext.empty() ? "." : ext) + ".";
    if ((AnsiLowerCase(MediaExtensions) + ".").find(probe) != std::string::npos) return false;
    return FHost.RequestDisk(disk);
}

} // namespace vobe
